// Two parts of a crown as the crown computations fill them: the border band
// along the margin (borderDescriptor) and the outer offset surface
// (offsetDescriptor). Plain records: the calling step fills the parameters,
// a computation writes the mesh, the step reads it back.
#pragma once

#include "engine_types/math/mathFields.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/fieldBase.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

struct borderDescriptor {
    borderDescriptor() = default;
    borderDescriptor(const borderDescriptor&) = default;
    borderDescriptor& operator=(const borderDescriptor&) = default;
    virtual ~borderDescriptor() = default;
    // Clears BorderMesh only.
    virtual void clear() { BorderMesh.clear(); }

    // Profile of the band from the margin outwards: a horizontal run, a run
    // rising at AngleBorder degrees above the horizontal, a vertical run (mm).
    SYSTEM::fieldBase<float> HorizCrownBorder;
    SYSTEM::fieldBase<float> AngledCrownBorder;
    SYSTEM::fieldBase<float> AngleBorder;
    SYSTEM::fieldBase<float> SpareValue;
    SYSTEM::fieldBase<float> VerticalCrownBorder;
    // Insertion direction of the tooth (from the occlusal side towards the
    // margin); zero when unknown.
    SYSTEM::fieldBase<MATH::point3<float>> InsertionDirection;
    MESH::EDITING::editMeshNode BorderMesh;
};

struct offsetDescriptor {
    offsetDescriptor() = default;
    offsetDescriptor(const offsetDescriptor&) = default;
    offsetDescriptor& operator=(const offsetDescriptor&) = default;
    virtual ~offsetDescriptor() = default;
    // Empties both lists and clears OffsetMesh.
    virtual void clear()
    {
        VertexIndices.clear();
        Points.clear();
        OffsetMesh.clear();
    }

    SYSTEM::fieldBase<float> Distance;
    std::vector<std::uint32_t> VertexIndices;
    std::vector<MATH::point3<float>> Points;
    MESH::EDITING::editMeshNode OffsetMesh;
};

} // namespace NUX::CADENGINE
