#include "restoration/design/crownInterface.h"

#include "restoration/dentalengine/makeOffsetCrownComputation.h"
#include "restoration/job/toothTreatment.h"

#include "engine_types/mesh/algo/meshDistance.h"
#include "testing/exactMeshCheck.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

// The cement gap end widens the gap over a ramp beyond the band along the
// margin: on the inner surface's face centres the gap follows the straight
// distance to the margin, 0 in the band, rising evenly over the ramp, full
// beyond it; the crown stays one sound solid.
TEST(crownInterface, theCementGapRisesOverItsRampFromTheMarginBand)
{
    struct row {
        float start, ramp;
    };
    for (const row& r : std::vector<row>{{0.5f, 1.5f}, {1.0f, 3.0f}, {0.6f, 0.8f}}) {
        SCOPED_TRACE(::testing::Message() << "start " << r.start << " ramp " << r.ramp);
        crownInterfaceRequest q;
        q.tooth = {0, 4};
        q.crownBottom = crownBottom({0.1f, -1, 0.2f});
        NUX::DENTALENGINE::makeInsertionDirectionComputation id;
        id.Input = &q.crownBottom;
        id.exec();
        ASSERT_EQ(id.Status, 0);
        q.insertionDirection = id.Direction;
        q.cementGapThickness = 0.12f;
        q.cementGapStart = r.start;
        q.cementGapEnd = r.ramp;
        q.horizCrownBorder = 0.2f;
        q.angledCrownBorder = 0.3f;
        q.angleBorder = 60.0f;
        q.minThickness = 0.5f;
        const crownInterfaceResult out = computeCrownInterface(q);
        ASSERT_TRUE(out.complete());
        const auto report = NUX::fixtures::exactCheck(
            restorationFixtures::weld({&out.interface, &out.border, &out.minimumThickness}));
        EXPECT_TRUE(report.sound()) << report;

        // The margin: the die's border.
        auto& die = *q.crownBottom.getEditMesh();
        die.computeEVEF();
        std::vector<NUX::MESH::point3f> margin;
        for (ulong32 e = 0; e < die.en(); ++e)
            if (!die.isEdgeDeleted(e) && die.isEdgeBorder(e))
                margin.push_back(die.vPos(die.E2V(e, 0)));
        ASSERT_FALSE(margin.empty());
        const NUX::MESH::ALGO::DISTANCE::meshDistance toDie(die);
        const auto& inner = *out.interface.getEditMesh();
        std::size_t inBand = 0, onRamp = 0, beyond = 0;
        for (ulong32 f = 0; f < inner.fn(); ++f) {
            if (inner.isFaceDeleted(f))
                continue;
            const NUX::MESH::point3f c =
                (inner.vPos(inner.F2V(f, 0)) + inner.vPos(inner.F2V(f, 1)) + inner.vPos(inner.F2V(f, 2))) / 3.0f;
            float d = std::numeric_limits<float>::max();
            for (const auto& m : margin) d = std::min(d, (m - c).length());
            // Faces straddling a bound of the profile are left out.
            const float share = (d - r.start) / r.ramp;
            if (std::fabs(d - r.start) < 0.15f || std::fabs(d - r.start - r.ramp) < 0.15f)
                continue;
            const float expected = 0.12f * std::clamp(share, 0.0f, 1.0f);
            (share <= 0 ? inBand : share >= 1 ? beyond : onRamp)++;
            ASSERT_NEAR(toDie.distance(c), expected, 0.03f) << "face " << f << " at " << d << " mm from the margin";
        }
        EXPECT_GT(inBand, 20u);
        EXPECT_GT(onRamp, 20u);
        EXPECT_GT(beyond, 20u);
    }
}

// No crown bottom: nothing is computed and the result says so.
TEST(crownInterface, anEmptyCrownBottomGivesAnIncompleteResult)
{
    crownInterfaceRequest q;
    q.minThickness = 0.5f;
    EXPECT_FALSE(computeCrownInterface(q).complete());
}
