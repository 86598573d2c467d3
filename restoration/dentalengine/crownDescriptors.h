// Records of one crown as the crown computations read and write them: the
// inner surface with its cement-gap parameters (interfaceDescriptor), and the
// chain offset crown -> anatomic crown -> reduced crown, each adding the mesh
// its stage produces. The calling step fills the parameters and the
// preparation, runs the computations on the record and reads the meshes back.
#pragma once

#include "framework_types/cad/crownPartDescriptors.h"

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/fieldBase.h"

#include <cstdint>
#include <vector>

namespace NUX::DENTALENGINE {

// A crown record: the mesh it produces and how to empty it.
struct toothPreparationDescriptor {
    virtual ~toothPreparationDescriptor() = default;
    virtual const MESH::EDITING::editMeshNode& getCrown() const = 0;
    virtual void clear() = 0;
};

struct interfaceDescriptor {
    interfaceDescriptor();
    interfaceDescriptor(const interfaceDescriptor&) = default;
    interfaceDescriptor& operator=(const interfaceDescriptor&) = default;
    virtual ~interfaceDescriptor() = default;
    // Clears both meshes; the parameters stay.
    virtual void clear()
    {
        PreparationMesh.clear();
        InterfaceMesh.clear();
    }

    // Direction of insertion (from the occlusal side towards the margin).
    MATH::point3<float> InsertionDirection{0, -1, 0};
    // Milling tool diameter; 0 switches drill compensation off.
    SYSTEM::fieldBase<float> DrillDiameter;
    // Outward move of the surface outside the margin band.
    SYSTEM::fieldBase<float> CementGapThickness;
    std::vector<std::uint32_t> AuxiliaryList;
    SYSTEM::fieldBase<float> AuxiliaryValue;
    // Width of the band along the margin that keeps no cement gap.
    SYSTEM::fieldBase<float> CementGapStart;
    // Width of the ramp beyond that band over which the cement gap grows
    // from 0 to CementGapThickness; 0: the full gap right at the band.
    SYSTEM::fieldBase<float> CementGapEnd;
    SYSTEM::fieldBase<bool> RemoveUndercuts;
    // Let undercut removal move the margin band too.
    SYSTEM::fieldBase<bool> RemoveUndercutsNearMargin;
    // Extra outward move of the whole inner surface; 0 switches it off.
    SYSTEM::fieldBase<float> ExtraCement;
    // Input: the trimmed die; after the crown bottom preparation its vertex
    // selection marks the margin band.
    MESH::EDITING::editMeshNode PreparationMesh;
    // Output: the crown's inner surface.
    MESH::EDITING::editMeshNode InterfaceMesh;
};

struct offsetCrownDescriptor : toothPreparationDescriptor {
    offsetCrownDescriptor() = default;
    offsetCrownDescriptor(const offsetCrownDescriptor&) = default;
    offsetCrownDescriptor& operator=(const offsetCrownDescriptor&) = default;
    ~offsetCrownDescriptor() override = default;

    // The outer offset surface.
    const MESH::EDITING::editMeshNode& getCrown() const override { return Offset.OffsetMesh; }
    // Clears the interface, the border and the offset, in this order.
    void clear() override
    {
        Interface.clear();
        Border.clear();
        Offset.clear();
    }

    interfaceDescriptor Interface;
    CADENGINE::borderDescriptor Border;
    CADENGINE::offsetDescriptor Offset;
};

struct anatomicCrownDescriptor : offsetCrownDescriptor {
    const MESH::EDITING::editMeshNode& getCrown() const override { return AnatomicCrown; }
    // The inherited clear: AnatomicCrown stays.
    MESH::EDITING::editMeshNode AnatomicCrown;
};

struct reducedCrownDescriptor : anatomicCrownDescriptor {
    const MESH::EDITING::editMeshNode& getCrown() const override { return ReducedCrown; }
    // The inherited clear: AnatomicCrown, ReductionFlags and ReducedCrown stay.
    SYSTEM::fieldBase<float> Reduction;
    std::vector<std::uint8_t> ReductionFlags;
    MESH::EDITING::editMeshNode ReducedCrown;
};

} // namespace NUX::DENTALENGINE
