/*
 * Fits the placed library teeth of the step: pontics at once on the GUI thread, crowns together on
 * a worker. show takes earlier results from the job into the working copy, fits the pontics and
 * then starts the worker, whose posted collect takes the finished crowns over. While it runs, the
 * worker fills only its own run, report_ and runOut_, which the GUI thread reads once the run is
 * over. unfitted_ carries the pontics without a fit to the message, through either collect or
 * reportUnfitted. Adapted crowns reach the job only in writeBack.
 */
#include "restoration/steps/gwAdaption.h"

#include "restoration/dentalengine/makeOffsetCrownComputation.h"
#include "restoration/job/teethLibrary.h"

#include "framework_types/cad/restorationComputations.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdio>

namespace NUX::PONTICA {

using MATH::matrix4;
using MATH::point3;
using MESH::EDITING::editMeshNode;

namespace {

// Decides in itsPossibleToShow which teeth must bring an interface, a border and a shell; a pontic
// needs only a placement there.
bool isCrown(const toothTreatment& t)
{
    return t.reconstructionType == TRT_COPING || t.reconstructionType == TRT_ANATOMIC_CROWN;
}

// Selects the teeth adaptPontics and onPressOntoGum work on; both pass over the other work types.
bool isPontic(const toothTreatment& t)
{
    return t.reconstructionType == TRT_REDUCED_PONTIC || t.reconstructionType == TRT_ANATOMIC_PONTIC;
}

} // namespace

gwAdaption::gwAdaption(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwAdaption", 505),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(505)), gate_(static_cast<GUI::widget*>(this))
{
}

gwAdaption::~gwAdaption()
{
    // The worker ends first, so that nothing it posts outlives the page.
    worker_.drop();
    // The scene was given pointers to the jaw copies. Those are declared after the scene and so
    // are destroyed before it, which is why it is emptied here.
    scene.clear();
}

bool gwAdaption::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gToolbox");
    label_ = findWidget<GUI::label>(p + "gLabel");
    status_ = findWidget<GUI::label>(p + "gStatus");
    adaptAgain_ = findWidget<GUI::button>(p + "gAdaptAgain");
    press_ = findWidget<GUI::button>(p + "gPressOntoGum");
    editors_ = findWidget<GUI::widgetgroup>(p + "gEditors");
    // A name recorded as missing ends the setup here, because editors_ is used below without a
    // null check.
    if (!missing_.empty())
        return false;
    // Named without the page's prefix, as the value it holds is the
    // designer's, not one tooth's.
    const std::string name = "gwAdaption_gPonticAdaptationGingiva_";
    if (!gum_.widgetInit(name, getGui(), application())) {
        missing_.push_back(name);
        return false;
    }
    editors_->addWidget(gum_.container);
    gum_.showSlider(false, true);
    // A press hands this value unchanged to gingivaGap. From -2.0 to 4.0 in steps of 0.1 there are
    // 61 values, and one decimal is enough to show each of them.
    gum_.maximum = 4.0f;
    gum_.minimum = -2.0f;
    gum_.defaultValue = 0.0f;
    gum_.step = 0.1f;
    gum_.decimals = 1;
    gum_.setValue(0.0f, false);
    bindClick<&gwAdaption::onAdaptAgain>(adaptAgain_, this);
    bindClick<&gwAdaption::onPressOntoGum>(press_, this);
    addCommand(adaptAgain_);
    addCommand(press_);
    return true;
}

bool gwAdaption::widgetsInit()
{
    attachScene(scene, gate_);
    return gwStepWindow::widgetsInit();
}

void gwAdaption::setGuiLanguage()
{
    if (adaptAgain_ != nullptr)
        adaptAgain_->setCaption(text(adaptAgainText), true);
    if (press_ != nullptr)
        press_->setCaption(text(pressText), true);
    gum_.setCaption(text(gumText));
    gum_.setToolTip(text(gumText));
    // The status has three states: the running text, the failures of the last report, or empty.
    // report_ is read only while the worker is not running, since the worker writes it.
    if (status_ != nullptr) {
        wstring s;
        if (worker_.running())
            s = text(runningText);
        else if (!report_.ok())
            s = text(failedText) + u" " + GUI::widen(report_.describe());
        status_->setCaption(s, true);
    }
    if (label_ == nullptr)
        return;
    label_->setCaption(crownNumbers(), true);
}

bool gwAdaption::itsPossibleToShow(bool report)
{
    onNew();
    // An identity placement counts as not placed. A pontic that has been moved passes without any
    // mesh, while a coping with the same placement and an empty CrownBorder is refused; the
    // message is the same for whichever of its three meshes is empty.
    const auto readyTooth = [&](std::uint32_t jaw, std::uint32_t p, toothTreatment& t) {
        const bool placed = t.ToothManipulatorState.getCurrentMatrix() != matrix4<float>::identity();
        if (!placed || (isCrown(t) && (!hasFaces(t.CrownInterface) || !hasFaces(t.CrownBorder) ||
                                        !hasFaces(t.CrownMinimumTickness)))) {
            std::printf("gwAdaption::itsPossibleToShow tooth %u,%u is %s\n", jaw, p,
                        placed ? "without its interface" : "not placed");
            return false;
        }
        return true;
    };
    return acceptListedTeeth(job != nullptr && listReadyTeeth(readyTooth), report);
}

void gwAdaption::show()
{
    showBuiltOnce(built_, [&] {
        if (job->library.isNull())
            job->library.loadLibrary(application(), u"default");
        // With the job's crowns in the working copy, adaptPontics(false) skips the pontics that
        // already have a shape, so earlier fits and presses survive entering the step again.
        for (std::size_t i = 0; i < teeth_.size(); ++i)
            workingTooth(i)->CrownAdapted[0] = jobTooth(i)->CrownAdapted[0];
        // Makes jawModel read both jaws from the work sheet again for this build.
        jawsTaken_[0] = jawsTaken_[1] = false;
        adaptPontics(false);
        refreshScene();
        frameTeeth();
        // startAdaption returns at once while built_ is false, so the flag has to be up before
        // this body gets here.
        startAdaption(false);
        // With a worker running, collect names the unfitted pontics together with the crowns.
        // Without one collect is never posted, so they are named here.
        if (!worker_.running())
            reportUnfitted();
    });
    gum_.setValue(0.0f, false);
}

// Copies a jaw on first use and answers from that copy afterwards. The flag is raised before the
// lookup, so a jaw that yields nothing is not looked up again until show or resetStep lowers it.
// Callers must expect null, which also stands for a copy without faces.
const editMeshNode* gwAdaption::jawModel(std::uint64_t jaw)
{
    jaw &= 1u;
    if (!jawsTaken_[jaw]) {
        jawsTaken_[jaw] = true;
        // Emptied first, so that a lookup that finds nothing cannot leave the previous jaw in
        // place.
        jaws_[jaw] = editMeshNode();
        applicationInterface* app = application();
        if (app != nullptr && app->getWorkSheet() != nullptr)
            if (modelSet* set = app->getWorkSheet()->getOriginalModelSet())
                jaws_[jaw] = set->getMesh(static_cast<std::uint32_t>(jaw), true);
    }
    return hasFaces(&jaws_[jaw]) ? &jaws_[jaw] : nullptr;
}

// Fits each pontic in turn and goes on after a failure, leaving that tooth's CrownAdapted as it
// was. The result is true when no attempted pontic failed; teeth that were skipped do not count
// against it.
bool gwAdaption::adaptPontics(bool all)
{
    unfitted_.clear();
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        toothTreatment* w = workingTooth(i);
        if (!isPontic(*w) || (!all && hasFaces(w->CrownAdapted)))
            continue;
        const toothKey key{teeth_[i].jaw, teeth_[i].position};
        const editMeshNode* library = job->library.getCrown(key.jaw, key.position);
        const editMeshNode* gum = jawModel(key.jaw);
        if (library == nullptr || gum == nullptr) {
            unfitted_.push_back(key);
            continue;
        }
        // A placed copy: the library's own crown keeps its identity transform.
        editMeshNode placed = *library;
        const matrix4<float> placement = w->ToothManipulatorState.getCurrentMatrix();
        placed.setTransformMatrix(placement);
        DENTALENGINE::makeInsertionDirectionComputation direction;
        direction.Input = &placed;
        direction.exec();
        // The computed direction is turned from the crown's own axes into those of the jaw. It
        // goes through transformVector because a direction must not pick up the placement's shift.
        point3<float> d = placement.transformVector(direction.Direction);
        // Without a direction of its own the pontic is put on along its
        // crown's axis: the library crown's occlusal axis is z.
        if (direction.Status != 0 || d.length() == 0.0f)
            d = placement.transformVector(point3<float>(0, 0, 1));
        d = d.normalized();
        CADENGINE::ponticAdaptionComputation fit;
        fit.set(&placed, const_cast<editMeshNode*>(gum), d * -1.0f);
        fit.baseHeight = 3.0f;
        fit.mode = 0;
        fit.gingivaGap = 0.0f;
        fit.exec();
        if (fit.state != 0 || !hasFaces(&fit.get())) {
            std::printf("gwAdaption::adaptPontics tooth %u,%u finds no gum (%d)\n", unsigned(key.jaw),
                        unsigned(key.position), int(fit.state));
            unfitted_.push_back(key);
            continue;
        }
        // The same reversed direction the fit was given. onPressOntoGum reads it back, so a later
        // press follows the line of the fit.
        w->insertionDirection = d * -1.0f;
        editMeshNode& adapted = w->CrownAdapted[0];
        adapted = fit.get();
        // The placement is worked into the vertices below, so the node must not carry it as well.
        // With a placement that only shifts by (10, 0, 0), vertex (1, 2, 3) becomes (11, 2, 3) and
        // the node's transform stays the identity.
        adapted.setTransformMatrix(matrix4<float>::identity());
        auto& m = *adapted.getEditMesh();
        for (ulong32 v = 0; v < m.vn(); ++v)
            m.vPos(v) = placement.transformPoint(m.vPos(v));
        // The base that met the gum stays selected: the press moves it and
        // the shrinking keeps it where it is.
        fit.updateReductionReferenceSurface(adapted);
        m.computeNormals(true);
        m.invalidateAllRenderFlags();
    }
    return unfitted_.empty();
}

// Moves the selected base of every pontic that has a shape, and leaves the shape alone when the
// press fails. All of it runs on the GUI thread, so the failures are reported right at the end.
void gwAdaption::onPressOntoGum(const SYSTEM::INPUT::inputEvent*)
{
    if (isBusy() || !built_)
        return;
    unfitted_.clear();
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        toothTreatment* w = workingTooth(i);
        if (!isPontic(*w) || !hasFaces(w->CrownAdapted))
            continue;
        const toothKey key{teeth_[i].jaw, teeth_[i].position};
        const editMeshNode* gum = jawModel(key.jaw);
        editMeshNode& adapted = w->CrownAdapted[0];
        CADENGINE::ponticAdaptionComputation press;
        press.set(&adapted, const_cast<editMeshNode*>(gum),
                  key.jaw == 0 ? point3<float>(0, 1, 0) : point3<float>(0, -1, 0));
        // Along the pontic's own insertion direction when it has one: the
        // base is pressed the way it was fitted.
        if (w->insertionDirection.length() > 0.0f)
            press.direction = w->insertionDirection.normalized();
        // The vertices to move are those still selected from the fit or from the last press;
        // updateReductionReferenceSurface is called after both.
        const auto& m = *adapted.getEditMesh();
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (m.isVertSelected(v))
                press.vertices.push_back(v);
        press.mode = 1;
        press.gingivaGap = gum_.getValue();
        if (gum != nullptr)
            press.exec();
        const auto& out = *press.get().getEditMesh();
        // The result is copied back by vertex index, so it counts as a failure when its vertex
        // count differs from the mesh it came from.
        if (gum == nullptr || press.state != 0 || out.vn() != m.vn()) {
            unfitted_.push_back(key);
            continue;
        }
        auto& target = *adapted.getEditMesh();
        for (ulong32 v = 0; v < target.vn(); ++v)
            target.vPos(v) = out.vPos(v);
        press.updateReductionReferenceSurface(adapted);
        target.computeNormals(true);
        target.invalidateAllRenderFlags();
    }
    refreshScene();
    reportUnfitted();
}

// Borrows the report of a crown run for its wording, so a pontic is named like a crown whose
// result was empty. The list is kept for ponticsNotFitted.
void gwAdaption::reportUnfitted()
{
    if (unfitted_.empty())
        return;
    toothRunReport r;
    r.emptyResult = unfitted_;
    informText(text(failedText) + u"\n" + GUI::widen(r.describe()));
}

// Leaves without touching BUSY when a run is under way or no crown is due; callers ask
// worker_.running() afterwards to learn whether collect will follow.
void gwAdaption::startAdaption(bool all)
{
    if (worker_.running() || !built_)
        return;
    runTeeth_ = crownsToAdapt(*job, workingTreatment, all);
    if (runTeeth_.empty())
        return;
    // Joined before run_ is replaced, because the worker's function reaches the run through this
    // page.
    worker_.join();
    // The run copies its inputs from the job here, on the GUI thread.
    run_ = std::make_unique<adaptionRun>();
    prepareAdaptions(*job, runTeeth_, *run_);
    runOut_.onNew(true, true, true, true, true, true, true, true);
    // Comes before setGuiLanguage, which chooses the running text by worker_.running().
    worker_.begin();
    ++runs_;
    setBusy(true);
    setGuiLanguage();
    worker_.launch([this] {
        run_->startAll();
        report_ = collectAdaptions(*run_, runOut_);
        // collect changes the working copy, the scene and widgets, so it is posted to the GUI
        // thread and not called from the worker.
        SYSTEM::guiQueue::post(this, [this] { collect(); });
    });
}

// Can be reached for one run both by the posted call and by waitWorker; when finish refuses,
// nothing is taken over.
void gwAdaption::collect()
{
    if (!worker_.finish())
        return;
    run_.reset();
    // Only the teeth listed as done are copied, so a crown that failed keeps the shape it had.
    for (const toothKey& k : report_.done)
        workingTreatment.tooth(k.jaw, k.position)->CrownAdapted[0] = runOut_.tooth(k.jaw, k.position)->CrownAdapted[0];
    runOut_.onNew(true, true, true, true, true, true, true, true);
    refreshScene();
    setBusy(false);
    setGuiLanguage();
    refreshCommands();
    // The pontics that found no gum are named with the crowns.
    for (const toothKey& k : unfitted_)
        report_.emptyResult.push_back(k);
    unfitted_.clear();
    if (!report_.ok())
        informText(text(failedText) + u"\n" + GUI::widen(report_.describe()));
}

void gwAdaption::waitWorker()
{
    if (!worker_.running())
        return;
    worker_.drop();
    // Called directly, so the results are in place on return without the GUI queue having to run.
    collect();
}

void gwAdaption::onAdaptAgain(const SYSTEM::INPUT::inputEvent*)
{
    if (isBusy())
        return;
    // With true every pontic is fitted from the library crown again, so shapes pressed earlier are
    // replaced wherever the new fit succeeds.
    adaptPontics(true);
    refreshScene();
    startAdaption(true);
    if (!worker_.running())
        reportUnfitted();
}

// Rebuilds the whole scene. Preparations come from the job and adapted crowns from the working
// copy; the current model count is passed as the index, which places each model behind those
// already there. A jaw without listed teeth is not drawn.
void gwAdaption::refreshScene()
{
    scene.clear();
    // The jaws, drawn for reference: the pontics rest on their gum.
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        if (std::any_of(teeth_.begin(), teeth_.end(), [&](const toothRef& t) { return t.jaw == jaw; }))
            if (const editMeshNode* model = jawModel(jaw))
                scene.addStoneFromMesh(static_cast<workSheet::CROWN_SET>(jaw), const_cast<editMeshNode*>(model), 0,
                                       0);
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const auto jaw = static_cast<workSheet::CROWN_SET>(teeth_[i].jaw);
        toothTreatment* j = jobTooth(i);
        toothTreatment* w = workingTooth(i);
        if (hasFaces(j->CrownInterface))
            scene.addModelFromMesh(COMMON::displaySG::MESH_PREPARATION, jaw,
                                   scene.getSize(COMMON::displaySG::MESH_PREPARATION, jaw), &j->CrownInterface[0], 0, 0,
                                   false);
        if (hasFaces(w->CrownAdapted)) {
            editMeshNode& m = w->CrownAdapted[0];
            m.getEditMesh()->computeNormals(true);
            m.invalidateRenderData();
            scene.addModelFromMesh(COMMON::displaySG::MESH_RESTORATION, jaw,
                                   scene.getSize(COMMON::displaySG::MESH_RESTORATION, jaw), &m, 0, 0, false);
        }
    }
    refresh();
}

// Frames the shells of the listed teeth. A pontic without a shell does not widen the box, and with
// no shell at all the camera stays where it is.
void gwAdaption::frameTeeth()
{
    if (getSceneView() == nullptr || teeth_.empty())
        return;
    MESH::meshBox box;
    bool any = false;
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const toothTreatment* j = jobTooth(i);
        if (!hasFaces(j->CrownMinimumTickness))
            continue;
        const MESH::meshBox b = j->CrownMinimumTickness[0].getEditMesh()->computeBoundingBox();
        addBox(box, b);
        any = true;
    }
    if (any)
        frameBox(box, 0.8f);
}

void gwAdaption::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    if (!worker_.running())
        nextFromLastTooth(event);
}

void gwAdaption::onPrev(const SYSTEM::INPUT::inputEvent* event)
{
    if (!worker_.running())
        prevFromFirstTooth(event);
}

// The flags are positional: only the fourth of the eight is raised, so any change to cloneTo's
// parameter order has to be carried over here.
void gwAdaption::writeBack(std::vector<wstring>& files)
{
    workingTreatment.cloneTo(job, files, false, false, false, true, false, false, false, false);
}

void gwAdaption::resetStep()
{
    // BUSY is normally lowered in collect. A run stopped here does not get that far, so it is
    // lowered at once, and run_ is released only after the stop because the worker uses it.
    if (worker_.stop())
        setBusy(false);
    run_.reset();
    report_ = {};
    built_ = false;
    runs_ = 0;
    scene.clear();
    unfitted_.clear();
    jawsTaken_[0] = jawsTaken_[1] = false;
    jaws_[0] = editMeshNode();
    jaws_[1] = editMeshNode();
    gum_.onNew();
    if (label_ != nullptr)
        label_->setCaption(u"", true);
}

gwWizardContainerAdaption::gwWizardContainerAdaption(SYSTEM::winBase* parent, treatment* job_,
                                                     CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerAdaption", gwAdaption::titleText)
{
}

// getPage casts the window to gwAdaption without a check, so this has to create that very type.
std::unique_ptr<gwStepWindow> gwWizardContainerAdaption::createWindow()
{
    return std::make_unique<gwAdaption>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
