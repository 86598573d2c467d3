// Lines, segments and capsules of the engine, and the record of a plane
// cutting a triangle. Plain values copied member by member.
#pragma once

#include "engine_types/math/point.h"

#include <algorithm>
#include <cstdint>

namespace NUX::MATH {

// Infinite line through p0 and p1.
template <typename T>
class line3 {
public:
    point3<T> p0, p1;

    line3() = default;
    line3(const point3<T>& a, const point3<T>& b) : p0(a), p1(b) {}

    // The point of the line closest to p (p0 itself when p0 == p1).
    point3<T> project(const point3<T>& p) const
    {
        const point3<T> d = p1 - p0;
        const T len2 = d.lengthSquared();
        if (len2 == T(0)) return p0;
        return p0 + d * (T((p - p0).dot(d)) / len2);
    }
    // The point of the line origin + t * unitDirection closest to p.
    static point3<T> closestPointOnNormalizedLine(const point3<T>& origin, const point3<T>& unitDirection,
                                                  const point3<T>& p)
    {
        return origin + unitDirection * (p - origin).dot(unitDirection);
    }
};

// Segment from p0 to p1 with its length.
template <typename T>
class segment3 {
public:
    point3<T> p0, p1;
    T length;

    segment3() = default;
    segment3(const point3<T>& a, const point3<T>& b) : p0(a), p1(b), length((b - a).length()) {}

    // The point of the segment closest to p.
    point3<T> closestPoint(const point3<T>& p) const
    {
        const point3<T> d = p1 - p0;
        const T len2 = d.lengthSquared();
        if (len2 == T(0)) return p0;
        const T t = std::clamp(T((p - p0).dot(d)) / len2, T(0), T(1));
        return p0 + d * t;
    }
    T distanceSquared(const point3<T>& p) const { return (closestPoint(p) - p).lengthSquared(); }
};

// The points within radius of the segment p0-p1.
template <typename T>
class capsule3 {
public:
    point3<T> p0, p1;
    T radius;
    T length;

    capsule3() = default;
    capsule3(const point3<T>& a, const point3<T>& b, T r) : p0(a), p1(b), radius(r), length((b - a).length()) {}

    bool contains(const point3<T>& p) const { return segment3<T>(p0, p1).distanceSquared(p) <= radius * radius; }
};

// How a plane cuts a triangle: the case, up to three cut or vertex points and
// how many of them are set.
class planeTriangleIntersectionDescription {
public:
    std::int32_t type;
    point3<float> points[3];
    std::int32_t count;

    planeTriangleIntersectionDescription() = default; // both counts left unset
};

} // namespace NUX::MATH
