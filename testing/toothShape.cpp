/*
 * Models a tooth crown as an implicit solid: evaluate() is negative inside, and surface points
 * come from bisecting on that sign. The constructor sets the shape numbers, the box and the
 * profile tables before it takes the surface samples, because sampling already runs the whole
 * evaluation. evaluate() looks up the half axes of the section at a height, blends the side wall
 * with the chewing surface and cuts the solid off at the root end.
 */
#include "testing/toothShape.h"

#include <algorithm>
#include <cmath>

namespace NUX::fixtures {

namespace {

constexpr double kPi = 3.14159265358979323846;

double smoothstep(double a, double b, double t)
{
    const double x = std::clamp((t - a) / (b - a), 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// Raised above the plain maximum where a and b are within k of each other, which rounds the edge
// where two surfaces meet: a = b = 0 with k = 0.7 gives 0.175. The result is at least the maximum,
// so blending takes material away and adds none.
double smoothMax(double a, double b, double k)
{
    const double h = std::max(k - std::fabs(a - b), 0.0) / k;
    return std::max(a, b) + h * h * k * 0.25;
}

double gauss(double u) { return std::exp(-u * u); }

double powN(double v, int n)
{
    return n == 2 ? v * v : (n == 3 ? v * v * v : v * v * v * v);
}

double rootN(double v, int n)
{
    return n == 2 ? std::sqrt(v) : (n == 3 ? std::cbrt(v) : std::sqrt(std::sqrt(v)));
}

struct crownSize {
    double width, depth, height;
};

// Typical crown sizes by position 1..8 (upper, lower), millimetres.
constexpr crownSize kUpper[8] = {{8.6, 7.0, 10.0}, {6.6, 6.2, 8.6},  {7.6, 8.0, 9.6},  {7.0, 9.2, 8.0},
                                 {6.6, 9.0, 7.4},  {10.2, 11.2, 6.8}, {9.2, 11.0, 6.4}, {8.6, 10.6, 6.0}};
constexpr crownSize kLower[8] = {{5.2, 5.8, 8.6},  {5.8, 6.2, 8.8},  {6.8, 7.6, 9.8},  {7.0, 7.8, 8.2},
                                 {7.2, 8.2, 7.6},  {11.0, 10.4, 6.8}, {10.4, 10.0, 6.4}, {10.0, 9.6, 6.0}};

} // namespace

toothType toothTypeOf(int fdi)
{
    const int pos = fdi % 10;
    if (pos <= 2) {
        return toothType::incisor;
    }
    if (pos == 3) {
        return toothType::canine;
    }
    return pos <= 5 ? toothType::premolar : toothType::molar;
}

const char* toothTypeName(toothType type)
{
    switch (type) {
    case toothType::incisor: return "incisor";
    case toothType::canine: return "canine";
    case toothType::premolar: return "premolar";
    case toothType::molar: return "molar";
    }
    return "?";
}

// Tooth 36 is quadrant 3, position 6: a molar from the lower row, 11.0 x 10.4 x 6.8 before
// scaling. Positions outside 1 to 8 are clamped to stay inside the tables; a quadrant other than 1
// or 2 counts as lower.
toothShape toothShape::forTooth(int fdi, double scale)
{
    const int quadrant = fdi / 10;
    const int pos = std::clamp(fdi % 10, 1, 8);
    const crownSize& s = (quadrant == 1 || quadrant == 2) ? kUpper[pos - 1] : kLower[pos - 1];
    return toothShape(toothTypeOf(fdi), s.width * scale, s.depth * scale, s.height * scale);
}

toothShape::toothShape(toothType type, double width, double depth, double height)
    : m_type(type), m_width(width), m_depth(depth), m_height(height)
{
    switch (type) {
    case toothType::incisor: m_taper = 0.22; m_exponent = 3; break;
    case toothType::canine: m_taper = 0.25; m_exponent = 2; break;
    case toothType::premolar: m_taper = 0.08; m_exponent = 2; break;
    case toothType::molar: m_taper = 0.04; m_exponent = 3; break;
    }
    // Bounds the widest section: sideDistance() widens it by up to 1 + taper, while profileWidth()
    // divides by 1 + taper / 2. evaluate() relies on the extra 0.3 for its far bound.
    m_boxX = 0.5 * m_width * (1 + m_taper) / (1 + 0.5 * m_taper) + 0.3;
    m_boxY = 0.5 * m_depth + 0.3;
    constexpr int kTable = 1024;
    m_tableZ0 = -m_rootward - 0.5;
    m_tableStep = (m_height + 0.5 - m_tableZ0) / (kTable - 1);
    for (int i = 0; i < kTable; ++i) {
        m_widthTable.push_back(profileWidth(m_tableZ0 + i * m_tableStep));
        m_depthTable.push_back(profileDepth(m_tableZ0 + i * m_tableStep));
    }
    // Has to come last, since surfacePoint() needs the box and both tables. Sample (i, j) lands at
    // index i * kAzimuthSamples + j.
    m_samples.reserve(kPolarSamples * kAzimuthSamples);
    for (int i = 0; i < kPolarSamples; ++i) {
        for (int j = 0; j < kAzimuthSamples; ++j) {
            m_samples.push_back(surfacePoint(sampleDirection(i, j)));
        }
    }
}

double toothShape::boundingRadius() const
{
    const double hz = 0.5 * (m_height + m_rootward) + 0.3;
    return std::sqrt(m_boxX * m_boxX + m_boxY * m_boxY + hz * hz);
}

vec3 toothShape::sampleDirection(double polar, double azimuth)
{
    // The half step keeps whole indices off the poles, where all azimuths would coincide: polar 0
    // lies pi / 32 from the z axis.
    const double theta = kPi * (polar + 0.5) / kPolarSamples;
    const double phi = 2 * kPi * azimuth / kAzimuthSamples;
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

double toothShape::profileWidth(double z) const
{
    const double t = std::clamp(z / m_height, 0.0, 1.0);
    double f = 1;
    switch (m_type) {
    case toothType::incisor: f = 0.80 + 0.20 * smoothstep(-0.05, 0.65, t); break;
    case toothType::canine: f = 0.76 + 0.24 * smoothstep(0.0, 0.55, t) - 0.30 * smoothstep(0.7, 1.05, t); break;
    case toothType::premolar: f = 0.78 + 0.22 * smoothstep(0.0, 0.6, t) - 0.08 * smoothstep(0.7, 1.0, t); break;
    case toothType::molar: f = 0.82 + 0.18 * smoothstep(0.0, 0.55, t) - 0.08 * smoothstep(0.7, 1.0, t); break;
    }
    // Below the margin t stays 0, so this factor alone narrows the buried part, to 0.72 of the
    // margin value at z = -4.
    if (z < 0) {
        f *= std::max(0.55, 1 + 0.07 * z);
    }
    return 0.5 * m_width * f / (1 + 0.5 * m_taper);
}

double toothShape::profileDepth(double z) const
{
    const double t = std::clamp(z / m_height, 0.0, 1.0);
    double peak = 0.3, top = 0.8, power = 2, base = 0.86;
    switch (m_type) {
    case toothType::incisor: peak = 0.25; top = 0.22; power = 1.3; break;
    case toothType::canine: peak = 0.3; top = 0.38; power = 1.4; break;
    case toothType::premolar: peak = 0.35; top = 0.78; power = 2; base = 0.85; break;
    case toothType::molar: peak = 0.3; top = 0.82; power = 2; base = 0.88; break;
    }
    // Both branches give 1 at t = peak, so the profile has no step. For a molar, t = 0.65 gives 1
    // - 0.18 * 0.25 = 0.955.
    double f = t <= peak ? base + (1 - base) * smoothstep(0, peak, t)
                         : 1 - (1 - top) * std::pow((t - peak) / (1 - peak), power);
    if (z < 0) {
        f *= std::max(0.55, 1 + 0.07 * z);
    }
    return 0.5 * m_depth * f;
}

double toothShape::table(const std::vector<double>& t, double z) const
{
    const double u = std::clamp((z - m_tableZ0) / m_tableStep, 0.0, static_cast<double>(t.size() - 1));
    // Stopping at the second last entry keeps t[i + 1] in range; at the upper end f becomes 1 and
    // yields the last entry.
    const std::size_t i = std::min(static_cast<std::size_t>(u), t.size() - 2);
    const double f = u - static_cast<double>(i);
    return t[i] + f * (t[i + 1] - t[i]);
}

double toothShape::halfWidthAt(double z) const { return table(m_widthTable, z); }
double toothShape::halfDepthAt(double z) const { return table(m_depthTable, z); }

double toothShape::sideDistance(const vec3& p, double a, double b) const
{
    // Scales the x half axis from 1 - taper at y = -b to 1 + taper at y = b. evaluate() repeats
    // this factor, and the two must agree.
    const double egg = 1 + m_taper * std::clamp(p.y / b, -1.0, 1.0);
    const double ae = a * egg;
    const double X = std::fabs(p.x) / ae, Y = std::fabs(p.y) / b;
    const int n = m_exponent;
    const double S = powN(X, n) + powN(Y, n);
    if (S < 1e-12) {
        return -std::min(ae, b);
    }
    const double r = rootN(S, n);
    const double gx = powN(X, n - 1) / ae, gy = powN(Y, n - 1) / b;
    const double grad = std::max(r / S * std::sqrt(gx * gx + gy * gy), 1 / std::max(ae, b));
    return (r - 1) / grad;
}

double toothShape::topHeight(double xn, double yn) const
{
    const double H = m_height;
    xn = std::clamp(xn, -1.2, 1.2);
    yn = std::clamp(yn, -1.2, 1.2);
    switch (m_type) {
    case toothType::incisor: return H - 0.35 * xn * xn * xn * xn;
    case toothType::canine: return H - 1.9 * xn * xn - 0.5 * yn * yn;
    case toothType::premolar:
        // One groove runs along x at yn = 0, and the last term lowers the negative y side: yn =
        // -0.5 ends 0.25 below yn = 0.5.
        return H - 0.8 * xn * xn - 0.5 * yn * yn - 1.5 * gauss(yn / 0.3) * (1 - 0.6 * xn * xn) - 0.5 * std::max(0.0, -yn);
    case toothType::molar:
        // Two crossing grooves leave four cusps: the centre lies 2.1 below H, but xn = yn = 0.5
        // only about 0.27.
        return H - 0.45 * (xn * xn + yn * yn) - 1.2 * gauss(yn / 0.26) - 0.9 * gauss(xn / 0.24);
    }
    return H;
}

double toothShape::evaluate(const vec3& p) const
{
    const double zLo = -m_rootward - 0.3, zHi = m_height + 0.3;
    const double dx = std::max(std::fabs(p.x) - m_boxX, 0.0);
    const double dy = std::max(std::fabs(p.y) - m_boxY, 0.0);
    const double dz = std::max({zLo - p.z, p.z - zHi, 0.0});
    // The box leaves at least 0.3 around the solid, so the distance to the box plus 0.3 cannot
    // exceed the distance to the solid.
    if (dx > 0 || dy > 0 || dz > 0) {
        return std::sqrt(dx * dx + dy * dy + dz * dz) + 0.3;
    }
    const double a = halfWidthAt(p.z), b = halfDepthAt(p.z);
    const double egg = 1 + m_taper * std::clamp(p.y / b, -1.0, 1.0);
    const double top = (p.z - topHeight(p.x / (a * egg), p.y / b)) * 0.8;
    const double k = m_type == toothType::incisor ? 0.35 : (m_type == toothType::canine ? 0.45 : 0.7);
    const double f = smoothMax(sideDistance(p, a, b), top, k);
    return std::max(f, -m_rootward - p.z);
}

// Bisects between the start centre, which must be inside, and a point two bounding radii away,
// which is outside for a unit dir. After 24 halvings a 20 mm range is down to about 1e-6 mm.
vec3 toothShape::surfacePoint(const vec3& dir) const
{
    const vec3 c = starCentre();
    double lo = 0, hi = 2 * boundingRadius();
    for (int it = 0; it < 24; ++it) {
        const double mid = 0.5 * (lo + hi);
        (evaluate(c + dir * mid) < 0 ? lo : hi) = mid;
    }
    return c + dir * (0.5 * (lo + hi));
}

// Bisects as surfacePoint() does, but level and from the axis at height z. That start must be
// inside the solid; a molar's grooves bring the top there down to 2.1 below the crown height.
vec3 toothShape::sidePoint(double phi, double z) const
{
    const vec3 c(0, 0, z);
    const vec3 dir(std::cos(phi), std::sin(phi), 0);
    double lo = 0, hi = 2 * std::max(m_boxX, m_boxY);
    for (int it = 0; it < 24; ++it) {
        const double mid = 0.5 * (lo + hi);
        (evaluate(c + dir * mid) < 0 ? lo : hi) = mid;
    }
    return c + dir * (0.5 * (lo + hi));
}

} // namespace NUX::fixtures
