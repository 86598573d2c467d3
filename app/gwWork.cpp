/*
 * Runs the page of state 0: it prepares the case's models, then draws them with an information
 * box. Entering the state calls show, which finishes at once when nothing is pending, or else
 * starts a worker that runs load jobs, then transition jobs, then finishPreparation. Drawing is
 * held back until finishPreparation sets sceneReady_, and later changes of stage or arch only mark
 * the scene, which the next draw rebuilds. The worker changes widgets under the GUI lock, and
 * cancel_ lets stopWorker end its wait for that lock.
 */
#include "app/gwWork.h"

#include "app/application.h"
#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "setup/setupJobs.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/inputEvent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using NUX::ulong32;
using NUX::SYSTEM::engineBase;
using NUX::SYSTEM::INPUT::inputEvent;

namespace {
// The worker's waits for the GUI lock are sliced so that a page stopping
// it (from the GUI thread, which may hold the lock) is heard.
constexpr ulong32 lockSliceMs = 50;
// Bits of the scene's box: everything but bone and face.
constexpr int boxLayers = 0x7FFFFFFF & ~0x200000 & ~0x800000;
constexpr float infoWidth = 320.0f;
} // namespace

gwWork::gwWork(win1& owner) : gwAppWindowInterface(&owner, nullptr, CAM_MODE_TRACKBALL), owner_(owner)
{
    app_ = owner.getApp();
    // Both hooks are kept as members because the destructor has to remove the same delegate
    // objects that widgetsInit registers.
    displayHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWork::onDisplaySettingChanged>));
    sheetHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWork::onWorkSheetFieldChanged>));
}

gwWork::~gwWork()
{
    // The worker comes first: its jobs use this object, the settings and the scene, so nothing may
    // be taken down while it runs.
    stopWorker();
    if (app_ != nullptr) {
        app_->settings->upperStageSelection().removeEventOnChangeValue(displayHook_);
        app_->settings->lowerStageSelection().removeEventOnChangeValue(displayHook_);
        app_->getOrthoWorkSheet()->shownArches.removeEventOnChangeValue(sheetHook_);
    }
    scene.scene.root().disconnect();
    gate_.disconnect();
}

bool gwWork::inOwnState() const { return app_ != nullptr && app_->stateManager->currentState.cV() == 0; }

gSetup* gwWork::setupPanel() const { return owner_.getSetup(); }

bool gwWork::init()
{
    if (!gwAppWindowInterface::init())
        return false;
    // The page draws into the main window's view; it takes no room in the
    // pages column.
    NUX::GUI::widget::setVisible(false);
    return true;
}

bool gwWork::widgetsInit()
{
    if (app_ == nullptr)
        return false;
    setSceneView(owner_.getSceneView());
    if (!info.init(owner_.getGuiController())) {
        std::puts("gwWork::widgetsInit the information panel cannot be built");
        return false;
    }
    if (scene.init(app_, this, nullptr, 0x7FFFFFFF & ~0x200000) && getSceneView() != nullptr) {
        // Unlinking first lets this run again without linking twice. The chain is scene root to
        // gate_ to the view's root, and the destructor undoes the first two links.
        scene.scene.root().disconnect();
        gate_.disconnect();
        scene.scene.root().connect(&gate_, false);
        gate_.connect(&getSceneView()->root(), false);
    }
    if (gSetup* setup = setupPanel()) {
        scene.animation = &setup->animation;
        // The scene asks for the selected tag through this call whenever it needs it, so it
        // follows the lists without keeping a copy.
        scene.selectedStage = [setup](std::uint32_t row) { return setup->modelSet.selectedTag(row); };
    }

    applicationStateManagerInterface* manager = app_->stateManager;
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    visibleRule_.addEntry("CURRENT_STATE", static_cast<link*>(&manager->currentState));
    visibleRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
        this, NUX::SYSTEM::stubOf<&gwWork::evaluateVisible>, NUX::SYSTEM::toArgument(&visibleRule_)));
    visibleRule_.setDirty();
    visibleRule_.evaluate();

    app_->settings->upperStageSelection().registerEventOnChangeValue(displayHook_);
    app_->settings->lowerStageSelection().registerEventOnChangeValue(displayHook_);
    app_->getOrthoWorkSheet()->shownArches.registerEventOnChangeValue(sheetHook_);

    NUX::SYSTEM::INPUT::inputEventDelegate keys(this, NUX::SYSTEM::stubOf<&gwWork::onKeyUp>);
    // Registered on the main window, since this page's own widget is hidden by init.
    owner_.registerInputEventCallBack(NUX::SYSTEM::INPUT::KEY_UP, keys);
    return gwAppWindowInterface::widgetsInit();
}

void gwWork::setGuiLanguage() { info.setGuiLanguage(); }

bool gwWork::update()
{
    ++updates;
    return true;
}

void gwWork::evaluateVisible(engineBase<bool>* rule)
{
    const bool now = app_->stateManager->currentState.cV() == 0;
    rule->setValue(now);
    if (NUX::GUI::widget* box = info.getBox())
        box->setVisible(now);
    // Only the change from outside to inside counts: for states 0, 1900, 0 show can run at both
    // entries, while a repeated evaluation within state 0 does not restart the preparation.
    const bool entered = now && !shownInState_;
    shownInState_ = now;
    if (entered && isWidgetsInitialised())
        show();
}

// ---- preparation

gwWork::pending gwWork::computePending() const
{
    pending p;
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    if (sheet->modelSets.empty())
        return p;
    orthoModelSet* scanned = sheet->orthoSet(0);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        setupDescriptor& s = scanned->setups[jaw];
        p.load[jaw] = s.needToLoad();
        // Transitions are wanted only for a valid segmentation whose time line has none yet, so
        // existing ones are not built again.
        p.timeLine[jaw] = s.segmentation.isValid() && s.timeLine.transitionModels.empty();
    }
    return p;
}

void gwWork::show()
{
    if (app_ == nullptr)
        return;
    // This also stops a worker left from an earlier visit, so the scene and lists below are not
    // shared with it.
    onNew();
    gSetup* setup = setupPanel();
    // Lists that both have entries are left alone, which keeps the user's selection on a return to
    // the page.
    if (setup != nullptr && setup->modelSet.isInitialised() &&
        (setup->modelSet.combo(0)->getItemCount() == 0 || setup->modelSet.combo(1)->getItemCount() == 0))
        setup->modelSet.buildComboList();
    info.clear();
    info.setData(app_->getOrthoWorkSheet());
    // With nothing to load or build, the last step runs directly on the calling thread and no
    // worker is made.
    if (computePending().count() == 0) {
        finishPreparation();
        return;
    }
    stopWorker();
    {
        std::lock_guard<std::mutex> lock(logLock_);
        jobLog_.clear();
    }
    worker_ = std::make_unique<NUX::SYSTEM::thread>(
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWork::runPendingJobs>)),
        true);
    // Set before resume: a quick worker could otherwise clear busy first, and setting it
    // afterwards would leave the manager busy for good. The same holds for sceneReady_, which the
    // worker sets at its end.
    app_->stateManager->busy = true;
    app_->stateManager->progress.setValue(1.0f);
    sceneReady_ = false;
    ++workers_;
    worker_->resume();
    refresh();
}

void gwWork::onNew()
{
    // Stopped before the resets, because the worker's last step works on the same scene and would
    // race with them.
    stopWorker();
    setTrackBallReset();
    info.clear();
    scene.reset();
    sceneReady_ = false;
}

void gwWork::stopWorker()
{
    if (!worker_)
        return;
    // cancel_ is heard in lockGui and not between jobs, so the wait lasts until the running jobs
    // have returned. It is cleared again afterwards, or the next lockGui would fail at once.
    cancel_ = true;
    worker_->wait();
    worker_.reset();
    cancel_ = false;
}

void gwWork::waitPreparation()
{
    // Do not call this while holding the GUI lock: the worker needs that lock to finish, and with
    // cancel_ unset it would go on trying for ever.
    if (worker_)
        worker_->wait();
}

std::vector<gwWork::jobRecord> gwWork::getJobLog() const
{
    std::lock_guard<std::mutex> lock(logLock_);
    return jobLog_;
}

bool gwWork::lockGui()
{
    NUX::GUI::guiController* gui = owner_.getGuiController();
    if (gui == nullptr)
        return false;
    // A stop request is noticed after at most about one slice of 50 ms. True means the lock is
    // held and unlockGui must follow; false means it is not.
    while (!cancel_.load())
        if (gui->waitGuiMutex(lockSliceMs) == NUX::SYSTEM::mutex::waitObject)
            return true;
    return false;
}

void gwWork::unlockGui()
{
    if (NUX::GUI::guiController* gui = owner_.getGuiController())
        gui->releaseGuiMutex();
}

void gwWork::runPendingJobs()
{
    const pending p = computePending();
    const int n = p.count();
    if (n > 0) {
        // show starts the bar at 1 and the jobs divide 98 between them, 49 each for two jobs. That
        // adds up to 99 and leaves the last step to the 100 set at the end.
        const float share = 98.0f / float(n);
        // Loads come before transitions, as both work on the same setups and a time line is built
        // from loaded data.
        for (int kind = 0; kind < 2; ++kind) {
            const bool* wanted = kind == 0 ? p.load : p.timeLine;
            if (!wanted[0] && !wanted[1])
                continue;
            NUX::SYSTEM::threadJob jobs;
            jobs.worker = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
                kind == 0 ? new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWork::onArchJob>)
                          : new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWork::onTransitionJob>));
            for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
                if (wanted[jaw]) {
                    jobs.addJob(new myJob(jaw, share));
                    // The lock covers just this append, because getJobLog may copy the list from
                    // another thread meanwhile.
                    std::lock_guard<std::mutex> lock(logLock_);
                    jobLog_.push_back({kind, jaw, share});
                }
            jobs.execute(true);
        }
    }
    // The lists are rebuilt now that the loads may have brought new stages, and before
    // finishPreparation reapplies the selection to them. The lock is released in between because
    // finishPreparation takes it itself.
    if (lockGui()) {
        if (gSetup* setup = setupPanel(); setup != nullptr && setup->modelSet.isInitialised())
            setup->modelSet.buildComboList();
        unlockGui();
        finishPreparation();
    }
    // Reached after a cancelled wait as well, so a stopped worker does not leave the manager busy.
    app_->stateManager->progress.setValue(100.0f);
    app_->stateManager->busy = false;
}

void gwWork::onArchJob(NUX::SYSTEM::job* job)
{
    auto* task = dynamic_cast<myJob*>(job);
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    if (task == nullptr || sheet->modelSets.empty())
        return;
    orthoModelSet* scanned = sheet->orthoSet(0);
    NUX::wstring folder = scanned->getCasePath();
    // The folder gets a closing separator so that names can be appended: "cases\a" becomes
    // "cases\a\". An empty path stays empty, since a lone separator would point to the root.
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/')
        folder += u'\\';
    loadSetupModels(scanned->setups[task->jaw], app_, folder, task->jaw, false, task->share,
                    &app_->stateManager->progress);
}

void gwWork::onTransitionJob(NUX::SYSTEM::job* job)
{
    auto* task = dynamic_cast<myJob*>(job);
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    if (task == nullptr || sheet->modelSets.empty())
        return;
    buildSingleStageTimeLine(app_, sheet->orthoSet(0)->setups[task->jaw], task->jaw, task->share,
                             &app_->stateManager->progress);
}

void gwWork::finishPreparation()
{
    // Runs on the worker or on the thread that called show. One hold of the lock spans the widget,
    // view and scene changes; when the wait is cancelled, nothing is changed and sceneReady_ stays
    // false.
    if (!lockGui())
        return;
    gSetup* setup = setupPanel();
    if (setup != nullptr && setup->modelSet.isInitialised())
        setup->modelSet.reapplySelection();
    // The user may have left state 0 while the worker ran, so caption and scene are touched here
    // only if the page is still current.
    if (app_->stateManager->currentState.cV() == 0) {
        updateStageCaption();
        scene.touchSetupViews();
    }
    owner_.setView(CAM_VIEW_FRONT, false);
    refresh();
    owner_.setView(CAM_VIEW_FRONT, false);
    // This change fires onWorkSheetFieldChanged, which ignores it because sceneReady_ is still
    // false; hence the explicit caption update that follows.
    app_->getOrthoWorkSheet()->shownArches = 2u;
    updateStageCaption();
    // Set after the rest of the preparation, since draw tests this flag without taking the lock
    // itself.
    sceneReady_ = true;
    refresh();
    unlockGui();
}

// ---- captions and changes

void gwWork::updateStageCaption()
{
    gSetup* setup = setupPanel();
    if (setup == nullptr || !setup->modelSet.isInitialised())
        return;
    auto caption = [setup](std::uint32_t jaw) {
        NUX::GUI::combobox* c = setup->modelSet.combo(jaw);
        // A list without a selection gives an empty caption instead of asking for entry -1.
        return c->getSelected() >= 0 ? c->getWidgetCaption(c->getSelected()) : NUX::wstring();
    };
    const ulong32 shown = app_->getOrthoWorkSheet()->shownArches.cV();
    // 1 shows the lower arch alone and 2 both. With "Stage 3" above and "Stage 5" below, 2 gives
    // "Stage 3 / Stage 5" and 1 gives "Stage 5"; if the upper list has no selection, 2 gives
    // "Stage 5" without the slash.
    NUX::wstring text = shown == 1 ? caption(1) : caption(0);
    if (shown == 2 && !caption(1).empty())
        text += (text.empty() ? u"" : u" / ") + caption(1);
    info.updateStageCaption(text, NUX::wstring(), 0);
}

void gwWork::onWorkSheetFieldChanged()
{
    if (app_->stateManager->currentState.cV() == 0 && sceneReady_.load()) {
        updateStageCaption();
        // The shown arch changed: the next draw shows only what it says.
        scene.markForRebuild();
    }
}

void gwWork::onDisplaySettingChanged()
{
    if (app_->stateManager->currentState.cV() != 0)
        return;
    // sceneReady_ is not tested here: draw checks it before it looks at the mark, so marking early
    // does no drawing.
    updateStageCaption();
    scene.markForRebuild();
}

// ---- drawing

void gwWork::placeInfo()
{
    NUX::GUI::widget* box = info.getBox();
    NUX::GUI::canvas* view = owner_.getView();
    if (box == nullptr || view == nullptr)
        return;
    const auto at = view->getAbsolutePos();
    // The layout is changed only when the width differs, as this runs on each draw.
    if (box->getWidth() != infoWidth)
        box->widgetLayout.setWidthSizeLayout(NUX::GUI::layout::SIZE_FIXED, infoWidth, true);
    // The box follows the view's absolute corner: a view at (300, 40) puts it at (308, 48).
    box->setRect2D(at.x + 8.0f, at.y + 8.0f, infoWidth, box->getHeight());
}

void gwWork::draw()
{
    if (!sceneReady_.load())
        return;
    placeInfo();
    if (scene.isMarkedForRebuild()) {
        scene.rebuild();
        NUX::MATH::axisAlignedBox3<float> box;
        // The flags have to be set before the box is computed. It then becomes the new rotation
        // centre; if no box results, the old centre stays.
        scene.scene.setComputedBoundingBoxRefFlags(boxLayers);
        if (scene.scene.computedBoundingBoxRef(box, NUX::COMMON::displaySG::noJaw))
            onChangeRotationCenter(0, 0, std::vector<NUX::MESH::EDITING::editMeshNode*>(), box);
        refresh();
    }
    onLastMileRender();
}

void gwWork::onLastMileRender()
{
    if (!sceneReady_.load())
        return;
    gSetup* setup = setupPanel();
    if (setup != nullptr && setup->animationControl.isStarted()) {
        setup->animationControl.render();
        // Copied after the control has rendered and before the frame is built, so the teeth are
        // placed for the control's current time. The frame replaces the still layers, hence the
        // return.
        setup->animation.setT(setup->animationControl.getT());
        scene.buildAnimationFrame();
        return;
    }
    scene.renderLayers();
}

void gwWork::onKeyUp(const inputEvent* event)
{
    gwAppWindowInterface::onKeyUp(event);
    const applicationStateManagerInterface* m = app_->stateManager;
    // The base class has already had the key by now; stepping stages is refused in other states,
    // during playback and while the worker is busy.
    if (event == nullptr || m->currentState.cV() != 0 || m->animationPlaying.cV() || m->busy.cV())
        return;
    int step = 0;
    switch (event->keyCode) {
    case NUX::SYSTEM::INPUT::KEY::LEFT:
    case NUX::SYSTEM::INPUT::KEY::UP: step = -1; break;
    case NUX::SYSTEM::INPUT::KEY::RIGHT:
    case NUX::SYSTEM::INPUT::KEY::DOWN: step = 1; break;
    default: return;
    }
    gSetup* setup = setupPanel();
    if (setup == nullptr || !setup->modelSet.isInitialised())
        return;
    auto stepCombo = [step](NUX::GUI::combobox* c) {
        if (c == nullptr || !c->isEnabled() || c->getItemCount() == 0)
            return;
        // With five entries, a step forward from 4 clamps 5 back to 4 and nothing is selected
        // anew. From no selection, -1, either direction lands on entry 0.
        const int next = std::clamp(c->getSelected() + step, 0, c->getItemCount() - 1);
        if (next != c->getSelected())
            c->setItemSelect(next, true);
    };
    // 0 steps the upper list, 1 the lower and 2 both; each clamps to its own length, so the
    // shorter list stays at its end while the other goes on.
    const ulong32 shown = app_->getOrthoWorkSheet()->shownArches.cV();
    if (shown == 0 || shown == 2)
        stepCombo(setup->modelSet.combo(0));
    if (shown == 1 || shown == 2)
        stepCombo(setup->modelSet.combo(1));
}
