// The adaption step (state 505): the placed library crowns of the crowns on
// prepared teeth (work types 0, 1) fitted onto their minimum-thickness
// shells, one computation per tooth, all started together on a worker
// (BUSY meanwhile). Entering the step computes only the crowns that have no
// adapted crown yet, so earlier results (and their sculpting) are kept;
// "Adapt again" computes every crown anew. A tooth whose computation gives
// nothing or does not end in time is named and keeps the crown it had.
// Pontics (work types 3, 4) are fitted onto the jaw's gum on the GUI thread
// before the worker starts: the placed library crown, closed at its margin,
// with its base resting on the gum; that base stays selected, and "Apply"
// presses it onto the gum by the value of the gum editor (a negative value
// presses it into the soft tissue), each time from the current shape.
// Next writes the adapted crowns and the pontics' insertion directions
// into the job and drops the later results.
#pragma once

#include "restoration/design/crownRuns.h"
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
class widgetgroup;
}

namespace NUX::PONTICA {

class gwAdaption : public gwStepWindow {
public:
    static constexpr int titleText = 780, adaptAgainText = 10515, failedText = 10516, runningText = 10517,
                         gumText = 781, pressText = 56;

    gwAdaption(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job);
    ~gwAdaption() override;

    void setGuiLanguage() override;
    void show() override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    bool widgetsInit() override;
    // No candidate, a candidate not placed yet (its placement the identity)
    // or a crown without its interface, border or shell refuses the step.
    bool itsPossibleToShow(bool report) override;

    // Starts a run over the missing crowns, or with `all` over every crown.
    void startAdaption(bool all);
    void onAdaptAgain(const SYSTEM::INPUT::inputEvent* event);
    // Fits the pontics onto the gum: those without an adapted crown, or with
    // `all` every one. A pontic that finds no gum under it is named and
    // keeps the crown it had; false then.
    bool adaptPontics(bool all);
    // Presses every pontic's selected base onto the gum by the gum editor's value.
    void onPressOntoGum(const SYSTEM::INPUT::inputEvent* event);
    gSetValue& gumEditor() { return gum_; }
    // The pontics the last pontic adaption or press could not fit.
    const std::vector<toothKey>& ponticsNotFitted() const { return unfitted_; }
    // Waits for the worker and takes its results (tests; on the GUI thread).
    void waitWorker();
    bool running() const { return worker_.running(); }
    const toothRunReport& lastReport() const { return report_; }
    std::uint64_t runCount() const { return runs_; }

protected:
    bool handlesTooth(const toothTreatment& tooth) const override { return tooth.needToComputeAdaption(); }
    bool findStepWidgets() override;
    void writeBack(std::vector<wstring>& files) override;
    void resetStep() override;

private:
    void collect();
    // The scanned jaw the pontics rest on (empty when the case has none).
    const MESH::EDITING::editMeshNode* jawModel(std::uint64_t jaw);
    void reportUnfitted();
    void refreshScene();
    void frameTeeth();

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    std::unique_ptr<adaptionRun> run_;
    // The worker collects into this job of its own; the GUI thread takes
    // the results over into the working copy.
    treatment runOut_;
    std::vector<toothKey> runTeeth_;
    toothRunReport report_;
    stepWorker worker_{this};
    std::uint64_t runs_ = 0;
    bool built_ = false;
    GUI::label* label_ = nullptr;
    GUI::label* status_ = nullptr;
    GUI::button* adaptAgain_ = nullptr;
    GUI::button* press_ = nullptr;
    GUI::widgetgroup* editors_ = nullptr;
    gSetValue gum_;
    MESH::EDITING::editMeshNode jaws_[2];
    bool jawsTaken_[2] = {false, false};
    std::vector<toothKey> unfitted_;
};

class gwWizardContainerAdaption : public gwStepContainer {
public:
    gwWizardContainerAdaption(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwAdaption* getPage() const { return static_cast<gwAdaption*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
