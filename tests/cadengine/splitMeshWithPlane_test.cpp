/*
 * Checks cutting a mesh with one plane, with a list of levels, and through sl, which levelCutter
 * makes reachable. The functor reads one node and writes the cut mesh to another, while sl changes
 * its node in place. Old vertices must keep their index and exact position, with new ones appended
 * behind them, so the tests take the input's vertex count as the first new index. Counts of
 * crossing edges before and after show whether the cut is complete, and expectSound checks
 * adjacency and orientation.
 */
#include "cadengine/splitMeshWithPlaneFunctor.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

using namespace surgery_test;
using namespace NUX::CADENGINE;
using plane = NUX::MATH::plane3<float>;

namespace {

// Exposes the level cut for the tests.
struct levelCutter : splitMeshWithPlaneFunctor {
    using splitMeshWithPlaneFunctor::sl;
};

// Compares with == and no tolerance, because a cut may add vertices but must not move any.
// ASSERT_EQ leaves this helper at the first mismatch but does not stop the calling test.
void expectOldVerticesExact(const editMeshNode& in, const editMeshNode& out)
{
    for (ulong32 v = 0; v < in.vn(); ++v) ASSERT_EQ(out.getEditMesh()->vPos(v), in.getEditMesh()->vPos(v)) << v;
}

void expectSound(const editMesh& m)
{
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    EXPECT_TRUE(m.checkMeshState());
}

int newVerticesAt(const editMesh& m, ulong32 from, int k, float level, float tol)
{
    int n = 0;
    for (ulong32 v = from; v < m.vn(); ++v) n += std::fabs(m.vPos(v)[k] - level) <= tol;
    return n;
}

} // namespace

TEST(SplitMeshWithPlane, CutAtHeightKeepsOldVerticesAndSplitsEveryCrossingEdge)
{
    const editMeshNode in = nodeOf(sphereMesh(9, 11, 3.0f, 0.03f, 4));
    // Counted on the input with zero tolerance, this is the number of vertices the cut must add:
    // one for each edge with ends strictly on both sides of z = 2.
    const int crossing = edgesCrossing(*in.getEditMesh(), 2, 2.0f, 0.0f);
    ASSERT_GT(crossing, 0);
    editMeshNode out;
    std::vector<ulong32> indices{42};
    // The plane is n . p + d = 0, so d = -2 with normal z means z = 2. The 42 put into indices
    // beforehand shows that the call neither clears nor extends the list.
    EXPECT_FALSE(splitMeshWithPlaneFunctor()(in, plane(point3f(0, 0, 1), -2.0f), out, indices));
    EXPECT_EQ(indices, std::vector<ulong32>{42});
    const editMesh& m = *out.getEditMesh();
    expectOldVerticesExact(in, out);
    EXPECT_EQ(int(m.vn() - in.vn()), crossing);
    EXPECT_EQ(newVerticesAt(m, in.vn(), 2, 2.0f, 1e-5f), crossing);
    // The tolerance is needed because interpolated vertices reach the level only up to rounding,
    // and an edge ending there must not count as crossing.
    EXPECT_EQ(edgesCrossing(m, 2, 2.0f, 1e-4f), 0);
    EXPECT_EQ(borderEdges(m), 0);
    expectSound(m);

    // A plane that misses the mesh leaves an exact copy.
    editMeshNode miss;
    splitMeshWithPlaneFunctor()(in, plane(point3f(0, 0, 1), -10.0f), miss, indices);
    EXPECT_TRUE(miss.getEditMesh()->sameContent(*in.getEditMesh()));
}

TEST(SplitMeshWithPlane, TiltedAndReversedPlanesWithOffset)
{
    const editMeshNode in = nodeOf(sphereMesh(8, 10, 2.0f));
    for (const point3f& normal : {point3f(1, 1, 0.5f), point3f(0, -1, 0), point3f(0, 0, -1), point3f(-1, 0, 0)}) {
        const point3f n = normal.normalized();
        splitMeshWithPlaneFunctor split;
        // The offset moves the plane along its own normal, so for the normal (0, 0, -1) the cut at
        // n . p = 0.5 lies at z = -0.5.
        split.offset = 0.25f;
        editMeshNode out;
        std::vector<ulong32> indices;
        split(in, plane(n, -0.25f), out, indices); // n . p = 0.25, moved 0.25 further
        const editMesh& m = *out.getEditMesh();
        expectOldVerticesExact(in, out);
        ASSERT_GT(m.vn(), in.vn());
        for (ulong32 v = in.vn(); v < m.vn(); ++v) EXPECT_NEAR(n.dot(m.vPos(v)), 0.5f, 1e-5f);
        expectSound(m);
    }
}

TEST(SplitMeshWithPlane, VertexOnThePlaneIsNotDoubled)
{
    const editMeshNode in = nodeOf(gridMesh(4, 4));
    editMeshNode out;
    std::vector<ulong32> indices;
    // The plane lies at x = 2.0005, just 0.0005 past a column of grid vertices. Those vertices
    // count as lying on it; otherwise each horizontal edge from x = 2 to x = 3 would gain a vertex
    // almost on top of its end.
    splitMeshWithPlaneFunctor()(in, plane(point3f(1, 0, 0), -2.0005f), out, indices);
    EXPECT_EQ(out.vn(), in.vn());
    EXPECT_TRUE(out.getEditMesh()->sameContent(*in.getEditMesh()));
}

TEST(SplitMeshWithPlane, BorderEdgesAreCutOnlyWhenAsked)
{
    const editMeshNode in = nodeOf(gridMesh(4, 4));
    for (const bool cutBorder : {false, true}) {
        splitMeshWithPlaneFunctor split;
        split.cutBorder = cutBorder;
        editMeshNode out;
        std::vector<ulong32> indices;
        split(in, plane(point3f(1, 0, 0), -1.5f), out, indices);
        const editMesh& m = *out.getEditMesh();
        int onBorderRows = 0;
        // Exact comparison works here because the ends of a border row edge share the same y.
        // Diagonals meet x = 1.5 at y = 0.5, 1.5, 2.5 and 3.5, so they never add to this count.
        for (ulong32 v = in.vn(); v < m.vn(); ++v) onBorderRows += m.vPos(v).y == 0.0f || m.vPos(v).y == 4.0f;
        // Crossing x = 1.5: five horizontal edges (two of them on the border)
        // and four diagonals.
        EXPECT_EQ(int(m.vn() - in.vn()), cutBorder ? 9 : 7) << cutBorder;
        EXPECT_EQ(onBorderRows, cutBorder ? 2 : 0);
        expectSound(m);
    }
}

TEST(SplitMeshWithPlane, ColoursFlagsAndNearAxisNormal)
{
    editMeshNode node = nodeOf(gridMesh(2, 2));
    editMesh& m = *node.getEditMesh();
    // The row y = 0 is black and the other rows share one colour, so a blended value shows how far
    // along its edge a new vertex lies. At y = 0.25 green is a quarter of 100, which is 25.
    for (ulong32 v = 0; v < m.vn(); ++v) node.vCol(v) = m.vPos(v).y < 0.5f ? NUX::MESH::vertexColor{0, 0, 0, 255}
                                                                           : NUX::MESH::vertexColor{200, 100, 50, 255};
    const editMeshNode in = node;
    levelCutter cut;
    // Starting with a single entry shows that sl grows the vector to the new vertex count and
    // keeps the value already there.
    std::vector<std::uint8_t> flags{9};
    point3f axis(0, 1, 0);
    cut.sl(node, std::vector<std::uint8_t>(m.vn(), 1), axis, 1.0f, 0.25f, flags, 0, u"");
    ASSERT_EQ(flags.size(), m.vn());
    EXPECT_EQ(flags[0], 9);
    ASSERT_GT(m.vn(), in.vn());
    for (ulong32 v = in.vn(); v < m.vn(); ++v) {
        EXPECT_EQ(flags[v], 2);
        EXPECT_EQ(node.vCol(v).r, 50); // a quarter of the way from 0 to 200
        EXPECT_EQ(node.vCol(v).g, 25);
    }
    expectSound(m);

    // (1e-9, 1, 0) is taken as exactly (0, 1, 0).
    editMeshNode a, b;
    std::vector<ulong32> indices;
    const editMeshNode sphere = nodeOf(sphereMesh(7, 9, 2.0f, 0.05f));
    // The comparison is exact, so even a tiny tilt left in the normal would show up in the
    // positions of the new vertices.
    splitMeshWithPlaneFunctor()(sphere, plane(point3f(1e-9f, 1, 0), -0.3f), a, indices);
    splitMeshWithPlaneFunctor()(sphere, plane(point3f(0, 1, 0), -0.3f), b, indices);
    EXPECT_TRUE(a.getEditMesh()->sameContent(*b.getEditMesh()));
}

TEST(SplitMeshWithPlane, EdgeCrossingSeveralLevelsIsSplitOncePerLevel)
{
    // One tall cell: its two sides and its diagonal cross all four levels.
    editMesh cell;
    for (const point3f& p : {point3f(0, 0, 0), point3f(1, 0, 0), point3f(1, 10, 0), point3f(0, 10, 0)}) cell.addVertex(p);
    cell.addTriFace(0, 1, 2);
    cell.addTriFace(0, 2, 3);
    const editMeshNode in = nodeOf(cell);
    splitMeshWithPlaneFunctor split;
    // Both tall sides are border edges, so without this just the diagonal could be cut.
    split.cutBorder = true;
    editMeshNode out;
    std::vector<ulong32> indices;
    const std::vector<float> levels{2, 4, 6, 8};
    split(in, plane(point3f(0, 1, 0), 0.0f), levels, out, indices);
    const editMesh& m = *out.getEditMesh();
    // Each original edge gets exactly one vertex per level, none twice.
    const std::vector<std::pair<point3f, point3f>> sides{{{1, 0, 0}, {1, 10, 0}}, {{0, 10, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 10, 0}}};
    for (const float level : levels) {
        for (const auto& [a, b] : sides) {
            // Expected point by linear interpolation along the side. On the diagonal, level 4
            // gives (0.4, 4, 0). The second side runs downwards, where (4 - 10) / (0 - 10) = 0.6
            // still leads to y = 4.
            const point3f p = a + (b - a) * ((level - a.y) / (b.y - a.y));
            int found = 0;
            for (ulong32 v = in.vn(); v < m.vn(); ++v) found += (m.vPos(v) - p).length() < 1e-4f;
            EXPECT_EQ(found, 1) << level;
        }
        EXPECT_EQ(edgesCrossing(m, 1, level, 1e-4f), 0) << level;
    }
    // Looks at every pair, so a doubled vertex is also caught away from the three original edges.
    for (ulong32 v = 0; v < m.vn(); ++v)
        for (ulong32 w = v + 1; w < m.vn(); ++w) EXPECT_GT((m.vPos(v) - m.vPos(w)).length(), 1e-4f);
    expectOldVerticesExact(in, out);
    expectSound(m);
}

TEST(SplitMeshWithPlane, ZeroStepAndZeroNormalCutNothing)
{
    editMeshNode node = nodeOf(gridMesh(3, 3));
    const editMesh before = *node.getEditMesh();
    levelCutter cut;
    std::vector<std::uint8_t> flags;
    point3f axis(1, 0, 0);
    testing::internal::CaptureStdout();
    // The 1.5 would fall between grid columns, so it is the zero before it that prevents a cut.
    // The flags are still sized to the vertex count.
    cut.sl(node, std::vector<std::uint8_t>(before.vn(), 1), axis, 0.0f, 1.5f, flags, 3, u"");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("refused"), std::string::npos);
    EXPECT_TRUE(node.getEditMesh()->sameContent(before));
    EXPECT_EQ(flags.size(), before.vn());

    editMeshNode out;
    std::vector<ulong32> indices;
    testing::internal::CaptureStdout();
    splitMeshWithPlaneFunctor()(node, plane(point3f(0, 0, 0), 1.0f), out, indices);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.getEditMesh()->sameContent(before));
}

TEST(SplitMeshWithPlane, FixtureArchStaysManifoldAndOriented)
{
    const editMeshNode in = nodeOf(archMesh(4000));
    const NUX::MESH::meshBox box = in.getEditMesh()->computeBoundingBox();
    const float mid = 0.5f * (box.min.y + box.max.y);
    editMeshNode out;
    std::vector<ulong32> indices;
    splitMeshWithPlaneFunctor()(in, plane(point3f(0, 1, 0), -mid), out, indices);
    const editMesh& m = *out.getEditMesh();
    EXPECT_GT(m.vn(), in.vn());
    expectOldVerticesExact(in, out);
    // Splitting a border edge would put two in its place and raise this count.
    EXPECT_EQ(borderEdges(m), borderEdges(*in.getEditMesh()));
    EXPECT_EQ(edgesCrossing(m, 1, mid, 1e-3f), 0);
    expectSound(m);
}
