// The level cut shared by the plane split and the slicing: splits, in place,
// every edge of a mesh that crosses one of a set of levels along a
// coordinate axis and re-triangulates the faces around the new vertices.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

// Cuts across axis k (the last nonzero component of `axis`; 0 when none) at
// `levels`, in up to passes + 1 passes; a pass that cuts nothing ends the
// call. Only edges with both ends set in `mask` (missing entries count as 0)
// and, unless `cutBorder`, not both on the border are cut; a crossing nearer
// than relativeTolerance / |step| to an end is skipped. Within a pass an edge
// is split at one level per round, the first listed it crosses; with several
// levels, rounds repeat within the pass until one cuts nothing, so every
// crossing is split exactly once and no edge is left crossing a level. New vertices take the interpolated colour
// and flags[v] = k + 1; flags is resized to the vertex count (earlier
// entries kept, other new entries 0). A step that is zero or not finite is
// refused with one diagnostic line and nothing is cut. The adjacency is
// current afterwards.
void cutAcrossAxis(MESH::EDITING::editMeshNode& node, const std::vector<std::uint8_t>& mask,
                   const MESH::point3f& axis, float step, const std::vector<float>& levels,
                   std::vector<std::uint8_t>& flags, ulong32 passes, bool cutBorder, double relativeTolerance);

} // namespace NUX::CADENGINE
