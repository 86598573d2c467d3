// Cutting a die along its margin line into the crown bottom: the surface
// of the die inside the margin, on which the restoration will sit.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"

namespace NUX::CADENGINE {

// crownBottom := the faces of `die` enclosed by the closed margin line (the
// smaller side of the loop of die edges through the line's points, joined
// by shortest edge paths), with the vertices they use. The die is not
// changed (its adjacency is built when stale). False, crownBottom left as
// it was, when the line has fewer than three points, does not lie on one
// piece of the die or does not separate it.
bool trimming(const MESH::EDITING::MODIFIER::polylineDescriptor& margin, MESH::EDITING::editMeshNode& die,
              MESH::EDITING::editMeshNode& crownBottom, bool closed);

} // namespace NUX::CADENGINE
