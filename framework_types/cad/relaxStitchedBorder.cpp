#include "framework_types/cad/relaxStitchedBorder.h"

#include "engine_types/mesh/algo/meshDistance.h"

namespace NUX::CADENGINE {

std::uint32_t relaxStitchedBorder(MESH::EDITING::editMeshNode& reference, std::vector<std::uint32_t>& border,
                                  MESH::EDITING::editMeshNode& mesh)
{
    constexpr float reach = 1.0f;
    const MESH::ALGO::DISTANCE::meshDistance surface(*reference.getEditMesh());
    if (surface.isEmpty()) return 0;
    MESH::editMesh& m = *mesh.getEditMesh();
    std::uint32_t moved = 0;
    for (std::uint32_t v : border) {
        if (v >= m.vn() || m.isVertDeleted(v)) continue;
        MESH::point3f closest;
        ulong32 face = 0;
        if (!surface.closestPoint(m.vPos(v), closest, face)) continue;
        if (closest.distanceSquared(m.vPos(v)) > reach * reach) continue;
        if (closest != m.vPos(v)) ++moved;
        m.vPos(v) = closest;
    }
    return moved;
}

} // namespace NUX::CADENGINE
