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
    const MESH::editMesh& m = *work.getEditMesh();
    const float r = 0.5f * toolSize;
    const vertexGrid grid(m, 2.0f * r);

    positions.resize(m.vn());
    flags.assign(m.vn(), 0);
    for (ulong32 v = 0; v < m.vn(); ++v) {
        positions[v] = m.vPos(v);
        if (m.isVertDeleted(v))
            continue;
        const MATH::point3<float> n = m.vNor(v);
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(len > 0.5f))
            continue;
        // The tool ball touching the surface at v from the die's side.
        const MATH::point3<float> centre = m.vPos(v) - n * (r / len);
        float depth = 0.0f;
        grid.around(centre, [&](ulong32 q) {
            const MATH::point3<float> d = m.vPos(q) - centre;
            const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            depth = std::max(depth, r - dist);
        });
        // Round-off of a flat neighbourhood is no corner.
        if (depth > 1e-4f * r) {
            positions[v] = m.vPos(v) + n * (depth / len);
            flags[v] = 1;
        }
    }
    return true;
}

} // namespace NUX::CADENGINE
