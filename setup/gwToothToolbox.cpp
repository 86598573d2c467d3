/*
 * Lets the user pick a tooth in a combobox, move it along or about its own axes with six value
 * fields, reset, extract or export it, and read its IPR, intersection and dimensions.
 * widgetsInit() has to succeed first: it stores the application and the window, finds the widgets
 * and connects the rules that enable them. A tooth change goes through update(), which refills the
 * panel from the layer at the jaw's current position. A field change goes the other way, through
 * onMoveValueChanged() into the pose the window holds. updating_ is set while the panel writes its
 * own widgets, so these writes do not come back as user edits.
 */
#include "setup/gwToothToolbox.h"

#include "setup/gwWizardContainerTeethPosition.h"
#include "setup/setupDescriptor.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"
#include "platform/os/osText.h"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

using NUX::wstring;
using NUX::MATH::matrix4;
using NUX::SYSTEM::engineBase;

namespace {

// Language entry numbers, looked up with getText() when a text is shown.
constexpr int captionText = 570, resetTipText = 537, extractTipText = 563, extractTip2Text = 571,
              iprLineText = 598, heightText = 816, widthText = 817, vestibularText = 815, lingualText = 579,
              exportFailedText = 9637, noNeighbourText = 9638, intersectionText = 386;
// Captions of the move fields, indexed like moveFields: three rotations, then three translations.
// The order has to stay that of the move kinds, because the index of a field is passed on as its
// kind.
constexpr int fieldTexts[6] = {600, 564, 601, 578, 568, 580};

// Jaw 0 maps to crown set 0 and any other jaw to set 1; getComboboxTooth() maps the set back the
// same way.
workSheet::CROWN_SET crownSet(std::uint32_t jaw) { return jaw == 0 ? workSheet::CROWN_SET(0) : workSheet::CROWN_SET(1); }

// Falls back to numeration 0 without an application or settings. Reading a caption and writing a
// number both go through here, so the two directions use the same numbering.
applicationSettingsInterface::CROWN_NUMERATION numerationOf(const applicationInterface* app)
{
    return applicationSettingsInterface::CROWN_NUMERATION(
        app != nullptr && app->settings != nullptr ? app->settings->crownNumeration.cV() : 0u);
}

// The member function is a template argument, so the stub is made at compile time and only the
// object pointer is stored at run time. A null widget is skipped.
template <auto Member, typename C>
void bindClick(NUX::GUI::widget* w, C* object)
{
    if (w == nullptr)
        return;
    NUX::SYSTEM::INPUT::inputEventDelegate d(object, NUX::SYSTEM::stubOf<Member>);
    w->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
}

// Takes values closer to zero than epsilon as exactly zero, so rounding noise neither counts as a
// move nor shows up in a field.
float clean(float v) { return std::fabs(v) < gwToothToolbox::epsilon ? 0.0f : v; }

} // namespace

gwToothToolbox::gwToothToolbox() = default;
gwToothToolbox::~gwToothToolbox() = default;

// Returns false when the descriptor cannot be opened or a widget or field is lacking. app_ and
// window_ are set before anything else because the rules made further down are evaluated at once
// and read both.
bool gwToothToolbox::widgetsInit(applicationInterface* app, gwWizardContainerTeethPosition* window,
                                 NUX::GUI::widget* parent, const std::string& ownerName)
{
    app_ = app;
    window_ = window;
    NUX::GUI::guiController* gui = window != nullptr ? window->getGui() : nullptr;
    // The prefix holds the owner's name, so the widget names of one owner's toolbox stay apart
    // from those of another. The lookups below have to use the same prefix.
    const std::string p = ownerName + "_gwToothToolbox_";
    if (gui == nullptr || !gui->openFromResource("gwToothToolbox", "nui", parent, p, true))
        return false;
    toolbox = gui->getWidget(p + "gToothToolbox");
    teethCombobox = gui->getCombobox(p + "gTeethCombobox");
    resetItem = gui->getButton(p + "gToothReset");
    extractItem = gui->getButton(p + "gToothExtract");
    exportItem = gui->getButton(p + "gToothExportStl");
    iprLabel = gui->getLabel(p + "gLabelIpr");
    intersectionPanel = gui->getWidget(p + "gPanelIntersection");
    intersectionCaption = gui->getLabel(p + "gLabelIntersection");
    intersectionValue = gui->getLabel(p + "gLabelIntersectionValue");
    dimensionPanel = gui->getWidget(p + "gPanelToothDimension");
    for (int i = 0; i < 4; ++i) {
        dimensionCaptions[std::size_t(i)] = gui->getLabel(p + "gLabelDimension" + std::to_string(i));
        dimensionValues[std::size_t(i)] = gui->getLabel(p + "gLabelDimensionValue" + std::to_string(i));
    }
    auto* group = dynamic_cast<NUX::GUI::widgetgroup*>(toolbox);
    bool complete = group != nullptr && teethCombobox != nullptr && resetItem != nullptr && extractItem != nullptr && exportItem != nullptr &&
                    iprLabel != nullptr && intersectionPanel != nullptr && intersectionCaption != nullptr &&
                    intersectionValue != nullptr && dimensionPanel != nullptr;
    // The loop ends at the first missing label, as complete is part of its condition.
    for (int i = 0; i < 4 && complete; ++i)
        complete = dimensionCaptions[std::size_t(i)] != nullptr && dimensionValues[std::size_t(i)] != nullptr;
    if (!complete) {
        std::puts("gwToothToolbox::widgetsInit the descriptor lacks a widget");
        // The other methods take a null toolbox as the sign that the panel was not built, and
        // return early on it.
        toolbox = nullptr;
        return false;
    }
    for (int i = 0; i < MOVE_COUNT; ++i) {
        gSetValue& f = moveFields[std::size_t(i)];
        if (!f.widgetInit(ownerName + "_gwToothToolbox_gToothMovement_" + std::to_string(i) + "_", gui, app))
            return false;
        // Fields 0 to 2 are rotations, kept just under a full turn either way with steps of 1;
        // fields 3 to 5 are translations within 20 either way, with steps of 0.1.
        if (i < 3) {
            f.minimum = -359.99f, f.maximum = 359.99f, f.defaultValue = 0.0f, f.step = 1.0f;
        } else {
            f.minimum = -20.0f, f.maximum = 20.0f, f.defaultValue = 0.0f, f.step = 0.1f;
        }
        f.showSlider(false, true);
        // The field's own address goes along as the argument, so one handler serves all six fields
        // and finds the kind by comparing addresses.
        f.valueChangeDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwToothToolbox::onMoveValueChanged>, NUX::SYSTEM::toArgument(&f)));
        group->addWidget(f.container);
    }
    group->addWidget(intersectionPanel);
    group->addWidget(dimensionPanel);
    // Choosing another tooth runs update() directly, which refills the whole panel for it.
    NUX::SYSTEM::INPUT::inputEventDelegate chosen(this, NUX::SYSTEM::stubOf<&gwToothToolbox::update>);
    teethCombobox->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, chosen);
    bindClick<&gwToothToolbox::resetSelectedTeeth>(resetItem, this);
    bindClick<&gwToothToolbox::extractSelectedTeeth>(extractItem, this);
    bindClick<&gwToothToolbox::onExportClicked>(exportItem, this);

    // The rules read the state, BUSY, both selected positions and the chosen tooth.
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    // Makes an enabling rule: kind 0 asks for idle, 1 for a tooth that can be reset, any other
    // kind for one that can be extracted. The entries are the values the answer depends on, so a
    // new dependency in an evaluate function needs an entry here as well. rules_ owns the rule;
    // the returned pointer stays valid when the vector grows, since only the unique_ptr is moved.
    auto rule = [&](int kind) {
        rules_.push_back(std::make_unique<engineBase<bool>>());
        engineBase<bool>* r = rules_.back().get();
        r->addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        r->addEntry("BUSY", static_cast<link*>(&app->stateManager->busy));
        r->addEntry("CurrentSelectedLayer0", static_cast<link*>(&window->positionTree.selectedPosition[0]));
        r->addEntry("CurrentSelectedLayer1", static_cast<link*>(&window->positionTree.selectedPosition[1]));
        r->addEntry("SelectedTooth", static_cast<link*>(&teethCombobox->selected));
        r->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this,
            kind == 0   ? NUX::SYSTEM::stubOf<&gwToothToolbox::evaluateIdle>
            : kind == 1 ? NUX::SYSTEM::stubOf<&gwToothToolbox::evaluateReset>
                        : NUX::SYSTEM::stubOf<&gwToothToolbox::evaluateExtract>,
            NUX::SYSTEM::toArgument(r)));
        // Evaluated once here, so that the rule already holds a value when a widget is connected
        // to it.
        r->setDirty();
        r->evaluate();
        return r;
    };
    teethCombobox->enabled.connect(rule(0), true);
    exportItem->enabled.connect(rule(0), true);
    resetItem->enabled.connect(rule(1), true);
    extractItem->enabled.connect(rule(2), true);
    // One rule is shared by all six fields. They follow the reset condition: a tooth that is
    // extracted or in a jaw that cannot be edited cannot be moved either.
    engineBase<bool>* moves = rule(1);
    for (gSetValue& f : moveFields)
        f.enabled.connect(moves, true);
    setGuiLanguage();
    return true;
}

void gwToothToolbox::evaluateIdle(engineBase<bool>* rule) { rule->setValue(isTeethPositionIdle()); }
void gwToothToolbox::evaluateReset(engineBase<bool>* rule) { rule->setValue(canResetTeeth()); }
void gwToothToolbox::evaluateExtract(engineBase<bool>* rule) { rule->setValue(canExtractTeeth()); }

// Also run at the end of widgetsInit(), so the captions are there from the start. Does nothing
// before the widgets exist.
void gwToothToolbox::setGuiLanguage()
{
    if (toolbox == nullptr || app_ == nullptr)
        return;
    resetItem->setToolTip(app_->getText(resetTipText));
    extractItem->setToolTip(app_->getText(extractTipText) + u"/" + app_->getText(extractTip2Text));
    for (int i = 0; i < MOVE_COUNT; ++i) {
        wstring caption = app_->getText(std::size_t(fieldTexts[i]));
        // Fields 3 and 5 name both directions of their axis: 579 is the opposite of entry 578, and
        // 581 that of entry 580.
        if (i == 3)
            caption += u" - " + app_->getText(579);
        if (i == 5)
            caption += u" - " + app_->getText(581);
        moveFields[std::size_t(i)].setCaption(caption);
        moveFields[std::size_t(i)].setToolTip(caption);
        moveFields[std::size_t(i)].setGuiLanguage();
    }
    // The texts in these two panels are written by update() and showIntersection(), not here, so
    // they stay hidden until one of these fills them again.
    dimensionPanel->setVisible(false);
    intersectionPanel->setVisible(false);
}

// Empties the panel down to the blank item. updating_ keeps update() and onMoveValueChanged() from
// acting on the resets made here.
void gwToothToolbox::onNew()
{
    if (toolbox == nullptr)
        return;
    updating_ = true;
    teethCombobox->clear();
    // Item 0 is a single space. It does not parse as a number, so getComboboxTooth() reports no
    // tooth for it; selectNoTooth() and selectToothByCaption() rely on it being first.
    teethCombobox->addItem(wstring(u" "));
    teethCombobox->select(0);
    for (gSetValue& f : moveFields) {
        f.onNew();
        f.setValue(0.0f, false);
    }
    iprLines.clear();
    iprLabel->setCaption(wstring(), true);
    for (int i = 0; i < 4; ++i) {
        dimensionCaptions[std::size_t(i)]->setCaption(wstring(), true);
        dimensionValues[std::size_t(i)]->setCaption(wstring(), true);
    }
    dimensionPanel->setVisible(false);
    intersectionPanel->setVisible(false);
    updating_ = false;
}

void gwToothToolbox::addToothItem(const wstring& icon, const wstring& caption)
{
    if (teethCombobox != nullptr)
        teethCombobox->addItem(caption, icon, 0, true);
}

void gwToothToolbox::selectNoTooth()
{
    if (teethCombobox != nullptr)
        teethCombobox->setItemSelect(0, true);
}

// Searches from item 1, past the blank item. A tooth that is already selected is not selected
// again but still counts as found; false means no item has this caption.
bool gwToothToolbox::selectToothByCaption(const wstring& text)
{
    if (teethCombobox == nullptr || teethCombobox->getItemCount() <= 1)
        return false;
    for (int i = 1; i < teethCombobox->getItemCount(); ++i)
        if (teethCombobox->getWidgetCaption(i) == text) {
            if (teethCombobox->getSelected() != i)
                teethCombobox->setItemSelect(i, true);
            return true;
        }
    return false;
}

// The caption itself is the source of the tooth: it is parsed as a number and turned into a
// position from 0 to 15 and a jaw by the current numeration. On failure both outputs are left at
// 0xFFFFFFFF, so test the result before using them as indices.
bool gwToothToolbox::getComboboxTooth(std::uint32_t& position, std::uint32_t& jaw) const
{
    position = jaw = 0xFFFFFFFFu;
    if (teethCombobox == nullptr || teethCombobox->getSelected() < 0)
        return false;
    const std::string caption = NUX::OS::toUtf8(teethCombobox->getWidgetCaption(teethCombobox->getSelected()));
    char* end = nullptr;
    const unsigned long number = std::strtoul(caption.c_str(), &end, 10);
    // The whole caption has to be a number: the blank item gives no digits, and a number followed
    // by other text leaves end short of the terminator.
    if (caption.empty() || end == caption.c_str() || *end != '\0')
        return false;
    workSheet::CROWN_SET set{};
    const unsigned int p = workSheet::getCrownIndexFromNumber(numerationOf(app_), unsigned(number), set);
    if (p >= 16)
        return false;
    position = p;
    jaw = std::uint32_t(set) == 0 ? 0u : 1u;
    return true;
}

// With at most one model selected the combobox decides; with more, the selection does. The two
// vectors run in parallel, one entry per tooth. The set is ordered by pointer, so the order of the
// teeth carries no meaning. Selected models that are not teeth, or whose tooth number is negative,
// are left out.
bool gwToothToolbox::getSelectedTeeth(std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& jaws) const
{
    positions.clear();
    jaws.clear();
    if (window_ == nullptr)
        return false;
    if (window_->getSelectedModelsCount() <= 1) {
        std::uint32_t p = 0, j = 0;
        if (!getComboboxTooth(p, j))
            return false;
        positions.push_back(p);
        jaws.push_back(j);
        return true;
    }
    std::set<objManipulatorPositionData*> selected;
    window_->getSelectedModels(selected);
    for (objManipulatorPositionData* d : selected)
        if (auto* t = dynamic_cast<toothPositionData*>(d); t != nullptr && t->tooth >= 0) {
            positions.push_back(std::uint32_t(t->tooth));
            jaws.push_back(t->jaw);
        }
    return true;
}

// One tooth in a jaw that cannot be edited is enough to refuse the whole selection.
bool gwToothToolbox::selectedTeethEditable() const
{
    std::vector<std::uint32_t> p, j;
    if (!getSelectedTeeth(p, j))
        return false;
    for (std::uint32_t jaw : j)
        if (!window_->isGroupEditable(jaw))
            return false;
    return true;
}

// True only if every selected tooth is extracted at the current position of its jaw. A mixed
// selection gives false, so canResetTeeth() still allows it.
bool gwToothToolbox::selectedTeethExtracted() const
{
    std::vector<std::uint32_t> p, j;
    if (!getSelectedTeeth(p, j))
        return false;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const virtualSetupModifier& m = *window_->jawModifiers[j[k]];
        const vsLayerDescriptor* layer = m.layerAt(m.position);
        if (layer == nullptr || !layer->toothExtracted[p[k]])
            return false;
    }
    return true;
}

// The common condition of the enabling rules: the application is in the teeth-position state and
// no work is running.
bool gwToothToolbox::isTeethPositionIdle() const
{
    return app_ != nullptr && app_->stateManager->currentState.cV() == gwWizardContainerTeethPosition::teethPositionState &&
           !app_->stateManager->busy.cV();
}

// A tooth in the combobox is judged by its jaw alone; whether it is already extracted does not
// matter, since the same button brings it back. Without one, more than one model has to be
// selected.
bool gwToothToolbox::canExtractTeeth() const
{
    if (!isTeethPositionIdle() || window_ == nullptr)
        return false;
    std::uint32_t p = 0, j = 0;
    if (getComboboxTooth(p, j))
        return window_->isGroupEditable(j);
    return window_->getSelectedModelsCount() > 1 && selectedTeethEditable();
}

// Unlike extraction, this also needs a tooth that is still there: a single tooth must not be
// extracted, and of several at least one must not be.
bool gwToothToolbox::canResetTeeth() const
{
    if (!isTeethPositionIdle() || window_ == nullptr)
        return false;
    std::uint32_t p = 0, j = 0;
    if (getComboboxTooth(p, j)) {
        const virtualSetupModifier& m = *window_->jawModifiers[j];
        const vsLayerDescriptor* layer = m.layerAt(m.position);
        return window_->isGroupEditable(j) && layer != nullptr && !layer->toothExtracted[p];
    }
    return window_->getSelectedModelsCount() >= 2 && selectedTeethEditable() && !selectedTeethExtracted();
}

void gwToothToolbox::message(int textNumber) const
{
    if (app_ != nullptr)
        NUX::SYSTEM::winBase::messageBox(wstring(app_->getCaption()), app_->getText(std::size_t(textNumber)),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
}

// Each tooth flips its own flag, so in a mixed selection the extracted teeth come back while the
// others go.
void gwToothToolbox::extractSelectedTeeth(const NUX::SYSTEM::INPUT::inputEvent*)
{
    std::vector<std::uint32_t> p, j;
    if (!canExtractTeeth() || !getSelectedTeeth(p, j)) {
        message(noToothText);
        return;
    }
    for (std::size_t k = 0; k < p.size(); ++k)
        toggleToothExtraction(j[k], p[k]);
    // The manipulators are let go before the scene is rebuilt, and update() comes last so that it
    // reads the changed layers and connects the shown tooth again if it is editable and present.
    window_->detachManipulators();
    window_->rebuildJawScene(window_->jawModifiers[j.front()]->position, j.front());
    update();
}

void gwToothToolbox::resetSelectedTeeth(const NUX::SYSTEM::INPUT::inputEvent*)
{
    std::vector<std::uint32_t> p, j;
    if (!canResetTeeth() || !getSelectedTeeth(p, j)) {
        message(noToothText);
        return;
    }
    for (std::size_t k = 0; k < p.size(); ++k)
        window_->resetTooth(int(p[k]), j[k]);
    // The poses have changed under the fields, so they are read again.
    update();
}

// Extracts a tooth from the current position onwards or brings it back. Position 0 is never
// changed. Extraction marks the current layer and all after it: with 6 positions and n = 3 it
// marks 3, 4 and 5, and leaves 1 and 2 alone.
void gwToothToolbox::toggleToothExtraction(std::uint32_t jaw, std::uint32_t position)
{
    if (window_ == nullptr || jaw > 1 || position >= 16)
        return;
    virtualSetupModifier& m = *window_->jawModifiers[jaw];
    const std::uint64_t n = m.position;
    vsLayerDescriptor* L = m.layerAt(n);
    if (L == nullptr || n == 0)
        return;
    L->toothExtracted[position] = !L->toothExtracted[position];
    const bool extracted = L->toothExtracted[position];
    // Has to come before the loops below, which copy L's tooth state into other layers: they are
    // to take over the state as it is after the reset.
    window_->resetTooth(int(position), jaw);
    setupDescriptor* setup = m.setup;
    virtualSetupDescriptor& D = window_->workingSetups[jaw];
    const std::uint64_t count = m.getPositionCount();
    if (extracted) {
        L->removeToothAttachments(int(position));
        L->clearToothBracket(int(position));
        // Rebuilding needs the segmentation, so without a setup the IPR is left as it is while the
        // flags, attachments and brackets still change.
        if (setup != nullptr)
            D.removeToothIprAndRebuild(jaw, setup->segmentation, std::size_t(n), int(position));
        for (std::uint64_t i = n + 1; i < count; ++i) {
            vsLayerDescriptor* later = m.layerAt(i);
            later->toothExtracted[position] = true;
            later->toothStates[position] = L->toothStates[position];
            later->removeToothAttachments(int(position));
            later->clearToothBracket(int(position));
            if (setup != nullptr)
                D.removeToothIprAndRebuild(jaw, setup->segmentation, std::size_t(i), int(position));
        }
        return;
    }
    // Only the layers the extraction marked: the run of extracted layers
    // around this one.
    std::uint64_t first = n, last = n;
    // Taking up the example with 3 to 5 extracted: bringing the tooth back at 4 walks down to 3,
    // stops as 2 is not extracted, and walks up to 5, the last position. The bound of 1 keeps
    // position 0 out.
    while (first > 1 && m.layerAt(first - 1)->toothExtracted[position])
        --first;
    while (last + 1 < count && m.layerAt(last + 1)->toothExtracted[position])
        ++last;
    // Only the flag and the state are written back here; the attachments, brackets and IPR removed
    // by the extraction are not restored. All layers of the run take the state of the current one.
    for (std::uint64_t i = first; i <= last; ++i) {
        vsLayerDescriptor* layer = m.layerAt(i);
        layer->toothExtracted[position] = false;
        layer->toothStates[position] = L->toothStates[position];
    }
}

// Writes the combobox tooth, as it stands at the current position, to an STL file the user
// chooses. False covers a missing or extracted tooth, a cancelled dialog and a failed write; only
// the cancelled dialog gives no message.
bool gwToothToolbox::exportToothStl(bool withRoot)
{
    std::uint32_t p = 0, j = 0;
    if (window_ == nullptr || !getComboboxTooth(p, j)) {
        message(noToothText);
        return false;
    }
    const virtualSetupModifier& m = *window_->jawModifiers[j];
    const vsLayerDescriptor* layer = m.layerAt(m.position);
    if (layer == nullptr || layer->toothExtracted[p] || m.setup == nullptr) {
        message(noToothText);
        return false;
    }
    // The tooth's number in the user's numeration is offered as the file name.
    const unsigned number = workSheet::getCrownNumber(crownSet(j), numerationOf(app_), p);
    bool extracted = false, reduced = false;
    const auto& model = window_->workingSetups[j].getToothModel(std::size_t(m.position), int(p),
                                                                 m.setup->segmentation, withRoot, extracted, reduced);
    wstring path;
    if (!NUX::SYSTEM::winBase::saveDialog(path, u"STL File Format (*.stl)", u"stl",
                                          NUX::OS::fromUtf8(std::to_string(number) + ".stl")) ||
        path.empty())
        return false;
    NUX::MESH::EDITING::editMeshNode placed = model;
    // Each vertex is taken through the tooth's pose in this layer, so the file holds the tooth
    // where it stands in the setup and not at its rest place.
    const matrix4<float> pose = layer->toothStates[p].getCurrentMatrix();
    auto* mesh = placed.getEditMesh();
    for (NUX::ulong32 v = 0; v < mesh->vn(); ++v)
        mesh->vPos(v) = pose.transformPoint(mesh->vPos(v));
    // A mesh without faces is reported as a failed export and no file is written.
    if (placed.fn() == 0 || !placed.writeStlToFile(path, true, nullptr)) {
        message(exportFailedText);
        return false;
    }
    return true;
}

void gwToothToolbox::onExportClicked(const NUX::SYSTEM::INPUT::inputEvent*) { exportToothStl(false); }

// Tells whether the shown value has the opposite sign of the motion in the tooth's frame.
// Positions from 8 up are the left side, jaw 0 is the upper. For ROTATE_Y, position 10 is negated
// and position 3 is not. onMoveValueChanged() and refreshMoveFields() both ask here; if only one
// of them did, a typed value would come back with its sign turned.
bool gwToothToolbox::negated(int kind, std::uint32_t jaw, std::uint32_t position)
{
    const bool left = position >= 8;
    const bool upper = jaw == 0;
    switch (kind) {
    case ROTATE_X: return upper ? !left : left;
    case ROTATE_Y: return left;
    case ROTATE_Z: return upper;
    case TRANSLATE_X: return true;
    case TRANSLATE_Y: return upper;
    case TRANSLATE_Z: return left;
    default: return false;
    }
}

// The fields hold totals, so only the difference is applied: going from 2 to 3.5 moves by 1.5, and
// with both signs flipped by -1.5. Returns false when the values are equal after cleaning, and the
// pose is then untouched.
bool gwToothToolbox::applyLocalAxisMove(toothPositionData& model, int kind, float oldValue, float newValue)
{
    const float delta = clean(newValue) - clean(oldValue);
    if (delta == 0.0f)
        return false;
    if (kind < 0 || kind >= MOVE_COUNT)
        return true;
    // The tooth's frame where the tooth stands now; the move is made in it.
    const matrix4<float> pose = model.position.getCurrentMatrix();
    NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState frame = model.resetPosition;
    frame.transform(pose);
    const matrix4<float> before = frame.getCurrentMatrix();
    switch (kind) {
    case ROTATE_X: frame.rotateAboutXLocalAxis(delta, true); break;
    case ROTATE_Y: frame.rotateAboutYLocalAxis(delta, true); break;
    case ROTATE_Z: frame.rotateAboutZLocalAxis(delta, true); break;
    case TRANSLATE_X: frame.translateWrtXLocalAxis(delta); break;
    case TRANSLATE_Y: frame.translateWrtYLocalAxis(delta); break;
    default: frame.translateWrtZLocalAxis(delta); break;
    }
    // The motion that takes the old frame to the new one. Applying it to the pose moves the tooth
    // along with its frame, although the turn was made about the frame's axes and not those of the
    // pose.
    const matrix4<float> motion = before.inverted() * frame.getCurrentMatrix();
    model.position.transform(motion);
    // transform repeats the matrix of position, so it has to be written again after each change of
    // the pose.
    model.transform = model.position.getCurrentMatrix();
    return true;
}

// Moves every selected tooth by the change of one field. Ignored while work runs, while the field
// is disabled, and while the panel itself writes the fields.
void gwToothToolbox::onMoveValueChanged(gSetValue* field)
{
    if (app_ == nullptr || app_->stateManager->busy.cV() || field == nullptr || !field->enabled.cV() || updating_)
        return;
    std::vector<std::uint32_t> p, j;
    if (!getSelectedTeeth(p, j))
        return;
    int kind = -1;
    for (int i = 0; i < MOVE_COUNT; ++i)
        if (&moveFields[std::size_t(i)] == field)
            kind = i;
    // A field that is not one of the six gives two zeros, hence no difference and no move.
    const float oldValue = kind < 0 ? 0.0f : field->getPrevValue();
    const float newValue = kind < 0 ? 0.0f : field->getValue();
    int moved = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        toothPositionData* data = window_->toothData(j[k], int(p[k]));
        if (data == nullptr)
            continue;
        // The sign is decided per tooth, as the selection can hold teeth of both sides and both
        // jaws; each one moves in its own frame.
        const bool flip = negated(kind, j[k], p[k]);
        if (applyLocalAxisMove(*data, kind, flip ? -oldValue : oldValue, flip ? -newValue : newValue))
            ++moved;
    }
    // Nothing is finished or recorded unless a tooth has really moved.
    if (moved == 0)
        return;
    window_->manipulator.updateManipulatorMatrixFromObj();
    window_->finishMovement();
    window_->recordMove();
}

// The way back from pose to fields for the combobox tooth. It returns at once when updating_ is
// set, so a caller has to call it before setting the flag itself.
void gwToothToolbox::refreshMoveFields()
{
    if (app_ == nullptr || app_->stateManager->busy.cV() || updating_)
        return;
    std::uint32_t p = 0, j = 0;
    if (!getComboboxTooth(p, j))
        return;
    toothPositionData* data = window_->toothData(j, int(p));
    if (data == nullptr)
        return;
    updating_ = true;
    const std::array<float, MOVE_COUNT> v = moveValuesOf(*data);
    for (int i = 0; i < MOVE_COUNT; ++i) {
        const float value = negated(i, j, p) ? -v[std::size_t(i)] : v[std::size_t(i)];
        // Negating 0 gives -0, which compares equal to 0; this replaces it with a plain 0 so that
        // no minus sign can show.
        moveFields[std::size_t(i)].setValue(value == 0.0f ? 0.0f : value, false);
    }
    updating_ = false;
}

// Gives totals since the rest pose, not the last step, in the order of the move fields. The state
// is worked on in a local variable, so the model stays as it is.
std::array<float, gwToothToolbox::MOVE_COUNT> gwToothToolbox::moveValuesOf(const toothPositionData& model)
{
    // The motion from the tooth's frame at rest to the frame where the pose
    // puts it, in the frame's own axes.
    NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState s = model.resetPosition;
    s.transform(model.position.getCurrentMatrix());
    // With the rest frame as the reference, the angles and shifts read below are relative to it; a
    // tooth in its rest pose gives six zeros.
    s.reference = model.resetPosition.current;
    float v[6] = {0, 0, 0, 0, 0, 0};
    s.getCurrentEulerTransform(NUX::MESH::EDITING::MANIPULATOR::EULER_XYZ, v[0], v[1], v[2], v[3], v[4], v[5], true,
                               true);
    std::array<float, MOVE_COUNT> out{};
    for (int i = 0; i < MOVE_COUNT; ++i)
        out[std::size_t(i)] = clean(v[i]);
    return out;
}

// Neither checks app_ nor sets updating_; update() does both before calling it.
void gwToothToolbox::showNoTooth()
{
    for (gSetValue& f : moveFields)
        f.setValue(0.0f, false);
    intersectionCaption->setCaption(app_->getText(intersectionText) + u": -", true);
}

// Refills the panel for the chosen tooth and hands that tooth to the manipulator. The old texts
// are cleared and both panels hidden first, so nothing of the previous tooth remains when a part
// below has nothing to show.
void gwToothToolbox::update()
{
    if (toolbox == nullptr || app_ == nullptr || app_->stateManager->busy.cV() || updating_ || window_ == nullptr)
        return;
    iprLines.clear();
    iprLabel->setCaption(wstring(), true);
    for (int i = 0; i < 4; ++i) {
        dimensionCaptions[std::size_t(i)]->setCaption(wstring(), true);
        dimensionValues[std::size_t(i)]->setCaption(wstring(), true);
    }
    dimensionPanel->setVisible(false);
    intersectionPanel->setVisible(false);
    std::uint32_t p = 0, j = 0;
    if (!getComboboxTooth(p, j)) {
        updating_ = true;
        showNoTooth();
        updating_ = false;
        // With several models selected the blank item is no reason to let go of them, so the
        // manipulators are kept.
        if (window_->getSelectedModelsCount() <= 1)
            window_->detachManipulators();
        return;
    }
    // Stands before updating_ is set, as the function does nothing while the flag is up.
    refreshMoveFields();
    updating_ = true;
    const virtualSetupModifier& m = *window_->jawModifiers[j];
    const vsLayerDescriptor* layer = m.layerAt(m.position);
    const bool editable = window_->isGroupEditable(j);
    showIntersection();
    if (layer != nullptr) {
        std::vector<iprDescriptor::IprData> entries;
        if (layer->ipr.formatToothIpr(app_, j, entries, iprLines, p)) {
            wstring all;
            for (const wstring& line : iprLines) {
                std::printf("%s\n", NUX::OS::toUtf8(line).c_str());
                all += (all.empty() ? u"" : u"\n") + app_->getText(iprLineText) + u": " + line;
            }
            iprLabel->setCaption(all, true);
        }
        if (m.setup != nullptr) {
            const auto& seg = m.setup->segmentation.dimensions[p];
            const auto& lay = layer->toothDimensions[p];
            // Both arrays run vestibular height, vestibular width, lingual height, lingual width.
            // The caption below follows from the index: even is a height, below 2 is vestibular.
            const float segValues[4] = {seg.vestibular.Height, seg.vestibular.Width, seg.lingual.Height, seg.lingual.Width};
            const float layValues[4] = {lay.vestibular.Height, lay.vestibular.Width, lay.lingual.Height, lay.lingual.Width};
            for (int i = 0; i < 4; ++i) {
                dimensionCaptions[std::size_t(i)]->setCaption(
                    app_->getText(i % 2 == 0 ? heightText : widthText) + u" (" +
                        app_->getText(i < 2 ? vestibularText : lingualText) + u"): ",
                    true);
                // An editable jaw shows the layer's value with its change from the segmentation: 9
                // in the segmentation and 8.6 in the layer give "8.6 [-0.4]". Otherwise the
                // segmentation value stands alone.
                const float diff = layValues[i] - segValues[i];
                wstring value = shortNumber(editable ? layValues[i] : segValues[i]);
                if (editable && diff != 0.0f)
                    value += u" [" + shortNumber(diff) + u"]";
                dimensionValues[std::size_t(i)]->setCaption(value, true);
            }
            dimensionPanel->setVisible(!layer->toothExtracted[p]);
        }
    }
    if (editable && !layer->toothExtracted[p]) {
        if (toothPositionData* data = window_->toothData(j, int(p))) {
            // A tooth that is already selected is left connected, so a refresh does not break up a
            // selection of several. updating_ is still set, so a call back into update() from here
            // would return at once.
            if (!window_->isModelSelected(data)) {
                window_->manipulator.disconnectFromAll();
                window_->connectToManipulator(true, data);
            }
        }
    }
    updating_ = false;
}

// Hides the panel first and shows it again only when the window reports an intersection, so each
// early return leaves it hidden. It does not look at updating_, which lets update() call it with
// the flag set.
void gwToothToolbox::showIntersection()
{
    if (toolbox == nullptr || window_ == nullptr || app_ == nullptr)
        return;
    intersectionPanel->setVisible(false);
    std::uint32_t p = 0, j = 0;
    if (!getComboboxTooth(p, j))
        return;
    const virtualSetupModifier& m = *window_->jawModifiers[j];
    const vsLayerDescriptor* layer = m.layerAt(m.position);
    // A tooth that goes into another: "<this> [<depth>] <other>" in red.
    float depth = 0.0f;
    std::uint32_t otherJaw = 0;
    int other = -1;
    if (!window_->toothIntersection(j, int(p), depth, otherJaw, other))
        return;
    std::ostringstream text;
    // The precision counts significant digits here, not decimals, so a depth of 0.347 is written
    // as 0.35. The tooth numbers are integers and not affected by it.
    text << workSheet::getCrownNumber(crownSet(j), numerationOf(app_), p) << " [" << std::setprecision(2) << depth
         << "] " << workSheet::getCrownNumber(crownSet(otherJaw), numerationOf(app_), unsigned(other));
    intersectionCaption->setCaption(app_->getText(intersectionText), true);
    intersectionValue->setCaption(NUX::OS::fromUtf8(text.str()), true);
    intersectionValue->setTextColorNormal(NUX::CORE::color(255, 0, 0, 255));
    intersectionPanel->setVisible(layer == nullptr || !layer->toothExtracted[p]);
}

// Hands the chosen tooth and the next one present in the same jaw to the IPR tool. Teeth without a
// mesh or extracted at this position are passed over: from 4, with 5 extracted and 6 empty, the
// pair is 4 and 7. Position 15 has no next tooth and ends in the message.
void gwToothToolbox::pairWithNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    std::uint32_t p = 0, j = 0;
    if (window_ == nullptr || !getComboboxTooth(p, j) || !window_->isGroupEditable(j)) {
        message(noToothText);
        return;
    }
    const virtualSetupModifier& m = *window_->jawModifiers[j];
    const vsLayerDescriptor* layer = m.layerAt(m.position);
    for (std::uint32_t q = p + 1; q < 16 && m.setup != nullptr && layer != nullptr; ++q) {
        if (m.setup->segmentation.teeth[int(q)].fn() == 0 || layer->toothExtracted[q])
            continue;
        window_->detachManipulators();
        window_->setupManager.iprTool.selectToothPair(j, int(p), int(q));
        if (window_->setupManager.tabWidget != nullptr)
            window_->setupManager.tabWidget->select(1);
        return;
    }
    message(noNeighbourText);
}

wstring gwToothToolbox::formatIprAmount(float amount)
{
    const float scale = std::pow(10.0f, 4.0f);
    const float r = std::floor(amount * scale + 0.5f) / scale;
    std::ostringstream s;
    s << std::fixed << std::setprecision(2) << r;
    return NUX::OS::fromUtf8(s.str());
}

// Two significant digits without fixed decimals: 8.34 gives "8.3", 10.6 gives "11" and 9 gives
// "9".
wstring gwToothToolbox::shortNumber(float v)
{
    std::ostringstream s;
    s << std::setprecision(2) << v;
    return NUX::OS::fromUtf8(s.str());
}
