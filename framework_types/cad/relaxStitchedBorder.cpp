/*
 * Snaps the listed vertices of a mesh to the nearest point of a reference surface and leaves those
 * beyond reach where they are. The live border positions are gathered first, facesNear copies the
 * reference faces close to them into a small mesh, and the closest-point search runs on that copy.
 * Both stages have to use the same reach, or a face in range could be missing from the copy.
 */
#include "framework_types/cad/relaxStitchedBorder.h"

#include "engine_types/mesh/algo/meshDistance.h"

#include <algorithm>
#include <cmath>

namespace NUX::CADENGINE {

namespace {

// The live faces of `m` whose box lies within `reach` of one of the points:
// every face with a point within `reach` of one of them is among these. The
// points are sorted into a grid of cells of side `reach`.
MESH::editMesh facesNear(const MESH::editMesh& m, const std::vector<MESH::point3f>& points, float reach)
{
    MESH::editMesh out;
    if (points.empty()) return out;
    MESH::meshBox box;
    for (const auto& p : points) box.add(p);
    const MESH::point3f lo = box.min - MESH::point3f(reach, reach, reach);
    int dims[3];
    // The origin lies one reach below the lowest point and the count leaves a spare cell above.
    // For points from 0 to 2.5 with reach 1 there are 5 cells, and the points fall in cells 1 to
    // 3.
    for (int c = 0; c < 3; ++c) dims[c] = int(std::floor((box.max[c] - lo[c]) / reach)) + 2;
    const std::size_t cells = std::size_t(dims[0]) * dims[1] * dims[2];
    auto cellIndex = [&](int x, int y, int z) { return (std::size_t(z) * dims[1] + y) * dims[0] + x; };
    auto cellOf = [&](const MESH::point3f& p) {
        int i[3];
        for (int c = 0; c < 3; ++c) i[c] = std::clamp(int(std::floor((p[c] - lo[c]) / reach)), 0, dims[c] - 1);
        return cellIndex(i[0], i[1], i[2]);
    };
    // A counting sort: counts go in one slot late, so the running sum makes start[c] to start[c +
    // 1] the range of cell c in items. The separate fill cursors leave start intact.
    std::vector<ulong32> start(cells + 1, 0), items(points.size());
    for (const auto& p : points) ++start[cellOf(p) + 1];
    for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
    {
        std::vector<ulong32> fill(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < points.size(); ++k) items[fill[cellOf(points[k])]++] = ulong32(k);
    }
    const float reach2 = reach * reach;
    // Distance to the box never exceeds distance to the face inside it, so no face in reach is
    // lost, though some farther ones are kept.
    auto boxDistance2 = [](const MESH::meshBox& b, const MESH::point3f& p) {
        float d = 0;
        for (int c = 0; c < 3; ++c) {
            const float e = std::max({b.min[c] - p[c], 0.0f, p[c] - b.max[c]});
            d += e * e;
        }
        return d;
    };
    std::vector<ulong32> map(m.vn(), MESH::editMesh::invalid), corners;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        MESH::meshBox fb;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) fb.add(m.vPos(m.F2V(f, i)));
        int a[3], b[3];
        bool outside = false;
        for (int c = 0; c < 3 && !outside; ++c) {
            // The range of cells that the box, widened by reach, overlaps on this axis; a box
            // entirely beyond the grid is skipped.
            const float l = std::floor((fb.min[c] - reach - lo[c]) / reach), h = std::floor((fb.max[c] + reach - lo[c]) / reach);
            outside = h < 0 || l > float(dims[c] - 1);
            a[c] = int(std::max(0.0f, l));
            b[c] = int(std::min(float(dims[c] - 1), h));
        }
        bool near = false;
        for (int z = a[2]; z <= b[2] && !outside && !near; ++z)
            for (int y = a[1]; y <= b[1] && !near; ++y)
                for (int x = a[0]; x <= b[0] && !near; ++x) {
                    const std::size_t c = cellIndex(x, y, z);
                    for (ulong32 k = start[c]; k < start[c + 1] && !near; ++k)
                        near = boxDistance2(fb, points[items[k]]) <= reach2;
                }
        if (!near) continue;
        corners.clear();
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            const ulong32 v = m.F2V(f, i);
            // Each vertex is copied on first use, so faces that share a corner still share it in
            // the copy.
            if (map[v] == MESH::editMesh::invalid) map[v] = out.addVertex(m.vPos(v));
            corners.push_back(map[v]);
        }
        out.addFace(corners.data(), ulong32(corners.size()));
    }
    return out;
}

} // namespace

std::uint32_t relaxStitchedBorder(const MESH::EDITING::editMeshNode& reference, std::vector<std::uint32_t>& border,
                                  MESH::EDITING::editMeshNode& mesh)
{
    constexpr float reach = 1.0f;
    MESH::editMesh& m = *mesh.getEditMesh();
    // Only the reference faces near the border can be within reach of it:
    // the search tree is built over those alone.
    std::vector<MESH::point3f> points;
    for (std::uint32_t v : border)
        if (v < m.vn() && !m.isVertDeleted(v)) points.push_back(m.vPos(v));
    const MESH::editMesh near = facesNear(*reference.getEditMesh(), points, reach);
    const MESH::ALGO::DISTANCE::meshDistance surface(near);
    if (surface.isEmpty()) return 0;
    std::uint32_t moved = 0;
    for (std::uint32_t v : border) {
        if (v >= m.vn() || m.isVertDeleted(v)) continue;
        MESH::point3f closest;
        ulong32 face = 0;
        if (!surface.closestPoint(m.vPos(v), closest, face)) continue;
        // Needed because the copy also holds faces beyond reach, and because a closest point
        // farther than that may not be the true one on the whole reference.
        if (closest.distanceSquared(m.vPos(v)) > reach * reach) continue;
        if (closest != m.vPos(v)) ++moved;
        m.vPos(v) = closest;
    }
    return moved;
}

} // namespace NUX::CADENGINE
