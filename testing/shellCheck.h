// Checks of an undercut-free shell over a mesh along a direction, for tests
// and benchmarks: every line along the direction through an input vertex
// crosses the shell once and at or above the vertex, and the shell's
// up-facing vertices lie close to the input's upper envelope.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <unordered_map>
#include <vector>

namespace NUX::fixtures {

struct shellReport {
    std::size_t linesCrossedTwice = 0; // lines through input vertices crossing the shell more than once
    std::size_t verticesUncovered = 0; // input vertices under no part of the shell
    std::size_t verticesAbove = 0;     // input vertices above the shell by more than the tolerance
    double worstBelow = 0;             // how far the shell dips under an input vertex
    // Height of the shell's up-facing vertices over the input's upper
    // envelope beneath them (negative: under it), where there is input.
    std::size_t gapSamples = 0;
    double medianGap = 0, p95Gap = 0, maxGap = 0;
};

inline std::ostream& operator<<(std::ostream& o, const shellReport& r)
{
    return o << "crossedTwice " << r.linesCrossedTwice << " uncovered " << r.verticesUncovered << " above "
             << r.verticesAbove << " worstBelow " << r.worstBelow << " gap median " << r.medianGap << " p95 "
             << r.p95Gap << " max " << r.maxGap << " over " << r.gapSamples << " vertices";
}

namespace shellCheckDetail {

using MESH::editMesh;
using MESH::point3f;

// Triangles of a mesh in bins across the direction.
struct binnedTriangles {
    point3f u, d, w;
    float size = 0.5f;
    std::vector<point3f> a, b, c; // corners in (u, d, w) coordinates
    std::unordered_map<long long, std::vector<std::size_t>> cells;
    static long long key(long long i, long long j) { return i * 2000003LL + j; }
    long long at(float x) const { return (long long)std::floor(x / size); }

    point3f local(const point3f& p) const { return point3f(p.dot(u), p.dot(d), p.dot(w)); }

    void build(const editMesh& m)
    {
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
                const point3f p[3] = {local(m.vPos(m.F2V(f, 0))), local(m.vPos(m.F2V(f, i))),
                                      local(m.vPos(m.F2V(f, i + 1)))};
                const std::size_t t = a.size();
                a.push_back(p[0]), b.push_back(p[1]), c.push_back(p[2]);
                const float lu = std::min({p[0].x, p[1].x, p[2].x}), hu = std::max({p[0].x, p[1].x, p[2].x});
                const float lw = std::min({p[0].z, p[1].z, p[2].z}), hw = std::max({p[0].z, p[1].z, p[2].z});
                for (long long i0 = at(lu); i0 <= at(hu); ++i0)
                    for (long long j0 = at(lw); j0 <= at(hw); ++j0) cells[key(i0, j0)].push_back(t);
            }
        }
    }

    // Heights along d of the triangles over (x, z) (local coordinates).
    void heights(float x, float z, std::vector<double>& out) const
    {
        out.clear();
        const auto it = cells.find(key(at(x), at(z)));
        if (it == cells.end()) return;
        for (std::size_t t : it->second) {
            const double bu = b[t].x - a[t].x, bw = b[t].z - a[t].z, cu = c[t].x - a[t].x, cw = c[t].z - a[t].z;
            const double det = bu * cw - cu * bw;
            if (std::abs(det) < 1e-14) continue;
            const double du = x - a[t].x, dw = z - a[t].z;
            const double s = (du * cw - cu * dw) / det, r = (bu * dw - du * bw) / det;
            constexpr double eps = 1e-9;
            if (s < -eps || r < -eps || s + r > 1 + eps) continue;
            out.push_back(a[t].y + s * (b[t].y - a[t].y) + r * (c[t].y - a[t].y));
        }
        std::sort(out.begin(), out.end());
        // A line through a shared edge meets both faces.
        out.erase(std::unique(out.begin(), out.end(), [](double p, double q) { return q - p < 1e-5; }), out.end());
    }
};

} // namespace shellCheckDetail

// `dir` need not be unit; `tolerance` is how far an input vertex may stand
// above the shell.
inline shellReport checkShell(const MESH::editMesh& input, const MESH::editMesh& shell, MESH::point3f dir,
                              float tolerance)
{
    using MESH::point3f;
    shellReport r;
    shellCheckDetail::binnedTriangles key, in;
    const point3f d = dir.normalized();
    point3f u = std::abs(d.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    u = (u - d * u.dot(d)).normalized();
    const point3f w = d.cross(u);
    key.u = in.u = u, key.d = in.d = d, key.w = in.w = w;
    key.build(shell);
    in.build(input);
    std::vector<double> hs;
    for (ulong32 v = 0; v < input.vn(); ++v) {
        if (input.isVertDeleted(v)) continue;
        const point3f p = key.local(input.vPos(v));
        // Faces meeting at the line's crossing give one height.
        key.heights(p.x, p.z, hs);
        if (hs.size() > 1) ++r.linesCrossedTwice;
        if (hs.empty()) {
            ++r.verticesUncovered;
            continue;
        }
        const double gap = p.y - hs.back();
        r.worstBelow = std::max(r.worstBelow, gap);
        if (gap > tolerance) ++r.verticesAbove;
    }
    // Area-weighted vertex normals.
    std::vector<point3f> normal(shell.vn(), point3f(0, 0, 0));
    for (ulong32 f = 0; f < shell.fn(); ++f) {
        if (shell.isFaceDeleted(f)) continue;
        const point3f& a = shell.vPos(shell.F2V(f, 0));
        for (ulong32 i = 1; i + 1 < shell.F2VNUM(f); ++i) {
            const point3f n = (shell.vPos(shell.F2V(f, i)) - a).cross(shell.vPos(shell.F2V(f, i + 1)) - a);
            normal[shell.F2V(f, 0)] += n, normal[shell.F2V(f, i)] += n, normal[shell.F2V(f, i + 1)] += n;
        }
    }
    std::vector<double> gaps;
    for (ulong32 v = 0; v < shell.vn(); ++v) {
        if (shell.isVertDeleted(v) || normal[v].lengthSquared() == 0 || normal[v].normalized().dot(d) < 0.5f)
            continue;
        const point3f p = key.local(shell.vPos(v));
        in.heights(p.x, p.z, hs);
        if (hs.empty()) continue;
        gaps.push_back(p.y - hs.back());
    }
    r.gapSamples = gaps.size();
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        r.medianGap = gaps[gaps.size() / 2];
        r.p95Gap = gaps[std::min(gaps.size() - 1, gaps.size() * 95 / 100)];
        r.maxGap = gaps.back();
    }
    return r;
}

} // namespace NUX::fixtures
