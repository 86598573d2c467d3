#include "restoration/steps/gwPlacementCorrection.h"

#include "restoration/job/teethLibrary.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/cad/restorationComputations.h"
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

gwPlacementCorrection::gwPlacementCorrection(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwPlacementCorrection", 504),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(504)), gate_(static_cast<GUI::widget*>(this))
{
}

gwPlacementCorrection::~gwPlacementCorrection() { scene.clear(); }

bool gwPlacementCorrection::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gToolbox");
    label_ = findWidget<GUI::label>(p + "gLabel");
    placeAgain_ = findWidget<GUI::button>(p + "gPlaceAgain");
    if (!missing_.empty())
        return false;
    bindClick<&gwPlacementCorrection::onPlaceAgain>(placeAgain_, this);
    addCommand(placeAgain_);
    return true;
}

bool gwPlacementCorrection::widgetsInit()
{
    attachScene(scene, gate_);
    return gwStepWindow::widgetsInit();
}

void gwPlacementCorrection::setGuiLanguage()
{
    if (placeAgain_ != nullptr)
        placeAgain_->setCaption(text(placeAgainText), true);
    if (label_ == nullptr)
        return;
    label_->setCaption(crownNumbers(), true);
}

bool gwPlacementCorrection::itsPossibleToShow(bool report)
{
    onNew();
    const auto readyTooth = [&](std::uint32_t jaw, std::uint32_t p, toothTreatment& t) {
        if (isCrown(t) &&
            (!hasFaces(t.CrownInterface) || !hasFaces(t.CrownBorder) || !hasFaces(t.CrownMinimumTickness))) {
            std::printf("gwPlacementCorrection::itsPossibleToShow tooth %u,%u has no interface\n", jaw, p);
            return false;
        }
        return true;
    };
    return acceptListedTeeth(job != nullptr && listReadyTeeth(readyTooth), report);
}

bool gwPlacementCorrection::placeJaw(std::uint32_t jaw, bool onlyUnplaced)
{
    std::vector<editMeshNode*> interfaces(16, nullptr), anatomies(16, nullptr);
    std::vector<point3<float>> directions(16, point3<float>(0, 0, 0));
    std::vector<std::uint8_t> need(16, 0);
    std::vector<editMeshNode> crowns(16);
    bool any = false;
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        if (teeth_[i].jaw != jaw)
            continue;
        const std::uint32_t p = teeth_[i].position;
        toothTreatment* t = workingTooth(i);
        if (onlyUnplaced && t->ToothManipulatorState.getCurrentMatrix() != matrix4<float>::identity())
            continue;
        const editMeshNode* library = job->library.getCrown(jaw, p);
        if (library == nullptr)
            continue;
        // The computation works on a copy: the library's crown keeps its pose.
        crowns[p] = *library;
        anatomies[p] = &crowns[p];
        need[p] = 1;
        directions[p] = t->insertionDirection;
        if (hasFaces(jobTooth(i)->CrownInterface))
            interfaces[p] = &jobTooth(i)->CrownInterface[0];
        any = true;
    }
    if (!any)
        return true;
    CADENGINE::positionComputation place;
    place.set(interfaces, directions, anatomies, need, nullptr, nullptr, jaw);
    place.exec();
    if (place.getResult() != 0 || place.getAnatomyTransform().size() < 16)
        return false;
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const std::uint32_t p = teeth_[i].position;
        if (teeth_[i].jaw != jaw || need[p] == 0)
            continue;
        toothTreatment* t = workingTooth(i);
        t->ToothManipulatorState.reset();
        t->ToothManipulatorState.transform(place.getAnatomyTransform()[p]);
        std::printf("gwPlacementCorrection %u-%u deg: %g\n", jaw, p, double(place.getAnatomyAngle()[p]));
    }
    return true;
}

void gwPlacementCorrection::show()
{
    showBuiltOnce(built_, [&] {
        if (job->library.isNull())
            job->library.loadLibrary(application(), u"default");
        bool placed = true;
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
            placed = placeJaw(jaw, true) && placed;
        refreshScene();
        frameTeeth();
        if (!placed)
            inform(placementFailedText);
    });
}

void gwPlacementCorrection::onPlaceAgain(const SYSTEM::INPUT::inputEvent*)
{
    if (isBusy() || !built_)
        return;
    bool placed = true;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        placed = placeJaw(jaw, false) && placed;
    refreshScene();
    if (!placed)
        inform(placementFailedText);
}

void gwPlacementCorrection::refreshScene()
{
    scene.clear();
    shown_.clear();
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const auto jaw = static_cast<workSheet::CROWN_SET>(teeth_[i].jaw);
        toothTreatment* j = jobTooth(i);
        if (hasFaces(j->CrownInterface))
            scene.addModelFromMesh(COMMON::displaySG::MESH_PREPARATION, jaw,
                                   scene.getSize(COMMON::displaySG::MESH_PREPARATION, jaw), &j->CrownInterface[0], 0, 0,
                                   false);
        auto crown = std::make_unique<editMeshNode>();
        if (const editMeshNode* library = job->library.getCrown(teeth_[i].jaw, teeth_[i].position)) {
            *crown = *library;
            crown->setTransformMatrix(matrix4<float>::identity());
            // Drawn where the placement puts it.
            const matrix4<float> m = workingTooth(i)->ToothManipulatorState.getCurrentMatrix();
            MESH::editMesh& e = *crown->getEditMesh();
            for (ulong32 v = 0; v < e.vn(); ++v)
                e.vPos(v) = m.transformPoint(e.vPos(v));
            crown->getEditMesh()->computeNormals(true);
            crown->invalidateRenderData();
            scene.addModelFromMesh(COMMON::displaySG::MESH_RESTORATION, jaw,
                                   scene.getSize(COMMON::displaySG::MESH_RESTORATION, jaw), crown.get(), 0, 0, false);
        }
        shown_.push_back(std::move(crown));
    }
    refresh();
}

void gwPlacementCorrection::frameTeeth()
{
    if (getSceneView() == nullptr || shown_.empty())
        return;
    MESH::meshBox box;
    for (const auto& m : shown_) {
        if (m->getEditMesh()->liveFn() == 0)
            continue;
        const MESH::meshBox b = m->getEditMesh()->computeBoundingBox();
        addBox(box, b);
    }
    frameBox(box, 0.6f);
}

void gwPlacementCorrection::onNext(const SYSTEM::INPUT::inputEvent* event) { nextFromLastTooth(event); }

void gwPlacementCorrection::onPrev(const SYSTEM::INPUT::inputEvent* event) { prevFromFirstTooth(event); }

void gwPlacementCorrection::writeBack(std::vector<wstring>&)
{
    // Candidates take their placement; every other tooth's states are reset.
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            toothTreatment* w = workingTreatment.tooth(jaw, p);
            toothTreatment* j = job->tooth(jaw, p);
            if (handlesTooth(*j)) {
                j->ToothManipulatorState = w->ToothManipulatorState;
                j->ToothLocalOrigoState = w->ToothLocalOrigoState;
            } else {
                j->ToothManipulatorState.reset();
                j->ToothLocalOrigoState.reset();
            }
        }
}

void gwPlacementCorrection::resetStep()
{
    built_ = false;
    scene.clear();
    shown_.clear();
    if (label_ != nullptr)
        label_->setCaption(u"", true);
}

gwWizardContainerPlacementCorrection::gwWizardContainerPlacementCorrection(SYSTEM::winBase* parent, treatment* job_,
                                                                           CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerPlacementCorrection", gwPlacementCorrection::titleText)
{
}

std::unique_ptr<gwStepWindow> gwWizardContainerPlacementCorrection::createWindow()
{
    return std::make_unique<gwPlacementCorrection>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
