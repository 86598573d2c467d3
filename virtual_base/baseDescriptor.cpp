/*
 * Turns a jaw's base parameters into a seven-point outline, feeds it to a constraint sketch and
 * extrudes the resulting polygon into a prism. Both sketch builders share one helper that fills
 * the representation, then add their polygons and solve. The prism builders run a sketch builder
 * first and pick its polygon by position, so the order in which polygons are added matters. The
 * validity flag passes through unchanged and stops no step.
 */
#include "virtual_base/baseDescriptor.h"

#include "virtual_base/sketchGeometry.h"

#include <cmath>
#include <memory>

namespace NUX::ORTHOENGINE {

using MATH::point3;

void baseDescriptor::getOutlinePoints(std::vector<point3<float>>& out) const
{
    // The shift is taken from P3 before the loop, so all points move by the same amount and the
    // stored shape is kept.
    if (points.size() == 7) {
        out = points;
        const float shift = backY - out[3].y;
        for (point3<float>& p : out) p.y += shift;
        return;
    }
    const float b = backY;
    out = {{0, b + 120, 0}, {30, b + 80, 0}, {60, b + 60, 0}, {50, b, 0},
           {-50, b, 0},     {-60, b + 60, 0}, {-30, b + 80, 0}};
}

bool baseDescriptor::computeOutline(std::vector<point3<float>>& out) const
{
    // Worked out with the front towards -y, then turned by 180 degrees at the end. The defaults
    // give P3 (-50, 20), P2 (-50, 0), P1 (-50, -60) and P0 (0, -110), which become (50, -20), (50,
    // 0), (50, 60) and (0, 110).
    out.assign(7, point3<float>(0, 0, 0));
    point3<float>* P = out.data();
    P[3] = {width * -0.5f, -backY, 0};
    P[4] = {-P[3].x, P[3].y, 0};
    const float ra = (180.0f - rearAngle) * kDegToRad;
    P[2].y = P[3].y - rearDepth;
    P[2].x = P[3].x - rearDepth / std::sin(ra) * std::cos(ra);
    P[5] = {-P[2].x, P[2].y, 0};
    const float ma = middleAngle * kDegToRad;
    P[1].y = P[2].y - middleDepth;
    P[1].x = middleDepth / std::sin(ma) * std::cos(ma) + P[2].x;
    P[6] = {-P[1].x, P[1].y, 0};
    const float fa = frontAngle * kDegToRad;
    // The absolute value keeps the apex in front of P1 even when the front corners have crossed.
    P[0] = {0, P[1].y - std::fabs(P[1].x) / std::cos(fa) * std::sin(fa), 0};
    for (point3<float>& p : out) p = {-p.x, -p.y, 0};
    return P[1].x > 0;
}

namespace {

// Needs an empty representation, because the segments name their points by the fixed indices 0 to
// 6.
bool buildOutlineElements(const baseDescriptor& d, cadRep& rep)
{
    std::vector<point3<float>> pts;
    const bool valid = d.computeOutline(pts);
    rep.addSketchLine({-1000, 0, 0}, {1000, 0, 0});
    rep.addSketchLine({0, -1000, 0}, {0, 1000, 0});
    for (std::uint32_t i = 0; i < 7; ++i) {
        const std::uint32_t index = rep.addPoint(pts[i]);
        rep.addPointElement(index);
        rep.addSegment(i, (i + 1) % 7);
    }
    rep.addSegment(1, 6);
    rep.addSegment(2, 5);
    rep.segments[0]->fixedDirection = true;
    return valid;
}

std::unique_ptr<virtualBaseModel> polygonOver(std::vector<std::uint32_t> indices)
{
    auto polygon = std::make_unique<virtualBaseModel>();
    polygon->indices = std::move(indices);
    return polygon;
}

} // namespace

bool baseDescriptor::buildStraightBaseSketch(cadRep& rep) const
{
    const bool valid = buildOutlineElements(*this, rep);
    rep.addPolygon(polygonOver({0, 1, 2, 3, 4, 5, 6}));
    rep.solve();
    return valid;
}

bool baseDescriptor::buildBaseSketch(cadRep& rep, std::uint32_t arcCount) const
{
    const bool valid = buildOutlineElements(*this, rep);
    cadArc* arc = rep.addArc(1, 6);
    rep.addConstraint(std::make_unique<tangentArcSegmentSegmentConstraint>(arc, rep.segments[0], rep.segments[6]));
    rep.addPolygon(polygonOver({0, 1, 2, 3, 4, 5, 6}));
    cadPolygon* rounded = rep.addPolygon(polygonOver({}));
    rep.solve();
    // The arc is sampled only after solving, since the tangent constraint takes part in shaping
    // it.
    std::vector<point3<float>> arcPoints;
    rep.arcs.back()->getPoints(arcCount, arcPoints);
    for (const point3<float>& p : arcPoints) {
        rep.addPointElement(std::uint32_t(rep.points.size()));
        rep.addPoint(p);
    }
    // With arcCount 3 the ring is 9, 8, 7, 1, 2, 3, 4, 5, 6; index 0, the sharp apex, is left out.
    for (std::uint32_t k = arcCount; k-- > 0;) rounded->indices.push_back(7 + k);
    for (std::uint32_t i = 1; i <= 6; ++i) rounded->indices.push_back(i);
    return valid;
}

bool baseDescriptor::buildStraightBasePrismAlong(cadRep& rep, const std::vector<point3<float>>& vectors,
                                                 std::vector<point3<float>>& pts, prismFaces& faces) const
{
    // The sketch's only polygon covers seven points, so `vectors` carries one entry for each, in
    // outline order.
    const bool valid = buildStraightBaseSketch(rep);
    extrudeOutline(*rep.polygons.front(), pts, faces, vectors, 0.0f);
    return valid;
}

bool baseDescriptor::buildStraightBasePrism(cadRep& rep, std::vector<point3<float>>& pts, prismFaces& faces) const
{
    return buildStraightBasePrismAlong(rep, std::vector<point3<float>>(7, point3<float>(0, 0, -200)), pts, faces);
}

bool baseDescriptor::buildBasePrism(cadRep& rep, std::vector<point3<float>>& pts, prismFaces& faces,
                                    std::uint32_t arcCount) const
{
    const bool valid = buildBaseSketch(rep, arcCount);
    const cadPolygon& last = *rep.polygons.back();
    extrudeOutline(last, pts, faces, std::vector<point3<float>>(last.indices.size(), point3<float>(0, 0, 200)), 0.0f);
    return valid;
}

} // namespace NUX::ORTHOENGINE
