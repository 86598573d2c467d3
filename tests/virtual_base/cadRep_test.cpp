/*
 * Exercises the sketch layer: points, segments, arcs and polygons held by a cadRep, the
 * constraints that move them, and the plane geometry underneath. Segments and arcs refer to points
 * by index, so moving a point changes whatever uses it. A constraint acts when exec is called on
 * it, or through solve once it has been added to the rep. Each constraint has one part that gives
 * way while the other stays put, and the tests check both halves of that rule.
 */
#include "virtual_base/cadRep.h"

#include "virtual_base/sketchGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

using NUX::MATH::point3;
using p3 = point3<float>;

namespace {

// Two segments on four points of their own: a runs from point 0 to 1, b from 2 to 3. Equal
// coordinates do not make them share a point, so moving one segment leaves the other alone.
struct twoSegments {
    cadRep rep;
    cadSegment* a;
    cadSegment* b;
    twoSegments(p3 a0, p3 a1, p3 b0, p3 b1)
    {
        for (const p3& p : {a0, a1, b0, b1}) rep.addPoint(p);
        a = rep.addSegment(0, 1);
        b = rep.addSegment(2, 3);
    }
};

} // namespace

TEST(cadRepConstraints, SegmentLengthMovesOnlyTheSecondPoint)
{
    struct row {
        p3 p1;
        float value;
        p3 expected1;
    };
    const row rows[] = {
        {{3, 4, 0}, 5, {3, 4, 0}},  // already the length: bit for bit unchanged
        {{6, 8, 0}, 5, {3, 4, 0}},  // longer: towards the first point
        {{3, 4, 0}, 10, {6, 8, 0}}, // shorter: away from it
    };
    for (const row& r : rows) {
        // The second segment plays no part here; it only completes the helper.
        twoSegments s({0, 0, 0}, r.p1, {0, 0, 0}, {1, 0, 0});
        segmentLengthConstraint(s.a, r.value).exec();
        EXPECT_EQ(s.rep.P(0), p3(0, 0, 0));
        EXPECT_NEAR(s.rep.P(1).x, r.expected1.x, 1e-5f);
        EXPECT_NEAR(s.rep.P(1).y, r.expected1.y, 1e-5f);
    }
}

TEST(cadRepConstraints, AngleTurnsTheFirstSegmentAboutItsSecondPoint)
{
    // Segment from (0, 2) to the origin, segment2 along -x: the angle is 90.
    const float wanted[] = {90.0f, 90.00005f, 60.0f, 120.0f};
    // 90.00005 differs from the present angle by less than 1e-4 and has to count as reached,
    // leaving the point exactly where it was.
    for (float value : wanted) {
        twoSegments s({0, 2, 0}, {0, 0, 0}, {0, 0, 0}, {-1, 0, 0});
        const p3 before = s.rep.P(0);
        segmentSegmentAngleConstraint(s.a, s.b, value).exec();
        if (std::fabs(value - 90.0f) <= 1e-4f) {
            EXPECT_EQ(s.rep.P(0), before) << value;
            continue;
        }
        const p3 u = (s.rep.P(0) - s.rep.P(1)).normalized();
        // segment2 points along -x, so the cosine of the angle between it and u is -u.x; 57.295776
        // turns radians into degrees. The next checks show a pure turn: the length stays 2 and the
        // pivot does not move.
        EXPECT_NEAR(std::acos(-u.x) * 57.295776f, value, 1e-3f);
        EXPECT_NEAR((s.rep.P(0) - s.rep.P(1)).length(), 2.0f, 1e-5f);
        EXPECT_EQ(s.rep.P(1), p3(0, 0, 0));
    }
}

TEST(cadRepConstraints, AngleWithAThirdSegmentSlidesOntoItsLine)
{
    cadRep rep;
    for (const p3& p : {p3(0, 2, 0), p3(0, 0, 0), p3(0, 0, 0), p3(-1, 0, 0), p3(-5, 3, 0), p3(5, 3, 0)})
        rep.addPoint(p);
    cadSegment* a = rep.addSegment(0, 1);
    cadSegment* b = rep.addSegment(2, 3);
    cadSegment* c = rep.addSegment(4, 5);
    // The third segment lies on y = 3. At 45 degrees from -x the first point meets that line at
    // (-3, 3), so here the length is not kept: it grows from 2 to about 4.24.
    segmentSegmentAngleConstraint(a, b, c, 45.0f).exec();
    EXPECT_NEAR(rep.P(0).y, 3.0f, 1e-5f);
    EXPECT_NEAR(rep.P(0).x, -3.0f, 1e-5f);
}

TEST(cadRepConstraints, DistancesSymmetryCoincidenceAndParallel)
{
    twoSegments s({0, 0, 0}, {10, 0, 0}, {2, 3, 0}, {5, 3, 0});
    // The second segment gives way, moving straight off from y = 3 to y = 5 with its x unchanged.
    segmentSegmentDistanceConstraint(s.a, s.b, 5.0f).exec();
    EXPECT_NEAR(s.rep.P(2).y, 5.0f, 1e-5f);
    EXPECT_NEAR(s.rep.P(3).y, 5.0f, 1e-5f);
    EXPECT_EQ(s.rep.P(2).x, 2.0f);

    cadRep rep;
    rep.addPoint({3, 4, 0});
    rep.addPoint({0, 0, 0});
    rep.addPoint({7, 1, 0});
    cadPoint* p = rep.addPointElement(0);
    cadPoint* q = rep.addPointElement(1);
    cadSketchLine* xAxis = rep.addSketchLine({-10, 0, 0}, {10, 0, 0});
    // The point stays on its own side of the line: from height 4 it comes down to 2.
    pointSketchLineDistanceConstraint(p, xAxis, 2.0f).exec();
    EXPECT_EQ(rep.P(0), p3(3, 2, 0));
    // The first point leads and the second becomes its mirror image, wherever it was before.
    pointSketchLineSymmetricConstraint(p, q, xAxis).exec();
    EXPECT_EQ(rep.P(1), p3(3, -2, 0));
    rep.P(0) = {4, 0, 0}; // on the line: the mirror image is the same spot
    pointSketchLineSymmetricConstraint(p, q, xAxis).exec();
    EXPECT_EQ(rep.P(1), rep.P(0));

    // Coincidence: straight across without a fixed-direction segment, along
    // the segment with one.
    rep.P(0) = {3, 4, 0};
    // This segment ends in point 0, the one being constrained, which is how the constraint can
    // find it and follow its direction.
    cadSegment* seg = rep.addSegment(2, 0);
    pointSketchLineCoincidentConstraint(p, xAxis).exec();
    EXPECT_EQ(rep.P(0), p3(3, 0, 0));
    rep.P(0) = {5, 2, 0}; // segment (7,1) -> (5,2) meets the x axis at (9, 0)
    seg->fixedDirection = true;
    pointSketchLineCoincidentConstraint(p, xAxis).exec();
    EXPECT_NEAR(rep.P(0).x, 9.0f, 1e-5f);
    EXPECT_NEAR(rep.P(0).y, 0.0f, 1e-5f);
    std::vector<cadSegment*> sharing;
    pointSketchLineCoincidentConstraint::findSharingSegments(rep, *p, sharing);
    ASSERT_EQ(sharing.size(), 1u);
    EXPECT_EQ(sharing[0], seg);

    // Parallel: the segment becomes its projection on the line's direction.
    cadSegment* slanted = rep.addSegment(1, 2);
    rep.P(1) = {1, 1, 0};
    rep.P(2) = {4, 5, 0};
    parallelSegmentSketchLineConstraint(slanted, xAxis).exec();
    // The first point stays at (1, 1). The segment (3, 4) keeps only its share along the x axis,
    // 3, so the second point lands at (4, 1).
    EXPECT_EQ(rep.P(2), p3(4, 1, 0));
}

TEST(cadRepConstraints, TangentArcTouchesBothSegmentsAtTheirEnds)
{
    struct row {
        p3 apex, left, right;
    };
    // In each row the two ends are equally far from the apex; otherwise no circle could touch both
    // segments exactly at their ends. In the first row the centre comes to (0, 10) and the radius
    // to 50 * sqrt(2), about 70.7.
    const row rows[] = {
        {{0, 110, 0}, {-50, 60, 0}, {50, 60, 0}},
        {{0, 10, 0}, {-30, 0, 0}, {30, 0, 0}},
        {{0, 100, 0}, {-20, 20, 0}, {20, 20, 0}},
    };
    for (const row& r : rows) {
        cadRep rep;
        rep.addPoint(r.apex);
        rep.addPoint(r.right);
        rep.addPoint(r.left);
        cadSegment* s0 = rep.addSegment(0, 1);
        // The second segment runs from the left end back to the apex, so the two together form one
        // path through the ends of the arc.
        cadSegment* s1 = rep.addSegment(2, 0);
        cadArc* arc = rep.addArc(1, 2);
        rep.addConstraint(std::make_unique<tangentArcSegmentSegmentConstraint>(arc, s0, s1));
        rep.solve();
        for (auto [end, seg] : {std::pair{r.right, s0}, std::pair{r.left, s1}}) {
            const p3 radial = end - arc->center;
            // The end lies on the circle, and the radius drawn to it stands at a right angle to
            // the segment, which together make it a tangent point. The distance is measured
            // relative to the radius, as the rows differ in size.
            EXPECT_LT(std::fabs(radial.length() - arc->radius), 1e-5f * arc->radius);
            EXPECT_LT(std::fabs(radial.normalized().dot(seg->getDir().normalized())), 1e-5f);
        }
        EXPECT_EQ(rep.P(0), r.apex); // points are not moved
        std::vector<p3> pts;
        arc->getPoints(5, pts);
        ASSERT_EQ(pts.size(), 5u);
        for (const p3& p : pts) EXPECT_NEAR((p - arc->center).length(), arc->radius, 1e-3f);
        EXPECT_GT(pts[2].y, r.right.y); // the arc bulges towards the apex
    }
}

TEST(cadRepArc, QuarterCirclePointsTenDegreesApart)
{
    cadRep rep;
    rep.addPoint({1, 0, 0});
    rep.addPoint({0, 1, 0});
    cadArc* arc = rep.addArc(0, 1);
    // Centre and radius are set by hand, since no constraint is there to work them out.
    arc->center = {0, 0, 0};
    arc->radius = 1;
    std::vector<p3> pts;
    arc->getPoints(0, pts);
    EXPECT_TRUE(pts.empty());
    // The ends of the arc are not among the points: eight inner points cut 90 degrees into nine
    // steps, giving 10, 20 and so on up to 80.
    arc->getPoints(8, pts);
    ASSERT_EQ(pts.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(std::atan2(pts[i].y, pts[i].x) * 57.295776f, 10.0f * float(i + 1), 1e-3f);
    }
}

TEST(cadRepPolygon, TriangleObjPrismText)
{
    cadRep rep;
    rep.addPoint({0, 0, 0});
    rep.addPoint({1, 0, 0});
    rep.addPoint({0, 2, 0});
    cadPolygon* tri = rep.addPolygon(std::make_unique<cadPolygon>());
    tri->indices = {0, 1, 2};
    std::ostringstream out;
    tri->saveObj(static_cast<std::ostream&>(out));
    // The triangle is repeated 100 higher as vertices 4 to 6. Each side joins two upper corners to
    // the two below them, and only the lower end gets a face.
    EXPECT_EQ(out.str(),
              "v 0 0 0\nv 1 0 0\nv 0 2 0\nv 0 0 100\nv 1 0 100\nv 0 2 100\n"
              "f 4 5 2 1\nf 5 6 3 2\nf 6 4 1 3\nf 1 2 3 \n");

    std::vector<p3> inset;
    // Moving one point and adding another turns the triangle into a unit square.
    rep.P(2) = {1, 1, 0};
    rep.addPoint({0, 1, 0});
    tri->indices = {0, 1, 2, 3};
    tri->inset(0.5f, inset);
    ASSERT_EQ(inset.size(), 4u);
    // The 0.5 is how far a corner travels along its bisector, not how far the sides move in: each
    // coordinate changes by 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(inset[0].x, 0.5f / std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR((inset[2] - p3(1, 1, 0)).length(), 0.5f, 1e-6f);
}

TEST(cadRepCopies, ShareTheirElements)
{
    auto rep = std::make_unique<cadRep>();
    rep->addPoint({1, 2, 3});
    cadSegment* s = rep->addSegment(0, 0);
    cadRep copy(*rep);
    rep.reset(); // the copy keeps the shared elements alive
    ASSERT_EQ(copy.segments.size(), 1u);
    // The same pointer, not an equal segment: a copy shares its elements with the original, so a
    // change made through one shows in the other.
    EXPECT_EQ(copy.segments[0], s);
    EXPECT_EQ(copy.P(0), p3(1, 2, 3));
}

TEST(sketchGeometry, RayMeetingAndPlanes)
{
    p3 out(7, 7, 7);
    // Both rays run along z and have no direction in XY, so there is no meeting point and out has
    // to keep its old value.
    EXPECT_FALSE(ray3Ray3Intersection(p3(0, 0, 0), p3(0, 0, 1), p3(1, 1, 0), p3(0, 0, 2), out));
    EXPECT_EQ(out, p3(7, 7, 7));
    // In XY the rays cross at (3, 0); the height 5 is taken from the first ray, although the
    // second lies at -2.
    ASSERT_TRUE(ray3Ray3Intersection(p3(0, 0, 5), p3(1, 0, 0), p3(3, -1, -2), p3(0, 1, 0), out));
    EXPECT_EQ(out, p3(3, 0, 5)); // decided in XY whatever the heights

    using NUX::MATH::plane3;
    using NUX::MATH::UTILS::planePlaneIntersection;
    // The second argument is the constant in n * p + d = 0, so -1 puts the plane at z = 1.
    const plane3<float> z1({0, 0, 1}, -1); // z = 1
    std::uint32_t kind = 9;
    p3 point(0, 0, 0), dir(0, 0, 0);
    // The last argument tells the cases apart: 2 for the same plane, 0 for parallel planes that
    // never meet, 1 for a line.
    EXPECT_TRUE(planePlaneIntersection(z1, z1, point, dir, kind));
    EXPECT_EQ(kind, 2u);
    EXPECT_FALSE(planePlaneIntersection(z1, plane3<float>({0, 0, 1}, -3), point, dir, kind));
    EXPECT_EQ(kind, 0u);
    const plane3<float> x2({1, 0, 0}, -2); // x = 2
    ASSERT_TRUE(planePlaneIntersection(z1, x2, point, dir, kind));
    EXPECT_EQ(kind, 1u);
    // The line is fixed only by x = 2 and z = 1. Its point may lie at any y and its direction may
    // run either way, hence the fabs below.
    EXPECT_NEAR(point.x, 2.0f, 1e-6f);
    EXPECT_NEAR(point.z, 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(dir.y), 1.0f, 1e-6f);
    NUX::MATH::UTILS::projectPointOnPlane(p3(4, 5, 9), z1, out);
    EXPECT_EQ(out, p3(4, 5, 1));
}
