/*
 * Checks the functors that edit a mesh's vertex-to-edge and edge-to-face lists in place, and the
 * one that flags feature edges. Each test builds a small grid, applies a functor and reads the
 * lists back, so the expected values follow from the grid's vertex numbering.
 */
#include "cadengine/adjacencyModifiers.h"
#include "cadengine/featureEdges.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

using namespace surgery_test;
using namespace NUX::MESH;

namespace {

// Returns a copy, so a list taken before an edit can be compared with the one after it.
std::vector<ulong32> listOf(const editMesh& m, ulong32 v)
{
    std::vector<ulong32> out;
    for (ulong32 i = 0; i < m.V2ENUM(v); ++i) out.push_back(m.V2E(v, i));
    return out;
}

} // namespace

TEST(AdjacencyModifiers, RemoveEdgeSwapsWithLastAndIgnoresMissing)
{
    editMesh m = gridMesh(2, 2);
    const ulong32 v = 4; // centre, six edges
    const auto before = listOf(m, v);
    ASSERT_EQ(before.size(), 6u);
    removeEdgeFromVEFunctor()(m, v, 9999);
    EXPECT_EQ(listOf(m, v), before);
    // The last entry moves into the gap, so order is not kept: a b c d e f without b becomes a f c
    // d e.
    removeEdgeFromVEFunctor()(m, v, before[1]);
    auto expect = before;
    expect[1] = expect.back();
    expect.pop_back();
    EXPECT_EQ(listOf(m, v), expect);
    removeEdgeFromVEFunctor()(m, v, expect.back());
    expect.pop_back();
    EXPECT_EQ(listOf(m, v), expect);
}

TEST(AdjacencyModifiers, SetVEAppendsAndZeroCountChangesNothing)
{
    editMesh m = gridMesh(2, 2);
    const std::size_t size = m.getVE().size();
    const auto old = listOf(m, 0);
    setVEFunctor()(m, 0, {7, 8, 9}, 0);
    EXPECT_EQ(listOf(m, 0), old);
    EXPECT_EQ(m.getVE().size(), size);
    // Only the first 3 of the 4 values are taken. They go to the end of the shared array, which
    // grows by 3, and the vertex's old run is not reused.
    setVEFunctor()(m, 0, {7, 8, 9, 10}, 3);
    EXPECT_EQ(m.getVE().size(), size + 3);
    EXPECT_EQ(listOf(m, 0), (std::vector<ulong32>{7, 8, 9}));

    setVEModifier mod(m);
    mod.buffer = {1, 2};
    // The copy works on the same mesh and brings its own filled buffer, so its call shows up in m.
    setVEModifier copy(mod);
    copy(5, 2);
    EXPECT_EQ(listOf(m, 5), (std::vector<ulong32>{1, 2}));
}

TEST(AdjacencyModifiers, ReplaceFaceRewritesEveryMatchingRecordKeepingCorner)
{
    editMesh m = gridMesh(1, 1); // faces 0 (0,1,3) and 1 (0,3,2); shared edge 0-3
    const ulong32 e = findSharedEdgeFromVertices(m, 0, 3);
    ASSERT_NE(e, editMesh::invalid);
    ASSERT_EQ(m.E2FNUM(e), 2u);
    // Make both records name face 1, then replace 1 by 7.
    replaceFaceInEFFunctor()(m, 0, 3, 0, 1);
    EXPECT_EQ(m.eF(e, 0), 1u);
    EXPECT_EQ(m.eF(e, 1), 1u);
    // A record keeps the face index in its low 26 bits and the corner above them. Replacing the
    // face must leave those upper bits alone.
    const ulong32 cornerBits0 = m.E2F(e, 0) >> 26, cornerBits1 = m.E2F(e, 1) >> 26;
    replaceFaceInEFFunctor()(m, 0, 3, 1, 7);
    EXPECT_EQ(m.eF(e, 0), 7u);
    EXPECT_EQ(m.eF(e, 1), 7u);
    EXPECT_EQ(m.E2F(e, 0) >> 26, cornerBits0);
    EXPECT_EQ(m.E2F(e, 1) >> 26, cornerBits1);
    // A pair that is no edge changes nothing.
    replaceFaceInEFFunctor()(m, 1, 2, 7, 3);
    EXPECT_EQ(m.eF(e, 0), 7u);
}

TEST(FeatureEdges, MarksOnlyPairsThatAreEdges)
{
    editMesh m = gridMesh(3, 3);
    // Wrong in both size and value, so reset has to resize the flags to one per edge and clear
    // them.
    std::vector<std::uint8_t> flags{9};
    // In this grid of 4 by 4 vertices, 5 and 15 are two rows and two columns apart, so no edge
    // joins them and the pair is skipped.
    NUX::CADENGINE::markFeatureEdgesFunctor()(m, {{0, 1}, {5, 15}}, flags, true);
    ASSERT_EQ(flags.size(), m.en());
    const ulong32 e01 = findSharedEdgeFromVertices(m, 0, 1);
    for (ulong32 e = 0; e < m.en(); ++e) EXPECT_EQ(flags[e], e == e01 ? 1 : 0) << e;
    // Without reset, earlier marks stay.
    NUX::CADENGINE::markFeatureEdgesFunctor()(m, {{1, 2}}, flags, false);
    EXPECT_EQ(flags[e01], 1);
    EXPECT_EQ(flags[findSharedEdgeFromVertices(m, 2, 1)], 1);
}
