// The setup tab of the main window: the build-stages item (with its menu
// deleting a jaw's stages), the stage lists (gModelSet), the show toggles
// (gShowAttrib) and the setup playback. It also creates, once, the wizard
// containers of the treatment workflow that are registered for its steps:
// separation (0), teeth position (3, built here unless a test registers
// its own), bracket position (4), time line (7).
#pragma once

#include "app/gModelSet.h"
#include "app/gShowAttrib.h"
#include "framework_types/gui/toolboxPanels.h"
#include "setup/setupAnimation.h"

#include "engine_types/system/engineBase.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace NUX::GUI {
class guiController;
class item;
class menu;
class tab;
class widget;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class application;
class gWinInterface;
class gwWork;
class win1;

// What the setup tab needs of the time-line page (state 112).
class timeLinePage {
public:
    virtual ~timeLinePage() = default;
    // The jaw the page stages (0 upper, 1 lower).
    virtual void setCurrentJaw(std::uint32_t jaw) = 0;
    // True when the current jaw's setup is segmented and its virtual setup
    // moves teeth; otherwise, unless quiet, says why, asks for state 0 and
    // returns false.
    virtual bool checkSetupReady(bool quiet) = 0;
};

class gSetup {
public:
    using containerFactory = std::function<gWinInterface*(win1&)>;
    static constexpr NUX::ulong32 timeLineState = 112;

    gSetup();
    gSetup(const gSetup&) = delete;
    gSetup& operator=(const gSetup&) = delete;
    virtual ~gSetup();

    // The stage lists emptied, the toggles to their defaults, playback reset.
    virtual void onNew();
    // Creates the registered containers (steps 0 to 7) and builds the tab
    // under the main window's tab control "gTab". Always true; a tab whose
    // descriptor cannot be loaded is left out (one diagnostic line).
    virtual bool init(win1& window);
    virtual void setGuiLanguage();
    // The tab's enabling rules (after the main window's own).
    void bindConditions();

    // Containers of later parts of the program register the step that
    // creates them (0 separation, 3 teeth position, 4 bracket position,
    // 7 time line); clearContainerStep forgets a step's factories.
    static void registerContainer(int step, containerFactory factory);
    static void clearContainerStep(int step);

    void onBuildModels(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onDeleteStages(const NUX::SYSTEM::INPUT::inputEvent* event);
    // The virtual-setup item: the teeth-position window on the case's setups.
    void onVirtualSetup(const NUX::SYSTEM::INPUT::inputEvent* event);
    // The bracket-position window on the case's setups.
    void onBracketPosition(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onPlayAnimation();
    void onAnimationStopped();
    // The playback control: state 0 or 110, and free or playing.
    void isSetupItemEnabled(NUX::SYSTEM::engineBase<bool>* rule);
    static bool setupItemEnabled(NUX::ulong32 state, bool busy, bool playing);
    // A jaw of the scanned model set has stages.
    bool hasStagesToPlay() const;
    // The rules again, after the case's stages changed.
    void reevaluateRules();
    // The tab as tall as the rows its controls wrap into at the window's
    // width (never lower than two rows), so that nothing lies beyond the
    // window's edge on a narrow screen. Called once a frame; cheap.
    void fitTabToControls();

    gModelSet modelSet;
    gShowAttrib showAttrib;
    setupAnimation animation;
    gAnimation animationControl;
    // The work page, told when the stages it shows are gone (null: none).
    gwWork* workPage = nullptr;

    NUX::GUI::item* getBuildItem() const { return build_; }
    NUX::GUI::item* getDeleteItem(std::uint32_t jaw) const { return deleteItems_[jaw & 1u]; }
    int getTabIndex() const { return tabIndex_; }
    timeLinePage* getTimeLinePage() const { return timeLine_; }
    gWinInterface* getContainer(int step) const;

private:
    static std::map<int, std::vector<containerFactory>>& factories();
    void createContainer(int step);
    std::function<setupDescriptor*(std::uint32_t)> scannedSetups() const;
    void evaluateBuild(NUX::SYSTEM::engineBase<bool>* rule);
    void evaluateVirtualSetup(NUX::SYSTEM::engineBase<bool>* rule);
    void evaluateBracketPosition(NUX::SYSTEM::engineBase<bool>* rule);
    // Play's tool tip says why it is off when there is nothing it could play.
    void explainPlay();
    NUX::SYSTEM::engineBase<bool>* newRule(NUX::GUI::widget* w, bool withPlaying);

    win1* window_ = nullptr;
    application* app_ = nullptr;
    NUX::GUI::widget* group_ = nullptr;
    NUX::GUI::tab* tabs_ = nullptr;
    std::map<int, gWinInterface*> containers_;
    timeLinePage* timeLine_ = nullptr;
    int tabIndex_ = -1;
    NUX::GUI::item* build_ = nullptr;
    NUX::GUI::item* virtualSetup_ = nullptr;
    NUX::GUI::item* bracketPosition_ = nullptr;
    NUX::GUI::menu* buildMenu_ = nullptr;
    std::array<NUX::GUI::item*, 2> deleteItems_{};
    std::vector<std::unique_ptr<NUX::SYSTEM::engineBase<bool>>> rules_;
};
