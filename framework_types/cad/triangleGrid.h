// Triangles hashed into cubes, for "how near is the surface" queries: the
// nearest point within a reach, a signed clearance, whether anything comes
// nearer than a reach. A triangle goes into the cubes of its box that its
// plane passes through (within half a cube's diagonal of the cube's
// centre), so a query visiting the cubes its reach touches meets every
// triangle within that reach.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMesh.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace NUX::CADENGINE::GRID {

struct vec {
    double x = 0, y = 0, z = 0;
    vec operator+(const vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    vec operator-(const vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    vec operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const vec& o) const { return x * o.x + y * o.y + z * o.z; }
    vec cross(const vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double norm() const { return std::sqrt(dot(*this)); }
};

inline vec toVec(const MATH::point3<float>& p)
{
    return {p.x, p.y, p.z};
}

// The point of the triangle abc nearest to p (of its nearest side when it
// has no area).
vec closestOnTriangle(const vec& p, const vec& a, const vec& b, const vec& c);

// The live faces of a mesh as triangles (polygons fanned from their first
// corner).
std::vector<std::array<vec, 3>> trianglesOf(const MESH::editMesh& m);

class triangleGrid {
  public:
    triangleGrid(std::vector<std::array<vec, 3>> triangles, double cell);

    // Per-thread marks of the triangles a query has seen, and a triangle
    // likely to be near (tried first by signedClearance, which leaves the
    // nearest there).
    struct scratch {
        std::vector<unsigned> seen;
        unsigned stamp = 0;
        std::size_t hint = ~std::size_t(0);
    };

    // The distance from p to the nearest triangle, at most `reach`; negated
    // when p lies clearly in front of that triangle (on its normal's side).
    // Once a triangle comes nearer than `enough`, that distance is returned
    // (a caller asking whether p clears `enough` needs no more).
    double signedClearance(const vec& p, double reach, double enough, scratch& work) const;
    // Whether some triangle comes nearer to p than `reach`, with the marks
    // of a scratch (for several threads at once).
    bool nearer(const vec& p, double reach, scratch& work) const
    {
        return std::fabs(signedClearance(p, reach, reach, work)) < reach;
    }
    // Whether some triangle comes nearer to p than `reach` (the grid's own
    // marks: one thread at a time).
    bool anyNearer(const vec& p, double reach);
    // The distance from p to the nearest triangle and the nearest point
    // (closest), looked for within a reach growing from one cube to
    // `maxReach` by doubling (maxReach the last step); maxReach, closest
    // left alone, when nothing lies that near.
    double nearest(const vec& p, double maxReach, vec& closest, scratch& work) const;

    std::size_t size() const { return tris_.size(); }

  private:
    // The nearest triangle within reach (best2 its squared distance, reach
    // squared when none, which = size()), stopping once one is nearer than
    // enough; the hint is tried first.
    double search(const vec& p, double reach, double enough, scratch& work, vec& nearestPoint,
                  std::size_t& which) const;
    long long coord(double a) const { return static_cast<long long>(std::floor(a / cell_)); }
    double cell_;
    std::vector<std::array<vec, 3>> tris_;
    std::unordered_map<long long, std::vector<std::uint32_t>> cells_;
    std::vector<unsigned> seen_;
    std::vector<std::pair<vec, double>> bounds_; // centroid and radius of each triangle
    unsigned stamp_ = 0;
};

} // namespace NUX::CADENGINE::GRID
