// Grid approximation of a mesh seen along a direction: a regular quad grid
// in the plane across the direction lying on or above the mesh's upper
// envelope, with a skirt that drops to the mesh's lowest level around it.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::CADENGINE {

// Replaces `out` with the grid approximation of the live faces of `in` along
// `dir` (any length). The grid spacing is `relativeStep` times the larger
// extent of the mesh across `dir`. A node next to a cell over the mesh takes
// the largest height along `dir` of the mesh over its four cells, so every
// point of the mesh lies on or below the grid; the nodes around those take
// the mesh's lowest height. Cells with a corner of the first kind are kept,
// as quads whose corners run counter-clockwise seen from along `dir` (normal
// along `dir`). Every line along `dir` through the footprint crosses the
// result once. False (out unchanged) when `in`
// has no live face, `dir` is zero or not finite, the step is not positive or
// the grid would exceed 4096 nodes a side. The progress sink may be null.
bool projectGridOnMesh(const MESH::EDITING::editMeshNode& in, const MESH::point3f& dir, float relativeStep,
                       MESH::EDITING::editMeshNode& out, SYSTEM::callBack* progress);

} // namespace NUX::CADENGINE
