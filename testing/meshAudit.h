// Topology and orientation audit of a fixture mesh: what tests check before
// they trust a mesh (manifold edges and vertices, borders, orientation).
#pragma once

#include "testing/fixtureMesh.h"

#include <cstddef>
#include <vector>

namespace NUX::fixtures {

struct meshAudit {
    std::size_t nonManifoldEdges = 0;    // edges used by more than two faces
    std::size_t borderEdges = 0;         // edges used by exactly one face
    std::size_t borderLoops = 0;         // closed chains of border edges
    std::size_t misorientedEdges = 0;    // interior edges both faces walk the same way
    std::size_t nonManifoldVertices = 0; // vertices whose faces form more than one fan
    std::size_t degenerateFaces = 0;     // repeated index or zero area
    std::size_t components = 0;          // connected through shared edges
    std::size_t unusedVertices = 0;
    double signedVolume = 0;             // positive for a closed outward-oriented mesh

    // Edge- and vertex-manifold, consistently oriented, no degenerate face.
    bool isCleanManifold() const
    {
        return nonManifoldEdges == 0 && misorientedEdges == 0 && nonManifoldVertices == 0 && degenerateFaces == 0;
    }
    bool isClosed() const { return borderEdges == 0; }

    static meshAudit of(const fixtureMesh& mesh);
};

// Face components through shared edges; result[f] is the component of face f.
// When sameLabel is set, faces are only joined when their labels are equal.
std::vector<int> faceComponents(const fixtureMesh& mesh, bool sameLabel, int* count = nullptr);

} // namespace NUX::fixtures
