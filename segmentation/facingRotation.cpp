#include "segmentation/facingRotation.h"

#include <cmath>

using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

// The turn about the vertical that takes +X onto the horizontal unit vector
// n. (The shortest-arc rotation is the same turn; for n = -X it would be free
// to turn the tooth upside down.)
matrix4f turnXOnto(const point3f& n)
{
    const float angle = std::atan2(n.z, n.x);
    matrix4f R = matrix4f::rotation({0.0f, 1.0f, 0.0f}, angle);
    if (R.transformVector({1.0f, 0.0f, 0.0f}).distance(n) > 1e-3f)
        R = matrix4f::rotation({0.0f, 1.0f, 0.0f}, -angle);
    return R;
}

} // namespace

matrix4f computeFacingRotation(const point3f& p1, const point3f& p2, point3f& normal)
{
    const point3f a{p1.x, 0.0f, p1.z}, b{p2.x, 0.0f, p2.z};
    const point3f m = (a + b) * 0.5f;
    const point3f toOrigin = point3f{0.0f, 0.0f, 0.0f} - m;
    const point3f c = a - b;
    if (!(c.length() > 0.0f)) {
        normal = toOrigin.length() > 0.0f ? toOrigin.normalized() : point3f{1.0f, 0.0f, 0.0f};
        return turnXOnto(normal);
    }
    const point3f n = c.normalized().cross({0.0f, 1.0f, 0.0f}).normalized();
    // At the origin itself every direction is as near: n, as on a tie.
    const point3f g = toOrigin.length() > 0.0f ? toOrigin.normalized() : n;
    normal = g.distance(n) <= g.distance(-n) ? n : -n;
    return turnXOnto(normal);
}
