/*
 * Solves small line and plane problems with closed formulas, without iteration or shared state.
 * Parallel and degenerate cases are split off before any division. The plane functions rely on
 * unit normals, while the parallel test for two lines also depends on the lengths of the
 * directions passed in.
 */
#include "virtual_base/sketchGeometry.h"

#include <cmath>

using NUX::MATH::point3;
using NUX::MATH::plane3;

template <typename T>
bool ray3Ray3Intersection(const point3<T>& o1, const point3<T>& d1, const point3<T>& o2, const point3<T>& d2,
                          point3<T>& out)
{
    const T eps = T(1.1920929e-7);
    T t;
    T c = d1.y * d2.x - d1.x * d2.y;
    // c is one component of the cross product of the directions. For o1 = (0, 0, 0), d1 = (1, 0,
    // 0), o2 = (2, -1, 0), d2 = (0, 1, 0), c is -1 and t is -2 / -1 = 2, so out is (2, 0, 0).
    if (std::fabs(c) > eps) {
        t = (d2.x * o2.y - o1.y * d2.x + o1.x * d2.y - o2.x * d2.y) / c;
    } else if (c = d1.z * d2.x - d1.x * d2.z; std::fabs(c) > eps) {
        t = -(d2.z * o2.x - o1.x * d2.z + o1.z * d2.x - o2.z * d2.x) / c;
    } else if (c = d2.z * d1.y - d1.z * d2.y; std::fabs(c) > eps) {
        t = (o1.z * d2.y - o2.z * d2.y - o1.y * d2.z + d2.z * o2.y) / c;
    } else {
        return false;
    }
    out = o1 + d1 * t;
    return true;
}

// The template bodies live in this source file, so another T needs its own instantiation here
// before other files can link to it.
template bool ray3Ray3Intersection<float>(const point3<float>&, const point3<float>&, const point3<float>&,
                                          const point3<float>&, point3<float>&);

namespace NUX::MATH::UTILS {

namespace {
constexpr float kZeroTolerance = 1e-6f;
}

template <typename T>
bool planePlaneIntersection(const plane3<T>& pa, const plane3<T>& pb, point3<T>& point, point3<T>& direction,
                            std::uint32_t& kind)
{
    // In the form n . x = c the engine's constant is -c.
    const point3<T>& na = pa.normal;
    const point3<T>& nb = pb.normal;
    const T ca = -pa.constant;
    const T cb = -pb.constant;
    const T a = na.dot(nb);
    // With unit normals a is the cosine between them; this test also keeps 1 - a * a below away
    // from zero.
    if (std::fabs(a) >= T(1) - T(kZeroTolerance)) {
        // Opposite normals describe the same plane with constants of opposite sign, hence the sum:
        // c = 2 along +z and c = -2 along -z give 0 and coincide.
        const T b = a >= T(0) ? ca - cb : ca + cb;
        if (std::fabs(b) < T(kZeroTolerance)) {
            kind = 2;
            return true;
        }
        kind = 0;
        return false;
    }
    kind = 1;
    const T g = T(1) / (T(1) - a * a);
    // The point is a mix of the two normals only, which makes it the line's nearest point to the
    // origin.
    point = na * ((ca - cb * a) * g) + nb * ((cb - ca * a) * g);
    direction = na.cross(nb).normalized();
    return true;
}

template <typename T>
void projectPointOnPlane(const point3<T>& p, const plane3<T>& plane, point3<T>& out)
{
    out = p - plane.normal * (p.dot(plane.normal) + plane.constant);
}

template bool planePlaneIntersection<float>(const plane3<float>&, const plane3<float>&, point3<float>&,
                                            point3<float>&, std::uint32_t&);
template void projectPointOnPlane<float>(const point3<float>&, const plane3<float>&, point3<float>&);

} // namespace NUX::MATH::UTILS

namespace NUX::ORTHOENGINE {

point3<float> closestPointOnLine(const point3<float>& v0, const point3<float>& v1, const point3<float>& q)
{
    const point3<float> d = v1 - v0;
    const float len2 = d.lengthSquared();
    if (len2 == 0.0f) return v0;
    // The factor is not clamped, so the result may lie beyond v0 or v1.
    return v0 + d * ((q - v0).dot(d) / len2);
}

} // namespace NUX::ORTHOENGINE
