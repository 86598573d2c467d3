// Rotation quaternion of the engine's math layer (w + xi + yj + zk, unit
// length for rotations): the rotation that aligns one direction with another
// and the rotation of points.
#pragma once

#include "engine_types/math/point.h"

#include <cmath>

namespace NUX::MATH {

template <typename T>
class quaternion {
public:
    T w = 1, x = 0, y = 0, z = 0;

    quaternion() = default;
    quaternion(T w_, T x_, T y_, T z_) : w(w_), x(x_), y(y_), z(z_) {}

    bool isIdentity() const { return w == T(1) && x == T(0) && y == T(0) && z == T(0); }
    quaternion conjugate() const { return {w, -x, -y, -z}; }

    // The shortest rotation that turns direction `from` into direction `to`
    // (neither needs unit length). Equal directions give the exact identity;
    // opposite ones a half turn about an axis perpendicular to `from`; a zero
    // direction gives the identity.
    static quaternion align(const point3<T>& from, const point3<T>& to)
    {
        const double fl = std::sqrt(double(from.x) * from.x + double(from.y) * from.y + double(from.z) * from.z);
        const double tl = std::sqrt(double(to.x) * to.x + double(to.y) * to.y + double(to.z) * to.z);
        if (!(fl > 0) || !(tl > 0)) return {};
        const double a[3] = {from.x / fl, from.y / fl, from.z / fl};
        const double b[3] = {to.x / tl, to.y / tl, to.z / tl};
        if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) return {};
        const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        double qw = 1.0 + d;
        if (qw < 1e-12) {
            // Opposite directions: any axis perpendicular to `from`.
            const bool useX = std::abs(a[0]) < 0.9;
            const double e[3] = {useX ? 1.0 : 0.0, useX ? 0.0 : 1.0, 0.0};
            c[0] = a[1] * e[2] - a[2] * e[1];
            c[1] = a[2] * e[0] - a[0] * e[2];
            c[2] = a[0] * e[1] - a[1] * e[0];
            qw = 0;
        }
        const double n = std::sqrt(qw * qw + c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        return {T(qw / n), T(c[0] / n), T(c[1] / n), T(c[2] / n)};
    }

    // q p q*: the identity leaves p exactly as it is.
    point3<T> rotate(const point3<T>& p) const
    {
        if (x == T(0) && y == T(0) && z == T(0)) return p;
        const double qx = x, qy = y, qz = z, qw = w;
        const double tx = 2.0 * (qy * p.z - qz * p.y);
        const double ty = 2.0 * (qz * p.x - qx * p.z);
        const double tz = 2.0 * (qx * p.y - qy * p.x);
        return {T(p.x + qw * tx + (qy * tz - qz * ty)), T(p.y + qw * ty + (qz * tx - qx * tz)),
                T(p.z + qw * tz + (qx * ty - qy * tx))};
    }
};

} // namespace NUX::MATH
