/*
 * Shows the inner crown surfaces of the step's teeth and keeps them up to date with the edited
 * parameters. Work enters through request(), which gathers tooth indices in pending_; startRun()
 * turns them into requests for a worker, and collect() stores the results in the working treatment
 * on the GUI thread and redraws. requests_ and results_ are shared with the worker, so the GUI
 * thread touches them when no run is working on them. Picks, Next and Prev are ignored during a
 * run, and resetStep() stops the worker before it clears this state.
 */
#include "restoration/steps/gwInterface.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdio>

namespace NUX::PONTICA {

using MATH::point3;
using MESH::EDITING::editMeshNode;


gwInterface::gwInterface(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwInterface", 503), gSelectionParametersManagerInterface(&workingTreatment),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(503)), gate_(static_cast<GUI::widget*>(this))
{
    // Made once and kept, because the destructor and resetStep() compare the view's callback with
    // it to see whether the view still reports to this page.
    pickHook_ = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(this, SYSTEM::stubOf<&gwInterface::onPick>));
}

gwInterface::~gwInterface()
{
    // The worker ends first, so that nothing it posts outlives the page.
    worker_.drop();
    // Another page may have put its own hook into the view by now; that one must stay.
    if (boundView_ != nullptr && boundView_->pickCallback == pickHook_)
        boundView_->pickCallback = {};
    scene.clear();
}

bool gwInterface::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gToolbox");
    label_ = findWidget<GUI::label>(p + "gLabel");
    editors_ = findWidget<GUI::widgetgroup>(p + "gEditors");
    all_ = findWidget<GUI::button>(p + "gSelectAll");
    none_ = findWidget<GUI::button>(p + "gSelectNone");
    // initWidget() works with the pointers found above, so the test for missing widgets comes
    // first.
    if (!missing_.empty())
        return false;
    if (!initWidget(application(), getGui(), p, label_, editors_, all_, none_)) {
        missing_.push_back(p + "gToothParam_*");
        return false;
    }
    return true;
}

bool gwInterface::widgetsInit()
{
    attachScene(scene, gate_);
    arrowNode().connect(&scene.root(), false);
    return gwStepWindow::widgetsInit();
}

void gwInterface::setGuiLanguage()
{
    setCaptionToParam();
    if (all_ != nullptr)
        all_->setCaption(text(selectAllText), true);
    if (none_ != nullptr)
        none_->setCaption(text(selectNoneText), true);
    if (container != nullptr)
        container->refreshGui();
}

bool gwInterface::itsPossibleToShow(bool report)
{
    onNew();
    const auto readyTooth = [&](std::uint32_t jaw, std::uint32_t p, toothTreatment& t) {
        if (t.marginline.controlPoints.empty() || !hasFaces(t.CrownBottom)) {
            std::printf("gwInterface::itsPossibleToShow tooth %u,%u has no margin line or crown bottom\n", jaw, p);
            return false;
        }
        return true;
    };
    // Without a job the left side is already false, and no tooth is looked at.
    return acceptListedTeeth(job != nullptr && listReadyTeeth(readyTooth), report);
}

void gwInterface::show()
{
    // The builder is skipped when the page is already built, while selectAll() stands outside it,
    // so coming back selects the crowns again. It has to follow the build, because isSelectable()
    // refuses teeth until built_ is set.
    showBuiltOnce(built_, [&] {
        // The working copy takes the job's results; a tooth without all
        // three is computed at once.
        std::set<std::size_t> missing;
        // One index serves the job's tooth and its working copy. Mesh 0 of the three results is
        // copied before the test, so a tooth lands in missing if the job lacked even one of them.
        for (std::size_t i = 0; i < teeth_.size(); ++i) {
            const toothTreatment* j = jobTooth(i);
            toothTreatment* w = workingTooth(i);
            w->CrownInterface[0] = j->CrownInterface[0];
            w->CrownBorder[0] = j->CrownBorder[0];
            w->CrownMinimumTickness[0] = j->CrownMinimumTickness[0];
            if (!hasFaces(w->CrownInterface) || !hasFaces(w->CrownBorder) || !hasFaces(w->CrownMinimumTickness))
                missing.insert(i);
        }
        refreshScene();
        frameTeeth();
        if (GUI::sceneView* view = getSceneView()) {
            boundView_ = view;
            view->pickCallback = pickHook_;
        }
        // Requested last, when the scene already shows what the job had; the new results arrive
        // later through collect().
        if (!missing.empty())
            request(missing);
    });
    // Every crown of the step starts selected.
    if (built_)
        selectAll();
}

// Rebuilds the displayed meshes from the working copy. The shells leave the view's pick list first
// and rejoin it only with faces, so a shell that a run left empty cannot be picked.
void gwInterface::refreshScene()
{
    if (boundView_ != nullptr)
        for (std::size_t i = 0; i < teeth_.size(); ++i)
            boundView_->removePickable(&workingTooth(i)->CrownMinimumTickness[0]);
    scene.clear();
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const auto jaw = static_cast<workSheet::CROWN_SET>(teeth_[i].jaw);
        toothTreatment* w = workingTooth(i);
        editMeshNode* meshes[3] = {&w->CrownInterface[0], &w->CrownBorder[0], &w->CrownMinimumTickness[0]};
        for (editMeshNode* m : meshes) {
            // An empty result has nothing to draw, but the tooth's other meshes still go in.
            if (m->getEditMesh()->liveFn() == 0)
                continue;
            m->getEditMesh()->computeNormals(true);
            m->invalidateRenderData();
            // The type depends on the place in the array: the interface surface, listed first,
            // counts as preparation, the other two as restoration. Reordering meshes would change
            // that.
            const auto type = m == meshes[0] ? COMMON::displaySG::MESH_PREPARATION : COMMON::displaySG::MESH_RESTORATION;
            scene.addModelFromMesh(type, jaw, scene.getSize(type, jaw), m, 0, 0, false);
        }
        if (boundView_ != nullptr && hasFaces(w->CrownMinimumTickness))
            boundView_->addPickable(&w->CrownMinimumTickness[0]);
    }
    refresh();
}

// Frames the job's crown bottoms and not the results, which may still be waiting for their first
// run; itsPossibleToShow() has already required bottoms with faces.
void gwInterface::frameTeeth()
{
    if (getSceneView() == nullptr || teeth_.empty())
        return;
    MESH::meshBox box;
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const MESH::meshBox b = jobTooth(i)->CrownBottom[0].getEditMesh()->computeBoundingBox();
        addBox(box, b);
    }
    frameBox(box, 0.6f);
}

gSetValue* gwInterface::valueEditor(int property)
{
    auto* e = dynamic_cast<gFloatParameterConfigurationType*>(parameterEditor(property));
    return e != nullptr ? &e->widget : nullptr;
}

std::set<std::size_t> gwInterface::getSelection() const
{
    std::set<std::size_t> s;
    for (std::size_t i = 0; i < teeth_.size(); ++i)
        if (isSelected(teeth_[i].jaw, teeth_[i].position))
            s.insert(i);
    return s;
}

bool gwInterface::selectTooth(std::size_t index, std::int32_t keys)
{
    if (index >= teeth_.size())
        return false;
    updateSelection(teeth_[index].jaw, teeth_[index].position, keys);
    return true;
}

// False before the page is built, for a tooth the job does not have, and for a tooth that needs no
// interface.
bool gwInterface::isSelectable(std::uint32_t jaw, std::uint32_t position) const
{
    const toothTreatment* t = job != nullptr ? job->tooth(jaw, position) : nullptr;
    return t != nullptr && built_ && handlesTooth(*t);
}

// The caller must pass a tooth that the job has, such as one isSelectable() accepted. A bottom
// without faces gives the default box.
MESH::meshBox gwInterface::getToothBox(std::uint32_t jaw, std::uint32_t position) const
{
    const toothTreatment* t = job->tooth(jaw, position);
    return hasFaces(t->CrownBottom) ? t->CrownBottom[0].getEditMesh()->computeBoundingBox() : MESH::meshBox();
}

point3<float> gwInterface::getToothDirection(std::uint32_t jaw, std::uint32_t position) const
{
    return job->tooth(jaw, position)->insertionDirection;
}

void gwInterface::filterParameters(parameterVisibility& parameters) const
{
    for (int k : {TPT_IMPLANT_TYPE, TPT_SEPARATE_PRE_OP_SCAN, TPT_SEPARATE_GINGIVA_SCAN, TPT_SHIRINKING,
                  TPT_DRILL_DIAMETER, TPT_CROSS_SECTION_CONNECTOR, TPT_COLOR})
        parameters.shown[std::size_t(k)] = false;
}

// If a change calls this for three teeth in a row, the first starts a run by itself, and the other
// two wait in pending_ and share the next one.
void gwInterface::applyParameters(std::uint32_t jaw, std::uint32_t position)
{
    for (std::size_t i = 0; i < teeth_.size(); ++i)
        if (teeth_[i].jaw == jaw && teeth_[i].position == position)
            request({i});
}

bool gwInterface::update()
{
    applicationInterface* app = application();
    const workSheet* sheet = app != nullptr ? app->getWorkSheet() : nullptr;
    renderArrow(sheet != nullptr ? sheet->shownArches.cV() : 2u);
    return gwStepWindow::update();
}

// The picked mesh is matched by address with the shells of the working copy, so those mesh objects
// must stay in place while the view can report them.
void gwInterface::onPick(GUI::sceneView* view)
{
    if (view == nullptr || view != boundView_ || isBusy())
        return;
    for (std::size_t i = 0; i < teeth_.size(); ++i)
        if (&workingTooth(i)->CrownMinimumTickness[0] == view->pickedMesh) {
            selectTooth(i, view->pickedModifiers);
            return;
        }
}

void gwInterface::recomputeAll()
{
    std::set<std::size_t> all;
    for (std::size_t i = 0; i < teeth_.size(); ++i)
        all.insert(i);
    request(all);
}

// pending_ is a set, so a tooth changed several times during a run is computed once afterwards:
// requests for 0, 2 and 2 again leave {0, 2}.
void gwInterface::request(const std::set<std::size_t>& teeth)
{
    pending_.insert(teeth.begin(), teeth.end());
    // A run going on takes the new values in the run after it.
    if (!worker_.running() && !pending_.empty())
        startRun();
}

void gwInterface::startRun()
{
    // The former thread must be over before the two lists are emptied, since it works on both.
    worker_.join();
    // The requests copy what the worker needs, here on the GUI thread.
    requests_.clear();
    results_.clear();
    for (std::size_t i : pending_)
        requests_.push_back(makeInterfaceRequest({teeth_[i].jaw, teeth_[i].position}, *jobTooth(i), *workingTooth(i)));
    // Emptied before the launch, so whatever request() adds from here on belongs to the next run.
    pending_.clear();
    worker_.begin();
    ++runs_;
    setBusy(true);
    worker_.launch([this] {
        // The results gather in a local list and are handed over before collect() is posted, so
        // the GUI thread finds results_ complete.
        std::vector<crownInterfaceResult> out;
        for (const crownInterfaceRequest& r : requests_)
            out.push_back(computeCrownInterface(r));
        results_ = std::move(out);
        SYSTEM::guiQueue::post(this, [this] { collect(); });
    });
}

void gwInterface::collect()
{
    // A call that finish() does not accept as the end of a run must leave the results and the
    // scene alone.
    if (!worker_.finish())
        return;
    std::string failed;
    for (const crownInterfaceResult& r : results_) {
        // Matched by jaw and position, not by place in the list, because a run may cover just some
        // of the step's teeth.
        for (std::size_t i = 0; i < teeth_.size(); ++i)
            if (teeth_[i].jaw == r.tooth.jaw && teeth_[i].position == r.tooth.position)
                storeInterface(r, *workingTooth(i));
        if (!r.complete())
            failed += (failed.empty() ? "" : ", ") + std::to_string(fdiNumber(r.tooth));
    }
    results_.clear();
    refreshScene();
    // The next run starts without lifting BUSY, so no pick slips in between two chained runs.
    if (!pending_.empty()) {
        startRun();
        return;
    }
    setBusy(false);
    if (!failed.empty())
        informText(text(noResultText) + u" " + GUI::widen(failed));
}

// Once the thread has ended, collect() is called by hand. It may start a further run for pending
// teeth, hence the loop.
void gwInterface::waitWorker()
{
    while (worker_.running()) {
        worker_.drop();
        collect();
    }
}

void gwInterface::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    if (!worker_.running())
        nextFromLastTooth(event);
}

void gwInterface::onPrev(const SYSTEM::INPUT::inputEvent* event)
{
    if (!worker_.running())
        prevFromFirstTooth(event);
}

void gwInterface::writeBack(std::vector<wstring>& files)
{
    // The flags are positional: the one that is set picks the part of the treatment that goes into
    // the job.
    workingTreatment.cloneTo(job, files, false, false, true, false, false, false, false, false);
}

void gwInterface::resetStep()
{
    // When a run was cut off, no collect() follows to end BUSY, so it is ended here.
    if (worker_.stop())
        setBusy(false);
    pending_.clear();
    requests_.clear();
    results_.clear();
    // teeth_ must still list the teeth at this point, as the shells are found through it for
    // removal from the pick list.
    if (boundView_ != nullptr) {
        for (std::size_t i = 0; i < teeth_.size(); ++i)
            boundView_->removePickable(&workingTooth(i)->CrownMinimumTickness[0]);
        if (boundView_->pickCallback == pickHook_)
            boundView_->pickCallback = {};
        boundView_ = nullptr;
    }
    clearSelection();
    // With built_ false the next show() fills the page again from the job.
    built_ = false;
    runs_ = 0;
    scene.clear();
    if (label_ != nullptr)
        label_->setCaption(u"", true);
}

gwWizardContainerInterface::gwWizardContainerInterface(SYSTEM::winBase* parent, treatment* job_,
                                                       CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerInterface", gwInterface::titleText)
{
}

std::unique_ptr<gwStepWindow> gwWizardContainerInterface::createWindow()
{
    return std::make_unique<gwInterface>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
