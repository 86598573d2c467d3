/*
 * Drops repeated points from a closed curve, then walks its segments, the closing one too, and
 * writes each start point followed by evenly spaced points towards the next.
 */
#include "framework_types/cad/refineBorderToStitch.h"

#include <algorithm>
#include <cmath>

namespace NUX::CADENGINE {

void refineBorderToStitch(const std::vector<MATH::point3<float>>& curve, float step,
                          std::vector<MATH::point3<float>>& out)
{
    out.clear();
    std::vector<MATH::point3<float>> points;
    points.reserve(curve.size());
    for (const auto& p : curve)
        if (points.empty() || p != points.back()) points.push_back(p);
    while (points.size() > 1 && points.back() == points.front()) points.pop_back();
    if (!(step > 0.0f) || !std::isfinite(step) || points.size() < 2) {
        out = points;
        return;
    }
    out.reserve(points.size() * 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        const float length = (b - a).length();
        // A curve of absurd extent against its step is not cut into billions.
        const float parts = std::min(std::ceil(length / step), 1e6f);
        // A length of 2.5 with step 1 gives 3 parts, so points go in at 1/3 and 2/3. The cap above
        // also keeps the conversion within int.
        const int n = std::max(1, int(parts));
        out.push_back(a);
        for (int k = 1; k < n; ++k) out.push_back(a + (b - a) * (float(k) / float(n)));
    }
}

} // namespace NUX::CADENGINE
