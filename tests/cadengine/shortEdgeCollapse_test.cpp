#include "cadengine/adjacencyModifiers.h"
#include "cadengine/shortEdgeCollapse.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

using namespace surgery_test;
using namespace NUX::CADENGINE;
using NUX::ulong32;
using NUX::MESH::ALGO::CLEANING::edgeCollapseFunctor;

namespace {

std::vector<std::uint8_t> allSet(const editMesh& m) { return std::vector<std::uint8_t>(m.vn(), 1); }

// Grid with the interior vertex `v` moved next to `towards`.
editMesh gridWithShortEdge(int n, ulong32 v, ulong32 towards, float gap)
{
    editMesh m = gridMesh(n, n);
    const point3f d = m.vPos(v) - m.vPos(towards);
    m.vPos(v) = m.vPos(towards) + d * (gap / d.length());
    return m;
}

} // namespace

TEST(ShortEdgeCollapse, NothingShortOrExactlyThresholdChangesNothing)
{
    editMesh m = gridMesh(3, 3);
    const editMesh before = m;
    edgeCollapseFunctor any;
    EXPECT_EQ(collapseShortEdges(any, m, allSet(m), 0.5f, true), 0);
    EXPECT_EQ(collapseShortEdges(any, m, allSet(m), 1.0f, true), 0); // unit edges: not strictly shorter
    EXPECT_TRUE(m.sameContent(before));
}

TEST(ShortEdgeCollapse, InteriorEdgeCollapsesToMidpointKeepingAdjacency)
{
    // 4x4 grid: vertex 6 (1,1) moved close to 12 (2,2)... use the axis edge 6-7.
    editMesh m = gridWithShortEdge(4, 7, 6, 0.1f);
    const point3f a = m.vPos(6), b = m.vPos(7);
    edgeCollapseFunctor any;
    EXPECT_EQ(collapseShortEdges(any, m, allSet(m), 0.2f, false), 2);
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    EXPECT_EQ(m.liveFn(), 30u);
    const ulong32 kept = m.isVertDeleted(6) ? 7 : 6;
    EXPECT_TRUE(m.isVertDeleted(kept == 6 ? 7 : 6));
    EXPECT_NEAR((m.vPos(kept) - (a + b) * 0.5f).length(), 0, 1e-6);
}

TEST(ShortEdgeCollapse, BorderRules)
{
    edgeCollapseFunctor any;
    // Both ends on the border: never, even with the border allowed.
    {
        editMesh m = gridWithShortEdge(3, 1, 0, 0.1f);
        EXPECT_EQ(collapseShortEdges(any, m, allSet(m), 0.2f, true), 0);
        EXPECT_EQ(adjacencyFault(m), "");
    }
    // An interior vertex next to a border vertex merges into it (border
    // allowed) and the border vertex does not move.
    {
        editMesh m = gridWithShortEdge(4, 6, 1, 0.1f);
        const point3f border = m.vPos(1);
        EXPECT_GT(collapseShortEdges(any, m, allSet(m), 0.2f, true), 0);
        EXPECT_TRUE(m.isVertDeleted(6));
        EXPECT_NEAR((m.vPos(1) - border).length(), 0, 1e-7);
        EXPECT_EQ(adjacencyFault(m), "");
        EXPECT_TRUE(manifoldOriented(m));
    }
    // With the border excluded, faces touching it stay.
    {
        editMesh m = gridWithShortEdge(4, 6, 1, 0.1f);
        EXPECT_EQ(collapseShortEdges(any, m, allSet(m), 0.2f, false), 0);
    }
}

TEST(ShortEdgeCollapse, MaskAndProtection)
{
    edgeCollapseFunctor any;
    editMesh m = gridWithShortEdge(4, 7, 6, 0.1f);
    std::vector<std::uint8_t> mask(m.vn(), 0);
    EXPECT_EQ(collapseShortEdges(any, m, mask, 0.2f, false), 0);
    std::vector<std::array<float, 4>> attributes(3); // wrong length: ignored
    EXPECT_EQ(collapseShortEdgesImpl(any, m, {{6, 7}}, allSet(m), attributes, 0.2f, false), 0);
    // Only 7 masked: 7 merges into 6.
    mask[7] = 1;
    EXPECT_EQ(collapseShortEdges(any, m, mask, 0.2f, false), 2);
    EXPECT_TRUE(m.isVertDeleted(7));
    EXPECT_FALSE(m.isVertDeleted(6));
}

TEST(ShortEdgeCollapse, AttributesAreAveraged)
{
    edgeCollapseFunctor any;
    editMesh m = gridWithShortEdge(4, 7, 6, 0.1f);
    std::vector<std::array<float, 4>> attributes(m.vn(), {0, 0, 0, 0});
    attributes[6] = {2, 2, 2, 2};
    std::vector<std::uint8_t> mask(m.vn(), 0);
    mask[7] = 1;
    collapseShortEdgesImpl(any, m, {}, mask, attributes, 0.2f, false);
    EXPECT_FLOAT_EQ(attributes[6][3], 1.0f);
}

// Every edge short: collapses spread over passes, capped at 50; the mesh stays
// manifold, oriented and consistent.
TEST(ShortEdgeCollapse, RandomMeshesKeepAdjacencyAndManifold)
{
    edgeCollapseFunctor any;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        editMesh m = seed % 2 ? gridMesh(8, 7, 0.3f, seed) : sphereMesh(7, 9, 1, 0.05f, seed);
        const float threshold = seed % 2 ? 0.8f + 0.05f * float(seed % 5) : 0.5f;
        const int removed = collapseShortEdges(any, m, allSet(m), threshold, seed % 4 < 2);
        EXPECT_GT(removed, 0) << "seed " << seed;
        EXPECT_EQ(adjacencyFault(m), "") << "seed " << seed;
        EXPECT_TRUE(manifoldOriented(m)) << "seed " << seed;
        EXPECT_TRUE(m.checkMeshState()) << "seed " << seed;
    }
}

TEST(ShortEdgeCollapse, ArchDecimationKeepsBorderAndAdjacency)
{
    editMesh m = archMesh(6000);
    std::vector<point3f> borderPos;
    std::vector<ulong32> borderVerts;
    for (ulong32 e = 0; e < m.en(); ++e)
        if (m.isEdgeBorder(e)) borderVerts.push_back(m.E2V(e, 0));
    for (ulong32 v : borderVerts) borderPos.push_back(m.vPos(v));
    const ulong32 before = m.liveFn();
    edgeCollapseFunctor any;
    const int removed = collapseShortEdges(any, m, allSet(m), 0.6f, false);
    EXPECT_GT(removed, 0);
    EXPECT_EQ(m.liveFn(), before - ulong32(removed));
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    for (std::size_t i = 0; i < borderVerts.size(); ++i) {
        EXPECT_FALSE(m.isVertDeleted(borderVerts[i]));
        EXPECT_NEAR((m.vPos(borderVerts[i]) - borderPos[i]).length(), 0, 1e-6);
    }
}

// A short edge next to a polygon cannot be collapsed as a triangle pair: the
// choice is withdrawn, no face is deleted and no corner is relabelled.
TEST(ShortEdgeCollapse, SkippedEdgeAppliesNoTarget)
{
    editMesh m = gridWithShortEdge(4, 7, 6, 0.1f);
    ulong32 f = editMesh::invalid;
    const ulong32 e = NUX::MESH::findSharedEdgeFromVertices(m, 6, 7);
    ASSERT_NE(e, editMesh::invalid);
    f = m.eF(e, 0);
    // Merge f with its neighbour across the side that follows 6-7 into a quad.
    ulong32 c[3];
    for (ulong32 i = 0; i < 3; ++i) c[i] = m.F2V(f, i);
    ulong32 at = 0;
    while (!((c[at] == 6 || c[at] == 7) && (c[(at + 1) % 3] == 6 || c[(at + 1) % 3] == 7))) ++at;
    const ulong32 x = c[(at + 1) % 3], y = c[(at + 2) % 3], z = c[at];
    const ulong32 side = NUX::MESH::findSharedEdgeFromVertices(m, x, y);
    const ulong32 g = m.eF(side, 0) == f ? m.eF(side, 1) : m.eF(side, 0);
    ulong32 w = editMesh::invalid;
    for (ulong32 i = 0; i < 3; ++i)
        if (m.F2V(g, i) != x && m.F2V(g, i) != y) w = m.F2V(g, i);
    m.deleteFace(f);
    m.deleteFace(g);
    m.addQuadFace(x, w, y, z);
    m.compact();
    m.computeEVEF();
    const editMesh before = m;
    edgeCollapseFunctor any;
    EXPECT_EQ(collapseShortEdges(any, m, allSet(m), 0.2f, false), 0);
    EXPECT_FALSE(m.isVertDeleted(6));
    EXPECT_FALSE(m.isVertDeleted(7));
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    for (ulong32 i = 0; i < m.fn(); ++i)
        for (ulong32 k = 0; k < m.F2VNUM(i); ++k) EXPECT_EQ(m.F2V(i, k), before.F2V(i, k));
}

// A kept vertex whose merged edge list is longer than the modifier's first
// buffer (512 entries): the buffer grows and the list is installed whole.
TEST(ShortEdgeCollapse, MergedEdgeListLongerThanTheBuffer)
{
    constexpr ulong32 ring = 600;
    editMesh m;
    const ulong32 bottom = m.addVertex(point3f(0, 0, 0)), apex = m.addVertex(point3f(0, 0, 5));
    for (ulong32 i = 0; i < ring; ++i) {
        const float a = 2.0f * 3.14159265f * float(i) / float(ring);
        m.addVertex(point3f(10 * std::cos(a), 10 * std::sin(a), 0));
    }
    for (ulong32 i = 0; i < ring; ++i) {
        const ulong32 r = 2 + i, s = 2 + (i + 1) % ring;
        m.addTriFace(bottom, s, r);
        m.addTriFace(apex, r, s);
    }
    m.computeEVEF();
    m.vPos(2) = point3f(0.05f, 0, 0); // one spoke of the bottom fan becomes short
    std::vector<std::uint8_t> mask(m.vn(), 0);
    mask[bottom] = mask[2] = 1;
    edgeCollapseFunctor any;
    EXPECT_EQ(collapseShortEdges(any, m, mask, 0.2f, false), 2);
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    const ulong32 kept = m.isVertDeleted(bottom) ? 2 : bottom;
    EXPECT_EQ(m.V2ENUM(kept), ring); // the other 599 spokes and the edge to the apex
}

namespace {

// Accepts one short interior edge per pass (a pass asks about the edges in
// increasing index order), so every pass collapses exactly one edge.
class onePerPass : public edgeCollapseFunctor {
public:
    onePerPass(std::vector<std::uint8_t> border, float threshold) : border_(std::move(border)), t2_(threshold * threshold) {}
    bool canCollapse(editMesh& m, ulong32 e) const override
    {
        if (e <= last_) accepted_ = false;
        last_ = e;
        const ulong32 a = m.E2V(e, 0), b = m.E2V(e, 1);
        if (accepted_ || border_[a] || border_[b] || (m.vPos(a) - m.vPos(b)).lengthSquared() >= t2_) return false;
        return accepted_ = true;
    }

private:
    std::vector<std::uint8_t> border_;
    float t2_;
    mutable ulong32 last_ = editMesh::invalid - 1;
    mutable bool accepted_ = false;
};

} // namespace

TEST(ShortEdgeCollapse, StopsAfterFiftyPasses)
{
    editMesh m = gridMesh(24, 24);
    std::vector<std::uint8_t> border(m.vn(), 0);
    for (ulong32 e = 0; e < m.en(); ++e)
        if (m.isEdgeBorder(e)) border[m.E2V(e, 0)] = border[m.E2V(e, 1)] = 1;
    onePerPass predicate(border, 1.2f);
    EXPECT_EQ(collapseShortEdges(predicate, m, allSet(m), 1.2f, false), 100);
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
}

namespace {

// Accepts an edge while its two ends have few edges together: the answer
// changes as collapses round the edge change the valences, and reads only
// what lies round the edge. `local` says so to the collapse or not.
class fewSpokes : public edgeCollapseFunctor {
public:
    explicit fewSpokes(bool local) : local_(local) {}
    bool canCollapse(editMesh& m, ulong32 e) const override
    {
        return m.V2ENUM(m.E2V(e, 0)) + m.V2ENUM(m.E2V(e, 1)) <= 15;
    }
    bool readsOnlyAroundEdge() const override { return local_; }

private:
    bool local_;
};

} // namespace

// A predicate that reads only round the edge lets the passes after the first
// test only the edges near the last pass's collapses: the same collapses, in
// the same places, as testing every edge in every pass.
TEST(ShortEdgeCollapse, TestingOnlyNearTheLastCollapsesGivesTheSameMesh)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const editMesh start = seed % 3 == 0 ? archMesh(4000, seed)
                               : seed % 3 == 1 ? gridMesh(30, 26, 0.35f, seed)
                                               : sphereMesh(18, 24, 1, 0.04f, seed);
        const float threshold = seed % 3 == 0 ? 0.5f + 0.05f * float(seed % 4) : seed % 3 == 1 ? 0.7f : 0.2f;
        const bool allowBorder = seed % 4 < 2;
        editMesh near = start, every = start;
        fewSpokes local(true), global(false);
        const int removedNear = collapseShortEdges(local, near, allSet(near), threshold, allowBorder);
        const int removedEvery = collapseShortEdges(global, every, allSet(every), threshold, allowBorder);
        EXPECT_GT(removedEvery, 0) << "seed " << seed;
        ASSERT_EQ(removedNear, removedEvery) << "seed " << seed;
        ASSERT_EQ(near.fn(), every.fn());
        ASSERT_EQ(near.vn(), every.vn());
        for (ulong32 f = 0; f < near.fn(); ++f) {
            ASSERT_EQ(near.isFaceDeleted(f), every.isFaceDeleted(f)) << "seed " << seed << " face " << f;
            if (near.isFaceDeleted(f))
                continue;
            for (ulong32 k = 0; k < 3; ++k)
                ASSERT_EQ(near.F2V(f, k), every.F2V(f, k)) << "seed " << seed << " face " << f;
        }
        for (ulong32 v = 0; v < near.vn(); ++v) {
            ASSERT_EQ(near.isVertDeleted(v), every.isVertDeleted(v)) << "seed " << seed << " vertex " << v;
            if (!near.isVertDeleted(v)) {
                ASSERT_EQ(near.vPos(v), every.vPos(v)) << "seed " << seed << " vertex " << v;
            }
        }
        EXPECT_EQ(adjacencyFault(near), "") << "seed " << seed;
        EXPECT_TRUE(manifoldOriented(near)) << "seed " << seed;
    }
}
