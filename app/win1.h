// The program's main window: the framework main window (menus, pages column,
// 3D view) with the program's command tab, view toolbar and exit toolbar from
// "gui.nui" (loaded without a prefix), the start page, the pages created in
// the numbered initialisation steps, the command handlers and the enabling
// rules over the state manager's "CURRENT_STATE", "BUSY" and
// "PLAY_ANIMATION_STARTED". Closing asks first and deletes the work files.
#pragma once

#include "app/caseSaving.h"
#include "app/caseWindow.h"
#include "app/openCase.h"
#include "clear_aligner/trayloom.h"
#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gToolboxPlane.h"
#include "framework_types/gui/gToolboxTeeth.h"
#include "framework_types/gui/toolPanels.h"
#include "framework_types/gui/toolboxPanels.h"
#include "framework_types/gui/winMainInterface.h"

#include "engine_types/system/engineBase.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class application;
class gSetup;
class gw6View;
class gwWizardContainer;
class gwWizardContainer123Align;
class gwWizardContainer3DComparisonLoad;
class newCaseFromScans;
class gwWizardContainerImg;
class gwWizardContainerOrthoChooseWork;
class gwWork;
class win1;
class winAbout;
class winConsole;
class winLanguage;
namespace NUX::GUI {
class progressbar;
}
namespace NUX::COMMON {
class gwWizardContainer3DComparison;
class gwWizardContainerNote;
class gwWizardContainerSection;
}
namespace NUX::MESH::EDITING {
class polylineNode;
}

// The states the main window requests or tests.
namespace appState {
inline constexpr NUX::ulong32 work = 0, localAxesGuess = 4, occlusion = 6, teethMeasures = 8, arcMeasures = 9,
                              motion = 10, virtualBase = 20, sixViews = 30, articulator = 40, ready = 1000,
                              readyAgain = 1001, sixViews2D = 1086, section = 1091, globalMeasures = 1093,
                              alignment = 1096, chooseWorkPrev = 1097, chooseWorkNext = 1098, note = 1200,
                              chooseWork = 1800, comparisonLoad = 1900, comparison = 1901;
}

// ---- enabling rules (pure, so they are checked over every state)

// The command items whose enabled flag follows a rule, by widget name.
const std::vector<std::string>& ruledCommandItems();
// Whether `item` is enabled in `state` with the two flags. `stagesChosen`:
// a stage is selected in either stage list (the articulator needs none).
// Items whose page is not part of this build are never enabled; the rule
// for them still holds once the page exists (`pageExists`).
bool commandEnabled(const std::string& item, NUX::ulong32 state, bool busy, bool playing, bool stagesChosen = false,
                    bool pageExists = true);
// The page a command opens; empty for commands that act on the case.
std::string pageOfCommand(const std::string& item);

// ---- open mouth

// The matrices that open the mouth for arches of height `upperHeight` and
// `lowerHeight` (extent along Z): the upper arch turned 180 degrees about
// (-1, 0, 0) and moved by -(h + 15) / 2 along Z, the lower one by
// +(h + 15) / 2, h being the larger height.
struct openMouthMatrices {
    NUX::MATH::matrix4<float> upper, lower;
};
openMouthMatrices openMouthFor(float upperHeight, float lowerHeight);

// The camera view a view item's value names (0 top, 1 bottom, 2 right,
// 3 left, 4 front, 5 rear).
winInterface::CAM_VIEW_MODE cameraViewOf(int itemValue);

// ---- start page

// The page of states 1000 and 1001: when the program was started with a
// case file, the first draw hands the path over and opens it on a worker
// (BUSY set meanwhile); a successful open asks for state 0.
class gwReady : public gwAppWindowInterface {
public:
    explicit gwReady(win1& owner);
    bool init() override;
    bool widgetsInit() override;
    void draw() override;
    void setGuiLanguage() override {}
    void onNew() override {}
    // Visible exactly in the start page's states.
    void isReadyState(NUX::SYSTEM::engineBase<bool>* condition);
    // Called when an opening ended (GUI thread): the state, the window's
    // report line and the start-up result.
    void finishOpening();
    bool isOpening() const { return opener_ && opener_->isRunning(); }
    // Waits for a running opening (tests; never on the GUI thread while the
    // reader hands calls to it).
    bool waitOpening();

private:
    void bindStateCondition();
    win1& owner_;
    NUX::wstring path_;
    std::unique_ptr<startupCaseOpener> opener_;
    NUX::SYSTEM::engineBase<bool> readyCondition_;
    bool pending_ = false;
};

// The case's arches in the main 3D view: a page that keeps the display scene
// of the current model set's two meshes, following the shown-arch value and
// the open mouth. It stands in for the work page of state 0.
class gwCaseView : public gwAppWindowInterface {
public:
    explicit gwCaseView(win1& owner);
    bool init() override;
    bool widgetsInit() override;
    void setGuiLanguage() override {}
    // Rebuilds the scene from the work sheet.
    void rebuild();
    NUX::COMMON::displaySG scene;

private:
    win1& owner_;
};

class win1 : public winMainInterface, public caseWindow {
public:
    using initStepFactory = std::function<gWinInterface*(win1&)>;

    win1(application* app, const NUX::wstring& startupPath);
    ~win1() override;

    bool init() override;
    bool widgetsInit() override;
    void setGuiLanguage() override;
    bool update() override;
    void onNew() override;
    void windowIsClosing(bool& cancel) override;
    void onExit(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Pixels of GUI above the 3D view (the command tab panel and the menu
    // bar) and below it (the status line), each sum truncated; 0 for a part
    // not built yet.
    int getGuiTopHeight() override;
    int getGuiBottomHeight() override;

    // caseWindow
    void enableWindow(bool enabled) override;
    bool isPartnerMode() const override { return false; }
    void setAlignerGroupChecked(bool) override {}
    void changeMeshShadingToFlat() override {}
    // The report line after an opening: the case opened, or why it was not.
    void caseOpened(const NUX::wstring& path, bool opened, const NUX::wstring& message) override;

    // One numbered initialisation step (0 to 24).
    void runInitStep(int step);
    // Pages of later parts of the program register the step that creates
    // them; the steps run in number order, each step's pages in the order
    // registered.
    static void registerInitStep(int step, initStepFactory factory);
    // Forgets the pages registered for a step (a page type that goes away).
    static void clearInitStep(int step);
    // Attaches a page to the pages column and the page list.
    bool registerPage(gWinInterface* page);
    // registerPage, and the window owns the page from then on (deleted
    // when it is refused).
    bool adoptPage(gWinInterface* page);
    // The steps run, in order, with the pages each created.
    struct stepRecord {
        int step;
        std::size_t pages;
        double milliseconds;
    };
    const std::vector<stepRecord>& getInitSteps() const { return steps_; }
    // Every page of the main window, in registration order.
    const std::vector<gWinInterface*>& getPageList() const { return pageList_; }

    // ---- commands
    void onOpen(const NUX::SYSTEM::INPUT::inputEvent* event);
    // Save into the case's packed file (asking for one when it has none),
    // save as, and the export group (0 STL, 1 packed copy, 2 binary models
    // file): each on the save worker, the window busy meanwhile.
    void onSave(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onSaveAs(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onExportGroup(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onItemNew(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onNothing(const NUX::SYSTEM::INPUT::inputEvent*) {}
    void onViewItem(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onShowArch(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onOpenCloseMouth(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onGrid(const NUX::SYSTEM::INPUT::inputEvent* event);
    void on6ViewGroup(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onPageCommand(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onSection(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onNote(const NUX::SYSTEM::INPUT::inputEvent* event);
    void on3DComparison(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onSixViews();
    void on2DSixViews();
    // The local-axes check of the commands that need them: true when the
    // current model set has its local axes; otherwise asks whether to set
    // them (the answer leads nowhere while that step is not built: it says so).
    bool localAxesReady();
    void onShownArchChanged();
    void onMouthStateChanged();
    // The state manager's progress: the status bar's progress bar shows it
    // while a long task runs (above 0, below 100) and hides at 100.
    void onCallBack() override;

    // The report line under the 3D view (a case that did not open, and why),
    // also printed to the console. The form with a text number shows that
    // text followed by `tail` and shows it again in the new language when
    // the language changes; a plain line stays as it is.
    void report(const NUX::wstring& line);
    void report(int textNumber, const NUX::wstring& tail);
    NUX::wstring getReport() const;
    // The start-up file: the path given at start, quotes removed; taken
    // (emptied) by the start page.
    NUX::wstring startupPath;
    // 0 until a start-up case was tried, then 1 opened, -1 not opened.
    int startupResult = 0;

    application* getApp() const { return app_; }
    gwReady* getReadyPage() const { return ready_.get(); }
    gwCaseView* getCaseView() const { return caseView_; }
    // The work page of state 0 (step 20) and the setup tab (step 23).
    gwWork* getWorkPage() const { return work_; }
    gSetup* getSetup() const { return setup_.get(); }
    caseSaveJob* getSaveJob() const { return saveJob_.get(); }
    NUX::GUI::progressbar* getProgressBar() const { return progress_; }
    NUX::GUI::item* item(const std::string& name) const;

    // The framework's pages the initialisation steps create (null until then).
    NUX::COMMON::gwWizardContainer3DComparison* getComparison() const { return comparison_; }
    gwWizardContainer3DComparisonLoad* getComparisonLoad() const { return comparisonLoad_; }
    NUX::COMMON::gwWizardContainerSection* getSection() const { return section_; }
    NUX::COMMON::gwWizardContainerNote* getNote() const { return note_; }
    gw6View* getSixViews() const { return sixViews_; }
    gwWizardContainerImg* getImages() const { return images_; }
    gwWizardContainer123Align* getAlignment() const { return alignment_; }
    gwWizardContainerOrthoChooseWork* getChooseWork() const { return chooseWork_; }
    // The page of the page list shown in `state` (null: none in this build).
    gWinInterface* pageOfState(NUX::ulong32 state) const;
    // The windows the menu opens with About, Language and Console.
    winAbout* getAboutWindow() const { return aboutOwned_.get(); }
    winLanguage* getLanguageWindow() const { return languageOwned_.get(); }
    winConsole* getConsoleWindow() const { return consoleOwned_.get(); }
    // The grid under the case in the 3D view (its lines; null before init).
    bool isGridShown() const { return texteditGridVisible_; }

    // The aligner library: its containers are pages of this window.
    NUX::CLEAR_ALIGNER::trayloom designer;

    // The framework's tool boxes, shown in the states pages give them.
    gStumpsHolder stumpsHolder;
    gToolboxHelp toolboxHelp;
    gToolboxTeeth toolboxTeeth;
    gToolboxWorkflow toolboxWorkflow;
    gToolboxPlane toolboxPlane;

private:
    void bindCommandConditions();
    void createFrameworkWindows();
    void initToolboxes();
    void followToolboxes(NUX::ulong32 state);
    // Tool tips of the commands whose page is not built say so.
    void explainDisabledCommands();
    // The grid lies under the case's models.
    void placeGrid();
    void evaluateRule(NUX::SYSTEM::engineBase<bool>* rule);
    static std::map<int, std::vector<initStepFactory>>& stepFactories();

    application* app_;
    // Before the pages: they use it until they are gone.
    std::unique_ptr<gSetup> setup_;
    std::unique_ptr<gwReady> ready_;
    gwCaseView* caseView_ = nullptr;
    gwWork* work_ = nullptr;
    NUX::COMMON::gwWizardContainer3DComparison* comparison_ = nullptr;
    gwWizardContainer3DComparisonLoad* comparisonLoad_ = nullptr;
    NUX::COMMON::gwWizardContainerSection* section_ = nullptr;
    NUX::COMMON::gwWizardContainerNote* note_ = nullptr;
    gw6View* sixViews_ = nullptr;
    gwWizardContainerImg* images_ = nullptr;
    gwWizardContainer123Align* alignment_ = nullptr;
    gwWizardContainerOrthoChooseWork* chooseWork_ = nullptr;
    std::unique_ptr<winAbout> aboutOwned_;
    std::unique_ptr<winLanguage> languageOwned_;
    std::unique_ptr<winConsole> consoleOwned_;
    std::vector<std::unique_ptr<gWinInterface>> ownedPages_;
    std::vector<gWinInterface*> pageList_;
    std::vector<stepRecord> steps_;
    std::map<std::string, NUX::GUI::item*> items_;
    std::unique_ptr<caseSaveJob> saveJob_;
    // State 1098: the new case read from the chosen arches' scans.
    std::unique_ptr<newCaseFromScans> newCase_;
    NUX::GUI::progressbar* progress_ = nullptr;
    NUX::GUI::tab* tab_ = nullptr;
    NUX::GUI::panel* tabPanel_ = nullptr;
    struct rule {
        std::string item;
        std::unique_ptr<NUX::SYSTEM::engineBase<bool>> value;
    };
    std::vector<rule> rules_;
    NUX::ulong32 seenShownArches_ = 99;
    NUX::ulong32 seenState_ = 0;
    NUX::ulong32 seenGridState_ = 0;
    float gridYaw_ = 0.0f, gridPitch_ = 0.0f;
    NUX::ulong32 seenToolboxState_ = appState::ready;
    int seenMouth_ = -1;
    // The report line's text number (-1: a plain line) and what follows it.
    int reportNumber_ = -1;
    NUX::wstring reportTail_;
};
