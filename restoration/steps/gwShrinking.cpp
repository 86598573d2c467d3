/*
 * Lets the user set the shrinking value of the step's teeth and computes their shrunk crowns in
 * the background. A run takes its inputs from the job and the working copy on the GUI thread, the
 * worker fills runOut_ and report_, and a call posted to the GUI queue moves the finished crowns
 * into the working copy. shrinkDone_ ties this together: a changed value or a failed tooth clears
 * it, and Next leaves the step when it is set and otherwise starts a run. The scene is rebuilt
 * after such changes from whichever crown a tooth has at that moment.
 */
#include "restoration/steps/gwShrinking.h"

#include "restoration/shell/pontica.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdio>

namespace NUX::PONTICA {

using MATH::point3;
using MESH::EDITING::editMeshNode;

gwShrinking::gwShrinking(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwShrinking", 507), gSelectionParametersManagerInterface(&workingTreatment),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(507)), gate_(static_cast<GUI::widget*>(this))
{
    // Created once and kept, because the destructor and resetStep() compare the view's callback
    // with this very object to tell whether the view still calls this page.
    pickHook_ = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(this, SYSTEM::stubOf<&gwShrinking::onPick>));
}

gwShrinking::~gwShrinking()
{
    // The worker ends first, so that nothing it posts outlives the page.
    worker_.drop();
    // Another page may have put its own callback into the shared view meanwhile; that one must
    // stay.
    if (boundView_ != nullptr && boundView_->pickCallback == pickHook_)
        boundView_->pickCallback = {};
    scene.clear();
}

// Runs from the base class's widgetsInit(). The result for gToolbox is dropped: the page needs the
// widget to exist but does not use it itself.
bool gwShrinking::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gToolbox");
    label_ = findWidget<GUI::label>(p + "gLabel");
    status_ = findWidget<GUI::label>(p + "gStatus");
    shrink_ = findWidget<GUI::button>(p + "gShrink");
    editors_ = findWidget<GUI::widgetgroup>(p + "gEditors");
    all_ = findWidget<GUI::button>(p + "gSelectAll");
    none_ = findWidget<GUI::button>(p + "gSelectNone");
    if (!missing_.empty())
        return false;
    // The shared panel is handed the widgets found above, so it is set up after the test that none
    // is missing.
    if (!initWidget(application(), getGui(), p, label_, editors_, all_, none_)) {
        missing_.push_back(p + "gToothParam_*");
        return false;
    }
    bindClick<&gwShrinking::onShrink>(shrink_, this);
    // As a command the button follows the state and BUSY, so it is disabled during a run.
    addCommand(shrink_);
    return true;
}

// The scene is attached before the base class runs, because the base ends by evaluating the
// visibility rule, and that calls show() at once when state 507 is already the current one.
bool gwShrinking::widgetsInit()
{
    attachScene(scene, gate_);
    arrowNode().connect(&scene.root(), false);
    return gwStepWindow::widgetsInit();
}

// Also called when a run starts and ends, to bring the status line up to date. The widgets are
// null until findStepWidgets() has run, hence the tests.
void gwShrinking::setGuiLanguage()
{
    if (shrink_ != nullptr)
        shrink_->setCaption(text(shrinkText), true);
    setCaptionToParam();
    if (all_ != nullptr)
        all_->setCaption(text(selectAllText), true);
    if (none_ != nullptr)
        none_->setCaption(text(selectNoneText), true);
    if (status_ != nullptr) {
        wstring s;
        // The worker writes report_, so it is read here only while no run is going. A clean report
        // leaves the status empty.
        if (worker_.running())
            s = text(runningText);
        else if (!report_.ok())
            s = text(failedText) + u" " + GUI::widen(report_.describe());
        status_->setCaption(s, true);
    }
}

// One tooth without an adapted crown refuses the whole step, even if the others are ready. Without
// a job the list is not even started and the step is refused the same way.
bool gwShrinking::itsPossibleToShow(bool report)
{
    onNew();
    const auto readyTooth = [&](std::uint32_t jaw, std::uint32_t p, toothTreatment& t) {
        if (!hasFaces(t.CrownAdapted)) {
            std::printf("gwShrinking::itsPossibleToShow tooth %u,%u has no adapted crown\n", jaw, p);
            return false;
        }
        return true;
    };
    return acceptListedTeeth(job != nullptr && listReadyTeeth(readyTooth), report);
}

void gwShrinking::show()
{
    showBuiltOnce(built_, [&] {
        // The shrunk crowns stored with the job count as done only when
        // every tooth has one.
        shrinkDone_ = true;
        for (std::size_t i = 0; i < teeth_.size(); ++i) {
            workingTooth(i)->CrownAdapted[0] = jobTooth(i)->CrownAdapted[0];
            workingTooth(i)->CrownShrink[0] = jobTooth(i)->CrownShrink[0];
            shrinkDone_ = shrinkDone_ && hasFaces(workingTooth(i)->CrownShrink);
        }
        refreshScene();
        frameTeeth();
        // The view is hooked here and not in widgetsInit(), so picks come to this page between its
        // first show and the next resetStep().
        if (GUI::sceneView* view = getSceneView()) {
            boundView_ = view;
            view->pickCallback = pickHook_;
        }
    });
    // Every tooth of the step starts selected.
    if (built_)
        selectAll();
}

// Returns a reference, so a panel without this editor yields a static empty one that belongs to no
// tooth. Callers can use the result without a test, but what they set there has no effect on the
// step.
gSetValue& gwShrinking::shrinkingEditor()
{
    static gSetValue none;
    auto* e = dynamic_cast<gFloatParameterConfigurationType*>(parameterEditor(TPT_SHIRINKING));
    return e != nullptr ? e->widget : none;
}

// Until the page is built no tooth can be selected. The kind of tooth is judged by the job, not by
// the working copy.
bool gwShrinking::isSelectable(std::uint32_t jaw, std::uint32_t position) const
{
    const toothTreatment* t = job != nullptr ? job->tooth(jaw, position) : nullptr;
    return t != nullptr && built_ && handlesTooth(*t);
}

// Measures the adapted crown even when a shrunk one is shown, so the box does not change with a
// run. The jaw and position must name an existing tooth, as the pointer is not tested.
MESH::meshBox gwShrinking::getToothBox(std::uint32_t jaw, std::uint32_t position) const
{
    const toothTreatment* t = workingTreatment.tooth(jaw, position);
    return hasFaces(t->CrownAdapted) ? t->CrownAdapted[0].getEditMesh()->computeBoundingBox() : MESH::meshBox();
}

point3<float> gwShrinking::getToothDirection(std::uint32_t jaw, std::uint32_t position) const
{
    return job->tooth(jaw, position)->insertionDirection;
}

// Hides parameters but shows none: the shrinking entry keeps whatever the caller had put there.
void gwShrinking::filterParameters(parameterVisibility& parameters) const
{
    for (int k = 0; k < propertyCount; ++k)
        if (k != TPT_SHIRINKING)
            parameters.shown[std::size_t(k)] = false;
}

void gwShrinking::applyParameters(std::uint32_t jaw, std::uint32_t position)
{
    // The shrunk crown no longer matches the value: Next computes it again.
    workingTreatment.tooth(jaw, position)->CrownShrink[0].clear();
    // One changed tooth is enough to make Next start a run for the step again.
    shrinkDone_ = false;
    refreshScene();
}

bool gwShrinking::update()
{
    applicationInterface* app = application();
    const workSheet* sheet = app != nullptr ? app->getWorkSheet() : nullptr;
    renderArrow(sheet != nullptr ? sheet->shownArches.cV() : 2u);
    return gwStepWindow::update();
}

void gwShrinking::onPick(GUI::sceneView* view)
{
    if (view == nullptr || view != boundView_ || isBusy())
        return;
    // pickable_ runs parallel to teeth_, so the index of the mesh hit is the index of the tooth.
    // Null entries are passed over, or a pick that hit nothing would match a tooth without a shown
    // crown.
    for (std::size_t i = 0; i < pickable_.size() && i < teeth_.size(); ++i)
        if (pickable_[i] != nullptr && pickable_[i] == view->pickedMesh) {
            updateSelection(teeth_[i].jaw, teeth_[i].position, view->pickedModifiers);
            return;
        }
}

void gwShrinking::setShrinking(float value)
{
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        floatParameterConfigurationType& p = workingTooth(i)->parameters.shrinking;
        // The limits belong to the tooth, so the same call can give different values: 0.5 becomes
        // 0.3 on a tooth whose maximum is 0.3 and stays 0.5 where the maximum is 1.
        p.value = std::clamp(value, p.minValue.cV(), p.maxValue.cV());
        // The shrunk crown no longer matches the value.
        workingTooth(i)->CrownShrink[0].clear();
    }
    shrinkDone_ = false;
    refreshScene();
}

void gwShrinking::startShrinking()
{
    if (worker_.running() || !built_)
        return;
    runTeeth_ = crownsToShrink(*job);
    if (runTeeth_.empty())
        return;
    // running() is already false here, so this can only wait for an earlier run that has ended.
    worker_.join();
    // The run copies its inputs here, on the GUI thread.
    run_ = std::make_unique<reductionRun>();
    prepareReductions(*job, workingTreatment, runTeeth_, *run_);
    // Emptied before the start, so that collect() cannot find a crown of an earlier run in it.
    runOut_.onNew(true, true, true, true, true, true, true, true);
    worker_.begin();
    // Set in advance: collect() takes it back on failure, and a value changed in between clears
    // it. Next cannot slip through meanwhile, since it also asks whether the worker is running.
    shrinkDone_ = true;
    ++runs_;
    setBusy(true);
    setGuiLanguage();
    // From here until collect() the worker uses run_, runOut_ and report_ without a lock, so the
    // GUI thread must leave them alone. The results go through the GUI queue because taking them
    // over changes the scene and the widgets.
    worker_.launch([this] {
        run_->startAll();
        report_ = collectReductions(*run_, runOut_);
        SYSTEM::guiQueue::post(this, [this] { collect(); });
    });
}

// Reached from the queued call and from waitWorker(). Unless finish() agrees, nothing is changed.
void gwShrinking::collect()
{
    if (!worker_.finish())
        return;
    run_.reset();
    // Goes by the teeth reported as done, so a failed tooth does not get its crown overwritten by
    // an empty one.
    for (const toothKey& k : report_.done)
        workingTreatment.tooth(k.jaw, k.position)->CrownShrink[0] = runOut_.tooth(k.jaw, k.position)->CrownShrink[0];
    runOut_.onNew(true, true, true, true, true, true, true, true);
    // A tooth left without its shrunk crown keeps the step from going on.
    if (!report_.ok())
        shrinkDone_ = false;
    refreshScene();
    setBusy(false);
    setGuiLanguage();
    refreshCommands();
    // The message comes last because the box holds this method up until it is closed; by then the
    // scene, BUSY and the buttons are already right.
    if (!report_.ok())
        informText(text(failedText) + u"\n" + GUI::widen(report_.describe()));
}

void gwShrinking::waitWorker()
{
    if (!worker_.running())
        return;
    worker_.drop();
    // Takes the results here and now instead of leaving them to the GUI queue.
    collect();
}

void gwShrinking::onShrink(const SYSTEM::INPUT::inputEvent*)
{
    if (isBusy())
        return;
    startShrinking();
}

void gwShrinking::refreshScene()
{
    // The old meshes are taken out of the view before their pointers are overwritten below, after
    // which they could no longer be named.
    if (boundView_ != nullptr)
        for (editMeshNode* m : pickable_)
            boundView_->removePickable(m);
    // One slot per tooth, also for a tooth that shows nothing, to keep the indices in step with
    // teeth_.
    pickable_.assign(teeth_.size(), nullptr);
    scene.clear();
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const auto jaw = static_cast<workSheet::CROWN_SET>(teeth_[i].jaw);
        toothTreatment* j = jobTooth(i);
        toothTreatment* w = workingTooth(i);
        // The current count serves as the index, so the mesh is appended behind those already in
        // that jaw's group.
        if (hasFaces(j->CrownInterface))
            scene.addModelFromMesh(COMMON::displaySG::MESH_PREPARATION, jaw,
                                   scene.getSize(COMMON::displaySG::MESH_PREPARATION, jaw), &j->CrownInterface[0], 0, 0,
                                   false);
        // The shrunk crown once there is one, the adapted crown before.
        editMeshNode* shown = hasFaces(w->CrownShrink) ? &w->CrownShrink[0]
                              : hasFaces(w->CrownAdapted) ? &w->CrownAdapted[0]
                                                          : nullptr;
        if (shown != nullptr) {
            shown->getEditMesh()->computeNormals(true);
            shown->invalidateRenderData();
            scene.addModelFromMesh(COMMON::displaySG::MESH_RESTORATION, jaw,
                                   scene.getSize(COMMON::displaySG::MESH_RESTORATION, jaw), shown, 0, 0, false);
            // Must be the very node given to the scene, as onPick() compares addresses.
            pickable_[i] = shown;
            if (boundView_ != nullptr)
                boundView_->addPickable(shown);
        }
    }
    refresh();
}

// Frames the adapted crowns, which itsPossibleToShow() has made sure of, so they are used without
// a test.
void gwShrinking::frameTeeth()
{
    if (getSceneView() == nullptr || teeth_.empty())
        return;
    MESH::meshBox box;
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const MESH::meshBox b = workingTooth(i)->CrownAdapted[0].getEditMesh()->computeBoundingBox();
        addBox(box, b);
    }
    frameBox(box, 0.8f);
}

void gwShrinking::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    // isBusy() is false when there is no state manager, so the worker is asked as well.
    if (isBusy() || worker_.running() || teeth_.empty())
        return;
    // Without the shrunk crowns Next computes them first and stays.
    if (!shrinkDone_) {
        startShrinking();
        return;
    }
    // This page handles the teeth together, so the base class is told it is at the last one. With
    // 4 teeth current_ becomes 3, no tooth follows, and the base finishes the step instead of
    // walking on.
    current_ = teeth_.size() - 1;
    gwStepWindow::onNext(event);
}

void gwShrinking::onPrev(const SYSTEM::INPUT::inputEvent* event)
{
    if (!worker_.running())
        prevFromFirstTooth(event);
}

// The names gathered in files are passed on by finishStep(), to be deleted after the next save.
void gwShrinking::writeBack(std::vector<wstring>& files)
{
    workingTreatment.cloneTo(job, files, false, false, false, false, true, false, false, false);
}

void gwShrinking::resetStep()
{
    // The worker must be stopped before run_ is released, since it computes on it.
    if (worker_.stop())
        setBusy(false);
    run_.reset();
    report_ = {};
    // The view must let go of the meshes now: they lie in the working copy, which onNew() empties
    // right after this call.
    if (boundView_ != nullptr) {
        for (editMeshNode* m : pickable_)
            boundView_->removePickable(m);
        if (boundView_->pickCallback == pickHook_)
            boundView_->pickCallback = {};
        boundView_ = nullptr;
    }
    pickable_.clear();
    clearSelection();
    built_ = false;
    shrinkDone_ = false;
    runs_ = 0;
    scene.clear();
    if (label_ != nullptr)
        label_->setCaption(u"", true);
}

gwWizardContainerShrinking::gwWizardContainerShrinking(SYSTEM::winBase* parent, treatment* job_,
                                                       CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerShrinking", gwShrinking::titleText)
{
}

// The container passes itself as the parent, and from that the page finds its container.
std::unique_ptr<gwStepWindow> gwWizardContainerShrinking::createWindow()
{
    return std::make_unique<gwShrinking>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
