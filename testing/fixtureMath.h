// Small vector, rotation and rigid-transform types for the synthetic fixtures.
// Kept here so the fixtures stay independent of the engine they help to test.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace NUX::fixtures {

struct vec3 {
    double x = 0, y = 0, z = 0;

    constexpr vec3() = default;
    constexpr vec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    constexpr vec3 operator+(const vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr vec3 operator-(const vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr vec3 operator-() const { return {-x, -y, -z}; }
    constexpr vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
    vec3& operator+=(const vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    vec3& operator-=(const vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    vec3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

constexpr vec3 operator*(double s, const vec3& v) { return v * s; }
constexpr double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr vec3 cross(const vec3& a, const vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const vec3& v) { return std::sqrt(dot(v, v)); }
inline double distance(const vec3& a, const vec3& b) { return length(a - b); }
// Unit vector along v; v itself when it is (nearly) zero.
inline vec3 normalized(const vec3& v)
{
    const double l = length(v);
    return l > 1e-300 ? v / l : v;
}

// Storage precision of mesh vertices: what STL and PLY files hold.
struct vec3f {
    float x = 0, y = 0, z = 0;
    constexpr vec3f() = default;
    constexpr vec3f(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    explicit vec3f(const vec3& v)
        : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z)) {}
    constexpr vec3 toDouble() const { return {x, y, z}; }
    constexpr bool operator==(const vec3f&) const = default;
};

// Row-major 3x3 matrix; columns of a rotation are the rotated axes.
struct mat3 {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    static mat3 fromColumns(const vec3& c0, const vec3& c1, const vec3& c2)
    {
        mat3 r;
        r.m = {c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z};
        return r;
    }
    // Right-handed rotation by angle (radians) about a unit axis.
    static mat3 rotation(const vec3& axis, double angle)
    {
        const vec3 a = normalized(axis);
        const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
        mat3 r;
        r.m = {t * a.x * a.x + c,       t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y,
               t * a.x * a.y + s * a.z, t * a.y * a.y + c,       t * a.y * a.z - s * a.x,
               t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c};
        return r;
    }
    double operator()(int r, int c) const { return m[r * 3 + c]; }
    vec3 column(int c) const { return {m[c], m[3 + c], m[6 + c]}; }
    vec3 operator*(const vec3& v) const
    {
        return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                m[6] * v.x + m[7] * v.y + m[8] * v.z};
    }
    mat3 operator*(const mat3& o) const
    {
        mat3 r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                r.m[i * 3 + j] = m[i * 3] * o.m[j] + m[i * 3 + 1] * o.m[3 + j] + m[i * 3 + 2] * o.m[6 + j];
            }
        }
        return r;
    }
    mat3 transposed() const
    {
        mat3 r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                r.m[i * 3 + j] = m[j * 3 + i];
            }
        }
        return r;
    }
};

// p -> rotation * p + translation. The rotation is orthonormal with
// determinant +1 for every transform the fixtures hand out as a tooth motion.
struct rigidTransform {
    mat3 rotation;
    vec3 translation;

    vec3 apply(const vec3& p) const { return rotation * p + translation; }
    vec3 applyToVector(const vec3& v) const { return rotation * v; }
    rigidTransform operator*(const rigidTransform& o) const
    {
        return {rotation * o.rotation, rotation * o.translation + translation};
    }
    rigidTransform inverse() const
    {
        const mat3 rt = rotation.transposed();
        return {rt, -(rt * translation)};
    }
};

// Small deterministic generator (splitmix64): identical streams on every
// platform and standard library, so a seed always gives the same fixture.
class fixtureRandom {
public:
    explicit fixtureRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int index(int n) { return static_cast<int>(uniform() * n) % n; }

private:
    std::uint64_t m_state;
};

// Mixes values into a seed for an independent stream.
inline std::uint64_t mixSeed(std::uint64_t a, std::uint64_t b)
{
    fixtureRandom r(a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull));
    return r.next();
}

} // namespace NUX::fixtures
