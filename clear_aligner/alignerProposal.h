// What the aligner page proposes on an arch that has no lines yet: the
// insertion direction from the arch itself, a first trim line along the
// gingiva border and the seed on the occlusal side.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"

#include <vector>

namespace NUX::CLEAR_ALIGNER {

// The direction in which the aligner goes onto the arch, from the crown
// margins (one closed loop per tooth): across the plane that fits the
// margins best, towards the side where a line from a loop's centre meets
// the crown sooner (the occlusal side lies on the other side). `fallback`
// when the margins span no plane.
MATH::point3<float> insertionDirectionOf(const MESH::EDITING::editMeshNode& model,
                                          const std::vector<std::vector<MATH::point3<float>>>& margins,
                                          const MATH::point3<float>& fallback);

// A closed trim line `clearance` mm beyond the deepest of the crown margins
// (seen along direction), cut from the model by the plane across direction
// there, about one control point every `spacing` mm (the longest cut chain).
// Empty when the plane misses the model.
MESH::EDITING::MODIFIER::polylineDescriptor proposeTrimLine(const MESH::EDITING::editMeshNode& model,
                                                            const MATH::point3<float>& direction,
                                                            const std::vector<std::vector<MATH::point3<float>>>& margins,
                                                            float clearance = 0.7f, float spacing = 1.5f);

// The face furthest against direction (the occlusal top): the aligner's
// seed. ~0u for a mesh without faces.
unsigned seedFaceOf(const MESH::EDITING::editMeshNode& model, const MATH::point3<float>& direction);

} // namespace NUX::CLEAR_ALIGNER
