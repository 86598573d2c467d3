// Resampling of a closed border curve before it is stitched: the points a
// stitched border will run through.
#pragma once

#include "engine_types/math/point.h"

#include <vector>

namespace NUX::CADENGINE {

// out = the closed curve (first point not repeated) with every segment,
// the closing one included, cut into equal parts no longer than `step`; the
// original points are kept, in order, and evenly spaced points are inserted
// between them. Points that repeat their predecessor (or the first point, at
// the end) are dropped, so no two consecutive points of out coincide. With a
// step that is not positive and finite, out is the curve without repeats.
// out may not be the curve itself.
void refineBorderToStitch(const std::vector<MATH::point3<float>>& curve, float step,
                          std::vector<MATH::point3<float>>& out);

} // namespace NUX::CADENGINE
