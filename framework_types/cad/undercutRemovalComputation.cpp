// The block-out of undercutRemovalComputation (declared in
// framework_types/cadEngine.h).
#include "framework_types/cadEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;

namespace {

// The mesh's triangles in bins across the up direction, for "is there
// surface above this point" queries.
struct coverage {
    point3f u, w, up;
    float cell = 0.5f;
    std::vector<point3f> a, b, c; // corners in (u, up, w) coordinates
    std::vector<std::array<ulong32, 3>> corners;
    std::unordered_map<long long, std::vector<std::uint32_t>> bins;

    static long long key(long long i, long long j) { return i * 2000003LL + j; }
    long long at(float x) const { return (long long)std::floor(x / cell); }
    point3f local(const point3f& p) const { return point3f(p.dot(u), p.dot(up), p.dot(w)); }

    void build(const editMesh& m)
    {
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f))
                continue;
            for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
                const ulong32 v[3] = {m.F2V(f, 0), m.F2V(f, i), m.F2V(f, i + 1)};
                const point3f p[3] = {local(m.vPos(v[0])), local(m.vPos(v[1])), local(m.vPos(v[2]))};
                const auto t = std::uint32_t(a.size());
                a.push_back(p[0]), b.push_back(p[1]), c.push_back(p[2]);
                corners.push_back({v[0], v[1], v[2]});
                const float lu = std::min({p[0].x, p[1].x, p[2].x}), hu = std::max({p[0].x, p[1].x, p[2].x});
                const float lw = std::min({p[0].z, p[1].z, p[2].z}), hw = std::max({p[0].z, p[1].z, p[2].z});
                for (long long i0 = at(lu); i0 <= at(hu); ++i0)
                    for (long long j0 = at(lw); j0 <= at(hw); ++j0)
                        bins[key(i0, j0)].push_back(t);
            }
        }
    }

    // Whether a triangle not using `self` crosses the line over (x, z) above
    // height y.
    bool covered(float x, float y, float z, ulong32 self) const
    {
        const auto it = bins.find(key(at(x), at(z)));
        if (it == bins.end())
            return false;
        for (std::uint32_t t : it->second) {
            if (corners[t][0] == self || corners[t][1] == self || corners[t][2] == self)
                continue;
            const double bu = b[t].x - a[t].x, bw = b[t].z - a[t].z, cu = c[t].x - a[t].x, cw = c[t].z - a[t].z;
            const double det = bu * cw - cu * bw;
            if (std::abs(det) < 1e-14)
                continue;
            const double du = x - a[t].x, dw = z - a[t].z;
            const double s = (du * cw - cu * dw) / det, r = (bu * dw - du * bw) / det;
            if (s < 0 || r < 0 || s + r > 1)
                continue;
            if (a[t].y + s * (b[t].y - a[t].y) + r * (c[t].y - a[t].y) > y + 1e-3)
                return true;
        }
        return false;
    }
};

} // namespace

int undercutRemovalComputation::exec()
{
    resultMesh.clear();
    if (!isInputValid() || inputMesh->getEditMesh()->liveFn() == 0) {
        result = UNDERCUT_REMOVAL_INVALID_INPUT;
        return 1;
    }
    resultMesh = *inputMesh;
    editMesh& m = *resultMesh.getEditMesh();
    m.computeNormals(true);

    coverage cov;
    cov.up = (-direction).normalized();
    point3f u = std::abs(cov.up.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    cov.u = (u - cov.up * u.dot(cov.up)).normalized();
    cov.w = cov.up.cross(cov.u);
    cov.build(m);

    // Moves are decided on the input's geometry, then applied together.
    std::vector<point3f> moved(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v)
        moved[v] = m.vPos(v);
    constexpr float reach = 8.0f; // farthest an overhang is followed, in mm
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v) || (selection && (v >= selection->size() || (*selection)[v] == 0)))
            continue;
        const point3f n = m.vNor(v);
        if (n.dot(cov.up) >= -1e-3f)
            continue;
        point3f across = n - cov.up * n.dot(cov.up);
        if (across.length() < 0.2f)
            continue; // a face looking straight down has no outward side
        across = across.normalized();
        const point3f p = cov.local(m.vPos(v));
        const point3f d = cov.local(across);
        auto coveredAt = [&](float s) { return cov.covered(p.x + d.x * s, p.y, p.z + d.z * s, v); };
        if (!coveredAt(0))
            continue;
        // The first free distance, doubled up to the reach, then narrowed.
        float lo = 0, hi = 0.1f;
        while (hi <= reach && coveredAt(hi))
            lo = hi, hi *= 2;
        if (hi > reach)
            continue; // no way out within reach: left where it is
        for (int i = 0; i < 6; ++i) {
            const float mid = 0.5f * (lo + hi);
            (coveredAt(mid) ? lo : hi) = mid;
        }
        moved[v] = m.vPos(v) + across * hi;
    }
    for (ulong32 v = 0; v < m.vn(); ++v)
        m.vPos(v) = moved[v];
    m.computeNormals(true);
    m.invalidateAllRenderFlags();
    result = UNDERCUT_REMOVAL_OK;
    return 0;
}

} // namespace NUX::CADENGINE
