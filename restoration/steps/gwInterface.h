// The interface step (state 503): for every crown on a prepared tooth (work
// types 0, 1, 2) the inner side of the restoration: the interface surface
// with its cement gap, the crown border and the minimum-thickness shell.
// The user selects teeth with the shared selection panel (a green arrow over
// each selected crown, their numbers in the label) and edits the interface
// parameters of the selection; each change recomputes the selected teeth on
// a worker, BUSY meanwhile, and changes made while a run is going are
// gathered into one further run. Next writes
// the parameters and the three results of every tooth into the job and
// drops the later results.
#pragma once

#include "restoration/design/crownInterface.h"
#include "restoration/steps/gSelectionParametersManagerInterface.h"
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

class gwInterface : public gwStepWindow, public gSelectionParametersManagerInterface {
public:
    static constexpr int titleText = 716, selectAllText = 10500, selectNoneText = 10501,
                         noResultText = 10502;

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

    // A click on the step's tooth `index` with `keys` (GUI::MOD_*) held, by
    // the rule of updateSelection. False for an index outside the step's teeth.
    bool selectTooth(std::size_t index, std::int32_t keys);
    void selectNone() { clearSelection(); }
    // The step's teeth (indices into getTeeth()) that are selected.
    std::set<std::size_t> getSelection() const;

    // Every tooth of the step computed again.
    void recomputeAll();
    // Waits for the worker and takes its results (tests; on the GUI thread).
    void waitWorker();
    // Runs started since the page was entered.
    std::uint64_t runCount() const { return runs_; }
    bool running() const { return worker_.running(); }

    // The number editor of a property (null for another kind).
    gSetValue* valueEditor(int property);
    bool update() override;

    // The selection's hooks: crowns on a prepared tooth, their crown
    // bottoms' boxes and insertion directions, no parameter the interface
    // does not read but its cement-gap end, each change recomputed.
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
    bool handlesTooth(const toothTreatment& tooth) const override { return tooth.needToComputeInterface(); }
    bool findStepWidgets() override;
    void writeBack(std::vector<wstring>& files) override;
    void resetStep() override;

private:
    void request(const std::set<std::size_t>& teeth);
    void startRun();
    void collect();
    void refreshScene();
    void frameTeeth();
    void onPick(GUI::sceneView* view);

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    // Teeth waiting for a run, and the run's requests and results.
    std::set<std::size_t> pending_;
    std::vector<crownInterfaceRequest> requests_;
    std::vector<crownInterfaceResult> results_;
    stepWorker worker_{this};
    std::uint64_t runs_ = 0;
    bool built_ = false;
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
