// The cross-section the teeth-width page shows for a measure: the arch cut
// by the vertical plane through the measure's two contact points, seen
// along the plane's horizontal normal (z is up).
#pragma once

#include "engine_types/math/point.h"

#include <utility>
#include <vector>

namespace NUX::MESH {
class meshInterface;
}

namespace teethSection {

using point = NUX::MATH::point3<float>;

// The horizontal unit normal of the segment a–b that points towards
// `inside` (the arch's middle); (1, 0, 0) when a and b lie one above the other.
point facingNormal(const point& a, const point& b, const point& inside);

// One segment per face the plane through a and b with horizontal normal
// `normal` crosses, its ends on the face's edges. Faces that only touch the
// plane at a vertex give nothing.
std::vector<std::pair<point, point>> cut(const NUX::MESH::meshInterface& mesh, const point& a, const point& normal);

} // namespace teethSection
