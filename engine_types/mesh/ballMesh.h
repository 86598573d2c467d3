// ballMesh: a shape approximated by a set of balls, with a bounding-box tree
// over them for ray, closest-point and sphere queries; ballApproximation
// builds such a ball cover from a mesh.
#pragma once

#include "engine_types/math/bbtree.h"
#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/ray3.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/editableObject.h"

#include <cstdint>
#include <vector>

namespace NUX::MESH::EDITING {

class ballMesh {
public:
    using sphere = MATH::sphere3<float>;
    using point = MATH::point3<float>;
    using box = MATH::axisAlignedBox3<float>;
    using tree = MATH::SPATIAL::bbtree<ballMesh>;

    enum intersect_type_t : std::int32_t {
        INTERSECT_ANY = 0,     // the first ball found on the ray
        INTERSECT_NEAREST = 1, // the ball entered first along the ray
    };

    ballMesh() = default;
    // Copies the balls and work data; the copy's tree is empty until its
    // initSpatial runs (tree nodes have one owner).
    ballMesh(const ballMesh& other);
    ballMesh& operator=(const ballMesh& other);
    ~ballMesh() = default;

    // Centre of ball i (no bounds check).
    const point& getPosition(std::uint32_t i) const { return balls[i].center; }
    const point& getPosition(std::uint32_t i, point& out) const
    {
        out = balls[i].center;
        return balls[i].center;
    }
    void addToBBox(std::uint32_t i, box& b) const { b.add(balls[i]); }
    void computeBBox(box& b) const
    {
        b.setNull();
        for (std::uint32_t i = 0; i < std::uint32_t(balls.size()); ++i) addToBBox(i, b);
    }
    bool isIndexElemValid(std::uint32_t i) const { return i < balls.size(); }

    // Rebuilds the tree over all balls (leaves of at most leafSize balls),
    // resets the marks and the work vectors. Always true.
    bool initSpatial(std::uint32_t leafSize);

    // Ray queries (after initSpatial): origin + t direction, t >= 0, against
    // the ball surfaces (a ray starting inside a ball hits it at t = 0).
    // True with the hit point and ball on a hit.
    bool intersect(const ray3f& ray, point& hit, std::uint32_t& ball, intersect_type_t type) const
    {
        return intersectAABB(ray, hit, ball, type);
    }
    bool intersectFast(const ray3f& ray, point& hit, std::uint32_t& ball, intersect_type_t type)
    {
        return intersectAABB(ray, hit, ball, type);
    }
    bool intersectOpt(const ray3f& ray, point& hit, std::uint32_t& ball, intersect_type_t type) const
    {
        return intersectAABB(ray, hit, ball, type);
    }
    // The same for a ray of the math layer.
    bool intersect(const MATH::ray3<float>& ray, point& hit, std::uint32_t& ball, intersect_type_t type) const
    {
        const ray3f r{{ray.origin.x, ray.origin.y, ray.origin.z}, {ray.direction.x, ray.direction.y, ray.direction.z}};
        return intersectAABB(r, hit, ball, type);
    }
    // Closest point of the ball surfaces to p within maxDistance (<= 0: no
    // limit); `inside` true counts a point inside a ball as at distance 0 (out
    // = p); `useMarks` skips the marked balls. False when none is in reach.
    bool closestPoint(const point& p, float maxDistance, point& out, std::uint32_t& ball, bool inside,
                      bool useMarks) const
    {
        return closestPoint_(p, maxDistance, out, ball, inside, useMarks);
    }
    // out = the balls that meet the sphere, in increasing order.
    void intersectWithSphere(const sphere& s, std::vector<std::uint32_t>& out) { intersect_with_sphere(s, out); }
    // True at the first listed ball that meets the sphere.
    bool intersect(const sphere& s, const std::vector<std::uint32_t>& candidates) const
    {
        for (std::uint32_t i : candidates)
            if (balls[i].intersects(s)) return true;
        return false;
    }
    tree& getSpatial() { return spatial; }
    const tree& getSpatial() const { return spatial; }

    std::vector<sphere> balls;
    std::vector<std::uint32_t> ballSource; // per ball: the mesh vertex it was made for
    std::uint32_t values[3] = {0, 0, 0};
    tree spatial;
    std::vector<std::uint8_t> marks;
    std::uint32_t markCount = 0;
    std::vector<std::uint64_t> nodeWork;
    std::vector<std::uint32_t> ballWork;

protected:
    void clearMark(const std::vector<std::uint32_t>& list)
    {
        for (std::uint32_t i : list) marks[i] = 0;
    }
    bool intersectAABB(const ray3f& ray, point& hit, std::uint32_t& ball, intersect_type_t type) const;
    bool closestPoint_(const point& p, float maxDistance, point& out, std::uint32_t& ball, bool inside,
                       bool useMarks) const;
    void intersect_with_sphere(const sphere& s, std::vector<std::uint32_t>& out);
};

class ballApproximation {
public:
    ballApproximation() = default;
    ballApproximation(const ballApproximation&) = default;
    ballApproximation& operator=(const ballApproximation&) = default;
    virtual ~ballApproximation() = default;

    // A ball cover of the live faces of `mesh`: each face is split evenly
    // until no edge is longer than maxEdge, and every corner of the split
    // faces (kept once where faces meet) gets a ball of `radius`.
    // balls/vertices receive the balls and the mesh vertex nearest to each
    // in its face. False for an empty mesh or a length or radius
    // that is not positive (outputs emptied).
    bool makeBallApproximationSplitEdge(const editMeshNode& mesh, float maxEdge, float radius,
                                        std::vector<MATH::sphere3<float>>& balls,
                                        std::vector<std::uint32_t>& vertices) const;
    // The same into a ball mesh (its tree not yet built).
    bool makeBallApproximationSplitEdge(const editMeshNode& mesh, float maxEdge, float radius, ballMesh& out) const;
};

} // namespace NUX::MESH::EDITING
