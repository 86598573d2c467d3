#include "framework_types/cad/millCompensation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace NUX::CADENGINE {

namespace {

// Vertices hashed into cubes of the given size.
class vertexGrid {
public:
    vertexGrid(const MESH::editMesh& mesh, float cell) : cell_(cell)
    {
        for (ulong32 v = 0; v < mesh.vn(); ++v)
            if (!mesh.isVertDeleted(v))
                cells_[key(mesh.vPos(v))].push_back(v);
    }
    template <typename F>
    void around(const MATH::point3<float>& p, F&& f) const
    {
        const long long cx = coord(p.x), cy = coord(p.y), cz = coord(p.z);
        for (long long x = cx - 1; x <= cx + 1; ++x)
            for (long long y = cy - 1; y <= cy + 1; ++y)
                for (long long z = cz - 1; z <= cz + 1; ++z)
                    if (auto it = cells_.find(pack(x, y, z)); it != cells_.end())
                        for (ulong32 v : it->second)
                            f(v);
    }

private:
    long long coord(float a) const { return static_cast<long long>(std::floor(a / cell_)); }
    static long long pack(long long x, long long y, long long z)
    {
        return ((x & 0x1FFFFF) << 42) | ((y & 0x1FFFFF) << 21) | (z & 0x1FFFFF);
    }
    long long key(const MATH::point3<float>& p) const { return pack(coord(p.x), coord(p.y), coord(p.z)); }

    float cell_;
    std::unordered_map<long long, std::vector<ulong32>> cells_;
};

} // namespace

bool millCompensation::compensate(const MESH::EDITING::editMeshNode& mesh, float toolSize,
                                  std::vector<MATH::point3<float>>& positions, std::vector<std::uint8_t>& flags) const
{
    positions.clear();
    flags.clear();
    if (!(toolSize > 0.0f) || !std::isfinite(toolSize) || mesh.getEditMesh()->liveFn() == 0)
        return false;
    MESH::EDITING::editMeshNode work(mesh);
    if (!work.hasVN())
        work.computeVertexFaceNormalizedNormals(true);
    MESH::editMesh& m = *work.getEditMesh();
    const float r = 0.5f * toolSize;
    flags.assign(m.vn(), 0);

    // The tool ball touching the surface at a vertex from the die's side has
    // its centre r behind the vertex along the normal. Where the die is
    // narrower than the ball (a ridge, a cusp, a thin wall), the ball sticks
    // out of it, and the surface vertices inside the ball mark where: each
    // is moved out along its own normal to the ball's sphere, so that the
    // cavity holds the ball. A vertex inside another's ball ends up inside
    // the widened die, so its own ball need not fit: only the balls of
    // vertices that stay on the surface move others (at a ridge, the ridge
    // vertices' balls round it; its flanks' balls would bulge it out much
    // farther). A vertex inside several balls goes to the farthest sphere.
    // Further passes with the new normals take what the first one left.
    const float eps = 1e-4f * r;
    for (int pass = 0; pass < 3; ++pass) {
        const vertexGrid grid(m, 2.0f * r);
        std::vector<MATH::point3<float>> unit(m.vn());
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (m.isVertDeleted(v))
                continue;
            const MATH::point3<float> n = m.vNor(v);
            const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (len > 0.5f)
                unit[v] = n * (1.0f / len);
        }
        struct hit {
            ulong32 ball, vertex;
            float depth;
        };
        std::vector<hit> hits;
        std::vector<std::uint8_t> covered(m.vn(), 0);
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (m.isVertDeleted(v) || unit[v] == MATH::point3<float>())
                continue;
            const MATH::point3<float> centre = m.vPos(v) - unit[v] * r;
            grid.around(centre, [&](ulong32 q) {
                if (q == v || unit[q] == MATH::point3<float>())
                    return;
                const MATH::point3<float> d = m.vPos(q) - centre;
                const float inside = r * r - (d.x * d.x + d.y * d.y + d.z * d.z);
                if (inside <= 2.0f * eps * r)
                    return;
                // The exit of the ray q + s n(q) through the sphere.
                const float b = d.x * unit[q].x + d.y * unit[q].y + d.z * unit[q].z;
                hits.push_back({v, q, -b + std::sqrt(b * b + inside)});
                covered[q] = 1;
            });
        }
        std::vector<float> depth(m.vn(), 0.0f);
        bool any = false;
        for (const hit& h : hits)
            if (!covered[h.ball]) {
                depth[h.vertex] = std::max(depth[h.vertex], h.depth);
                any = true;
            }
        // Balls that only cover one another (a sliver): all of them count.
        if (!any)
            for (const hit& h : hits)
                depth[h.vertex] = std::max(depth[h.vertex], h.depth);
        bool moved = false;
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (depth[v] > eps) {
                m.vPos(v) += unit[v] * depth[v];
                flags[v] = 1;
                moved = true;
            }
        if (!moved)
            break;
        m.computeNormals(true);
    }
    positions.resize(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v)
        positions[v] = m.isVertDeleted(v) ? mesh.getEditMesh()->vPos(v) : m.vPos(v);
    return true;
}

} // namespace NUX::CADENGINE
