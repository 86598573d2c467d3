// The 2D sketch in which base outlines are built: points in the XY plane, the
// elements that refer to them by index (points, segments, construction lines,
// arcs, polygons) and one-shot constraints that move points so that their
// relation holds. A sketch is solved by running every constraint's exec()
// once, in list order; there is no iteration and no global solver.
#pragma once

#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

struct cadRep;

struct cadElement {
    cadRep* rep = nullptr;
    bool marked = false;

    cadElement() = default;
    explicit cadElement(cadRep* r) : rep(r) {}
    virtual ~cadElement() = default;
    cadElement(const cadElement&) = default;
    cadElement& operator=(const cadElement&) = default;
};

struct cadPoint : cadElement {
    std::uint32_t index = 0;

    explicit cadPoint(cadRep* r = nullptr) : cadElement(r) {}
    cadPoint(std::uint32_t i, cadRep* r) : cadElement(r), index(i) {}
    const NUX::MATH::point3<float>& getPos() const;
    void setPos(const NUX::MATH::point3<float>& p);
};

struct cadSegment : cadElement {
    std::uint32_t index0 = 0;
    std::uint32_t index1 = 0;
    bool fixedDirection = false;

    explicit cadSegment(cadRep* r = nullptr) : cadElement(r) {}
    cadSegment(std::uint32_t i0, std::uint32_t i1, cadRep* r) : cadElement(r), index0(i0), index1(i1) {}
    const NUX::MATH::point3<float>& getPos0() const;
    const NUX::MATH::point3<float>& getPos1() const;
    void setPos0(const NUX::MATH::point3<float>& p);
    void setPos1(const NUX::MATH::point3<float>& p);
    NUX::MATH::point3<float> getDir() const { return getPos1() - getPos0(); }
};

struct cadArc : cadElement {
    std::uint32_t index0 = 0;
    std::uint32_t index1 = 0;
    NUX::MATH::point3<float> center{0, 0, 0};
    float radius = 0;

    explicit cadArc(cadRep* r = nullptr) : cadElement(r) {}
    const NUX::MATH::point3<float>& getPos0() const;
    const NUX::MATH::point3<float>& getPos1() const;
    // `count` interior points turning counter-clockwise about z from P0 by
    // equal steps of acos(u0 . u1) / (count + 1); the end points are not
    // produced and every point lies at the centre's height.
    void getPoints(std::uint32_t count, std::vector<NUX::MATH::point3<float>>& out) const;
};

struct cadCircle : cadElement {
    NUX::MATH::point3<float> center{0, 0, 0};
    float radius = 0;
    explicit cadCircle(cadRep* r = nullptr) : cadElement(r) {}
};

struct cadPlane : cadElement {
    NUX::MATH::plane3<float> plane{{0, 0, 1}, 0};
    explicit cadPlane(cadRep* r = nullptr) : cadElement(r) {}
};

// A construction line through two points held by value.
struct cadSketchLine : cadElement {
    NUX::MATH::point3<float> V0{0, 0, 0};
    NUX::MATH::point3<float> V1{0, 0, 0};

    explicit cadSketchLine(cadRep* r = nullptr) : cadElement(r) {}
    cadSketchLine(const NUX::MATH::point3<float>& a, const NUX::MATH::point3<float>& b, cadRep* r)
        : cadElement(r), V0(a), V1(b)
    {
    }
    const NUX::MATH::point3<float>& getV0() const { return V0; }
    const NUX::MATH::point3<float>& getV1() const { return V1; }
    const NUX::MATH::point3<float>& getPos0() const { return V0; }
    const NUX::MATH::point3<float>& getPos1() const { return V1; }
    NUX::MATH::point3<float> getDir() const { return V1 - V0; }
};

// A closed polygon over point indices, in order around it.
struct cadPolygon : cadElement {
    std::vector<std::uint32_t> indices;

    explicit cadPolygon(cadRep* r = nullptr) : cadElement(r) {}
    // Writes the polygon as a prism 100 units high along +z (OBJ text: bottom
    // ring, top ring, one quad per edge, the bottom face, no top face). The
    // path form replaces the file whole, or leaves it as it was on failure.
    virtual bool saveObj(const std::string& path) const;
    virtual void saveObj(std::ostream& out) const;
    // Each vertex moved `distance` along the bisector of its corner.
    void inset(float distance, std::vector<NUX::MATH::point3<float>>& out) const;
};

// --- constraints -------------------------------------------------------------

struct cadConstraint {
    cadConstraint() = default;
    virtual void exec() {}
    // Released through the owning representation.
    virtual ~cadConstraint() = default;
};

struct lengthConstraint : cadConstraint {
    float value = 0;
    explicit lengthConstraint(float v = 0) : value(v) {}
};
struct distanceConstraint : cadConstraint {
    float value = 0;
    explicit distanceConstraint(float v = 0) : value(v) {}
};
struct angleConstraint : cadConstraint {
    float value; // degrees
    angleConstraint() = default;
    explicit angleConstraint(float v) : value(v) {}
};
struct perpendicularConstraint : cadConstraint {};
struct coincidentConstraint : cadConstraint {};
struct parallelConstraint : cadConstraint {};
struct tangentConstraint : cadConstraint {};

// Moves the segment's second point along it to the wanted length.
struct segmentLengthConstraint : lengthConstraint {
    cadSegment* segment = nullptr;
    segmentLengthConstraint(cadSegment* s, float v) : lengthConstraint(v), segment(s) {}
    void exec() override;
};

// Turns the first segment about its second point to the wanted angle with
// segment2; with segment3 its first point slides onto segment3's line.
struct segmentSegmentAngleConstraint : angleConstraint {
    cadSegment* segment = nullptr;
    cadSegment* segment2 = nullptr;
    cadSegment* segment3 = nullptr;
    segmentSegmentAngleConstraint(cadSegment* s, cadSegment* s2, float v) : angleConstraint(v), segment(s), segment2(s2) {}
    segmentSegmentAngleConstraint(cadSegment* s, cadSegment* s2, cadSegment* s3, float v)
        : angleConstraint(v), segment(s), segment2(s2), segment3(s3)
    {
    }
    void exec() override;
};

// Moves segment2 across the first segment's line to the wanted distance.
struct segmentSegmentDistanceConstraint : distanceConstraint {
    cadSegment* segment = nullptr;
    cadSegment* segment2 = nullptr;
    segmentSegmentDistanceConstraint(cadSegment* s, cadSegment* s2, float v) : distanceConstraint(v), segment(s), segment2(s2) {}
    void exec() override;
};

struct pointSketchLineDistanceConstraint : distanceConstraint {
    cadPoint* point = nullptr;
    cadSketchLine* line = nullptr;
    pointSketchLineDistanceConstraint(cadPoint* p, cadSketchLine* l, float v) : distanceConstraint(v), point(p), line(l) {}
    void exec() override;
};

// Puts point2 at the mirror image of point in the line.
struct pointSketchLineSymmetricConstraint : cadConstraint {
    cadSketchLine* line = nullptr;
    cadPoint* point = nullptr;
    cadPoint* point2 = nullptr;
    pointSketchLineSymmetricConstraint() = default;
    pointSketchLineSymmetricConstraint(cadPoint* p, cadPoint* p2, cadSketchLine* l) : line(l), point(p), point2(p2) {}
    void exec() override;
};

// Puts the point on the line: along its first fixed-direction segment, or
// straight across when none of its segments has a fixed direction.
struct pointSketchLineCoincidentConstraint : coincidentConstraint {
    cadPoint* point = nullptr;
    cadSketchLine* line = nullptr;
    pointSketchLineCoincidentConstraint(cadPoint* p, cadSketchLine* l) : point(p), line(l) {}
    void exec() override;
    // The segments of `rep` that start or end at the point, in list order.
    static void findSharingSegments(const cadRep& rep, const cadPoint& point, std::vector<cadSegment*>& out);
};

// Makes the segment parallel to the line, keeping its first point.
struct parallelSegmentSketchLineConstraint : parallelConstraint {
    cadSegment* segment = nullptr;
    cadSketchLine* line = nullptr;
    parallelSegmentSketchLineConstraint(cadSegment* s, cadSketchLine* l) : segment(s), line(l) {}
    void exec() override;
};

// Sets the arc's centre and radius so that its circle passes through the
// arc's two end points and touches there the lines of the segments that end
// at them. Points are not moved. When the two tangent lines are parallel
// (no such circle) the arc is left as it was.
struct tangentArcSegmentSegmentConstraint : tangentConstraint {
    cadArc* arc = nullptr;
    cadSegment* segment = nullptr;
    cadSegment* segment2 = nullptr;
    tangentArcSegmentSegmentConstraint(cadArc* a, cadSegment* s, cadSegment* s2) : arc(a), segment(s), segment2(s2) {}
    void exec() override;
};

// --- the representation ------------------------------------------------------------

// Nine lists of pointers. Elements are added through the add* members, which
// give them to an owner block shared by every copy of the representation:
// copies list the same objects, and each object is released exactly once,
// with the last representation that refers to it.
struct cadRep {
    std::vector<NUX::MATH::point3<float>*> points;
    std::vector<void*> spare1;
    std::vector<cadPoint*> pointElements;
    std::vector<cadSegment*> segments;
    std::vector<void*> spare2;
    std::vector<cadSketchLine*> sketchLines;
    std::vector<cadArc*> arcs;
    std::vector<cadConstraint*> constraints;
    std::vector<cadPolygon*> polygons;

    cadRep();
    cadRep(const cadRep&) = default;
    cadRep& operator=(const cadRep&) = default;
    virtual ~cadRep();

    // Each appends its object (owned from now on) and returns it.
    std::uint32_t addPoint(const NUX::MATH::point3<float>& p);
    cadPoint* addPointElement(std::uint32_t index);
    cadSegment* addSegment(std::uint32_t index0, std::uint32_t index1);
    cadSketchLine* addSketchLine(const NUX::MATH::point3<float>& v0, const NUX::MATH::point3<float>& v1);
    cadArc* addArc(std::uint32_t index0, std::uint32_t index1);
    cadConstraint* addConstraint(std::unique_ptr<cadConstraint> c);
    cadPolygon* addPolygon(std::unique_ptr<cadPolygon> p);

    // exec() once on every constraint, in list order.
    void solve();

    NUX::MATH::point3<float>& P(std::uint32_t i) { return *points[i]; }
    const NUX::MATH::point3<float>& P(std::uint32_t i) const { return *points[i]; }

private:
    struct owner;
    std::shared_ptr<owner> owner_;
};
