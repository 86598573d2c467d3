// Ray of the engine's math layer: an origin and a direction (not necessarily
// unit length); the points origin + t * direction, t >= 0.
#pragma once

#include "engine_types/math/point.h"

namespace NUX::MATH {

template <typename T>
class ray3 {
public:
    point3<T> origin{0, 0, 0};
    point3<T> direction{0, 0, 1};

    ray3() = default;
    ray3(const point3<T>& o, const point3<T>& d) : origin(o), direction(d) {}

    point3<T> at(T t) const { return origin + direction * t; }
};

} // namespace NUX::MATH
