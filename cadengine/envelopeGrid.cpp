#include "cadengine/envelopeGrid.h"

#include "engine_types/math/quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <array>
#include <limits>
#include <vector>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;

namespace {

// Positions of the vertices used by live faces, turned so that `dir` is Y.
struct alignedMesh {
    std::vector<point3f> p;
    std::vector<std::uint8_t> used;
    std::vector<ulong32> tris; // fans of the live faces, three corners each
    // The triangles' edges once each, lower index first, in the order the
    // triangles first reach them: two faces share most edges, and what is
    // done along an edge needs doing once.
    std::vector<std::array<ulong32, 2>> edges;
};

void uniqueEdges(alignedMesh& a)
{
    // Corner slots bucketed by their edge's lower end (a stable counting
    // sort), so that each edge meets its earlier copies within a few slots.
    const std::size_t slots = a.tris.size();
    auto ends = [&](std::size_t k) {
        const std::size_t t = k - k % 3;
        const ulong32 A = a.tris[k], B = a.tris[t + (k - t + 1) % 3];
        return A < B ? std::array<ulong32, 2>{A, B} : std::array<ulong32, 2>{B, A};
    };
    std::vector<ulong32> first(a.p.size() + 1, 0);
    for (std::size_t k = 0; k < slots; ++k) ++first[ends(k)[0] + 1];
    for (std::size_t v = 1; v < first.size(); ++v) first[v] += first[v - 1];
    std::vector<ulong32> other(slots), fill(first.begin(), first.end() - 1);
    std::vector<std::uint8_t> repeat(slots, 0);
    for (std::size_t k = 0; k < slots; ++k) {
        const auto e = ends(k);
        const ulong32 at = fill[e[0]]++;
        other[at] = e[1];
        for (ulong32 i = first[e[0]]; i < at; ++i)
            if (other[i] == e[1]) {
                repeat[k] = 1;
                break;
            }
    }
    a.edges.clear();
    a.edges.reserve(slots / 2 + 16);
    for (std::size_t k = 0; k < slots; ++k)
        if (!repeat[k]) a.edges.push_back(ends(k));
}

bool align(const editMesh& m, const point3f& dir, alignedMesh& a)
{
    const auto q = MATH::quaternion<float>::align(dir, point3f(0, 1, 0));
    a.p.assign(m.vn(), point3f(0, 0, 0));
    a.used.assign(m.vn(), 0);
    a.tris.clear();
    a.tris.reserve(std::size_t(m.fn()) * 3);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3) continue;
        for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
            a.tris.push_back(m.F2V(f, 0));
            a.tris.push_back(m.F2V(f, i));
            a.tris.push_back(m.F2V(f, i + 1));
        }
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) a.used[m.F2V(f, i)] = 1;
    }
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (!a.used[v]) continue;
        a.p[v] = q.rotate(m.vPos(v));
        if (!std::isfinite(a.p[v].x) || !std::isfinite(a.p[v].y) || !std::isfinite(a.p[v].z)) return false;
    }
    return !a.tris.empty();
}

// Twice the signed area of triangle (a, b, c) seen along Y: positive when
// it runs counter-clockwise seen from above.
double upArea(const point3f& a, const point3f& b, const point3f& c)
{
    const double bx = b.x - a.x, bz = b.z - a.z, cx = c.x - a.x, cz = c.z - a.z;
    return bz * cx - bx * cz;
}

// Barycentric coordinates of (x, z) in triangle (a, b, c) seen along Y; the
// smallest of them (negative outside).
double barycentric(const point3f& a, const point3f& b, const point3f& c, double x, double z, double& s, double& r)
{
    const double bu = b.x - a.x, bw = b.z - a.z, cu = c.x - a.x, cw = c.z - a.z;
    const double det = bu * cw - cu * bw;
    const double du = x - a.x, dw = z - a.z;
    s = (du * cw - cu * dw) / det;
    r = (bu * dw - du * bw) / det;
    return std::min({s, r, 1 - s - r});
}

// Half-edge collapses of the height field (P, tris) seen along Y, each
// removing a vertex into a neighbour, keeping every triangle turned up (no
// fold, so still one crossing per line) and the border's outline in place
// (a border vertex goes only where the border runs straight through it, so
// the footprint stays). A collapse must keep the removed vertices within the
// tolerance of the surface (distance to the new triangle's plane); the
// tolerance doubles from a sixteenth of `maxError` until at most `maxFaces`
// triangles are left or it reaches `maxError`. The triangles are rewritten
// in place.
void decimateHeightField(const std::vector<point3f>& P, std::vector<ulong32>& tris, ulong32 maxFaces, double maxError)
{
    const ulong32 nv = ulong32(P.size()), nt = ulong32(tris.size() / 3);
    std::vector<std::uint8_t> alive(nt, 1), gone(nv, 0), border(nv, 0);
    std::vector<std::vector<ulong32>> vt(nv);
    for (ulong32 t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k) vt[tris[3 * t + k]].push_back(t);
    // Border vertices: an edge used once.
    for (ulong32 v = 0; v < nv; ++v) {
        std::vector<ulong32> ends;
        for (ulong32 t : vt[v])
            for (int k = 0; k < 3; ++k)
                if (tris[3 * t + k] == v) {
                    ends.push_back(tris[3 * t + (k + 1) % 3]);
                    ends.push_back(tris[3 * t + (k + 2) % 3]);
                }
        std::sort(ends.begin(), ends.end());
        for (std::size_t i = 0; i < ends.size() && !border[v]; ) {
            std::size_t j = i;
            while (j < ends.size() && ends[j] == ends[i]) ++j;
            if (j - i != 2) border[v] = 1;
            i = j;
        }
    }
    // Removed vertices, kept with the triangle over them, to bound the error.
    std::vector<std::vector<point3f>> support(nt);
    ulong32 live = nt;
    const double minArea = 1e-6 * maxError * maxError;
    constexpr std::size_t maxSupport = 16;
    std::vector<ulong32> ring, candidates;
    std::vector<point3f> points;
    std::vector<std::array<ulong32, 3>> newTris;
    struct plane {
        double x0, z0, sx, sz, rx, rz, A, B, y0, cosine;
    };
    std::vector<plane> planes;
    std::vector<ulong32> kept;
    for (double tol = maxError / 16;; tol *= 2) {
        if (tol > maxError * 1.0001) break;
        for (int sweep = 0; sweep < 2; ++sweep) {
            ulong32 collapsed = 0;
            for (ulong32 v = 0; v < nv; ++v) {
                if (gone[v] || vt[v].empty()) continue;
                ring.clear();
                for (ulong32 t : vt[v])
                    for (int k = 0; k < 3; ++k)
                        if (tris[3 * t + k] != v) ring.push_back(tris[3 * t + k]);
                std::sort(ring.begin(), ring.end());
                // Neighbours along the border: met by one triangle only.
                candidates.clear();
                for (std::size_t i = 0; i < ring.size();) {
                    std::size_t j = i;
                    while (j < ring.size() && ring[j] == ring[i]) ++j;
                    if (j - i == 1) candidates.push_back(ring[i]);
                    i = j;
                }
                ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
                const bool onBorder = border[v] != 0;
                if (!onBorder) {
                    // A closed ring: as many neighbours as triangles.
                    if (ring.size() != vt[v].size() || !candidates.empty()) continue;
                    candidates = ring;
                } else {
                    // A border vertex goes only into a border neighbour, and
                    // only where the border runs straight through it (seen
                    // along Y), so that the footprint keeps its outline.
                    if (ring.size() != vt[v].size() + 1 || candidates.size() != 2) continue;
                    const point3f &A = P[candidates[0]], &B = P[candidates[1]], &V = P[v];
                    const double ex = B.x - A.x, ez = B.z - A.z, vx = V.x - A.x, vz = V.z - A.z;
                    const double len2 = ex * ex + ez * ez;
                    const double along = (vx * ex + vz * ez) / len2;
                    if (!(len2 > 0) || std::abs(vx * ez - vz * ex) > 1e-6 * len2 || along <= 0 || along >= 1) continue;
                }
                const int edgeFaces = onBorder ? 1 : 2;
                points.clear();
                points.push_back(P[v]);
                for (ulong32 t : vt[v]) points.insert(points.end(), support[t].begin(), support[t].end());
                double bestErr = tol;
                ulong32 best = editMesh::invalid;
                for (ulong32 w : candidates) {
                    // Link condition: v and w share exactly the neighbours
                    // opposite their edge.
                    int shared = 0, withW = 0;
                    for (ulong32 t : vt[v]) {
                        bool hasW = false;
                        for (int k = 0; k < 3; ++k) hasW = hasW || tris[3 * t + k] == w;
                        withW += hasW;
                    }
                    if (withW != edgeFaces) continue;
                    for (ulong32 u : ring) {
                        if (u == w) continue;
                        for (ulong32 t : vt[w]) {
                            bool hasU = false;
                            for (int k = 0; k < 3; ++k) hasU = hasU || tris[3 * t + k] == u;
                            if (hasU) {
                                ++shared;
                                break;
                            }
                        }
                    }
                    if (shared != edgeFaces) continue;
                    newTris.clear();
                    bool ok = true;
                    for (ulong32 t : vt[v]) {
                        std::array<ulong32, 3> c{tris[3 * t], tris[3 * t + 1], tris[3 * t + 2]};
                        if (c[0] == w || c[1] == w || c[2] == w) continue;
                        for (ulong32& x : c)
                            if (x == v) x = w;
                        if (!(upArea(P[c[0]], P[c[1]], P[c[2]]) > minArea)) {
                            ok = false;
                            break;
                        }
                        newTris.push_back(c);
                    }
                    if (!ok || newTris.empty()) continue;
                    // Each new triangle as a plane y = A x + B z + C with
                    // its containment test; the error of a point is its
                    // distance to the plane of the triangle over it (small
                    // along a steep wall).
                    planes.clear();
                    for (const auto& c : newTris) {
                        const point3f &p0 = P[c[0]], &p1 = P[c[1]], &p2 = P[c[2]];
                        const double bu = p1.x - p0.x, bw = p1.z - p0.z, cu = p2.x - p0.x, cw = p2.z - p0.z;
                        const double inv = 1.0 / (bu * cw - cu * bw);
                        const double by = p1.y - p0.y, cy = p2.y - p0.y;
                        // s = ((x - x0) cw - cu (z - z0)) inv, r = (bu (z - z0) - (x - x0) bw) inv
                        const double A = (by * cw - cy * bw) * inv, B = (cy * bu - by * cu) * inv;
                        planes.push_back({p0.x, p0.z, cw * inv, -cu * inv, -bw * inv, bu * inv, A, B,
                                          p0.y, 1.0 / std::sqrt(1 + A * A + B * B)});
                    }
                    double worst = 0;
                    for (const point3f& q : points) {
                        double bestIn = -1e30, dist = 0;
                        for (const plane& pl : planes) {
                            const double dx = q.x - pl.x0, dz = q.z - pl.z0;
                            const double si = dx * pl.sx + dz * pl.sz, ri = dx * pl.rx + dz * pl.rz;
                            const double m = std::min({si, ri, 1 - si - ri});
                            if (m > bestIn) {
                                bestIn = m;
                                dist = std::abs(pl.y0 + pl.A * dx + pl.B * dz - q.y) * pl.cosine;
                            }
                        }
                        worst = std::max(worst, dist);
                        if (!(worst < bestErr)) break;
                    }
                    if (worst < bestErr) {
                        bestErr = worst;
                        best = w;
                    }
                }
                if (best == editMesh::invalid) continue;
                // Collapse v into best.
                const ulong32 w = best;
                for (ulong32 t : vt[v]) {
                    ulong32* c = &tris[3 * t];
                    if (c[0] == w || c[1] == w || c[2] == w) {
                        alive[t] = 0;
                        --live;
                        for (int k = 0; k < 3; ++k)
                            if (c[k] != v) std::erase(vt[c[k]], t);
                        support[t].clear();
                        continue;
                    }
                    for (int k = 0; k < 3; ++k)
                        if (c[k] == v) c[k] = w;
                    vt[w].push_back(t);
                    support[t].clear();
                }
                // The removed points go to the triangle now over them.
                kept.clear();
                for (ulong32 t : vt[v])
                    if (alive[t]) kept.push_back(t);
                for (const point3f& q : points) {
                    double bestIn = -1e30;
                    ulong32 at = kept.front();
                    for (ulong32 t : kept) {
                        double s, r;
                        const double m = barycentric(P[tris[3 * t]], P[tris[3 * t + 1]], P[tris[3 * t + 2]], q.x,
                                                     q.z, s, r);
                        if (m > bestIn) {
                            bestIn = m;
                            at = t;
                        }
                    }
                    support[at].push_back(q);
                }
                // A triangle keeps the removed points farthest from its plane
                // only: the bound stays, up to the points dropped, and the
                // checks stay cheap over flat parts.
                for (ulong32 t : kept) {
                    std::vector<point3f>& sp = support[t];
                    if (sp.size() <= maxSupport) continue;
                    const point3f& p0 = P[tris[3 * t]];
                    const point3f n = (P[tris[3 * t + 1]] - p0).cross(P[tris[3 * t + 2]] - p0);
                    auto dist = [&](const point3f& q) { return std::abs(double((q - p0).dot(n))); };
                    std::nth_element(sp.begin(), sp.begin() + maxSupport, sp.end(),
                                     [&](const point3f& x, const point3f& y) { return dist(x) > dist(y); });
                    sp.resize(maxSupport);
                }
                vt[v].clear();
                gone[v] = 1;
                ++collapsed;
            }
            if (collapsed == 0) break;
        }
        if (live <= maxFaces) break;
    }
    std::vector<ulong32> out;
    out.reserve(std::size_t(live) * 3);
    for (ulong32 t = 0; t < nt; ++t)
        if (alive[t]) out.insert(out.end(), tris.begin() + 3 * t, tris.begin() + 3 * t + 3);
    tris.swap(out);
}

// Raises the height field (P, tris) to lie `offset` over the mesh at the
// mesh's vertices and where its edges cross the field's edges: the points
// where the difference of the two peaks. Heights only grow, so one pass
// holds for every point.
// Raises corners c (weights b, summing to 1) so that their plane gains
// `deficit` at the point, of height y: corners beside the mesh (`free`) first,
// up to y, then all alike.
template <int N>
void raiseCorners(std::vector<point3f>& P, const std::vector<std::uint8_t>& free, const ulong32 (&c)[N],
                  const double (&b)[N], double y, double deficit)
{
    double r[N] = {}, gained = 0;
    for (int k = 0; k < N; ++k)
        if (free[c[k]] && b[k] > 0) {
            r[k] = std::max(0.0, y - P[c[k]].y);
            gained += b[k] * r[k];
        }
    const double scale = gained > deficit ? deficit / gained : 1.0;
    const double rest = gained > deficit ? 0.0 : deficit - gained;
    for (int k = 0; k < N; ++k) P[c[k]].y = float(P[c[k]].y + r[k] * scale + rest);
}

void liftOver(std::vector<point3f>& P, const std::vector<std::uint8_t>& free, const std::vector<ulong32>& tris,
              const alignedMesh& a, float offset)
{
    if (tris.empty()) return;
    double area = 0;
    for (std::size_t t = 0; t < tris.size(); t += 3) area += upArea(P[tris[t]], P[tris[t + 1]], P[tris[t + 2]]);
    const double size = std::max(1e-6, 2.0 * std::sqrt(std::abs(area) / double(tris.size() / 3)));
    auto at = [&](double x) { return (long long)std::floor(x / size); };
    // The triangles binned on a square grid of that size over the key's
    // extent, each bin listing its triangles in order (compressed rows).
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
    for (const ulong32 c : tris) {
        minX = std::min(minX, P[c].x);
        maxX = std::max(maxX, P[c].x);
        minZ = std::min(minZ, P[c].z);
        maxZ = std::max(maxZ, P[c].z);
    }
    const long long i0 = at(minX), j0 = at(minZ);
    const long long ni = at(maxX) - i0 + 1, nj = at(maxZ) - j0 + 1;
    std::vector<ulong32> first(std::size_t(ni * nj) + 1, 0);
    auto binOf = [&](long long i, long long j) { return std::size_t((i - i0) * nj + (j - j0)); };
    auto eachBin = [&](ulong32 t, auto&& f) {
        const point3f &A = P[tris[t]], &B = P[tris[t + 1]], &C = P[tris[t + 2]];
        for (long long i = at(std::min({A.x, B.x, C.x})); i <= at(std::max({A.x, B.x, C.x})); ++i)
            for (long long j = at(std::min({A.z, B.z, C.z})); j <= at(std::max({A.z, B.z, C.z})); ++j)
                f(binOf(i, j));
    };
    for (ulong32 t = 0; t < tris.size(); t += 3) eachBin(t, [&](std::size_t b) { ++first[b + 1]; });
    for (std::size_t b = 1; b < first.size(); ++b) first[b] += first[b - 1];
    std::vector<ulong32> binned(first.back()), fill(first.begin(), first.end() - 1);
    for (ulong32 t = 0; t < tris.size(); t += 3) eachBin(t, [&](std::size_t b) { binned[fill[b]++] = t; });
    auto inRange = [&](long long i, long long j) { return i >= i0 && j >= j0 && i - i0 < ni && j - j0 < nj; };
    // Each triangle's extent seen along Y, widened by a margin far above
    // rounding: a point or an edge that misses it cannot touch the triangle,
    // so the exact tests below run only where they can succeed.
    const float margin = float(1e-4 * size);
    struct extent {
        float x0, x1, z0, z1;
    };
    std::vector<extent> ext(tris.size() / 3);
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        const point3f &A = P[tris[t]], &B = P[tris[t + 1]], &C = P[tris[t + 2]];
        ext[t / 3] = {std::min({A.x, B.x, C.x}) - margin, std::max({A.x, B.x, C.x}) + margin,
                      std::min({A.z, B.z, C.z}) - margin, std::max({A.z, B.z, C.z}) + margin};
    }

    for (ulong32 v = 0; v < a.p.size(); ++v) {
        if (!a.used[v]) continue;
        const point3f& q = a.p[v];
        const long long bi = at(q.x), bj = at(q.z);
        if (!inRange(bi, bj)) continue;
        const std::size_t b = binOf(bi, bj);
        for (ulong32 k = first[b]; k < first[b + 1]; ++k) {
            const ulong32 t = binned[k];
            const extent& e = ext[t / 3];
            if (q.x < e.x0 || q.x > e.x1 || q.z < e.z0 || q.z > e.z1) continue;
            double s, r;
            if (barycentric(P[tris[t]], P[tris[t + 1]], P[tris[t + 2]], q.x, q.z, s, r) < -1e-9) continue;
            const double plane = (1 - s - r) * P[tris[t]].y + s * P[tris[t + 1]].y + r * P[tris[t + 2]].y;
            const double deficit = double(q.y) + offset - plane;
            if (deficit > 0) {
                const ulong32 c[3] = {tris[t], tris[t + 1], tris[t + 2]};
                const double b3[3] = {1 - s - r, s, r};
                raiseCorners(P, free, c, b3, double(q.y) + offset, deficit);
            }
        }
    }
    for (const auto& [A, B] : a.edges) {
        const point3f &PA = a.p[A], &PB = a.p[B];
        const float ex0 = std::min(PA.x, PB.x), ex1 = std::max(PA.x, PB.x);
        const float ez0 = std::min(PA.z, PB.z), ez1 = std::max(PA.z, PB.z);
        for (long long i = at(std::min(PA.x, PB.x)); i <= at(std::max(PA.x, PB.x)); ++i)
            for (long long j = at(std::min(PA.z, PB.z)); j <= at(std::max(PA.z, PB.z)); ++j) {
                if (!inRange(i, j)) continue;
                const std::size_t b = binOf(i, j);
                for (ulong32 k = first[b]; k < first[b + 1]; ++k) {
                    const ulong32 kt = binned[k];
                    const extent& te = ext[kt / 3];
                    if (ex1 < te.x0 || ex0 > te.x1 || ez1 < te.z0 || ez0 > te.z1) continue;
                    for (int ke = 0; ke < 3; ++ke) {
                        const ulong32 C = tris[kt + ke], D = tris[kt + (ke + 1) % 3];
                        const double ex = PB.x - PA.x, ez = PB.z - PA.z;
                        const double fx = P[D].x - P[C].x, fz = P[D].z - P[C].z;
                        const double den = ex * fz - ez * fx;
                        if (std::abs(den) < 1e-14) continue;
                        const double gx = P[C].x - PA.x, gz = P[C].z - PA.z;
                        const double s = (gx * fz - gz * fx) / den, r = (gx * ez - gz * ex) / den;
                        if (s <= 0 || s >= 1 || r < 0 || r > 1) continue;
                        const double y = PA.y + s * (double(PB.y) - PA.y);
                        const double deficit = y + offset - ((1 - r) * P[C].y + r * P[D].y);
                        if (deficit > 0) {
                            const ulong32 c[2] = {C, D};
                            const double b[2] = {1 - r, r};
                            raiseCorners(P, free, c, b, y + offset, deficit);
                        }
                    }
                }
            }
    }
}

bool validDir(const point3f& d)
{
    return std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) && d.lengthSquared() > 0;
}

} // namespace

float envelopeGridStep(const MESH::EDITING::editMeshNode& in, const point3f& dir, float facesPerInputFace,
                       float minStep, float maxStep)
{
    alignedMesh a;
    if (!validDir(dir) || !align(*in.getEditMesh(), dir, a)) return maxStep;
    // Area seen from along Y: the up-facing faces cover the footprint once
    // where the mesh has no overhang.
    double area = 0;
    for (std::size_t t = 0; t < a.tris.size(); t += 3) {
        const point3f& p0 = a.p[a.tris[t]];
        const point3f b = a.p[a.tris[t + 1]] - p0, c = a.p[a.tris[t + 2]] - p0;
        const double up = 0.5 * (double(b.z) * c.x - double(b.x) * c.z);
        if (up > 0) area += up;
    }
    const double faces = double(in.getEditMesh()->liveFn()) * facesPerInputFace;
    if (!(area > 0) || !(faces > 0)) return maxStep;
    // Two triangles per cell.
    const double h = std::sqrt(2.0 * area / faces);
    return float(std::clamp(h, double(minStep), double(maxStep)));
}

bool envelopeGrid(const MESH::EDITING::editMeshNode& in, const point3f& dir, float step, float offset,
                  MESH::EDITING::editMeshNode& out, envelopeGridStats* stats, ulong32 maxFaces)
{
    if (!(step > 0) || !std::isfinite(step) || !validDir(dir) || !std::isfinite(offset)) return false;
    alignedMesh a;
    if (!align(*in.getEditMesh(), dir, a)) return false;
    uniqueEdges(a);
    const auto qBack = MATH::quaternion<float>::align(point3f(0, 1, 0), dir);

    float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX, floorY = minX;
    for (ulong32 v = 0; v < a.p.size(); ++v) {
        if (!a.used[v]) continue;
        minX = std::min(minX, a.p[v].x);
        maxX = std::max(maxX, a.p[v].x);
        minZ = std::min(minZ, a.p[v].z);
        maxZ = std::max(maxZ, a.p[v].z);
        floorY = std::min(floorY, a.p[v].y);
    }
    const double h = step;
    const double cx = std::ceil((double(maxX) - minX) / h), cz = std::ceil((double(maxZ) - minZ) / h);
    if (cx + 5 > 8192 || cz + 5 > 8192 || (cx + 5) * (cz + 5) > 64.0e6) return false;
    // Two spacings of room on each side: the footprint's cells, then the
    // ring that drops to the floor.
    const int nx = int(cx) + 5, nz = int(cz) + 5;
    const double x0 = double(minX) - 2 * h, z0 = double(minZ) - 2 * h;
    auto node = [&](int i, int j) { return std::size_t(i) * nz + j; };
    auto cell = [&](int i, int j) { return std::size_t(i) * (nz - 1) + j; };
    const float none = -std::numeric_limits<float>::infinity();
    std::vector<float> height(std::size_t(nx) * nz, none);
    std::vector<std::uint8_t> onMesh(height.size(), 0), lifted(height.size(), 0);
    std::vector<std::uint8_t> usedCell(std::size_t(nx - 1) * (nz - 1), 0);

    // Grid coordinates of the aligned vertices.
    std::vector<double> gu(a.p.size()), gw(a.p.size());
    for (ulong32 v = 0; v < a.p.size(); ++v) {
        if (!a.used[v]) continue;
        gu[v] = (double(a.p[v].x) - x0) / h;
        gw[v] = (double(a.p[v].z) - z0) / h;
    }
    auto clampCell = [&](double u, double w, int& i, int& j) {
        i = std::clamp(int(std::floor(u)), 0, nx - 2);
        j = std::clamp(int(std::floor(w)), 0, nz - 2);
    };

    // 1. The envelope's height at every node a face covers.
    for (std::size_t t = 0; t < a.tris.size(); t += 3) {
        const ulong32 A = a.tris[t], B = a.tris[t + 1], C = a.tris[t + 2];
        const double au = gu[A], aw = gw[A], bu = gu[B] - au, bw = gw[B] - aw, cu = gu[C] - au, cw = gw[C] - aw;
        const double det = bu * cw - cu * bw;
        if (std::abs(det) < 1e-12) continue; // seen edge-on: its edges do the work
        const int i0 = std::max(0, int(std::ceil(std::min({au, gu[B], gu[C]}))));
        const int i1 = std::min(nx - 1, int(std::floor(std::max({au, gu[B], gu[C]}))));
        const int j0 = std::max(0, int(std::ceil(std::min({aw, gw[B], gw[C]}))));
        const int j1 = std::min(nz - 1, int(std::floor(std::max({aw, gw[B], gw[C]}))));
        const double ya = a.p[A].y, yb = a.p[B].y - ya, yc = a.p[C].y - ya;
        constexpr double eps = 1e-9;
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const double du = i - au, dw = j - aw;
                const double s = (du * cw - cu * dw) / det, r = (bu * dw - du * bw) / det;
                if (s < -eps || r < -eps || s + r > 1 + eps) continue;
                float& hn = height[node(i, j)];
                hn = std::max(hn, float(ya + s * yb + r * yc));
                onMesh[node(i, j)] = 1;
            }
    }
    // Nodes beside the mesh start on the floor; they may be lifted freely.
    for (std::size_t n = 0; n < height.size(); ++n)
        if (!onMesh[n]) height[n] = floorY;

    // 2. Lift the grid triangles over the points where the mesh can rise
    // above them. Cell (i, j) is cut along its diagonal from (i, j) to
    // (i + 1, j + 1).
    auto lift = [&](double u, double w, float y) {
        int i, j;
        clampCell(u, w, i, j);
        const double fu = std::clamp(u - i, 0.0, 1.0), fw = std::clamp(w - j, 0.0, 1.0);
        std::size_t c[3];
        double b[3];
        c[0] = node(i, j);
        c[1] = node(i + 1, j + 1);
        if (fu >= fw) {
            c[2] = node(i + 1, j);
            b[0] = 1 - fu, b[1] = fw, b[2] = fu - fw;
        } else {
            c[2] = node(i, j + 1);
            b[0] = 1 - fw, b[1] = fu, b[2] = fw - fu;
        }
        const double plane = b[0] * height[c[0]] + b[1] * height[c[1]] + b[2] * height[c[2]];
        const double deficit = double(y) - plane;
        if (!(deficit > 0)) return;
        // Nodes beside the mesh take the lift first, up to the point's
        // height (a wall hangs straight down from its top); what is left
        // raises all three corners alike.
        double r[3] = {0, 0, 0}, gained = 0;
        for (int k = 0; k < 3; ++k)
            if (!onMesh[c[k]] && b[k] > 0) {
                r[k] = std::max(0.0, double(y) - height[c[k]]);
                gained += b[k] * r[k];
            }
        const double scale = gained > deficit ? deficit / gained : 1.0;
        const double rest = gained > deficit ? 0.0 : deficit - gained;
        for (int k = 0; k < 3; ++k) {
            const double rise = r[k] * scale + rest;
            if (!(rise > 0)) continue;
            height[c[k]] = float(double(height[c[k]]) + rise);
            lifted[c[k]] = 1;
        }
    };
    for (ulong32 v = 0; v < a.p.size(); ++v) {
        if (!a.used[v]) continue;
        int i, j;
        clampCell(gu[v], gw[v], i, j);
        usedCell[cell(i, j)] = 1;
        lift(gu[v], gw[v], a.p[v].y);
    }
    // Crossings of every face edge with the grid lines u = k, w = k and the
    // diagonals u - w = k, strictly between its ends (the ends are done
    // above); once per edge, from its lower index.
    auto visitEdge = [&](ulong32 A, ulong32 B) {
        const double au = gu[A], aw = gw[A], bu = gu[B], bw = gw[B];
        const float ya = a.p[A].y, yb = a.p[B].y;
        auto at = [&](double t, int markI, int markJ, bool both, bool alongU) {
            const double u = au + (bu - au) * t, w = aw + (bw - aw) * t;
            const float y = float(ya + (double(yb) - ya) * t);
            int i, j;
            clampCell(u, w, i, j);
            if (both) {
                // On a grid line: the cells on both sides.
                const int ci = alongU ? std::clamp(markI, 0, nx - 2) : i;
                const int cj = alongU ? j : std::clamp(markJ, 0, nz - 2);
                usedCell[cell(ci, cj)] = 1;
                const int oi = alongU ? std::clamp(markI - 1, 0, nx - 2) : i;
                const int oj = alongU ? j : std::clamp(markJ - 1, 0, nz - 2);
                usedCell[cell(oi, oj)] = 1;
            } else {
                usedCell[cell(i, j)] = 1;
            }
            lift(u, w, y);
        };
        if (au != bu) {
            const int k0 = int(std::ceil(std::min(au, bu))), k1 = int(std::floor(std::max(au, bu)));
            for (int k = k0; k <= k1; ++k) {
                const double t = (k - au) / (bu - au);
                if (t > 0 && t < 1) at(t, k, 0, true, true);
            }
        }
        if (aw != bw) {
            const int k0 = int(std::ceil(std::min(aw, bw))), k1 = int(std::floor(std::max(aw, bw)));
            for (int k = k0; k <= k1; ++k) {
                const double t = (k - aw) / (bw - aw);
                if (t > 0 && t < 1) at(t, 0, k, true, false);
            }
        }
        const double da = au - aw, db = bu - bw;
        if (da != db) {
            const int k0 = int(std::ceil(std::min(da, db))), k1 = int(std::floor(std::max(da, db)));
            for (int k = k0; k <= k1; ++k) {
                const double t = (k - da) / (db - da);
                if (t > 0 && t < 1) at(t, 0, 0, false, false);
            }
        }
    };
    for (const auto& [A, B] : a.edges) visitEdge(A, B);
    // Cells wholly inside a face have covered corners.
    for (int i = 0; i + 1 < nx; ++i)
        for (int j = 0; j + 1 < nz; ++j)
            if (onMesh[node(i, j)] && onMesh[node(i + 1, j)] && onMesh[node(i, j + 1)] && onMesh[node(i + 1, j + 1)])
                usedCell[cell(i, j)] = 1;

    // 3. The used cells and the ring around them.
    std::vector<std::uint8_t> keep(usedCell.size(), 0);
    for (int i = 0; i + 1 < nx; ++i)
        for (int j = 0; j + 1 < nz; ++j) {
            if (!usedCell[cell(i, j)]) continue;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    const int ci = i + di, cj = j + dj;
                    if (ci >= 0 && cj >= 0 && ci + 1 < nx && cj + 1 < nz) keep[cell(ci, cj)] = 1;
                }
        }
    std::vector<point3f> P; // key vertices, seen with Y along the direction
    std::vector<std::uint8_t> beside; // per key vertex: not over the mesh
    std::vector<ulong32> vertexOf(height.size(), editMesh::invalid);
    ulong32 nodesOnMesh = 0, nodesLifted = 0;
    auto vertex = [&](int i, int j) {
        const std::size_t n = node(i, j);
        ulong32& id = vertexOf[n];
        if (id == editMesh::invalid) {
            const bool over = onMesh[n] || lifted[n];
            nodesOnMesh += onMesh[n];
            nodesLifted += lifted[n];
            const float y = over ? height[n] + offset : floorY;
            id = ulong32(P.size());
            P.emplace_back(float(x0 + i * h), y, float(z0 + j * h));
            beside.push_back(onMesh[n] ? 0 : 1);
        }
        return id;
    };
    std::vector<ulong32> corners;
    for (int i = 0; i + 1 < nx; ++i)
        for (int j = 0; j + 1 < nz; ++j) {
            if (!keep[cell(i, j)]) continue;
            const ulong32 p00 = vertex(i, j), p10 = vertex(i + 1, j), p11 = vertex(i + 1, j + 1),
                          p01 = vertex(i, j + 1);
            // Counter-clockwise seen from along Y.
            corners.insert(corners.end(), {p00, p11, p10, p00, p01, p11});
        }
    if (corners.empty()) return false;
    const ulong32 gridFaces = ulong32(corners.size() / 3);
    if (maxFaces > 0 && gridFaces > 0) {
        decimateHeightField(P, corners, maxFaces, std::max(0.25 * h, 0.08));
        liftOver(P, beside, corners, a, offset);
    }

    MESH::EDITING::editMeshNode grid;
    editMesh& g = *grid.getEditMesh();
    // Only the vertices the faces still use, in order.
    std::vector<ulong32> index(P.size(), editMesh::invalid);
    for (ulong32& c : corners) {
        if (index[c] == editMesh::invalid) index[c] = g.addVertex(qBack.rotate(P[c]));
        c = index[c];
    }
    g.addTriFaces(corners.data(), ulong32(corners.size() / 3));
    g.computeEdges(false);
    g.computeNormalizedFaceNormals();
    g.computeNormalizedVertexNormals();
    if (stats) {
        stats->nodesX = ulong32(nx);
        stats->nodesZ = ulong32(nz);
        stats->nodesOnMesh = nodesOnMesh;
        stats->nodesLifted = nodesLifted;
        stats->gridFaces = gridFaces;
    }
    out = std::move(grid);
    return true;
}

} // namespace NUX::CADENGINE
