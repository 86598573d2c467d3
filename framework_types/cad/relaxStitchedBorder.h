// Settles a stitched border onto the surface it was drawn on: the border
// vertices laid along an outline are moved onto the reference mesh.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

// Moves every listed live vertex of `mesh` to its closest point on the live
// surface of `reference` when that point lies within 1 mesh unit: an outline
// drawn on the arch keeps to it, one drawn away from it stays as drawn.
// Indices out of range and deleted vertices are skipped; nothing moves when
// the reference has no live face. Returns the number of vertices moved. The
// reference is only read.
std::uint32_t relaxStitchedBorder(const MESH::EDITING::editMeshNode& reference, std::vector<std::uint32_t>& border,
                                  MESH::EDITING::editMeshNode& mesh);

} // namespace NUX::CADENGINE
