// Value types shared by the mesh classes: the point type of the math layer,
// the 4-byte vertex colour and the mesh's axis-aligned box.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine_types/math/point.h"

namespace NUX::MESH {

using point3f = MATH::point3<float>;

// One vertex colour: red, green, blue, alpha bytes.
struct vertexColor {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    bool operator==(const vertexColor&) const = default;
};

// Axis-aligned box of a mesh; empty until a point is added.
struct meshBox {
    point3f min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max()};
    point3f max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                -std::numeric_limits<float>::max()};
    bool isEmpty() const { return min.x > max.x; }
    void add(const point3f& p)
    {
        for (int c = 0; c < 3; ++c) {
            min[c] = std::fmin(min[c], p[c]);
            max[c] = std::fmax(max[c], p[c]);
        }
    }
    bool operator==(const meshBox& o) const { return min == o.min && max == o.max; }
};

} // namespace NUX::MESH
