/*
 * Runs the two stage lists, one per jaw, and brings the chosen stage into the work sheet. Each
 * list starts with the scanned arch, followed by the entries of that jaw's time line, and each
 * item carries a tag that says which mesh it stands for. A selection shows either the scanned
 * model set itself or an appended set, whose two meshes are refilled from the tags. A separate
 * path builds a coloured mesh of one stage from its gum model and teeth without touching the model
 * sets. The lists must be bound by init before they are built.
 */
#include "app/gModelSet.h"

#include "app/application.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "setup/setupDescriptor.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/mesh/algo/meshPostprocessing.h"
#include "engine_types/system/delegateStub.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cstdio>

using NUX::MESH::EDITING::editMeshNode;
using NUX::SYSTEM::engineBase;

namespace {

constexpr int upperScanText = 145, lowerScanText = 146, templateText = 478, stageText = 363;

NUX::wstring number(int n)
{
    const std::string s = std::to_string(n);
    return NUX::wstring(s.begin(), s.end());
}

// Clamps at zero, so a channel of 10 darkened by 20 gives 0 instead of wrapping round to 246;
// alpha is kept.
NUX::CORE::color darker(NUX::CORE::color c, int by)
{
    auto d = [by](std::uint8_t v) { return static_cast<std::uint8_t>(std::max(0, int(v) - by)); };
    return NUX::CORE::color(d(c.r), d(c.g), d(c.b), c.a);
}

void paint(editMeshNode& mesh, NUX::CORE::color c) { mesh.setVertexColor(NUX::MESH::vertexColor{c.r, c.g, c.b, c.a}); }

bool oneOf(NUX::ulong32 s, std::initializer_list<NUX::ulong32> list)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Model set 0 is the scanned one and also holds the setups with the time lines; null when no case
// is loaded.
orthoModelSet* scannedSet(application* app)
{
    if (app == nullptr || app->getOrthoWorkSheet()->modelSets.empty())
        return nullptr;
    return app->getOrthoWorkSheet()->orthoSet(0);
}

} // namespace

gModelSet::gModelSet() = default;
gModelSet::~gModelSet() = default;

void gModelSet::onNew()
{
    // Tolerates lists not yet found, so it may run before init.
    for (NUX::GUI::combobox* c : combos_)
        if (c != nullptr) {
            c->clear();
            c->select(-1);
        }
}

bool gModelSet::init(application* app, NUX::GUI::guiController* gui, const std::string& prefix)
{
    app_ = app;
    if (gui == nullptr)
        return false;
    combos_[0] = gui->getCombobox(prefix + "gStageUpper");
    combos_[1] = gui->getCombobox(prefix + "gStageLower");
    if (combos_[0] == nullptr || combos_[1] == nullptr) {
        std::puts("gModelSet::init the stage lists are missing");
        return false;
    }
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        combos_[jaw]->setWidth(200.0f);
        NUX::SYSTEM::INPUT::inputEventDelegate d(this, NUX::SYSTEM::stubOf<&gModelSet::onStageSelect>);
        combos_[jaw]->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, d);
        bindRule(jaw);
    }
    initialised_ = true;
    return true;
}

// Ties a list's enabled state to a rule that depends on the current state and the busy flag. The
// rule's delegate holds a pointer to this object, so the object must stay in place as long as the
// rule is in use.
void gModelSet::bindRule(std::uint32_t jaw)
{
    applicationStateManagerInterface* manager = app_ != nullptr ? app_->stateManager : nullptr;
    if (manager == nullptr)
        return;
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    rules_[jaw] = std::make_unique<engineBase<bool>>();
    engineBase<bool>* rule = rules_[jaw].get();
    rule->addEntry("CURRENT_STATE", static_cast<link*>(&manager->currentState));
    rule->addEntry("BUSY", static_cast<link*>(&manager->busy));
    // The rule passes itself as the argument, which lets one method serve both jaws.
    rule->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
        this, NUX::SYSTEM::stubOf<&gModelSet::evaluateRule>, NUX::SYSTEM::toArgument(rule)));
    combos_[jaw]->enabled.connect(rule, true);
    // Marked dirty and evaluated at once, so the list has a correct state before either input
    // changes.
    rule->setDirty();
    rule->evaluate();
}

void gModelSet::evaluateRule(engineBase<bool>* rule)
{
    // The aligner page's own jaw (state 1401) joins these once that page exists.
    applicationStateManagerInterface* m = app_->stateManager;
    // Enabled only in the listed states and while nothing is busy.
    rule->setValue(!m->busy.cV() && oneOf(m->currentState.cV(), {0, 6, 1091, 1201, 10}));
}

// Returns one caption per time line entry, in the same order. The counter j moves on for types 0
// and 2 but not for 1, so a template shares its number with the stage after it: types 0, 2, 1, 2
// give the bare layer caption, "1 - stage", "2 - template" and "2 - stage", with the words taken
// from the language table.
std::vector<NUX::wstring> gModelSet::stageCaptions(const timeLineDescriptor& timeLine, const applicationInterface* app)
{
    auto text = [app](int n) { return app != nullptr ? app->getText(std::size_t(n)) : NUX::wstring(); };
    std::vector<NUX::wstring> out;
    int j = 0;
    for (const transitionModelDescriptor& m : timeLine.transitionModels) {
        NUX::wstring caption;
        switch (m.Type) {
        case 0:
            if (j > 0)
                caption = number(j) + u" - ";
            caption += m.LayerCaption;
            ++j;
            break;
        case 1: caption = number(j) + u" - " + text(templateText); break;
        case 2:
            if (j > 0)
                caption = number(j) + u" - ";
            caption += text(stageText);
            ++j;
            break;
        // An unknown type still adds an empty caption, which keeps caption k matched to entry k.
        default: break;
        }
        out.push_back(caption);
    }
    return out;
}

void gModelSet::buildComboList()
{
    orthoModelSet* set = scannedSet(app_);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        NUX::GUI::combobox* c = combos_[jaw];
        if (c == nullptr)
            continue;
        // Without a scanned set the list holds the scan entry alone.
        const timeLineDescriptor* timeLine = set != nullptr ? &set->setups[jaw].timeLine : nullptr;
        const std::size_t count = timeLine != nullptr ? timeLine->transitionModels.size() : 0;
        std::printf("gModelSet::buildComboList() %u  transition: %zu\n", unsigned(jaw), count);
        c->clear();
        c->select(-1);
        // The scan takes item 0, so time line entry k sits at item k + 1 with tag k. Code that
        // reads the selection has to keep item index and tag apart.
        c->addItem(app_->getText(jaw == 0 ? upperScanText : lowerScanText), NUX::wstring(), scannedTag, false);
        if (timeLine != nullptr) {
            const std::vector<NUX::wstring> captions = stageCaptions(*timeLine, app_);
            for (std::size_t k = 0; k < captions.size(); ++k)
                c->addItem(captions[k], NUX::wstring(), static_cast<int>(k), false);
        }
        c->refresh();
    }
    for (NUX::GUI::combobox* c : combos_)
        if (c != nullptr) {
            c->select(-1);
            // Chooses the last item: with three stages there are four items, item 3 is selected
            // and its tag is 2. With no stages the scan is chosen.
            c->select(c->getItemCount() - 1);
        }
    reapplySelection();
}

void gModelSet::setGuiLanguage()
{
    if (app_ == nullptr)
        return;
    orthoModelSet* set = scannedSet(app_);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        NUX::GUI::combobox* c = combos_[jaw];
        // A list that has not been filled has no captions to renew.
        if (c == nullptr || c->getItemCount() == 0)
            continue;
        c->setWidgetCaption(0, app_->getText(jaw == 0 ? upperScanText : lowerScanText));
        if (set != nullptr) {
            const std::vector<NUX::wstring> captions = stageCaptions(set->setups[jaw].timeLine, app_);
            // Bounded by both counts, since the time line may have changed after the list was
            // built.
            for (std::size_t k = 0; k < captions.size() && k + 1 < static_cast<std::size_t>(c->getItemCount()); ++k)
                c->setWidgetCaption(static_cast<int>(k + 1), captions[k]);
        }
        // The list shows its chosen entry's caption.
        if (c->getSelected() >= 0)
            c->setCaption(c->getWidgetCaption(c->getSelected()), true);
    }
}

int gModelSet::selectedTag(std::uint32_t jaw) const
{
    // The mask keeps the index within the two lists.
    const NUX::GUI::combobox* c = combos_[jaw & 1u];
    // No selection counts as the scanned arch.
    if (c == nullptr || c->getSelected() < 0)
        return scannedTag;
    const NUX::GUI::item* i = c->getItemAtIndex(static_cast<std::size_t>(c->getSelected()));
    return i != nullptr ? static_cast<int>(i->userFlags.getMask()) : scannedTag;
}

void gModelSet::onStageSelect(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (app_ == nullptr)
        return;
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    const int upper = selectedTag(0), lower = selectedTag(1);
    // With both jaws on the scan, set 0 is shown directly. Otherwise both jaws are applied, even
    // one still on the scan, because the appended set needs a mesh for each.
    if (upper == scannedTag && lower == scannedTag) {
        sheet->setCurrentModelSet(0);
    } else {
        applyStage(upper, 0);
        applyStage(lower, 1);
    }
    // Item indices are stored here, not tags, and no selection is saved as 0, the scan entry.
    auto index = [this](std::uint32_t jaw) {
        return combos_[jaw] != nullptr ? static_cast<unsigned>(std::max(0, combos_[jaw]->getSelected())) : 0u;
    };
    app_->settings->upperStageSelection() = index(0);
    app_->settings->lowerStageSelection() = index(1);
}

void gModelSet::applyStage(int tag, std::uint32_t jaw)
{
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    if (sheet->modelSets.empty())
        return;
    // The appended set is made on first need, and again when its index no longer fits the list.
    if (sheet->appendedModelSet < 0 || static_cast<std::size_t>(sheet->appendedModelSet) >= sheet->modelSets.size())
        sheet->appendModelSet(NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>());
    // Appending may have set no index, and the lines below use it without a further test.
    if (sheet->appendedModelSet < 0)
        return;
    sheet->setCurrentModelSet(static_cast<unsigned>(sheet->appendedModelSet));
    editMeshNode& mesh = sheet->modelSets[static_cast<std::size_t>(sheet->appendedModelSet)]->getMesh(jaw, false);
    // Cleared first, so a tag without a usable model leaves this jaw empty rather than showing the
    // previous stage.
    mesh.clear();
    const orthoModelSet* scanned = sheet->orthoSet(0);
    const auto& stages = scanned->setups[jaw & 1u].timeLine.transitionModels;
    // Meshes are copied out of set 0, so the scan and the time line stay unchanged.
    if (tag == scannedTag)
        mesh = scanned->getMesh(jaw);
    else if (tag >= 0 && static_cast<std::size_t>(tag) < stages.size() && stages[std::size_t(tag)].model.size() > 0)
        mesh = stages[static_cast<std::size_t>(tag)].model[0];
    mesh.tag = tag;
}

void gModelSet::reapplySelection()
{
    for (NUX::GUI::combobox* c : combos_) {
        if (c == nullptr)
            continue;
        // Read before the selection is cleared; going through -1 makes the same index count as a
        // change.
        const int index = c->getSelected();
        c->setItemSelect(-1, true);
        c->setItemSelect(index, true);
    }
    // A list disabled while BUSY raises no events: the selection is applied
    // here all the same.
    onStageSelect(nullptr);
}

void gModelSet::getStageMesh(std::uint32_t jaw, editMeshNode& out)
{
    // Emptied before the checks, so a caller without a loaded case gets an empty mesh instead of
    // old content.
    out.clear();
    orthoModelSet* set = scannedSet(app_);
    if (set == nullptr)
        return;
    const int tag = selectedTag(jaw);
    if (tag < 0) {
        out = set->getMesh(jaw & 1u);
        return;
    }
    // app_ is known to be set here, because scannedSet returns null without it.
    buildCombinedStageMesh(set->setups[jaw & 1u], static_cast<std::size_t>(tag), app_->settings->gingivaColor().cV(),
                           app_->settings->teethColor().cV(), out);
}

// Finds the mesh for tooth i of a stage: the extraction plug when the stage's layer has the tooth
// extracted, else the layer's tooth, or the segmented tooth when no layer applies. The result
// points into the setup or is null, and is valid only while those lists are unchanged.
const editMeshNode* gModelSet::stageTooth(const setupDescriptor& setup, const transitionModelDescriptor& stage, int i,
                                          bool& plug)
{
    plug = false;
    // All bits set is treated like 0, and 0 selects no layer.
    const std::uint64_t layerTo = stage.LayerIndexTo == ~std::uint64_t(0) ? 0 : stage.LayerIndexTo;
    const vsLayerDescriptor* layer = !setup.virtualSetup.layers.empty() && layerTo != 0
                                         ? setup.virtualSetup.layer(static_cast<std::size_t>(layerTo))
                                         : nullptr;
    if (layer != nullptr && layer->toothExtracted[static_cast<std::size_t>(i)]) {
        plug = true;
        return i < int(setup.segmentation.extractionPlugs.size()) ? &setup.segmentation.extractionPlugs[i] : nullptr;
    }
    if (layer != nullptr)
        return i < int(layer->teethModels.size()) ? &layer->teethModels[i] : nullptr;
    return i < int(setup.segmentation.teeth.size()) ? &setup.segmentation.teeth[i] : nullptr;
}

// Collects the painted parts and their matrices and joins them into out. False only when the stage
// index is out of range; a stage without any parts still returns true.
bool gModelSet::buildCombinedStageMesh(const setupDescriptor& setup, std::size_t stage, NUX::CORE::color gingiva,
                                       NUX::CORE::color teeth, editMeshNode& out)
{
    out.clear();
    const auto& stages = setup.timeLine.transitionModels;
    if (stage >= stages.size())
        return false;
    const transitionModelDescriptor& s = stages[stage];
    const NUX::CORE::color toothColour = darker(teeth, 20);
    std::vector<editMeshNode> parts;
    // Room for the gum model and 16 teeth.
    parts.reserve(17);
    std::vector<NUX::MATH::matrix4<float>> matrices;
    if (s.model.size() > 0 && s.model[0].fn() > 0) {
        parts.push_back(s.model[0]);
        paint(parts.back(), gingiva);
        // One matrix is added for each part, so both lists stay matched by position.
        matrices.emplace_back(true);
    }
    for (int i = 0; i < 16; ++i) {
        bool plug = false;
        const editMeshNode* tooth = stageTooth(setup, s, i, plug);
        // Skipped before either list grows, so a missing tooth cannot shift the pairing.
        if (tooth == nullptr || tooth->fn() == 0)
            continue;
        parts.push_back(*tooth);
        // A plug fills the gap of an extracted tooth and takes the gum colour.
        paint(parts.back(), plug ? gingiva : toothColour);
        matrices.push_back(s.toothMatrices[static_cast<std::size_t>(i)]);
    }
    // Pointers are taken only once parts is complete, because a growing vector may move its
    // elements.
    std::vector<const editMeshNode*> list;
    for (const editMeshNode& p : parts)
        list.push_back(&p);
    NUX::MESH::ALGO::POSTPROCESSING::buildFrom(list, matrices, out);
    return true;
}
