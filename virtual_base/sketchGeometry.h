// Small geometry helpers of the base sketch and the border editing: the
// meeting point of two lines, the line where two planes meet and the
// projection of a point on a plane. Planes are in the engine's form: the
// points x with normal . x + constant = 0.
#pragma once

#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"

#include <cstdint>

// Meets the line o1 + t d1 with the line o2 + s d2, deciding t in the first
// coordinate plane (XY, then XZ, then YZ) where the directions are not
// parallel; out = o1 + t d1 and true, or false with `out` untouched when they
// are parallel in all three. Skew lines give a point of the first line only.
template <typename T>
bool ray3Ray3Intersection(const NUX::MATH::point3<T>& origin1, const NUX::MATH::point3<T>& direction1,
                          const NUX::MATH::point3<T>& origin2, const NUX::MATH::point3<T>& direction2,
                          NUX::MATH::point3<T>& out);

namespace NUX::MATH::UTILS {

// kind 1 and true: the planes cross along point + s direction (direction
// unit); kind 2 and true: they coincide; kind 0 and false: parallel apart.
// point and direction are written only for kind 1.
template <typename T>
bool planePlaneIntersection(const plane3<T>& a, const plane3<T>& b, point3<T>& point, point3<T>& direction,
                            std::uint32_t& kind);

// The foot of p on the plane (the plane's normal taken as unit).
template <typename T>
void projectPointOnPlane(const point3<T>& p, const plane3<T>& plane, point3<T>& out);

} // namespace NUX::MATH::UTILS

namespace NUX::ORTHOENGINE {

// The point of the infinite line through v0 and v1 nearest to q (v0 itself
// when the two coincide).
NUX::MATH::point3<float> closestPointOnLine(const NUX::MATH::point3<float>& v0, const NUX::MATH::point3<float>& v1,
                                            const NUX::MATH::point3<float>& q);

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

} // namespace NUX::ORTHOENGINE
