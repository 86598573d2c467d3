/*
 * Runs the main window: it loads the widgets, builds the pages in numbered steps, ties commands to
 * enabling rules and moves between pages by changing the state manager's state. A command
 * typically checks its needs, fills its page from the work sheet and calls changeTo. update() does
 * the polling: it compares the state, the shown arches and the mouth flag with the values last
 * seen and passes changes on. The pages must be registered before the rules are bound, since a
 * rule looks in pageList_ for its page. Pages made in the init steps belong to ownedPages_, and
 * the other page pointers merely refer to them.
 */
#include "app/win1.h"

#include "analysis/gwWizardContainerArticulator.h"
#include "app/application.h"
#include "app/chooseWork.h"
#include "app/gSetup.h"
#include "app/gw3DComparisonLoad.h"
#include "app/gwWork.h"
#include "app/newCaseFromScans.h"
#include "app/orthoWorkSheet.h"
#include "app/winCustomSettings.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/gui/gwObjPosition.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/gui/winSettings.h"
#include "framework_types/pages/gw123Align.h"
#include "framework_types/pages/gw3DComparison.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "framework_types/pages/gwNote.h"
#include "framework_types/pages/gwSection.h"
#include "framework_types/pages/treeImg.h"
#include "framework_types/pages/winWizard.h"
#include "platform/os/osFile.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

using NUX::ulong32;
using NUX::wstring;
using NUX::SYSTEM::engineBase;
using NUX::SYSTEM::INPUT::inputEvent;

namespace {

constexpr int notBuiltText = 8900;
constexpr int missingFileText = 8901;
constexpr int unknownExtensionText = 8902;
constexpr int readyText = 8903;
constexpr int failureText = 3;
constexpr int closeQuestionText = 8, closeWorkFilesText = 494, continueText = 479;
constexpr int pageMissingText = 8904, localAxesMissingText = 8905, newCaseMissingText = 8906;
constexpr int localAxesQuestionText = 336, noCaseFileText = 664, surgeryText = 199, doctorText = 200,
              patientText = 201;
const char16_t buildText[] = u"Build 1.000.000.0100";

bool in(ulong32 s, std::initializer_list<ulong32> list) { return std::find(list.begin(), list.end(), s) != list.end(); }

// State list A: the states in which the view commands work.
const std::set<ulong32>& stateListA()
{
    static const std::set<ulong32> a{0,    4,    5,    6,    8,    9,    10,   20,   21,   22,   23,   24,
                                     40,   103,  104,  106,  110,  111,  112,  501,  502,  503,  504,  505,
                                     506,  507,  508,  509,  1087, 1091, 1093, 1096, 1098, 1300, 1301, 1302,
                                     1303, 1401, 1501, 1601, 1700, 1701, 1901, 100088, 100089, 100090};
    return a;
}

const std::vector<std::string>& viewItemNames()
{
    static const std::vector<std::string> names{"gFrontView", "gRearView", "gRightView",
                                                "gLeftView",  "gTopView",  "gBottomView"};
    return names;
}

const NUX::GUI::widget* sourceOf(const inputEvent* event)
{
    // The source is taken as a widget address without a check, so this may be used only for events
    // that a widget raised. A null event gives null.
    return event != nullptr ? reinterpret_cast<const NUX::GUI::widget*>(event->source) : nullptr;
}

// Items hidden for the whole run (they keep their rules).
const std::vector<std::string>& hiddenItems()
{
    static const std::vector<std::string> names{
        "gButtongroupLocalOrigo",  "gItemLocalOrigoGuess",
        "gItemLocalOrigoPosition", "gItemLocalOrigoSwitch", "gButtongroupSculpt", "gSeparator10"};
    return names;
}

// Every widget of gui.nui the window keeps, in lookup order.
const std::vector<std::string>& keptWidgets()
{
    // widgetsInit fills items_ from this list, so item() finds a command only when its name stands
    // here.
    static const std::vector<std::string> names{
        "gTabPanel", "gTab", "gToolbar2", "gExit", "gToolbar", "gToolbarAnalisys", "gItemNew", "gItemOpen",
        "gItemSave", "gItemSaveAs", "gButtongroupExport", "gItemExportSTL", "gItemExportOrtho", "gItemExportOrthotab",
        "gSeparator1", "gSeparator2", "gButtongroupLocalOrigo", "gItemLocalOrigoGuess", "gItemLocalOrigoPosition",
        "gItemLocalOrigoSwitch", "gItemArticulator", "gSeparator10", "gItemVirtualBase", "gButtongroupSculpt",
        "gItemSculptArch", "gItemSculptClearAligner", "gItemSculptBracketTemplate", "gItemSculptJigTemplate",
        "gItemSculptFace", "gItemSculptTooth", "gSeparator11", "gItem3DComparison", "gItemNote",
        "gItemOcclusionInspection", "gItemMotion", "gItemSection", "gItemMeasures", "gItemArcMeasures",
        "gItemGlobalMeasures", "gToolbarView", "gGrid", "gButtongroup6View", "g6View", "g2D6View", "gFrontView",
        "gRearView", "gRightView", "gLeftView", "gTopView", "gBottomView", "gOpenMouth", "gCloseMouth", "gShowUp",
        "gShowDown", "gShowUpDown"};
    return names;
}

// Binds a button group's choice (the item chosen is the event's source).
template <auto Member, typename C>
void bindSelection(NUX::GUI::widget* w, C* object)
{
    // A widget that was not found is passed over, so callers can hand in the result of a lookup
    // directly.
    if (w == nullptr)
        return;
    NUX::SYSTEM::INPUT::inputEventDelegate d(object, NUX::SYSTEM::stubOf<Member>);
    w->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, d);
}

// The index of the group entry an event names (its source), else the
// group's selected entry.
int chosenEntry(const NUX::GUI::widget* group, const inputEvent* event)
{
    // A null group or a widget of another kind gives -1, which the callers treat as nothing
    // chosen.
    const auto* list = dynamic_cast<const NUX::GUI::combobox*>(group);
    if (list == nullptr)
        return -1;
    if (const NUX::GUI::widget* source = sourceOf(event))
        for (int i = 0; i < list->getWidgetsCount(); ++i)
            if (list->getWidget(i) == source)
                return i;
    return list->getSelected();
}

// The section state of the case: what Next keeps goes back into the scanned
// model set's sections.
class caseSection : public NUX::COMMON::gwWizardContainerSection {
public:
    caseSection(win1& owner) : gwWizardContainerSection(&owner, "win1Section", nullptr), owner_(owner) {}
    void endNext() override
    {
        // onSection copies the same list from model set 0 into the page, so sections kept here
        // come back at the next opening.
        orthoWorkSheet* sheet = owner_.getApp()->getOrthoWorkSheet();
        if (!sheet->modelSets.empty() && getPage() != nullptr)
            sheet->orthoSet(0)->sections = getPage()->sections;
    }

private:
    win1& owner_;
};

// The note state: Next keeps the lines typed as the case's note.
class caseNote : public NUX::COMMON::gwWizardContainerNote {
public:
    caseNote(win1& owner) : gwWizardContainerNote(&owner, "win1Note", nullptr), owner_(owner) {}
    void endNext() override
    {
        // onNote fills the page from this same field, so the text kept here is what the next
        // opening shows.
        if (getPage() != nullptr)
            owner_.getApp()->getOrthoWorkSheet()->note = getPage()->getNote();
    }

private:
    win1& owner_;
};

} // namespace

// ---- enabling rules

const std::vector<std::string>& ruledCommandItems()
{
    static const std::vector<std::string> names{
        "gItemNew", "gItemOpen", "gGrid", "gItemSave", "gItemSaveAs", "gButtongroupExport", "gItemExportSTL", "gItemExportOrtho",
        "gItemExportOrthotab", "gItemArticulator", "gItemNote", "gItem3DComparison", "gItemVirtualBase",
        "gButtongroupLocalOrigo", "gItemLocalOrigoGuess", "gItemLocalOrigoPosition", "gItemLocalOrigoSwitch",
        "gButtongroupSculpt", "gItemSculptClearAligner", "gItemSculptBracketTemplate", "gItemSculptFace",
        "gItemSculptJigTemplate", "gItemOcclusionInspection", "gItemMotion", "gItemMeasures",
        "gItemGlobalMeasures", "gItemArcMeasures", "gItemSection", "g6View", "g2D6View", "gShowUp", "gShowDown",
        "gShowUpDown", "gOpenMouth", "gCloseMouth", "gFrontView", "gRearView", "gRightView", "gLeftView",
        "gTopView", "gBottomView"};
    return names;
}

std::string pageOfCommand(const std::string& item)
{
    // The values are page states written as text. A command not in the map needs no page and gives
    // an empty string. "face" is not a number, so the callers that parse or compare it find no
    // page for it.
    static const std::map<std::string, std::string> pages{
        {"gItemArticulator", "40"},         {"gItemNote", "1200"},        {"gItem3DComparison", "1900"},
        {"gItemSculptClearAligner", "1401"}, {"gItemSculptBracketTemplate", "1501"},
        {"gItemSculptJigTemplate", "1601"}, {"gItemSculptFace", "face"},  {"gItemOcclusionInspection", "6"},
        {"gItemMotion", "10"},              {"gItemMeasures", "8"},       {"gItemGlobalMeasures", "1093"},
        {"gItemArcMeasures", "9"},          {"gItemSection", "1091"},     {"g6View", "30"},
        {"g2D6View", "1086"},               {"gItemNew", "1800"},         {"gItemVirtualBase", "20"}};
    auto it = pages.find(item);
    return it == pages.end() ? std::string() : it->second;
}

bool commandEnabled(const std::string& item, ulong32 state, bool busy, bool playing, bool stagesChosen,
                    bool pageExists)
{
    // Playback may itself count as busy. With busy and playing both true this is still true, so
    // the arch and view commands stay usable while the animation runs.
    const bool free = !busy || playing;
    const std::set<ulong32>& a = stateListA();
    const bool inA = a.count(state) != 0;
    if (item == "gItemOpen")
        return !busy && in(state, {0, 1000});
    // New leads to the work-type choice.
    if (item == "gItemNew")
        return pageExists && !busy && in(state, {0, 1000});
    if (item == "gGrid")
        return !busy && in(state, {0, 110, 111});
    // Saving and exporting need the open case of the work page.
    if (item == "gItemSave" || item == "gItemSaveAs" || item == "gButtongroupExport" || item == "gItemExportSTL" ||
        item == "gItemExportOrtho" || item == "gItemExportOrthotab")
        return !busy && state == 0;
    if (item == "gItemArticulator")
        return pageExists && !busy && state == 0 && !stagesChosen;
    if (item == "gItemNote" || item == "gItem3DComparison" || item == "gItemSculptClearAligner" ||
        item == "gItemSculptBracketTemplate" || item == "gItemSculptJigTemplate" || item == "gItemSculptFace" ||
        item == "gItemOcclusionInspection" || item == "gItemMotion" || item == "gItemMeasures" ||
        item == "gItemGlobalMeasures" || item == "gItemArcMeasures" || item == "gItemSection" ||
        item == "gItemVirtualBase")
        return pageExists && !busy && state == 0;
    if (item == "g6View" || item == "g2D6View")
        return pageExists && !busy && in(state, {0, 30, 1086});
    if (item == "gShowUp" || item == "gShowDown" || item == "gShowUpDown")
        return free && in(state, {0, 6, 10, 23, 24, 40, 110, 111, 503, 504, 505, 507, 508, 509, 1087, 1091, 1093,
                                  1098, 100088, 100089});
    // The busy test applies to state 0 alone; in the listed states the answer is true even while
    // something is busy.
    if (item == "gOpenMouth" || item == "gCloseMouth")
        return (free && state == 0) ||
               in(state, {6, 10, 24, 110, 111, 503, 504, 505, 507, 508, 509, 1087, 100088, 100089});
    // The view commands follow list A less five of its states: state 21 is in the list, yet the
    // answer there is false.
    if (std::find(viewItemNames().begin(), viewItemNames().end(), item) != viewItemNames().end())
        return free && inA && !in(state, {21, 22, 40, 110, 111});
    // Local origin and sculpt groups: off for good.
    return false;
}

// ---- open mouth

openMouthMatrices openMouthFor(float upperHeight, float lowerHeight)
{
    using M = NUX::MATH::matrix4<float>;
    using P = NUX::MATH::point3<float>;
    // The taller arch decides the gap for both. Heights 10 and 7 give h 10 and apart 12.5, so the
    // matrices shift by 12.5 in opposite directions along z, and the upper one also makes a half
    // turn about the x axis.
    const float h = std::max(upperHeight, lowerHeight);
    const float apart = (h + 15.0f) / 2.0f;
    M turn;
    turn.setRotateDeg(180.0f, P(-1.0f, 0.0f, 0.0f));
    return {turn * M::translation(P(0.0f, 0.0f, -apart)), M::translation(P(0.0f, 0.0f, apart))};
}

winInterface::CAM_VIEW_MODE cameraViewOf(int itemValue)
{
    // The number is the value carried by the clicked item. 4 has no case of its own and, like
    // other unlisted values, gives the front view.
    switch (itemValue) {
    case 0: return winInterface::CAM_VIEW_TOP;
    case 1: return winInterface::CAM_VIEW_BOTTOM;
    case 2: return winInterface::CAM_VIEW_RIGHT;
    case 3: return winInterface::CAM_VIEW_LEFT;
    case 5: return winInterface::CAM_VIEW_BACK;
    default: return winInterface::CAM_VIEW_FRONT;
    }
}

// ---- start page

gwReady::gwReady(win1& owner) : gwAppWindowInterface(&owner, nullptr, CAM_MODE_FIXED), owner_(owner) {}

bool gwReady::init()
{
    if (!gwAppWindowInterface::init())
        return false;
    return true;
}

bool gwReady::widgetsInit()
{
    // Bound before the base builds its widgets, so the condition already has a value by then.
    bindStateCondition();
    return gwAppWindowInterface::widgetsInit();
}

void gwReady::bindStateCondition()
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager == nullptr)
        return;
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    readyCondition_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
    readyCondition_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
        this, NUX::SYSTEM::stubOf<&gwReady::isReadyState>, NUX::SYSTEM::toArgument(&readyCondition_)));
    // The first value is worked out at once instead of at the next change of state.
    readyCondition_.setDirty();
    readyCondition_.evaluate();
}

void gwReady::isReadyState(engineBase<bool>* condition)
{
    applicationInterface* app = frameworkApplication();
    const ulong32 s = app != nullptr && app->stateManager != nullptr ? app->stateManager->currentState.cV() : 0;
    condition->setValue(s == appState::ready || s == appState::readyAgain);
}

// win1::update calls this on each pass, and it works in two halves. First it collects the result
// of an opening that has ended, then it takes up a startup path if one is waiting and nothing is
// being opened.
void gwReady::draw()
{
    gwAppWindowInterface::draw();
    // pending_ is cleared before finishing, so the result of one opening is handled once, here or
    // in waitOpening.
    if (pending_ && !isOpening()) {
        pending_ = false;
        finishOpening();
    }
    if (owner_.startupPath.empty() || isOpening())
        return;
    // The path is taken here, before the worker starts: it opens once.
    path_ = owner_.startupPath;
    owner_.startupPath.clear();
    // Existence is tested before the extension, so a path that leads nowhere is reported as a
    // missing file whatever its ending.
    if (!NUX::OS::fileExists(path_)) {
        owner_.report(missingFileText, u" " + path_);
        std::printf("gwReady: %s does not exist\n", NUX::OS::toUtf8(path_).c_str());
        owner_.startupResult = -1;
        path_.clear();
        return;
    }
    if (!isCaseFile(path_)) {
        owner_.report(unknownExtensionText, u" " + path_);
        owner_.startupResult = -1;
        path_.clear();
        return;
    }
    // The isOpening test above has ruled out a running job, so the former opener can be replaced
    // here.
    opener_ = std::make_unique<startupCaseOpener>(*owner_.getApp()->getOrthoWorkSheet());
    pending_ = opener_->start(path_);
}

bool gwReady::waitOpening()
{
    // Nothing has been started yet, so there is nothing to wait for and the answer is false.
    if (!opener_)
        return false;
    const bool opened = opener_->wait();
    // The wait may end before the next draw. The result is then taken here, and clearing pending_
    // keeps draw from taking it a second time.
    if (pending_) {
        pending_ = false;
        finishOpening();
    }
    return opened;
}

void gwReady::finishOpening()
{
    const bool opened = opener_ && opener_->wait();
    // The opener has reported on the status line and shown its message.
    owner_.startupResult = opened ? 1 : -1;
    path_.clear();
}

// ---- case view

gwCaseView::gwCaseView(win1& owner) : gwAppWindowInterface(&owner, nullptr, CAM_MODE_TRACKBALL), owner_(owner) {}

bool gwCaseView::init() { return gwAppWindowInterface::init(); }

bool gwCaseView::widgetsInit()
{
    setSceneView(owner_.getSceneView());
    if (!scene.init(this, 0))
        return false;
    return gwAppWindowInterface::widgetsInit();
}

void gwCaseView::rebuild()
{
    using NUX::COMMON::displaySG;
    // Cleared before the tests below, so without a model set the view ends up empty instead of
    // keeping the former case.
    scene.clear();
    orthoWorkSheet* sheet = owner_.getApp()->getOrthoWorkSheet();
    modelSet* set = sheet->getCurrentModelSet();
    if (set == nullptr)
        return;
    const ulong32 shown = sheet->shownArches.cV();
    const workSheet::CROWN_SET jaws[2] = {workSheet::UPPER_CROWN, workSheet::LOWER_CROWN};
    bool any = false;
    for (unsigned jaw = 0; jaw < 2; ++jaw) {
        // shownArches is 0 for the upper arch, 1 for the lower and 2 for both. With 1, jaw 0 is
        // skipped and jaw 1 is added.
        if (shown != 2 && shown != jaw)
            continue;
        NUX::MESH::EDITING::editMeshNode& mesh = set->getMesh(jaw, true);
        if (mesh.fn() == 0)
            continue;
        // The add call stands left of the || so that it still runs once any is true. The other way
        // round, the second arch would not be added.
        any = scene.addModelFromMesh(displaySG::MESH_CROWN, jaws[jaw], 0, &mesh, 0, 0) || any;
    }
    // The rotation centre is set only when something was added, as an empty scene gives nothing to
    // turn about.
    if (any)
        scene.changeRotationCenter(0, 0, this);
}

// ---- main window

std::map<int, std::vector<win1::initStepFactory>>& win1::stepFactories()
{
    // A static inside the function exists from its first use, so pages can register before a
    // window exists and whatever the order in which other static objects are built.
    static std::map<int, std::vector<initStepFactory>> factories;
    return factories;
}

void win1::registerInitStep(int step, initStepFactory factory)
{
    // The limits match the loop in widgetsInit, which runs steps 0 to 24. A step outside them or
    // an empty factory is ignored, and a factory added after that loop has run is not called for
    // this window.
    if (step >= 0 && step <= 24 && factory)
        stepFactories()[step].push_back(std::move(factory));
}

// For step 20 this also brings back the built-in work page, which runInitStep makes when no
// factory is registered there.
void win1::clearInitStep(int step) { stepFactories().erase(step); }

win1::win1(application* app, const wstring& path)
    : winMainInterface(app, true, true, app != nullptr ? wstring(app->getCaption()) : wstring(u"kestrel")),
      app_(app), setup_(std::make_unique<gSetup>())
{
    // Double quotes are dropped wherever they stand, as a path from a command line may come
    // wrapped in them; left in, they would make the file test in gwReady::draw fail.
    for (char16_t c : path)
        if (c != u'"')
            startupPath.push_back(c);
    if (app_ != nullptr) {
        app_->mainWindow = this;
        app_->getOrthoWorkSheet()->window = this;
    }
}

win1::~win1()
{
    // The progress sink holds a delegate to this window and belongs to the state manager, so it is
    // emptied first; a later report would otherwise call into a destroyed window.
    if (app_ != nullptr && app_->stateManager != nullptr)
        app_->stateManager->progress.progressDelegate = {};
    // The pointers are cleared only while they name this window, so a window that has taken its
    // place stays registered.
    if (app_ != nullptr && app_->getOrthoWorkSheet()->window == this)
        app_->getOrthoWorkSheet()->window = nullptr;
    if (app_ != nullptr && app_->mainWindow == this)
        app_->mainWindow = nullptr;
    // These three are destroyed while the rest of the window still stands. newCase_, for one,
    // reports through a function that holds this window.
    ready_.reset();
    saveJob_.reset();
    newCase_.reset();
}

bool win1::init()
{
    // A second call does nothing and counts as success, so the pages are not built twice.
    if (isWidgetsInitialised())
        return true;
    const auto start = std::chrono::steady_clock::now();
    if (!winMainInterface::init()) {
        std::puts("win1::init failed");
        return false;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("win1::widgetsInit done in %.1f ms\n", ms);
    // Workers report their progress through the state manager's sink; the
    // status bar's progress bar shows it.
    if (app_ != nullptr && app_->stateManager != nullptr) {
        NUX::SYSTEM::callBack& sink = app_->stateManager->progress;
        sink.progressDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&win1::onCallBack>));
        // Workers write the progress while the window reads it, hence the synchronised access.
        sink.setAccessMode(NUX::SYSTEM::callBack::ACCESS_SYNCHRONISED);
    }
    if (progress_ != nullptr) {
        // The same range to which onCallBack clamps the value.
        progress_->valueMin = 0.0f;
        progress_->valueMax = 100.0f;
    }
    setProjection(CAM_PROJECTION_PERSPECTIVE);
    // The window covers the screen from its top left corner (where there is
    // a screen; without one it keeps the size it was given).
    int screenWidth = 0, screenHeight = 0;
    if (NUX::GUI::getScreenSize(screenWidth, screenHeight)) {
        setPosition(0, 0);
        setSize(static_cast<float>(screenWidth), static_cast<float>(screenHeight));
    }
    setWindowShowMode(SHOW_NORMAL);
    // The splash screen shown while the program started goes now that the
    // window is built.
    if (app_ != nullptr)
        if (auto* splash = dynamic_cast<winSplashscreen*>(app_->getSplashScreen())) {
            bool keep = false;
            splash->windowIsClosing(keep);
            splash->refresh();
            app_->setSplashScreen(nullptr);
        }
    refresh();
    std::puts("init finish");
    return true;
}

NUX::GUI::item* win1::item(const std::string& name) const
{
    // Gives null for an unknown name and also for a kept widget that is not an item, such as a
    // panel or a tool bar.
    auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
}

bool win1::widgetsInit()
{
    // The order below matters. The layout is loaded before widgets are looked up, tool boxes and
    // pages are made before the commands are bound, and the rules come after the pages they ask
    // about. The ready text is reported last, when the status bar and the console can take it.
    std::puts("win1::widgetsInit() start");
    if (!winMainInterface::widgetsInit())
        return false;
    NUX::GUI::guiController* gui = getGui();
    if (!gui->openFromResource("gui", "nui", nullptr, "", true))
        return false;
    // Emptied before the lookups, so that reportMissing judges this load alone.
    missing_.clear();
    NUX::GUI::widget* mainPanel = findWidget(prefix() + "gMainPanel");
    NUX::GUI::widget* body = findWidget(prefix() + "gBody");
    progress_ = findWidget<NUX::GUI::progressbar>(prefix() + "gProgress");
    tabPanel_ = findWidget<NUX::GUI::panel>("gTabPanel");
    tab_ = findWidget<NUX::GUI::tab>("gTab");
    std::vector<NUX::GUI::widget*> kept;
    for (const std::string& name : keptWidgets()) {
        NUX::GUI::widget* w = findWidget(name);
        // Only real items enter the map; the panels, bars and groups in the list are still looked
        // up but are not reachable through item().
        if (auto* i = dynamic_cast<NUX::GUI::item*>(w))
            items_[name] = i;
        kept.push_back(w);
    }
    // This test must stay ahead of the lines below, which use tabPanel_ and tab_ without testing
    // them for null.
    if (!reportMissing("win1"))
        return false;
    // The command bars sit between the menu bar and the pages column.
    tabPanel_->connectBefore(mainPanel, body, true);

    // The button groups are drawn as tool-bar items.
    for (const char* name : {"gButtongroupExport", "gButtongroupLocalOrigo", "gButtongroupSculpt", "gButtongroup6View"})
        if (auto* group = dynamic_cast<NUX::GUI::buttongroup*>(lookUp(name)))
            group->setSkinAsItem(true);
    for (const std::string& name : hiddenItems())
        if (NUX::GUI::widget* w = lookUp(name))
            w->setVisible(false);
    if (tab_->getTabCount() > 0)
        tab_->select(0);

    // The tool boxes come before the init steps because pages made there can ask for them, as the
    // separation container does for the tooth chart.
    initToolboxes();

    // The start page, then the numbered steps.
    ready_ = std::make_unique<gwReady>(*this);
    registerPage(ready_.get());
    for (int step = 0; step <= 24; ++step) {
        const auto start = std::chrono::steady_clock::now();
        // The difference in size tells how many pages the step added: 5 before and 6 after are
        // recorded as 1.
        const std::size_t before = pageList_.size();
        runInitStep(step);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        steps_.push_back({step, pageList_.size() - before, ms});
        std::printf("win1::init %d done in %.3f ms\n", step, ms);
    }

    // Commands.
    bindClick<&win1::onItemNew>(item("gItemNew"), this);
    bindClick<&win1::onOpen>(item("gItemOpen"), this);
    bindClick<&win1::onSave>(item("gItemSave"), this);
    bindClick<&win1::onSaveAs>(item("gItemSaveAs"), this);
    bindSelection<&win1::onExportGroup>(lookUp("gButtongroupExport"), this);
    bindClick<&win1::onExit>(item("gExit"), this);
    for (const std::string& name : viewItemNames())
        bindClick<&win1::onViewItem>(item(name), this);
    for (const char* name : {"gShowUp", "gShowDown", "gShowUpDown"})
        bindClick<&win1::onShowArch>(item(name), this);
    for (const char* name : {"gOpenMouth", "gCloseMouth"})
        bindClick<&win1::onOpenCloseMouth>(item(name), this);
    bindClick<&win1::onGrid>(item("gGrid"), this);
    bindSelection<&win1::on6ViewGroup>(lookUp("gButtongroup6View"), this);
    bindClick<&win1::onSection>(item("gItemSection"), this);
    bindClick<&win1::onNote>(item("gItemNote"), this);
    bindClick<&win1::on3DComparison>(item("gItem3DComparison"), this);
    for (const char* name : {"gItemArticulator", "gItemOcclusionInspection", "gItemMotion", "gItemMeasures",
                             "gItemGlobalMeasures", "gItemArcMeasures", "gItemVirtualBase",
                             "gItemSculptClearAligner", "gItemSculptBracketTemplate", "gItemSculptJigTemplate",
                             "gItemSculptFace"})
        bindClick<&win1::onPageCommand>(item(name), this);

    // Must follow the init steps. The rules are evaluated as they are bound and depend on the
    // state, the busy flag and the animation, not on the page list, so a page registered later
    // would leave its command disabled until one of those changes.
    bindCommandConditions();
    installCustomSettings(*this);
    createFrameworkWindows();
    report(readyText, wstring());
    return true;
}

void win1::initToolboxes()
{
    // The framework's tool boxes: each stays hidden until a page gives it
    // the states it is shown in.
    NUX::GUI::guiController* gui = getGui();
    if (stumpsHolder.widgetInit(gui, app_))
        stumpsHolder.shown = false;
    toolboxHelp.widgetInit(gui, app_);
    // The tooth chart works on the case's work sheet, which is reached through the application, so
    // without one it is left out.
    if (app_ != nullptr)
        toolboxTeeth.widgetInit("application_win1_ToolboxTeeth_", gui, app_, app_->getOrthoWorkSheet());
    toolboxWorkflow.widgetInit(gui, app_);
    toolboxPlane.widgetInit(gui, app_);
    followToolboxes(appState::ready);
}

void win1::followToolboxes(ulong32 state)
{
    // Each tool box shows in the states a page gave it, and only then.
    toolboxHelp.followState(state);
    toolboxTeeth.followState(state);
    toolboxPlane.followState(state);
    if (NUX::GUI::guiController* gui = getGui())
        if (NUX::GUI::widget* workflow = gui->getWidget("gToolboxWorkflow_gWorkflowPanel")) {
            // A state that no page has added to visibleStates hides the panel. Visibility is
            // written only when it differs.
            const bool shown = toolboxWorkflow.visibleStates.count(state) != 0;
            if (workflow->isVisible() != shown)
                workflow->setVisible(shown);
        }
}

void win1::createFrameworkWindows()
{
    // Help > About, Tools > Language and Tools > Console: hosted windows of
    // this window, opened and closed from the menu.
    if (app_ == nullptr)
        return;
    // (No notice text of its own: the box shows the framework's, in the
    // current language.)
    aboutOwned_ = std::make_unique<winAbout>(app_, wstring(app_->getCaption()), wstring(buildText), wstring());
    aboutOwned_->setHost(this);
    setAboutWindow(aboutOwned_.get());
    languageOwned_ = std::make_unique<winLanguage>(app_);
    languageOwned_->setHost(this);
    setLanguageWindow(languageOwned_.get());
    consoleOwned_ = std::make_unique<winConsole>(app_, getConsole());
    consoleOwned_->setHost(this);
    setConsoleWindow(consoleOwned_.get());
    // Comes last, once the about, language and console windows have been set.
    updateCommandEnabling();
}

void win1::explainDisabledCommands()
{
    // A command whose page this build lacks stays disabled; its tool tip
    // says why after its own text.
    for (const rule& r : rules_) {
        const std::string page = pageOfCommand(r.item);
        NUX::GUI::item* i = item(r.item);
        if (page.empty() || i == nullptr)
            continue;
        char* end = nullptr;
        const unsigned long state = std::strtoul(page.c_str(), &end, 10);
        // A command is passed over when its whole page text is a number and a page has that state.
        // "1401" is parsed to its end, while for "face" the parser stops at the first letter and
        // the explanation follows.
        if (end != page.c_str() && *end == '\0' && pageOfState(ulong32(state)) != nullptr)
            continue;
        static const std::map<std::string, int> tips{
            {"gItemNew", 37},     {"gItem3DComparison", 832}, {"gItemNote", 469},       {"gItemArticulator", 407},
            {"gItemOcclusionInspection", 338}, {"gItemMotion", 858}, {"gItemMeasures", 339},
            {"gItemGlobalMeasures", 280}, {"gItemArcMeasures", 342}, {"gItemSection", 80}, {"g6View", 97},
            {"g2D6View", 750}};
        // (The hidden sculpt and local-origin items keep their joined texts.)
        const auto own = tips.find(r.item);
        if (own == tips.end())
            continue;
        const wstring why = text(r.item == "gItemNew" ? newCaseMissingText : pageMissingText);
        // The tip is built from the command's own text each time instead of being added to the
        // present one, so repeated calls do not pile up reasons.
        i->setToolTip(text(std::size_t(own->second)) + u"\n" + why);
    }
    // The work-type choice leads on to pages this build lacks: its Back and
    // Next stay off, saying why; Cancel goes back.
    if (chooseWork_ != nullptr) {
        const wstring why = text(newCaseMissingText);
        // State 1098 is the new case read from scans, which has no page.
        const bool fromScans = newCase_ != nullptr && chooseWork_->getMyNextState() == appState::chooseWorkNext;
        // The new case from scans is exempt: update() starts its job when the state is reached, so
        // Next must keep leading there although pageOfState finds nothing.
        if (pageOfState(chooseWork_->getMyNextState()) == nullptr && !fromScans) {
            chooseWork_->setMyNextState(gwWizardContainer::noState);
            if (chooseWork_->getNext() != nullptr)
                chooseWork_->getNext()->setToolTip(why);
        }
        if (pageOfState(chooseWork_->getMyPrevState()) == nullptr) {
            chooseWork_->setMyPrevState(gwWizardContainer::noState);
            if (chooseWork_->getPrev() != nullptr)
                chooseWork_->getPrev()->setToolTip(why);
        }
    }
}

void win1::runInitStep(int step)
{
    // Step 20: the work page of state 0.
    if (step == 20 && stepFactories().count(20) == 0) {
        // This page is made when no factory took the step. The setup tab gets the same pointer,
        // which is null when the window refused the page.
        auto* work = new gwWork(*this);
        work_ = adoptPage(work) ? work : nullptr;
        setup_->workPage = work_;
        return;
    }
    // Step 23: the setup tab and the workflow containers it creates.
    if (step == 23)
        setup_->init(*this);
    // Step 22: the work-type choice of a new case.
    if (step == 22) {
        // The unique_ptr keeps the page until registerPage accepts it, so a refused page is freed
        // at the end of the block. chooseWork_ merely refers to it, and newCase_ is made along
        // with it because update() needs both.
        auto choose = std::make_unique<gwWizardContainerOrthoChooseWork>(this);
        choose->setMyState(appState::chooseWorkPrev, appState::chooseWorkNext, appState::ready, appState::chooseWork);
        if (registerPage(choose.get())) {
            chooseWork_ = choose.get();
            ownedPages_.push_back(std::move(choose));
            newCase_ = std::make_unique<newCaseFromScans>(*app_, this, [this](const wstring& line) { report(line); });
        }
    }
    // The framework's pages.
    auto adopt = [this](auto* page, auto*& keep) {
        // adoptPage deletes a page it cannot register, so keep becomes null then instead of
        // pointing at a freed object.
        keep = adoptPage(page) ? page : nullptr;
    };
    switch (step) {
    case 2: {
        // The comparison and the alignment it hands over to come in later steps.
        auto* load = new gwWizardContainer3DComparisonLoad(this, &setup_->modelSet, nullptr, nullptr);
        adopt(load, comparisonLoad_);
        break;
    }
    case 3: {
        auto* comparison = new NUX::COMMON::gwWizardContainer3DComparison(this, "win1Comparison", nullptr);
        // The last argument is the page's own state, the one pageOfState looks for. The zeros lead
        // back to state 0, the work page.
        comparison->setMyState(0, 0, 0, appState::comparison);
        adopt(comparison, comparison_);
        break;
    }
    case 13: {
        // The section command sets the states again on every opening.
        auto* section = new caseSection(*this);
        section->setMyState(0, 0, 0, appState::section);
        adopt(static_cast<NUX::COMMON::gwWizardContainerSection*>(section), section_);
        break;
    }
    case 15: {
        auto* note = new caseNote(*this);
        note->setMyState(gwWizardContainer::noState, 0, 0, appState::note);
        adopt(static_cast<NUX::COMMON::gwWizardContainerNote*>(note), note_);
        break;
    }
    case 16: adopt(new gw6View(this, appState::sixViews), sixViews_); break;
    case 17: {
        auto* images = new gwWizardContainerImg(this, "win1Images", nullptr);
        images->setMyState(0, 0, 0, appState::sixViews2D);
        adopt(images, images_);
        break;
    }
    case 19: {
        auto* alignment = new gwWizardContainer123Align(this, "win1Alignment", nullptr);
        alignment->setMyState(0, 0, 0, appState::alignment);
        adopt(alignment, alignment_);
        // Both targets exist from here on: comparison_ came with step 3 and alignment_ with this
        // one. The load page was made in step 2 with null for both.
        if (comparisonLoad_ != nullptr)
            comparisonLoad_->setTargets(comparison_, alignment_);
        break;
    }
    default: break;
    }
    // Registered factories run after the built-in pages of the same step.
    auto it = stepFactories().find(step);
    if (it == stepFactories().end())
        return;
    for (const initStepFactory& make : it->second) {
        // A factory may return null to add nothing. A page it does return belongs to this window,
        // which keeps it in ownedPages_ or deletes it when it cannot be registered.
        gWinInterface* page = make(*this);
        if (page == nullptr)
            continue;
        if (registerPage(page))
            ownedPages_.emplace_back(page);
        else
            delete page;
    }
}

bool win1::adoptPage(gWinInterface* page)
{
    if (page == nullptr)
        return false;
    // The page is taken over in either case: kept on true and deleted on false, so a caller must
    // not use the pointer after a false result.
    if (!registerPage(page)) {
        delete page;
        return false;
    }
    ownedPages_.emplace_back(page);
    return true;
}

bool win1::registerPage(gWinInterface* page)
{
    if (page == nullptr)
        return false;
    // The parent handles are set before the page becomes a child window. This method takes no
    // ownership; callers store or free the page themselves. Pages enter pageList_ only once
    // accepted, and update, onNew and pageOfState walk that list.
    page->setParentHwnd(parentHwnd_);
    page->setParentHinstance(parentInstance_);
    if (!addChildWindow(page))
        return false;
    pageList_.push_back(page);
    return true;
}

void win1::bindCommandConditions()
{
    applicationStateManagerInterface* manager = app_ != nullptr ? app_->stateManager : nullptr;
    if (manager == nullptr)
        return;
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    for (const std::string& name : ruledCommandItems()) {
        NUX::GUI::widget* w = lookUp(name);
        if (w == nullptr)
            continue;
        // The value lives on the heap so that its address stays the same when rules_ grows. The
        // widget's enabled flag, the delegate and evaluateRule all rely on that address.
        rule r{name, std::make_unique<engineBase<bool>>()};
        engineBase<bool>* value = r.value.get();
        value->addEntry("CURRENT_STATE", static_cast<link*>(&manager->currentState));
        value->addEntry("BUSY", static_cast<link*>(&manager->busy));
        value->addEntry("PLAY_ANIMATION_STARTED", static_cast<link*>(&manager->animationPlaying));
        value->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&win1::evaluateRule>, NUX::SYSTEM::toArgument(value)));
        w->enabled.connect(value, true);
        // The rule must be in rules_ before it is evaluated, because evaluateRule searches the
        // list for it and would otherwise answer false.
        rules_.push_back(std::move(r));
        value->setDirty();
        value->evaluate();
    }
    setup_->bindConditions();
}

gWinInterface* win1::pageOfState(ulong32 state) const
{
    // Two kinds of page carry a state: wizard containers and the six-view page, which has a field
    // of its own. The first match in order of registration is taken, and null means that no page
    // answers to the state.
    for (gWinInterface* p : pageList_) {
        if (auto* c = dynamic_cast<gwWizardContainer*>(p); c != nullptr && c->getMyState() == state)
            return p;
        if (auto* six = dynamic_cast<gw6View*>(p); six != nullptr && six->myState == state)
            return p;
    }
    return nullptr;
}

void win1::evaluateRule(engineBase<bool>* value)
{
    applicationStateManagerInterface* manager = app_->stateManager;
    // The delegate passes just the value, so the command it belongs to is found by comparing
    // addresses.
    for (const rule& r : rules_) {
        if (r.value.get() != value)
            continue;
        // Stays true for commands without a page, which then depend on state, busy flag and
        // playback alone.
        bool pageExists = true;
        const std::string page = pageOfCommand(r.item);
        if (!page.empty()) {
            char* end = nullptr;
            const unsigned long state = std::strtoul(page.c_str(), &end, 10);
            pageExists = end != page.c_str() && *end == '\0' && pageOfState(ulong32(state)) != nullptr;
        }
        value->setValue(commandEnabled(r.item, manager->currentState.cV(), manager->busy.cV(),
                                       manager->animationPlaying.cV(), false, pageExists));
        return;
    }
    // A value that belongs to no rule leaves its command disabled.
    value->setValue(false);
}

void win1::setGuiLanguage()
{
    winMainInterface::setGuiLanguage();
    setup_->setGuiLanguage();
    // The case box's stage line is made of the stage lists' captions.
    if (work_ != nullptr)
        work_->updateStageCaption();
    // Captions joined from two entries: the sculpt and local-origin tools.
    const struct {
        const char* item;
        int first, second;
    } joined[] = {{"gItemSculptArch", 372, 100},        {"gItemSculptClearAligner", 372, 383},
                  {"gItemSculptBracketTemplate", 372, 801}, {"gItemSculptJigTemplate", 372, 796},
                  {"gItemSculptFace", 372, 851},        {"gItemSculptTooth", 372, 63},
                  {"gItemLocalOrigoGuess", 335, 589},   {"gItemLocalOrigoPosition", 335, 590}};
    // Both texts are fetched again in the current language and joined as "first - second". Items
    // that were not found are skipped.
    for (const auto& j : joined)
        if (NUX::GUI::item* i = item(j.item)) {
            const wstring t = text(j.first) + u" - " + text(j.second);
            i->setToolTip(t);
            i->setCaption(t, true);
        }
    // The selected tab is chosen again; a negative index means none is selected, and the first tab
    // is taken then.
    if (tab_ != nullptr)
        tab_->select(tab_->selectedTab.cV() < 0 ? 0 : tab_->selectedTab.cV());
    // The explanations are made of translated texts, so they have to be built again at each change
    // of language.
    explainDisabledCommands();
    // The report line in the new language (the console keeps what it showed).
    if (reportNumber_ >= 0 && status_ != nullptr)
        status_->setCaption(text(reportNumber_) + reportTail_, true);
}

bool win1::update()
{
    // What follows is one polling pass. Changes of state, arches and mouth are handled first, then
    // the pages draw, and visibility is settled last from what the pages show by then. Commands
    // that change shown arches or the mouth call update() themselves, so that the window follows
    // at once.
    const bool result = winMainInterface::update();
    if (setup_)
        setup_->fitTabToControls();
    if (app_ != nullptr) {
        orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
        // Entering the work page (a case was opened) shows the case anew.
        const NUX::ulong32 state = app_->stateManager->currentState.cV();
        // True for one pass only, when the work state is reached from another, because seenState_
        // is brought up to date a few lines below.
        const bool enteredWork = state == appState::work && seenState_ != appState::work;
        // Entering this state starts the new case from the chosen scans, once per entry. If the
        // job cannot be started, the window goes to the choice page's Cancel state so that it does
        // not stay in a state without a page.
        if (state == appState::chooseWorkNext && seenState_ != state && newCase_ != nullptr && chooseWork_ != nullptr)
            if (!newCase_->isRunning() && !newCase_->start(chooseWork_->lastChoice(), chooseWork_->getMyCancelState()))
                app_->stateManager->changeTo(chooseWork_->getMyCancelState());
        // Must come after both tests above, which compare against the former state.
        seenState_ = state;
        // Entering the work page forces a rebuild even when the shown arches are the same, since
        // the case behind them may be another.
        if (sheet->shownArches.cV() != seenShownArches_ || enteredWork) {
            seenShownArches_ = sheet->shownArches.cV();
            onShownArchChanged();
            if (caseView_ != nullptr)
                caseView_->rebuild();
        }
        // The buttons follow the flag itself, so they are right whoever changed it.
        if (int(sheet->mouthOpen.cV()) != seenMouth_) {
            seenMouth_ = int(sheet->mouthOpen.cV());
            onMouthStateChanged();
        }
    }
    if (ready_)
        ready_->draw();
    if (work_ != nullptr)
        work_->draw();
    if (sixViews_ != nullptr)
        sixViews_->followState();
    if (app_ != nullptr) {
        // Read again, because the new-case start above may have changed the state since the first
        // read.
        const ulong32 state = app_->stateManager->currentState.cV();
        if (state != seenToolboxState_) {
            seenToolboxState_ = state;
            followToolboxes(state);
        }
        // The work page's scene is not drawn under a page that draws the
        // case itself (a section, a comparison, an alignment, a preview).
        if (work_ != nullptr) {
            // A visible page counts as drawing the case when it is one of three container kinds or
            // when a child page is a scene display, or an object-position page with a scene view.
            bool ownScene = false;
            for (gWinInterface* page : pageList_) {
                // The qualified call asks the widget's own visibility and goes past overrides in
                // the page classes.
                if (page == work_ || !page->NUX::GUI::widget::isVisible())
                    continue;
                if (dynamic_cast<gwWizardContainer123Align*>(page) != nullptr ||
                    dynamic_cast<gwWizardContainerOrthoChooseWork*>(page) != nullptr ||
                    dynamic_cast<gwWizardContainerArticulator*>(page) != nullptr)
                    ownScene = true;
                if (const auto* pages = page->getvChild())
                    for (const gwAppWindowInterface* p : *pages)
                        ownScene = ownScene || dynamic_cast<const NUX::COMMON::gwDisplaySG*>(p) != nullptr ||
                                   (dynamic_cast<const gwObjPosition*>(p) != nullptr && p->getSceneView() != nullptr);
            }
            // The flag should be the opposite of ownScene, so equal values mean it has to change:
            // a drawn scene (true) under a page with its own (true) becomes false. Otherwise
            // nothing is written.
            if (work_->scene.scene.root().flag.cV() == ownScene)
                work_->scene.scene.root().flag = !ownScene;
        }
        // A case opened or switched while the grid is shown: it moves under it.
        const NUX::GUI::sceneView* view = getSceneView();
        if (texteditGridVisible_ &&
            (state != seenGridState_ || (view != nullptr && (view->yaw != gridYaw_ || view->pitch != gridPitch_))))
            placeGrid();
        // The grid has its own record of the state because seenState_ has already been overwritten
        // in this pass.
        seenGridState_ = state;
    }
    // The pages column shows only while a page of the current state is in it;
    // otherwise the 3D view takes the whole width.
    if (pages_ != nullptr) {
        // The start page, the case view and the work page do not count, as they need no room in
        // the column.
        bool anyShown = false;
        for (gWinInterface* page : pageList_)
            if (page != ready_.get() && page != caseView_ && page != work_ && page->NUX::GUI::widget::isVisible())
                anyShown = true;
        if (pages_->isVisible() != anyShown)
            pages_->setVisible(anyShown);
    }
    return result;
}

void win1::onNew()
{
    // The pages are reset before the setup tab and the case view, and the camera goes back to the
    // front last.
    for (gWinInterface* page : pageList_)
        page->onNew();
    setup_->onNew();
    if (caseView_ != nullptr)
        caseView_->scene.clear();
    setTrackBallReset();
    setView(CAM_VIEW_FRONT, false);
}

void win1::windowIsClosing(bool& cancel)
{
    const wstring question = text(closeQuestionText) + u"\n" + text(closeWorkFilesText) + u"\n" + text(continueText);
    const int answer =
        NUX::SYSTEM::winBase::messageBox(wstring(app_->getCaption()), question,
                                         NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION);
    // An answer other than Yes, such as closing the box, keeps the window open. The work files are
    // deleted only after this point, so a cancelled close leaves them in place.
    if (answer != NUX::GUI::MB::IDYES) {
        cancel = true;
        return;
    }
    app_->deleteWorkFiles();
}

void win1::onExit(const inputEvent*) { closeWindow(); }

int win1::getGuiTopHeight()
{
    NUX::GUI::guiController* gui = getGui();
    const NUX::GUI::widget* menuBar = gui != nullptr ? gui->getWidget("win_gMenuBar") : nullptr;
    // A part that does not exist counts as zero: a tab panel of 90 and a menu bar of 24 give 114,
    // and the menu bar alone gives 24.
    const float height = (tabPanel_ != nullptr ? tabPanel_->getHeight() : 0.0f) +
                         (menuBar != nullptr ? menuBar->getHeight() : 0.0f);
    return static_cast<int>(height);
}

int win1::getGuiBottomHeight() { return status_ != nullptr ? static_cast<int>(status_->getHeight()) : 0; }

void win1::enableWindow(bool enabled)
{
    if (NUX::GUI::guiController* gui = getGui())
        if (NUX::GUI::widget* w = gui->getWidget(prefix() + "gMainPanel"))
            w->setEnabled(enabled);
}

void win1::report(int textNumber, const wstring& tail)
{
    // This call must come first. The overload for plain lines resets the number and the tail,
    // which are then set again so that setGuiLanguage can show the line in another language.
    report(text(textNumber) + tail);
    reportNumber_ = textNumber;
    reportTail_ = tail;
}

void win1::report(const wstring& line)
{
    // -1 marks a line without a text number, which a change of language leaves as it is.
    reportNumber_ = -1;
    reportTail_.clear();
    if (status_ != nullptr)
        status_->setCaption(line, true);
    // The console keeps every line the status bar showed.
    if (console* lines = getConsole())
        lines->print(line);
}

void win1::caseOpened(const wstring& path, bool opened, const wstring& message)
{
    if (opened) {
        report(60, u" " + path);
        return;
    }
    // The failure's text and its reasons on one line, then the file. The
    // reasons come from the readers and stay as they are.
    const wstring failure = text(failureText);
    // The message may already begin with the failure text. That part is cut off below because
    // report(failureText, ...) puts it back. With "Failed" and "Failed\nno teeth", line becomes "
    // no teeth" and the report reads "Failed no teeth" and the path.
    const bool ownText = message.empty() || message.compare(0, failure.size(), failure) == 0;
    wstring line = message.empty() ? wstring() : ownText ? message.substr(failure.size()) : message;
    for (char16_t& c : line)
        if (c == u'\n')
            c = u' ';
    // Reporting by number keeps the failure text translatable. A message that starts otherwise is
    // shown as one fixed line.
    if (ownText)
        report(failureText, line + u" " + path);
    else
        report(line + u" " + path);
}

wstring win1::getReport() const { return status_ != nullptr ? status_->getCaption() : wstring(); }

// ---- commands

void win1::onOpen(const inputEvent*)
{
    // The worker reads the chosen case aside and resets the application only
    // once it was read: a failed open keeps the case shown.
    app_->getOrthoWorkSheet()->startOpenCaseThread();
    resize(int(getWidth()), int(getHeight()));
}

void win1::onItemNew(const inputEvent*)
{
    resize(int(getWidth()), int(getHeight()));
    // The work-type choice of a new case; Cancel returns to where New was
    // clicked, with the open case as it was.
    if (chooseWork_ == nullptr)
        return;
    // Taken before the state changes. From the work page Cancel leads back there, and from
    // elsewhere to the start page.
    const ulong32 from = app_->stateManager->currentState.cV();
    chooseWork_->setMyCancelState(from == appState::work ? appState::work : appState::ready);
    app_->stateManager->changeTo(appState::chooseWork);
}

void win1::onViewItem(const inputEvent* event)
{
    const NUX::GUI::widget* w = sourceOf(event);
    if (w == nullptr)
        return;
    const CAM_VIEW_MODE mode = cameraViewOf(int(w->value.cV()));
    setView(mode, true);
    // The pages are turned along with the window, so a page opened over the case shows the same
    // side.
    for (gWinInterface* page : pageList_)
        page->setView(mode, true);
}

void win1::onShowArch(const inputEvent* event)
{
    const NUX::GUI::widget* w = sourceOf(event);
    if (w == nullptr)
        return;
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    // The item's value is the choice: 0 upper, 1 lower, 2 both. A single arch also closes the
    // mouth, as the open position is a view of both arches.
    const ulong32 shown = ulong32(w->value.cV());
    sheet->shownArches = shown;
    if (shown == 0 || shown == 1)
        sheet->mouthOpen = false;
    update();
}

void win1::onShownArchChanged()
{
    const ulong32 shown = app_->getOrthoWorkSheet()->shownArches.cV();
    // All three are cleared before one is marked, so exactly one stays selected. A value other
    // than 0 or 2 marks the lower arch.
    for (const char* name : {"gShowUp", "gShowDown", "gShowUpDown"})
        if (NUX::GUI::item* i = item(name))
            i->selected = false;
    const char* chosen = shown == 2 ? "gShowUpDown" : shown == 0 ? "gShowUp" : "gShowDown";
    if (NUX::GUI::item* i = item(chosen))
        i->selected = true;
}

void win1::onOpenCloseMouth(const inputEvent* event)
{
    const NUX::GUI::widget* w = sourceOf(event);
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    modelSet* scanned = sheet->modelSets.empty() ? nullptr : sheet->getOriginalModelSet();
    const ulong32 state = app_->stateManager->currentState.cV();
    // The matrices are worked out anew only for a scanned case without a virtual base and outside
    // state 24; otherwise the sets keep the ones they have.
    if (scanned != nullptr && !scanned->isVirtualBaseFlag() && state != 24) {
        modelSet* current = sheet->getCurrentModelSet();
        // Height along z, or 0 for an arch without faces or with an empty box, so that a case with
        // one arch opens by the height of that arch.
        auto height = [](NUX::MESH::EDITING::editMeshNode& m) {
            return m.fn() == 0 ? 0.0f : [&] { const auto b = m.computedBoundingBoxVert(true); return b.isEmpty() ? 0.0f : b.max.z - b.min.z; }();
        };
        const openMouthMatrices m = openMouthFor(height(current->getMesh(0, true)), height(current->getMesh(1, true)));
        // The heights come from the current set but the matrices go to every set, so changing the
        // stage with the mouth open keeps the arches in the same place.
        for (modelSet* set : sheet->modelSets) {
            set->setOpenMouthUpperTransform(m.upper);
            set->setOpenMouthLowerTransform(m.lower);
        }
    }
    // The button is recognised by its address. Both buttons show both arches; opening turns to the
    // top view and closing to the front.
    if (w == item("gOpenMouth")) {
        sheet->shownArches = 2u;
        setView(CAM_VIEW_TOP, false);
        sheet->mouthOpen = true;
    } else if (w == item("gCloseMouth")) {
        sheet->shownArches = 2u;
        setView(CAM_VIEW_FRONT, false);
        sheet->mouthOpen = false;
    }
    update();
}

void win1::onMouthStateChanged()
{
    // One flag drives both buttons, so exactly one of them is selected.
    const bool open = app_->getOrthoWorkSheet()->mouthOpen.cV();
    if (NUX::GUI::item* i = item("gOpenMouth"))
        i->selected = open;
    if (NUX::GUI::item* i = item("gCloseMouth"))
        i->selected = !open;
}

void win1::onGrid(const inputEvent*)
{
    NUX::GUI::item* grid = item("gGrid");
    const bool show = !grid->selected.cV();
    grid->selected = show;
    // Placed before it is made visible, so it does not appear at an old position first.
    if (show)
        placeGrid();
    setTexteditGridVisible(show);
}

void win1::placeGrid()
{
    // A millimetre grid behind the case as the view sees it: 5 mm squares
    // facing the camera, a little wider than the shown arches.
    using point = NUX::MATH::point3<float>;
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    // Starts as a null box that grows with both jaws of the current set, whichever arch is shown.
    // Jaws without faces or with an empty box are left out, and a box that stays null selects the
    // defaults below.
    NUX::MATH::axisAlignedBox3<float> box;
    box.setNull();
    if (!sheet->modelSets.empty())
        for (unsigned jaw = 0; jaw < 2; ++jaw) {
            NUX::MESH::EDITING::editMeshNode& mesh = sheet->getCurrentModelSet()->getMesh(jaw, true);
            if (mesh.fn() == 0)
                continue;
            const auto b = mesh.computedBoundingBoxVert(true);
            if (b.isEmpty())
                continue;
            box.add(point(b.min.x, b.min.y, b.min.z));
            box.add(point(b.max.x, b.max.y, b.max.z));
        }
    // Without a case the grid stands about the origin with a radius of 50. The lower limit of 1
    // keeps a tiny case from giving a grid too close to its centre.
    const point centre = box.isNull() ? point(0.0f, 0.0f, 0.0f) : box.getCenter();
    const float radius = box.isNull() ? 50.0f : std::max(box.getRadius(), 1.0f);
    // Towards the eye, as the 3D view orbits its centre.
    const NUX::GUI::sceneView* view = getSceneView();
    const float yaw = view != nullptr ? view->yaw : 0.0f, pitch = view != nullptr ? view->pitch : 0.0f;
    // Without a view both angles are 0, which gives (0, -1, 0): the eye is on the negative y side,
    // looking along y.
    const point toEye = view != nullptr ? view->eyeDirection()
                                        : point(std::sin(yaw) * std::cos(pitch), -std::cos(yaw) * std::cos(pitch), std::sin(pitch));
    // Looking almost straight along z, the cross product with the z axis would be close to zero
    // and could not be normalised, so the x axis is taken instead.
    point across = std::fabs(toEye.z) > 0.99f ? point(1.0f, 0.0f, 0.0f) : point(0.0f, 0.0f, 1.0f).cross(toEye);
    across = across.normalized();
    // Perpendicular to the other two directions, so the grid lies flat to the view.
    const point up = toEye.cross(across).normalized();
    constexpr float spacing = 5.0f;
    // Rounded up to whole squares: radius 40 needs 100 and stays 100, while radius 41 needs 102
    // and becomes 105.
    const float size = std::ceil((2.0f * radius + 20.0f) / spacing) * spacing;
    // The centre is pushed away from the eye by the radius and 2 more, so with radius 40 the grid
    // stands 42 behind the middle of the case.
    setGridPlacement(centre - toEye * (radius + 2.0f), size, spacing, across, up);
    // Kept so that update() can tell by plain comparison that the view has turned and place the
    // grid again.
    gridYaw_ = yaw;
    gridPitch_ = pitch;
}

void win1::on6ViewGroup(const inputEvent* event)
{
    // The six views toggle: clicked outside the work page they return to it.
    if (app_->stateManager->currentState.cV() != appState::work) {
        app_->stateManager->changeTo(appState::work);
        return;
    }
    // Entry 0 opens the six views and entry 1 the 2D images. Another index, such as -1 for no
    // choice, does nothing.
    const int chosen = chosenEntry(lookUp("gButtongroup6View"), event);
    if (chosen == 0)
        onSixViews();
    else if (chosen == 1)
        on2DSixViews();
}

// True means that the current set already has its local axes and the caller may go on. After the
// question the result is false even on Yes, because the state has then changed to the axes step
// and the caller must stop.
bool win1::localAxesReady()
{
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    modelSet* current = sheet->modelSets.empty() ? nullptr : sheet->getCurrentModelSet();
    if (current != nullptr && current->isLocalOrigoFlag())
        return true;
    const wstring caption(app_->getCaption());
    // The local-axes step (state 4) is not part of this build: a Yes could
    // only lead to a state no page shows, so the answer is an explanation.
    if (pageOfState(appState::localAxesGuess) == nullptr) {
        NUX::SYSTEM::winBase::messageBox(caption, text(localAxesMissingText),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return false;
    }
    // The second button is the default, so pressing Enter answers No.
    const int answer = NUX::SYSTEM::winBase::messageBox(caption, text(localAxesQuestionText),
                                                        NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION |
                                                            frameworkDialogs::defaultButton2);
    if (answer == NUX::GUI::MB::IDYES) {
        // The axes step starts with the upper arch alone and the mouth closed.
        sheet->shownArches = 0u;
        sheet->mouthOpen = false;
        app_->stateManager->changeTo(appState::localAxesGuess);
    }
    return false;
}

namespace {
// The meshes a page shows of the case: each jaw's stage chosen in the stage
// lists, else its scan; an empty jaw is left out.
template <typename Add>
void addShownJaws(gSetup& setup, orthoWorkSheet& sheet, Add add)
{
    if (sheet.modelSets.empty())
        return;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        // Each jaw gets a mesh of its own, filled from the chosen stage or copied from the scan,
        // so the page can own it independently of the case.
        auto mesh = std::make_unique<NUX::MESH::EDITING::editMeshNode>();
        if (setup.modelSet.isInitialised())
            setup.modelSet.getStageMesh(jaw, *mesh);
        else
            *mesh = sheet.getOriginalModelSet()->getMesh(jaw, true);
        if (mesh->fn() == 0)
            continue;
        mesh->computeVertexFaceNormalizedNormals(true);
        // Ownership passes to add. What it does not release is freed when its argument goes out of
        // scope.
        add(jaw, std::move(mesh));
    }
}
} // namespace

void win1::onSection(const inputEvent*)
{
    // Asked before anything is changed, because localAxesReady may itself lead to another state.
    if (section_ == nullptr || !localAxesReady())
        return;
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    sheet->shownArches = 2u;
    sheet->mouthOpen = false;
    section_->setMyState(0, 0, 0, appState::section);
    // The container is reset before its page is filled; a reset afterwards could throw away the
    // meshes and sections added below.
    section_->onNew();
    NUX::COMMON::gwSection* page = section_->getPage();
    if (page == nullptr)
        return;
    NUX::MATH::axisAlignedBox3<float> box;
    box.setNull();
    addShownJaws(*setup_, *sheet, [&](std::uint32_t jaw, std::unique_ptr<NUX::MESH::EDITING::editMeshNode> mesh) {
        const auto b = mesh->getEditMesh()->computeBoundingBox();
        box.add(NUX::MATH::point3<float>(b.min.x, b.min.y, b.min.z));
        box.add(NUX::MATH::point3<float>(b.max.x, b.max.y, b.max.z));
        const auto set = jaw == 0 ? workSheet::UPPER_CROWN : workSheet::LOWER_CROWN;
        // The mesh is released only when the scene has accepted it. If it is refused, the
        // unique_ptr still owns it and frees it.
        if (page->scene.addModelFromMesh(NUX::COMMON::displaySG::MESH_MODEL, set, 0, mesh.get(), 0, 0, true))
            mesh.release();
    });
    // orthoSet(0) exists here, since localAxesReady gives true only with a non-empty list of model
    // sets.
    page->sections = sheet->orthoSet(0)->sections;
    // The position runs along the arch, from its back to its front.
    if (!box.isNull()) {
        // The limits widen to whole numbers: y from -12.3 to 20.6 gives -13 to 21, and the start
        // value is the rounded middle, 4. Without a mesh the input keeps its own range.
        gSetValue& position = page->getPositionInput();
        position.minimum = std::floor(box.pMin.y);
        position.maximum = std::ceil(box.pMax.y);
        position.defaultValue = std::round((box.pMin.y + box.pMax.y) / 2.0f);
        position.setValue(position.defaultValue.cV(), true);
    }
    // Changing the state comes last, so the page appears already filled.
    app_->stateManager->changeTo(appState::section);
}

void win1::onNote(const inputEvent*)
{
    if (note_ == nullptr)
        return;
    // Reset first, then filled with the case's note. caseNote::endNext writes the text back on
    // Next.
    note_->onNew();
    if (NUX::COMMON::gwNote* page = note_->getPage())
        page->setNote(app_->getOrthoWorkSheet()->note);
    app_->stateManager->changeTo(appState::note);
}

void win1::on3DComparison(const inputEvent*)
{
    // The models to compare are chosen on the comparison's load page; its
    // rule keeps this command disabled while that page is not built.
    if (comparisonLoad_ == nullptr)
        return;
    // Both arches are shown before the load page opens; show() is left to bring that page up.
    app_->getOrthoWorkSheet()->shownArches = 2u;
    comparisonLoad_->show();
}

void win1::onSixViews()
{
    // The six views toggle: clicked outside the work page they return to it.
    if (app_->stateManager->currentState.cV() != appState::work) {
        app_->stateManager->changeTo(appState::work);
        return;
    }
    if (sixViews_ == nullptr || !localAxesReady())
        return;
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    // Cleared before the jaws are added, so models from an earlier opening do not remain beside
    // the new ones.
    sixViews_->onNew();
    addShownJaws(*setup_, *sheet, [&](std::uint32_t, std::unique_ptr<NUX::MESH::EDITING::editMeshNode> mesh) {
        winPlugin::modelData* data = sixViews_->buildModelData(false, false);
        data->mesh = mesh.release();
        // data belongs to this function until addModelData accepts it, so a refused entry is
        // deleted here.
        if (!sixViews_->addModelData(data, 0, false))
            delete data;
    });
    sixViews_->captions = {text(surgeryText) + u": " + sheet->getSurgeryName(),
                           text(doctorText) + u": " + sheet->getDoctorName(),
                           text(patientText) + u": " + sheet->getPatientName()};
    app_->stateManager->changeTo(appState::sixViews);
}

void win1::on2DSixViews()
{
    if (app_->stateManager->currentState.cV() != appState::work) {
        app_->stateManager->changeTo(appState::work);
        return;
    }
    if (images_ == nullptr)
        return;
    // A case that has not been saved has no file name. The user is told so and the state stays as
    // it is.
    if (app_->getOrthoWorkSheet()->getWorkSheetFilename().empty()) {
        NUX::SYSTEM::winBase::messageBox(wstring(app_->getCaption()), text(noCaseFileText),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return;
    }
    images_->onNew();
    // Next and Cancel both lead back to the work page. They are set after onNew, which could
    // otherwise reset them.
    images_->setNextState(appState::work);
    images_->setCancelState(appState::work);
    app_->stateManager->changeTo(appState::sixViews2D);
}

void win1::onSave(const inputEvent*)
{
    // The job is created at first use and then shared by Save, Save as and the exports.
    if (!saveJob_)
        saveJob_ = std::make_unique<caseSaveJob>(*app_->getOrthoWorkSheet());
    saveJob_->start(caseSaveJob::KIND::SAVE);
}

void win1::onSaveAs(const inputEvent*)
{
    if (!saveJob_)
        saveJob_ = std::make_unique<caseSaveJob>(*app_->getOrthoWorkSheet());
    saveJob_->start(caseSaveJob::KIND::SAVE_AS);
}

void win1::onExportGroup(const inputEvent* event)
{
    // The order must match the entries of the export group, since the chosen index picks the kind:
    // entry 1 gives EXPORT_ORTHO.
    static constexpr caseSaveJob::KIND kinds[3] = {caseSaveJob::KIND::EXPORT_STL, caseSaveJob::KIND::EXPORT_ORTHO,
                                                   caseSaveJob::KIND::EXPORT_ORTHOTAB};
    const int chosen = chosenEntry(lookUp("gButtongroupExport"), event);
    // Also catches the -1 of chosenEntry, which must not reach the array.
    if (chosen < 0 || chosen > 2)
        return;
    if (!saveJob_)
        saveJob_ = std::make_unique<caseSaveJob>(*app_->getOrthoWorkSheet());
    saveJob_->start(kinds[chosen]);
}

void win1::onCallBack()
{
    if (progress_ == nullptr || app_ == nullptr || app_->stateManager == nullptr)
        return;
    const float value = app_->stateManager->progress.value.cV();
    // The clamp keeps a value outside the range from reaching the bar.
    progress_->value = std::clamp(value, 0.0f, 100.0f);
    // 0 and 100 both count as not running, so the bar shows at 45 and hides when the work ends at
    // 100.
    const bool running = value > 0.0f && value < 100.0f;
    if (progress_->isVisible() != running)
        progress_->setVisible(running);
}

void win1::onPageCommand(const inputEvent* event)
{
    // Reached only when a page's rule let the click through; a command whose
    // page is not in this build says so rather than doing nothing.
    const NUX::GUI::widget* w = sourceOf(event);
    // The clicked widget's own name is the key into pageOfCommand, so one handler serves all the
    // commands bound to it.
    const std::string name = w != nullptr ? NUX::OS::toUtf8(w->getName()) : std::string();
    const std::string page = pageOfCommand(name);
    // States are compared as text, so an empty page or "face" matches no number and the search
    // ends at the report below. The first match in order of registration is opened.
    for (gWinInterface* p : pageList_)
        if (auto* c = dynamic_cast<gwWizardContainer*>(p); c != nullptr && std::to_string(c->getMyState()) == page) {
            // The note and these two measuring commands keep the arches as the user chose them;
            // the others bound here show both.
            if (name != "gItemNote" && name != "gItemMeasures" && name != "gItemArcMeasures")
                app_->getOrthoWorkSheet()->shownArches = 2u;
            app_->stateManager->changeTo(c->getMyState());
            return;
        }
    report(notBuiltText, wstring());
}
