// Drill compensation of a crown's inner surface: a milling tool of diameter
// D cannot follow the die into corners sharper than its radius, so the
// milled cavity is rounded there and would not seat on the die. The
// compensation moves every surface point whose tool ball (radius D/2,
// tangent to the surface on the die side) would cut into the die outward,
// along its normal, by that depth, so that the cavity clears the die.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

class millCompensation {
public:
    // positions := one position per vertex slot of mesh (the compensated one,
    // or the vertex's own); flags := one byte per vertex slot, non-zero where
    // the vertex moved. The normals are the mesh's vertex normals (computed
    // on a copy when the mesh has none), pointing away from the die's
    // material. False (outputs emptied) without live faces or for a tool
    // size that is not a positive number; the mesh is not changed.
    bool compensate(const MESH::EDITING::editMeshNode& mesh, float toolSize, std::vector<MATH::point3<float>>& positions,
                    std::vector<std::uint8_t>& flags) const;
    // The same without the flags.
    bool compensate(const MESH::EDITING::editMeshNode& mesh, float toolSize,
                    std::vector<MATH::point3<float>>& positions) const
    {
        std::vector<std::uint8_t> flags;
        return compensate(mesh, toolSize, positions, flags);
    }
};

} // namespace NUX::CADENGINE
