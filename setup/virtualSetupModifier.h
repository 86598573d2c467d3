// One jaw's setup positions as a numbered sequence for the teeth-position
// window and the staging code: position 0 is the modifier's own base layer,
// position n >= 1 the n-th layer of the jaw's virtual setup. Answers what the
// teeth look like in any position, edits a position's staging figures, adds
// and removes layers, and keeps the jaw's gingiva deformed to the current
// position through its embedded gLumo.
//
// The creator sets the owner (language table), the jaw's setup record and
// virtual setup and, for a jaw that is not segmented, its as-scanned mesh.
//
// No lock: the stage-count search reads positions from several threads at
// once, only through the const accessors.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/fieldBase.h"
#include "setup/gLumo.h"
#include "setup/stageCountSearch.h"
#include "setup/vsLayerDescriptor.h"

#include <array>
#include <cstdint>
#include <list>

namespace NUX::SYSTEM {
class callBack;
}
class applicationInterface;
class label3dDescriptor;
class label3dModifierInterface;
class setupDescriptor;
class timeLineDescriptor;
class virtualSetupDescriptor;

class virtualSetupModifier : public toothStateSource {
public:
    using state = NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;
    static constexpr int toothCount = 16;
    // Language entry of the default name of a setup position.
    static constexpr std::size_t defaultPositionText = 465;

    explicit virtualSetupModifier(std::uint64_t jaw);
    ~virtualSetupModifier() override;
    virtualSetupModifier(const virtualSetupModifier&) = delete;
    virtualSetupModifier& operator=(const virtualSetupModifier&) = delete;

    // Releases the deformation, prepares the deformed mesh (the gingiva of a
    // segmented jaw, the whole scanned mesh otherwise), gives a segmented jaw
    // whose virtual setup is not valid one default layer, selects the last
    // position and precomputes the gingiva deformation there. False only
    // when that precomputation fails; everything else stays usable.
    bool init();
    void reset();

    // Selects a position and hands every tooth's matrix there to the
    // deformation, marking a solve as due even for unchanged matrices. No
    // solve happens here.
    void setPosition(std::uint64_t index);
    // Moves one tooth of the current position in the deformation; an
    // unchanged matrix is ignored.
    void setToothMatrix(int tooth, const NUX::MATH::matrix4<float>& matrix);
    // setPosition, one solve, then the stage mesh into target. False when the
    // solve failed (the gingiva stays as it was; target is still built).
    bool showPosition(std::uint64_t index, NUX::MESH::EDITING::editMeshNode* target);
    // target becomes the deformed gingiva.
    bool buildStageMesh(NUX::MESH::EDITING::editMeshNode* target) const;
    // The step from one position to another needs a template model (the
    // teeth still at `from`, the parts of `to`): `to` brings an attachment
    // model the position before lacks, or brackets that differ.
    bool needsExtraModel(std::uint64_t from, std::uint64_t to) const;
    // Appends the transition models of the step between two consecutive
    // positions to the time line: the start model when from is 0 (type 0),
    // the template model when the step needs one (type 1), then one model
    // per stage (type 2; the last one shows position `to` and has type 0),
    // each with the teeth interpolated and the gingiva deformed to follow
    // them. The stage count is the smallest that meets the limits (128 when
    // none does); stageCounter advances by it. Leaves the modifier at `to`.
    // With labels, the template and every stage carry the labels (copies the
    // caller passes; their number text is overwritten) with the stage number,
    // "T-" and the number on the template, each fitted by labelModifier onto
    // its tooth in `to` or onto that model's gingiva.
    // workers 0: one search thread per hardware thread.
    void buildTransitionModels(int& stageCounter, std::uint64_t from, std::uint64_t to,
                               const NUX::MATH::point3<float>& rotationLimits,
                               const NUX::MATH::point3<float>& translationLimits,
                               const toothSegmentationDescriptor& segmentation, timeLineDescriptor& timeLine,
                               bool withLabels, label3dModifierInterface* labelModifier,
                               std::list<label3dDescriptor>& labels, NUX::SYSTEM::callBack* progress,
                               float progressShare, unsigned int workers = 0);
    void measureToothMovement(std::uint64_t from, std::uint64_t to, const toothSegmentationDescriptor& segmentation,
                              std::array<float, 16>& perTooth, float& average, float& maximum) const;

    // Position accessors; a position must lie below getPositionCount().
    const state& toothState(std::uint64_t position, int tooth) const override;
    state& toothState(std::uint64_t position, int tooth);
    const state& currentToothState(int tooth) const { return toothState(position, tooth); }
    NUX::wstring caption(std::uint64_t position) const { return layerAt(position)->Caption; }
    void setStageLimit(std::uint64_t position, int k, float value);
    float stageLimit(std::uint64_t position, int k) const;
    void setMaxMovement(std::uint64_t position, float value) { layerAt(position)->MaxMovement = value; }
    void setNumberModels(std::uint64_t position, std::int32_t value) { layerAt(position)->NumberModels = value; }
    std::int32_t numberModels(std::uint64_t position) const { return layerAt(position)->NumberModels; }
    void setTemplate(std::uint64_t position, std::int32_t value) { layerAt(position)->Template = value; }
    std::uint64_t getPositionCount() const;
    setupDescriptor* setupOfJaw() const { return setup; }

    // Every tooth of the current position back where the position before
    // put it.
    void resetToPrevious();
    // Copies the tooth's state from the position before into the current
    // one and returns the state it replaced; at position 0 an empty state
    // and no change.
    state takePreviousToothState(int tooth);
    // The tooth's state in the current position differs from the one
    // before; false at position 0.
    bool isToothMoved(int tooth) const;
    // Appends a layer with the caption; its model sets are copies of the
    // last layer's, or of the segmentation's when there was none. Returns
    // its list index.
    std::size_t addLayer(const NUX::wstring& caption);
    void removeLayer(std::size_t listIndex);

    // The layer of a position: the base layer for 0, the n-th layer of the
    // virtual setup for n; null past the end.
    vsLayerDescriptor* layerAt(std::uint64_t position);
    const vsLayerDescriptor* layerAt(std::uint64_t position) const;

    applicationInterface* owner = nullptr;
    NUX::SYSTEM::fieldBase<bool> rebuildFaceTree{true};
    virtualSetupDescriptor* virtualSetup = nullptr; // not owned
    vsLayerDescriptor baseLayer;
    NUX::MESH::EDITING::editMeshNode deformedNode;
    std::uint64_t position = 0;
    const std::uint64_t jaw;
    gLumo gingiva;
    // The jaw's setup record (not owned).
    setupDescriptor* setup = nullptr;
    // The jaw as scanned, shown undeformed when it is not segmented (not
    // owned).
    const NUX::MESH::EDITING::editMeshNode* scannedJaw = nullptr;

private:
    bool segmented() const;
};
