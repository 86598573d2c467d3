// The work page and the setup tab headless: a case with nothing pending
// starts no worker; a segmented case gets one load job per jaw and one
// single-stage time line per segmented jaw, each with its share of 98, and
// BUSY is cleared last; the arrow keys step the stage lists; the show
// toggles' defaults, flips and enabling; deleting a jaw's stages.
#include "app/gwWork.h"

#include "app/application.h"
#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/win1.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/guiQueue.h"
#include "engine_types/system/inputEvent.h"
#include "platform/os/osText.h"
#include "testing/archGenerator.h"
#include "testing/packedCaseFiles.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using NUX::SYSTEM::guiQueue;

namespace {

// Fixture that runs the whole window without a screen. Scripted dialogs answer the message boxes,
// and the test thread acts as the GUI thread, so nothing queued for that thread runs until a test
// calls guiQueue::deliver() or frame().
struct workPage : ::testing::Test {
    void SetUp() override
    {
        // The dialogs are in place before the window exists and are withdrawn in TearDown only
        // after it is gone, so a message box raised at any time between finds them.
        NUX::GUI::dialogService::install(&dialogs);
        guiQueue::setGuiThread();
        fs::create_directories(folder.path / "app");
        app = std::make_unique<application>(u"kestrel", u"test", folder.path / "app");
        window = std::make_unique<win1>(app.get(), NUX::wstring());
        ASSERT_TRUE(window->init());
        ASSERT_TRUE(window->getMissingWidgets().empty());
        app->stateManager->changeNowTo(appState::ready);
        work = window->getWorkPage();
        setup = window->getSetup();
        ASSERT_NE(work, nullptr);
        ASSERT_NE(setup, nullptr);
        ASSERT_TRUE(setup->modelSet.isInitialised());
        // The delegate is kept in a member because TearDown must hand the same one back to
        // unregister it.
        busyHook = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&workPage::onBusy>));
        // Registered last, so the BUSY changes of the start-up do not reach busyChanges.
        app->stateManager->busy.registerEventOnChangeValue(busyHook);
    }
    void TearDown() override
    {
        // The hook comes off while the state manager still exists, and the window is destroyed
        // before the GUI thread and the dialogs it may use are reset.
        app->stateManager->busy.removeEventOnChangeValue(busyHook);
        window.reset();
        guiQueue::resetGuiThread();
        NUX::GUI::dialogService::install(nullptr);
    }
    // Records each change of BUSY. When it goes off, the readiness of the scene and of the upper
    // stage list is noted at that very moment, since a check made after the preparation could not
    // tell which came first.
    void onBusy()
    {
        const bool busy = app->stateManager->busy.cV();
        busyChanges.push_back(busy);
        // The pointers are null while a test replaces the window, and a change arriving then is
        // recorded without looking at the pages.
        if (!busy && work != nullptr && setup != nullptr)
            readyWhenFree = work->isSceneReady() && setup->modelSet.combo(0)->getItemCount() > 0;
    }
    // One turn of the GUI loop: queued calls run first, so the update that follows already sees
    // their effect.
    void frame()
    {
        guiQueue::deliver();
        window->update();
    }
    // Enters state 0 and runs frames until the preparation has ended.
    void enterWork()
    {
        app->stateManager->changeTo(appState::work);
        frame();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The queue is served while the worker runs, so calls it posts to the GUI thread are
        // handled instead of piling up. The loop gives up after 120 seconds.
        while (work->isPreparing() && std::chrono::steady_clock::now() < until)
            guiQueue::deliver();
        work->waitPreparation();
        // These frames deliver what was still queued when the worker ended, so the tests see the
        // finished lists and scene.
        frame();
        frame();
    }
    void openSegmentedCase()
    {
        NUX::fixtures::archParams params;
        // A fixed seed gives the same arches on every run, and the low triangle target keeps the
        // meshes small.
        params.seed = 5;
        params.targetTriangles = 1500;
        const NUX::fixtures::archPair arches = NUX::fixtures::generateArches(params);
        NUX::fixtures::segmentedCase kind;
        std::string error;
        ASSERT_FALSE(NUX::fixtures::writeSegmentedCaseFolder(folder.path / "case", arches, kind, &error).empty())
            << error;
        ASSERT_TRUE(app->getOrthoWorkSheet()->openCaseFromXMLFile(
            NUX::OS::fromUtf8((folder.path / "case" / "case.xml").string()), nullptr));
        // The fixture's record keeps the user outlines only: the cut outlines
        // and plugs complete it into a finished separation of every tooth.
        for (setupDescriptor& s : app->getOrthoWorkSheet()->orthoSet(0)->setups) {
            toothSegmentationDescriptor& seg = s.segmentation;
            for (int i = 0; i < 16; ++i) {
                // An empty file name means that the case holds no such tooth, so there is nothing
                // to complete.
                if (seg.teeth.getFileName(std::uint64_t(i)).empty())
                    continue;
                // The user outline serves as the cut outline and a single triangle as the plug.
                // That is enough for isValid(), which is asserted once all teeth of the jaw are
                // done.
                seg.cutOutlines[i].controlPoints = seg.userOutlines[i].controlPoints;
                auto& plug = *seg.extractionPlugs[i].getEditMesh();
                plug.addVertex(NUX::MATH::point3<float>{0, 0, 0});
                plug.addVertex(NUX::MATH::point3<float>{1, 0, 0});
                plug.addVertex(NUX::MATH::point3<float>{0, 1, 0});
                plug.addTriFace(0, 1, 2);
            }
            ASSERT_TRUE(seg.isValid());
        }
    }
    NUX::GUI::combobox* combo(int jaw) { return setup->modelSet.combo(std::uint32_t(jaw)); }

    // Declared first and therefore destroyed last, after the application that works in a subfolder
    // of it.
    appTestFolder folder;
    NUX::GUI::scriptedDialogs dialogs;
    std::unique_ptr<application> app;
    std::unique_ptr<win1> window;
    gwWork* work = nullptr;
    gSetup* setup = nullptr;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> busyHook;
    std::vector<bool> busyChanges;
    bool readyWhenFree = false;
};

} // namespace

TEST_F(workPage, aCaseWithNothingPendingStartsNoWorkerAndShowsItsScansAtOnce)
{
    const fs::path archive = folder.path / "demo.ortho";
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writeDemoPackedCase(archive, &error)) << error;
    ASSERT_TRUE(app->getOrthoWorkSheet()->openPackedCase(NUX::OS::fromUtf8(archive.string())));
    ASSERT_EQ(work->computePending().count(), 0);
    // Forgets the changes made while the case was opened, so the list below covers entering the
    // work state only.
    busyChanges.clear();
    enterWork();
    EXPECT_EQ(work->getWorkerCount(), 0);
    EXPECT_TRUE(busyChanges.empty());
    EXPECT_TRUE(work->isSceneReady());
    // shownArches is 0 for the upper arch, 1 for the lower and 2 for both.
    EXPECT_EQ(app->getOrthoWorkSheet()->shownArches.cV(), 2u);
    // Each jaw lists its scan only; the rows show the scans as stone models.
    for (int jaw = 0; jaw < 2; ++jaw) {
        // Item 0 of a stage list is the scan and stages start at item 1, so a single item means
        // that there are no stages.
        EXPECT_EQ(combo(jaw)->getItemCount(), 1);
        EXPECT_EQ(work->scene.scene.getSize(NUX::COMMON::displaySG::MESH_STONE,
                                            static_cast<workSheet::CROWN_SET>(jaw)),
                  1u);
    }
}

TEST_F(workPage, pendingJawsRunOneJobEachWithAShareOf98AndBusyIsClearedLast)
{
    openSegmentedCase();
    const gwWork::pending p = work->computePending();
    // All four flags must be set, because the checks below read the first three log entries and
    // expect both kinds of job.
    ASSERT_TRUE(p.load[0] && p.load[1] && p.timeLine[0] && p.timeLine[1]);
    const int n = p.count();
    enterWork();
    ASSERT_EQ(work->getWorkerCount(), 1);
    const std::vector<gwWork::jobRecord> log = work->getJobLog();
    ASSERT_EQ(int(log.size()), n);
    for (std::size_t i = 0; i < log.size(); ++i) {
        // The jobs divide 98 evenly: with four of them each gets 24.5.
        EXPECT_FLOAT_EQ(log[i].share, 98.0f / float(n));
        // Kind 0 is a load and kind 1 a time-line build, so kinds that do not decrease prove that
        // no build ran before a load.
        if (i > 0) {
            EXPECT_LE(log[i - 1].kind, log[i].kind) << "loads run before the time-line builds";
        }
    }
    EXPECT_EQ(log[0].kind, 0);
    EXPECT_EQ(log[0].jaw, 0u);
    EXPECT_EQ(log[1].jaw, 1u);
    EXPECT_EQ(log[2].kind, 1);
    // BUSY has to go on first and off last. What happens between is left open.
    ASSERT_FALSE(busyChanges.empty());
    EXPECT_TRUE(busyChanges.front());
    EXPECT_FALSE(busyChanges.back());
    EXPECT_TRUE(readyWhenFree) << "BUSY went off before the scene and the stage lists were ready";
    EXPECT_FALSE(app->stateManager->busy.cV());
    EXPECT_EQ(work->computePending().count(), 0);
    // Every segmented jaw has its single stage, listed after its scan and shown.
    orthoModelSet* scanned = app->getOrthoWorkSheet()->orthoSet(0);
    for (int jaw = 0; jaw < 2; ++jaw) {
        ASSERT_EQ(scanned->setups[jaw].timeLine.transitionModels.size(), 1u);
        // The scan and one stage make two items, and the selected item 1 is stage 0.
        ASSERT_EQ(combo(jaw)->getItemCount(), 2);
        EXPECT_EQ(combo(jaw)->getSelected(), 1);
        EXPECT_GT(work->scene.scene.getSize(static_cast<NUX::COMMON::displaySG::meshType>(sceneKind::teeth),
                                            static_cast<workSheet::CROWN_SET>(jaw)),
                  0u);
    }
    EXPECT_EQ(app->settings->upperStageSelection().cV(), 1u);

    // A second return to state 0 finds nothing to do.
    app->stateManager->changeNowTo(appState::ready);
    enterWork();
    // The count covers all workers started so far, so still 1 means that the second entry started
    // none.
    EXPECT_EQ(work->getWorkerCount(), 1);
}

// The rows build on each other, each starting from the selection the last one left. Both lists
// begin at 1: left takes them to 0, the next key cannot go below the scan, then right raises the
// upper list and down the lower one.
TEST_F(workPage, theArrowKeysStepTheStageListsOfTheShownArches)
{
    openSegmentedCase();
    enterWork();
    ASSERT_EQ(combo(0)->getSelected(), 1);
    ASSERT_EQ(combo(1)->getSelected(), 1);
    using namespace NUX::SYSTEM::INPUT;
    NUX::GUI::guiController& gui = *window->getGuiController();
    struct row {
        const char* name;
        NUX::ulong32 shown;
        int key;
        bool playing;
        int upper, lower;
    } rows[] = {
        {"left, both arches", 2, KEY::LEFT, false, 0, 0},
        {"left again stays on the scan", 2, KEY::UP, false, 0, 0},
        {"right, upper arch", 0, KEY::RIGHT, false, 1, 0},
        {"down, lower arch", 1, KEY::DOWN, false, 1, 1},
        {"while playing nothing moves", 2, KEY::LEFT, true, 1, 1},
        {"another key", 2, KEY::HOME, false, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        app->getOrthoWorkSheet()->shownArches = r.shown;
        app->stateManager->animationPlaying = r.playing;
        gui.pressKey(r.key, 0);
        // Cleared before the next row, or its key would be ignored as well.
        app->stateManager->animationPlaying = false;
        EXPECT_EQ(combo(0)->getSelected(), r.upper);
        EXPECT_EQ(combo(1)->getSelected(), r.lower);
    }
    // Choosing the scans of both jaws returns to the scanned model set.
    combo(0)->setItemSelect(0, true);
    combo(1)->setItemSelect(0, true);
    // Model set 0 is the scanned one. It is current only once both jaws are on their scan, and
    // choosing a stage in one jaw is enough to leave it.
    EXPECT_EQ(app->getOrthoWorkSheet()->currentModelSet.cV(), 0u);
    combo(1)->setItemSelect(1, true);
    EXPECT_NE(app->getOrthoWorkSheet()->currentModelSet.cV(), 0u);
    EXPECT_EQ(app->settings->lowerStageSelection().cV(), 1u);
}

TEST_F(workPage, showTogglesStartAtTheirDefaultsFlipAndFollowTheState)
{
    gShowAttrib& show = setup->showAttrib;
    applicationSettingsInterface& s = *app->settings;
    // The expected start values by flag index. The same table is used again after the calls that
    // must change nothing and after the reset.
    const bool defaults[9] = {true, true, false, false, true, true, true, false, false};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.flags[i].cV(), defaults[i]) << i;
    EXPECT_EQ(show.getSelectedIndex(), 0);
    // An index outside 0..8 changes nothing; 0..7 flip.
    show.toggleItem(9);
    show.toggleItem(-1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.flags[i].cV(), defaults[i]) << i;
    // Flag 2 starts off, so one flip turns it on. The setting and the check mark of the menu item
    // must agree.
    show.toggleItem(2);
    EXPECT_TRUE(s.showBracketKeys().cV());
    EXPECT_TRUE(show.getItem(2)->isChecked());
    // Switching on leaves a shown display alone and shows a hidden one.
    show.toggleNumbers();
    EXPECT_TRUE(s.showLabels().cV());
    // The click goes through the widget, whose enabling follows the state, so a state that enables
    // all items is entered first.
    app->stateManager->changeNowTo(appState::work);
    ASSERT_TRUE(window->getGuiController()->click("gSetup_gShowLabels"));
    EXPECT_FALSE(s.showLabels().cV());
    // Labels were on, the click turned them off, and toggleNumbers() brings them back. Called
    // while they are on, it would leave them on.
    show.toggleNumbers();
    EXPECT_TRUE(s.showLabels().cV());
    // A reset brings the defaults back.
    show.onNew();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.flags[i].cV(), defaults[i]) << i;
    // Enabled by the state alone.
    struct row {
        // State 112 disables all eight items and state 110 leaves 0, 4, 5 and 6. The row with
        // state 10 is busy and still has all of them on, so BUSY plays no part.
        NUX::ulong32 state;
        bool busy;
        std::vector<bool> enabled;
    } rows[] = {
        {112, false, {false, false, false, false, false, false, false, false}},
        {10, true, {true, true, true, true, true, true, true, true}},
        {110, false, {true, false, false, false, true, true, true, false}},
        {0, false, {true, true, true, true, true, true, true, true}},
    };
    for (const row& r : rows) {
        app->stateManager->changeNowTo(r.state);
        app->stateManager->busy = r.busy;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(show.getItem(i)->isEnabled(), r.enabled[std::size_t(i)]) << r.state << " item " << i;
        app->stateManager->busy = false;
    }
}

TEST_F(workPage, thePlaybackControlIsFreeInItsStatesAndKeptWhilePlaying)
{
    // A case without stages: the time-line page can build them, so Play is
    // free and its tool tip the plain one.
    app->stateManager->changeNowTo(0);
    ASSERT_NE(setup->getTimeLinePage(), nullptr);
    ASSERT_NE(setup->animationControl.container, nullptr);
    EXPECT_TRUE(setup->animationControl.container->isEnabled());
    NUX::GUI::widget* play = window->getGuiController()->getWidget("gSetup_sAni_Play_gPlay");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->getToolTip(), app->getText(9280));
    // A case that came with two stages of its upper jaw.
    app->stateManager->changeNowTo(appState::ready);
    openSegmentedCase();
    enterWork();
    // Adds a second, empty stage straight to the data. The window is not told of this, hence the
    // explicit call to reevaluateRules().
    app->getOrthoWorkSheet()->orthoSet(0)->setups[0].timeLine.transitionModels.resize(2);
    setup->reevaluateRules();
    EXPECT_EQ(play->getToolTip(), app->getText(9280));
    struct row {
        // In state 0 BUSY alone disables the control, but BUSY while playing leaves it enabled.
        // State 112 disables it even when nothing is going on.
        NUX::ulong32 state;
        bool busy, playing, enabled;
    } rows[] = {{0, false, false, true},  {110, false, false, true}, {0, true, false, false},
                {0, true, true, true},    {112, false, false, false}};
    for (const row& r : rows) {
        // The static rule and the real widget are checked against the same row, so the two cannot
        // drift apart.
        EXPECT_EQ(gSetup::setupItemEnabled(r.state, r.busy, r.playing), r.enabled) << r.state;
        app->stateManager->changeNowTo(r.state);
        app->stateManager->busy = r.busy;
        app->stateManager->animationPlaying = r.playing;
        ASSERT_NE(setup->animationControl.container, nullptr);
        EXPECT_EQ(setup->animationControl.container->isEnabled(), r.enabled) << r.state;
    }
    app->stateManager->busy = false;
    app->stateManager->animationPlaying = false;
    // With the time-line page the build item is on in the work state.
    app->stateManager->changeNowTo(0);
    EXPECT_TRUE(setup->getBuildItem()->isEnabled());
}

TEST_F(workPage, playingWithoutStagesSaysSoAndDeletingStagesRebuildsOnlyThatJaw)
{
    // The answer is scripted beforehand because the message box opens inside onPlayAnimation().
    dialogs.answerMessageBox(NUX::GUI::MB::IDOK);
    setup->onPlayAnimation();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, app->getText(856));
    EXPECT_FALSE(app->stateManager->animationPlaying.cV());

    openSegmentedCase();
    enterWork();
    orthoModelSet* scanned = app->getOrthoWorkSheet()->orthoSet(0);
    // A marker on the upper jaw's stage: it would be lost if deleting the lower jaw's stages
    // rebuilt this one too.
    scanned->setups[0].timeLine.transitionModels[0].LayerCaption = u"kept";
    NUX::SYSTEM::INPUT::inputEvent click;
    // The handler learns the jaw from the address of the widget in the event. The cast to the
    // widget base comes first because a base part can have a different address from the whole
    // object, and the comparison needs the base address.
    click.source = reinterpret_cast<std::uintptr_t>(static_cast<NUX::GUI::widget*>(setup->getDeleteItem(1)));
    setup->onDeleteStages(&click);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (work->isPreparing() && std::chrono::steady_clock::now() < until)
        guiQueue::deliver();
    work->waitPreparation();
    frame();
    // The upper jaw's stage is untouched; the lower one is built again.
    ASSERT_EQ(scanned->setups[0].timeLine.transitionModels.size(), 1u);
    EXPECT_EQ(scanned->setups[0].timeLine.transitionModels[0].LayerCaption, u"kept");
    EXPECT_EQ(scanned->setups[1].timeLine.transitionModels.size(), 1u);
    // The deleted stage leaves entries in the list of files to remove after a save.
    EXPECT_FALSE(scanned->getFilenamesToDeleteAfterSave().empty());
    // The scan and the rebuilt stage are both back in the list.
    EXPECT_EQ(combo(1)->getItemCount(), 2);
}

namespace {

// A stand-in for the time-line page: the readiness of each jaw is given.
class fakeTimeLine : public gwAppWindowInterface, public timeLinePage {
public:
    explicit fakeTimeLine(win1& w) : gwAppWindowInterface(&w, nullptr, CAM_MODE_TRACKBALL) {}
    void setCurrentJaw(std::uint32_t jaw) override { currentJaw = jaw; }
    // Answers for the jaw set last, so setCurrentJaw() has to come first: the index is used as it
    // stands. Only a refusal that was not asked for quietly counts as a complaint.
    bool checkSetupReady(bool quiet) override
    {
        if (!ready[currentJaw] && !quiet)
            ++complaints;
        return ready[currentJaw];
    }
    void setGuiLanguage() override {}
    // 99 is no jaw, so finding 0 or 1 later proves that a jaw was really set.
    std::uint32_t currentJaw = 99;
    bool ready[2] = {false, false};
    int complaints = 0;
};

} // namespace

TEST_F(workPage, buildingStagesChoosesTheJawByReadinessAndStages)
{
    fakeTimeLine* page = nullptr;
    // The fixture's window was built without the fake page, and containers are created during
    // init(), so a new window is needed. The pointers into the old one are cleared with it.
    window.reset();
    work = nullptr;
    setup = nullptr;
    // The factory stores the page it creates in the local variable, which it holds by reference,
    // so it must not stay registered once this test ends.
    gSetup::registerContainer(7, [&page](win1& w) -> gWinInterface* { return page = new fakeTimeLine(w); });
    window = std::make_unique<win1>(app.get(), NUX::wstring());
    // The result is kept instead of asserted at once: a failing assertion would leave the test
    // before the registration is cleared and hand later tests a factory with a dangling reference.
    const bool initialised = window->init();
    gSetup::clearContainerStep(7);
    ASSERT_TRUE(initialised);
    work = window->getWorkPage();
    setup = window->getSetup();
    ASSERT_NE(page, nullptr);
    // The page has two bases, so the cast picks the address of its timeLinePage part for the
    // comparison.
    ASSERT_EQ(setup->getTimeLinePage(), static_cast<timeLinePage*>(page));
    app->stateManager->changeNowTo(appState::work);
    EXPECT_TRUE(setup->getBuildItem()->isEnabled());
    app->stateManager->busy = true;
    EXPECT_FALSE(setup->getBuildItem()->isEnabled());
    app->stateManager->busy = false;

    orthoModelSet* scanned = app->getOrthoWorkSheet()->orthoSet(0);
    // state and jaw are the values expected afterwards: 112 when a jaw was found, and 0, the work
    // state, when none was. With both arches shown, a ready jaw without stages is preferred, and
    // the upper one wins a tie.
    struct row {
        const char* name;
        NUX::ulong32 shown;
        bool ready0, ready1, staged0, staged1;
        NUX::ulong32 state;
        std::uint32_t jaw;
        std::size_t messages;
    } rows[] = {
        {"upper staged, lower ready: the lower", 2, true, true, true, false, 112, 1, 0},
        {"both ready, none staged: the upper", 2, true, true, false, false, 112, 0, 0},
        {"only the lower ready", 2, false, true, false, false, 112, 1, 0},
        {"none ready", 2, false, false, false, false, 0, 1, 1},
        {"the upper shown and not ready", 0, false, true, false, false, 0, 0, 0},
        {"the lower shown and ready", 1, false, true, false, false, 112, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        app->stateManager->changeNowTo(appState::work);
        // The request list grows over the rows, so each row looks at the difference.
        const std::size_t before = dialogs.requests().size();
        // An answer is scripted only where a message box is expected.
        if (r.messages > 0)
            dialogs.answerMessageBox(NUX::GUI::MB::IDOK);
        app->getOrthoWorkSheet()->shownArches = r.shown;
        page->ready[0] = r.ready0;
        page->ready[1] = r.ready1;
        for (int jaw = 0; jaw < 2; ++jaw) {
            // Stages of the previous row are dropped first. One default stage is enough for a jaw
            // to count as staged.
            scanned->setups[jaw].timeLine.transitionModels.clear();
            if (jaw == 0 ? r.staged0 : r.staged1)
                scanned->setups[jaw].timeLine.transitionModels.emplace_back();
        }
        setup->onBuildModels(nullptr);
        frame();
        EXPECT_EQ(app->stateManager->currentState.cV(), r.state);
        // Shows the jaw the page was left with. In the row where none is ready it is the lower
        // one, so the choice went past the upper jaw before giving up.
        EXPECT_EQ(page->currentJaw, r.jaw);
        EXPECT_EQ(dialogs.requests().size() - before, r.messages);
        // Starting a build brings both arches into view, even in the last row, which begins with
        // the lower arch alone.
        if (r.state == 112) {
            EXPECT_EQ(app->getOrthoWorkSheet()->shownArches.cV(), 2u);
        }
    }
    // Over all six rows just one refusal was asked for aloud. The others must have been quiet
    // questions, made while choosing between the jaws.
    EXPECT_EQ(page->complaints, 1);
}
