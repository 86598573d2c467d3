// Coincident vertices: finds vertices lying at exactly the position of
// another vertex and moves such duplicates apart by a small random amount
// along their normals, so Boolean and stitching steps meet no coincident
// points.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::CADENGINE {

class detectCoincidentVerticesFunctor {
public:
    // map = one entry per vertex slot: the representative a duplicate
    // coincides with (exact position equality), 0xFFFFFFFF for every other
    // vertex (representatives included). Only live vertices with at least one
    // edge take part. Returns the number of duplicates; an empty mesh returns
    // 0 and leaves the map as it is. Rebuilds stale adjacency.
    ulong32 operator()(MESH::EDITING::editMeshNode& mesh, std::vector<ulong32>& map) const;
};

class perturbateCoincidentVerticesFunctor {
public:
    perturbateCoincidentVerticesFunctor() = default;

    // Largest distance a duplicate can move: 2.5 x amount.
    float maxPerturbation() const { return 0.5f * amount + 2.0f * amount; }

    // Moves every duplicate, in index order, along its unit vertex normal (or,
    // when the normal is not of unit length, along a random direction with
    // positive components) by a distance between 0.5 and 2.5 x amount. The
    // random values (0 to 32767) come from a generator seeded afresh for each
    // call, so results are the same on every platform and thread. Returns 1
    // when a vertex moved, 0 otherwise.
    ulong32 operator()(MESH::EDITING::editMeshNode& mesh) const;

    float amount = 0.005f;
};

} // namespace NUX::CADENGINE
