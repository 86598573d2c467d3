/*
 * Checks how a baseDescriptor turns lengths and angles into the outline of a base, and what is
 * then built on that outline. The outline is seven points, starting at the front apex, going down
 * the +x side, across the back and up the -x side. From it come a straight sketch and one whose
 * apex is replaced by an arc, and outlines moved in or out by an offset. The expected indices
 * depend on this point order.
 */
#include "virtual_base/baseDescriptor.h"

#include "virtual_base/baseMesh.h"

#include <gtest/gtest.h>

#include <cmath>

using NUX::MATH::point3;
using NUX::ORTHOENGINE::baseDescriptor;
using p3 = point3<float>;

TEST(baseDescriptorOutline, ResetLengthsGiveTheExpectedHeptagon)
{
    baseDescriptor d; // reset lengths, side angles 90, front angle 45
    std::vector<p3> pts;
    EXPECT_TRUE(d.computeOutline(pts));
    // The front corners lie 50 to either side at y = 60; at 45 degrees the front rises another 50
    // to the apex at 110.
    const p3 expected[7] = {{0, 110, 0}, {50, 60, 0}, {50, 0, 0}, {50, -20, 0},
                            {-50, -20, 0}, {-50, 0, 0}, {-50, 60, 0}};
    ASSERT_EQ(pts.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(pts[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(pts[i].y, expected[i].y, 1e-3f) << i;
        EXPECT_EQ(pts[i].z, 0.0f);
    }
    d.frontAngle = 0; // a flat front
    d.computeOutline(pts);
    EXPECT_NEAR(pts[0].y, pts[1].y, 1e-4f);
}

TEST(baseDescriptorOutline, FrontCornersAcrossTheAxisAreInvalidButFilled)
{
    baseDescriptor d;
    d.middleAngle = 30; // leans the middle sides far enough to cross x = 0
    std::vector<p3> pts;
    // The result tells an invalid outline from a valid one; the number of points does not, since
    // all seven are still filled in.
    EXPECT_FALSE(d.computeOutline(pts));
    EXPECT_EQ(pts.size(), 7u);
    EXPECT_LE(pts[1].x, 0.0f);
}

TEST(baseDescriptorOutline, StoredPointsShiftToBackYOrTheDefault)
{
    baseDescriptor d;
    d.backY = -30;
    std::vector<p3> out;
    // Six points are not a whole outline, so the default one is used. It is 120 long, from -30 to
    // 90, while the computed one is 130, from -20 to 110.
    d.points.assign(6, p3(1, 1, 1));
    d.getOutlinePoints(out);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0], p3(0, 90, 0));
    EXPECT_EQ(out[3], p3(50, -30, 0));
    d.computeOutline(d.points);
    d.getOutlinePoints(out);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_FLOAT_EQ(out[3].y, -30.0f);
    // Stored points are shifted as a whole: with the back at -30 the apex lands at 100, still 130
    // away.
    EXPECT_FLOAT_EQ(out[0].y - out[3].y, d.points[0].y - d.points[3].y);
}

TEST(baseDescriptorSketch, CountsOfTheStraightAndRoundedSketches)
{
    baseDescriptor d;
    cadRep straight;
    EXPECT_TRUE(d.buildStraightBaseSketch(straight));
    EXPECT_EQ(straight.points.size(), 7u);
    EXPECT_EQ(straight.segments.size(), 9u);
    EXPECT_EQ(straight.sketchLines.size(), 2u);
    ASSERT_EQ(straight.polygons.size(), 1u);
    EXPECT_EQ(straight.polygons[0]->indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(straight.segments[0]->fixedDirection);

    cadRep rounded;
    EXPECT_TRUE(d.buildBaseSketch(rounded, 8));
    EXPECT_EQ(rounded.points.size(), 15u);
    EXPECT_EQ(rounded.pointElements.size(), 15u);
    ASSERT_EQ(rounded.polygons.size(), 2u);
    EXPECT_EQ(rounded.polygons[0]->indices.size(), 7u);
    // Eight arc points, 7 to 14, stand in for the apex 0 and join the six other corners: 8 + 6 =
    // 14 indices.
    const std::vector<std::uint32_t>& b = rounded.polygons[1]->indices;
    ASSERT_EQ(b.size(), 14u);
    EXPECT_EQ(b.front(), 14u);
    EXPECT_EQ(b.back(), 6u);
    // The arc runs from the P6 side to the P1 side, below the apex.
    EXPECT_LT(rounded.P(14).x, 0.0f);
    EXPECT_GT(rounded.P(7).x, 0.0f);
    for (std::uint32_t i = 7; i < 15; ++i) EXPECT_LT(rounded.P(i).y, rounded.P(0).y);
}

TEST(baseDescriptorOffset, ZeroRebuildsMovedPointsGrow)
{
    baseDescriptor d;
    d.computeOutline(d.points);
    std::vector<p3> out;
    NUX::ORTHOENGINE::offsetUpOutline(d, 0.0f, out);
    ASSERT_EQ(out.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR((out[i] - d.points[i]).length(), 0.0f, 1e-3f);
    NUX::ORTHOENGINE::offsetUpOutline(d, 2.0f, out);
    EXPECT_GT(out[3].x - out[4].x, d.width); // outward
    NUX::ORTHOENGINE::offsetDownOutline(d, -2.0f, out);
    ASSERT_EQ(out.size(), 14u);
    // The eight arc points come first, then P1 at 8, P2 at 9 and P3 at 10.
    EXPECT_LT(std::fabs(out[10].x) * 2.0f, d.width); // P3 of the rounded outline, inward
}
