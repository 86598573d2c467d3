// Parabolic arch form in the occlusal plane: y = apex - a * x^2 (x to the
// patient's left, y anterior), parametrised by signed arc length s from the
// midline (s > 0 on the patient's left).
#pragma once

#include "testing/fixtureMath.h"

namespace NUX::fixtures {

class archCurve {
public:
    archCurve(double a = 0.04, double apex = 0) : m_a(a), m_apex(apex) {}

    double curvature() const { return m_a; }
    double apex() const { return m_apex; }

    // Arc length from the midline to the point above x.
    double arcLength(double x) const;
    // x of the point at arc length s.
    double xAt(double s) const;
    vec3 point(double s) const;    // z = 0
    vec3 tangent(double s) const;  // unit, towards increasing s
    vec3 buccal(double s) const;   // unit, outward in the occlusal plane

    struct projection {
        double s = 0; // arc length of the closest curve point
        double u = 0; // signed distance, positive on the buccal side
    };
    // Closest point of the whole parabola to (p.x, p.y).
    projection project(const vec3& p) const;

    // Parabola whose arc length from the midline to x reaches `length`.
    static double curvatureFor(double x, double length);

private:
    double m_a, m_apex;
};

} // namespace NUX::fixtures
