// Check and repair of an editable arch mesh before it is cut into teeth and
// gum: drops vertices no face uses, compacts the arrays, closes small holes
// and relaxes zero-area faces, so that later border-loop searches and
// stitching see a clean, indexed mesh. Plain record: callers set the members.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>

namespace NUX::CADENGINE {

class checkFunctor {
public:
    std::uint32_t maxHoleSize = 10;  // border loops with fewer vertices are closed
    bool verbose = false;            // diagnostic lines on standard output
    float zeroAreaThreshold = 0.0f;  // zero-area: area <= threshold^2 (0: exactly zero)

    // The whole check: clean-up and compaction (only when there are
    // unreferenced or deleted vertices), small holes, zero-area faces.
    // Nothing fails; always true. The adjacency is current on return.
    bool operator()(MESH::EDITING::editMeshNode& mesh) const;
    // Removes unreferenced vertices and compacts when there are unreferenced
    // or deleted vertices; true when it did, false when nothing was done.
    bool removeUnreferencedVertices(MESH::EDITING::editMeshNode& mesh) const;
    // Closes every border loop of fewer than maxHoleSize vertices (a polygon
    // triangulated around its centroid); returns how many.
    std::uint32_t fillSmallHoles(MESH::EDITING::editMeshNode& mesh) const;
    // Relaxes the zero-area faces (by zeroAreaThreshold) once; returns the
    // number left, 0 when there were none (the mesh is then untouched).
    std::uint32_t relaxZeroAreaFaces(MESH::EDITING::editMeshNode& mesh) const;
    // Live vertices without an incident edge (builds the adjacency when stale).
    std::uint32_t countUnreferencedVertices(MESH::EDITING::editMeshNode& mesh) const;
    std::uint32_t countDeletedVertices(const MESH::EDITING::editMeshNode& mesh) const;
};

} // namespace NUX::CADENGINE
