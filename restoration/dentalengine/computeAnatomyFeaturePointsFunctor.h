// Feature points of a library crown: the vertices its maker marked with a
// colour whose red byte is 255 and whose green and blue bytes are not.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::DENTALENGINE {

struct computeAnatomyFeaturePointsFunctor {
    // points = the live vertices so marked (current colour layer), in
    // increasing index order; emptied first.
    void operator()(const MESH::EDITING::editMeshNode& mesh, std::vector<unsigned>& points) const;
};

} // namespace NUX::DENTALENGINE
