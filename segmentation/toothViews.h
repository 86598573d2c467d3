// Camera presets that bring one tooth into the 3D view: from its occlusal
// side, or from either side across the arch. The arches of this subsystem
// stand with the jaw axis along y (crowns of the upper jaw towards -y, of the
// lower towards +y), and the view orbits about the vertical z.
#pragma once

#include "engine_types/math/point.h"

namespace NUX::GUI {
class sceneView;
}

// The view aimed at `centre`, framing a sphere of `radius`, looking along
// the crown's long axis from above the occlusal surface (jaw 0 upper, 1 lower).
void viewToothOcclusal(NUX::GUI::sceneView& view, unsigned int jaw, const NUX::MATH::point3<float>& centre,
                       float radius);

// The view aimed at `centre`, framing a sphere of `radius`, with the eye on
// the side `towardsEye` points to (projected onto the plane y = 0, so the
// view looks across the arch; a direction along y gives the view from -x).
void viewToothFromSide(NUX::GUI::sceneView& view, const NUX::MATH::point3<float>& centre, float radius,
                       const NUX::MATH::point3<float>& towardsEye);

// Where the view's eye looks from, as a unit vector from its centre.
NUX::MATH::point3<float> viewEyeDirection(const NUX::GUI::sceneView& view);
