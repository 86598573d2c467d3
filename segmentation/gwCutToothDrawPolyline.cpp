/*
 * Runs a page on which a closed outline is edited for each measured tooth of one jaw. show() loads
 * the arch, the two-point measures and earlier outlines into the owner's working record, then
 * starts firstPass() on a worker, which touches the pass* members and posts onFirstPassDone() to
 * the GUI thread. From there selectTooth() makes one tooth current, and edits follow one path:
 * change the outline or guide, pushUndoRecord(), refreshDrawing(). currentToothId, running_ and
 * the state manager's busy flag decide what is allowed at a given moment, so the order in which
 * they change matters. onNext() walks the measured teeth and ends in commit(), which writes the
 * outlines to the case's jaw record.
 */
#include "segmentation/gwCutToothDrawPolyline.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "framework_types/gui/gToolboxTeeth.h"
#include "framework_types/pages/gw123Align.h"
#include "framework_types/pages/pageHelp.h"
#include "platform/os/osText.h"
#include "segmentation/gwWizardContainerSeparation.h"
#include "segmentation/lineColour.h"
#include "segmentation/facingRotation.h"
#include "segmentation/separationCase.h"
#include "segmentation/teethSegmentationSmartMarginLine.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "segmentation/toothViews.h"

#include <algorithm>
#include <cstdio>
#include <string>

using NUX::wstring;
using NUX::MATH::point3;
using engineBool = NUX::SYSTEM::engineBase<bool>;

namespace {
// The one state this page works in: it is given to the base class, the chart's click delegate, the
// alignment's return, and the tests that enable dragging and the buttons.
constexpr NUX::ulong32 pageState = gwWizardContainerSeparation::drawState;
constexpr int helpTitleText = 11401, helpText = 11402;

wstring number(unsigned int n) { return NUX::OS::fromUtf8(std::to_string(n)); }

// Compares point counts first, then positions exactly, with no tolerance, so the smallest move
// counts as a change. Nothing but positions is looked at: two outlines that differ in other
// control point data are equal here and give no new history record.
bool samePositions(const NUX::SEGMENTATION::outlinePolyline& a, const NUX::SEGMENTATION::outlinePolyline& b)
{
    if (a.controlPoints.size() != b.controlPoints.size())
        return false;
    for (std::size_t i = 0; i < a.controlPoints.size(); ++i)
        if (!(a.controlPoints[i].position == b.controlPoints[i].position))
            return false;
    return true;
}
} // namespace

gwCutToothDrawPolyline::gwCutToothDrawPolyline(gwWizardContainerSeparation& owner, NUX::CAM::trackballNode* trackball)
    : gwDisplaySG(&owner, trackball, "gwCutToothDrawPolyline", pageState), owner_(owner)
{
    // Starting colours only: drawLines() sets the outline colours again at each redraw, according
    // to which tooth is current. The guide keeps its green.
    for (auto& node : outlineNodes_)
        setLineColour(node, NUX::CORE::color(255, 255, 0, 255));
    setLineColour(guideNode_, NUX::CORE::color(0, 255, 0, 255));
}

gwCutToothDrawPolyline::~gwCutToothDrawPolyline()
{
    // The worker is joined first: its last act is a post under this key.
    worker_.reset();
    // With the worker gone no new post can arrive, so this removes a completion still waiting in
    // the queue. Left there, its lambda would call onFirstPassDone() on a destroyed page.
    NUX::SYSTEM::guiQueue::cancel(this);
}

bool gwCutToothDrawPolyline::init() { return gwDisplaySG::init(); }

bool gwCutToothDrawPolyline::update()
{
    if (isShownOnScreen())
        NUX::COMMON::showHelpIn(getGui(), group_, text(helpTitleText), text(helpText));
    return gwDisplaySG::update();
}

// Finds the widgets, binds the buttons, then hangs the lines, editors and arrow in the scene. It
// stops with false at the first failing step, before the editors' callbacks and the button rules
// are set.
bool gwCutToothDrawPolyline::widgetsInit()
{
    const std::string p = prefix();
    if (!loadDescriptor("gwCutToothDrawPolyline", p))
        return false;
    missing_.clear();
    group_ = findWidget(p + "gWidgetgroup");
    clear_ = findWidget(p + "gClear");
    undo_ = findWidget(p + "gUndo");
    redo_ = findWidget(p + "gRedo");
    label_ = findWidget<NUX::GUI::label>(p + "gLabel");
    viewOcclusal_ = findWidget(p + "gViewOcclusal");
    viewFirstSide_ = findWidget(p + "gViewFirstSide");
    viewSecondSide_ = findWidget(p + "gViewSecondSide");
    if (!reportMissing("gwCutToothDrawPolyline"))
        return false;
    bindClick<&gwCutToothDrawPolyline::onClear>(clear_, this);
    bindClick<&gwCutToothDrawPolyline::viewToothOcclusal>(viewOcclusal_, this);
    bindClick<&gwCutToothDrawPolyline::viewToothFromFirstSide>(viewFirstSide_, this);
    bindClick<&gwCutToothDrawPolyline::viewToothFromSecondSide>(viewSecondSide_, this);
    bindClick<&gwCutToothDrawPolyline::onUndo>(undo_, this);
    bindClick<&gwCutToothDrawPolyline::onRedo>(redo_, this);
    if (!gwDisplaySG::widgetsInit())
        return false;
    // Lines, guide, editors and arrow share linesPlacement_ as parent, and only that node hangs
    // under the scene root, so one placement applies to them together.
    for (auto& node : outlineNodes_)
        node.connect(&linesPlacement_, false);
    guideNode_.connect(&linesPlacement_, false);
    editors_.connect(&linesPlacement_, false);
    arrow_.color = NUX::CORE::color(0, 255, 0, 255);
    arrow_.setVisible(false);
    arrow_.connect(&linesPlacement_, false);
    linesPlacement_.connect(&scene.root(), false);
    // Drags move points only on this page, with a tooth current and nothing running.
    editors_.allowed = [this] {
        applicationInterface* a = frameworkApplication();
        return a != nullptr && a->stateManager->currentState.cV() == pageState && !a->stateManager->busy.cV() &&
               !running_.load() && currentToothId.cV() != noTooth && isShownOnScreen();
    };
    // While dragging, only the lines are redrawn. The history record and the new attachment of the
    // editors come with the moved callback, which goes through moveOutlinePoint() or
    // moveGuidePoint().
    editors_.dragged = [this] { drawLines(); };
    editors_.moved = [this](bool guide, std::size_t index, const point3<float>& p) {
        if (guide)
            moveGuidePoint(index, p);
        else
            moveOutlinePoint(index, p);
    };
    bindConditions();
    setGuiLanguage();
    return true;
}

// Ties the enabled state of Undo, Redo and Clear to three rules that share one set of linked
// fields. running_ is a plain atomic and not among the entries, so code that changes it sets
// running_ before it changes busy; an evaluation caused by busy then sees the right value.
void gwCutToothDrawPolyline::bindConditions()
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager == nullptr)
        return;
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    struct entry {
        engineBool* rule;
        NUX::GUI::widget* item;
    };
    for (const entry& e : {entry{&undoRule_, undo_}, entry{&redoRule_, redo_}, entry{&clearRule_, clear_}}) {
        e.rule->addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        e.rule->addEntry("BUSY", static_cast<link*>(&app->stateManager->busy));
        e.rule->addEntry("UNDO_SIZE", static_cast<link*>(&undoSize));
        e.rule->addEntry("REDO_SIZE", static_cast<link*>(&redoSize));
        e.rule->addEntry("gwCutToothDrawPolyline.currentToothId_", static_cast<link*>(&currentToothId));
        // The rule passes itself as the argument, which lets evaluateItems() serve the three rules
        // and tell them apart by address.
        e.rule->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwCutToothDrawPolyline::evaluateItems>, NUX::SYSTEM::toArgument(e.rule)));
        if (e.item != nullptr)
            e.item->enabled.connect(e.rule, true);
        // Evaluated once by hand so that the buttons start in the right state instead of waiting
        // for a first field change.
        e.rule->setDirty();
        e.rule->evaluate();
    }
}

// Undo needs more than one record because the lowest one is the state the tooth was selected with.
// Right after selectTooth() undoSize is 1 and Undo is off; one edit makes it 2 and turns it on.
// Redo needs at least one record above the current one, and Clear just a current tooth.
void gwCutToothDrawPolyline::evaluateItems(engineBool* rule)
{
    applicationInterface* app = frameworkApplication();
    const bool free = app != nullptr && app->stateManager->currentState.cV() == pageState &&
                      !app->stateManager->busy.cV() && !running_.load();
    if (rule == &undoRule_)
        rule->setValue(free && undoSize.cV() > 1);
    else if (rule == &redoRule_)
        rule->setValue(free && redoSize.cV() > 0);
    else
        rule->setValue(free && currentToothId.cV() != noTooth);
}

int gwCutToothDrawPolyline::message(const wstring& text, int style)
{
    applicationInterface* app = frameworkApplication();
    return NUX::SYSTEM::winBase::messageBox(app != nullptr ? wstring(app->getCaption()) : wstring(), text, style);
}

NUX::MESH::EDITING::editMeshNode& gwCutToothDrawPolyline::jawMesh() { return owner_.working().gingiva[0]; }

// The mask keeps the index within 0 to 15, but it does not filter noTooth: 0xFFFFFFFF & 15 gives
// 15, a real position. Callers therefore test for noTooth before they come here.
gwCutToothDrawPolyline::polyline& gwCutToothDrawPolyline::outline(unsigned int tooth)
{
    return owner_.working().userOutlines[tooth & 15u];
}

void gwCutToothDrawPolyline::setGuiLanguage()
{
    if (clear_ != nullptr) {
        clear_->setToolTip(text(4));
        undo_->setToolTip(text(5));
        redo_->setToolTip(text(6));
    }
    updateLabel();
}

// Without a current tooth the caption is empty, for instance while the first pass runs, unless no
// tooth was measured, which is then said here. With one, it shows the crown number the case gives
// for this jaw and position, not the 0 to 15 index.
void gwCutToothDrawPolyline::updateLabel()
{
    if (label_ == nullptr)
        return;
    const unsigned int t = currentToothId.cV();
    separationCase* c = owner_.caseData();
    if (t == noTooth || c == nullptr)
        label_->setCaption(measured_.empty() && c != nullptr ? text(noMeasuredToothText) : wstring(), true);
    else
        label_->setCaption(text(toothLabelText) + u" " + number(c->crownNumber(owner_.getJaw(), t)), true);
}

// Ends a running pass before resetting the data: first the worker, then its queued completion,
// then the flags that completion would have lowered. Without lowering busy here the program would
// stay locked, since onFirstPassDone() no longer comes.
void gwCutToothDrawPolyline::onNew()
{
    worker_.reset();
    NUX::SYSTEM::guiQueue::cancel(this);
    if (running_.exchange(false)) {
        if (applicationInterface* app = frameworkApplication())
            app->stateManager->busy = false;
    }
    gwDisplaySG::onNew();
    // Must come before refreshDrawing(): with no tooth current, attachEditors() detaches the
    // editors from the guide and outline they point at.
    currentToothId = noTooth;
    detection_.clear();
    for (auto& g : guides_)
        g.clear();
    measured_.clear();
    history_.clear();
    historyAt_ = 0;
    undoSize = 0u;
    redoSize = 0u;
    awaitingAlignment_ = false;
    refreshDrawing();
    updateLabel();
}

// Takes one of three ways: back from the alignment, a fresh start when no tooth is current and no
// pass runs, or a return to a tooth still being edited, which only redraws and records a change if
// there is one.
void gwCutToothDrawPolyline::show()
{
    gwDisplaySG::show();
    applicationInterface* app = frameworkApplication();
    separationCase* c = owner_.caseData();
    if (app == nullptr || c == nullptr)
        return;
    setGuiLanguage();
    // Right drags in the 3D view move the outline's points.
    if (NUX::GUI::sceneView* view = getSceneView())
        view->setManipulator(&editors_);
    const unsigned int jaw = owner_.getJaw();
    if (gToolboxTeeth* chart = c->teethChart(); chart != nullptr && !chartBound_) {
        // The chart is not shown in 103 yet: where the framework places it,
        // it covers the setup tab's commands.
        chart->addOnClickDelegate(pageState, NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate(
                                                 this, NUX::SYSTEM::stubOf<&gwCutToothDrawPolyline::onChartClicked>)));
        // show() runs at each visit, so the flag keeps a second delegate from being added, which
        // would handle one click twice.
        chartBound_ = true;
    }
    // Back from the alignment the page offered: the jaw is placed and proposed again.
    if (awaitingAlignment_ && app->stateManager->secondState.cV() == jawFrameAlignmentState) {
        afterAlignment();
        return;
    }
    // A tooth is current only after a completed pass, so its absence marks a page that has yet to
    // load the jaw. A pass still running is left alone.
    if (currentToothId.cV() == noTooth && !running_.load()) {
        onNew();
        toothSegmentationDescriptor& w = owner_.working();
        const NUX::MESH::EDITING::editMeshNode* arch = c->archMesh(jaw);
        if (arch == nullptr || arch->fn() == 0)
            return;
        w.gingiva[0] = *arch;
        w.gingiva[0].invalidateRenderData();
        auto& m = *w.gingiva[0].getEditMesh();
        m.computeEdges(false);
        m.computeVE(true);
        // Only a measure of exactly two points makes a tooth available. The loop goes upwards, so
        // measured_ ends up sorted: measures at 9, 3 and 4 give {3, 4, 9}, the order Previous and
        // Next follow.
        const separationCase::outlines measures = c->measuring(jaw);
        const toothSegmentationDescriptor* committed = c->jawRecord(jaw);
        for (unsigned int t = 0; t < 16; ++t) {
            guides_[t].clear();
            w.userOutlines[t].clear();
            if (measures[t].controlPoints.size() == 2) {
                guides_[t] = measures[t];
                measured_.push_back(t);
            }
            // Outlines committed on an earlier visit are taken over, so the user goes on from
            // them; otherwise the position stays empty for the pass to fill.
            if (committed != nullptr && !committed->userOutlines[t].controlPoints.empty())
                w.userOutlines[t] = committed->userOutlines[t];
        }
        scene.addModelFromMesh(NUX::COMMON::displaySG::MESH_MODEL, workSheet::CROWN_SET(jaw & 1u), 0, &w.gingiva[0],
                               0, 0);
        scene.changeRotationCenter(0, 0, this);
        // The occlusal side: the lower jaw's crowns point along +y, the upper's along -y.
        setView(jaw == 0 ? CAM_VIEW_FRONT : CAM_VIEW_BACK, false);
        if (measured_.empty()) {
            // Nothing to separate: said, and the wizard left.
            updateLabel();
            message(text(noMeasuredToothText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
            app->stateManager->changeTo(0u);
            return;
        }
        // The worker's inputs are filled completely before the thread is resumed. From then until
        // onFirstPassDone() the GUI side leaves them alone, which is why no lock is needed around
        // them.
        passMesh_ = w.gingiva[0];
        passGuides_ = guides_;
        passOutlines_ = w.userOutlines;
        passData_.clear();
        passFound_ = 0;
        // Both flags go up before the thread starts, so that no edit, chart click or button gets
        // in between. They come down in onFirstPassDone(), in onNew(), or just below when the
        // start fails.
        running_ = true;
        app->stateManager->busy = true;
        app->stateManager->progress.setValue(1.0f);
        worker_ = std::make_unique<NUX::SYSTEM::thread>(
            NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
                new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwCutToothDrawPolyline::firstPass>)),
            true);
        if (!worker_->resume()) {
            running_ = false;
            app->stateManager->busy = false;
            std::puts("gwCutToothDrawPolyline::show the worker could not be started");
            message(text(startFailedText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONERROR);
            // No outlines to edit: the wizard is left with nothing of this
            // visit kept (the arch it hung in the view, the measured teeth),
            // and the next visit starts again.
            onNew();
            app->stateManager->changeTo(0u);
        }
        return;
    }
    // Reached with the tooth from before still current. pushUndoRecord() adds nothing if guide and
    // outline still match the top record, so merely leaving and returning does not grow the
    // history.
    refreshDrawing();
    pushUndoRecord();
}

// Runs on the worker thread. It writes its results to the pass* members and reports progress, but
// touches no widget, scene node or live guide; the post hands the rest to the GUI thread.
void gwCutToothDrawPolyline::firstPass()
{
    applicationInterface* app = frameworkApplication();
    passFound_ = computeInitialPolylines(passMesh_, owner_.getJaw(), passGuides_, passData_, passOutlines_,
                                         app != nullptr ? &app->stateManager->progress : nullptr, &passFrame_);
    NUX::SYSTEM::guiQueue::post(this, [this] { onFirstPassDone(); });
}

// Runs on the GUI thread once the pass has posted. It waits for the thread to finish before
// dropping it, then takes over the results.
void gwCutToothDrawPolyline::onFirstPassDone()
{
    applicationInterface* app = frameworkApplication();
    if (worker_)
        worker_->wait();
    worker_.reset();
    // running_ and busy have to be down before selectTooth() below: hasPolylineChanged() answers
    // false while either is set, so the tooth would start without its first history record.
    running_ = false;
    if (app != nullptr) {
        app->stateManager->progress.setValue(100.0f);
        app->stateManager->busy = false;
    }
    // A valid estimate that says the jaw is out of its frame makes the proposals useless: they are
    // not taken over, and no tooth becomes current, so the next show() loads and computes afresh.
    if (passFrame_.valid && !passFrame_.inFrame) {
        offerAlignment();
        return;
    }
    guides_ = passGuides_;
    detection_ = std::move(passData_);
    owner_.working().userOutlines = passOutlines_;
    // Finding nothing is not the end: the first measured tooth is still selected, and moving one
    // of its guide points runs the detection for it again.
    if (passFound_ == 0)
        message(text(noOutlineFoundText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
    if (!measured_.empty())
        selectTooth(measured_.front());
}

// Resets the alignment page, pre-fills it from the estimated frame and switches to it.
// awaitingAlignment_ is set only after the pre-fill succeeded, so show() does not apply a matrix
// from an alignment this page never opened.
void gwCutToothDrawPolyline::offerAlignment()
{
    separationCase* c = owner_.caseData();
    applicationInterface* app = frameworkApplication();
    message(text(jawFrameRefusedText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
    gwWizardContainer123Align* align = c != nullptr ? c->alignment() : nullptr;
    if (align == nullptr || app == nullptr)
        return;
    align->onNew();
    if (!prefillJawFrameAlignment(*align, *jawMesh().getEditMesh(), passFrame_))
        return;
    // The alignment's Next comes back here; its Cancel leaves the wizard.
    align->setMyState(pageState, pageState, 0, jawFrameAlignmentState);
    awaitingAlignment_ = true;
    app->stateManager->changeTo(jawFrameAlignmentState);
}

// Applies the alignment's matrix to the case's arches and starts the page again. The matrix is
// read before align->onNew(), so the reset cannot affect it.
void gwCutToothDrawPolyline::afterAlignment()
{
    // Lowered before show() is called below; otherwise show() would see the same return from the
    // alignment and come back here without end.
    awaitingAlignment_ = false;
    separationCase* c = owner_.caseData();
    gwWizardContainer123Align* align = c != nullptr ? c->alignment() : nullptr;
    if (align == nullptr)
        return;
    const NUX::MATH::matrix4<float> m = align->getMovMat();
    align->onNew();
    align->setMyState(0, 0, 0, jawFrameAlignmentState);
    c->transformArches(m);
    // Sends show() down its fresh-start branch, which reloads the arch and measures now that they
    // have been transformed.
    currentToothId = noTooth;
    show();
}

// Waits for the thread alone. The results become visible only when the GUI queue has run
// onFirstPassDone(), so isWorking() may still be true afterwards.
void gwCutToothDrawPolyline::waitWorker()
{
    if (worker_)
        worker_->wait();
}

// The range test also turns away noTooth. History belongs to one tooth, so it is emptied here, and
// the push below then always stores the starting state as record 0, because an empty history
// counts as changed.
void gwCutToothDrawPolyline::selectTooth(unsigned int tooth)
{
    if (tooth > 15u)
        return;
    history_.clear();
    historyAt_ = 0;
    currentToothId = tooth;
    polyline& o = outline(tooth);
    // An empty outline is filled from the detection, if that has one for the tooth. This includes
    // an outline the user emptied: selecting the tooth again brings the proposal back. Outlines
    // with points are kept as they are.
    if (o.controlPoints.empty() && tooth < detection_.outlines.size() &&
        !detection_.outlines[tooth].controlPoints.empty()) {
        o = detection_.outlines[tooth];
        o.setMeshIndexToAllCP(0);
    }
    pushUndoRecord();
    refreshDrawing();
    updateLabel();
    colourChart();
}

// Green marks the current tooth, light blue another tooth with an outline, white the rest. The
// current tooth is tested first, so it is green whether it has an outline or not.
void gwCutToothDrawPolyline::colourChart()
{
    separationCase* c = owner_.caseData();
    gToolboxTeeth* chart = c != nullptr ? c->teethChart() : nullptr;
    if (chart == nullptr)
        return;
    const auto set = workSheet::CROWN_SET(owner_.getJaw() & 1u);
    for (int t = 0; t < 16; ++t) {
        NUX::CORE::color colour(255, 255, 255, 255);
        if (unsigned(t) == currentToothId.cV())
            colour = NUX::CORE::color(64, 255, 64, 255);
        else if (!outline(unsigned(t)).controlPoints.empty())
            colour = NUX::CORE::color(179, 209, 237, 255);
        chart->setToothColor(set, t, colour);
        chart->setToothToolTip(set, t, wstring());
    }
}

// The chart reports a group along with the index; a click in the other jaw's group is ignored,
// since an index alone would select the same position in this jaw.
void gwCutToothDrawPolyline::onChartClicked()
{
    separationCase* c = owner_.caseData();
    gToolboxTeeth* chart = c != nullptr ? c->teethChart() : nullptr;
    if (chart == nullptr || chart->getLastOnClickGroup() != (owner_.getJaw() & 1u))
        return;
    onToothChartClick(unsigned(chart->getLastOnClickIndex()));
}

// An empty outline counts as short too, so leaving a tooth without one also asks: 0 and 7 points
// bring up the question, 8 do not. Answering No returns false, and the callers then stay on the
// tooth.
bool gwCutToothDrawPolyline::checkCurrentPolyline()
{
    const unsigned int t = currentToothId.cV();
    if (t == noTooth || outline(t).controlPoints.size() >= minimumPoints)
        return true;
    const int answer = message(text(shortOutlineTexts[0]) + u"\n" + text(shortOutlineTexts[1]),
                               NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2);
    if (answer != NUX::GUI::MB::IDYES)
        return false;
    outline(t).clear();
    refreshDrawing();
    return true;
}

bool gwCutToothDrawPolyline::isNotFirstMeasuredTooth() const
{
    return !measured_.empty() && currentToothId.cV() != measured_.front();
}

void gwCutToothDrawPolyline::onToothChartClick(unsigned int tooth)
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager->busy.cV() || running_.load())
        return;
    // Tested before checkCurrentPolyline(), so a click on a tooth that cannot be selected never
    // leads to the current outline being emptied.
    if (std::find(measured_.begin(), measured_.end(), tooth) == measured_.end()) {
        separationCase* c = owner_.caseData();
        const unsigned int crown = c != nullptr ? c->crownNumber(owner_.getJaw(), tooth) : tooth;
        message(text(toothText) + u" " + number(crown) + u" - " + text(notMeasuredText),
                NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return;
    }
    if (checkCurrentPolyline())
        selectTooth(tooth);
}

// The first-tooth test stands before checkCurrentPolyline(), so Previous on the first measured
// tooth does nothing and asks nothing.
void gwCutToothDrawPolyline::onPrev(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (running_.load() || !isNotFirstMeasuredTooth() || !checkCurrentPolyline())
        return;
    auto it = std::find(measured_.begin(), measured_.end(), currentToothId.cV());
    if (it == measured_.end() || it == measured_.begin())
        return;
    selectTooth(*(it - 1));
}

// With measured_ {3, 4, 9}, Next goes from 3 to 4 to 9, and on 9 it commits. The short-outline
// question comes first in each case, the commit included.
void gwCutToothDrawPolyline::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (running_.load() || measured_.empty() || !checkCurrentPolyline())
        return;
    auto it = std::find(measured_.begin(), measured_.end(), currentToothId.cV());
    if (it != measured_.end() && it + 1 != measured_.end()) {
        selectTooth(*(it + 1));
        return;
    }
    commit();
}

// Moves the drawn outlines from the working record to the case's jaw record. Nothing in the case
// is changed until the question about staged work has been answered with Yes or was not needed.
void gwCutToothDrawPolyline::commit()
{
    separationCase* c = owner_.caseData();
    applicationInterface* app = frameworkApplication();
    const unsigned int jaw = owner_.getJaw();
    toothSegmentationDescriptor* record = c != nullptr ? c->jawRecord(jaw) : nullptr;
    if (record == nullptr || app == nullptr)
        return;
    bool anyOutline = false;
    for (const auto& o : owner_.working().userOutlines)
        anyOutline = anyOutline || !o.controlPoints.empty();
    // Nothing drawn: the case keeps the separation it has.
    if (!anyOutline) {
        owner_.onNew();
        app->stateManager->changeTo(0u);
        return;
    }
    // Stages built on the old separation would no longer fit it: asked first.
    if (c->hasStagedWork(jaw) &&
        message(text(discardStagesText),
                NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2) !=
            NUX::GUI::MB::IDYES)
        return;
    // The case keeps its teeth, roots, plugs and gingiva until the new cut
    // has succeeded; only the drawn outlines go in now (and come back out
    // when the cut fails).
    owner_.keepPreviousOutlines(*record);
    for (unsigned int t = 0; t < 16; ++t)
        record->userOutlines[t] = owner_.working().userOutlines[t];
    // Trim lines and cycles were derived from the old outlines, so they are dropped along with
    // them.
    record->trimLineManager.clear();
    record->cycles.clear();
    // The working outlines are read above, before this reset of the owner.
    owner_.onNew();
    if (owner_.hasDrawnOutlines())
        app->stateManager->changeTo(gwWizardContainerSeparation::acceptState);
}

// Empties the outline and leaves the guide points alone. The emptied state gets a record of its
// own, so Undo brings the points back; clearing an outline that is already empty adds no record.
void gwCutToothDrawPolyline::onClear(const NUX::SYSTEM::INPUT::inputEvent*)
{
    const unsigned int t = currentToothId.cV();
    if (t == noTooth || running_.load())
        return;
    outline(t).clear();
    pushUndoRecord();
    refreshDrawing();
}

// Compares the live guide or outline with the record at historyAt_, which after an undo is not the
// last one. With no record to compare, the answer is true; with no tooth, or while work is
// running, it is false, which also blocks pushUndoRecord().
bool gwCutToothDrawPolyline::hasPolylineChanged(bool guideEditor) const
{
    const unsigned int t = currentToothId.cV();
    applicationInterface* app = frameworkApplication();
    if (t == noTooth || running_.load() || (app != nullptr && app->stateManager->busy.cV()))
        return false;
    if (history_.empty() || historyAt_ >= history_.size())
        return true;
    const record& top = history_[historyAt_];
    return guideEditor ? !samePositions(guides_[t], top.guide)
                       : !samePositions(owner_.working().userOutlines[t], top.outline);
}

// A new edit after an undo discards the records above the current position. With 4 records and
// historyAt_ 1, the list is cut to 2 and the new record makes 3; historyAt_ becomes 2, undoSize 3
// and redoSize 0.
void gwCutToothDrawPolyline::pushUndoRecord()
{
    const unsigned int t = currentToothId.cV();
    if (t == noTooth || !(hasPolylineChanged(false) || hasPolylineChanged(true)))
        return;
    if (!history_.empty())
        history_.resize(historyAt_ + 1);
    history_.push_back({guides_[t], outline(t)});
    historyAt_ = history_.size() - 1;
    undoSize = static_cast<unsigned int>(historyAt_ + 1);
    redoSize = 0u;
}

// Puts a stored guide and outline back together. It pushes no record, and the callers move
// historyAt_ themselves. The working tooth is cleared because it belongs to the outline being
// replaced.
void gwCutToothDrawPolyline::restore(const record& r)
{
    const unsigned int t = currentToothId.cV();
    if (t == noTooth)
        return;
    guides_[t] = r.guide;
    outline(t) = r.outline;
    owner_.working().teeth[int(t)].clear();
    refreshDrawing();
}

// Steps down but never below record 0. With 3 records and historyAt_ 2, one undo gives historyAt_
// 1, undoSize 2 and redoSize 1.
void gwCutToothDrawPolyline::onUndo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (historyAt_ == 0 || history_.empty() || running_.load())
        return;
    --historyAt_;
    restore(history_[historyAt_]);
    undoSize = static_cast<unsigned int>(historyAt_ + 1);
    redoSize = static_cast<unsigned int>(history_.size() - historyAt_ - 1);
}

// The mirror of onUndo(): it needs a record above the current one. The sizes are derived from
// historyAt_ again, so undoSize plus redoSize stays the number of records.
void gwCutToothDrawPolyline::onRedo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (history_.empty() || historyAt_ + 1 >= history_.size() || running_.load())
        return;
    ++historyAt_;
    restore(history_[historyAt_]);
    undoSize = static_cast<unsigned int>(historyAt_ + 1);
    redoSize = static_cast<unsigned int>(history_.size() - historyAt_ - 1);
}

// Returns false without recording or redrawing when no tooth is current, the pass runs, or
// updateControlPoint() does not accept the index.
bool gwCutToothDrawPolyline::moveOutlinePoint(std::size_t index, const point3<float>& p)
{
    const unsigned int t = currentToothId.cV();
    if (t == noTooth || running_.load() || !outline(t).updateControlPoint(NUX::ulong32(index), p))
        return false;
    pushUndoRecord();
    refreshDrawing();
    return true;
}

bool gwCutToothDrawPolyline::moveGuidePoint(std::size_t index, const point3<float>& p)
{
    const unsigned int t = currentToothId.cV();
    if (t == noTooth || running_.load() || !guides_[t].updateControlPoint(NUX::ulong32(index), p))
        return false;
    // An unchanged guide runs nothing.
    if (!hasPolylineChanged(true))
        return true;
    ++detectionRuns_;
    // The record is pushed after the detection, so it holds the moved guide together with the
    // outline that resulted, and a single Undo takes back both. Pushed before, the pair would need
    // two steps.
    runSmartMarginLine(jawMesh(), owner_.getJaw(), t, guides_[t], detection_, outline(t));
    pushUndoRecord();
    refreshDrawing();
    return true;
}

void gwCutToothDrawPolyline::refreshDrawing()
{
    drawLines();
    attachEditors();
}

// Rebuilds the lines of the 16 positions. Empty outlines are passed on too, with no points, so
// that a line drawn earlier disappears after a clear or a change of jaw.
void gwCutToothDrawPolyline::drawLines()
{
    const auto& outlines = owner_.working().userOutlines;
    const std::vector<std::uint8_t> none;
    for (unsigned int t = 0; t < 16; ++t) {
        std::vector<point3<float>> pts;
        for (const auto& cp : outlines[t].controlPoints)
            pts.push_back(cp.position);
        setLineColour(outlineNodes_[t], t == currentToothId.cV() ? NUX::CORE::color(0, 255, 0, 255)
                                                               : NUX::CORE::color(255, 255, 0, 255));
        outlineNodes_[t].init(pts, none, none, true);
    }
    std::vector<point3<float>> g;
    if (currentToothId.cV() != noTooth)
        for (const auto& cp : guides_[currentToothId.cV()].controlPoints)
            g.push_back(cp.position);
    guideNode_.init(g, none, none, false);
    refresh();
}

// Gives the editors pointers to the current tooth's live outline and guide, so it has to run again
// when the current tooth changes; without a tooth or a mesh they are detached.
void gwCutToothDrawPolyline::attachEditors()
{
    const unsigned int t = currentToothId.cV();
    NUX::MESH::editMesh* mesh = jawMesh().getEditMesh();
    if (t == noTooth || mesh == nullptr || jawMesh().fn() == 0) {
        editors_.detach();
        arrow_.setVisible(false);
        return;
    }
    placeArrow();
    // Handles a little wider than the line, reached from a few of their widths.
    const NUX::MESH::meshBox box = mesh->computeBoundingBox();
    const float d = (box.max - box.min).length();
    // Both sizes follow the mesh's bounding box diagonal, so handles look alike on small and large
    // jaws: a diagonal of 96 gives 0.375 and 1.
    editors_.setScale(d / 256.0f, d / 96.0f);
    editors_.attach(&outline(t), &guides_[t], &jawMesh());
}

// Centres the arrow on the midpoint of the first two guide points and scales it with the mesh. For
// a bounding box diagonal of 80, r is 40: the origin lies 12 before the midpoint and the length is
// 10.8, so the arrow stops 1.2 short of it.
void gwCutToothDrawPolyline::placeArrow()
{
    const unsigned int t = currentToothId.cV();
    const polyline& g = guides_[t];
    NUX::MESH::editMesh* mesh = jawMesh().getEditMesh();
    if (g.controlPoints.size() < 2 || mesh == nullptr) {
        arrow_.setVisible(false);
        return;
    }
    // Crown to root: up the jaw frame's y for the upper jaw, down for the lower.
    const point3<float> axis(0.0f, owner_.getJaw() == 0 ? 1.0f : -1.0f, 0.0f);
    const point3<float> m = (g.controlPoints[0].position + g.controlPoints[1].position) * 0.5f;
    const NUX::MESH::meshBox box = mesh->computeBoundingBox();
    const float r = (box.max - box.min).length() * 0.5f;
    arrow_.origin = m - axis * (r * 0.5f * 0.6f);
    arrow_.direction = axis;
    arrow_.length = r * 0.45f * 0.6f;
    arrow_.updateGeom();
    arrow_.setVisible(true);
}

// Works out centre, radius and inward direction from the case's measures, not from guides_, so
// dragging guide points does not shift the views. When it returns false the outputs have not been
// written.
bool gwCutToothDrawPolyline::toothView(point3<float>& centre, float& radius, point3<float>& inwards)
{
    const unsigned int t = currentToothId.cV();
    separationCase* c = owner_.caseData();
    if (t == noTooth || c == nullptr)
        return false;
    const separationCase::outlines measures = c->measuring(owner_.getJaw());
    if (measures[t].controlPoints.size() != 2)
        return false;
    const point3<float> p1 = measures[t].controlPoints[0].position, p2 = measures[t].controlPoints[1].position;
    centre = (p1 + p2) * 0.5f;
    // The crown and a margin of gum around it.
    radius = std::max((p2 - p1).length(), 4.0f) * 1.2f;
    computeFacingRotation(p1, p2, inwards);
    return true;
}

void gwCutToothDrawPolyline::viewToothOcclusal(const NUX::SYSTEM::INPUT::inputEvent*)
{
    point3<float> centre, inwards;
    float radius = 0;
    // The leading :: picks the free function; without it the name would find this member, which
    // takes other arguments.
    if (NUX::GUI::sceneView* view = getSceneView(); view != nullptr && toothView(centre, radius, inwards))
        ::viewToothOcclusal(*view, owner_.getJaw(), centre, radius);
}

void gwCutToothDrawPolyline::viewToothFromFirstSide(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // From outside the arch: the eye against the inward normal.
    point3<float> centre, inwards;
    float radius = 0;
    if (NUX::GUI::sceneView* view = getSceneView(); view != nullptr && toothView(centre, radius, inwards))
        viewToothFromSide(*view, centre, radius, inwards * -1.0f);
}

// Passes the inward direction unchanged, where the first side negates it, so the two buttons look
// at the tooth from opposite sides.
void gwCutToothDrawPolyline::viewToothFromSecondSide(const NUX::SYSTEM::INPUT::inputEvent*)
{
    point3<float> centre, inwards;
    float radius = 0;
    if (NUX::GUI::sceneView* view = getSceneView(); view != nullptr && toothView(centre, radius, inwards))
        viewToothFromSide(*view, centre, radius, inwards);
}
