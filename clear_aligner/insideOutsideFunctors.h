// Pushing the faces of one mesh out of a second (approximated by balls),
// clamping a point into a box, and the box of a mesh's live vertices.
#pragma once

#include "engine_types/math/point.h"

#include <vector>

namespace NUX::MESH::EDITING {
class ballMesh;
class editMeshNode;
} // namespace NUX::MESH::EDITING

namespace NUX::CADENGINE {

struct clampPointFunctor {
    void operator()(const MATH::point3<float>& lower, const MATH::point3<float>& upper,
                    MATH::point3<float>& p) const;
};

struct computeMinMaxPointFunctor {
    // The box of the live vertices; (FLT_MAX, ...) and (-FLT_MAX, ...) when none.
    void operator()(const MESH::EDITING::editMeshNode& mesh, MATH::point3<float>& lowest,
                    MATH::point3<float>& highest) const;
};

class insideOutsideTestFunctor3 {
  public:
    // New positions of all vertices of A (vertex order) that push every face
    // of A meeting a ball of B (balls of ballSize) along its smoothed normal
    // onto that ball's surface; moved vertices are clamped into
    // [lower, upper], A's border vertices keep their places. Neither mesh is
    // changed; ignoredValue has no effect.
    void operator()(const MESH::EDITING::editMeshNode& meshA, const MESH::EDITING::editMeshNode& meshB,
                    float ignoredValue, float ballSize, const MATH::point3<float>& lower,
                    const MATH::point3<float>& upper, std::vector<MATH::point3<float>>& positions) const;

  protected:
    void checkIsInsideTRI(MESH::EDITING::ballMesh& balls, MESH::EDITING::editMeshNode& mesh,
                          float ignoredValue, const MATH::point3<float>& lower,
                          const MATH::point3<float>& upper) const;
    // flags: 1 on both ends of every live border edge; returns how many.
    unsigned getBoundaryVertices(MESH::EDITING::editMeshNode& mesh, std::vector<unsigned char>& flags) const;
};

} // namespace NUX::CADENGINE
