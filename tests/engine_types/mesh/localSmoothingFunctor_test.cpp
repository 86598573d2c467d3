/*
 * Checks local smoothing, vertex neighbour lists and path edge weights on meshes small enough to
 * work out by hand. The smoothing tests move vertices of a two-ring fan and compare them with an
 * untouched copy, covering ring count, radius and mask. The computeVV test reads neighbours
 * through offset and count pairs into one shared list. Adjacency comes from computeEVEF, which is
 * called after the last change to the vertices and faces and before the functors run.
 */
#include "engine_types/mesh/localSmoothingFunctor.h"

#include "tests/engine_types/mesh/meshFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace meshFixtures;
using NUX::MESH::computeVVFunctor;
using NUX::MESH::vvDesc;
using NUX::MESH::ALGO::PATH::edgeLengthWeight;
using NUX::MESH::ALGO::PATH::shortestPath;
using NUX::MESH::ALGO::PATH::userDefinedEdgeWeight;
using NUX::MESH::ALGO::SMOOTHING::localSmoothingFunctor;

namespace {
// Makes the protected neighbour average callable from the tests, which use it without an object to
// get the expected position of a seed.
struct probe : localSmoothingFunctor {
    probe() : localSmoothingFunctor(1) {}
    using localSmoothingFunctor::vertexNeighbourAverage;
};

// A fan: centre 0 at the origin, rim vertices on a circle of radius 1 at
// height h, plus an outer ring at radius 2.
editMesh fan(float h)
{
    editMesh m;
    m.addVertex({0, 0, 0});
    const int n = 6;
    for (int i = 0; i < n; ++i) m.addVertex({std::cos(i * 1.0472f), std::sin(i * 1.0472f), h});
    for (int i = 0; i < n; ++i) m.addVertex({2 * std::cos(i * 1.0472f), 2 * std::sin(i * 1.0472f), 0});
    for (int i = 0; i < n; ++i) {
        // Rim vertices are 1 to 6 and outer ones 7 to 12, and the modulo closes the fan: i = 5
        // gives a = 6, b = 1, c = 12, d = 7.
        const ulong32 a = 1 + i, b = 1 + (i + 1) % n, c = 7 + i, d = 7 + (i + 1) % n;
        m.addTriFace(0, a, b);
        m.addTriFace(a, c, d);
        m.addTriFace(a, d, b);
    }
    m.computeEVEF();
    return m;
}
} // namespace

TEST(localSmoothing, neighbourAverageIsMidpointToNeighbours)
{
    // Vertex 0 of a single triangle has exactly two live edges.
    editMesh t;
    t.addVertex({0, 0, 0});
    t.addVertex({2, 0, 0});
    t.addVertex({0, 2, 0});
    t.addTriFace(0, 1, 2);
    t.computeEVEF();
    point3f a;
    // The edge midpoints are (1, 0, 0) and (0, 1, 0), and their mean is (0.5, 0.5, 0). Averaging
    // the neighbours themselves would give (1, 1, 0).
    probe::vertexNeighbourAverage(t, 0, a);
    EXPECT_EQ(a, point3f(0.5f, 0.5f, 0));
}

TEST(localSmoothing, ringsRadiusAndMask)
{
    const float h = 1.0f;
    editMesh m = fan(h);
    const editMesh before = m;
    std::vector<std::uint8_t> mask(m.vn(), 1), moved;
    localSmoothingFunctor(1).localSmoothing(m, mask, {0}, 100.0f, moved);
    for (ulong32 v = 7; v < m.vn(); ++v) {
        EXPECT_EQ(m.vPos(v), before.vPos(v)) << "outside one ring";
        EXPECT_EQ(moved[v], 0);
    }
    EXPECT_EQ(moved[0], 1);
    point3f avg;
    probe::vertexNeighbourAverage(before, 0, avg);
    EXPECT_EQ(m.vPos(0), avg) << "the seed (distance 0) moves all the way";

    // Radius 2 and a ring vertex exactly 2 from the seed: factor 0, flagged, unmoved.
    editMesh e = fan(0.0f);
    e.vPos(0) = {-1, 0, 0}; // vertex 1 sits at (1, 0, 0)
    const point3f v1 = e.vPos(1);
    moved.clear();
    localSmoothingFunctor(1).localSmoothing(e, mask, {0}, 2.0f, moved);
    EXPECT_EQ(e.vPos(1), v1);
    EXPECT_EQ(moved[1], 1);

    // Masked vertices never move and are never flagged.
    editMesh k = fan(h);
    mask.assign(k.vn(), 1);
    mask[0] = 0;
    moved.clear();
    localSmoothingFunctor(1).localSmoothing(k, mask, {0}, 100.0f, moved);
    EXPECT_EQ(k.vPos(0), before.vPos(0));
    EXPECT_EQ(moved[0], 0);
    EXPECT_EQ(moved[1], 1);

    // No rings, or no radius: nothing moves.
    for (auto [rings, r] : {std::pair<ulong32, float>{0, 10.0f}, {2, 0.0f}, {2, -1.0f}, {2, NAN}}) {
        editMesh z = fan(h);
        localSmoothingFunctor(rings).localSmoothing(z, {0}, r);
        EXPECT_TRUE(z.sameContent(before));
    }
}

TEST(computeVV, deletedVertexAndCounts)
{
    editMesh g = grid(2);
    g.addVertex({9, 9, 9});
    g.deleteVertex(9);
    g.computeEVEF();
    std::vector<vvDesc> desc;
    std::vector<ulong32> nb;
    computeVVFunctor()(g, desc, nb);
    EXPECT_EQ(desc[9].count, 0u);
    // A vertex without neighbours gets weight 1, not the reciprocal of its zero count.
    EXPECT_EQ(desc[9].weight, 1.0f);
    std::size_t total = 0;
    for (ulong32 v = 0; v < 9; ++v) total += g.vENum(v);
    // Each edge is listed from both of its ends, and the deleted vertex adds no entries, so the
    // list length equals the sum of the edge counts.
    EXPECT_EQ(nb.size(), total);
    EXPECT_EQ(desc[4].count, 6u);
    EXPECT_FLOAT_EQ(desc[4].weight, 1.0f / 6);
    for (ulong32 i = 0; i < desc[4].count; ++i) EXPECT_NE(nb[desc[4].offset + i], 4u);
}

TEST(pathWeights, lengthsAndUserValues)
{
    const editMesh t = tetrahedron();
    for (ulong32 e = 0; e < t.en(); ++e) {
        const float w = edgeLengthWeight()(&t, e);
        EXPECT_TRUE(w == 1.0f || std::fabs(w - std::sqrt(2.0f)) < 1e-6f);
    }
    editMesh two;
    two.addVertex({0, 0, 0});
    two.addVertex({1, 0, 0});
    two.addVertex({0, 1, 0});
    two.addTriFace(0, 1, 2);
    two.computeEVEF();
    // Among vertices 0, 1 and 2 the index sums are 1, 2 and 3, so a sum of 1 singles out the edge
    // between 0 and 1 in either direction.
    ulong32 e01 = 0;
    while (two.eV(e01, 0) + two.eV(e01, 1) != 1) ++e01;
    std::vector<float> values(3, 0.0f);
    userDefinedEdgeWeight w(values);
    EXPECT_EQ(w(&two, e01), 4.0f);
    values[0] = FLT_MAX;
    values[1] = 0.5f;
    EXPECT_EQ(w(&two, e01), 16.0f);
    for (auto [a, b] : {std::pair{0.5f, 0.1f}, std::pair{0.1f, 0.5f}}) {
        values[0] = a;
        values[1] = b;
        // Both orders of the end values must give 0.5 * 0.55 * 0.91 = 0.25025, so the weight does
        // not depend on the direction of the edge.
        EXPECT_FLOAT_EQ(w(&two, e01), float(0.5 * (1 - 0.45) * (1 - 0.09)));
    }
    shortestPath p;
    p.path = {1, 2, 3};
    p.value = 7;
    p.init();
    EXPECT_TRUE(p.path.empty());
    EXPECT_EQ(p.value, 0u);
}
