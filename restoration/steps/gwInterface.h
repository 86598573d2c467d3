// The interface step (state 503): for every crown on a prepared tooth (work
// types 0, 1, 2) the inner side of the restoration: the interface surface
// with its cement gap, the crown border and the minimum-thickness shell.
// The user selects teeth (a click makes a tooth the only one, Ctrl adds one,
// a click on a selected one takes it out unless it is the only one; all, none)
// and edits the interface parameters of the selection; each change
// recomputes the selected teeth on a worker, BUSY meanwhile, and changes
// made while a run is going are gathered into one further run. Next writes
// the parameters and the three results of every tooth into the job and
// drops the later results.
#pragma once

#include "restoration/design/crownInterface.h"
#include "restoration/steps/stepFrame.h"
#include "restoration/steps/stepWorker.h"

#include "engine_types/mesh/editMeshNode.h"
#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gSetValue.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <array>
#include <set>
#include <vector>

namespace NUX::GUI {
class button;
class checkbox;
class label;
class widgetgroup;
}

namespace NUX::PONTICA {

class gwInterface : public gwStepWindow {
public:
    static constexpr int titleText = 716, selectAllText = 10500, selectNoneText = 10501,
                         noResultText = 10502;
    // The value editors of the step, by property (TOOTH_PROPERTY_TYPE).
    static constexpr std::array<int, 9> valueProperties{TPT_MIN_THICKNESS,       TPT_EXTRA_CEMENT,
                                                        TPT_CEMENT_GAP_THICKNESS, TPT_CEMENT_GAP_START,
                                                        TPT_CEMENT_GAP_END,      TPT_HORIZ_CROWN_BORDER,
                                                        TPT_ANGLED_CROWN_BORDER, TPT_ANGLE_BORDER,
                                                        TPT_VERTICAL_CROWN_BORDER};
    static constexpr std::array<int, 2> switchProperties{TPT_REMOVE_UNDERCUTS, TPT_REMOVE_UNDERCUTS_NEAR_MARGIN};
    // The widget name of a property's editor (below the page prefix).
    static std::string editorName(int property);

    gwInterface(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job);
    ~gwInterface() override;

    void setGuiLanguage() override;
    void show() override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    bool widgetsInit() override;
    // A crown tooth without its margin line or a crown bottom with faces
    // refuses the step.
    bool itsPossibleToShow(bool report) override;

    // A click on the tooth with `keys` (GUI::MOD_*) held, by the rule of
    // clickSelection. False for an index outside the step's teeth.
    bool selectTooth(std::size_t index, std::int32_t keys);
    void selectAll();
    void selectNone();
    const std::set<std::size_t>& getSelection() const { return selection_; }

    // Sets a value parameter on every selected tooth and recomputes them.
    void setValue(int property, float value);
    void setSwitch(int property, bool on);
    // Every tooth of the step computed again.
    void recomputeAll();
    // Waits for the worker and takes its results (tests; on the GUI thread).
    void waitWorker();
    // Runs started since the page was entered.
    std::uint64_t runCount() const { return runs_; }
    bool running() const { return worker_.running(); }

    gSetValue* valueEditor(int property);
    GUI::checkbox* switchEditor(int property);

protected:
    bool handlesTooth(const toothTreatment& tooth) const override { return tooth.needToComputeInterface(); }
    bool findStepWidgets() override;
    void writeBack(std::vector<wstring>& files) override;
    void resetStep() override;
    bool enabledTest(const GUI::widget* w) const override;

private:
    void request(const std::set<std::size_t>& teeth);
    void startRun();
    void collect();
    void refreshScene();
    void refreshEditors();
    void frameTeeth();
    void onValueChanged(gSetValue* editor);
    void onSwitch(const SYSTEM::INPUT::inputEvent* event);
    void onSelectAll(const SYSTEM::INPUT::inputEvent* event);
    void onSelectNone(const SYSTEM::INPUT::inputEvent* event);
    void onPick(GUI::sceneView* view);

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    std::set<std::size_t> selection_;
    // Teeth waiting for a run, and the run's requests and results.
    std::set<std::size_t> pending_;
    std::vector<crownInterfaceRequest> requests_;
    std::vector<crownInterfaceResult> results_;
    stepWorker worker_{this};
    std::uint64_t runs_ = 0;
    bool filling_ = false;
    bool built_ = false;
    std::array<gSetValue, valueProperties.size()> values_;
    std::array<GUI::checkbox*, switchProperties.size()> switches_{};
    GUI::label* label_ = nullptr;
    GUI::widgetgroup* editors_ = nullptr;
    GUI::button* all_ = nullptr;
    GUI::button* none_ = nullptr;
    GUI::sceneView* boundView_ = nullptr;
    SYSTEM::sharedPointer<SYSTEM::delegate> pickHook_;
};

class gwWizardContainerInterface : public gwStepContainer {
public:
    gwWizardContainerInterface(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwInterface* getPage() const { return static_cast<gwInterface*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
