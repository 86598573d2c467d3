/*
 * Exercises the cutting of quads, pentagons and hexagons into triangles, then the edge split that
 * combines such cuts. Small hand-made polygons pin down the exact triangles, including which
 * corner each starts from, while the split tests compare a mesh before and after on counts,
 * adjacency, orientation and signed volume. The polygon tests rely on new triangles being appended
 * behind the existing faces, with the replaced face only marked deleted.
 */
#include "cadengine/adjacencyModifiers.h"
#include "cadengine/retriangulation.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

using namespace surgery_test;
using namespace NUX::CADENGINE;
using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// Pass the face count from before the cut as `from`. The result keeps face order and starting
// corner, so the comparisons reject even a rotated triangle.
std::vector<std::array<ulong32, 3>> newTriangles(const editMesh& m, ulong32 from)
{
    std::vector<std::array<ulong32, 3>> out;
    for (ulong32 f = from; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f)) out.push_back({m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)});
    return out;
}

editMeshNode nodeOf(const std::vector<point3f>& pts, const std::vector<std::vector<ulong32>>& faces)
{
    editMeshNode node;
    editMesh& m = *node.getEditMesh();
    for (const auto& p : pts) m.addVertex(p);
    for (const auto& f : faces) m.addFace(f.data(), ulong32(f.size()));
    // Adjacency is built once all faces are in, since the fold case is recognised by edges shared
    // between faces.
    m.computeEVEF();
    return node;
}

} // namespace

TEST(Retriangulation, QuadWithoutFoldIsCutFromCornerZero)
{
    editMeshNode node = nodeOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    triangulateQuadFaces(node, {0});
    const editMesh& m = *node.getEditMesh();
    EXPECT_TRUE(m.isFaceDeleted(0));
    EXPECT_EQ(newTriangles(m, 1), (std::vector<std::array<ulong32, 3>>{{0, 1, 2}, {0, 2, 3}}));
}

TEST(Retriangulation, QuadFoldingAroundANeighbourIsCutFromThatCorner)
{
    // Quad (0,1,2,3) whose corner 1 has both its edges 0-1 and 1-2 shared with
    // the triangle (2,1,0): the cut must start at corner 1.
    editMeshNode node = nodeOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}, {2, 1, 0}});
    // Cutting from corner 0 would create (0,1,2), the same three vertices as the neighbour
    // (2,1,0), back to back with it. Starting at corner 1 uses the diagonal 1-3 instead. The
    // neighbour is face 1 and stays, so new faces begin at 2.
    triangulateQuadFaces(node, {0});
    const editMesh& m = *node.getEditMesh();
    EXPECT_EQ(newTriangles(m, 2), (std::vector<std::array<ulong32, 3>>{{1, 2, 3}, {1, 3, 0}}));
}

TEST(Retriangulation, PentagonFansFromFirstNewPairTwoApart)
{
    // (p0, m01, p1, m12, p2) with m01 = 3 and m12 = 4 new.
    editMeshNode node = nodeOf({{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {1, 0, 0}, {1.5f, 1, 0}}, {{0, 3, 1, 4, 2}});
    // The last argument is the first new vertex index: with 3, vertices 3 and 4 count as new. They
    // sit at corners 1 and 3 of the face, two apart, so the fan starts at vertex 3.
    triangulatePentagonFaces(node, {0}, 3);
    EXPECT_EQ(newTriangles(*node.getEditMesh(), 1),
              (std::vector<std::array<ulong32, 3>>{{3, 1, 4}, {3, 4, 2}, {3, 2, 0}}));

    editMeshNode plain = nodeOf({{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {1, 0, 0}, {1.5f, 1, 0}}, {{0, 3, 1, 4, 2}});
    // With 100 no corner counts as new, and the fan falls back to corner 0.
    triangulatePentagonFaces(plain, {0}, 100);
    EXPECT_EQ(newTriangles(*plain.getEditMesh(), 1),
              (std::vector<std::array<ulong32, 3>>{{0, 3, 1}, {0, 1, 4}, {0, 4, 2}}));
}

TEST(Retriangulation, HexagonBecomesFourTriangles)
{
    editMeshNode node = nodeOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.5f, 1, 0}, {1, 2, 0}, {0.5f, 1, 0}},
                               {{0, 1, 2, 3, 4, 5}});
    triangulateHexagonFaces(node, {0});
    // Three triangles cut off corners 0, 2 and 4, and the last joins the odd corners 1, 3 and 5.
    EXPECT_EQ(newTriangles(*node.getEditMesh(), 1),
              (std::vector<std::array<ulong32, 3>>{{0, 1, 5}, {1, 2, 3}, {3, 4, 5}, {1, 3, 5}}));
}

TEST(Retriangulation, OtherFaceAcrossEdge)
{
    editMesh m = gridMesh(1, 1);
    const ulong32 diag = NUX::MESH::findSharedEdgeFromVertices(m, 0, 3);
    const ulong32 side = NUX::MESH::findSharedEdgeFromVertices(m, 0, 1);
    EXPECT_EQ(otherFaceAcrossEdge(m, diag, 0), 1u);
    // A border edge has no second face, which is reported as `invalid`.
    EXPECT_EQ(otherFaceAcrossEdge(m, side, 0), editMesh::invalid);
}

TEST(SplitEdges, NoEdgeChangesNothing)
{
    editMeshNode node;
    *node.getEditMesh() = gridMesh(2, 2);
    const editMesh before = *node.getEditMesh();
    // The stale entry shows that the output list is cleared even when there is nothing to split.
    std::vector<ulong32> out{5};
    splitEdgesAndRetriangulate({}, {}, node, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(node.getEditMesh()->sameContent(before));
}

TEST(SplitEdges, InteriorEdgeGivesTwoQuadsRetriangulated)
{
    editMeshNode node;
    *node.getEditMesh() = gridMesh(2, 2);
    editMesh& m = *node.getEditMesh();
    const double area = signedVolume(m);
    const ulong32 e = NUX::MESH::findSharedEdgeFromVertices(m, 0, 4);
    std::vector<ulong32> out;
    splitEdgesAndRetriangulate({e}, {point3f(0.5f, 0.5f, 0)}, node, out);
    // The 2x2 grid has vertices 0 to 8, so the inserted one is 9.
    ASSERT_EQ(out, std::vector<ulong32>{9});
    // Eight triangles lose the two beside the edge and gain two for each resulting quad: 8 - 2 + 4
    // = 10.
    EXPECT_EQ(m.liveFn(), 10u);
    EXPECT_FALSE(m.getNeedUpdateEVEF());
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    EXPECT_NEAR(signedVolume(m), area, 1e-6);
}

// Splitting random edge sets (one, two or three edges per triangle) keeps a
// manifold, oriented mesh with current adjacency and the same extent.
TEST(SplitEdges, RandomSplitsOnGridsAndSpheres)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        editMeshNode node;
        *node.getEditMesh() = seed % 2 ? gridMesh(5, 4, 0.2f, seed) : sphereMesh(5, 7, 1, 0.05f, seed);
        editMesh& m = *node.getEditMesh();
        const double vol = signedVolume(m);
        std::mt19937 rng(seed);
        std::vector<ulong32> edges;
        std::vector<point3f> pos;
        for (ulong32 e = 0; e < m.en(); ++e) {
            if (rng() % 3 != 0) continue;
            edges.push_back(e);
            // Midpoints keep every piece in the plane of its old triangle, so the signed volume
            // may differ only by rounding.
            pos.push_back((m.vPos(m.E2V(e, 0)) + m.vPos(m.E2V(e, 1))) * 0.5f);
        }
        std::vector<ulong32> out;
        splitEdgesAndRetriangulate(edges, pos, node, out);
        EXPECT_EQ(out.size(), edges.size());
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            EXPECT_EQ(m.F2VNUM(f), 3u) << "seed " << seed;
        }
        EXPECT_EQ(adjacencyFault(m), "") << "seed " << seed;
        EXPECT_TRUE(manifoldOriented(m)) << "seed " << seed;
        EXPECT_NEAR(signedVolume(m), vol, 1e-4) << "seed " << seed;
    }
}
