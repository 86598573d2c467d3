#include "restoration/steps/gwAdaption.h"

#include "restoration/job/teethLibrary.h"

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

bool isCrown(const toothTreatment& t)
{
    return t.reconstructionType == TRT_COPING || t.reconstructionType == TRT_ANATOMIC_CROWN;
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
    scene.clear();
}

bool gwAdaption::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gToolbox");
    label_ = findWidget<GUI::label>(p + "gLabel");
    status_ = findWidget<GUI::label>(p + "gStatus");
    adaptAgain_ = findWidget<GUI::button>(p + "gAdaptAgain");
    if (!missing_.empty())
        return false;
    bindClick<&gwAdaption::onAdaptAgain>(adaptAgain_, this);
    addCommand(adaptAgain_);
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
        for (std::size_t i = 0; i < teeth_.size(); ++i)
            workingTooth(i)->CrownAdapted[0] = jobTooth(i)->CrownAdapted[0];
        refreshScene();
        frameTeeth();
        startAdaption(false);
    });
}

void gwAdaption::startAdaption(bool all)
{
    if (worker_.running() || !built_)
        return;
    runTeeth_ = crownsToAdapt(*job, workingTreatment, all);
    if (runTeeth_.empty())
        return;
    worker_.join();
    // The run copies its inputs from the job here, on the GUI thread.
    run_ = std::make_unique<adaptionRun>();
    prepareAdaptions(*job, runTeeth_, *run_);
    runOut_.onNew(true, true, true, true, true, true, true, true);
    worker_.begin();
    ++runs_;
    setBusy(true);
    setGuiLanguage();
    worker_.launch([this] {
        run_->startAll();
        report_ = collectAdaptions(*run_, runOut_);
        SYSTEM::guiQueue::post(this, [this] { collect(); });
    });
}

void gwAdaption::collect()
{
    if (!worker_.finish())
        return;
    run_.reset();
    for (const toothKey& k : report_.done)
        workingTreatment.tooth(k.jaw, k.position)->CrownAdapted[0] = runOut_.tooth(k.jaw, k.position)->CrownAdapted[0];
    runOut_.onNew(true, true, true, true, true, true, true, true);
    refreshScene();
    setBusy(false);
    setGuiLanguage();
    refreshCommands();
    if (!report_.ok())
        informText(text(failedText) + u"\n" + GUI::widen(report_.describe()));
}

void gwAdaption::waitWorker()
{
    if (!worker_.running())
        return;
    worker_.drop();
    collect();
}

void gwAdaption::onAdaptAgain(const SYSTEM::INPUT::inputEvent*)
{
    if (isBusy())
        return;
    startAdaption(true);
}

void gwAdaption::refreshScene()
{
    scene.clear();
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

void gwAdaption::writeBack(std::vector<wstring>& files)
{
    workingTreatment.cloneTo(job, files, false, false, false, true, false, false, false, false);
}

void gwAdaption::resetStep()
{
    if (worker_.stop())
        setBusy(false);
    run_.reset();
    report_ = {};
    built_ = false;
    runs_ = 0;
    scene.clear();
    if (label_ != nullptr)
        label_->setCaption(u"", true);
}

gwWizardContainerAdaption::gwWizardContainerAdaption(SYSTEM::winBase* parent, treatment* job_,
                                                     CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerAdaption", gwAdaption::titleText)
{
}

std::unique_ptr<gwStepWindow> gwWizardContainerAdaption::createWindow()
{
    return std::make_unique<gwAdaption>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
