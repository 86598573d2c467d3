/*
 * Builds a stepped height field that covers a mesh seen along a direction. The mesh is turned so
 * that the direction becomes +Y, and each grid cell in the XZ plane records the highest mesh point
 * over it. Nodes take the maximum of their neighbouring cells, and quads are laid over them with a
 * skirt down to the mesh's lowest level. Vertices are turned back as they are added, and the
 * output is replaced only on success.
 */
#include "cadengine/gridProjection.h"

#include "engine_types/math/quaternion.h"
#include "engine_types/system/callBack.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace NUX::CADENGINE {

using MESH::point3f;

bool projectGridOnMesh(const MESH::EDITING::editMeshNode& in, const point3f& dir, float relativeStep,
                       MESH::EDITING::editMeshNode& out, SYSTEM::callBack* /*progress*/)
{
    const MESH::editMesh& m = *in.getEditMesh();
    // The negated comparison also rejects a NaN step.
    if (!(relativeStep > 0) || !std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z) ||
        dir.lengthSquared() == 0)
        return false;
    const point3f Y(0, 1, 0);
    const auto q = MATH::quaternion<float>::align(dir, Y);
    const auto qBack = MATH::quaternion<float>::align(Y, dir);

    std::vector<point3f> p(m.vn());
    // Only vertices of live faces count, so stray ones cannot widen the grid or lower the floor.
    std::vector<std::uint8_t> used(m.vn(), 0);
    bool anyFace = false;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3) continue;
        anyFace = true;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) used[m.F2V(f, i)] = 1;
    }
    if (!anyFace) return false;
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX, floorY = minX;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (!used[v]) continue;
        p[v] = q.rotate(m.vPos(v));
        // Non-finite coordinates must stop here, because the cell indices below come from casting
        // them to int.
        if (!std::isfinite(p[v].x) || !std::isfinite(p[v].y) || !std::isfinite(p[v].z)) return false;
        minX = std::min(minX, p[v].x);
        maxX = std::max(maxX, p[v].x);
        minZ = std::min(minZ, p[v].z);
        maxZ = std::max(maxZ, p[v].z);
        floorY = std::min(floorY, p[v].y);
    }
    // The step is a fraction of the larger side of the footprint. A mesh with no extent across the
    // direction gives h = 0 and is refused.
    const double h = double(relativeStep) * std::max(maxX - minX, maxZ - minZ);
    if (!(h > 0)) return false;
    const double cx = std::ceil((maxX - minX) / h), cz = std::ceil((maxZ - minZ) / h);
    // Tested on doubles, before the casts to int, so a tiny step cannot overflow them.
    if (cx + 5 > 4096 || cz + 5 > 4096) return false;
    // Nodes run two spacings beyond the mesh: one ring of cells for the
    // mesh, one for the skirt that drops to the floor.
    const int nx = int(cx) + 5, nz = int(cz) + 5;
    // With a step of 0.25 and a footprint of 8 by 3, h is 2 and the grid has 9 by 7 nodes. Along x
    // the mesh then touches cells 2 to 6, cells 1 and 7 become the skirt, and cell 0 stays empty.
    const double x0 = minX - 2 * h, z0 = minZ - 2 * h;
    // Minus infinity loses to every finite height, so it serves both as the start of each maximum
    // and as the mark for cells and nodes without mesh.
    const float none = -std::numeric_limits<float>::infinity();
    // Highest point of the mesh over each cell (the triangles clipped to it).
    std::vector<float> cellMax(std::size_t(nx - 1) * (nz - 1), none);
    auto cell = [&](int i, int j) { return std::size_t(i) * (nz - 1) + j; };
    std::vector<point3f> poly, next;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3) continue;
        const point3f& a = p[m.F2V(f, 0)];
        // Polygons are split as a fan around corner 0: five corners give (0, 1, 2), (0, 2, 3) and
        // (0, 3, 4).
        for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k) {
            const point3f& b = p[m.F2V(f, k)];
            const point3f& c = p[m.F2V(f, k + 1)];
            const int i0 = std::max(0, int(std::floor((std::min({a.x, b.x, c.x}) - x0) / h)));
            const int i1 = std::min(nx - 2, int(std::floor((std::max({a.x, b.x, c.x}) - x0) / h)));
            const int j0 = std::max(0, int(std::floor((std::min({a.z, b.z, c.z}) - z0) / h)));
            const int j1 = std::min(nz - 2, int(std::floor((std::max({a.z, b.z, c.z}) - z0) / h)));
            for (int i = i0; i <= i1; ++i)
                for (int j = j0; j <= j1; ++j) {
                    float& top = cellMax[cell(i, j)];
                    if (i0 == i1 && j0 == j1) { // the triangle lies inside the cell
                        top = std::max({top, a.y, b.y, c.y});
                        continue;
                    }
                    // Clip the triangle to the cell; the maximum of its height
                    // lies at a corner of the clipped polygon.
                    poly.assign({a, b, c});
                    // Neighbouring cells compute their common limit with the same expression, so
                    // no sliver of a triangle falls between them.
                    const float lim[4] = {float(x0 + i * h), float(x0 + (i + 1) * h), float(z0 + j * h),
                                          float(z0 + (j + 1) * h)};
                    for (int side = 0; side < 4 && !poly.empty(); ++side) {
                        const bool isX = side < 2, upper = side % 2 == 1;
                        auto inside = [&](const point3f& q) {
                            const float v = isX ? q.x : q.z;
                            return upper ? v <= lim[side] : v >= lim[side];
                        };
                        next.clear();
                        for (std::size_t e = 0; e < poly.size(); ++e) {
                            const point3f& s0 = poly[e];
                            const point3f& s1 = poly[(e + 1) % poly.size()];
                            const bool in0 = inside(s0), in1 = inside(s1);
                            if (in0) next.push_back(s0);
                            if (in0 != in1) {
                                const float v0 = isX ? s0.x : s0.z, v1 = isX ? s1.x : s1.z;
                                // The ends lie on different sides of the limit, so v1 - v0 is not
                                // zero. From 1 to 3 with the limit at 2, t is 0.5.
                                const float t = (lim[side] - v0) / (v1 - v0);
                                next.push_back(s0 + (s1 - s0) * t);
                            }
                        }
                        poly.swap(next);
                    }
                    // The polygon is empty where only the triangle's bounding box reaches the
                    // cell, and the height then stays as it was.
                    for (const point3f& q : poly) top = std::max(top, q.y);
                }
        }
    }
    // A node takes the highest point over its four cells, so that every
    // triangle of the grid lies on or above the mesh beneath it.
    std::vector<float> height(std::size_t(nx) * nz, none);
    auto node = [&](int i, int j) { return std::size_t(i) * nz + j; };
    for (int i = 0; i + 1 < nx; ++i)
        for (int j = 0; j + 1 < nz; ++j) {
            const float top = cellMax[cell(i, j)];
            if (top == none) continue;
            for (int di = 0; di < 2; ++di)
                for (int dj = 0; dj < 2; ++dj) {
                    float& hn = height[node(i + di, j + dj)];
                    // For two adjacent cells with tops 3 and 5, the nodes they share rise to 5,
                    // while the other nodes of the lower cell keep at least 3.
                    hn = std::max(hn, top);
                }
        }

    // Vertices are made on first use, so adjacent quads share them and nodes outside the skirt add
    // none.
    std::vector<ulong32> vertexOf(height.size(), MESH::editMesh::invalid);
    MESH::EDITING::editMeshNode grid;
    MESH::editMesh& g = *grid.getEditMesh();
    auto vertex = [&](int i, int j) {
        ulong32& id = vertexOf[node(i, j)];
        if (id == MESH::editMesh::invalid) {
            const float y = height[node(i, j)] == none ? floorY : height[node(i, j)];
            id = g.addVertex(qBack.rotate(point3f(float(x0 + i * h), y, float(z0 + j * h))));
        }
        return id;
    };
    // Cells over the mesh, and the skirt: cells with a corner on the mesh's
    // cells, whose other corners drop to the floor.
    for (int i = 0; i + 1 < nx; ++i)
        for (int j = 0; j + 1 < nz; ++j) {
            if (height[node(i, j)] == none && height[node(i, j + 1)] == none && height[node(i + 1, j + 1)] == none &&
                height[node(i + 1, j)] == none)
                continue;
            const ulong32 a = vertex(i, j), b = vertex(i, j + 1), c = vertex(i + 1, j + 1), d = vertex(i + 1, j);
            // Going along z first and then x makes the quad counterclockwise seen from +Y, so its
            // normal points along dir once turned back.
            g.addQuadFace(a, b, c, d);
        }
    if (g.fn() == 0) return false;
    out = std::move(grid);
    return true;
}

} // namespace NUX::CADENGINE
