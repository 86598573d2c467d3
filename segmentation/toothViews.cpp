#include "segmentation/toothViews.h"

#include "engine_types/gui/sceneView.h"

#include <algorithm>
#include <cmath>

using point = NUX::MATH::point3<float>;

namespace {
constexpr float halfPi = 1.57079632679f;
// The view's own limit on its elevation.
constexpr float pitchLimit = 1.5f;
} // namespace

void viewToothOcclusal(NUX::GUI::sceneView& view, unsigned int jaw, const point& centre, float radius)
{
    view.frame(centre, radius);
    // The eye sits on the crowns' side: -y for the upper jaw, +y for the lower.
    view.yaw = jaw == 0 ? 0.0f : 2.0f * halfPi;
    view.pitch = 0.0f;
}

void viewToothFromSide(NUX::GUI::sceneView& view, const point& centre, float radius, const point& towardsEye)
{
    view.frame(centre, radius);
    point e(towardsEye.x, 0.0f, towardsEye.z);
    if (e.length() < 1e-6f)
        e = point(-1.0f, 0.0f, 0.0f);
    e = e.normalized();
    // The eye offset of the view is (sin yaw cos pitch, -cos yaw cos pitch,
    // sin pitch): with no y part, yaw is a quarter turn either way.
    view.yaw = e.x >= 0.0f ? halfPi : -halfPi;
    view.pitch = std::clamp(std::asin(std::clamp(e.z, -1.0f, 1.0f)), -pitchLimit, pitchLimit);
}

point viewEyeDirection(const NUX::GUI::sceneView& view)
{
    return view.eyeDirection();
}
