// One position of the 16 teeth of a jaw in the virtual setup: the pose of
// every tooth, the parts placed on the teeth there (attachments, brackets
// with their jigs, IPR entries), the extracted teeth, the tooth models as
// they stand after the reductions, and the staging figures of the step into
// this position.
//
// XML: "LayerDescriptor" (attribute "Caption") with, when some tooth moved,
// "StageToothMovement" (only when staged) and "ToothManipulatorState" (16
// "globalManipulatorState"); "ToothAttachment" when there are attachments;
// "ToothBrackets" ("Bracket_Placement" and 16 "BracketDescriptor") when a
// bracket is valid; "ToothExtracted" ("TE00".."TE15", always); and the IPR
// list as a nested "LayerDescriptor". Models, dimensions, jigs and bracket
// keys are rebuilt, not stored.
#pragma once

#include "attachments/attachmentDescriptor.h"
#include "attachments/autoPosDescriptor.h"
#include "attachments/iprDescriptor.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/globalManipulatorState.h"
#include "framework_types/modelDataBase.h"
#include "framework_types/stepDataBase.h"
#include "segmentation/toothDimensionDescriptor.h"

#include <array>
#include <cstdint>
#include <list>
#include <vector>

class vsLayerDescriptor : public stepDataBase {
public:
    static constexpr int toothCount = 16;
    using state = NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;

    vsLayerDescriptor();
    vsLayerDescriptor(const vsLayerDescriptor& other) = default;
    vsLayerDescriptor& operator=(const vsLayerDescriptor& other) = default;
    ~vsLayerDescriptor() override = default;

    using stepDataBase::clear;
    using stepDataBase::openFromXML;
    void onNew() override;
    // Some tooth is moved.
    bool isValid() const override;
    // Staging figures, parts, placement settings, poses, extracted flags,
    // dimensions and IPR equal; models, jigs and keys are not compared.
    virtual bool isEqual(const vsLayerDescriptor& other) const;
    virtual bool isDifferent(const vsLayerDescriptor& other) const { return !isEqual(other); }
    // target.clear(), then everything but the bracket keys' own models;
    // files the target's model sets dropped go into the list.
    virtual void copyTo(vsLayerDescriptor& target, std::vector<NUX::wstring>& files) const;
    virtual bool saveAsChild(NUX::IO::XML::xmlNode* parent, std::uint32_t jaw, NUX::SYSTEM::callBack* progress) const;
    // Reads a "LayerDescriptor" element (false, layer reset, for any other
    // name). remapping (empty: positions as stored) moves tooth states,
    // attachments and brackets: what was stored at i goes to remapping[i].
    // A remapping that is not a permutation of 0..15 is ignored.
    virtual bool openFromXML(const NUX::IO::XML::xmlElement& element, const std::vector<int>& remapping);

    void copyBracketsTo(vsLayerDescriptor& target) const;
    void clearBrackets();
    void clearToothBracket(int tooth);
    void clearAttachments() { attachments.clear(); }
    void removeToothAttachments(int tooth);
    bool hasValidAttachment() const;
    bool hasValidBracket() const;

    NUX::wstring Caption;
    // Largest rotation per stage about x, y, z (degrees), then translation
    // along x, y, z (mm).
    float value0 = 0.0f, value1 = 0.0f, value2 = 0.0f, value3 = 0.0f, value4 = 0.0f, value5 = 0.0f;
    float MaxMovement = 0.0f;
    std::int32_t NumberModels = 0;
    std::int32_t Template = 0;
    std::array<state, toothCount> toothStates;
    modelDataBase teethModels;
    modelDataBase teethRootModels;
    std::array<toothDimensionDescriptor, toothCount> toothDimensions;
    iprDescriptor ipr;
    std::array<bool, toothCount> toothExtracted{};
    std::list<attachmentDescriptor> attachments;
    std::array<bracketDescriptor, toothCount> brackets;
    std::array<NUX::MESH::EDITING::editMeshNode, toothCount> jigModels;
    std::array<NUX::MESH::EDITING::editMeshNode, toothCount> jigAuxModels;
    autoPosDescriptor bracketPlacement;
    std::array<bracketDescriptor, toothCount> bracketKeys;
};
