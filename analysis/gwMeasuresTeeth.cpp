/*
 * Measures tooth widths on one arch as pairs of points picked on its mesh. Each slot holds a line,
 * a tooth index and an enabled flag, and currentMeasure names the slot shown in the section view.
 * Picks, finished drags, tooth choices and Clear end in afterEdit(), which checks the teeth,
 * refreshes tables and drawing and records a snapshot of all slots; undo and redo restore such a
 * snapshot. The container calls show() and leave() as the program state changes, and its Next goes
 * on only when storeMeasures() agrees.
 */
#include "analysis/gwMeasuresTeeth.h"
#include "analysis/teethSection.h"

#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "framework_types/gui/gToolboxTeeth.h"
#include "framework_types/workSheet.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/scene/color.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using NUX::CORE::color;
using NUX::MESH::EDITING::editMeshNode;
using point3f = NUX::MATH::point3<float>;

namespace {

// Texts of the page (the language table's).
constexpr int titleText = 339;
constexpr int labelsTipText = 489;
constexpr int repeatedText = 71;
constexpr int sumText = 98;
constexpr int meanText = 99;
constexpr int chosenTwiceText = 341;
constexpr int upperText = 147, lowerText = 148;
constexpr int ratioText = 542;
constexpr int overallText = 543;
constexpr int anteriorText = 544;
constexpr int clearText = 9751, clearTipText = 9752, undoText = 9753, undoTipText = 9754, redoText = 9755,
              redoTipText = 9756, labelsText = 9757, noToothText = 9758, clearOutlinesText = 9759,
              measureText = 9760, measureHelpText = 9761;

constexpr const char* widgetPrefix = "teethMeasures_";

// The colour of a tooth's measures: sixteen hues around the wheel.
color toothColour(int tooth)
{
    // The hue runs from 0 to just under 6, one unit for each sector of the colour wheel. Tooth 3
    // gives 1.125, so sector 1 with a fraction of 0.125, and ends as red 209, green 229, blue 68.
    // Values outside 0 to 15 take the colour of the nearer end.
    const float h = float(std::clamp(tooth, 0, 15)) / 16.0f * 6.0f;
    const float s = 0.7f, v = 0.9f;
    const int i = int(h) % 6;
    const float f = h - std::floor(h);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // These are the values of sector 0; the switch replaces them for sectors 1 to 5.
    float r = v, g = t, b = p;
    switch (i) {
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
    }
    return color(std::uint8_t(r * 255), std::uint8_t(g * 255), std::uint8_t(b * 255), 255);
}

NUX::wstring twoDecimals(float value) { return NUX::SYSTEM::winBase::floatToWstring(value, 2); }

} // namespace

// ---- gwMeasuresTeeth

gwMeasuresTeeth::gwMeasuresTeeth(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball,
                                 gwWizardContainerTMS& container)
    : gwDisplaySG(parent, trackball, "gwMeasuresTeeth", gwWizardContainerTMS::myStateNumber), container_(container)
{
    restoreHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwMeasuresTeeth::restoreSnapshot>));
    // Kept as a member so the page can tell later whether the view's pickCallback is still its
    // own.
    pickHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwMeasuresTeeth::onPicked>));
}

gwMeasuresTeeth::~gwMeasuresTeeth()
{
    if (NUX::GUI::sceneView* view = getSceneView()) {
        // The view may hold another page's callback by now, so only this page's own is removed.
        if (view->pickCallback == pickHook_)
            view->pickCallback = {};
        if (archMesh_ != nullptr)
            view->removePickable(archMesh_);
    }
    // The records carry the restore hook into this page, so they go while the page is still whole.
    undoStack.clear();
    // Both nodes hang under the root of the section view and are taken off before that view is
    // destroyed.
    sectionCut_.disconnect();
    sectionMeasure_.disconnect();
    sectionView_.reset();
    for (auto& line : lines_)
        if (line)
            line->disconnect();
    linesRoot_.disconnect();
}

bool gwMeasuresTeeth::widgetsInit()
{
    const std::string p = widgetPrefix;
    if (!loadDescriptor("teethMeasures", p))
        return false;
    missing_.clear();
    toolbox_ = findWidget<NUX::GUI::widget>(p + "gToolbox");
    findWidget<NUX::GUI::widget>(p + "gPanelZoom");
    zoomA_ = findWidget<NUX::GUI::button>(p + "gZoomA");
    zoomB_ = findWidget<NUX::GUI::button>(p + "gZoomB");
    findWidget<NUX::GUI::widget>(p + "gSectionPic");
    NUX::GUI::canvas* sectionCanvas = findWidget<NUX::GUI::canvas>(p + "gSectionView");
    sectionInfo_ = findWidget<NUX::GUI::label>(p + "gSectionInfo");
    findWidget<NUX::GUI::widget>(p + "gWidgetgroupCmd");
    clear_ = findWidget<NUX::GUI::button>(p + "gClear");
    undo_ = findWidget<NUX::GUI::button>(p + "gUndo");
    redo_ = findWidget<NUX::GUI::button>(p + "gRedo");
    findWidget<NUX::GUI::widget>(p + "gSeparator");
    labels_ = findWidget<NUX::GUI::button>(p + "gItemShowHideLabel");
    sums_[0] = findWidget<NUX::GUI::label>(p + "gSumUpper");
    sums_[1] = findWidget<NUX::GUI::label>(p + "gSumLower");
    ratios_[0] = findWidget<NUX::GUI::label>(p + "gRatioOverall");
    ratios_[1] = findWidget<NUX::GUI::label>(p + "gRatioAnterior");
    group_ = findWidget<NUX::GUI::widgetgroup>(p + "gTeethGroup");
    for (int i = 0; i < teethSlots::count; ++i)
        combos_[std::size_t(i)] = findWidget<NUX::GUI::combobox>(p + "gSlot" + std::to_string(i));
    if (!reportMissing("gwMeasuresTeeth"))
        return false;

    // The section of the current measure, drawn in its own view: the cut in
    // white, the measure in its tooth's colour, on black.
    sectionView_ = std::make_unique<NUX::GUI::sceneView>();
    // This view is separate from the main 3D view: it draws into the page's canvas and has its own
    // root, so the cut does not appear on the arch.
    sectionView_->bind(sectionCanvas);
    sectionView_->background = color(0, 0, 0, 255);
    sectionView_->pitch = 0.0f;
    sectionCut_.lineColor = color(255, 255, 255, 255);
    sectionCut_.pointColor = color(255, 255, 255, 255);
    // Lines carry no normals: their colour is their material's emission.
    for (NUX::MESH::EDITING::polylineNode* n : {&sectionCut_, &sectionMeasure_}) {
        n->material.ambient = color(0, 0, 0, 255);
        n->material.diffuse = color(0, 0, 0, 255);
    }
    sectionCut_.material.emission = color(255, 255, 255, 255);
    sectionCut_.connect(&sectionView_->root(), false);
    sectionMeasure_.connect(&sectionView_->root(), false);

    bindClick<&gwMeasuresTeeth::onClear>(clear_, this);
    bindClick<&gwMeasuresTeeth::onUndoItem>(undo_, this);
    bindClick<&gwMeasuresTeeth::onRedoItem>(redo_, this);
    bindClick<&gwMeasuresTeeth::onZoom>(zoomA_, this);
    bindClick<&gwMeasuresTeeth::onZoom>(zoomB_, this);
    bindClick<&gwMeasuresTeeth::toggleLabels>(labels_, this);
    for (NUX::GUI::combobox* c : combos_) {
        // The numbers are placeholders; refreshSlot() replaces them with crown number and width.
        // The item value k is the tooth index, which is why getSelected() can be compared directly
        // with a slot's tooth.
        for (int k = 0; k < teethSlots::count; ++k)
            c->addItem(NUX::GUI::widen(std::to_string(k)), NUX::wstring(), k, false);
        c->addItem(text(noToothText), NUX::wstring(), teethSlots::noTooth, false);
        // Selected before the callback is registered, so this first choice does not reach
        // onToothNumberChanged().
        c->select(0);
        NUX::SYSTEM::INPUT::inputEventDelegate chosen(this, NUX::SYSTEM::stubOf<&gwMeasuresTeeth::onToothNumberChanged>);
        c->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, chosen);
        c->setVisible(false);
    }
    for (auto& line : lines_) {
        line = std::make_unique<NUX::MESH::EDITING::polylineNode>();
        line->connect(&linesRoot_, false);
    }
    widgetLayout.setWidthSizeLayout(NUX::GUI::layout::SIZE_FILL, 0.0f, true);
    // The arch and the measures are drawn only while the page is shown.
    if (!gwDisplaySG::widgetsInit())
        return false;
    linesRoot_.connect(&scene.root(), false);
    // Right drags in the 3D view move the measured points over the arch.
    drag_.connect(&linesRoot_, false);
    // Tested at the moment of the drag, so it follows the current state, the busy flag and the
    // mesh without a new attach.
    drag_.allowed = [this] {
        const applicationInterface* app = frameworkApplication();
        return app != nullptr && app->stateManager != nullptr &&
               app->stateManager->currentState.cV() == gwWizardContainerTMS::myStateNumber && !busy() &&
               archMesh_ != nullptr && isShownOnScreen();
    };
    // During the drag only the staples, the section and its caption follow. The width table, the
    // tooth lists and the undo history wait for the moved handler below.
    drag_.dragged = [this](std::size_t, std::size_t) {
        rebuildLines();
        setSectionInfo();
    };
    drag_.moved = [this](std::size_t line, std::size_t point, const point3f& p) {
        // The drag moved the slot's point already; the page takes it as one edit.
        teethSlots::slot& s = slots_[line];
        // The face index is read back from the point and passed on, so movePoint() keeps it
        // unchanged.
        const unsigned int face = s.line.controlPoints[point].faceIndex;
        movePoint(int(line), point, p, face);
    };
    onNew();
    return true;
}

void gwMeasuresTeeth::setGuiLanguage()
{
    // Before widgetsInit() has found the widgets there is nothing to caption.
    if (clear_ == nullptr)
        return;
    clear_->setCaption(text(clearText), true);
    clear_->setToolTip(text(clearTipText));
    undo_->setCaption(text(undoText), true);
    undo_->setToolTip(text(undoTipText));
    redo_->setCaption(text(redoText), true);
    redo_->setToolTip(text(redoTipText));
    labels_->setCaption(text(labelsText), true);
    labels_->setToolTip(text(labelsTipText));
    zoomA_->setCaption(u"A", true);
    zoomB_->setCaption(u"B", true);
    // The lists, the table and the section caption contain translated text as well, so they are
    // rebuilt and not just the buttons. onNew() relies on this to show the emptied slots.
    for (int i = 0; i < teethSlots::count; ++i)
        refreshSlot(i);
    validateToothChoice();
    updateTeethMeasuresTable();
    setSectionInfo();
}

bool gwMeasuresTeeth::busy() const
{
    const applicationInterface* app = frameworkApplication();
    return app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV();
}

void gwMeasuresTeeth::show()
{
    // Both arches shown: the lower one when only the upper one is measured.
    if (container_.shownArch() > 1u) {
        const measurementTeethData* upper = container_.storedRecord(0);
        const measurementTeethData* lower = container_.storedRecord(1);
        // With upper teeth measured and none below, this picks arch 1. If both arches are
        // measured, neither is, or a record is missing, it picks arch 0.
        const bool lowerNext = upper != nullptr && lower != nullptr && upper->hasMeasure() && !lower->hasMeasure();
        container_.setShownArch(lowerNext ? 1u : 0u);
    }
    arch_ = container_.shownArch() == 1u ? 1u : 0u;
    gwAppWindowInterface::show();
    onNew();

    // show() can run again without leave() in between, so the previous mesh is withdrawn from
    // picking before its pointer is replaced.
    if (NUX::GUI::sceneView* view = getSceneView(); view != nullptr && archMesh_ != nullptr)
        view->removePickable(archMesh_);
    archMesh_ = container_.archMesh(arch_);
    // A mesh without faces is treated as absent: nothing is drawn, picked or dragged.
    if (archMesh_ != nullptr && archMesh_->getEditMesh()->fn() == 0)
        archMesh_ = nullptr;
    if (archMesh_ != nullptr) {
        scene.addModelFromMesh(NUX::COMMON::displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, archMesh_, 0, 0);
        if (NUX::GUI::sceneView* view = getSceneView()) {
            view->addPickable(archMesh_);
            view->pickCallback = pickHook_;
            view->setManipulator(&drag_);
            const auto box = archMesh_->getEditMesh()->computeBoundingBox();
            // An empty box has no centre or size, so the framing and the grab distances are then
            // left as they were.
            if (!box.isEmpty()) {
                view->frame((box.min + box.max) * 0.5f, (box.max - box.min).length() * 0.5f);
                // A point is grabbed within about a millimetre on a 60 mm arch.
                drag_.setScale((box.max - box.min).length() / 256.0f, (box.max - box.min).length() / 64.0f);
            }
            // Onto the biting surfaces: from below the upper arch, from above the lower one.
            view->yaw = 0.0f;
            view->pitch = arch_ == 0u ? -1.35f : 1.35f;
        }
    }

    // The stored measures, each in the slot of its tooth; the first is current.
    if (const measurementTeethData* stored = container_.storedRecord(arch_))
        for (int i = 0; i < teethSlots::count; ++i) {
            // The stored array is indexed by tooth, so slot i starts as tooth i and a freshly
            // loaded arch has no tooth twice. A stored line that is not complete is dropped and
            // its slot starts disabled and empty.
            teethSlots::slot& s = slots_[std::size_t(i)];
            s.line = stored->teeth[i];
            s.tooth = i;
            s.enabled = s.complete();
            if (!s.enabled)
                s.line.clear();
        }
    // refreshTooth() sets currentMeasure, which closes the first branch for the slots that follow.
    // With teeth 2 and 5 stored, slot 2 becomes current and slot 5 only has its list refreshed.
    for (int i = 0; i < teethSlots::count; ++i)
        if (slots_[std::size_t(i)].enabled && currentMeasure.cV() == noMeasure)
            refreshTooth(i, true);
        else
            refreshSlot(i);
    validateToothChoice();
    updateTeethMeasuresTable();
    rebuildLines();
    attachDrag();
    // The loaded measures are the first record, the state Undo can go back to but not past.
    record();
    refreshCommands();
}

void gwMeasuresTeeth::attachDrag()
{
    // The lines are handed over in slot order, so the line number that the drag reports is also
    // the slot number. The pointers lead into the member slots_, and a restored snapshot is
    // assigned into the same array, so they stay valid.
    std::vector<NUX::MESH::EDITING::MODIFIER::polylineDescriptor*> lines;
    for (teethSlots::slot& s : slots_)
        lines.push_back(&s.line);
    drag_.attach(std::move(lines), archMesh_);
}

void gwMeasuresTeeth::onNew()
{
    gwDisplaySG::onNew();
    // Empties the slots before the captions and lines are rebuilt below, which read them. A caller
    // that wants the measures must have stored them by now.
    for (teethSlots::slot& s : slots_)
        s = teethSlots::slot{};
    currentMeasure = noMeasure;
    undoStack.clear();
    // The chart belongs to the container and may be missing; it is reset along with the page.
    if (gToolboxTeeth* chart = container_.teethChart())
        chart->onNew();
    if (labels_ != nullptr)
        labels_->setChecked(true);
    if (group_ != nullptr)
        group_->setVisible(true);
    for (NUX::GUI::combobox* c : combos_)
        if (c != nullptr)
            c->setVisible(false);
    setGuiLanguage();
    // Also hangs the lines under the scene again, which the base class may have renewed in its own
    // onNew().
    rebuildLines();
}

void gwMeasuresTeeth::leave()
{
    // The slots keep their contents here; it is show() that replaces them on the next entry.
    if (NUX::GUI::sceneView* view = getSceneView(); view != nullptr && archMesh_ != nullptr) {
        view->removePickable(archMesh_);
        if (view->pickCallback == pickHook_)
            view->pickCallback = {};
    }
    archMesh_ = nullptr;
    drag_.detach();
}

bool gwMeasuresTeeth::update()
{
    if (isShownOnScreen()) {
        // Called on each update while the page is on screen, so an empty slot stands ready before
        // the user clicks.
        activateNextSlot();
        // Another page may have put its own hook on the view; this one takes it back together with
        // the drag.
        if (NUX::GUI::sceneView* view = getSceneView(); view != nullptr && archMesh_ != nullptr &&
                                                         view->pickCallback != pickHook_) {
            view->pickCallback = pickHook_;
            view->setManipulator(&drag_);
        }
        refreshCommands();
    }
    return gwAppWindowInterface::update();
}

void gwMeasuresTeeth::refreshCommands()
{
    if (undo_ == nullptr)
        return;
    const applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == gwWizardContainerTMS::myStateNumber;
    const bool free = mine && !busy();
    // One record is just the starting state, so Undo needs at least two. Redo needs one.
    undo_->setEnabled(free && undoStack.undoSize.cV() > 1u);
    redo_->setEnabled(free && undoStack.redoSize.cV() > 0u);
    // Zooming changes no data, so it depends on a current measure and not on the busy flag.
    zoomA_->setEnabled(currentMeasure.cV() != noMeasure);
    zoomB_->setEnabled(currentMeasure.cV() != noMeasure);
}

// ---- slots

bool gwMeasuresTeeth::validateToothChoice() { return teethSlots::validateToothChoice(slots_); }

void gwMeasuresTeeth::activateNextSlot()
{
    int index = -1;
    // The shared helper changes the slots and reports which one it touched through index. The -1
    // set above covers the case where it touches none.
    const teethSlots::armed what = teethSlots::activateNextSlot(slots_, index);
    if (what == teethSlots::armed::nothing || index < 0)
        return;
    NUX::GUI::combobox* c = combos_[std::size_t(index)];
    // The slot already holds its tooth, so after this select list and slot agree, and
    // onToothNumberChanged() would find nothing to change.
    if (c != nullptr && c->getSelected() != slots_[std::size_t(index)].tooth)
        c->select(slots_[std::size_t(index)].tooth);
    // A newly enabled slot can change the check for repeated teeth and the table; the other
    // outcomes leave both as they are.
    if (what == teethSlots::armed::enabledEmptySlot) {
        validateToothChoice();
        updateTeethMeasuresTable();
    }
}

void gwMeasuresTeeth::refreshTooth(int slot, bool makeCurrent)
{
    teethSlots::slot& s = slots_[std::size_t(slot)];
    // One point is enough to enable a slot, but it becomes current only when complete() holds. The
    // order matters: refreshSlot() may switch the slot off again when it has no tooth.
    s.enabled = !s.line.controlPoints.empty();
    refreshSlot(slot);
    if (makeCurrent && s.complete())
        currentMeasure = static_cast<unsigned int>(slot);
    setSectionInfo();
}

void gwMeasuresTeeth::refreshSlot(int slot)
{
    teethSlots::slot& s = slots_[std::size_t(slot)];
    // Choosing no tooth deletes the measure, points included. If that slot was current,
    // currentMeasure is reset too, so the section and the zoom buttons do not refer to an empty
    // line.
    if (s.tooth == teethSlots::noTooth) {
        s.line.clear();
        s.enabled = false;
        if (currentMeasure.cV() == static_cast<unsigned int>(slot))
            currentMeasure = noMeasure;
    }
    NUX::GUI::combobox* c = combos_[std::size_t(slot)];
    if (c == nullptr)
        return;
    // The width belongs to the slot, so the same number stands behind every tooth in its list. The
    // user sees the measure unchanged while choosing which tooth it is for.
    const NUX::wstring width = twoDecimals(teethWidths::widthOf(s.line));
    const applicationInterface* app = frameworkApplication();
    const workSheet* sheet = app != nullptr ? const_cast<applicationInterface*>(app)->getWorkSheet() : nullptr;
    for (int k = 0; k < teethSlots::count; ++k) {
        // The work sheet numbers both arches in one run, with the lower arch starting at 16: tooth
        // 3 of the lower arch is index 19. The version without a sheet takes the arch separately
        // and so gets k itself.
        const unsigned int index = unsigned(k) + (arch_ == 1u ? 16u : 0u);
        const unsigned int crown = sheet != nullptr ? sheet->getCrownNumber(index)
                                                    : workSheet::getCrownNumber(workSheet::CROWN_SET(arch_),
                                                                                applicationSettingsInterface::CROWN_NUMERATION(0),
                                                                                unsigned(k));
        c->setWidgetCaption(k, NUX::GUI::widen(std::to_string(crown)) + u" - " + width + u" mm");
    }
    c->setWidgetCaption(teethSlots::noTooth, text(noToothText));
    c->select(std::clamp(s.tooth, 0, int(teethSlots::noTooth)));
    // The list shows the complete measures; the armed slot waits for its points.
    c->setVisible(s.complete() && s.enabled);
}

void gwMeasuresTeeth::updateTeethMeasuresTable()
{
    std::vector<teethWidths::slot> shown;
    // The slots are passed by pointer and are read within this function, so the edited lines are
    // measured without being copied.
    for (const teethSlots::slot& s : slots_)
        shown.push_back({&s.line, s.tooth, s.enabled});
    // The ratios need both arches, but only one is being edited. The other one comes from its
    // stored record, or from an empty record when there is none.
    const unsigned int other = arch_ == 0u ? 1u : 0u;
    const measurementTeethData* stored = container_.storedRecord(other);
    const measurementTeethData none;
    results_ = teethWidths::compute(arch_, shown, stored != nullptr ? *stored : none);

    if (gToolboxTeeth* chart = container_.teethChart()) {
        const applicationInterface* app = frameworkApplication();
        const workSheet* sheet = app != nullptr ? const_cast<applicationInterface*>(app)->getWorkSheet() : nullptr;
        for (unsigned int a = 0; a < 2; ++a) {
            const auto set = workSheet::CROWN_SET(a);
            const teethWidths::archResult& r = results_.arches[a];
            // The whole arch goes back to white without tips first; otherwise a tooth whose
            // measure was deleted would keep its old colour and width.
            chart->setToothColor(set, color(255, 255, 255, 255));
            chart->setToothToolTip(set, NUX::wstring());
            for (int t = 0; t < teethSlots::count; ++t) {
                if (!r.measured[std::size_t(t)])
                    continue;
                // A tooth claimed by more than one slot has no single width, so it gets the
                // warning colour and text in place of a number.
                if (r.repeated[std::size_t(t)]) {
                    chart->setToothColor(set, t, color(255, 64, 64, 255));
                    chart->setToothToolTip(set, t, text(repeatedText));
                    continue;
                }
                // For the lower arch a is 1, so tooth 3 asks for index 19, the same numbering
                // refreshSlot() uses.
                const unsigned int crown = sheet != nullptr ? sheet->getCrownNumber(unsigned(t) + 16u * a) : 0u;
                chart->setToothColor(set, t, color(179, 209, 237, 255));
                chart->setToothToolTip(set, t, NUX::GUI::widen(std::to_string(crown)) + u" - " +
                                                   twoDecimals(r.widths[std::size_t(t)]) + u" mm");
            }
        }
    }
    // Each arch's mean and sum on the page (the chart's cells are its crowns).
    for (unsigned int a = 0; a < 2; ++a)
        if (sums_[a] != nullptr) {
            const teethWidths::archResult& r = results_.arches[a];
            sums_[a]->setCaption(text(a == 0 ? upperText : lowerText) + u" - " + text(meanText) + u": " +
                                     twoDecimals(r.mean) + u" mm, " + text(sumText) + u": " + twoDecimals(r.sum) +
                                     u" mm",
                                 true);
        }
    if (ratios_[0] != nullptr) {
        ratios_[0]->setCaption(text(ratioText) + u" - " + text(overallText) + u" " + twoDecimals(results_.overallRatio), true);
        ratios_[1]->setCaption(text(ratioText) + u" - " + text(anteriorText) + u" " + twoDecimals(results_.anteriorRatio), true);
    }
}

void gwMeasuresTeeth::updateSection()
{
    const unsigned int i = currentMeasure.cV();
    // Left empty when there is no mesh or no complete current measure, which below means that
    // nothing is to be shown.
    std::vector<point3f> ends;
    if (archMesh_ != nullptr && i < unsigned(teethSlots::count) && slots_[i].complete())
        ends = {slots_[i].line.controlPoints[0].position, slots_[i].line.controlPoints[1].position};
    // This runs on every drag step and caption change, so the cut through the mesh is made only
    // when an end point has moved. Two empty sets also count as equal.
    if (ends.size() == sectionEnds_.size() && std::equal(ends.begin(), ends.end(), sectionEnds_.begin()))
        return;
    sectionEnds_ = ends;
    // Both nodes are emptied, or the section of a deleted measure would stay on screen.
    if (ends.empty()) {
        sectionCut_.init({}, {}, {}, false);
        sectionMeasure_.init({}, {}, {}, false);
        return;
    }
    // The mesh cannot be null here, because ends is filled only when there is one.
    const auto box = archMesh_->getEditMesh()->computeBoundingBox();
    const point3f normal = teethSection::facingNormal(ends[0], ends[1], (box.min + box.max) * 0.5f);
    // Disjoint segments on one line: a point left out of the mask between
    // two segments keeps them apart.
    std::vector<point3f> points;
    std::vector<std::uint8_t> mask;
    // Each segment adds its end twice, the second time masked out. Segments a-b and c-d become a,
    // b, b, c, d, d with mask 1, 1, 0, 1, 1, 0, so no line joins b to c.
    for (const auto& [a, b] : teethSection::cut(*archMesh_, ends[0], normal)) {
        points.insert(points.end(), {a, b, b});
        mask.insert(mask.end(), {1, 1, 0});
    }
    sectionCut_.init(points, mask, {}, false);
    sectionMeasure_.lineColor = toothColour(slots_[i].tooth);
    sectionMeasure_.pointColor = toothColour(slots_[i].tooth);
    sectionMeasure_.material.emission = toothColour(slots_[i].tooth);
    sectionMeasure_.init(ends, {}, {}, false);
    // Seen along the normal, from the side it points to.
    sectionView_->yaw = std::atan2(normal.x, -normal.y);
    // With no pitch the direction comes from the yaw alone: a normal pointing along negative y
    // gives 0, one along positive x a quarter turn.
    sectionView_->pitch = 0.0f;
    // The radius is three quarters of the width, but at least 3 so a narrow tooth keeps some
    // surroundings. A width of 10 gives 7.5; a width of 2 would give 1.5 and is raised to 3.
    sectionView_->frame((ends[0] + ends[1]) * 0.5f, std::max(3.0f, (ends[1] - ends[0]).length() * 0.75f));
}

void gwMeasuresTeeth::setSectionInfo()
{
    // The section is brought up to date even when the caption label is missing. Without a section
    // view this step is skipped.
    if (sectionView_ != nullptr)
        updateSection();
    if (sectionInfo_ == nullptr)
        return;
    const unsigned int i = currentMeasure.cV();
    // The range test comes first because noMeasure is not a valid index into slots_. In that case
    // the caption tells the user how to measure.
    if (i >= unsigned(teethSlots::count) || !slots_[i].complete()) {
        sectionInfo_->setCaption(text(measureHelpText), true);
        return;
    }
    const applicationInterface* app = frameworkApplication();
    const workSheet* sheet = app != nullptr ? const_cast<applicationInterface*>(app)->getWorkSheet() : nullptr;
    const int tooth = slots_[i].tooth;
    const unsigned int crown = sheet != nullptr ? sheet->getCrownNumber(unsigned(tooth) + (arch_ == 1u ? 16u : 0u)) : 0u;
    sectionInfo_->setCaption(text(measureText) + u" " + NUX::GUI::widen(std::to_string(crown)) + u": " +
                                 twoDecimals(teethWidths::widthOf(slots_[i].line)) + u" mm",
                             true);
}

void gwMeasuresTeeth::rebuildLines()
{
    // A new scene drops its children: the lines hang under it again.
    linesRoot_.disconnect();
    linesRoot_.connect(&scene.root(), false);
    for (int i = 0; i < teethSlots::count; ++i) {
        auto& line = lines_[std::size_t(i)];
        if (!line)
            continue;
        const teethSlots::slot& s = slots_[std::size_t(i)];
        // A straight line between two contact points runs through the crown:
        // the measure is drawn as a staple standing out of the biting side.
        const point3f lift(0.0f, 0.0f, arch_ == 0u ? -2.5f : 2.5f);
        std::vector<point3f> points;
        const auto& cps = s.line.controlPoints;
        // A complete measure gives four points: first end, first end lifted, second end lifted,
        // second end. With only one point just the upright is drawn, so the user sees where the
        // first click landed. On the upper arch an end at height 10 is lifted to 7.5.
        if (!cps.empty())
            points = {cps.front().position, cps.front().position + lift};
        if (cps.size() >= 2)
            points.insert(points.end(), {cps[1].position + lift, cps[1].position});
        line->lineColor = toothColour(s.tooth);
        line->highlightColor = color(255, 255, 0, 255);
        // One flag for each point, all set for the current measure and all clear for the others,
        // so the whole staple is highlighted or none of it.
        const std::vector<std::uint8_t> highlight(points.size(), unsigned(i) == currentMeasure.cV() ? 1 : 0);
        line->init(points, {}, highlight, false);
    }
}

// ---- edits

void gwMeasuresTeeth::record()
{
    // The record is built from the whole slot array and not from a single change, so the same hook
    // serves undo and redo: each simply puts a full set of slots in place.
    undoStack.push(new NUX::SYSTEM::undoRedoRecordT<teethSlots::slots>(slots_, restoreHook_, restoreHook_));
}

void gwMeasuresTeeth::afterEdit()
{
    // The order matters. The next slot is armed before record(), so the snapshot includes it, and
    // refreshCommands() comes last because it reads the stack size that record() has just changed.
    validateToothChoice();
    updateTeethMeasuresTable();
    activateNextSlot();
    rebuildLines();
    setSectionInfo();
    record();
    refreshCommands();
}

void gwMeasuresTeeth::restoreSnapshot(teethSlots::slots* snapshot)
{
    if (snapshot == nullptr)
        return;
    // No record is pushed on this path, since the history is being stepped through and must not
    // grow.
    slots_ = *snapshot;
    // currentMeasure is not part of the snapshot. It stays where it is if its slot is still
    // complete, and is dropped when the step removed that measure.
    if (currentMeasure.cV() < unsigned(teethSlots::count) && !slots_[currentMeasure.cV()].complete())
        currentMeasure = noMeasure;
    for (int i = 0; i < teethSlots::count; ++i)
        refreshSlot(i);
    validateToothChoice();
    updateTeethMeasuresTable();
    rebuildLines();
    setSectionInfo();
    refreshCommands();
}

bool gwMeasuresTeeth::addPoint(const point3f& p, unsigned int face)
{
    if (busy())
        return false;
    // Finds the first enabled slot that still lacks a point, so the second click of a pair lands
    // in the same slot as the first.
    auto armedSlot = [this] {
        for (int i = 0; i < teethSlots::count; ++i)
            if (slots_[std::size_t(i)].enabled && slots_[std::size_t(i)].line.controlPoints.size() < 2)
                return i;
        return -1;
    };
    int slot = armedSlot();
    // If no slot is waiting, one is armed and the search is repeated. When that fails too, the
    // click is refused and nothing changes.
    if (slot < 0) {
        activateNextSlot();
        slot = armedSlot();
    }
    if (slot < 0)
        return false;
    // The first click puts one point into the armed slot and makes one undo record. The second
    // click completes the pair, makes it the current measure, and afterEdit() then arms a slot for
    // the next tooth.
    slots_[std::size_t(slot)].line.controlPoints.emplace_back(p, face, 0u);
    refreshTooth(slot, true);
    afterEdit();
    return true;
}

bool gwMeasuresTeeth::movePoint(int slot, std::size_t point, const point3f& p, unsigned int face)
{
    if (busy() || slot < 0 || slot >= teethSlots::count)
        return false;
    teethSlots::slot& s = slots_[std::size_t(slot)];
    // A slot may hold fewer than two points, so the index is checked against the actual line
    // before anything is written.
    if (point >= s.line.controlPoints.size())
        return false;
    // After a drag the point is already in place and this writes the same values again; other
    // callers depend on it for the move itself.
    s.line.controlPoints[point].position = p;
    s.line.controlPoints[point].faceIndex = face;
    refreshTooth(slot, true);
    afterEdit();
    return true;
}

void gwMeasuresTeeth::chooseTooth(int slot, int tooth)
{
    // noTooth is accepted as the upper limit, because choosing it is how the user deletes a
    // measure.
    if (slot < 0 || slot >= teethSlots::count || tooth < 0 || tooth > teethSlots::noTooth)
        return;
    teethSlots::slot& s = slots_[std::size_t(slot)];
    // An unchanged choice ends here, without an undo record. It also stops any echo when
    // refreshSlot() selects the slot's own tooth in the list.
    if (s.tooth == tooth)
        return;
    s.tooth = tooth;
    s.enabled = !s.line.controlPoints.empty();
    refreshSlot(slot);
    afterEdit();
}

void gwMeasuresTeeth::clearMeasures()
{
    for (teethSlots::slot& s : slots_)
        s = teethSlots::slot{};
    // Reset along with the slots, since the index would otherwise name an empty one. afterEdit()
    // then records the cleared slots, so Undo can bring the measures back.
    currentMeasure = noMeasure;
    for (int i = 0; i < teethSlots::count; ++i)
        refreshSlot(i);
    afterEdit();
}

bool gwMeasuresTeeth::storeMeasures()
{
    // Returning false keeps the user on the page. A tooth chosen twice is refused first, before
    // any slot or stored data is touched.
    if (!validateToothChoice()) {
        const applicationInterface* app = frameworkApplication();
        NUX::SYSTEM::winBase::messageBox(app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring(),
                                         text(chosenTwiceText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return false;
    }
    // Without a record there is nowhere to store, but that does not hold the user back.
    measurementTeethData* stored = container_.storedRecord(arch_);
    if (stored == nullptr)
        return true;
    // A slot left with one point is no measure.
    for (teethSlots::slot& s : slots_)
        if (s.line.controlPoints.size() == 1) {
            s.line.clear();
            s.line.currentControlPoint = 0xFFFFFFFFu;
        }
    const measurementTeethData measured = teethSlots::recordOf(slots_);
    // The question is asked only when the measures really differ from the stored ones and the arch
    // has outlines to lose. Storing unchanged measures raises no question.
    if (teethSlots::measuresMoved(*stored, measured) && container_.hasToothOutlines(arch_)) {
        // The tooth outlines were drawn on the old measures: the user decides.
        const applicationInterface* app = frameworkApplication();
        const int answer = NUX::SYSTEM::winBase::messageBox(
            app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring(), text(clearOutlinesText),
            NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2);
        // Any answer but Yes leaves the outlines and the stored measures as they were. After Yes
        // the outlines are cleared and the new measures are stored below.
        if (answer != NUX::GUI::MB::IDYES)
            return false;
        container_.clearToothOutlines(arch_);
    }
    *stored = measured;
    return true;
}

// Nothing is left to do here, because the container's onNext() has already stored the measures and
// emptied the page before it calls the framework's Next.
void gwMeasuresTeeth::onNext(const NUX::SYSTEM::INPUT::inputEvent*) {}

void gwMeasuresTeeth::onLastMileRender() { activateNextSlot(); }

void gwMeasuresTeeth::onUndo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // While the program is busy the history is not touched; the buttons are still refreshed.
    if (!busy())
        undoStack.undo();
    refreshCommands();
}

void gwMeasuresTeeth::onRedo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (!busy())
        undoStack.redo();
    refreshCommands();
}

void gwMeasuresTeeth::onUndoItem(const NUX::SYSTEM::INPUT::inputEvent* e) { onUndo(e); }
void gwMeasuresTeeth::onRedoItem(const NUX::SYSTEM::INPUT::inputEvent* e) { onRedo(e); }
void gwMeasuresTeeth::onClear(const NUX::SYSTEM::INPUT::inputEvent*) { clearMeasures(); }

void gwMeasuresTeeth::onZoom(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    const unsigned int i = currentMeasure.cV();
    NUX::GUI::sceneView* view = getSceneView();
    if (view == nullptr || i >= unsigned(teethSlots::count) || !slots_[i].complete())
        return;
    const NUX::SYSTEM::INPUT::inputEvent* e = event;
    // Both zoom buttons share this handler, and the event's source tells them apart. The cast to
    // the widget base gives the address that the source is compared with. Another source, or no
    // event, means end A.
    const bool b = e != nullptr && e->source == reinterpret_cast<std::uintptr_t>(static_cast<NUX::GUI::widget*>(zoomB_));
    const auto& cps = slots_[i].line.controlPoints;
    // The view radius is the measure's width, but at least 2: a width of 9 gives 9, a width of 1.2
    // gives 2.
    view->frame(cps[b ? 1 : 0].position, std::max(2.0f, teethWidths::widthOf(slots_[i].line)));
    // The section closes in on that end of the measure.
    if (sectionView_ != nullptr) {
        // updateSection() frames the whole measure when the ends have moved, so it must run before
        // the closer view is set or it would undo it.
        updateSection();
        sectionView_->frame(cps[b ? 1 : 0].position, 1.5f);
    }
}

void gwMeasuresTeeth::toggleLabels(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The item is checkable: the click has toggled it already.
    if (group_ != nullptr && labels_ != nullptr)
        group_->setVisible(labels_->isChecked());
}

void gwMeasuresTeeth::onToothNumberChanged(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The slot whose list no longer shows its tooth is the one the user changed.
    for (int i = 0; i < teethSlots::count; ++i) {
        NUX::GUI::combobox* c = combos_[std::size_t(i)];
        // A negative selection means that the list shows no entry, so it is not taken as a choice.
        if (c != nullptr && c->getSelected() >= 0 && c->getSelected() != slots_[std::size_t(i)].tooth) {
            chooseTooth(i, c->getSelected());
            return;
        }
    }
}

void gwMeasuresTeeth::onPicked()
{
    NUX::GUI::sceneView* view = getSceneView();
    // Hits on other meshes, and picks that arrive while the page is hidden, add no point.
    if (view == nullptr || archMesh_ == nullptr || view->pickedMesh != archMesh_ || !isShownOnScreen())
        return;
    addPoint(view->pickedPoint, view->pickedFace);
}

// ---- gwWizardContainerTMS

gwWizardContainerTMS::gwWizardContainerTMS(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, "gTMS", trackball)
{
    setMyState(noState, 0, 0, myStateNumber);
}

// The rule must not be able to call onStateChanged() on a container that is being destroyed.
gwWizardContainerTMS::~gwWizardContainerTMS() { stateRule_.evaluationDelegate = {}; }

bool gwWizardContainerTMS::widgetsInit()
{
    // The page refers back to this container for the records, the meshes and the chart; being
    // owned here, it goes no later than the container.
    page_ = std::make_unique<gwMeasuresTeeth>(static_cast<gwWizardContainer*>(this), getTrackball(), *this);
    page_->owner = static_cast<gwWizardContainer*>(this);
    page_->setSceneView(getSceneView());
    if (!widgetsInitWithPage(*page_, titleText))
        return false;
    setCommandWidthMinMax(360.0f, 400.0f);
    showWizardPanel(true);
    // Entering the state loads the case's measures; leaving it forgets that
    // they were loaded, so the next entry loads them again.
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        stateRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        stateRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwWizardContainerTMS::onStateChanged>, NUX::SYSTEM::toArgument(&stateRule_)));
        // Marked dirty and evaluated at once, so that a page whose state is already current is
        // loaded without waiting for a change.
        stateRule_.setDirty();
        stateRule_.evaluate();
    }
    return true;
}

void gwWizardContainerTMS::onStateChanged(NUX::SYSTEM::engineBase<bool>* rule)
{
    const applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == getMyState();
    rule->setValue(mine);
    // Evaluations that change nothing fall through both branches, so unsaved points survive them
    // and leave() runs once for each load.
    if (mine && !loaded_) {
        show();
    } else if (!mine && loaded_) {
        loaded_ = false;
        if (page_ != nullptr)
            page_->leave();
    }
}

void gwWizardContainerTMS::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    refreshGui();
}

void gwWizardContainerTMS::show()
{
    // Set first, so an evaluation caused by the steps below does not load the page a second time.
    loaded_ = true;
    gwWizardContainer::show();
    if (page_ != nullptr)
        page_->show();
    refreshGui();
}

void gwWizardContainerTMS::onNew() { gwWizardContainer::onNew(); }

void gwWizardContainerTMS::onNext(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    // When the store is refused, the points stay on the page and the state is kept, so the user
    // can correct the choice.
    if (page_ != nullptr && !page_->storeMeasures())
        return;
    // The page may be emptied now because storeMeasures() has finished with the slots.
    if (page_ != nullptr)
        page_->onNew();
    gwWizardContainer::onNext(event);
}
