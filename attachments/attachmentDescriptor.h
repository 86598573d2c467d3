// The parts placed on a tooth of a setup layer: attachments, brackets and 3D
// text labels. Each is a shape mesh read from a file, placed on a plane at
// the tooth surface, turned by two inclination angles, shifted along the
// plane normal and scaled by its thickness. The records keep the placement,
// compare, copy, write and read themselves and compute the placement matrix;
// the editors that create and move them live elsewhere.
//
// XML (attachment and bracket): attributes "FileName", "Thickness",
// "IndexGroup", "Index", "InclinationX", "InclinationZ", "Displacement",
// "Negative" (a bracket adds "Brand" and "Model"); children "Plane"
// ("Normal", "Constant"), "RotMatrix", "TraMatrix" (fM00..fM33) and
// "ScaMatrix" (the shape state). A label writes "Prefix",
// "SCENE_OBJECT_TYPE", "IndexGroup", "Index", "HideNumbers", "Negative",
// "Thickness", "Displacement", the two inclinations when not 0 (all three
// optional on reading) and the same four children. A reader that misses a mandatory
// item leaves the record at its defaults and returns false.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/globalManipulatorState.h"
#include "framework_types/stepDataBase.h"
#include "platform/os/osTypes.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

class attachmentDescriptor : public stepDataBase {
public:
    using matrix4f = NUX::MATH::matrix4<float>;
    using point3f = NUX::MATH::point3<float>;
    using state = NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;

    attachmentDescriptor();
    // Copies every member; the mesh is cloned.
    attachmentDescriptor(const attachmentDescriptor& other);
    attachmentDescriptor& operator=(const attachmentDescriptor& other);
    ~attachmentDescriptor() override;

    using stepDataBase::clear;
    // Placement back to defaults; Index, IndexGroup and the manipulator
    // state stay; the mesh is emptied, its node kept.
    void onNew() override;
    // A shape file and a placement plane.
    bool isValid() const override;
    bool openFromXML(NUX::IO::XML::xmlElement& element) override;

    // S · TraMatrix⁻¹ · (X · Z) · TraMatrix · T (row vectors): S the shape
    // state's pose (which includes RotMatrix · TraMatrix), X and Z the
    // inclinations about the placement point, T the displacement along the
    // second shape axis.
    virtual matrix4f& getPlacementMatrix(matrix4f& out) const;
    // target.clear(), then the placement, the shape and the tooth; the mesh
    // is cloned when this record holds one. The placement state is not
    // copied (the target rebuilds it from the matrices).
    virtual void copyTo(attachmentDescriptor& target) const;
    virtual bool saveToElement(NUX::IO::XML::xmlElement& element) const;
    virtual bool saveAsChild(NUX::IO::XML::xmlNode* parent, const std::string& name) const;
    // Placement within 0.1 (plane, shape points, matrices), thickness,
    // inclinations and displacement exactly, tooth and sign equal.
    virtual bool isEqual(const attachmentDescriptor& other) const;
    bool isDifferent(const attachmentDescriptor& other) const { return !isEqual(other); }

    // Rotation by InclinationZ about the third shape axis; the angle turns
    // the other way on teeth 8..15 of the upper and 0..7 of the lower jaw.
    matrix4f& getInclinationZMatrix(matrix4f& out) const;
    matrix4f getInclinationXMatrix() const;
    // Axis lengths, Euler angles (y, x, z) and translation of the shape state.
    void decomposeShape(point3f& scale, point3f& angles, point3f& translation) const;
    // Rebuilds the placement state from RotMatrix · TraMatrix and the shape
    // state from it with the decomposed scale (its second component the
    // Thickness) and angles, or the given angles.
    void rebuildShapeState();
    void rebuildShapeState(const point3f& angles);

    // The shape mesh (owned); may be null.
    std::unique_ptr<NUX::MESH::EDITING::editMeshNode> mesh;
    NUX::wstring FileName;
    // Tooth position 0..15 and jaw (0 upper, 1 lower; INT_MAX unplaced).
    std::int32_t Index = -1;
    std::int32_t IndexGroup = INT_MAX;
    std::int32_t modelValue = 0;
    // The manipulator's own state, the placement state and the shape state.
    state manipulatorState;
    state placementState;
    state shapeState;

    NUX::MATH::plane3<float> Plane{{0.0f, 0.0f, 0.0f}, 0.0f};
    float Thickness = 0.5f;
    float InclinationX = 0.0f;
    float InclinationZ = 0.0f;
    matrix4f RotMatrix{true};
    matrix4f TraMatrix{true};
    float Displacement = 0.0f;
    // The shape's own reference direction (set by the placement); not in XML.
    point3f referenceDirection{0.0f, 0.0f, 0.0f};
    bool Negative = false;

protected:
    // The attachment part of the reader; no onNew of its own.
    bool readAttachment(const NUX::IO::XML::xmlElement& element);
    bool readPlacementChildren(const NUX::IO::XML::xmlElement& element);
    void writePlacementChildren(NUX::IO::XML::xmlElement& element) const;
    void resetAttachment();
};

class bracketDescriptor : public attachmentDescriptor {
public:
    bracketDescriptor();
    bracketDescriptor(const bracketDescriptor&) = default;
    bracketDescriptor& operator=(const bracketDescriptor&) = default;
    ~bracketDescriptor() override = default;

    using attachmentDescriptor::copyTo;
    using attachmentDescriptor::isEqual;
    void onNew() override;
    // The attachment rule, placed on a jaw, with a brand and a model.
    bool isValid() const override;
    bool openFromXML(NUX::IO::XML::xmlElement& element) override;
    bool saveAsChild(NUX::IO::XML::xmlNode* parent, const std::string& name) const override;
    virtual void copyTo(bracketDescriptor& target) const;
    virtual bool isEqual(const bracketDescriptor& other) const;
    bool isDifferent(const bracketDescriptor& other) const { return !isEqual(other); }

    NUX::wstring Brand;
    NUX::wstring Model;
};

class label3dDescriptor : public attachmentDescriptor {
public:
    label3dDescriptor();
    label3dDescriptor(const label3dDescriptor&) = default;
    label3dDescriptor& operator=(const label3dDescriptor&) = default;
    ~label3dDescriptor() override = default;

    using attachmentDescriptor::copyTo;
    using attachmentDescriptor::isEqual;
    void onNew() override;
    bool isValid() const override { return true; }
    bool openFromXML(NUX::IO::XML::xmlElement& element) override;
    bool saveAsChild(NUX::IO::XML::xmlNode* parent, const std::string& name) const override;
    virtual bool isEqual(const label3dDescriptor& other) const;
    bool isDifferent(const label3dDescriptor& other) const { return !isEqual(other); }
    virtual void copyTo(label3dDescriptor& target) const;

    // numberText = the number, after "T-" when withPrefix.
    void setNumberText(int number, bool withPrefix);

    std::int32_t SCENE_OBJECT_TYPE = INT_MAX;
    NUX::wstring Prefix;
    NUX::wstring numberText;
    bool HideNumbers = false;
};
