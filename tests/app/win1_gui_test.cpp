// The main window headless: its initialisation steps and page list, the
// hidden items, the enabling rules, captions after a language switch, the
// close question, the mouth and arch commands, the six-view toggle and the
// start page opening a case named at start.
#include "app/win1.h"

#include "app/gSetup.h"
#include "app/alignerPages.h"
#include "app/measuresPages.h"
#include "app/restorationHost.h"
#include "app/virtualBasePage.h"
#include "app/gwWork.h"

#include "app/application.h"
#include "app/chooseWork.h"
#include "app/gw3DComparisonLoad.h"
#include "framework_types/pages/winWizard.h"
#include "framework_types/pages/treeImg.h"
#include "framework_types/pages/gwSection.h"
#include "framework_types/pages/gwNote.h"
#include "framework_types/pages/gw3DComparison.h"
#include "framework_types/pages/gw123Align.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/system/guiQueue.h"
#include "platform/os/osText.h"
#include "testing/packedCaseFiles.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace fs = std::filesystem;
using NUX::SYSTEM::guiQueue;
using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDOK;
using NUX::GUI::MB::IDYES;

namespace {

struct mainWindow : ::testing::Test {
    void SetUp() override
    {
        NUX::GUI::dialogService::install(&dialogs);
        guiQueue::setGuiThread();
        // The window as the program builds it: with the pages its parts add.
        registerMeasuresPages();
        registerAlignerPages();
        registerRestorationHost();
        registerVirtualBasePage();
        fs::create_directories(folder.path / "app");
        app = std::make_unique<application>(u"kestrel", u"test", folder.path / "app");
        ASSERT_FALSE(app->languageTables.empty());
    }
    void TearDown() override
    {
        window.reset();
        guiQueue::resetGuiThread();
        NUX::GUI::dialogService::install(nullptr);
    }
    void open(const std::string& startup = {})
    {
        window = std::make_unique<win1>(app.get(), NUX::OS::fromUtf8(startup));
        ASSERT_TRUE(window->init());
        ASSERT_TRUE(window->getMissingWidgets().empty());
        app->stateManager->changeNowTo(appState::ready);
    }
    // One pass of the main loop, plus what workers handed to the GUI thread.
    void frame()
    {
        guiQueue::deliver();
        window->update();
    }
    // Frames until the start page's opening has ended.
    void runStartPage()
    {
        frame();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (window->getReadyPage()->isOpening() && std::chrono::steady_clock::now() < until)
            guiQueue::deliver();
        frame();
        frame();
    }
    bool enabled(const char* name) { return window->item(name)->isEnabled(); }
    void setState(NUX::ulong32 state, bool busy = false, bool playing = false)
    {
        app->stateManager->changeNowTo(state);
        app->stateManager->busy = busy;
        app->stateManager->animationPlaying = playing;
    }
    std::string report() { return NUX::OS::toUtf8(window->getReport()); }

    appTestFolder folder;
    NUX::GUI::scriptedDialogs dialogs;
    std::unique_ptr<application> app;
    std::unique_ptr<win1> window;
};

} // namespace

TEST_F(mainWindow, runsEveryStepInOrderAndKeepsItsPagesAndHiddenItems)
{
    open();
    const auto& steps = window->getInitSteps();
    ASSERT_EQ(steps.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(steps[std::size_t(i)].step, i);
    // The start page first, then in step order the aligner library's three
    // containers (0), the comparison's load step (2), the framework's comparison (3), section (13), the global measures,
    // the teeth widths, the arch length, the articulator, the occlusion, the jaw motion and the virtual base (14),
    // note (15), six views (16), images (17) and alignment (19), the
    // work page (20), the work-type choice (22) and the setup tab's time-line
    // page (23); the steps of pages not in this build create nothing.
    auto page = [](auto* p) { return static_cast<gWinInterface*>(p); };
    const auto& designer = window->designer;
    const std::vector<gWinInterface*> expected{
        page(window->getReadyPage()), page(designer.getAlignerContainer()),
        page(designer.getBracketTemplateContainer()), page(designer.getJigTemplateContainer()),
        page(window->getComparisonLoad()), page(window->getComparison()),
        page(window->getSection()), window->pageOfState(appState::globalMeasures),
        window->pageOfState(appState::teethMeasures), window->pageOfState(appState::arcMeasures),
        window->pageOfState(appState::articulator), window->pageOfState(appState::occlusion),
        window->pageOfState(appState::motion), window->pageOfState(appState::virtualBase),
        page(window->getNote()),      page(window->getSixViews()),   page(window->getImages()),
        page(window->getAlignment()), page(window->getWorkPage()),   page(window->getChooseWork())};
    for (gWinInterface* p : expected)
        ASSERT_NE(p, nullptr);
    // The setup tab's workflow containers, in the order of their steps.
    std::vector<gWinInterface*> withSetup = expected;
    for (int step = 0; step <= 7; ++step)
        if (gWinInterface* c = window->getSetup()->getContainer(step))
            withSetup.push_back(c);
    ASSERT_NE(window->getSetup()->getContainer(7), nullptr) << "no time-line page";
    // Step 24: the restoration designer's containers, then its host.
    std::vector<gWinInterface*> all = withSetup;
    restorationHost* host = nullptr;
    for (gWinInterface* p : window->getPageList())
        if (auto* h = dynamic_cast<restorationHost*>(p))
            host = h;
    ASSERT_NE(host, nullptr) << "no restoration designer";
    for (int i = 0; i < NUX::PONTICA::pontica::containerCount; ++i)
        if (gwWizardContainer* c = host->designer().getContainer(i))
            all.push_back(c);
    all.push_back(host);
    EXPECT_EQ(window->getPageList(), all);
    const std::set<int> creating{2, 3, 13, 14, 15, 16, 17, 19, 20, 22};
    for (const auto& s : steps)
        // Step 14: the three measures pages and the virtual base.
        EXPECT_EQ(s.pages, s.step == 23   ? withSetup.size() - expected.size()
                           : s.step == 24 ? all.size() - withSetup.size()
                           : s.step == 0  ? 3u
                           : s.step == 14 ? 7u
                                          : creating.count(s.step))
            << s.step;
    for (NUX::ulong32 state : {appState::comparisonLoad, appState::comparison, appState::section, appState::note,
                               appState::sixViews, appState::sixViews2D, appState::alignment, appState::chooseWork,
                               112u})
        EXPECT_NE(window->pageOfState(state), nullptr) << state;
    for (const char* hidden : {"gButtongroupLocalOrigo", "gButtongroupSculpt", "gSeparator10"})
        EXPECT_FALSE(window->getGuiController()->getWidget(std::string(hidden))->isVisible()) << hidden;
    for (const char* shown : {"gItemNew", "gItemOpen", "gItemSave", "gItemSaveAs", "gButtongroupExport",
                              "gItemExportSTL", "gExit", "gFrontView", "gOpenMouth", "gShowUpDown", "g6View",
                              "gItemVirtualBase"})
        EXPECT_TRUE(window->getGuiController()->getWidget(std::string(shown))->isVisible()) << shown;
}

TEST_F(mainWindow, aPageRegisteredForAStepJoinsThePageListInStepOrder)
{
    std::vector<int> made;
    win1::registerInitStep(22, [&made](win1& w) -> gWinInterface* {
        made.push_back(22);
        return new gwReady(w);
    });
    open();
    win1::clearInitStep(22);
    ASSERT_EQ(made, std::vector<int>{22});
    std::size_t setupContainers = 0;
    for (int step = 0; step <= 7; ++step)
        setupContainers += window->getSetup()->getContainer(step) != nullptr ? 1 : 0;
    // The aligner library's three containers come in step 0, the teeth
    // widths, the arch length and the virtual base in step 14, the
    // restoration designer's containers and host in step 24.
    const std::size_t restorationPages = window->getInitSteps()[24].pages;
    EXPECT_GE(restorationPages, 1u) << "no restoration designer";
    ASSERT_EQ(window->getPageList().size(), 21u + setupContainers + restorationPages);
    EXPECT_EQ(window->getPageList()[18], static_cast<gWinInterface*>(window->getWorkPage()));
    EXPECT_EQ(window->getPageList()[19], static_cast<gWinInterface*>(window->getChooseWork()));
    EXPECT_NE(dynamic_cast<gwReady*>(window->getPageList()[20]), nullptr);
    EXPECT_EQ(window->getInitSteps()[22].pages, 2u);
}

TEST(commandRules, followStateBusyAndAnimation)
{
    struct row {
        const char* item;
        NUX::ulong32 state;
        bool busy, playing, expected;
    };
    const row rows[] = {
        {"gItemOpen", 0, false, false, true},     {"gItemOpen", 1000, false, false, true},
        {"gItemOpen", 0, true, false, false},     {"gItemOpen", 0, true, true, false},
        {"gItemOpen", 30, false, false, false},   {"gGrid", 0, false, false, true},
        {"gGrid", 110, true, false, false},       {"gGrid", 30, false, false, false},
        {"gItemSection", 0, false, false, true},  {"gItemSection", 0, true, true, false},
        {"g6View", 30, false, false, true},       {"g2D6View", 1086, false, false, true},
        {"g6View", 6, false, false, false},       {"gOpenMouth", 0, false, false, true},
        {"gOpenMouth", 0, true, false, false},    {"gOpenMouth", 0, true, true, true},
        {"gCloseMouth", 110, true, false, true},  {"gOpenMouth", 30, false, false, false},
        {"gShowUp", 0, true, false, false},       {"gShowUp", 0, true, true, true},
        {"gShowDown", 1098, false, false, true},  {"gShowUpDown", 30, false, false, false},
        {"gFrontView", 0, false, false, true},    {"gTopView", 40, false, false, false},
        {"gRearView", 1901, false, false, true},  {"gLeftView", 30, false, false, false},
        {"gItemSave", 0, false, false, true},     {"gItemSaveAs", 0, true, false, false},
        {"gItemExportSTL", 1000, false, false, false}, {"gItemExportOrthotab", 0, false, false, true},
        {"gItemVirtualBase", 0, false, false, true},   {"gItemVirtualBase", 0, true, true, false},
        {"gItemVirtualBase", 20, false, false, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(commandEnabled(r.item, r.state, r.busy, r.playing), r.expected)
            << r.item << " state " << r.state << " busy " << r.busy << " play " << r.playing;
    // A selected stage takes the articulator away, even in state 0.
    EXPECT_TRUE(commandEnabled("gItemArticulator", 0, false, false, false));
    EXPECT_FALSE(commandEnabled("gItemArticulator", 0, false, false, true));
    // A command whose page is not built is never enabled.
    EXPECT_FALSE(commandEnabled("gItemSection", 0, false, false, false, false));
    // In state 30 the six-view items are the only list-rule commands left.
    for (const std::string& item : ruledCommandItems())
        if (item != "g6View" && item != "g2D6View") {
            EXPECT_FALSE(commandEnabled(item, 30, false, false)) << item;
        }
}

TEST_F(mainWindow, itemsFollowTheRulesAsTheStateChanges)
{
    open();
    setState(0);
    EXPECT_TRUE(enabled("gItemOpen"));
    EXPECT_TRUE(enabled("gGrid"));
    EXPECT_TRUE(enabled("gOpenMouth"));
    EXPECT_TRUE(enabled("gFrontView"));
    // The framework's pages are reached from their commands.
    for (const char* built :
         {"gItemSection", "gItemNote", "g6View", "g2D6View", "gItemNew", "gItem3DComparison", "gItemGlobalMeasures",
          "gItemMeasures", "gItemArcMeasures", "gItemArticulator", "gItemOcclusionInspection", "gItemMotion"})
        EXPECT_TRUE(enabled(built)) << built;
    // Pages of later parts are not built: their commands are disabled, and
    // their tool tips say why after their own text.
    const std::vector<std::pair<const char*, int>> later{};
    for (const auto& [name, own] : later) {
        EXPECT_FALSE(enabled(name)) << name;
        EXPECT_EQ(window->item(name)->getToolTip(), app->getText(std::size_t(own)) + u"\n" + app->getText(8904))
            << name;
    }
    setState(0, true);
    EXPECT_FALSE(enabled("gItemOpen"));
    EXPECT_FALSE(enabled("gOpenMouth"));
    EXPECT_FALSE(enabled("gFrontView"));
    setState(0, true, true);
    EXPECT_FALSE(enabled("gItemOpen"));
    EXPECT_TRUE(enabled("gFrontView"));
    EXPECT_TRUE(enabled("gShowUp"));
    setState(110, true);
    EXPECT_TRUE(enabled("gOpenMouth"));
    EXPECT_FALSE(enabled("gGrid"));
    // A disabled item takes no click.
    setState(0, true);
    EXPECT_FALSE(window->getGuiController()->click("gOpenMouth"));
    EXPECT_FALSE(static_cast<bool>(app->getOrthoWorkSheet()->mouthOpen));
}

TEST_F(mainWindow, captionsFollowALanguageSwitch)
{
    open();
    EXPECT_EQ(window->item("gItemOpen")->getCaption(), app->getText(38));
    EXPECT_EQ(window->item("gItemSculptArch")->getToolTip(), app->getText(372) + u" - " + app->getText(100));
    // The shipped German table, then back to English.
    ASSERT_GE(app->languageTables.size(), 2u);
    EXPECT_EQ(app->languageTables[1][0], u"Deutsch");
    window->changeLanguage(1);
    EXPECT_EQ(window->item("gItemOpen")->getCaption(), u"Fall öffnen");
    EXPECT_EQ(window->item("gItemSculptArch")->getToolTip(), u"Modellieren - Kiefer");
    EXPECT_EQ(window->item("gItemSculptJigTemplate")->getToolTip(), u"Modellieren - Jig-Vorlage");
    EXPECT_EQ(window->item("gItemMotion")->getToolTip(), u"Kieferbewegung");
    EXPECT_EQ(app->getText(8904), u"In dieser Version noch nicht enthalten: die Seite dieses Befehls fehlt.");
    window->changeLanguage(0);
    EXPECT_EQ(window->item("gItemOpen")->getCaption(), u"Open case");
    EXPECT_EQ(window->item("gItemMotion")->getToolTip(), u"Jaw motion");
}

TEST_F(mainWindow, closingAsksAndDeletesTheWorkFilesOnlyOnYes)
{
    open();
    const fs::path appFolder = folder.path / "app";
    fs::create_directories(appFolder / "Img");
    for (const char* name : {"u.m", "l.m", "export.ocd", "Img/snap.png", "application.settings.xml"})
        std::ofstream(appFolder / name) << "x";

    dialogs.answerMessageBox(IDNO);
    bool cancel = false;
    window->windowIsClosing(cancel);
    EXPECT_TRUE(cancel);
    for (const char* name : {"u.m", "l.m", "export.ocd", "Img/snap.png"})
        EXPECT_TRUE(fs::exists(appFolder / name)) << name;
    ASSERT_EQ(dialogs.requests().size(), 1u);
    const auto asked = dialogs.requests()[0];
    EXPECT_EQ(asked.text, app->getText(8) + u"\n" + app->getText(494) + u"\n" + app->getText(479));
    EXPECT_EQ(asked.style & 0xF, NUX::GUI::MB::YESNO);
    EXPECT_EQ(asked.caption, u"kestrel");

    dialogs.answerMessageBox(IDYES);
    cancel = false;
    window->windowIsClosing(cancel);
    EXPECT_FALSE(cancel);
    for (const char* name : {"u.m", "l.m", "export.ocd"})
        EXPECT_FALSE(fs::exists(appFolder / name)) << name;
    EXPECT_FALSE(fs::exists(appFolder / "Img"));
    EXPECT_TRUE(fs::exists(appFolder / "application.settings.xml"));
}

TEST(openMouth, movesTheArchesApartByTheLargerHeight)
{
    using P = NUX::MATH::point3<float>;
    const openMouthMatrices m = openMouthFor(20.0f, 24.0f);
    // The lower arch moves +19.5 along Z.
    const P lower = m.lower.transformPoint(P(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(lower.x, 1.0f, 1e-5f);
    EXPECT_NEAR(lower.y, 2.0f, 1e-5f);
    EXPECT_NEAR(lower.z, 22.5f, 1e-5f);
    // The upper arch is turned over about X, then moved -19.5 along Z.
    const P upper = m.upper.transformPoint(P(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(upper.x, 1.0f, 1e-4f);
    EXPECT_NEAR(upper.y, -2.0f, 1e-4f);
    EXPECT_NEAR(upper.z, -3.0f - 19.5f, 1e-4f);
    EXPECT_NEAR(openMouthFor(30.0f, 10.0f).lower.transformPoint(P(0, 0, 0)).z, 22.5f, 1e-5f);
}

TEST_F(mainWindow, mouthAndArchCommandsSetTheSheetAndTheSelection)
{
    open();
    setState(0);
    orthoWorkSheet* sheet = app->getOrthoWorkSheet();
    ASSERT_TRUE(window->getGuiController()->click("gOpenMouth"));
    frame();
    EXPECT_TRUE(static_cast<bool>(sheet->mouthOpen));
    EXPECT_EQ(sheet->shownArches.cV(), 2u);
    EXPECT_TRUE(window->item("gOpenMouth")->selected.cV());
    EXPECT_FALSE(window->item("gCloseMouth")->selected.cV());
    // Every model set gets the matrices.
    for (modelSet* set : sheet->modelSets)
        EXPECT_NE(set->getOpenMouthLowerTransform().transformPoint({0, 0, 0}).z, 0.0f);

    // Showing one arch closes the mouth.
    ASSERT_TRUE(window->getGuiController()->click("gShowUp"));
    frame();
    EXPECT_EQ(sheet->shownArches.cV(), 0u);
    EXPECT_FALSE(static_cast<bool>(sheet->mouthOpen));
    EXPECT_TRUE(window->item("gShowUp")->selected.cV());
    EXPECT_FALSE(window->item("gShowUpDown")->selected.cV());
    EXPECT_TRUE(window->item("gCloseMouth")->selected.cV());
    ASSERT_TRUE(window->getGuiController()->click("gShowUpDown"));
    frame();
    EXPECT_EQ(sheet->shownArches.cV(), 2u);
    EXPECT_TRUE(window->item("gShowUpDown")->selected.cV());

    // The grid toggles.
    ASSERT_TRUE(window->getGuiController()->click("gGrid"));
    EXPECT_TRUE(window->item("gGrid")->selected.cV());
    ASSERT_TRUE(window->getGuiController()->click("gGrid"));
    EXPECT_FALSE(window->item("gGrid")->selected.cV());
}

TEST_F(mainWindow, theSixViewsToggleBackToTheWorkPage)
{
    open();
    for (NUX::ulong32 s : {appState::sixViews, appState::sixViews2D}) {
        setState(s);
        window->on6ViewGroup(nullptr);
        frame();
        EXPECT_EQ(app->stateManager->currentState.cV(), appState::work);
        EXPECT_TRUE(dialogs.requests().empty());
    }
}

TEST_F(mainWindow, aCaseNamedAtStartOpensOnceAndReachesTheWorkPage)
{
    const fs::path archive = folder.path / "demo.ortho";
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writeDemoPackedCase(archive, &error)) << error;
    // Quotes around the path are dropped.
    open("\"" + archive.string() + "\"");
    EXPECT_EQ(NUX::OS::toUtf8(window->startupPath), archive.string());
    dialogs.answerMessageBox(IDOK);
    runStartPage();
    EXPECT_EQ(window->startupResult, 1);
    EXPECT_TRUE(window->startupPath.empty());
    EXPECT_EQ(app->stateManager->currentState.cV(), appState::work);
    EXPECT_FALSE(static_cast<bool>(app->stateManager->busy));
    EXPECT_GT(app->getOrthoWorkSheet()->getOriginalModelSet()->getMesh(0).fn(), 1000u);
    // Both arches are in the 3D view.
    using NUX::COMMON::displaySG;
    EXPECT_EQ(window->getWorkPage()->scene.scene.getSize(displaySG::MESH_STONE, workSheet::UPPER_CROWN), 1u);
    EXPECT_EQ(window->getWorkPage()->scene.scene.getSize(displaySG::MESH_STONE, workSheet::LOWER_CROWN), 1u);
    // Once: later frames open nothing more (the one scripted answer is used).
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(dialogs.requests().size(), 1u);
    EXPECT_FALSE(window->getReadyPage()->isOpening());
}

TEST_F(mainWindow, aCaseThatCannotBeOpenedIsReportedWithItsReason)
{
    struct row {
        const char* name;
        const char* bytes; // null: no file
        int reasonText;
        std::size_t messages;
    };
    const row rows[] = {
        {"missing.ortho", nullptr, 8901, 0},
        {"scan.stl", "solid x\nendsolid x\n", 8902, 0},
        {"broken.ortho", "this is no archive", 3, 1},
        {"broken.orthotab", "short", 3, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path path = folder.path / r.name;
        if (r.bytes != nullptr)
            std::ofstream(path, std::ios::binary) << r.bytes;
        const std::size_t before = dialogs.requests().size();
        if (r.messages != 0)
            dialogs.answerMessageBox(IDOK);
        open(path.string());
        runStartPage();
        EXPECT_EQ(window->startupResult, -1);
        EXPECT_NE(report().find(app->getTextUtf8(std::size_t(r.reasonText))), std::string::npos) << report();
        EXPECT_EQ(report().find(app->getTextUtf8(60)), std::string::npos);
        EXPECT_EQ(app->stateManager->currentState.cV(), appState::ready);
        EXPECT_FALSE(static_cast<bool>(app->stateManager->busy));
        EXPECT_EQ(dialogs.requests().size() - before, r.messages);
        window.reset();
    }
}

TEST(workTypeChoice, subOptionsCountOnlyWithTheirArch)
{
    using W = workTypeChoice;
    const bool upperOffButSubsChecked[W::COUNT] = {false, true, true, true, false, false, true};
    const W c = W::evaluate(upperOffButSubsChecked);
    EXPECT_FALSE(c.upper || c.upperVolumeTeeth || c.upperBone);
    EXPECT_TRUE(c.lower && c.face);
    EXPECT_EQ(c.jawCount(), 1u);
    const bool none[W::COUNT] = {false, false, false, false, false, false, true};
    EXPECT_FALSE(W::evaluate(none).face);
    EXPECT_FALSE(W::evaluate(none).any());
}

TEST_F(mainWindow, theWorkTypeChoiceStartsFromBothArchesAndNeedsOne)
{
    open();
    auto* choose = window->getChooseWork();
    ASSERT_NE(choose, nullptr);
    // New leads to the choice; Next goes on to the scans, Back has no page
    // to go to and says why.
    ASSERT_TRUE(window->getGuiController()->click("gItemNew"));
    frame();
    ASSERT_EQ(app->stateManager->currentState.cV(), appState::chooseWork);
    EXPECT_TRUE(choose->NUX::GUI::widget::isVisible());
    EXPECT_TRUE(choose->getNext()->isEnabled());
    EXPECT_EQ(choose->getMyNextState(), appState::chooseWorkNext);
    EXPECT_FALSE(choose->getPrev()->isEnabled());
    EXPECT_EQ(choose->getPrev()->getToolTip(), app->getText(8906));
    EXPECT_TRUE(choose->getCancel()->isEnabled());
    using W = workTypeChoice;
    for (int i = 0; i < W::COUNT; ++i)
        EXPECT_EQ(choose->getBox(i)->isChecked(), i == W::UPPER || i == W::LOWER) << i;
    EXPECT_EQ(choose->jawCount.cV(), 2u);

    // Unticking the upper arch disables its sub-options.
    choose->getBox(W::UPPER_BONE)->setChecked(true);
    ASSERT_TRUE(choose->getBox(W::UPPER)->userClick());
    EXPECT_FALSE(choose->getBox(W::UPPER_BONE)->isEnabled());
    EXPECT_FALSE(choose->evaluate().upperBone);
    EXPECT_EQ(choose->jawCount.cV(), 1u);
    // Both off: the face is disabled and Next says why and stays.
    ASSERT_TRUE(choose->getBox(W::LOWER)->userClick());
    EXPECT_EQ(choose->jawCount.cV(), 0u);
    EXPECT_FALSE(choose->getBox(W::FACE)->isEnabled());
    dialogs.answerMessageBox(IDOK);
    choose->onNext(nullptr);
    frame();
    EXPECT_EQ(app->stateManager->currentState.cV(), appState::chooseWork);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, app->getText(599));
    // One arch: Next keeps that choice for the scans and starts the next
    // showing from the defaults (here with no state to go on to, so the
    // container alone is seen).
    choose->setMyNextState(gwWizardContainer::noState);
    ASSERT_TRUE(choose->getBox(W::LOWER)->userClick());
    choose->onNext(nullptr);
    frame();
    EXPECT_EQ(app->stateManager->currentState.cV(), appState::chooseWork);
    EXPECT_TRUE(choose->lastChoice().lower);
    EXPECT_FALSE(choose->lastChoice().upper);
    choose->show();
    EXPECT_TRUE(choose->getBox(W::UPPER)->isChecked());
    EXPECT_EQ(choose->jawCount.cV(), 2u);
    // Cancel, Yes: back to the start page New was clicked on.
    dialogs.answerMessageBox(IDYES);
    ASSERT_TRUE(window->getGuiController()->click(NUX::OS::toUtf8(choose->getCancel()->getName())));
    frame();
    EXPECT_EQ(app->stateManager->currentState.cV(), appState::ready);
}
