// Distance volumes behind the aligner shrink-wrap and shelling: a regular grid
// in a frame whose third axis is a chosen "up", holding per voxel the exact
// distance to the nearest triangle of a triangle soup (narrow band, closest
// triangle propagated from voxel to voxel), and marching tetrahedra, which
// always yields a closed, 2-manifold surface of a sampled field.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace NUX::CLEAR_ALIGNER::VOLUME {

struct vec3 {
    double x = 0, y = 0, z = 0;
    vec3 operator+(const vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    vec3 operator-(const vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    vec3 cross(const vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double norm() const { return std::sqrt(dot(*this)); }
    vec3 normalized() const
    {
        double n = norm();
        return n > 0 ? *this * (1.0 / n) : vec3{0, 0, 0};
    }
};

struct soup {
    std::vector<vec3> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// Closest point of triangle (a, b, c) to p, with its barycentric weights.
inline vec3 closestOnTriangle(const vec3& p, const vec3& a, const vec3& b, const vec3& c, vec3& w)
{
    // Voronoi regions of the triangle's features, in the usual order.
    vec3 ab = b - a, ac = c - a, ap = p - a;
    double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) {
        w = {1, 0, 0};
        return a;
    }
    vec3 bp = p - b;
    double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) {
        w = {0, 1, 0};
        return b;
    }
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        double v = d1 / (d1 - d3);
        w = {1 - v, v, 0};
        return a + ab * v;
    }
    vec3 cp = p - c;
    double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) {
        w = {0, 0, 1};
        return c;
    }
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        double t = d2 / (d2 - d6);
        w = {1 - t, 0, t};
        return a + ac * t;
    }
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        double t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        w = {0, 1 - t, t};
        return b + (c - b) * t;
    }
    double den = 1.0 / (va + vb + vc);
    double v = vb * den, u = vc * den;
    w = {1 - v - u, v, u};
    return a + ab * v + ac * u;
}

// Orthonormal frame with the given unit up as third axis.
struct frame {
    vec3 ex, ey, ez;
    explicit frame(const vec3& up);
    vec3 toLocal(const vec3& p) const { return {p.dot(ex), p.dot(ey), p.dot(ez)}; }
    vec3 toWorld(const vec3& q) const { return ex * q.x + ey * q.y + ez * q.z; }
};

// Grid in local (frame) coordinates: voxel (i, j, k) sits at origin + h (i, j, k).
struct grid {
    vec3 origin;
    double h = 0.1;
    int nx = 0, ny = 0, nz = 0;
    std::vector<float> value;       // field value per voxel
    std::vector<std::int32_t> face; // nearest triangle per voxel, -1 beyond the band

    void allocate(const vec3& lo, const vec3& hi, double step, float fill);
    std::size_t index(int i, int j, int k) const { return (std::size_t(k) * ny + j) * nx + i; }
    vec3 position(int i, int j, int k) const { return origin + vec3{h * i, h * j, h * k}; }
    std::size_t size() const { return value.size(); }
};

// Fills g.value with the unsigned distance to the soup (given in the grid's
// local coordinates) up to band, and g.face with the nearest triangle; voxels
// beyond the band keep band and -1.
void closestTriangleTransform(const soup& s, double band, grid& g);

// Exact distance from a point to the nearest triangle of a soup (the grid's
// nearest triangles are those of the voxel centres, which in a crease need
// not be the point's own). Triangles are kept in buckets of cubic cells; the
// soup must outlive the index and not change. Queries only read, so several
// threads may share one index.
class nearestTriangles {
  public:
    nearestTriangles(const soup& s, double cell);
    // Distance from p to the nearest triangle when that is under reach
    // (closest point in `closest`, and its index in `triangle` when given),
    // otherwise reach (closest and triangle left as they are).
    double distance(const vec3& p, double reach, vec3& closest, std::uint32_t* triangle = nullptr) const;

  private:
    const soup& s_;
    vec3 lo_;
    double cell_ = 1;
    int n_[3] = {1, 1, 1};
    std::vector<std::uint32_t> start_, list_; // per cell, its triangles
    std::vector<std::array<double, 4>> bound_; // per triangle, a ball round it (centre, radius)
};

// Generalised winding number of some triangles of a soup round a point: the
// signed solid angle they span, over 4 pi (1 inside a closed, outward facing
// surface, 0 outside, about 1/2 across a hole in it, so that a surface torn
// open still tells inside from outside away from the tear). A tree of
// triangle groups: a group far from the point (beyond twice its radius)
// counts as one dipole at its area centre, nearer ones are opened, and the
// triangles of the nearest are summed exactly. The soup must outlive the
// index and not change; queries only read.
class windingNumbers {
  public:
    windingNumbers(const soup& s, std::vector<std::uint32_t> triangles);
    double at(const vec3& p) const;

  private:
    struct node {
        vec3 centre, areaNormal; // area-weighted centre; sum of area times normal
        double radius = 0;       // round centre, holding every corner
        std::uint32_t first = 0, count = 0; // its triangles: [first, first + count) of the list
        std::uint32_t left = 0, right = 0;  // children; 0 for a leaf (the root is no child)
    };
    std::uint32_t build(std::uint32_t first, std::uint32_t count);
    const soup& s_;
    std::vector<std::uint32_t> triangles_;
    std::vector<node> nodes_;
};

// Extracts the zero level of g.value (negative inside) as a closed,
// consistently outward oriented triangle surface, in local coordinates.
// Values exactly 0 count as positive. With `other` (one value per voxel),
// the level of the larger of the two fields: each crossing lies where the
// first of them reaches 0 along its edge, so that each part of the surface
// follows its own field (interpolating their maximum instead bends a
// surface towards the other one's where the two meet within a voxel).
void marchingTetrahedra(const grid& g, soup& out, const std::vector<float>* other = nullptr);

} // namespace NUX::CLEAR_ALIGNER::VOLUME
