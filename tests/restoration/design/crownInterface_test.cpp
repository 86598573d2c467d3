#include "restoration/design/crownInterface.h"

#include "restoration/dentalengine/makeOffsetCrownComputation.h"
#include "restoration/job/toothTreatment.h"

#include "engine_types/mesh/algo/meshDistance.h"
#include "testing/exactMeshCheck.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace NUX::PONTICA;
using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// A stump cut at its margin, as the margin-line step leaves it.
editMeshNode crownBottom(NUX::MESH::point3f axis)
{
    auto s = restorationFixtures::preparedStump(restorationFixtures::unit(axis), {2, 1, -3}, 3.0f, 4.5f);
    NUX::DENTALENGINE::makeFinalizeTrimComputation trim;
    trim.Input = &s.mesh;
    trim.exec();
    return trim.Result;
}

} // namespace

// Over cement gaps and minimum thicknesses: the interface, border and shell
// weld into one sound solid, the inner surface stands off the die by the
// gap, and the shell keeps the minimum thickness over the inner surface.
TEST(crownInterface, theInnerSideOfACrownFollowsItsParameters)
{
    struct row {
        float gap, thickness;
        NUX::MESH::point3f axis;
    };
    for (const row& r : std::vector<row>{{0.03f, 0.5f, {0, -1, 0}},
                                         {0.08f, 0.6f, {0.2f, -1, 0.1f}},
                                         {0.15f, 0.8f, {0, 1, 0.3f}}}) {
        SCOPED_TRACE(::testing::Message() << "gap " << r.gap << " thickness " << r.thickness);
        crownInterfaceRequest q;
        q.tooth = {0, 4};
        q.crownBottom = crownBottom(r.axis);
        NUX::DENTALENGINE::makeInsertionDirectionComputation id;
        id.Input = &q.crownBottom;
        id.exec();
        ASSERT_EQ(id.Status, 0);
        q.insertionDirection = id.Direction;
        q.cementGapThickness = r.gap;
        q.cementGapStart = 1.0f;
        q.horizCrownBorder = 0.2f;
        q.angledCrownBorder = 0.3f;
        q.angleBorder = 60.0f;
        q.minThickness = r.thickness;
        const crownInterfaceResult out = computeCrownInterface(q);
        ASSERT_TRUE(out.complete());

        const auto report = NUX::fixtures::exactCheck(
            restorationFixtures::weld({&out.interface, &out.border, &out.minimumThickness}));
        EXPECT_TRUE(report.closed()) << report;
        EXPECT_TRUE(report.manifold()) << report;
        EXPECT_EQ(report.misorientedEdges, 0u) << report;
        EXPECT_EQ(report.crossingPairs, 0u) << report;
        EXPECT_EQ(report.components, 1u) << report;

        const NUX::MESH::ALGO::DISTANCE::meshDistance toDie(*q.crownBottom.getEditMesh());
        const auto& inner = *out.interface.getEditMesh();
        float widest = 0.0f;
        for (ulong32 v = 0; v < inner.vn(); ++v)
            widest = std::max(widest, toDie.distance(inner.vPos(v)));
        EXPECT_NEAR(widest, r.gap, 0.03f);

        // Away from the stitch down to the border band the shell keeps the
        // minimum thickness over the inner surface.
        const NUX::MESH::ALGO::DISTANCE::meshDistance toInner(inner), toBorder(*out.border.getEditMesh());
        const auto& shell = *out.minimumThickness.getEditMesh();
        std::size_t sampled = 0;
        for (ulong32 v = 0; v < shell.vn(); v += 3) {
            if (toBorder.distance(shell.vPos(v)) < 1.5f)
                continue;
            ++sampled;
            ASSERT_GT(toInner.distance(shell.vPos(v)), r.thickness - 0.02f) << "vertex " << v;
        }
        EXPECT_GT(sampled, 100u);
    }
}

// No crown bottom: nothing is computed and the result says so.
TEST(crownInterface, anEmptyCrownBottomGivesAnIncompleteResult)
{
    crownInterfaceRequest q;
    q.minThickness = 0.5f;
    EXPECT_FALSE(computeCrownInterface(q).complete());
}
