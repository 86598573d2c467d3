// Value types shared by the mesh classes: the point type of the math layer,
// the 4-byte vertex colour and the mesh's axis-aligned box.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if __has_include("engine_types/math/point.h")
#include "engine_types/math/point.h"
#else
// Bridge until the math layer is present in this build: the same members and
// operators the mesh code uses, nothing more.
namespace NUX::MATH {
template <typename T>
class point3 {
public:
    T x{}, y{}, z{};
    point3() = default;
    point3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    point3 operator+(const point3& o) const { return {T(x + o.x), T(y + o.y), T(z + o.z)}; }
    point3 operator-(const point3& o) const { return {T(x - o.x), T(y - o.y), T(z - o.z)}; }
    point3 operator*(T s) const { return {T(x * s), T(y * s), T(z * s)}; }
    point3 operator/(T s) const { return {T(x / s), T(y / s), T(z / s)}; }
    point3& operator+=(const point3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    point3& operator-=(const point3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    point3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    point3& operator/=(T s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const point3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const point3& o) const { return !(*this == o); }
    T dot(const point3& o) const { return x * o.x + y * o.y + z * o.z; }
    point3 cross(const point3& o) const { return {T(y * o.z - z * o.y), T(z * o.x - x * o.z), T(x * o.y - y * o.x)}; }
    T lengthSquared() const { return dot(*this); }
    T length() const { return T(std::sqrt(double(lengthSquared()))); }
    T distance(const point3& o) const { return (*this - o).length(); }
};
} // namespace NUX::MATH
#endif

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
