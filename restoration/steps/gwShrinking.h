// The shrinking step (state 507): the adapted crowns of copings and
// reduced pontics (work types 0, 3) shrunk by each tooth's "shrinking"
// value, a coping never below its minimum-thickness shell; one computation
// per tooth, all started together on a worker (BUSY meanwhile). A changed
// value drops the shrunk crowns, so Next computes them again before it
// leaves; Next with the shrunk crowns present writes them into the job and
// drops the later results. A tooth whose computation gives nothing or does
// not end in time is named and keeps the crown it had. The teeth shown with
// a green arrow and listed in the label are the selection of the shared
// panel; its "shrinking" editor writes the value into every selected tooth.
#pragma once

#include "restoration/design/crownRuns.h"
#include "restoration/steps/gSelectionParametersManagerInterface.h"
#include "restoration/steps/stepFrame.h"
#include "restoration/steps/stepWorker.h"

#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gSetValue.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <memory>
#include <vector>

namespace NUX::GUI {
class button;
class label;
class sceneView;
class widgetgroup;
}

namespace NUX::PONTICA {

class gwShrinking : public gwStepWindow, public gSelectionParametersManagerInterface {
public:
    static constexpr int titleText = 728, shrinkText = 10518, failedText = 10519, runningText = 10520, valueText = 10521,
                         selectAllText = 10500, selectNoneText = 10501;

    gwShrinking(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job);
    ~gwShrinking() override;

    void setGuiLanguage() override;
    void show() override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    bool widgetsInit() override;
    // No tooth to shrink, or one without its adapted crown, refuses the step.
    bool itsPossibleToShow(bool report) override;

    // Starts a run over every tooth of the step.
    void startShrinking();
    void onShrink(const SYSTEM::INPUT::inputEvent* event);
    // The "shrinking" value of every tooth of the step; the shrunk crowns
    // are dropped.
    void setShrinking(float value);
    // The shrunk crowns of the working copy are present (or being computed).
    bool isShrinkDone() const { return shrinkDone_; }
    // The panel's "shrinking" editor.
    gSetValue& shrinkingEditor();
    // Waits for the worker and takes its results (tests; on the GUI thread).
    void waitWorker();
    bool running() const { return worker_.running(); }
    const toothRunReport& lastReport() const { return report_; }
    std::uint64_t runCount() const { return runs_; }
    bool update() override;

    // The selection's hooks: the teeth shrunk, their adapted crowns' boxes
    // and insertion directions, only the "shrinking" parameter; a changed
    // value drops that tooth's shrunk crown.
    bool isSelectable(std::uint32_t jaw, std::uint32_t position) const override;
    MESH::meshBox getToothBox(std::uint32_t jaw, std::uint32_t position) const override;
    MATH::point3<float> getToothDirection(std::uint32_t jaw, std::uint32_t position) const override;
    void filterParameters(parameterVisibility& parameters) const override;
    void applyParameters(std::uint32_t jaw, std::uint32_t position) override;
    void panelChanged() override
    {
        if (container != nullptr)
            container->refreshGui();
    }

protected:
    bool handlesTooth(const toothTreatment& tooth) const override { return tooth.needToComputeShrinking(); }
    bool findStepWidgets() override;
    void writeBack(std::vector<wstring>& files) override;
    void resetStep() override;
    // The sculpt page follows.
    NUX::ulong32 handOver(NUX::ulong32 my, NUX::ulong32 next) override { return handToSculpt(my, next, true); }

private:
    void collect();
    void refreshScene();
    void frameTeeth();
    void onPick(GUI::sceneView* view);

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    std::unique_ptr<reductionRun> run_;
    // The worker collects into this job of its own; the GUI thread takes
    // the results over into the working copy.
    treatment runOut_;
    std::vector<toothKey> runTeeth_;
    toothRunReport report_;
    stepWorker worker_{this};
    std::uint64_t runs_ = 0;
    bool built_ = false;
    bool shrinkDone_ = false;
    GUI::label* label_ = nullptr;
    GUI::label* status_ = nullptr;
    GUI::button* shrink_ = nullptr;
    GUI::widgetgroup* editors_ = nullptr;
    GUI::button* all_ = nullptr;
    GUI::button* none_ = nullptr;
    GUI::sceneView* boundView_ = nullptr;
    SYSTEM::sharedPointer<SYSTEM::delegate> pickHook_;
    // The meshes a pick may hit, by step tooth.
    std::vector<MESH::EDITING::editMeshNode*> pickable_;
};

class gwWizardContainerShrinking : public gwStepContainer {
public:
    gwWizardContainerShrinking(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwShrinking* getPage() const { return static_cast<gwShrinking*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
