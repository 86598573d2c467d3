// Undercuts of a die or inner crown surface along a direction u (from the
// margin towards the occlusal side: the way the die leaves the crown) and
// their block-out. A vertex is in undercut when its outward normal faces
// against u (the surface overhangs). The block-out makes the surface
// undercut-free along u: about the axis through the centroid along u, no
// point may lie closer to the axis than the surface above it in its angular
// sector (the die swept against u), so vertices in an overhang move
// outwards to the widest cross-section above them.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

class undercutRemoval {
public:
    // flags := one byte per vertex slot, 1 for a live vertex whose normal has
    // a component below -1e-3 along u. False (flags emptied) for a zero u or
    // without live faces.
    static bool markVertexInUdercut(const MESH::EDITING::editMeshNode& mesh, const MATH::point3<float>& u,
                                    std::vector<std::uint8_t>& flags);
    // positions := one position per vertex slot, blocked out along u (a
    // vertex already on the outside of its sector keeps its position).
    // False (positions emptied) for a zero u or without live faces.
    static bool removeUndercuts(const MESH::EDITING::editMeshNode& mesh, const MATH::point3<float>& u,
                                std::vector<MATH::point3<float>>& positions);

    // Angular sectors of the block-out.
    static constexpr int sectors = 120;
};

} // namespace NUX::CADENGINE
