// The staging of one jaw (application state 112): the time-line page lists
// the jaw's positions in a stage tree, shows the selected position (or the
// pair a group item stands for) in the work view with its staging limits,
// and on Next counts the stages of every pair, asks, and builds the jaw's
// time line on its staging worker; the wizard container holds the page, the
// jaw and the Prev / Next / Cancel rules.
//
// The page reaches the case through the hooks the program gives it
// (timeLineCase): the setup record of a jaw, the staging-limit
// configurations, and the main window's setup display.
#pragma once

#include "engine_types/system/engineBase.h"
#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "setup/gVsTree.h"
#include "setup/stagingWorker.h"
#include "setup/timeLineDescriptor.h"
#include "setup/virtualSetupDescriptor.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NUX::GUI {
class combobox;
class label;
class panel;
class widget;
class widgetgroup;
} // namespace NUX::GUI
namespace NUX::SYSTEM {
class thread;
}
class gwPreview;
class gwWizardContainerTimeLine;
class setupDescriptor;
class virtualSetupModifier;

// A named staging-limit configuration.
struct namedStagingLimits {
    NUX::wstring name;
    stagingLimits limits;
};

// What the program gives the page of its case and window.
struct timeLineCase {
    // The setup record of a jaw in the scanned model set (null: none).
    std::function<setupDescriptor*(std::uint32_t jaw)> setupOf;
    // The configurations and the name of the default one.
    std::function<void(std::vector<namedStagingLimits>& presets, NUX::wstring& chosen)> presets;
    // The main window lets go of what it shows of the jaw's stages (before
    // staging replaces them), and shows them again after.
    std::function<void(std::uint32_t jaw)> releaseStages;
    std::function<void(std::uint32_t jaw)> stagesChanged;
};

class gwTimeLine : public NUX::COMMON::gwDisplaySG {
  public:
    static constexpr NUX::ulong32 myState = 112;
    // Language entries.
    static constexpr std::size_t configurationText = 793, limitText = 378, tipText = 600, rotationText = 564,
                                 torqueText = 601, buccalText = 578, lingualText = 579, extrusionText = 568,
                                 mesialText = 580, distalText = 581, maxMovementText = 281,
                                 numberModelsText = 9608, fromText = 9609, toText = 9610;

    gwTimeLine(gwWizardContainerTimeLine* container, NUX::CAM::trackballNode* trackball);
    ~gwTimeLine() override;

    bool widgetsInit() override;
    void setGuiLanguage() override;
    bool update() override;
    void draw() override;
    // Prepares the page for the container's jaw and starts the preparation
    // worker.
    void show() override;
    // Resets the page and makes a new modifier over the working copy.
    void onNew() override;
    // The staging confirmation.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onLastMileRender() override;

    // Counts the stages of every pair (limits filled where never staged),
    // refuses with the pairs no count fits, else asks and, on Yes, starts
    // the staging worker. True when the worker was started.
    bool confirmStaging();
    void applyStagingPreset(const NUX::SYSTEM::INPUT::inputEvent* event);
    // The tree's selection: a position shows its stage record, a group item
    // the pair around it with the limits of its target position.
    void showStageToothMovement();
    // A limit field changed by the user: the target position of the shown
    // pair takes the value (not while a worker runs).
    void onLimitChanged(int field);

    void stagingWorker();
    void rebuildStagesWorker();
    void rebuildFromSetup();
    // Waits for a running worker (tests).
    void waitWorkers();
    bool isBuilding() const { return building.load(); }

    gwWizardContainerTimeLine* getContainer() const { return container_; }
    std::uint32_t jaw() const;
    setupDescriptor* targetSetup() const;
    virtualSetupModifier* getModifier() const { return modifier.get(); }
    gVsTimeLineTree& getStageTree() { return stageTree; }
    gSetValue& field(int k) { return limitFields[static_cast<std::size_t>(k)]; }
    NUX::GUI::widget* getTransitionPanel() const { return transitionPanel_; }
    NUX::GUI::combobox* getCombobox() const { return combobox_; }
    NUX::GUI::label* getTitle() const { return title_; }
    // The configurations of the combobox, in its order.
    const std::vector<namedStagingLimits>& getPresets() const { return presets; }
    // What the last confirmation counted.
    const std::vector<stagingPairCount>& getLastCounts() const { return lastCounts_; }
    gwPreview* getPreview(int k) const { return previews[static_cast<std::size_t>(k & 1)].get(); }

    virtualSetupDescriptor virtualSetup;
    std::unique_ptr<virtualSetupModifier> modifier;
    timeLineDescriptor timeLine;
    std::uint64_t shownTo = 0, shownFrom = 0;
    gVsTimeLineTree stageTree;
    std::array<gSetValue, 8> limitFields;
    std::array<std::unique_ptr<gwPreview>, 2> previews;
    std::array<const transitionModelDescriptor*, 2> shownModels{};
    std::vector<namedStagingLimits> presets;
    std::atomic<bool> building{false};
    timeLineCase caseAccess;

  private:
    bool lockGui();
    void unlockGui();
    void stopWorkers();
    void showModel(const transitionModelDescriptor* model);
    void fillLimitFields(std::uint64_t position);
    void onLimit0() { onLimitChanged(0); }
    void onLimit1() { onLimitChanged(1); }
    void onLimit2() { onLimitChanged(2); }
    void onLimit3() { onLimitChanged(3); }
    void onLimit4() { onLimitChanged(4); }
    void onLimit5() { onLimitChanged(5); }
    void onLimit6() { onLimitChanged(6); }
    void onLimit7() { onLimitChanged(7); }

    gwWizardContainerTimeLine* container_;
    std::unique_ptr<NUX::SYSTEM::thread> stagingThread_, preparationThread_;
    std::atomic<bool> stop_{false};
    bool filling_ = false;
    std::vector<stagingPairCount> lastCounts_;
    std::array<NUX::MESH::EDITING::editMeshNode, 2> previewMeshes;
    NUX::GUI::widget* transitionPanel_ = nullptr;
    NUX::GUI::widget* panelGroup_ = nullptr;
    NUX::GUI::label* title_ = nullptr;
    NUX::GUI::widget* maxPanel_ = nullptr;
    NUX::GUI::widget* rotationGroup_ = nullptr;
    NUX::GUI::widget* translationGroup_ = nullptr;
    NUX::GUI::widget* toolbox_ = nullptr;
    NUX::GUI::combobox* combobox_ = nullptr;
};

class gwWizardContainerTimeLine : public gwWizardContainer {
  public:
    // Language entries.
    static constexpr std::size_t noSegmentationText = 358, noMovementText = 362, cancelText = 9612,
                                 proceedText = 479, titleText = 9613;

    gwWizardContainerTimeLine(NUX::SYSTEM::winBase* window, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerTimeLine() override;

    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    // Next reaches the page's confirmation only: the worker leaves the state.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Asks; on Yes the page is reset and state 0 requested.
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    virtual bool enableRulesInit();
    // The jaw's setup is segmented and every layer moves a tooth; otherwise,
    // unless quiet, says why; then asks for state 0 and returns false.
    bool checkSetupReady(bool quiet);

    NUX::SYSTEM::fieldBase<NUX::ulong32> jaw{0u};
    gwTimeLine* page = nullptr;

  protected:
    bool widgetsInit() override;

  private:
    void evaluateDisplay(NUX::SYSTEM::engineBase<bool>* rule);
    std::unique_ptr<gwTimeLine> owned_;
    NUX::SYSTEM::engineBase<bool> displayRule_;
    bool shownInState_ = false;
};
