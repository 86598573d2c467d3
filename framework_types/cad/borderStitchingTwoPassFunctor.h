// Two-pass border stitcher: joins the open border of a mesh that lies along
// a first curve to that curve, then the first curve to a second one, so that
// the mesh ends with its open border on the second curve.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::CADENGINE {

class borderStitchingTwoPassFunctor {
public:
    borderStitchingTwoPassFunctor() = default;
    borderStitchingTwoPassFunctor(const borderStitchingTwoPassFunctor&) = default;
    borderStitchingTwoPassFunctor& operator=(const borderStitchingTwoPassFunctor&) = default;
    virtual ~borderStitchingTwoPassFunctor() = default;

    bool optionFlag = false;
    std::wstring debugFolder;
    float innerTolerance = 0.1f;

    // out = mesh with the border loop having most vertices within
    // sqrt(squaredTolerance) of the first curve joined by a strip of
    // triangles to the first curve and by a second strip to the second
    // curve; vertices = the new vertices along the second curve (the new
    // open border). The curves are closed and are resampled at `step` first.
    // Without a matching loop, or with a curve of fewer than three points,
    // out is the unchanged copy and vertices is empty.
    void operator()(const MESH::EDITING::editMeshNode& mesh, const std::vector<MATH::point3<float>>& first,
                    const std::vector<MATH::point3<float>>& second, float step, float squaredTolerance,
                    MESH::EDITING::editMeshNode& out, std::vector<std::uint32_t>& vertices) const;
};

} // namespace NUX::CADENGINE
