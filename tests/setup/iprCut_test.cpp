/*
 * Runs computeIprCut on two box teeth that meet at x = 0, tooth 3 (A) on the positive side and
 * tooth 4 (B) on the negative, so an expected cut is a plain x coordinate. Each test clones the
 * segmentation's teeth into a layer, cuts in that layer and reads back the outermost x of the
 * teeth and, where a cut succeeds, often the stored record too. The segmentation stays uncut as
 * the reference. Covered are the split of the thickness, placed teeth, refusals that must change
 * nothing, and a record that arrives without a plane.
 */
#include "setup/iprCut.h"

#include "setup/virtualSetupDescriptor.h"
#include "tests/setup/setupFixtures.h"

#include <gtest/gtest.h>

using namespace setuptest;

namespace {

// Called afresh for each cut, so that one cut never starts from teeth already reduced by another.
vsLayerDescriptor layerFrom(const toothSegmentationDescriptor& s)
{
    vsLayerDescriptor layer;
    std::vector<NUX::wstring> files;
    s.teeth.cloneTo(&layer.teethModels, files);
    return layer;
}

} // namespace

TEST(iprCut, theReducedToothLosesTheThicknessAndTwoTeethHalfOfItEach)
{
    const toothSegmentationDescriptor s = boxTeeth();
    struct cutCase {
        const char* what;
        int who;
        matrix4f transform;
        float minA, maxB;
    };
    // With thickness 0.5, Who 2 takes 0.25 from each side, while Who 0 or 1 takes the full 0.5
    // from one tooth and leaves the other at x = 0.
    const cutCase cases[] = {
        {"both", 2, matrix4f(true), 0.25f, -0.25f},
        {"tooth A only, by all of it", 0, matrix4f(true), 0.5f, 0.0f},
        {"tooth B only, by all of it", 1, matrix4f(true), 0.0f, -0.5f},
        {"strip moved by 1 into A: still from A's surface", 0, matrix4f::translation({1, 0, 0}), 0.5f, 0.0f},
    };
    for (const cutCase& c : cases) {
        SCOPED_TRACE(c.what);
        vsLayerDescriptor layer = layerFrom(s);
        iprDescriptor::IprData entry = boxIpr(0.5f, c.who);
        entry.Transform = c.transform;
        ASSERT_TRUE(computeIprCut(0, s, layer, matrix4f(true), matrix4f(true), entry));
        EXPECT_NEAR(minX(layer.teethModels[3]), c.minA, 1e-5f);
        EXPECT_NEAR(maxX(layer.teethModels[4]), c.maxB, 1e-5f);
        // The cut must leave a closed surface, so the opening it makes has to be capped.
        EXPECT_EQ(cuttest::openEdges(layer.teethModels[3]), 0);
        EXPECT_EQ(cuttest::openEdges(layer.teethModels[4]), 0);
        ASSERT_EQ(layer.ipr.list.size(), 1u);
        EXPECT_TRUE(layer.ipr.list[0].isEqual(entry));
    }
}

TEST(iprCut, teethPlacedByTheirMatricesAreCutWhereTheyStand)
{
    const toothSegmentationDescriptor s = boxTeeth();
    vsLayerDescriptor layer = layerFrom(s);
    // Tooth A stands 1 mm further along x, into B: it loses 0.5 from where
    // it stands, its own frame keeps the result.
    const matrix4f placedA = matrix4f::translation({-1, 0, 0});
    // A spans -1 to 3 as placed; losing 0.5 moves its near side to -0.5, which is 0.5 again in its
    // own frame.
    ASSERT_TRUE(computeIprCut(1, s, layer, placedA, matrix4f(true), boxIpr(0.5f, 0)));
    EXPECT_NEAR(minX(layer.teethModels[3]), 0.5f, 1e-5f);
    EXPECT_NEAR(maxX(layer.teethModels[3]), 4.0f, 1e-5f);
    // Standing 0.5 short of the plane, it loses 0.5 from its own surface.
    vsLayerDescriptor again = layerFrom(s);
    // A now starts at x = 0.5 and is cut at 1.0. Measured from the plane at x = 0 instead, the cut
    // would only touch its surface.
    ASSERT_TRUE(computeIprCut(1, s, again, matrix4f::translation({0.5f, 0, 0}), matrix4f(true), boxIpr(0.5f, 0)));
    EXPECT_NEAR(minX(again.teethModels[3]), 0.5f, 1e-5f);
}

TEST(iprCut, refusedCutsLeaveTheLayerUnchanged)
{
    const toothSegmentationDescriptor s = boxTeeth();
    struct refusal {
        const char* what;
        iprDescriptor::IprData entry;
    };
    iprDescriptor::IprData badWho = boxIpr(0.5f, 3);
    iprDescriptor::IprData missesA = boxIpr(0.5f, 0);
    missesA.Plane = {{1, 0, 0}, 10.0f}; // x = -10: tooth A stands 10 mm short of it
    iprDescriptor::IprData swallowsA = boxIpr(10.0f, 0); // more than all of A
    // A alone could be cut here, so this case fails if A's result is written before B's cut is
    // known to succeed.
    iprDescriptor::IprData secondFails = boxIpr(0.5f, 2);
    secondFails.Plane = {{1, 0, 0}, -3.0f}; // cuts A at 3.25, never reaches B
    iprDescriptor::IprData sameTooth = boxIpr(0.5f, 2);
    sameTooth.ToothAbsIndex1 = 3;
    iprDescriptor::IprData outside = boxIpr(0.5f, 2);
    outside.ToothAbsIndex1 = 16;
    const refusal cases[] = {{"Who 3", badWho},           {"plane misses A", missesA},
                             {"amount takes all of A", swallowsA}, {"second tooth fails", secondFails},
                             {"same tooth", sameTooth},    {"tooth 16", outside}};
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        vsLayerDescriptor layer = layerFrom(s);
        // An earlier record is put in first, so a refusal that clears, replaces or appends to the
        // list shows up.
        layer.ipr.list = {boxIpr(0.1f, 2)};
        const vsLayerDescriptor before = layer;
        EXPECT_FALSE(computeIprCut(0, s, layer, matrix4f(true), matrix4f(true), c.entry));
        EXPECT_TRUE(layer.isEqual(before));
        // The meshes are also checked directly, by face count and by position against the
        // segmentation.
        EXPECT_EQ(layer.teethModels[3].fn(), s.teeth[3].fn());
        EXPECT_NEAR(minX(layer.teethModels[3]), 0.0f, 1e-6f);
        EXPECT_NEAR(maxX(layer.teethModels[4]), 0.0f, 1e-6f);
    }
}

TEST(iprCut, aRecordWithoutAPlaneGetsTheContactPlaneFitted)
{
    toothSegmentationDescriptor s = boxTeeth();
    // Outlines around the two boxes' crown borders (y = 0).
    for (int i = 0; i < 40; ++i) {
        // t runs from 0 to 0.975, so the points reach x = 3.9 on A and -3.9 on B.
        const float t = float(i) / 40.0f;
        s.userOutlines[3].controlPoints.emplace_back(point3f{4.0f * t, 0, -1}, 0u, 0u);
        s.userOutlines[3].controlPoints.emplace_back(point3f{4.0f * t, 0, 1}, 0u, 0u);
        s.userOutlines[4].controlPoints.emplace_back(point3f{-4.0f * t, 0, -1}, 0u, 0u);
        s.userOutlines[4].controlPoints.emplace_back(point3f{-4.0f * t, 0, 1}, 0u, 0u);
    }
    vsLayerDescriptor layer = layerFrom(s);
    iprDescriptor::IprData entry = boxIpr(0.4f, 2);
    // A zero normal marks the plane as not given.
    entry.Plane = {{0, 0, 0}, 0};
    entry.Transform = matrix4f::translation({0, 0, 0.5f});
    ASSERT_TRUE(computeIprCut(0, s, layer, matrix4f(true), matrix4f(true), entry));
    ASSERT_EQ(layer.ipr.list.size(), 1u);
    const auto& stored = layer.ipr.list[0];
    EXPECT_NEAR(stored.Plane.normal.x, 1.0f, 1e-4f);
    EXPECT_EQ(stored.Transform, entry.Transform);
    // Half of 0.4 is 0.2; the tolerance of 0.1 allows for the fitted plane yet still rejects an
    // uncut tooth or one that lost the full 0.4.
    EXPECT_NEAR(minX(layer.teethModels[3]), 0.2f, 0.1f);
    EXPECT_NEAR(maxX(layer.teethModels[4]), -0.2f, 0.1f);
}
