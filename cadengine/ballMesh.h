// ballMesh: a set of balls with a bounding-box tree over them, answering ray
// queries; and the ball cover of a mesh surface (ballApproximation).
#pragma once

#include "cadengine/ray3.h"
#include "engine_types/math/bbtree.h"
#include "engine_types/mesh/editMeshNode.h"

#include <memory>
#include <vector>

namespace NUX::MESH::EDITING {

class ballMesh {
public:
    struct ball {
        point3f center;
        float radius = 0;
    };
    using tree = MATH::SPATIAL::bbtree<ballMesh>;

    ballMesh() = default;
    // Copies take the balls; the copy's spatial index must be built again.
    ballMesh(const ballMesh& o) : balls(o.balls) {}
    ballMesh& operator=(const ballMesh& o)
    {
        if (this != &o) {
            balls = o.balls;
            tree_.reset();
        }
        return *this;
    }
    ~ballMesh() = default;

    std::vector<ball> balls;

    ulong32 size() const { return ulong32(balls.size()); }
    void clear()
    {
        balls.clear();
        tree_.reset();
    }
    // Builds the spatial index over the balls (at most leafSize per leaf);
    // needed by intersectAABB and rebuilt after the balls change.
    void initSpatial(unsigned leafSize);
    bool hasSpatial() const { return tree_ != nullptr; }

    // Nearest ball met by the ray origin + t * direction, t >= 0 (the
    // direction need not be unit length). type 0: the entry point, or the
    // origin itself when it lies inside a ball; type 1: the nearest crossing
    // of a ball's surface (its exit point when the origin is inside). False
    // without spatial index, without balls or without a hit.
    bool intersectAABB(const MATH::ray3<float>& ray, point3f& hit, ulong32& index, int type) const;

    // bbtree container interface.
    bool isIndexElemValid(unsigned i) const { return i < balls.size() && balls[i].radius >= 0; }
    point3f getPosition(unsigned i) const { return balls[i].center; }
    void addToBBox(unsigned i, MATH::axisAlignedBox3<float>& box) const;

private:
    std::unique_ptr<tree> tree_;
};

namespace ballApproximation {
// Covers the live faces of `mesh` with balls of `radius`: one at every vertex
// a live face uses, along every edge longer than `splitLength` at that
// spacing, and inside every triangle (polygons by their fans) on a lattice of
// that spacing (triangles no wider than the spacing need none), so that
// every point of the surface lies within about `radius` of a ball centre when
// splitLength <= radius. `faceOfBall` receives the face each
// ball came from (the first face of a vertex). The balls are appended to
// `balls`, which gets no spatial index.
void makeBallApproximationSplitEdge(const editMeshNode& mesh, float radius, float splitLength, ballMesh& balls,
                                    std::vector<ulong32>& faceOfBall);
} // namespace ballApproximation

} // namespace NUX::MESH::EDITING
