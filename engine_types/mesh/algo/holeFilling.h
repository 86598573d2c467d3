// Hole listing and hole closing on the engine's mesh: border loops, polygon
// caps, and triangulated, refined and faired patches (CGAL behind the call).
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::MESH::ALGO::HOLEFILLING {

enum HOLE_FILLING_ERROR : std::int32_t {
    HOLE_FILLING_EMPTY_MESH = 0,          // no live face
    HOLE_FILLING_NOT_MANIFOLD = 1,        // the loop is not a closed border, or every filling found
                                          // would reuse an existing edge or leave an edge on more than two faces
    HOLE_FILLING_TRIANGULATION_FAILED = 2, // the triangulation (or its fairing) failed, or every patch
                                           // found would cross the surface
    HOLE_FILLING_EXCEPTION = 3,           // the geometry library threw
    HOLE_FILLING_OK = 4,
    HOLE_FILLING_SKIPPED = 5,             // left open by the size limits (not a failure)
};

// What happened to one hole: its simple border loop (a loop that passes a
// vertex twice is split into simple loops first) and HOLE_FILLING_OK when it
// was filled, HOLE_FILLING_SKIPPED when the limits left it open, or the reason
// it could not be filled.
struct holeFillingResult {
    std::vector<ulong32> loop;
    HOLE_FILLING_ERROR result = HOLE_FILLING_OK;
};

// Parameters of computeTriangulateHole; the last three members are outputs.
struct computeHoleFillingParams {
    bool fair = false;                   // fair refined patches (tangent continuity with the surface)
    std::int32_t refineMinBorderEdges = 10; // holes with fewer border edges are triangulated only
    float maxHoleDiameter = 10.0f;       // holes whose border box diagonal is larger stay open; <= 0: no limit
    float densityControlFactor = 3.0f;   // refinement density (larger: more, smaller triangles)
    float relaxationWeight = 0.7f;       // zero-area relaxation of the mesh after filling ...
    std::int32_t relaxationPasses = 10;  // ... and its passes (0: none)
    std::int32_t maxHoleEdges = 1000;    // holes with more border edges stay open; <= 0: no limit
    std::int32_t remeshMinBorderEdges = 40; // refined patches of holes this large are remeshed to even
                                            // triangles of the border's edge length; <= 0: never
    std::vector<std::pair<point3f, point3f>> filledHoles; // out: box (min, max) of each filled hole
    std::vector<ulong32> newFaces;       // out: indices of the faces added
    std::vector<holeFillingResult> holes; // out: every hole found, filled or not
};

// Splits a closed vertex sequence that passes a vertex more than once into
// simple closed sequences of three or more vertices, each in the direction
// of the input.
std::vector<std::vector<ulong32>> splitPinchedLoop(const std::vector<ulong32>& loop);

// For each closed loop of three or more vertices, whether a cap fanned from
// the mean of its vertices (the loop's own triangle for three) would cross a
// live triangle of the mesh or itself beyond the edges and corners they
// share. The mesh is unchanged.
std::vector<char> capsCrossSurface(const editMesh& mesh, const std::vector<std::vector<ulong32>>& loops);

// Every border loop of the live mesh as a closed vertex sequence (first not
// repeated), in the order a cap face needs to be oriented like its
// neighbours. Builds the adjacency when stale; geometry and faces unchanged.
// HOLE_FILLING_OK, or HOLE_FILLING_EMPTY_MESH without live faces.
HOLE_FILLING_ERROR trivialHoleFilling(editMesh& mesh, std::vector<std::vector<ulong32>>& loops);
HOLE_FILLING_ERROR trivialHoleFilling(EDITING::editMeshNode& node, std::vector<std::vector<ulong32>>& loops);

// Adds one polygon face over each loop of three or more vertices (loops as
// trivialHoleFilling gives them); the adjacency is left stale.
void addPolyFaces(editMesh& mesh, const std::vector<std::vector<ulong32>>& loops);
void addPolyFaces(EDITING::editMeshNode& node, const std::vector<std::vector<ulong32>>& loops);

// Closes every border loop within the size limits with triangles (refined to
// the surrounding edge lengths when the hole has refineMinBorderEdges edges or
// more, faired when `fair`), then relaxes zero-area faces. Pinched loops are
// split into simple loops and each is filled on its own. A filling never
// creates an edge that already exists: small holes take the least-area
// triangulation without such edges, and every patch is checked (each of its
// edges ends on exactly two faces, walked in opposite directions, and none
// of its triangles crosses the surface or the patch itself) before it goes
// in; a patch that fails gives way to a plainer one (not remeshed, not
// faired, not refined). A hole every patch of which would cross stays open
// (HOLE_FILLING_TRIANGULATION_FAILED). A hole that cannot be filled is left
// open without stopping the others; `holes` says what happened to each.
// HOLE_FILLING_OK only when every hole within the limits was filled;
// otherwise the code of the first that was not (the others stay filled).
// The adjacency is current on return.
HOLE_FILLING_ERROR computeTriangulateHole(editMesh& mesh, computeHoleFillingParams& params);
HOLE_FILLING_ERROR computeTriangulateHole(EDITING::editMeshNode& node, computeHoleFillingParams& params);

// Fills the given simple loops (each a closed border sequence as
// trivialHoleFilling gives it) as computeTriangulateHole does, whatever their
// size; no relaxation. `holes` gets one result per loop, in order.
HOLE_FILLING_ERROR fillLoops(editMesh& mesh, std::vector<std::vector<ulong32>> loops, computeHoleFillingParams& params);

} // namespace NUX::MESH::ALGO::HOLEFILLING
