// The exact check of a mesh the suite makes, as an STL reader sees it:
// coincident vertices are welded first (an STL file keeps only positions),
// then topology, zero-area faces and self-intersections are counted with
// exact predicates on the mesh as it is (nothing dropped or repaired).
#pragma once

#include "testing/fixtureMesh.h"

#include <cstddef>
#include <ostream>
#include <vector>

namespace NUX::fixtures {

struct exactMeshReport {
    std::size_t faces = 0;
    std::size_t coincidentVertices = 0;  // vertices welded into another at the same position
    std::size_t zeroAreaFaces = 0;       // collinear corners or a repeated corner after welding
    std::size_t crossingPairs = 0;       // face pairs that intersect beyond their shared corners
    std::size_t borderEdges = 0;
    std::size_t borderLoops = 0;
    std::size_t nonManifoldEdges = 0;
    std::size_t nonManifoldVertices = 0;
    std::size_t misorientedEdges = 0;
    std::size_t components = 0;
    double volume = 0;

    bool closed() const { return borderEdges == 0; }
    bool manifold() const { return nonManifoldEdges == 0 && nonManifoldVertices == 0; }
    // What an open piece (a cut crown, the gingiva, a plug) must be: 2-manifold,
    // oriented, no zero-area face, no self-intersection; its borders may stay open.
    bool soundSheet() const
    {
        return manifold() && misorientedEdges == 0 && zeroAreaFaces == 0 && crossingPairs == 0;
    }
    // Closed, 2-manifold, oriented outward, no zero-area face, no self-intersection.
    bool sound() const
    {
        return closed() && manifold() && misorientedEdges == 0 && zeroAreaFaces == 0 && crossingPairs == 0 &&
               volume > 0;
    }
};

std::ostream& operator<<(std::ostream& o, const exactMeshReport& r);

// Welds vertices at exactly the same float position (as reading it back from
// STL would) and counts how many were merged.
fixtureMesh weldCoincident(const fixtureMesh& mesh, std::size_t* merged = nullptr);

// The whole check. `countCrossings` off skips the (slower) intersection test.
exactMeshReport exactCheck(const fixtureMesh& mesh, bool countCrossings = true);

// Only the crossing pairs, on the mesh as given (no welding): faces that
// share a corner index are judged by CGAL's topological rules, every other
// contact counts.
std::size_t crossingFacePairs(const fixtureMesh& mesh);

// The border loops of the welded mesh as closed chains of positions (walked
// along the faces' own half-edges), for comparing the borders of pieces that
// must meet; a vertex where the border touches itself starts a new loop there.
std::vector<std::vector<vec3f>> borderLoopPositions(const fixtureMesh& mesh);

// Largest distance from a point of `points` to the closed polyline `loop`
// (infinity when the loop is empty).
double farthestFromLoop(const std::vector<vec3f>& points, const std::vector<vec3f>& loop);

} // namespace NUX::fixtures
