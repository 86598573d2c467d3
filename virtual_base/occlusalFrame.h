// Where a case's bases stand: the placement from the base computation's own
// coordinates (z from the lower arch towards the upper one, the occlusal
// plane through the origin, y towards the front) into the case's frame.
// A case keeps its scans' frame (z up) or, once its arches went through the
// separation's alignment, the jaw frame (y up, z towards the back): the
// bases must stand under the arches in either.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"

namespace NUX::MESH::EDITING {
class editMeshNode;
}

namespace NUX::ORTHOENGINE {

// The case's vertical, from the lower arch towards the upper one: the
// direction from the lower arch's centre to the upper's, and from each
// arch's open border (its gum side) towards its crowns, summed. Within 20
// degrees of an axis of the case's frame it is that axis (the frames the
// program works in are aligned with it). +z without arches or when the
// estimate gives no direction. Either arch may be null.
MATH::point3<float> caseVertical(const MESH::EDITING::editMeshNode* upper, const MESH::EDITING::editMeshNode* lower);

// The least rotation that turns +z onto the unit `vertical` (row vectors:
// world = base * M; rows are the images of the base axes). For an axis it
// is exact: its entries are 0 and +-1. Nothing moves: in both frames the
// program works in, the occlusal plane runs through the origin and the
// arch's middle lies on the plane x = 0.
MATH::matrix4<float> baseFrameAlong(const MATH::point3<float>& vertical);

// baseFrameAlong(caseVertical(upper, lower)).
MATH::matrix4<float> occlusalBaseFrame(const MESH::EDITING::editMeshNode* upper,
                                       const MESH::EDITING::editMeshNode* lower);

} // namespace NUX::ORTHOENGINE
