// Mesh and ball-mesh operations of the jig-template shaping: neighbour
// centroids, long-edge splits with polygon repair, flag lists, a stepwise
// push of vertices lying under a ball mesh, vertex-normal angles against a
// direction and balls stacked upwards.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/math/ray3.h"
#include "engine_types/mesh/ballMesh.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace NUX::MESH {
class editMesh;
}
namespace NUX::MESH::EDITING {
class editMeshNode;
}

namespace NUX::ORTHOENGINE {

class myBallMesh : public MESH::EDITING::ballMesh {
  public:
    myBallMesh() = default;
    myBallMesh(const myBallMesh&) = default;
    myBallMesh& operator=(const myBallMesh&) = default;
    virtual ~myBallMesh() = default;
    // The ball entered last along the ray among the candidates (those whose
    // surface the ray meets at t >= 0): its index and the farther crossing.
    bool lastIntersect(const MATH::ray3<float>& ray, const std::vector<unsigned>& candidates,
                       MATH::point3<float>& hit, unsigned& ball) const;
};

// The answer of intersectWithSphere(sphere(ray origin, radius)) followed by
// lastIntersect over those candidates, found from the balls near the ray
// instead: the balls are kept in cubes, and only the cubes along the part
// of the ray such a ball can reach are searched. Same ball (the lowest index
// among equally far ones) and same hit point. The ball mesh must not change
// while the index is used; one index per thread.
class lastBallAlongRay {
  public:
    explicit lastBallAlongRay(const myBallMesh& balls);
    bool find(const MATH::ray3<float>& ray, float radius, MATH::point3<float>& hit, unsigned& ball) const;

  private:
    long long key(long long x, long long y, long long z) const;
    long long coord(float a) const;

    const myBallMesh& balls_;
    float cell_ = 1.0f, reach_ = 0.0f; // cube size, largest ball radius
    std::unordered_map<long long, std::vector<unsigned>> cubes_;
    mutable std::vector<unsigned> seen_;
    mutable unsigned stamp_ = 0;
    mutable std::vector<unsigned> candidates_;
};

// A print of the faces as the adjacency is built from them: counts,
// corners, deletion.
std::uint64_t facePrint(const MESH::editMesh& m);
// Edges, vertex-edge lists and edge-face records built from the faces
// (computeEdges, computeVE), unless they were last built from these same
// faces of this mesh on this thread (a rebuild would give the same tables).
void rebuildEdgeTables(MESH::editMesh& m);
// Notes that m's edge tables were just built from its faces.
void edgesBuiltFromFaces(const MESH::editMesh& m);

// Runs work(lo, hi) over [0, n) cut into consecutive slices, one per
// thread (at most `threads`, one when n is small), and returns when all are
// done. The slices must not write to what another slice reads.
void runInSlices(std::size_t n, unsigned threads, const std::function<void(std::size_t, std::size_t)>& work);

// Per vertex the centroid of its edge neighbours (its own position without
// neighbours; deleted vertices get a default point).
void computeLaplacianTargets(const MESH::EDITING::editMeshNode& mesh,
                             std::vector<MATH::point3<float>>& targets);
// Splits every listed edge at least minLength long at its midpoint (colour
// halfway), then cuts the resulting polygons back into triangles.
void splitLongEdges(const std::vector<unsigned>& edges, MESH::EDITING::editMeshNode& mesh, float minLength);
// The engine's vertex-normal smoothing (each pass, every vertex takes the
// mean of its neighbours' normals, unnormalised), with the vertices split
// among at most `threads` threads that meet after every 16 passes: the same
// normals, bit for bit, as the engine's one-thread functor gives.
void smoothVertexNormalsInParallel(MESH::EDITING::editMeshNode& mesh, unsigned passes, unsigned threads = 4);
// The indices whose flag is exactly 1, ascending; count is not read.
void flagsToIndices(unsigned count, const std::vector<unsigned char>& flags, std::vector<unsigned>& indices);
// Moves every inner vertex that lies under targetBalls (its upward ray hits
// them) and clear of blockerBalls along its normal (Y clamped at 0), in at
// most six steps of scale * step / 5, while it stays under and clear.
void pushVerticesUnderBalls(MESH::EDITING::editMeshNode& mesh, MESH::EDITING::ballMesh& targetBalls,
                            MESH::EDITING::ballMesh& blockerBalls, float step, float scale);
// Per vertex the (non-positive) angle between its normal and direction.
void computeVertexNormalAngles(const MESH::EDITING::editMeshNode& mesh, const MATH::point3<float>& direction,
                               std::vector<float>& angles);
// Minus the angle between a and b, in [-pi, 0]; also written to angle.
float angleBetweenDirections(const MATH::point3<float>& a, const MATH::point3<float>& b, float& angle);
// target = the stacked copies of the selected balls (see appendStackedBalls),
// with its spatial index built.
void stackBallsAboveSelection(const MESH::EDITING::ballMesh& source, const std::vector<unsigned>& selected,
                              float level, MESH::EDITING::ballMesh& target);
// Appends to target, per selected ball (centre y, radius r), trunc(h / r)
// copies raised by r, 2r, ..., where h = min(level - y - 2r, 1.5) > 0.
void appendStackedBalls(const MESH::EDITING::ballMesh& source, float level,
                        const std::vector<unsigned>& selected, MESH::EDITING::ballMesh& target);

} // namespace NUX::ORTHOENGINE
