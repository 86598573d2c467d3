#include "attachments/label3dModifierInterface.h"
#include "engine_types/system/callBack.h"
#include "framework_types/applicationInterface.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "setup/setupDescriptor.h"
#include "setup/stageCountSearch.h"
#include "setup/timeLineDescriptor.h"
#include "setup/virtualSetupDescriptor.h"
#include "setup/virtualSetupModifier.h"

using NUX::MATH::matrix4;

namespace {

// Language entries naming the start position of the upper and lower jaw.
constexpr std::size_t upperStartText = 145;
constexpr std::size_t lowerStartText = 146;

bool hasFaces(const modelDataBase& models, int tooth)
{
    return static_cast<std::size_t>(tooth) < models.size() && models[tooth].fn() > 0;
}

// The labels of one model: each label's text with its number, fitted onto
// its tooth in the target position or onto the deformed gingiva. A label
// whose tooth has no mesh there is left out of the model.
void addLabels(transitionModelDescriptor& model, std::list<label3dDescriptor>& labels, int number, bool withPrefix,
               label3dModifierInterface* labelModifier, const virtualSetupDescriptor* virtualSetup,
               std::uint64_t to, const toothSegmentationDescriptor& segmentation,
               const NUX::MESH::EDITING::editMeshNode& gingiva)
{
    model.labels.clear();
    model.labels.reserve(labels.size());
    static const virtualSetupDescriptor emptySetup;
    for (label3dDescriptor& label : labels) {
        label.setNumberText(number, withPrefix);
        const bool onGingiva = label.SCENE_OBJECT_TYPE == 1;
        const NUX::MESH::EDITING::editMeshNode* target = &gingiva;
        if (!onGingiva) {
            bool extracted = false, reduced = false;
            target = &(virtualSetup != nullptr ? *virtualSetup : emptySetup)
                          .getToothModel(static_cast<std::size_t>(to), label.Index, segmentation, false, extracted,
                                         reduced);
        }
        if (target->fn() == 0) continue;
        if (labelModifier != nullptr) labelModifier->placeLabelOnMesh(label, target);
        auto& carried = model.labels.emplace_back();
        label.getPlacementMatrix(carried.matrix);
        carried.upperAxis = label.referenceDirection;
        if (label.mesh) {
            auto& mesh = carried.model[0];
            mesh = *label.mesh;
            mesh.setRenderFlags(NUX::MESH::meshInterface::RENDER_FACES);
            mesh.setRenderMode(NUX::MESH::meshInterface::MESH_SHADING_FLAT);
        }
        carried.ToothIndex = onGingiva ? 0xFFFFFFFFu : static_cast<std::uint32_t>(label.Index);
        carried.Negative = label.Negative;
    }
}

} // namespace

bool virtualSetupModifier::needsExtraModel(std::uint64_t from, std::uint64_t to) const
{
    const vsLayerDescriptor* a = from == 0 ? nullptr : layerAt(from);
    const vsLayerDescriptor* b = layerAt(to);
    if (b == nullptr || virtualSetup == nullptr) return false;
    const bool attachmentsSame = virtualSetupDescriptor::attachmentsEqual(a, *b);
    const bool withAttachmentModel = virtualSetup->hasAttachmentModel(static_cast<std::size_t>(to));
    const bool bracketsSame = virtualSetup->layerBracketsEqual(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    return (!attachmentsSame && withAttachmentModel) || (!bracketsSame && b->hasValidBracket());
}

void virtualSetupModifier::buildTransitionModels(int& stageCounter, std::uint64_t from, std::uint64_t to,
                                                 const NUX::MATH::point3<float>& rotationLimits,
                                                 const NUX::MATH::point3<float>& translationLimits,
                                                 const toothSegmentationDescriptor& segmentation,
                                                 timeLineDescriptor& timeLine, bool withLabels,
                                                 label3dModifierInterface* labelModifier,
                                                 std::list<label3dDescriptor>& labels, NUX::SYSTEM::callBack* progress,
                                                 float progressShare, unsigned int workers)
{
    const bool extra = needsExtraModel(from, to);
    std::uint64_t count = stageCount::none;
    float movement = 0.0f;
    computeParamFromNumberOfTransitionModels(*this, from, to, 0, count, movement, segmentation, rotationLimits,
                                             translationLimits, workers);

    if (progress != nullptr) progress->setValue(1.0f);
    position = to;
    // Room for every model of the step at once: growing the list would copy
    // every stage mesh made so far.
    timeLine.transitionModels.reserve(timeLine.transitionModels.size() + count + 2);
    const float step = progressShare / float(extra ? count + 1 : count);

    auto stageMesh = [this](transitionModelDescriptor& model) {
        gingiva.apply(rebuildFaceTree);
        buildStageMesh(&model.model[0]);
    };

    if (from == 0) {
        for (int t = 0; t < toothCount; ++t)
            if (hasFaces(segmentation.toothRoots, t))
                gingiva.setToothMatrix(t, toothMatrix(0, t), true);
        auto& model = timeLine.transitionModels.emplace_back();
        model.Type = 0;
        if (owner != nullptr) model.LayerCaption = owner->getText(jaw == 0 ? upperStartText : lowerStartText);
        model.LayerIndexTo = 0;
        for (int t = 0; t < toothCount; ++t) model.toothMatrices[static_cast<std::size_t>(t)] = toothMatrix(0, t);
        stageMesh(model);
    }

    if (extra) {
        if (progress != nullptr) progress->incrementOf(step);
        for (int t = 0; t < toothCount; ++t)
            if (hasFaces(segmentation.toothRoots, t))
                gingiva.setToothMatrix(t, toothMatrix(from, t), true);
        auto& model = timeLine.transitionModels.emplace_back();
        model.Type = 1;
        model.LayerIndexTo = to;
        for (int t = 0; t < toothCount; ++t) model.toothMatrices[static_cast<std::size_t>(t)] = toothMatrix(from, t);
        stageMesh(model);
        if (withLabels)
            addLabels(model, labels, stageCounter, true, labelModifier, virtualSetup, to, segmentation, deformedNode);
    }

    for (std::uint64_t k = 1; float(k) <= float(count); ++k) {
        if (progress != nullptr) progress->incrementOf(step);
        const float u = k == count ? 1.0f : (1.0f / float(count)) * float(k);
        auto& model = timeLine.transitionModels.emplace_back();
        for (int t = 0; t < toothCount; ++t) {
            auto& m = model.toothMatrices[static_cast<std::size_t>(t)];
            m = matrix4<float>::identity();
            if (hasFaces(segmentation.teeth, t)) {
                m = stageCount::stageMatrix(*this, segmentation, from, to, t, u);
                gingiva.setToothMatrix(t, m, true);
            }
        }
        model.Type = 2;
        model.LayerIndexTo = to;
        stageMesh(model);
        if (withLabels)
            addLabels(model, labels, stageCounter, false, labelModifier, virtualSetup, to, segmentation, deformedNode);
        ++stageCounter;
    }

    if (!timeLine.transitionModels.empty()) {
        auto& last = timeLine.transitionModels.back();
        last.Type = 0;
        if (const vsLayerDescriptor* target = layerAt(to)) last.LayerCaption = target->Caption;
    }
}
