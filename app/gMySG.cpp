/*
 * Fills a scene with the models of two jaw rows: arch or stone, teeth, the objects placed on them,
 * templates, bone and face. A rebuild is only marked at first; renderLayers carries it out, and
 * rebuild then clears the links, builds each shown row from the selected stage or the scan,
 * refreshes the tree and applies the visibility settings. The layer builders share a layerTarget
 * naming scene, row, setup and link list. Objects on teeth look up their tooth's matrix in the
 * scene, so a row's teeth must be added before them. Animated frames go through the same builders,
 * with matrices and layer taken from the animation.
 */
#include "app/gMySG.h"

#include "app/orthoModelSet.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"
#include "setup/setupAnimation.h"
#include "setup/setupDescriptor.h"

#include "engine_types/system/delegateStub.h"

#include <cmath>

using NUX::COMMON::displaySG;
using NUX::MESH::EDITING::editMeshNode;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

// The constructor adds the kind to this base to get a text number, so kind 3 would give 8703.
constexpr int treeTextBase = 8700; // the tree's names of the kinds, 8700 + kind

// Row 0 is the upper jaw; any other value counts as the lower one.
displaySG::CROWN_SET jawOf(std::uint32_t row) { return row == 0 ? workSheet::UPPER_CROWN : workSheet::LOWER_CROWN; }

// Tests only that fn() is above zero; it says nothing about whether the mesh hangs together in one
// piece.
bool connected(const editMeshNode& mesh) { return mesh.fn() > 0; }

// Adds a model; the scene may not keep a mesh it cannot list.
displaySG::modelType* addModel(const layerTarget& t, std::uint32_t kind, std::uint64_t index, const editMeshNode& mesh)
{
    if (t.scene == nullptr || !connected(mesh))
        return nullptr;
    // The scene's call takes a non-const pointer and the scene holds on to it, so the mesh must be
    // a lasting object of the setup, sheet or animation, not a temporary.
    auto* node = const_cast<editMeshNode*>(&mesh);
    const auto type = static_cast<displaySG::meshType>(kind);
    // The slot passed is the present size of the list, which puts the new model at its end. That
    // is why the model can be fetched at size - 1 right afterwards.
    if (!t.scene->addModelFromMesh(type, jawOf(t.row), t.scene->getSize(type, jawOf(t.row)), node,
                                   static_cast<unsigned long>(index), 0))
        return nullptr;
    displaySG::modelType* model = t.scene->getModelData(type, jawOf(t.row), t.scene->getSize(type, jawOf(t.row)) - 1);
    t.scene->setModelVisible(model, true);
    // A link pairs the model with the settings flag that governs it, which is what onShowChanged
    // walks through. Kinds without a family get no link and stay visible as set above.
    if (t.link && t.links != nullptr && showFamilyOf(kind) != showFamily::none)
        t.links->emplace_back(model, showFamilyOf(kind));
    return model;
}

// The model matrix of the row's teeth-kind tooth at a position (identity
// when the tooth is not shown).
matrix4f toothMatrixOf(const layerTarget& t, std::uint32_t position)
{
    // The search goes through the teeth already in the scene and compares userData, which addModel
    // filled with the tooth position. An extracted tooth is listed under the arch kind, so it is
    // not found here and the identity is returned.
    const auto type = static_cast<displaySG::meshType>(sceneKind::teeth);
    for (std::size_t i = 0; i < t.scene->getSize(type, jawOf(t.row)); ++i) {
        const displaySG::modelType* m = t.scene->getModelData(type, jawOf(t.row), i);
        if (m->userData == position)
            return m->transform.cV();
    }
    return matrix4f(true);
}

// Common path of brackets, keys, jigs and attachments: picks one layer's records, skips those
// without a usable mesh or with a tooth index of 16 or more, and places the rest relative to their
// tooth. A layer number past the end of the list adds nothing.
template <typename Record>
void addObjects(const layerTarget& t, const std::vector<std::vector<Record>>& perLayer, std::uint64_t layerTo,
                std::uint32_t kind, bool chooseLayer, bool runningIndex, bool withDirection, bool keepsValue)
{
    if (t.scene == nullptr)
        return;
    const std::size_t layer = chooseLayer ? objectLayerFor(layerTo, perLayer.size()) : std::size_t(layerTo);
    if (layer >= perLayer.size())
        return;
    // Counts only models that were really added. With three records of which the second has an
    // empty mesh, the running indices are 0 and 1, not 0 and 2.
    std::uint64_t running = 0;
    for (const Record& r : perLayer[layer]) {
        if (r.model.size() == 0 || !connected(r.model[0]) || r.ToothIndex >= 16)
            continue;
        displaySG::modelType* m = addModel(t, kind, runningIndex ? running : r.ToothIndex, r.model[0]);
        if (m == nullptr)
            continue;
        ++running;
        // The record's matrix is combined with that of the shown tooth, so the object follows the
        // tooth from stage to stage. Without a shown tooth the record's own matrix is left
        // unchanged.
        const matrix4f placed = r.matrix * toothMatrixOf(t, r.ToothIndex);
        m->transform = placed;
        // The axis is normalised after the transform, since a matrix with scaling would change its
        // length. A zero vector is kept as it is, because it has no direction to normalise.
        if (withDirection) {
            NUX::MATH::point3<float> d = placed.transformVector(r.upperAxis);
            if (d.length() > 0.0f)
                d.normalize();
            m->direction = d;
        }
        if (keepsValue) {
            m->crownNumber = static_cast<std::int32_t>(r.ToothIndex);
            m->tag = r.Negative ? 1u : 0u;
        }
    }
}

// An all-ones LayerIndexTo is read as layer 0 here, so it never reaches the layer lists as a huge
// index.
std::uint64_t layerOf(const transitionModelDescriptor& stage)
{
    return stage.LayerIndexTo == ~std::uint64_t(0) ? 0 : stage.LayerIndexTo;
}

} // namespace

// Maps a scene kind to the settings flag that shows or hides it; several kinds may share one flag,
// as both jig kinds do. The stone falls to none, which is why buildArchScene links it by hand.
showFamily showFamilyOf(std::uint32_t kind)
{
    switch (kind) {
    case sceneKind::arch: return showFamily::teethAndArch;
    case sceneKind::brackets: return showFamily::brackets;
    case sceneKind::jigs:
    case sceneKind::auxJigs: return showFamily::jigs;
    case sceneKind::bracketKeys: return showFamily::bracketKeys;
    case sceneKind::attachments: return showFamily::attachments;
    case sceneKind::labels: return showFamily::labels;
    case sceneKind::aligner:
    case sceneKind::bracketTemplate:
    case sceneKind::jigTemplate: return showFamily::aligners;
    case sceneKind::bone: return showFamily::bone;
    case sceneKind::face: return showFamily::face;
    default: return showFamily::none;
    }
}

// Layer 0 is redirected to layer 1 when at least two layers exist: with 3 layers, 0 gives 1 and 2
// stays 2, while with a single layer 0 stays 0. The result may lie past the end, so callers check
// it against the count.
std::size_t objectLayerFor(std::uint64_t layerTo, std::size_t layerCount)
{
    if (layerTo == 0 && layerCount >= 2)
        return 1;
    return static_cast<std::size_t>(layerTo);
}

// ---- layer builders

void addArchTeethLayer(const layerTarget& t, std::uint64_t layer, const std::array<matrix4f, 16>& matrices,
                       bool secondSet, const NUX::SYSTEM::flags<int>* showMask)
{
    if (t.setup == nullptr)
        return;
    const setupDescriptor& s = *t.setup;
    // Layer 0, or a setup without virtual layers, leaves l null; the models then come from the
    // segmentation instead of a virtual layer.
    const vsLayerDescriptor* l =
        !s.virtualSetup.layers.empty() && layer != 0 ? s.virtualSetup.layer(static_cast<std::size_t>(layer)) : nullptr;
    for (int i = 0; i < 16; ++i) {
        const std::uint64_t position = static_cast<std::uint64_t>(i);
        displaySG::modelType* m = nullptr;
        // An extracted tooth shows its plug, listed under the arch kind so that it follows the
        // arch's visibility. This branch comes before the mask test, so showMask does not hide
        // plugs.
        if (l != nullptr && l->toothExtracted[static_cast<std::size_t>(i)]) {
            if (i < int(s.segmentation.extractionPlugs.size()))
                m = addModel(t, sceneKind::arch, position, s.segmentation.extractionPlugs[i]);
        } else {
            if (showMask != nullptr && (showMask->getMask() & (1 << i)) == 0)
                continue;
            // secondSet chooses between two model sets: teethModels or teethRootModels in a
            // virtual layer, teeth or toothRoots in the segmentation. The set may hold fewer than
            // 16 models, hence the size check below.
            const modelDataBase& set = l != nullptr ? (secondSet ? l->teethModels : l->teethRootModels)
                                                    : (secondSet ? s.segmentation.teeth : s.segmentation.toothRoots);
            if (i < int(set.size()))
                m = addModel(t, sceneKind::teeth, position, set[i]);
        }
        if (m != nullptr)
            m->transform = matrices[static_cast<std::size_t>(i)];
    }
}

// Works on a copy of the target so that linking can be switched on without changing the caller's.
void addAnimatedTeethLayer(const layerTarget& t, std::uint64_t layer, const std::array<matrix4f, 16>& matrices)
{
    layerTarget linked = t;
    linked.link = true;
    addArchTeethLayer(linked, layer, matrices, true, nullptr);
}

// The stage form turns a missing layer into 0 through layerOf; the form taking a number serves the
// animated frames, which bring their own layer.
void addBracketLayer(const layerTarget& t, const transitionModelDescriptor& stage) { addBracketLayer(t, layerOf(stage)); }

void addBracketLayer(const layerTarget& t, std::uint64_t layerTo)
{
    if (t.setup != nullptr)
        addObjects(t, t.setup->timeLine.layerBrackets, layerTo, sceneKind::brackets, true, false, true, false);
}

void addBracketKeyLayer(const layerTarget& t, const transitionModelDescriptor& stage) { addBracketKeyLayer(t, layerOf(stage)); }

void addBracketKeyLayer(const layerTarget& t, std::uint64_t layerTo)
{
    if (t.setup != nullptr)
        addObjects(t, t.setup->timeLine.layerBracketKeys, layerTo, sceneKind::bracketKeys, true, false, true, false);
}

void addJigLayer(const layerTarget& t, const transitionModelDescriptor& stage) { addJigLayer(t, layerOf(stage)); }

void addJigLayer(const layerTarget& t, std::uint64_t layerTo)
{
    if (t.setup != nullptr)
        addObjects(t, t.setup->timeLine.layerBracketJigs, layerTo, sceneKind::jigs, true, false, false, false);
}

void addAuxJigLayer(const layerTarget& t, const transitionModelDescriptor& stage) { addAuxJigLayer(t, layerOf(stage)); }

void addAuxJigLayer(const layerTarget& t, std::uint64_t layerTo)
{
    if (t.setup != nullptr)
        addObjects(t, t.setup->timeLine.layerBracketJigsAux, layerTo, sceneKind::auxJigs, true, false, false, false);
}

void addAttachmentLayer(const layerTarget& t, const transitionModelDescriptor& stage) { addAttachmentLayer(t, layerOf(stage)); }

// Unlike brackets, keys and jigs, attachments use the layer number as given, without the step from
// 0 to 1. They take running indices, so the tooth number is kept in crownNumber and the Negative
// mark in tag.
void addAttachmentLayer(const layerTarget& t, std::uint64_t layerTo)
{
    if (t.setup != nullptr)
        addObjects(t, t.setup->timeLine.layerAttachments, layerTo, sceneKind::attachments, false, true, true, true);
}

// Labels belong to the stage itself rather than to a per-layer list. A tooth index of 16 or more
// means no tooth, recorded as crownNumber -1.
void addLabelLayer(const layerTarget& t, const transitionModelDescriptor& stage)
{
    if (t.scene == nullptr)
        return;
    std::uint64_t running = 0;
    for (const layerLabelDescriptor& r : stage.labels) {
        if (r.model.size() == 0 || !connected(r.model[0]))
            continue;
        displaySG::modelType* m = addModel(t, sceneKind::labels, running, r.model[0]);
        if (m == nullptr)
            continue;
        ++running;
        // A label on the gingiva (no tooth) stays where its own matrix puts it.
        const bool onTooth = r.ToothIndex < 16;
        const matrix4f placed = onTooth ? r.matrix * toothMatrixOf(t, r.ToothIndex) : r.matrix;
        m->transform = placed;
        NUX::MATH::point3<float> d = placed.transformVector(r.upperAxis);
        if (d.length() > 0.0f)
            d.normalize();
        m->direction = d;
        m->crownNumber = onTooth ? static_cast<std::int32_t>(r.ToothIndex) : -1;
        m->tag = r.Negative ? 1u : 0u;
    }
}

// Index 0 belongs to the scan and stage n uses n + 1, so stage 2 shows model 3. An index past the
// last model adds nothing.
void addAlignerLayer(const layerTarget& t, std::size_t index)
{
    if (t.setup != nullptr && index < t.setup->aligner.models.size())
        addModel(t, sceneKind::aligner, index, t.setup->aligner.models[static_cast<int>(index)]);
}

void addBracketTemplateLayer(const layerTarget& t)
{
    if (t.setup != nullptr && t.setup->bracketTemplate.models.size() > 0)
        addModel(t, sceneKind::bracketTemplate, 0, t.setup->bracketTemplate.models[0]);
}

void addJigTemplateLayer(const layerTarget& t)
{
    if (t.setup != nullptr && t.setup->jigTemplate.models.size() > 0)
        addModel(t, sceneKind::jigTemplate, 0, t.setup->jigTemplate.models[0]);
}

void addBoneLayer(const layerTarget& t, workSheet& sheet)
{
    if (!sheet.auxModelSets[modelSet::AUX_BONE].empty())
        addModel(t, sceneKind::bone, 0, sheet.getAuxMesh(modelSet::AUX_BONE, jawOf(t.row)));
}

// The face is one mesh for both jaws, so it is added with row 0 only and disappears when the upper
// row is hidden.
void addFaceLayer(const layerTarget& t, workSheet& sheet)
{
    if (t.row == 0 && !sheet.auxModelSets[modelSet::AUX_3DFACE].empty())
        addModel(t, sceneKind::face, 0, sheet.getAuxMesh(modelSet::AUX_3DFACE, workSheet::UPPER_CROWN));
}

namespace {
// Applies the same layer choice and record checks as addObjects to the first stage, so true means
// that at least one record there can be shown. A time line without stages is treated as layer 0.
template <typename Record>
bool firstLayerHolds(const setupDescriptor& setup, const std::vector<std::vector<Record>>& perLayer)
{
    const auto& stages = setup.timeLine.transitionModels;
    const std::uint64_t layerTo = stages.empty() ? 0 : stages.front().LayerIndexTo;
    const std::size_t layer = objectLayerFor(layerTo == ~std::uint64_t(0) ? 0 : layerTo, perLayer.size());
    if (layer >= perLayer.size())
        return false;
    for (const Record& r : perLayer[layer])
        if (r.model.size() > 0 && connected(r.model[0]) && r.ToothIndex < 16)
            return true;
    return false;
}
} // namespace

bool hasJigOnTooth(const setupDescriptor& setup) { return firstLayerHolds(setup, setup.timeLine.layerBracketJigs); }

bool hasBracketKeyOnTooth(const setupDescriptor& setup)
{
    return firstLayerHolds(setup, setup.timeLine.layerBracketKeys);
}

// ---- gMySG

gMySG::gMySG() : scene(NUX::COMMON::displaySG::APPLICATION_STATE::STATE_READY), tree()
{
    for (std::uint32_t kind : {sceneKind::arch, sceneKind::stone, sceneKind::teeth, sceneKind::brackets,
                               sceneKind::jigs, sceneKind::auxJigs, sceneKind::bracketKeys, sceneKind::attachments,
                               sceneKind::labels, sceneKind::aligner, sceneKind::bracketTemplate,
                               sceneKind::jigTemplate, sceneKind::bone, sceneKind::face})
        scene.typeTexts[kind] = treeTextBase + static_cast<int>(kind);
    // One delegate object is shared by all settings flags; it is kept so that the destructor can
    // remove the very same one.
    showHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gMySG::onShowChanged>));
}

gMySG::~gMySG()
{
    // The hook points to this object, so it must leave the flags before the object goes. The
    // application and its settings must therefore still exist at this point.
    if (application_ != nullptr && application_->settings != nullptr)
        for (auto& f : application_->settings->flags)
            f.removeEventOnChangeValue(showHook_);
    clearLinks();
}

bool gMySG::init(applicationInterface* application, gwAppWindowInterface* page, NUX::GUI::widget* treeParent,
                 int layerMask)
{
    page_ = page;
    application_ = application;
    if (application_ != nullptr && application_->settings != nullptr)
        for (auto& f : application_->settings->flags)
            f.registerEventOnChangeValue(showHook_);
    const bool ok = scene.init(page, layerMask);
    scene.setComputedBoundingBoxRefFlags(layerMask);
    // The tree is optional: without a parent, or when its set-up fails, the scene still works and
    // the returned value depends on the scene alone.
    hasTree_ = treeParent != nullptr && tree.init(page, &scene, treeParent);
    return ok;
}

void gMySG::reset()
{
    // Links hold plain model pointers, so they go before the scene drops the models; otherwise a
    // settings change could reach a model that no longer exists.
    clearLinks();
    scene.clear();
    tree.onNew(false);
    if (hasTree_)
        tree.onNew(true);
}

// Does no building itself, so several changes before the next renderLayers cost one rebuild. It
// also switches on linking for that rebuild.
void gMySG::markForRebuild()
{
    rebuildMark_ = true;
    link_ = true;
}

void gMySG::touchSetupViews()
{
    markForRebuild();
    scene.root().flag.touch();
}

void gMySG::clearLinks() { links_.clear(); }

layerTarget gMySG::target(std::uint32_t row, bool link)
{
    layerTarget t;
    t.scene = &scene;
    t.row = row;
    t.application = application_;
    t.link = link;
    t.links = &links_;
    // The setup is taken only from an original model set that is an orthoModelSet; otherwise the
    // builders that need a setup add nothing. The pointer leads into that model set, so a target
    // should not outlive the build it was made for.
    if (application_ != nullptr && application_->getWorkSheet() != nullptr && !application_->getWorkSheet()->modelSets.empty())
        if (auto* set = dynamic_cast<orthoModelSet*>(application_->getWorkSheet()->getOriginalModelSet()))
            t.setup = &set->setups[row & 1u];
    return t;
}

// shownArches holds 2 for both jaws, or the number of the single row to show: 1 shows row 1 and
// hides row 0. Without a work sheet both count as shown.
bool gMySG::isRowShown(std::uint32_t row) const
{
    const workSheet* sheet = application_ != nullptr ? application_->getWorkSheet() : nullptr;
    const NUX::ulong32 shown = sheet != nullptr ? sheet->shownArches.cV() : 2u;
    return shown == 2u || shown == row;
}

void gMySG::rebuild()
{
    rebuildMark_ = false;
    clearLinks();
    for (std::uint32_t row = 0; row < 2; ++row) {
        if (isRowShown(row)) {
            buildArchScene(row, rowMasks[row], rowFlags[row], link_);
            continue;
        }
        // The arch the user hid: nothing of its row is drawn.
        scene.clear(jawOf(row));
        // A hidden row gets a mask with all 31 low bits set and no tree flags, so nothing from an
        // earlier build remains in them.
        rowMasks[row] = NUX::SYSTEM::flags<int>(0x7FFFFFFF);
        rowFlags[row] = NUX::SYSTEM::flags<int>(0);
    }
    // The tree is made from the scene, so both rows must be finished first. New models start out
    // visible, so the user's settings are applied last.
    if (hasTree_)
        tree.createFromSG(nullptr, nullptr, true);
    onShowChanged();
}

void gMySG::buildArchScene(std::uint32_t row, NUX::SYSTEM::flags<int>& showMask, NUX::SYSTEM::flags<int>& treeFlags,
                           bool link)
{
    // The mask and flags are reset before the early return, so they are valid even when no model
    // set is loaded.
    scene.clear(jawOf(row));
    showMask = NUX::SYSTEM::flags<int>(0x7FFFFFFF);
    treeFlags = NUX::SYSTEM::flags<int>(sceneFlag::arch);
    if (application_ == nullptr || application_->getWorkSheet() == nullptr || application_->getWorkSheet()->modelSets.empty())
        return;
    workSheet& sheet = *application_->getWorkSheet();
    // Bone and face come before the choice of stage, so they appear with the scan as well as with
    // every stage.
    const layerTarget t = target(row, link);
    addBoneLayer(t, sheet);
    addFaceLayer(t, sheet);

    // Without a selectedStage callback the result is -1, the scan. A number outside the time line
    // also leads to the scan branch.
    const int stage = selectedStage ? selectedStage(row) : -1;
    // The setup's own stages: the scene keeps pointers to their meshes.
    static const std::vector<transitionModelDescriptor> noStages;
    // Both choices are existing vectors, so the reference binds to one of them and makes no copy.
    // A temporary here would leave the scene with pointers to label meshes that are gone on
    // return.
    const std::vector<transitionModelDescriptor>& stages =
        t.setup != nullptr ? t.setup->timeLine.transitionModels : noStages;
    modelSet* current = sheet.getCurrentModelSet();
    if (stage >= 0 && static_cast<std::size_t>(stage) < stages.size()) {
        const transitionModelDescriptor& s = stages[static_cast<std::size_t>(stage)];
        const std::uint64_t layerTo = s.LayerIndexTo == ~std::uint64_t(0) ? 0 : s.LayerIndexTo;
        treeFlags.addFlag(sceneFlag::stageArch);
        if (current != nullptr)
            addModel(t, sceneKind::arch, sceneKind::archIndex, current->getMesh(row, true));
        treeFlags.addFlag(sceneFlag::teeth);
        // Must stay ahead of the brackets, keys, attachments, jigs and labels: each of them asks
        // the scene for its tooth's matrix and would get the identity if the teeth were not there
        // yet.
        addArchTeethLayer(t, layerTo, s.toothMatrices, true, nullptr);
        treeFlags.addFlag(sceneFlag::brackets);
        addBracketLayer(t, s);
        treeFlags.addFlag(sceneFlag::bracketKeys);
        addBracketKeyLayer(t, s);
        treeFlags.addFlag(sceneFlag::attachments);
        addAttachmentLayer(t, s);
        treeFlags.addFlag(sceneFlag::jigs);
        addJigLayer(t, s);
        treeFlags.addFlag(sceneFlag::labels);
        addLabelLayer(t, s);
        treeFlags.addFlag(sceneFlag::aligner);
        addAlignerLayer(t, static_cast<std::size_t>(stage) + 1);
        // Only stage 0 goes on to the bracket and jig templates; for later stages the build ends
        // here.
        if (stage != 0)
            return;
        treeFlags.addFlag(sceneFlag::bracketTemplate);
        addBracketTemplateLayer(t);
        treeFlags.addFlag(sceneFlag::jigTemplate);
    } else {
        modelSet* scanned = sheet.getOriginalModelSet();
        // Prefers the current model set and falls back to the scanned one when there is none.
        editMeshNode& arch = (current != nullptr ? current : scanned)->getMesh(row, true);
        if (connected(arch)) {
            // The stone does not pass through addModel, so fetching the model, making it visible
            // and linking it are repeated here. The check on the mesh comes first because the new
            // model is then taken from the end of the list.
            scene.addStoneFromMesh(jawOf(row), &arch, static_cast<unsigned long>(sceneKind::archIndex), 0);
            auto type = static_cast<displaySG::meshType>(sceneKind::stone);
            displaySG::modelType* m = scene.getModelData(type, jawOf(row), scene.getSize(type, jawOf(row)) - 1);
            scene.setModelVisible(m, true);
            if (link)
                links_.emplace_back(m, showFamily::teethAndArch);
        }
        // A ghosted arch keeps its model in the scene; only its flag for the tree is taken away.
        if (current != nullptr && current->isGhostFlag(row))
            treeFlags.removeFlag(sceneFlag::arch);
        treeFlags.addFlag(sceneFlag::aligner);
        addAlignerLayer(t, 0);
        addBracketTemplateLayer(t);
    }
    addJigTemplateLayer(t);
}

// Replaces the rows' models directly, without waiting for a mark and without rebuilding the tree.
// Labels, aligners and templates are not part of an animated row.
void gMySG::buildAnimationFrame()
{
    if (application_ == nullptr || application_->getWorkSheet() == nullptr || application_->getWorkSheet()->modelSets.empty())
        return;
    clearLinks();
    for (std::uint32_t row = 0; row < 2; ++row) {
        if (!isRowShown(row)) {
            scene.clear(jawOf(row));
            continue;
        }
        // A row without animation data falls back to its ordinary build, so one jaw can move while
        // the other stands still.
        const setupAnimation::frame* f = animation != nullptr ? animation->currentFrameData(row) : nullptr;
        if (f == nullptr) {
            buildArchScene(row, rowMasks[row], rowFlags[row], true);
            continue;
        }
        scene.clear(jawOf(row));
        const layerTarget t = target(row, true);
        addModel(t, sceneKind::arch, sceneKind::archIndex, animation->displayMesh(row));
        // The teeth take the frame's matrices, and the objects added next read them back from the
        // scene, so they move along with the teeth.
        addAnimatedTeethLayer(t, f->layerTo, f->toothMatrices);
        addBracketLayer(t, f->layerTo);
        addBracketKeyLayer(t, f->layerTo);
        addJigLayer(t, f->layerTo);
        addAttachmentLayer(t, f->layerTo);
        addBoneLayer(t, *application_->getWorkSheet());
        addFaceLayer(t, *application_->getWorkSheet());
    }
    // The frame's models are new and start out visible, so the settings must be applied again for
    // each frame.
    onShowChanged();
}

void gMySG::renderLayers()
{
    if (rebuildMark_)
        rebuild();
    // The models hang under the page's 3D view, whose frame draws them with
    // the view's own context (kind by kind, as the lists are ordered).
}

void gMySG::onShowChanged()
{
    if (application_ == nullptr || application_->settings == nullptr)
        return;
    // Runs over every link whichever flag changed, which lets the builds call it too. The family's
    // number is the index into the flags, so none is ruled out before it is used.
    for (const auto& [model, family] : links_)
        if (family != showFamily::none)
            scene.setModelVisible(model, application_->settings->flags[static_cast<int>(family)].cV());
}
