#include "cadengine/envelopeGrid.h"

#include "engine_types/math/quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
};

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
                  MESH::EDITING::editMeshNode& out, envelopeGridStats* stats)
{
    if (!(step > 0) || !std::isfinite(step) || !validDir(dir) || !std::isfinite(offset)) return false;
    alignedMesh a;
    if (!align(*in.getEditMesh(), dir, a)) return false;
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
    // above); once per face, always from the lower index, so that both faces
    // of an edge find the same points.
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
    for (std::size_t t = 0; t < a.tris.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            const ulong32 A = a.tris[t + e], B = a.tris[t + (e + 1) % 3];
            if (A < B) visitEdge(A, B);
            else visitEdge(B, A);
        }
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
    MESH::EDITING::editMeshNode grid;
    editMesh& g = *grid.getEditMesh();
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
            id = g.addVertex(qBack.rotate(point3f(float(x0 + i * h), y, float(z0 + j * h))));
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
    g.addTriFaces(corners.data(), ulong32(corners.size() / 3));
    g.computeEdges(false);
    g.computeNormalizedFaceNormals();
    g.computeNormalizedVertexNormals();
    if (stats) {
        stats->nodesX = ulong32(nx);
        stats->nodesZ = ulong32(nz);
        stats->nodesOnMesh = nodesOnMesh;
        stats->nodesLifted = nodesLifted;
    }
    out = std::move(grid);
    return true;
}

} // namespace NUX::CADENGINE
