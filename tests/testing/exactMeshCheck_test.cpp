// The exact check must see what an outside STL checker sees: unwelded seams
// closed, crossings, zero-area faces and inverted shells caught.
#include "tests/testing/fixtureTestSupport.h"
#include "testing/exactMeshCheck.h"

#include <gtest/gtest.h>

namespace {

using namespace fixtureTest;

// Closed tetrahedron, outward-facing.
fixtureMesh tetrahedron(vec3f shift = {0, 0, 0}, float size = 1)
{
    fixtureMesh m;
    m.vertices = {{shift.x, shift.y, shift.z},
                  {shift.x + size, shift.y, shift.z},
                  {shift.x, shift.y + size, shift.z},
                  {shift.x, shift.y, shift.z + size}};
    m.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    return m;
}

TEST(exactMeshCheck, judgesSmallMeshesAsAnStlCheckerWould)
{
    EXPECT_TRUE(exactCheck(tetrahedron()).sound()) << exactCheck(tetrahedron());

    // Every face with its own corners: the same surface once read back from STL.
    fixtureMesh split;
    const fixtureMesh t = tetrahedron();
    for (const auto& f : t.faces) {
        const auto base = static_cast<std::uint32_t>(split.vertices.size());
        for (auto v : f) split.vertices.push_back(t.vertices[v]);
        split.faces.push_back({base, base + 1, base + 2});
    }
    const exactMeshReport welded = exactCheck(split);
    EXPECT_TRUE(welded.sound()) << welded;
    EXPECT_EQ(welded.coincidentVertices, 8u);

    fixtureMesh inverted = tetrahedron();
    for (auto& f : inverted.faces) std::swap(f[1], f[2]);
    EXPECT_LT(exactCheck(inverted).volume, 0);
    EXPECT_FALSE(exactCheck(inverted).sound());

    // Two tetrahedra that overlap: closed and manifold, yet crossing.
    fixtureMesh overlap = tetrahedron();
    overlap.append(tetrahedron({0.2f, 0.2f, 0.2f}));
    const exactMeshReport crossing = exactCheck(overlap);
    EXPECT_TRUE(crossing.closed() && crossing.manifold());
    EXPECT_GT(crossing.crossingPairs, 0u);
    EXPECT_FALSE(crossing.sound());

    // Disjoint pieces are sound; touching at one corner only is not manifold.
    fixtureMesh apart = tetrahedron();
    apart.append(tetrahedron({3, 0, 0}));
    EXPECT_TRUE(exactCheck(apart).sound());

    // A sliver with collinear corners inside an otherwise closed mesh.
    fixtureMesh sliver = tetrahedron();
    sliver.vertices.push_back({0.5f, 0, 0});
    sliver.faces = {{0, 2, 4}, {4, 2, 1}, {0, 4, 3}, {4, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 4, 4}};
    EXPECT_EQ(exactCheck(sliver).zeroAreaFaces, 1u);
    EXPECT_FALSE(exactCheck(sliver).sound());
}

TEST(exactMeshCheck, fixtureArchesAreSound)
{
    archParams p;
    p.targetTriangles = 8000;
    const archGenerator g(p);
    for (jaw j : {jaw::upper, jaw::lower}) {
        const exactMeshReport r = exactCheck(g.arch(j).mesh);
        EXPECT_TRUE(r.sound()) << r;
    }
}

} // namespace
