/*
 * Lets the user merge the finished restorations on a working copy of the job, so the job itself
 * changes only when the step is written back. On first display show() fills workingTreatment from
 * the job and merges if a jaw needs it; merge() then renews the merged meshes in the copy, the
 * scene and the status text. The slots that failed are kept in failed_, which onNext() reads to
 * hold the user in the step. writeBack() copies the merged results from the working copy into the
 * job.
 */
#include "restoration/steps/gwMerging.h"

#include "restoration/design/bridgeSteps.h"
#include "restoration/design/toothComputationRun.h"
#include "restoration/job/connectionDescriptor.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdio>

namespace NUX::PONTICA {

using MATH::point3;
using MESH::EDITING::editMeshNode;

// The scene's application state and the number given to the base class are both 509 and have to
// stay the same.
gwMerging::gwMerging(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwMerging", 509),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(509)), gate_(static_cast<GUI::widget*>(this))
{
}

// The scene was given pointers to meshes inside workingTreatment, so it is emptied while those
// still exist.
gwMerging::~gwMerging() { scene.clear(); }

bool gwMerging::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gToolbox");
    label_ = findWidget<GUI::label>(p + "gLabel");
    status_ = findWidget<GUI::label>(p + "gStatus");
    merge_ = findWidget<GUI::button>(p + "gMerge");
    if (!missing_.empty())
        return false;
    bindClick<&gwMerging::onMerge>(merge_, this);
    addCommand(merge_);
    return true;
}

bool gwMerging::widgetsInit()
{
    attachScene(scene, gate_);
    return gwStepWindow::widgetsInit();
}

void gwMerging::setGuiLanguage()
{
    if (merge_ != nullptr)
        merge_->setCaption(text(titleText), true);
    if (status_ != nullptr) {
        // With failures 11 and 12 the caption is the failure text followed by "11, 12"; with none
        // it is empty, which wipes the message of an earlier merge.
        wstring s;
        for (unsigned n : failed_)
            s += (s.empty() ? text(failedText) + u" " : u", ") + GUI::widen(std::to_string(n));
        status_->setCaption(s, true);
    }
    if (label_ == nullptr)
        return;
    label_->setCaption(crownNumbers(), true);
}

bool gwMerging::itsPossibleToShow(bool report)
{
    onNew();
    // A bridge tooth is judged by the stitched mesh of its whole bridge, not by its own mesh, so
    // all teeth of one bridge get the same answer. The size test has to come before the access to
    // mesh[0].
    const auto readyTooth = [&](std::uint32_t jaw, std::uint32_t p, toothTreatment& t) {
        std::uint64_t bridge = 0;
        const bool inBridge = job->findConnectorStitchingFromTooth(jaw, p, bridge);
        const bool ready = inBridge ? job->stitchedConnector(jaw, bridge)->mesh.size() > 0 &&
                                          hasFaces(&job->stitchedConnector(jaw, bridge)->mesh[0])
                                    : hasFaces(t.getReconstructionTypeMesh());
        if (!ready) {
            std::printf("gwMerging::itsPossibleToShow tooth %u,%u has no finished restoration\n", jaw, p);
            return false;
        }
        return true;
    };
    // The null test comes first because readyTooth dereferences job.
    return acceptListedTeeth(job != nullptr && listReadyTeeth(readyTooth), report);
}

void gwMerging::show()
{
    showBuiltOnce(built_, [&] {
        std::vector<wstring> files;
        // Only the last flag is set, as in writeBack(); the two calls have to select the same
        // data.
        job->cloneTo(&workingTreatment, files, false, false, false, false, false, false, false, true);
        // A jaw with teeth to merge and nothing merged yet: both jaws again.
        bool needed = false;
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
            bool teeth = false, merged = false;
            for (std::uint32_t p = 0; p < 16; ++p) {
                teeth = teeth || handlesTooth(*workingTreatment.tooth(jaw, p));
                const mergedJobDescriptor* m = workingTreatment.mergedJob(jaw, p);
                merged = merged || (m->mesh.size() > 0 && hasFaces(&m->mesh[0]));
            }
            // One merged slot is enough for a jaw to count as merged. If jaw 0 has a merged mesh
            // and jaw 1 has teeth but none, needed becomes true.
            needed = needed || (teeth && !merged);
        }
        if (needed)
            merge();
        else
            refreshScene();
        frameMerged();
    });
}

bool gwMerging::merge()
{
    // Emptied once before the loop, since both jaws append to the same list.
    failed_.clear();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t slot : mergeJaw(*job, workingTreatment, jaw).failed)
            failed_.push_back(fdiNumber({jaw, slot}));
    refreshScene();
    setGuiLanguage();
    return failed_.empty();
}

void gwMerging::onMerge(const SYSTEM::INPUT::inputEvent*)
{
    // Before show() has built the page, workingTreatment holds no copy of the job to merge into.
    if (isBusy() || !built_)
        return;
    merge();
}

void gwMerging::refreshScene()
{
    scene.clear();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            mergedJobDescriptor* m = workingTreatment.mergedJob(jaw, p);
            if (m->mesh.size() == 0 || !hasFaces(&m->mesh[0]))
                continue;
            editMeshNode& mesh = m->mesh[0];
            mesh.getEditMesh()->computeNormals(true);
            mesh.invalidateRenderData();
            const auto j = static_cast<workSheet::CROWN_SET>(jaw);
            // The current size serves as the index, so meshes are appended without gaps: if slot 5
            // is the first one filled, it gets index 0.
            scene.addModelFromMesh(COMMON::displaySG::MESH_RESTORATION, j,
                                   scene.getSize(COMMON::displaySG::MESH_RESTORATION, j), &mesh, 0, 0, false);
        }
    refresh();
}

void gwMerging::frameMerged()
{
    if (getSceneView() == nullptr)
        return;
    MESH::meshBox box;
    bool any = false;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            mergedJobDescriptor* m = workingTreatment.mergedJob(jaw, p);
            if (m->mesh.size() == 0 || !hasFaces(&m->mesh[0]))
                continue;
            const MESH::meshBox b = m->mesh[0].getEditMesh()->computeBoundingBox();
            addBox(box, b);
            any = true;
        }
    // With nothing merged the box was never extended and must not move the camera.
    if (any)
        frameBox(box, 0.7f);
}

void gwMerging::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    if (isBusy() || teeth_.empty())
        return;
    // A failed merge keeps the step, and says so again.
    if (!failed_.empty()) {
        wstring s = text(failedText);
        for (std::size_t i = 0; i < failed_.size(); ++i)
            s += (i == 0 ? u" " : u", ") + GUI::widen(std::to_string(failed_[i]));
        informText(s);
        return;
    }
    // One merge covers all teeth, so the step jumps to the last one before the base class
    // advances: with 4 teeth current_ becomes 3. The empty test above keeps the subtraction from
    // wrapping.
    current_ = teeth_.size() - 1;
    gwStepWindow::onNext(event);
}

void gwMerging::onPrev(const SYSTEM::INPUT::inputEvent* event) { prevFromFirstTooth(event); }

void gwMerging::writeBack(std::vector<wstring>& files)
{
    workingTreatment.cloneTo(job, files, false, false, false, false, false, false, false, true);
}

void gwMerging::resetStep()
{
    // Makes the next show() copy the job again; clearing failed_ keeps an old failure from
    // blocking onNext().
    built_ = false;
    failed_.clear();
    scene.clear();
    if (label_ != nullptr)
        label_->setCaption(u"", true);
}

gwWizardContainerMerging::gwWizardContainerMerging(SYSTEM::winBase* parent, treatment* job_,
                                                   CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerMerging", gwMerging::titleText)
{
}

std::unique_ptr<gwStepWindow> gwWizardContainerMerging::createWindow()
{
    // getPage() casts the window to gwMerging without a check, so this must create that type.
    return std::make_unique<gwMerging>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
