// Check and repair of an editable arch mesh before it is cut into teeth and
// gum: drops vertices no face uses, compacts the arrays, repairs what
// scanners leave (edges on more than two faces, non-manifold vertices,
// flipped patches, small floating pieces, self-intersecting folds), closes
// small holes and relaxes
// zero-area faces, so that later border-loop searches and stitching see a
// clean, indexed mesh. Plain record: callers set the members.
#pragma once

#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/mesh/algo/selfIntersections.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>

namespace NUX::CADENGINE {

// What one check did and found.
struct checkReport {
    std::uint32_t zeroAreaFaces = 0;        // before the check
    std::uint32_t unreferencedVertices = 0; // before the check
    std::uint32_t deletedVertices = 0;      // before the check
    MESH::ALGO::CLEANING::meshRepairReport repair;
    MESH::ALGO::CLEANING::foldRepairReport folds; // self-intersecting folds replaced by filled holes
    std::uint32_t filledHoles = 0;          // border loops closed
    std::uint32_t refusedHoles = 0;         // small loops that could not be closed soundly (left open)
    std::uint32_t openHoles = 0;            // border loops open after the check, whatever their size
    std::uint32_t zeroAreaFacesLeft = 0;
    std::uint32_t crossingFacesLeft = 0;    // faces crossing another on return
    bool clean = false;                     // edge and vertex manifold, consistently oriented, no face crossing another
};

class checkFunctor {
public:
    std::uint32_t maxHoleSize = 10;  // border loops with fewer vertices are closed
    bool verbose = false;            // diagnostic lines on standard output
    float zeroAreaThreshold = 0.0f;  // zero-area: area <= threshold^2 (0: exactly zero)
    std::uint32_t minComponentFaces = 0; // edge-connected pieces with fewer faces are dropped
                                         // (never the largest); 0 keeps every piece

    // The whole check: clean-up and compaction (only when there are
    // unreferenced or deleted vertices), repair, folds, small holes, zero-area
    // faces. True when the result is edge and vertex manifold, consistently
    // oriented and without self-intersections, false when some defect could not be repaired
    // (the mesh then holds what could be done). The adjacency is current on
    // return.
    bool operator()(MESH::EDITING::editMeshNode& mesh) const;
    bool operator()(MESH::EDITING::editMeshNode& mesh, checkReport& report) const;
    // Removes unreferenced vertices and compacts when there are unreferenced
    // or deleted vertices; true when it did, false when nothing was done.
    bool removeUnreferencedVertices(MESH::EDITING::editMeshNode& mesh) const;
    // Closes every border loop of fewer than maxHoleSize vertices (a polygon
    // triangulated around its centroid, or, where that fan would cross the
    // surface, the least-area triangulation that does not); a loop that
    // passes a vertex twice is split into simple loops first. A loop whose
    // cap would not be sound (not a closed, consistently walked border, a
    // triangle over the corners of an existing face, or every cap crossing
    // the surface) stays open and is counted in `refused`.
    // Returns how many were closed.
    std::uint32_t fillSmallHoles(MESH::EDITING::editMeshNode& mesh) const;
    std::uint32_t fillSmallHoles(MESH::EDITING::editMeshNode& mesh, std::uint32_t* refused) const;
    // Relaxes the zero-area faces (by zeroAreaThreshold) once; returns the
    // number left, 0 when there were none (the mesh is then untouched).
    std::uint32_t relaxZeroAreaFaces(MESH::EDITING::editMeshNode& mesh) const;
    // Live vertices without an incident edge (builds the adjacency when stale).
    std::uint32_t countUnreferencedVertices(MESH::EDITING::editMeshNode& mesh) const;
    std::uint32_t countDeletedVertices(const MESH::EDITING::editMeshNode& mesh) const;
};

} // namespace NUX::CADENGINE
