// pullOutsideFunctor: moves the vertices of one mesh onto the surface of a
// target (a mesh or a ball mesh) along their smoothed vertex normals or along
// one direction, and reports per vertex what happened. Also the ray-triangle
// test and the hit rules over the candidate faces of a face tree.
#pragma once

#include "cadengine/meshFaceTree.h"
#include "engine_types/math/ray3.h"
#include "engine_types/mesh/ballMesh.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

class pullOutsideFunctor {
public:
    // Hit rule of the normal-direction pull onto a mesh.
    enum intr_t : std::int32_t {
        INTR_FIRST = 0,     // nearest hit in front (getFirstP)
        INTR_FIRST_ABS = 1, // hit nearest in absolute distance (getFirstPAbs)
        INTR_LAST = 2,      // farthest hit in front (getLastP)
    };
    // Per-vertex status of the normal-direction pulls.
    enum status_t : std::uint8_t {
        PULL_NOT_PROCESSED = 0, // fixed, normal too short, no candidate face or no hit
        PULL_FORWARD = 1,       // moved forward onto the surface
        PULL_WITHIN_TOL = 2,    // surface within the tolerance, not moved
        PULL_BACKWARD = 3,      // moved backward onto the surface
        PULL_TOO_FAR_BEHIND = 4,
        PULL_TOO_FAR_AHEAD = 5, // at or beyond the maximum distance (or not a number)
    };
    // Intermediate vectors of the ray-triangle test.
    struct intrSt {
        MESH::point3f e1, e2, pvec, qvec, tvec;
    };

    bool verbose = false;

    // Pulls every vertex i of `mesh` with fixed[i] == 0 (missing entries count
    // as 0) along its vertex normal onto `target`: normals are recomputed
    // (face, then vertex, normalised) when `recomputeNormals`, then smoothed
    // `smoothingPasses` times; a normal no longer than `tolerance` is not
    // used. The hit comes from the target's faces near the forward ray within
    // `maxDistance`, chosen by `mode`; f is its signed distance along the
    // normal: tolerance < f < maxDistance moves forward (status 1), |f| <=
    // tolerance stays (2), -maxDistance < f < -tolerance moves back (3),
    // f <= -maxDistance stays (4), anything else stays (5). Statuses 1 to 5
    // set the vertex colour. `status` gets one byte per vertex of `mesh`.
    void operator()(MESH::EDITING::editMeshNode& target, const std::vector<std::uint8_t>& fixed, float tolerance,
                    unsigned smoothingPasses, MESH::EDITING::editMeshNode& mesh, std::vector<std::uint8_t>& status,
                    float maxDistance, intr_t mode, bool recomputeNormals) const;
    // The same with the target's face tree built by the caller (`tree` over
    // target's edit mesh), so that several pulls share one tree.
    void operator()(MESH::EDITING::editMeshNode& target, const meshFaceTree& tree,
                    const std::vector<std::uint8_t>& fixed, float tolerance, unsigned smoothingPasses,
                    MESH::EDITING::editMeshNode& mesh, std::vector<std::uint8_t>& status, float maxDistance,
                    intr_t mode, bool recomputeNormals) const;
    // Normal-direction pull onto the ball the forward normal ray enters first
    // (a vertex inside a ball hits it where it stands; normals always
    // recomputed); statuses as above, without a distance limit on the hit.
    // Needs the ball mesh's spatial index.
    void operator()(MESH::EDITING::ballMesh& target, const std::vector<std::uint8_t>& fixed, float tolerance,
                    unsigned smoothingPasses, MESH::EDITING::editMeshNode& mesh, std::vector<std::uint8_t>& status,
                    float maxDistance) const;

    // Pulls the free vertices of `mesh` along `direction` (normalised in
    // place) onto the nearest hit of the target in front of them; a hit
    // within `tolerance` does not move the vertex. moved[i] = 1 for a moved
    // vertex. Normals of `mesh` are recomputed.
    void operator()(MESH::EDITING::editMeshNode& target, MESH::point3f& direction,
                    const std::vector<std::uint8_t>& fixed, float tolerance, MESH::EDITING::editMeshNode& mesh,
                    std::vector<std::uint8_t>& moved) const;
    // The same onto a ball mesh; every hit moves (no tolerance).
    void operator()(MESH::EDITING::ballMesh& target, MESH::point3f& direction, const std::vector<std::uint8_t>& fixed,
                    float tolerance, MESH::EDITING::editMeshNode& mesh, std::vector<std::uint8_t>& moved) const;
    // ... also listing the hit balls, each once, in increasing order.
    void operator()(MESH::EDITING::ballMesh& target, MESH::point3f& direction, const std::vector<std::uint8_t>& fixed,
                    float tolerance, MESH::EDITING::editMeshNode& mesh, std::vector<std::uint8_t>& moved,
                    std::vector<ulong32>& hitBalls) const;

    // Hit rules over candidate faces (both windings tried per face; hits at
    // or beyond maxDistance from the origin ignored; e = (hit - origin) .
    // direction): getFirstP the smallest e >= 0, getLastP the largest e >= 0,
    // getFirstPAbs the smallest |e|; on ties the later face wins. `hit` gets
    // the point taken, or (FLT_MAX, FLT_MAX, FLT_MAX) with `face` 0 and false.
    bool getFirstP(const MESH::editMesh& mesh, const std::vector<ulong32>& faces, const MATH::ray3<float>& ray,
                   float maxDistance, MESH::point3f& hit, ulong32& face) const;
    bool getFirstPAbs(const MESH::editMesh& mesh, const std::vector<ulong32>& faces, const MATH::ray3<float>& ray,
                      float maxDistance, MESH::point3f& hit, ulong32& face) const;
    bool getLastP(const MESH::editMesh& mesh, const std::vector<ulong32>& faces, const MATH::ray3<float>& ray,
                  float maxDistance, MESH::point3f& hit, ulong32& face) const;

    // Line-triangle intersection (the ray's parameter is not limited, hits
    // behind the origin count); fails for a clockwise winding seen along the
    // direction, so callers try both.
    bool ray3Triangle(const MATH::ray3<float>& ray, const MESH::point3f& p0, const MESH::point3f& p1,
                      const MESH::point3f& p2, MESH::point3f& hit) const;
    bool ray3Triangle(const MATH::ray3<float>& ray, const MESH::point3f& p0, const MESH::point3f& p1,
                      const MESH::point3f& p2, intrSt& st, MESH::point3f& hit) const;

    // Candidate faces of `tree`'s mesh near the forward ray: the faces of
    // every leaf whose box lies within maxDistance of the origin and is
    // crossed by the ray, each once. `mesh` is the tree's mesh (its face
    // state FACE_VISITED serves as a temporary mark). True when any face.
    bool intersectOpt(const meshFaceTree& tree, MESH::editMesh& mesh, const MATH::ray3<float>& ray, float maxDistance,
                      std::vector<const faceTreeNode*>& nodes, std::vector<ulong32>& faces) const;

    // Colour codes (RGBA) of statuses 1..5, onto a mesh and onto balls.
    static std::uint32_t meshStatusColour(std::uint8_t status);
    static std::uint32_t ballStatusColour(std::uint8_t status);

private:
    enum class rule { first, firstAbs, last };
    bool hitRule(rule r, const MESH::editMesh& mesh, const std::vector<ulong32>& faces, const MATH::ray3<float>& ray,
                 float maxDistance, MESH::point3f& hit, ulong32& face) const;
};

// A vertex colour from its 32-bit RGBA code (0xRRGGBBAA).
MESH::vertexColor colorFromCode(std::uint32_t code);
// Every vertex of the node gets the colour of the code.
void setUniformVertexColor(MESH::EDITING::editMeshNode& node, std::uint32_t code);

} // namespace NUX::CADENGINE
