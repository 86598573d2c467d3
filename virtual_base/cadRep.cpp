/*
 * Stores a planar sketch as shared points and adjusts it with constraints. Segments, arcs, point
 * elements and polygons refer to points by index, so moving a point through one element moves it
 * for the others that use the index. Constraints write to those points when solve runs them. After
 * that, arcs can be sampled and polygons inset or written as OBJ text. Objects belong to the pools
 * in owner, while the public lists hold plain pointers to them.
 */
#include "virtual_base/cadRep.h"

#include "platform/os/osAtomicFile.h"
#include "virtual_base/sketchGeometry.h"

#include <cmath>
#include <iostream>
#include <sstream>

using NUX::MATH::point3;
using NUX::ORTHOENGINE::closestPointOnLine;
using NUX::ORTHOENGINE::kRadToDeg;

// Owns what the public lists point to. Each object has its own allocation, so those pointers stay
// valid when the vectors grow.
struct cadRep::owner {
    std::vector<std::unique_ptr<point3<float>>> points;
    std::vector<std::unique_ptr<cadElement>> elements;
    std::vector<std::unique_ptr<cadConstraint>> constraints;
};

cadRep::cadRep() : owner_(std::make_shared<owner>()) {}
cadRep::~cadRep() = default;

// The returned index is what elements store. It stays right as long as points are appended and not
// removed or reordered.
std::uint32_t cadRep::addPoint(const point3<float>& p)
{
    owner_->points.push_back(std::make_unique<point3<float>>(p));
    points.push_back(owner_->points.back().get());
    return std::uint32_t(points.size() - 1);
}

namespace {
template <typename T, typename... A>
T* own(std::vector<std::unique_ptr<cadElement>>& pool, A&&... args)
{
    auto e = std::make_unique<T>(std::forward<A>(args)...);
    // Taken before the move, after which e is empty.
    T* raw = e.get();
    pool.push_back(std::move(e));
    return raw;
}
} // namespace

cadPoint* cadRep::addPointElement(std::uint32_t index)
{
    pointElements.push_back(own<cadPoint>(owner_->elements, index, this));
    return pointElements.back();
}

cadSegment* cadRep::addSegment(std::uint32_t index0, std::uint32_t index1)
{
    segments.push_back(own<cadSegment>(owner_->elements, index0, index1, this));
    return segments.back();
}

cadSketchLine* cadRep::addSketchLine(const point3<float>& v0, const point3<float>& v1)
{
    sketchLines.push_back(own<cadSketchLine>(owner_->elements, v0, v1, this));
    return sketchLines.back();
}

// Sets only the end points. Centre and radius come from tangentArcSegmentSegmentConstraint, which
// has to run before getPoints can be used.
cadArc* cadRep::addArc(std::uint32_t index0, std::uint32_t index1)
{
    cadArc* a = own<cadArc>(owner_->elements, this);
    a->index0 = index0;
    a->index1 = index1;
    arcs.push_back(a);
    return a;
}

cadConstraint* cadRep::addConstraint(std::unique_ptr<cadConstraint> c)
{
    constraints.push_back(c.get());
    owner_->constraints.push_back(std::move(c));
    return constraints.back();
}

cadPolygon* cadRep::addPolygon(std::unique_ptr<cadPolygon> p)
{
    // Set here because the polygon resolves its indices through rep; they must refer to this
    // sketch's points.
    p->rep = this;
    polygons.push_back(p.get());
    owner_->elements.push_back(std::move(p));
    return polygons.back();
}

// A single pass in the order the constraints were added, without iteration. A later constraint may
// move a point that an earlier one has placed, so the order of the addConstraint calls is part of
// the sketch's definition.
void cadRep::solve()
{
    for (cadConstraint* c : constraints) c->exec();
}

// --- elements ----------------------------------------------------------------

const point3<float>& cadPoint::getPos() const { return rep->P(index); }
void cadPoint::setPos(const point3<float>& p) { rep->P(index) = p; }

const point3<float>& cadSegment::getPos0() const { return rep->P(index0); }
const point3<float>& cadSegment::getPos1() const { return rep->P(index1); }
void cadSegment::setPos0(const point3<float>& p) { rep->P(index0) = p; }
void cadSegment::setPos1(const point3<float>& p) { rep->P(index1) = p; }

const point3<float>& cadArc::getPos0() const { return rep->P(index0); }
const point3<float>& cadArc::getPos1() const { return rep->P(index1); }

// Returns points strictly between the two ends, turning counterclockwise in XY from the first. A
// 90 degree arc with count 8 has a step of 10 degrees and gives points at 10 to 80. Since acos
// yields at most 180 degrees, the arc must be no longer than a half circle and must run
// counterclockwise from index0 to index1.
void cadArc::getPoints(std::uint32_t count, std::vector<point3<float>>& out) const
{
    out.clear();
    const point3<float> u0 = (getPos0() - center).normalized();
    const point3<float> u1 = (getPos1() - center).normalized();
    const float step = std::acos(u0.dot(u1)) / float(count + 1);
    float angle = step;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float c = std::cos(angle), s = std::sin(angle);
        out.push_back(center + point3<float>(c * u0.x - s * u0.y, s * u0.x + c * u0.y, 0) * radius);
        angle += step;
    }
}

// Moves copies of the corners along their bisectors; the sketch's own points stay put. A positive
// distance goes inward at convex corners and is measured along the bisector, so the sides move by
// less.
void cadPolygon::inset(float distance, std::vector<point3<float>>& out) const
{
    out.clear();
    const std::size_t n = indices.size();
    std::vector<point3<float>> bis(n);
    for (std::size_t k = 0; k < n; ++k) {
        const point3<float>& q = rep->P(indices[k]);
        const point3<float>& prev = rep->P(indices[(k + n - 1) % n]);
        const point3<float>& next = rep->P(indices[(k + 1) % n]);
        bis[k] = ((prev - q).normalized() + (next - q).normalized()).normalized();
        out.push_back(q);
    }
    for (std::size_t k = 0; k < n; ++k) out[k] += bis[k] * distance;
}

void cadPolygon::saveObj(std::ostream& out) const
{
    const std::size_t n = indices.size();
    for (std::size_t k = 0; k < n; ++k) {
        const point3<float>& q = rep->P(indices[k]);
        out << "v " << q.x << " " << q.y << " " << q.z << std::endl;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const point3<float> q = rep->P(indices[k]) + point3<float>(0, 0, 100);
        out << "v " << q.x << " " << q.y << " " << q.z << std::endl;
    }
    for (std::size_t k = 0; k < n; ++k) {
        // OBJ counts vertices from 1: the outline is 1 to n, its copy 100 higher n + 1 to 2n. For
        // n = 4 and k = 3 the line is "f 8 5 1 4", which closes the ring. A cap is written for the
        // outline only, not for the raised copy.
        out << "f " << (n + 1 + k) << " " << (n + 1 + (k + 1) % n) << " " << ((k + 1) % n + 1) << " " << (k + 1)
            << std::endl;
    }
    out << "f ";
    for (std::size_t k = 0; k < n; ++k) out << (k + 1) << " ";
    out << std::endl;
}

bool cadPolygon::saveObj(const std::string& path) const
{
    std::ostringstream text;
    saveObj(static_cast<std::ostream&>(text));
    std::string error;
    if (!NUX::OS::writeFileAtomically(path, text.str(), &error)) {
        std::cout << "cadPolygon::saveObj " << error << std::endl;
        return false;
    }
    return true;
}

// --- constraints ---------------------------------------------------------------

void segmentLengthConstraint::exec()
{
    const point3<float> d = segment->getDir();
    const float diff = value - d.length();
    if (diff == 0.0f) return;
    segment->setPos1(segment->getPos1() + d.normalized() * diff);
}

// Sets the angle at the segment's second end by turning its first end about it. With segment2's
// direction 120 degrees counterclockwise from u and a value of 90, delta is 30 and u turns 30
// degrees towards it. acos gives no sign, so segment2's direction must lie counterclockwise from
// u.
void segmentSegmentAngleConstraint::exec()
{
    const point3<float> d = segment->getDir();
    const float len = d.length();
    const point3<float> u = -d.normalized();
    const point3<float> v = segment2->getDir().normalized();
    const float current = std::acos(u.dot(v)) * kRadToDeg;
    const float delta = current - value;
    if (std::fabs(delta) <= 1e-4f) return;
    const float rad = delta / kRadToDeg;
    const float c = std::cos(rad), s = std::sin(rad);
    const point3<float> r = point3<float>(c * u.x - s * u.y, s * u.x + c * u.y, 0) * len;
    // Without segment3 the segment keeps its length. With it, the first end goes to where the
    // turned line meets segment3's line, and the length follows from that.
    if (segment3 == nullptr) {
        segment->setPos0(segment->getPos1() + r);
        return;
    }
    point3<float> hit{};
    if (!ray3Ray3Intersection(segment3->getPos0(), segment3->getDir().normalized(), segment->getPos1(),
                              -r.normalized(), hit)) {
        hit = point3<float>{};
    }
    segment->setPos0(hit);
}

// Measures from segment2's first end to the line through segment, then shifts both ends of
// segment2 by the same vector. Its length and direction are kept, and it stays on the side it was
// on.
void segmentSegmentDistanceConstraint::exec()
{
    const point3<float> u = segment->getDir().normalized();
    const point3<float> foot = segment->getPos0() + u * (segment2->getPos0() - segment->getPos0()).dot(u);
    const point3<float> w = segment2->getPos0() - foot;
    const float diff = value - w.length();
    if (diff == 0.0f) return;
    const point3<float> move = w.normalized() * diff;
    segment2->setPos0(segment2->getPos0() + move);
    segment2->setPos1(segment2->getPos1() + move);
}

void pointSketchLineDistanceConstraint::exec()
{
    const point3<float> p = point->getPos();
    const point3<float> w = p - closestPointOnLine(line->V0, line->V1, p);
    const float diff = value - w.length();
    if (diff == 0.0f) return;
    point->setPos(p + w.normalized() * diff);
}

// The first point drives the second: for the line x = 0 and a point at (3, 5), the foot is (0, 5)
// and point2 becomes (-3, 5).
void pointSketchLineSymmetricConstraint::exec()
{
    const point3<float> p = point->getPos();
    point2->setPos(p + (closestPointOnLine(line->V0, line->V1, p) - p) * 2.0f);
}

void pointSketchLineCoincidentConstraint::findSharingSegments(const cadRep& rep, const cadPoint& p,
                                                               std::vector<cadSegment*>& out)
{
    out.clear();
    for (cadSegment* s : rep.segments) {
        // Compares indices, not positions, so two separate points at the same place do not count
        // as shared.
        if (s->index0 == p.index || s->index1 == p.index) out.push_back(s);
    }
}

void pointSketchLineCoincidentConstraint::exec()
{
    std::vector<cadSegment*> sharing;
    findSharingSegments(*point->rep, *point, sharing);
    for (cadSegment* s : sharing) {
        // A segment marked fixedDirection takes precedence: the point slides along it to the line,
        // where a perpendicular drop would turn the segment. The first such segment in the
        // sketch's order decides.
        if (!s->fixedDirection) continue;
        point3<float> hit{};
        if (!ray3Ray3Intersection(s->getPos1(), s->getPos1() - s->getPos0(), line->V0, line->V1 - line->V0, hit)) {
            hit = point3<float>{};
        }
        point->setPos(hit);
        return;
    }
    const point3<float> n = line->getDir().normalized();
    const point3<float> p = point->getPos();
    point->setPos(line->V0 + n * (p - line->V0).dot(n));
}

// Turns the segment onto the line's direction about its first end by keeping only the projected
// length: a direction of (3, 4) against (1, 0) leaves (3, 0), so length 5 becomes 3. A length that
// must hold has to be set by a later constraint.
void parallelSegmentSketchLineConstraint::exec()
{
    const point3<float> n = line->getDir().normalized();
    const float s = segment->getDir().dot(n);
    segment->setPos1(segment->getPos0() + n * s);
}

void tangentArcSegmentSegmentConstraint::exec()
{
    // The tangent line at each end point is the line of the segment that ends
    // there; the centre lies on both normals through the end points.
    const auto touches = [](const cadSegment* s, std::uint32_t i) { return s->index0 == i || s->index1 == i; };
    const cadSegment* s0 = segment;
    const cadSegment* s1 = segment2;
    // The segments may be given in either order; afterwards s0 is the one ending at the arc's
    // first point, so each normal is paired with its own end point.
    if (!touches(s0, arc->index0) && touches(s1, arc->index0)) std::swap(s0, s1);
    const point3<float> a = arc->getPos0();
    const point3<float> b = arc->getPos1();
    const point3<float> da = s0->getDir();
    const point3<float> db = s1->getDir();
    const point3<float> na(-da.y, da.x, 0);
    const point3<float> nb(-db.y, db.x, 0);
    const float det = na.x * nb.y - na.y * nb.x;
    // Parallel segments have parallel normals and no single crossing, so the arc keeps its
    // previous centre and radius.
    if (std::fabs(det) <= 1e-12f * (na.lengthSquared() + nb.lengthSquared())) return;
    // a + na t = b + nb s, solved for t in the XY plane.
    const point3<float> ab = b - a;
    // For a = (0,0), da = (1,0), b = (5,5), db = (0,1): na = (0,1), nb = (-1,0), det = 1 and t =
    // 5, which puts the centre at (0,5) with radius 5.
    const float t = (ab.x * nb.y - ab.y * nb.x) / det;
    point3<float> c = a + na * t;
    c.z = 0.5f * (a.z + b.z);
    arc->center = c;
    // The two distances agree only when the end points are equally far from where the segments'
    // lines meet; otherwise the mean splits the difference.
    arc->radius = 0.5f * ((a - c).length() + (b - c).length());
}
