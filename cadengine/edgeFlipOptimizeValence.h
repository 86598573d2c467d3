// Edge-flip valence optimisation of triangle meshes: flips the edge (p0, p1)
// shared by triangles (p0, p1, u) and (p1, p0, t) into (u, t) to bring vertex
// valences (edge-list lengths) towards 6. Edges without exactly two faces are
// never flipped.
#pragma once

#include "cadengine/edgeFlip.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}

namespace NUX::CADENGINE {

class edgeFlipOptimizeValence : public MESH::ALGO::REMESHING::edgeFlip {
public:
    edgeFlipOptimizeValence() = default;
    edgeFlipOptimizeValence(const edgeFlipOptimizeValence&) = default;
    edgeFlipOptimizeValence& operator=(const edgeFlipOptimizeValence&) = default;
    ~edgeFlipOptimizeValence() override = default;

    // Flips, in one pass, edges with a face that has a corner of valence
    // below 5. The adjacency is current afterwards.
    void optimizeValenceLt5(MESH::EDITING::editMeshNode& node);
    // Flips, in one pass, edges not listed in `protectedEdges` (vertex pairs)
    // with an end of valence above 7 or below 5. The adjacency is current
    // afterwards.
    void optimizeValence(MESH::EDITING::editMeshNode& node,
                         const std::vector<std::pair<ulong32, ulong32>>& protectedEdges);
    // flags[e] = value for every edge e in the edge lists of both ends of `edge`.
    void markEdgeEStar(const MESH::editMesh& mesh, ulong32 edge, std::vector<std::uint8_t>& flags,
                       std::uint8_t value) const;
    // The flip kernel over the listed edges, at most maxPasses passes. An edge
    // flips when its ends are untouched with valences above the first two
    // limits and a sum above the fifth, its opposite corners are distinct,
    // untouched, not yet joined and have valences below the third and fourth
    // limits; the ends and opposite corners then count as touched for the rest
    // of the call, so each vertex takes part in one flip at most. Faces and
    // the flipped edge's ends are rewritten; the other adjacency is left stale
    // (the mesh is marked for a rebuild) when anything flipped. Needs current
    // adjacency on entry. Returns the number of flips.
    ulong32 my_doEdgeFlip(MESH::editMesh& mesh, const std::vector<ulong32>& edges, ulong32 maxPasses) const;

    // true: the operations rebuild the edge table before the vertex-edge lists.
    bool recomputeEdges = true;
    ulong32 minValenceP0 = 5;
    ulong32 minValenceP1 = 5;
    ulong32 maxValenceOppositeA = 7;
    ulong32 maxValenceOppositeB = 7;
    ulong32 minValenceSum = 13;
    ulong32 reserved = 0;

private:
    void rebuild(MESH::editMesh& mesh) const;
};

} // namespace NUX::CADENGINE
