#include "testing/crownFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace NUX::fixtures {

namespace {

constexpr double kPi = 3.14159265358979323846;

double wrapAngle(double phi)
{
    phi = std::fmod(phi, 2 * kPi);
    return phi < 0 ? phi + 2 * kPi : phi;
}

// The crown surface above the margin, parametrised from the star centre:
// s in [0, 1] runs from the occlusal pole (0) to the margin (1) along the
// meridian of azimuth phi, linearly in polar angle.
class crownSurface {
public:
    crownSurface(const toothShape& shape, const std::function<double(double)>& marginZ)
        : m_shape(shape), m_centre(shape.starCentre())
    {
        // The margin as the same piecewise linear function of phi for the mesh
        // and the truth, tabulated finely enough that it is the margin.
        m_margin.resize(kMarginTable + 1);
        for (int k = 0; k < kMarginTable; ++k) {
            m_margin[k] = marginZ(2 * kPi * k / kMarginTable);
        }
        m_margin[kMarginTable] = m_margin[0];
    }

    double marginAt(double phi) const
    {
        const double u = wrapAngle(phi) / (2 * kPi) * kMarginTable;
        const int i = std::min(static_cast<int>(u), kMarginTable - 1);
        const double f = u - i;
        return m_margin[i] + f * (m_margin[i + 1] - m_margin[i]);
    }

    vec3 marginPoint(double phi) const { return m_shape.sidePoint(phi, marginAt(phi)); }

    // Polar angle of the margin seen from the star centre.
    double marginPolar(double phi) const
    {
        const vec3 m = marginPoint(phi) - m_centre;
        return std::atan2(std::hypot(m.x, m.y), m.z);
    }

    vec3 point(double s, double phi) const { return s >= 1.0 ? marginPoint(phi) : point(s, phi, marginPolar(phi)); }

    // The same with the margin's polar angle at phi known.
    vec3 point(double s, double phi, double marginPolar) const
    {
        if (s >= 1.0) {
            return marginPoint(phi);
        }
        const double polar = marginPolar * std::max(s, 0.0);
        return m_shape.surfacePoint({std::sin(polar) * std::cos(phi), std::sin(polar) * std::sin(phi), std::cos(polar)});
    }

    // Above the margin (the part of the solid the crown mesh covers).
    bool aboveMargin(const vec3& p) const { return p.z >= marginAt(std::atan2(p.y, p.x)); }

    const toothShape& shape() const { return m_shape; }

private:
    static constexpr int kMarginTable = 360;
    const toothShape& m_shape;
    vec3 m_centre;
    std::vector<double> m_margin;
};

// Largest value of f over the surface: the best of the coarse samples, then
// a pattern search with shrinking steps (the extremes of a linear function
// over a smooth crown are isolated; on the margin the search runs along s = 1).
struct surfaceSample {
    double s, phi;
    vec3 p;
};

double surfaceMaximum(const crownSurface& surface, const std::vector<surfaceSample>& coarse, double ds, double dp,
                      const std::function<double(const vec3&)>& f)
{
    double best = -std::numeric_limits<double>::infinity(), bs = 0, bp = 0;
    for (const surfaceSample& c : coarse) {
        const double v = f(c.p);
        if (v > best) {
            best = v;
            bs = c.s;
            bp = c.phi;
        }
    }
    while (ds > 1e-7) {
        bool moved = false;
        for (int a = -1; a <= 1; ++a) {
            for (int b = -1; b <= 1; ++b) {
                const double s = std::clamp(bs + a * ds, 0.0, 1.0), phi = bp + b * dp;
                const double v = f(surface.point(s, phi));
                if (v > best) {
                    best = v;
                    bs = s;
                    bp = phi;
                    moved = true;
                }
            }
        }
        if (!moved) {
            ds *= 0.5;
            dp *= 0.5;
        }
    }
    return best;
}

// Extent along `axis` (crown frame) of a closed section curve given by
// curve(t), t in [0, 1), over the points that `keep` accepts; the ends of
// each kept stretch are found by bisection. Zero when nothing is kept.
double keptExtent(const std::function<vec3(double)>& curve, const std::function<bool(const vec3&)>& keep,
                  const vec3& axis)
{
    constexpr int kSamples = 4000;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    auto take = [&](const vec3& p) {
        lo = std::min(lo, dot(p, axis));
        hi = std::max(hi, dot(p, axis));
    };
    vec3 prev = curve(0);
    bool prevKept = keep(prev);
    for (int i = 1; i <= kSamples; ++i) {
        const double t = double(i) / kSamples;
        const vec3 p = curve(i == kSamples ? 0.0 : t);
        const bool kept = keep(p);
        if (kept) {
            take(p);
        }
        if (kept != prevKept) {
            double a = double(i - 1) / kSamples, b = t; // keep(curve(a)) == prevKept
            for (int it = 0; it < 40; ++it) {
                const double m = 0.5 * (a + b);
                (keep(curve(m)) == prevKept ? a : b) = m;
            }
            take(curve(prevKept ? a : b));
        }
        prev = p;
        prevKept = kept;
    }
    return hi >= lo ? hi - lo : 0.0;
}

// Where the line from `outside` along dir first enters the solid.
vec3 entryPoint(const toothShape& shape, const vec3& outside, const vec3& dir, double reach)
{
    constexpr double kStep = 0.01;
    double t = 0;
    while (t < reach && shape.evaluate(outside + dir * t) >= 0) {
        t += kStep;
    }
    double a = std::max(t - kStep, 0.0), b = t;
    for (int it = 0; it < 40; ++it) {
        const double m = 0.5 * (a + b);
        (shape.evaluate(outside + dir * m) >= 0 ? a : b) = m;
    }
    return outside + dir * b;
}

// The solid's boundary along the ray from an inside point, by bisection.
vec3 boundaryAlong(const toothShape& shape, const vec3& inside, const vec3& dir)
{
    double lo = 0, hi = 2 * shape.boundingRadius();
    for (int it = 0; it < 40; ++it) {
        const double m = 0.5 * (lo + hi);
        (shape.evaluate(inside + dir * m) < 0 ? lo : hi) = m;
    }
    return inside + dir * (0.5 * (lo + hi));
}

crownSideSizes sideSizes(const crownSurface& surface, const vec3& centre, bool buccalSide)
{
    const toothShape& shape = surface.shape();
    const double sign = buccalSide ? 1.0 : -1.0;
    const double reach = 2 * shape.boundingRadius();
    const vec3 P = entryPoint(shape, centre + vec3(0, sign * reach, 0), {0, -sign, 0}, 2 * reach);
    auto onSide = [&](const vec3& p) { return (p.y > centre.y) == buccalSide; };

    crownSideSizes out;
    // Horizontal section z = P.z, from the tooth axis.
    out.width = keptExtent(
        [&](double t) { return shape.sidePoint(2 * kPi * t, P.z); },
        [&](const vec3& p) { return onSide(p) && surface.aboveMargin(p); }, {1, 0, 0});
    // Vertical section x = P.x, from a point inside at the star centre's height.
    const vec3 inside(P.x, 0, shape.starCentre().z);
    out.height = keptExtent(
        [&](double t) {
            const double a = 2 * kPi * t;
            return boundaryAlong(shape, inside, {0, std::sin(a), std::cos(a)});
        },
        [&](const vec3& p) { return onSide(p) && surface.aboveMargin(p); }, {0, 0, 1});
    out.entry = P;
    return out;
}

} // namespace

crownFixture buildCrownFixture(const toothShape& shape, const std::function<double(double)>& marginZ,
                               const mat3& axes, const vec3& origin, double edge)
{
    const crownSurface surface(shape, marginZ);
    crownFixture out;
    out.edge = edge;
    auto toWorld = [&](const vec3& p) { return axes * p + origin; };

    // Mesh: the pole, then rings down to the margin ring, spaced evenly by
    // arc length along each meridian.
    const double around = 2 * kPi * std::max(shape.halfExtent().x, shape.halfExtent().y);
    const int ring = std::max(12, static_cast<int>(std::ceil(around / edge)));
    constexpr int kMeridian = 64;
    std::vector<std::vector<double>> arc(ring, std::vector<double>(kMeridian + 1, 0.0));
    std::vector<double> polar(ring);
    double longest = 0;
    for (int j = 0; j < ring; ++j) {
        const double phi = 2 * kPi * j / ring;
        polar[j] = surface.marginPolar(phi);
        vec3 prev = surface.point(0, phi, polar[j]);
        for (int i = 1; i <= kMeridian; ++i) {
            const vec3 p = surface.point(double(i) / kMeridian, phi, polar[j]);
            arc[j][i] = arc[j][i - 1] + distance(p, prev);
            prev = p;
        }
        longest = std::max(longest, arc[j][kMeridian]);
    }
    const int rows = std::max(3, static_cast<int>(std::ceil(longest / edge)));
    fixtureMesh& mesh = out.mesh;
    mesh.vertices.reserve(1 + std::size_t(rows) * ring);
    mesh.vertices.emplace_back(toWorld(surface.point(0, 0)));
    for (int i = 1; i <= rows; ++i) {
        for (int j = 0; j < ring; ++j) {
            const std::vector<double>& a = arc[j];
            const double target = a[kMeridian] * i / rows;
            const std::size_t k = std::min<std::size_t>(
                std::max<std::ptrdiff_t>(std::lower_bound(a.begin(), a.end(), target) - a.begin(), 1), kMeridian);
            const double f = a[k] > a[k - 1] ? (target - a[k - 1]) / (a[k] - a[k - 1]) : 1.0;
            const double s = i == rows ? 1.0 : (double(k - 1) + std::clamp(f, 0.0, 1.0)) / kMeridian;
            mesh.vertices.emplace_back(toWorld(surface.point(s, 2 * kPi * j / ring, polar[j])));
        }
    }
    const bool flip = dot(cross(axes.column(0), axes.column(1)), axes.column(2)) < 0;
    auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        mesh.faces.push_back(flip ? std::array<std::uint32_t, 3>{a, c, b} : std::array<std::uint32_t, 3>{a, b, c});
    };
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(1 + (i - 1) * ring + (j % ring)); };
    for (int j = 0; j < ring; ++j) {
        add(0, at(1, j), at(1, j + 1));
    }
    for (int i = 1; i < rows; ++i) {
        for (int j = 0; j < ring; ++j) {
            add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }

    // Truth: the world box of the ideal surface, then both sides' sections.
    constexpr int kS = 48, kPhi = 192;
    std::vector<surfaceSample> coarse;
    for (int i = 0; i <= kS; ++i) {
        for (int j = 0; j < (i == 0 ? 1 : kPhi); ++j) {
            const double s = double(i) / kS, phi = 2 * kPi * j / kPhi;
            coarse.push_back({s, phi, surface.point(s, phi)});
        }
    }
    auto maximum = [&](const std::function<double(const vec3&)>& f) {
        return surfaceMaximum(surface, coarse, 1.0 / kS, 2 * kPi / kPhi, f);
    };
    for (int k = 0; k < 3; ++k) {
        vec3 e;
        (k == 0 ? e.x : (k == 1 ? e.y : e.z)) = 1;
        const double hi = maximum([&](const vec3& p) { return dot(toWorld(p), e); });
        const double lo = -maximum([&](const vec3& p) { return -dot(toWorld(p), e); });
        (k == 0 ? out.boxMin.x : (k == 1 ? out.boxMin.y : out.boxMin.z)) = lo;
        (k == 0 ? out.boxMax.x : (k == 1 ? out.boxMax.y : out.boxMax.z)) = hi;
    }
    const vec3 centreLocal = axes.transposed() * ((out.boxMin + out.boxMax) * 0.5 - origin);
    out.buccal = sideSizes(surface, centreLocal, true);
    out.lingual = sideSizes(surface, centreLocal, false);
    out.buccal.entry = toWorld(out.buccal.entry);
    out.lingual.entry = toWorld(out.lingual.entry);
    return out;
}

} // namespace NUX::fixtures
