// The margin-line precomputation of a prepared tooth's mesh: its curvature
// fields and masks (marginLinePrecomputeData), which the automatic margin
// line reads. FirstValue is the valley threshold, SecondValue the strong
// concavity threshold of both fields.
#pragma once

#include "framework_types/smartMarginLineDetection.h"

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"

#include <string>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::DENTALENGINE {

struct preprocessMarginLineDataFunctor {
    preprocessMarginLineDataFunctor() : preprocessMarginLineDataFunctor(1.5f, 0.1f) {}
    preprocessMarginLineDataFunctor(float first, float second) : FirstValue(first), SecondValue(second) {}
    preprocessMarginLineDataFunctor(const preprocessMarginLineDataFunctor&) = default;
    virtual ~preprocessMarginLineDataFunctor() = default;

    // The full form with no polylines, no name and false.
    virtual unsigned operator()(const MESH::EDITING::editMeshNode& mesh, unsigned jaw, marginLinePrecomputeData& data,
                                SYSTEM::callBack* callBack);
    // data := the curvature fields and masks of mesh (cleared first), named
    // `name`, with one tooth entry per polyline. Returns 0, or 1 for a mesh
    // without faces (data left empty).
    virtual unsigned operator()(const MESH::EDITING::editMeshNode& mesh, unsigned jaw,
                                const std::vector<MESH::EDITING::MODIFIER::polylineDescriptor>& polylines,
                                const std::string& name, bool flag, marginLinePrecomputeData& data,
                                SYSTEM::callBack* callBack);

    double FirstValue;
    double SecondValue;
};

} // namespace NUX::DENTALENGINE
