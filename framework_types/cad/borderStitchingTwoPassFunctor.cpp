#include "framework_types/cad/borderStitchingTwoPassFunctor.h"

#include "engine_types/mesh/algo/holeFilling.h"

#include <algorithm>
#include <cmath>

namespace NUX::CADENGINE {

namespace {

using point = MATH::point3<float>;
using MESH::editMesh;

float d2(const point& a, const point& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

point at(const editMesh& m, ulong32 v) { return {m.vPos(v).x, m.vPos(v).y, m.vPos(v).z}; }

// Closed curve resampled so that no segment is longer than step.
std::vector<point> resample(const std::vector<point>& c, float step)
{
    if (!(step > 0.0f)) return c;
    std::vector<point> out;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const point a = c[i], b = c[(i + 1) % c.size()];
        const int parts = std::max(1, int(std::ceil(std::sqrt(d2(a, b)) / step)));
        for (int k = 0; k < parts; ++k) out.push_back(a + (b - a) * (float(k) / float(parts)));
    }
    return out;
}

// Vertices for the curve, run in the loop's direction and starting next to
// its first vertex.
std::vector<ulong32> alignedRing(editMesh& m, const std::vector<ulong32>& loop, std::vector<point> c)
{
    auto nearest = [&](const point& p) {
        std::size_t best = 0;
        for (std::size_t j = 1; j < c.size(); ++j)
            if (d2(c[j], p) < d2(c[best], p)) best = j;
        return best;
    };
    const std::size_t n = c.size();
    const std::size_t j0 = nearest(at(m, loop[0])), j1 = nearest(at(m, loop[loop.size() / 4]));
    if ((j1 + n - j0) % n > n / 2) std::reverse(c.begin(), c.end());
    std::rotate(c.begin(), c.begin() + std::ptrdiff_t(nearest(at(m, loop[0]))), c.end());
    std::vector<ulong32> ring;
    for (const point& p : c) ring.push_back(m.addVertex({p.x, p.y, p.z}));
    return ring;
}

// Fraction of the closed ring's length at each vertex (0 at the first, 1 at
// the return to it).
std::vector<float> arcFractions(const editMesh& m, const std::vector<ulong32>& r)
{
    std::vector<float> f(r.size() + 1, 0.0f);
    for (std::size_t i = 0; i < r.size(); ++i)
        f[i + 1] = f[i] + std::sqrt(d2(at(m, r[i]), at(m, r[(i + 1) % r.size()])));
    const float total = f.back() > 0.0f ? f.back() : 1.0f;
    for (float& x : f) x /= total;
    return f;
}

// Strip of triangles between loop l (in cap order) and ring c (same
// direction), advancing along both by length so the strip never folds back;
// the new border is c, in cap order.
void zipRings(editMesh& m, const std::vector<ulong32>& l, const std::vector<ulong32>& c)
{
    const std::size_t n = l.size(), k = c.size();
    const std::vector<float> fl = arcFractions(m, l), fc = arcFractions(m, c);
    std::size_t i = 0, j = 0;
    while (i < n || j < k) {
        const ulong32 li = l[i % n], li1 = l[(i + 1) % n], cj = c[j % k], cj1 = c[(j + 1) % k];
        const bool advanceL = j == k || (i < n && fl[i + 1] < fc[j + 1]);
        if (advanceL) {
            m.addTriFace(li, li1, cj);
            ++i;
        } else {
            m.addTriFace(li, cj1, cj);
            ++j;
        }
    }
}

} // namespace

void borderStitchingTwoPassFunctor::operator()(const MESH::EDITING::editMeshNode& mesh,
                                               const std::vector<point>& first, const std::vector<point>& second,
                                               float step, float squaredTolerance, MESH::EDITING::editMeshNode& out,
                                               std::vector<std::uint32_t>& vertices) const
{
    out = mesh;
    vertices.clear();
    if (first.size() < 3 || second.size() < 3) return;
    editMesh& m = *out.getEditMesh();
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(m, loops);
    std::size_t best = loops.size(), bestCount = 0;
    for (std::size_t k = 0; k < loops.size(); ++k) {
        std::size_t count = 0;
        for (ulong32 v : loops[k])
            if (std::any_of(first.begin(), first.end(),
                            [&](const point& p) { return d2(p, at(m, v)) < squaredTolerance; }))
                ++count;
        if (count > bestCount) {
            best = k;
            bestCount = count;
        }
    }
    if (best == loops.size() || loops[best].size() < 3) return;
    const std::vector<ulong32> ring1 = alignedRing(m, loops[best], resample(first, step));
    zipRings(m, loops[best], ring1);
    const std::vector<ulong32> ring2 = alignedRing(m, ring1, resample(second, step));
    zipRings(m, ring1, ring2);
    m.computeEVEF();
    vertices.assign(ring2.begin(), ring2.end());
}

} // namespace NUX::CADENGINE
