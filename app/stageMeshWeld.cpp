/*
 * Joins the parts of a stage model into one surface. Border vertices are first mapped onto earlier
 * ones through a grid of cells, then the faces are rewritten, collapsed ones deleted and unused
 * vertices removed.
 */
#include "app/stageMeshWeld.h"

#include "cadengine/boundaryPairing.h"

#include <cmath>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

void weldStageBorders(NUX::MESH::EDITING::editMeshNode& node, float tolerance)
{
    auto& m = *node.getEditMesh();
    m.computeEVEF();
    std::vector<std::uint8_t> border;
    NUX::CADENGINE::markBorderVertices(node, border);
    std::vector<NUX::ulong32> to(m.vn());
    std::iota(to.begin(), to.end(), NUX::ulong32(0));
    using cell = std::tuple<long, long, long>;
    // With tolerance 0.001, x 0.0025 falls in cell 2 and a partner within reach lies in cells 1 to
    // 3, so searching the neighbouring cells suffices. The tolerance must be above zero.
    auto cellOf = [tolerance](const NUX::MATH::point3<float>& p) {
        return cell(long(std::floor(p.x / tolerance)), long(std::floor(p.y / tolerance)),
                    long(std::floor(p.z / tolerance)));
    };
    std::map<cell, std::vector<NUX::ulong32>> kept;
    for (NUX::ulong32 v = 0; v < m.vn() && v < border.size(); ++v) {
        if (!border[v])
            continue;
        const auto p = m.vPos(v);
        const auto [x, y, z] = cellOf(p);
        for (long dx = -1; dx <= 1 && to[v] == v; ++dx)
            for (long dy = -1; dy <= 1 && to[v] == v; ++dy)
                for (long dz = -1; dz <= 1 && to[v] == v; ++dz)
                    if (auto it = kept.find({x + dx, y + dy, z + dz}); it != kept.end())
                        for (NUX::ulong32 w : it->second)
                            if ((m.vPos(w) - p).length() <= tolerance) {
                                to[v] = w;
                                break;
                            }
        // Only unmapped vertices become targets, so the mapping has no chains and one lookup gives
        // the final vertex.
        if (to[v] == v)
            kept[{x, y, z}].push_back(v);
    }
    bool changed = false;
    for (NUX::ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const NUX::ulong32 n = m.F2VNUM(f);
        for (NUX::ulong32 k = 0; k < n; ++k)
            if (to[m.F2V(f, k)] != m.F2V(f, k))
                m.F2V(f, k) = to[m.F2V(f, k)], changed = true;
        // Corners 4, 9, 7 that became 4, 4, 7 enclose no area.
        for (NUX::ulong32 k = 0; k < n; ++k)
            if (m.F2V(f, k) == m.F2V(f, (k + 1) % n)) {
                m.deleteFace(f);
                break;
            }
    }
    if (!changed)
        return;
    m.removeUnReferenceVertex();
    m.compactVertices();
}
