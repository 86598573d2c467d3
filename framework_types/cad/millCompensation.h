// Drill compensation of a crown's inner surface: a milling tool of diameter
// D cannot follow the die into corners sharper than its radius, so the
// milled cavity is rounded there and would not seat on the die. The
// compensation widens the die where it is narrower than the tool: where no
// tool ball (radius D/2) inside the die touches a vertex, the touching ball
// that sticks out of the die least is added to it, and the vertices that
// ball covers move outward onto its sphere, so that the cavity holds the
// tool everywhere and clears the die. Vertices only ever move outward (and
// at most D); flat and wide regions stay, and balls reaching the open
// border of a cut-off die move nothing.
//
// The moves need vertices at the tool's scale where the ball sticks out: a
// die of long edges (a coarse scan, a box) first gets `refine`, which splits
// its edges there.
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
    // Splits the edges longer than a quarter of the tool radius (D/8) that
    // pass through a tool ball sticking out of the die, where the ball
    // touches a vertex from the die's side along its normal or leaning from
    // it (normals as for compensate; a split point takes the mean normal of
    // its two faces). New vertices lie on the split edges, so the surface
    // keeps its shape. Existing vertices and faces
    // keep their numbers: new vertices and faces are appended, a split face
    // keeps its slot for one half, and new faces take the split face's flags
    // and channel values (not its group). A triangle is split across its
    // longest edge only; edges of polygons, of faces marked in keptFaces
    // (one byte per face slot, non-zero: keep the face as it is) and edges
    // with more than two faces are never split. A border edge is split at its midpoint like the
    // others, so the border keeps its course and gains vertices on it.
    // Returns the number of vertices added (0 for a tool size that is not a
    // positive number or a mesh without live faces); the adjacency is
    // rebuilt when anything was split.
    ulong32 refine(MESH::EDITING::editMeshNode& mesh, float toolSize,
                   const std::vector<std::uint8_t>& keptFaces = {}) const;
};

} // namespace NUX::CADENGINE
