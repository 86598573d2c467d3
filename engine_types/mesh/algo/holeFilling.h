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
    HOLE_FILLING_NOT_MANIFOLD = 1,        // a chosen border loop passes a vertex twice
    HOLE_FILLING_TRIANGULATION_FAILED = 2, // the triangulation (or its fairing) failed
    HOLE_FILLING_EXCEPTION = 3,           // the geometry library threw
    HOLE_FILLING_OK = 4,
};

// Parameters of computeTriangulateHole; the last two members are outputs.
struct computeHoleFillingParams {
    bool fair = false;                   // fair refined patches (tangent continuity with the surface)
    std::int32_t refineMinBorderEdges = 10; // holes with fewer border edges are triangulated only
    float maxHoleDiameter = 10.0f;       // holes whose border box diagonal is larger stay open; <= 0: no limit
    float densityControlFactor = 3.0f;   // refinement density (larger: more, smaller triangles)
    float relaxationWeight = 0.7f;       // zero-area relaxation of the mesh after filling ...
    std::int32_t relaxationPasses = 10;  // ... and its passes (0: none)
    std::int32_t maxHoleEdges = 1000;    // holes with more border edges stay open; <= 0: no limit
    std::vector<std::pair<point3f, point3f>> filledHoles; // out: box (min, max) of each filled hole
    std::vector<ulong32> newFaces;       // out: indices of the faces added
};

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
// more, faired when `fair`), then relaxes zero-area faces. All or nothing: on
// any failure the mesh is left as it was and the code says why. The adjacency
// is current on return.
HOLE_FILLING_ERROR computeTriangulateHole(editMesh& mesh, computeHoleFillingParams& params);
HOLE_FILLING_ERROR computeTriangulateHole(EDITING::editMeshNode& node, computeHoleFillingParams& params);

} // namespace NUX::MESH::ALGO::HOLEFILLING
