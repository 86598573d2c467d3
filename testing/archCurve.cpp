/*
 * Evaluates a parabolic arch by signed arc length and finds the curve point nearest to a position.
 * Arc length has a closed form but its inverse does not, so point, tangent and buccal go through
 * the Newton solve in xAt, while project gets x from a cubic and only then converts it to arc
 * length.
 */
#include "testing/archCurve.h"

#include <algorithm>
#include <cmath>

namespace NUX::fixtures {

double archCurve::arcLength(double x) const
{
    const double k = 2 * m_a * x;
    return (k * std::sqrt(1 + k * k) + std::asinh(k)) / (4 * m_a);
}

double archCurve::xAt(double s) const
{
    // An arc is at least as long as its x span, so s starts at or beyond the root.
    double x = s;
    for (int it = 0; it < 40; ++it) {
        const double k = 2 * m_a * x;
        const double step = (arcLength(x) - s) / std::sqrt(1 + k * k);
        x -= step;
        if (std::fabs(step) < 1e-12) {
            break;
        }
    }
    return x;
}

vec3 archCurve::point(double s) const
{
    const double x = xAt(s);
    return {x, m_apex - m_a * x * x, 0};
}

vec3 archCurve::tangent(double s) const
{
    const double x = xAt(s);
    return normalized(vec3(1, -2 * m_a * x, 0));
}

vec3 archCurve::buccal(double s) const
{
    const vec3 t = tangent(s);
    return {-t.y, t.x, 0};
}

archCurve::projection archCurve::project(const vec3& p) const
{
    // Stationary points of the squared distance: 2a^2 X^3 + (1 - 2a(apex - py)) X - px = 0.
    const double a2 = 2 * m_a * m_a;
    const double P = (1 - 2 * m_a * (m_apex - p.y)) / a2;
    const double Q = -p.x / a2;
    double roots[3];
    int n = 0;
    const double disc = 0.25 * Q * Q + P * P * P / 27.0;
    if (disc >= 0) {
        const double sq = std::sqrt(disc);
        roots[n++] = std::cbrt(-0.5 * Q + sq) + std::cbrt(-0.5 * Q - sq);
    } else {
        // A negative disc requires P < 0, so this root is real; the clamp below absorbs rounding
        // before acos.
        const double r = 2 * std::sqrt(-P / 3);
        const double phi = std::acos(std::clamp(3 * Q / (P * r), -1.0, 1.0)) / 3;
        for (int k = 0; k < 3; ++k) {
            roots[n++] = r * std::cos(phi - 2 * 3.14159265358979323846 * k / 3);
        }
    }
    double bestX = 0, bestD = 1e300;
    for (int i = 0; i < n; ++i) {
        const double X = roots[i];
        const double dx = X - p.x, dy = m_apex - m_a * X * X - p.y;
        const double d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            bestX = X;
        }
    }
    const vec3 c(bestX, m_apex - m_a * bestX * bestX, 0);
    const vec3 t = normalized(vec3(1, -2 * m_a * bestX, 0));
    const vec3 b(-t.y, t.x, 0);
    return {arcLength(bestX), (p.x - c.x) * b.x + (p.y - c.y) * b.y};
}

double archCurve::curvatureFor(double x, double length)
{
    double lo = 1e-4, hi = 0.5;
    // For x > 0 the arc length grows with a, so bisection works; a length out of reach ends near
    // 1e-4 or 0.5.
    for (int it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        (archCurve(mid).arcLength(x) < length ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace NUX::fixtures
