// What every design step of the restoration designer shares: the step
// container (one application state, Prev / Next / Cancel) that owns exactly
// one step window, the window's working copy of the job, the walk through
// the step's teeth, the write-back on Next after the last tooth and the
// invalidation of the later results it makes stale.
//
// A step derives gwStepWindow (its widgets, its list of teeth, its own
// finishing of a tooth) and gwStepContainer (which window to create). The
// window edits `workingTreatment`; the shared job changes only when the step
// is finished with Next. Every state request goes through requestState, and
// a request of the state already current shows the page again (the walk from
// tooth to tooth relies on it).
#pragma once

#include "restoration/job/treatment.h"

#include "engine_types/mesh/meshTypes.h"

#include "framework_types/gui/gwWizardContainer.h"
#include "engine_types/system/engineBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class applicationInterface;

namespace NUX::COMMON {
class displaySG;
class pageSceneGate;
} // namespace NUX::COMMON

namespace NUX::PONTICA {

class pontica;
class gwStepContainer;

// The later results a finished step makes stale, for both jaws (jaw 0, then
// jaw 1): 501 and 502 drop interface, adaption, shrink, connectors and merged
// jobs; 503 and 504 from adaption on; 505 from shrink on; 507 connectors and
// merged jobs; 508 merged jobs; any other state nothing. The names of the
// dropped mesh files are appended to `files`.
void invalidateLaterResults(treatment& job, NUX::ulong32 myState, std::vector<wstring>& files);

// A page the designer asks before it enters its state.
class stepShowTest {
public:
    virtual ~stepShowTest() = default;
    // True when the step has something to do for the job; otherwise, when
    // `report`, the user is told so (text 554) and the page goes to its
    // cancel state.
    virtual bool itsPossibleToShow(bool report) = 0;
};

class gwStepWindow : public gwAppWindowInterface {
public:
    struct toothRef {
        std::uint32_t jaw = 0, position = 0;
        bool operator==(const toothRef&) const = default;
    };
    static constexpr std::size_t noTooth = static_cast<std::size_t>(-1);
    // Text numbers shared by the steps.
    static constexpr int nothingToDoText = 554;

    // `className` names the descriptor ("<className>.nui") and the widget
    // prefix ("pontica_<className>_"); `stepState` is the step's state.
    gwStepWindow(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job, std::string className,
                 NUX::ulong32 stepState);
    gwStepWindow(const gwStepWindow&) = delete;
    gwStepWindow& operator=(const gwStepWindow&) = delete;
    ~gwStepWindow() override;

    bool init() override;
    // Loads the descriptor, lets the step find its widgets (findStepWidgets),
    // binds the visibility to the step's state, then conditionsInit and
    // setGuiLanguage. False when the descriptor or a widget is missing.
    bool widgetsInit() override;
    void setGuiLanguage() override {}
    // The frame's show: the test, the captions, the step's own showStep.
    void show() override;
    // The page and the working copy back to new (nothing before the window
    // has an application).
    void onNew() override;
    // Inside the list first; after the last tooth: write back, invalidate
    // both jaws, hand the files to the model set, reset the container, ask
    // the designer for the next state.
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    // Inside the list first; on the first tooth: reset the container and ask
    // the designer for the previous state. Nothing is written back.
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    // Binds the command widgets' enabling: the step's state, not BUSY and
    // the widget's own test (enabledTest).
    virtual bool conditionsInit();

    // Resets the page, clones the job into an empty working copy, lists the
    // teeth the step handles (jaw 0 then 1, positions 0 to 15); with none:
    // resets again and, when `report`, says text 554, asks for the
    // container's cancel state and returns false.
    virtual bool itsPossibleToShow(bool report);

    // Requests state `s` (nothing for "no state"); the current state shows
    // the page again.
    void requestState(NUX::ulong32 s);
    // The state manager's BUSY (false without an application).
    bool isBusy() const;
    // Sets the state manager's BUSY (nothing without an application).
    void setBusy(bool busy);

    const std::vector<toothRef>& getTeeth() const { return teeth_; }
    std::size_t getCurrentTooth() const { return current_; }
    toothTreatment* workingTooth(std::size_t i) const;
    toothTreatment* jobTooth(std::size_t i) const;
    NUX::ulong32 getStepState() const { return stepState_; }
    const std::string& widgetPrefix() const { return widgetPrefix_; }
    // How often the step's page was shown (show that passed its test).
    std::uint64_t shownCount() const { return shown_; }

    treatment* job = nullptr;
    treatment workingTreatment;
    gwStepContainer* container = nullptr;

protected:
    // The work types the step handles (crowns on a prepared tooth by default).
    virtual bool handlesTooth(const toothTreatment& tooth) const { return tooth.needToComputeMarginline(); }
    // Looks the step's widgets up (findWidget with widgetPrefix()); false when
    // one is missing.
    virtual bool findStepWidgets() { return true; }
    // What is shown for the current tooth once the test passed.
    virtual void showStep() {}
    // Finishing the current tooth before Next moves on; false keeps the page.
    virtual bool finishTooth(std::size_t) { return true; }
    // The step's results from the working copy into the job; by default the
    // types, parameters, directions and states (no margin lines, no meshes).
    // The names of mesh files the job no longer uses go to `files`.
    virtual void writeBack(std::vector<wstring>& files)
    {
        (void)files;
        workingTreatment.cloneTo(job);
    }
    // The step's own page state back to new.
    virtual void resetStep() {}
    // The state left the step: what the page took of the shared view goes back.
    virtual void leaveStep() {}
    // The state the finished step goes to (`next`: the designer's next state
    // after `my`).
    virtual NUX::ulong32 handOver(NUX::ulong32 my, NUX::ulong32 next) { (void)my; return next; }
    // Opens the designer's sculpt page on the job just written, with `next`
    // after it: the crowns after the shrinking, else the merged
    // restorations. Its state, or this container's cancel state when there is
    // nothing to sculpt; `next` when the designer has no sculpt page.
    NUX::ulong32 handToSculpt(NUX::ulong32 my, NUX::ulong32 next, bool afterShrinking);
    // Whether a command widget of the step is enabled, beyond the state and
    // BUSY; called again whenever the conditions are evaluated.
    virtual bool enabledTest(const GUI::widget*) const { return true; }
    // Adds `w` to the widgets bound by conditionsInit.
    void addCommand(GUI::widget* w);
    // Evaluates every command rule again (after the step's own test changed).
    void refreshCommands();
    // The designer that created the container (null in a bare test).
    pontica* designer() const;
    applicationInterface* application() const;
    // Information box with the text number.
    void inform(int textNumber) const;
    // Yes/No question (No default); true for Yes.
    bool ask(const wstring& question) const;
    // Information box with the text itself.
    void informText(const wstring& message) const;

    // Whether the first mesh of the list, or the mesh, has live faces.
    static bool hasFaces(const modelDataBase& list);
    static bool hasFaces(const MESH::EDITING::editMeshNode* mesh);
    // Hangs the step's own scene under the page's scene view through the
    // step's gate (nothing without a scene view or when the scene does not
    // initialise).
    void attachScene(COMMON::displaySG& scene, COMMON::pageSceneGate& gate);
    // A page that handles all its teeth at once: Next finishes the step from
    // the last tooth, Prev leaves it from the first; nothing while BUSY or
    // without teeth.
    void nextFromLastTooth(const SYSTEM::INPUT::inputEvent* event);
    void prevFromFirstTooth(const SYSTEM::INPUT::inputEvent* event);
    // Widens `box` by `b`.
    static void addBox(MESH::meshBox& box, const MESH::meshBox& b);
    // Frames the scene view on `box`: its centre, at its diagonal times
    // `spread` but 5 mm at least (nothing without a scene view).
    void frameBox(const MESH::meshBox& box, float spread);
    // Runs `build` the first time the page shows for the step (`built` still
    // false and the test passed), then the captions and the commands.
    void showBuiltOnce(bool& built, const std::function<void()>& build);
    // The FDI numbers of the listed teeth, comma separated.
    wstring crownNumbers() const;
    // Clones the job into the working copy and lists the teeth the step
    // handles (jaw 0 then 1, positions 0 to 15); false at the first listed
    // tooth `ready` refuses.
    bool listReadyTeeth(
        const std::function<bool(std::uint32_t jaw, std::uint32_t position, toothTreatment& tooth)>& ready);
    // The end of a step's own itsPossibleToShow: with `ok` and a tooth
    // listed the walk starts at the first; otherwise the page goes back to
    // new and, when `report`, says text 554 and asks for the cancel state.
    bool acceptListedTeeth(bool ok, bool report);

    std::vector<toothRef> teeth_;
    std::size_t current_ = noTooth;

private:
    void evaluateVisible(SYSTEM::engineBase<bool>* rule);
    void evaluateCommand(SYSTEM::engineBase<bool>* rule);
    void finishStep();

    std::string className_;
    std::string widgetPrefix_;
    NUX::ulong32 stepState_;
    std::uint64_t shown_ = 0;
    bool visibleNow_ = false;
    SYSTEM::engineBase<bool> visibleRule_;
    struct command {
        GUI::widget* widget;
        std::unique_ptr<SYSTEM::engineBase<bool>> rule;
    };
    std::vector<command> commands_;
};

class gwStepContainer : public gwWizardContainer, public stepShowTest {
public:
    // Constructed with the main window, the shared job and the camera;
    // `className` is the container's page name, `titleText` its title.
    gwStepContainer(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera, const std::string& className,
                    int titleText);
    ~gwStepContainer() override;

    void setGuiLanguage() override;
    void show() override;
    // The step window decides Prev and Next; Cancel is the framework's.
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    bool itsPossibleToShow(bool report) override { return window != nullptr && window->itsPossibleToShow(report); }

    gwStepWindow* getWindow() const { return window.get(); }

    std::unique_ptr<gwStepWindow> window;
    treatment* job = nullptr;
    pontica* owner = nullptr;

protected:
    bool widgetsInit() override;
    virtual std::unique_ptr<gwStepWindow> createWindow() = 0;

private:
    int titleText_;
};

} // namespace NUX::PONTICA
