// Fits a cut tooth to the gum: the tooth mesh's open border is stitched
// between the tooth outline and the gum's border curve for that tooth, and
// every other border loop of the tooth is closed, so the result has one open
// border, along the gum. Plain record: callers set the members.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::CADENGINE {

class gwCutToothBorderStitchingFunctor {
public:
    float tolerance = 1.0f; // curve-to-loop matching distance (used squared), also the stitcher's
    bool verbose = false;

    // out = the tooth with the loop nearest the second curve kept open and
    // the others closed by polygon faces (when it has several), stitched by
    // the two-pass stitcher along first and then second curve at `step`;
    // then every loop of out but the one nearest the second curve is closed.
    // The caller's curves are not modified.
    void operator()(const MESH::EDITING::editMeshNode& tooth, std::vector<MATH::point3<float>> first,
                    std::vector<MATH::point3<float>> second, float step, MESH::EDITING::editMeshNode& out) const;
};

} // namespace NUX::CADENGINE
