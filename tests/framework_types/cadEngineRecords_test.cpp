/*
 * Checks the CAD engine's plain records and the undercut removal's input check without running a
 * computation. The records are built, filled and copied, and the source is then emptied to show
 * that a copy keeps its own nested vectors.
 */
#include "framework_types/cadEngine.h"

#include <gtest/gtest.h>

using NUX::CADENGINE::undercutRemovalComputation;
using NUX::MATH::point3;

namespace {
// The using declaration makes isInputValid public here, so a test can ask it without calling
// exec().
struct probe : undercutRemovalComputation {
    using undercutRemovalComputation::isInputValid;
};
} // namespace

TEST(cadEngineRecords, defaultsAndInputValidity)
{
    const NUX::CADENGINE::edge e;
    for (auto v : e.v)
        EXPECT_EQ(v, 0xFFFFFFFFu);
    const NUX::CADENGINE::edge given(1, 2, 3, 4);
    EXPECT_EQ(given.v[3], 4u);

    probe computation;
    NUX::MESH::EDITING::editMeshNode mesh;
    const std::vector<std::uint8_t> selection;
    // Each refused call spoils one argument only, so a failure points at the null mesh or at the
    // zero direction.
    computation.set(nullptr, point3<float>(0, 0, 1), &selection);
    EXPECT_FALSE(computation.isInputValid());
    computation.set(&mesh, point3<float>(0, 0, 0), &selection);
    EXPECT_FALSE(computation.isInputValid());
    // A mesh without vertices passes this check, although exec() refuses it as invalid input.
    computation.set(&mesh, point3<float>(0, 0, 1), &selection);
    EXPECT_TRUE(computation.isInputValid());
    EXPECT_EQ(computation.getResult(), undercutRemovalComputation::UNDERCUT_REMOVAL_NOT_COMPUTED);
}

TEST(cadEngineRecords, mergeAndOverJetRecordsStartEmptyAndCopyDeeply)
{
    NUX::CADENGINE::mergeMultiplePolylineDescriptor merge;
    EXPECT_TRUE(merge.polylines.empty());
    EXPECT_TRUE(merge.cycles.empty());
    EXPECT_EQ(merge.value7, 0u);
    merge.polylines.resize(2);
    merge.polylines[1].controlPoints.emplace_back(point3<float>(1, 2, 3), 0u, 0u);
    merge.cycles.push_back({{0, 1}, {4}});
    NUX::CADENGINE::mergeMultiplePolylineDescriptor copy = merge;
    // Emptying the source after the copy would show up in the copy if the two shared their
    // vectors.
    merge.polylines[1].controlPoints.clear();
    merge.cycles[0].edges.clear();
    EXPECT_EQ(copy.polylines[1].controlPoints.size(), 1u);
    EXPECT_EQ(copy.cycles[0].edges, std::vector<std::uint32_t>{4});

    NUX::CADENGINE::overJetOverBite measure;
    EXPECT_EQ(measure.input.transforms[3], NUX::MATH::matrix4<float>(true));
    EXPECT_FALSE(measure.output.flag);
    measure.output.linesB[1].controlPoints.emplace_back(point3<float>(0, 0, 1), 0u, 0u);
    measure.output.marks[0] = {1, 0, 1};
    const NUX::CADENGINE::overJetOverBite other = measure;
    measure.output.marks[0].clear();
    EXPECT_EQ(other.output.linesB[1].controlPoints.size(), 1u);
    EXPECT_EQ(other.output.marks[0].size(), 3u);
}
