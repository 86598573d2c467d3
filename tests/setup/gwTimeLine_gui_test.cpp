// The time-line page and its container headless, on the segmented synthetic
// lower arch: the widgets it looks up, the enabling rules, the readiness
// check, the limits the confirmation fills in and what answering No leaves;
// the setup trees' rename, add and delete rules; the export of positions.
#include "tests/framework_types/gui/frameworkGuiFixture.h"
#include "tests/setup/gingivaJawFixture.h"

#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "platform/os/osText.h"
#include "setup/gwTimeLine.h"
#include "setup/setupDescriptor.h"
#include "setup/virtualSetupModifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
namespace MB = NUX::GUI::MB;

namespace {

// By positionOf() this is FDI 41 in the lower jaw: 8 - 1 = 7.
constexpr int movedTooth = 7;

// Runs the container and its page on setups held by the fixture. Only setups[1], the lower jaw, is
// filled; setups[0] stays empty.
struct timeLinePage : frameworkGui::fixture {
    static void SetUpTestSuite()
    {
        arch = new NUX::fixtures::archFixture(gingivaJawFixture::lowerArch(12000));
    }
    static void TearDownTestSuite()
    {
        delete arch;
        arch = nullptr;
    }
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        fillCase();
        container = std::make_unique<gwWizardContainerTimeLine>(&main, nullptr);
        ASSERT_TRUE(main.addChildWindow(container.get()));
        ASSERT_NE(container->page, nullptr);
        // The page reaches the case through these two callbacks, so they must be in place before a
        // state change starts its preparation. The mask keeps the index within the two setups.
        container->page->caseAccess.setupOf = [this](std::uint32_t jaw) { return &setups[jaw & 1u]; };
        container->page->caseAccess.presets = [](std::vector<namedStagingLimits>& p, NUX::wstring& chosen) {
            // The six limits of a preset are three for rotation, then three for translation:
            // "Slow" allows 2 and 0.1, while "Default" keeps the values the type starts with.
            p = {{u"Default", {}}, {u"Slow", {{2, 2, 2}, {0.1f, 0.1f, 0.1f}}}};
            chosen = u"Default";
        };
        container->jaw = 1u;
    }
    // The lower jaw segmented, with two positions moving tooth 7 by 0.5 mm each.
    void fillCase()
    {
        // The setup is emptied first because fillSetup() appends outline points and faces, and
        // several tests call this more than once.
        setups[1] = setupDescriptor();
        gingivaJawFixture::fillSetup(*arch, setups[1]);
        for (int n = 1; n <= 2; ++n) {
            auto& layer = setups[1].virtualSetup.layers.emplace_back();
            layer.Caption = n == 1 ? u"P1" : u"P2";
            for (auto& s : layer.toothStates)
                s.reset();
            // Each layer is placed from the rest position, not from the layer before: P1 stands at
            // 0.5 mm and P2 at 1.0 mm, which makes each step 0.5 mm.
            layer.toothStates[movedTooth].transform(matrix4<float>::translation({0.5f * float(n), 0, 0}));
        }
    }
    void TearDown() override
    {
        // The workers use the page, so they must have ended before the container that holds it is
        // destroyed. The container in turn goes before the base fixture, whose window it was added
        // to.
        if (container && container->page != nullptr)
            container->page->waitWorkers();
        container.reset();
        frameworkGui::fixture::TearDown();
    }
    // The page shown for the lower jaw, its preparation done.
    gwTimeLine& shown()
    {
        // Entering the state starts the preparation in the background; without the wait below a
        // test could read a half-built page.
        app.stateManager->changeNowTo(gwTimeLine::myState);
        gwTimeLine& page = *container->page;
        page.waitWorkers();
        EXPECT_FALSE(app.stateManager->busy.cV());
        EXPECT_FALSE(page.isBuilding());
        return page;
    }
    static NUX::fixtures::archFixture* arch;
    setupDescriptor setups[2];
    std::unique_ptr<gwWizardContainerTimeLine> container;
};
NUX::fixtures::archFixture* timeLinePage::arch = nullptr;

TEST_F(timeLinePage, initFindsEveryWidgetItLooksUp)
{
    EXPECT_TRUE(container->getMissingWidgets().empty());
    EXPECT_TRUE(container->page->getMissingWidgets().empty());
    for (const char* name :
         {"gwClearAligner_gToolboxConfig", "gwClearAligner_gComboboxConfig",
          "gwClearAligner_gTransitionPanel", "gwClearAligner_gWidgetgroup", "gwClearAligner_gLabelTitle",
          "gwClearAligner_gPanelMax", "gwClearAligner_gWgRot", "gwClearAligner_gWgTra",
          "gwTimeLine_Preiew0_gPanel", "gwTimeLine_Preiew1_gPanel",
          "gwTimeLine_gStageDistance_0_gSetValueContainer", "gwTimeLine_gStageDistance_5_gSetValueContainer",
          "gwTimeLine__gNumberModels_gSetValueContainer", "gwTimeLine__gToothMaxMovement_gSetValueContainer",
          "gwTimeLine_gVsTree_gTree0", "gwTimeLine_gVsTree_gExport0", "gwWizardContainerTimeLine_gNext"})
        EXPECT_NE(gui().getWidget(std::string(name)), nullptr) << name;
    // The panel stays hidden until a pair of positions is shown, which happens only after the
    // page's state is entered.
    EXPECT_FALSE(container->page->getTransitionPanel()->isVisible());
    // The limit fields' ranges and defaults.
    struct row {
        int field;
        float maximum, minimum, defaultValue, step;
    } rows[] = {{0, 359.99f, 0, 5, 1},  {2, 359.99f, 0, 5, 1},  {3, 2, 0, 0.3f, 0.05f},
                {5, 2, 0, 0.3f, 0.05f}, {6, 2, 0, 0.3f, 0.05f}, {7, 999, 1, 5, 1}};
    for (const row& r : rows) {
        gSetValue& f = container->page->field(r.field);
        EXPECT_FLOAT_EQ(f.maximum.cV(), r.maximum) << r.field;
        EXPECT_FLOAT_EQ(f.minimum.cV(), r.minimum) << r.field;
        EXPECT_FLOAT_EQ(f.defaultValue.cV(), r.defaultValue) << r.field;
        EXPECT_FLOAT_EQ(f.step.cV(), r.step) << r.field;
    }
}

TEST_F(timeLinePage, nextAndCancelFollowBusyAndPrevIsNeverEnabled)
{
    struct row {
        NUX::ulong32 state;
        bool busy, next, cancel;
    } rows[] = {{112, false, true, true}, {112, true, false, false}, {0, false, true, true}};
    for (const row& r : rows) {
        app.stateManager->changeNowTo(r.state);
        // The row's busy value is set only after the workers have finished, so the buttons are not
        // judged during a preparation.
        container->page->waitWorkers();
        app.stateManager->busy = r.busy;
        EXPECT_EQ(container->getNext()->isEnabled(), r.next) << r.state << r.busy;
        EXPECT_EQ(container->getCancel()->isEnabled(), r.cancel) << r.state << r.busy;
        EXPECT_FALSE(container->getPrev()->isEnabled()) << r.state << r.busy;
    }
    app.stateManager->busy = false;
}

TEST_F(timeLinePage, readinessNeedsSegmentationAndMovingLayers)
{
    struct row {
        const char* name;
        bool segmented;
        int layers; // -1: the second layer moves nothing
        bool quiet, ready;
        // The number of the text the message box should show; 0 means that no box may appear.
        std::size_t text;
    } rows[] = {
        {"ready", true, 2, false, true, 0},
        {"no separation", false, 2, false, false, 358},
        {"no separation, quiet", false, 2, true, false, 0},
        {"no layer", true, 0, false, false, 362},
        {"a layer without movement", true, -1, false, false, 362},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row damages the case in its own way, so it is rebuilt before the next one.
        fillCase();
        if (!r.segmented)
            setups[1].segmentation = toothSegmentationDescriptor();
        if (r.layers == 0)
            setups[1].virtualSetup.layers.clear();
        // With the states of P1 copied into P2, both stand at 0.5 mm. The layer exists, yet
        // nothing moves between the two, and that counts as not ready.
        if (r.layers < 0)
            setups[1].virtualSetup.layers.back().toothStates =
                setups[1].virtualSetup.layers.front().toothStates;
        // State 5 serves as a marker: a ready setup leaves it alone, while a refusal leads back to
        // state 0, also when the check is quiet.
        app.stateManager->changeNowTo(5u);
        const std::size_t before = dialogs.requests().size();
        EXPECT_EQ(container->checkSetupReady(r.quiet), r.ready);
        const auto asked = dialogs.requests();
        ASSERT_EQ(asked.size(), before + (r.text != 0 ? 1 : 0));
        if (r.text != 0) {
            EXPECT_EQ(asked.back().text, app.getText(r.text));
        }
        // One frame runs before the state is read, so that a change which is queued rather than
        // made at once is seen too.
        frame();
        EXPECT_EQ(app.stateManager->currentState.cV(), r.ready ? 5u : 0u);
    }
}

TEST_F(timeLinePage, confirmationFillsUnstagedLimitsAndNoKeepsTheCaseAsItWas)
{
    // Its own model count and limits mark P2 as staged. P1 has neither and is the one the
    // confirmation has to fill in.
    setups[1].virtualSetup.layers.back().NumberModels = 2;
    // Values 0 to 2 are the rotation limits and 3 to 5 the translation limits; they are read back
    // below as stageLimit(2, 0) and stageLimit(2, 3).
    for (int k = 0; k < 6; ++k)
        (&setups[1].virtualSetup.layers.back().value0)[k] = k < 3 ? 3.0f : 0.2f;
    struct row {
        const char* name;
        int preset; // -1: none chosen
        float rotation1, translation1;
    } rows[] = {{"no configuration", -1, 5.0f, 0.3f}, {"the slow configuration", 1, 2.0f, 0.1f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        gwTimeLine& page = shown();
        page.getCombobox()->select(r.preset);
        const virtualSetupDescriptor before = setups[1].virtualSetup;
        // The answer is queued beforehand because confirmStaging() asks its question and returns
        // within the same call.
        dialogs.answerMessageBox(MB::IDNO);
        EXPECT_FALSE(page.confirmStaging());
        EXPECT_FALSE(app.stateManager->busy.cV());
        // The unstaged first position took the limits; the staged one kept its own.
        virtualSetupModifier& m = *page.getModifier();
        EXPECT_FLOAT_EQ(m.stageLimit(1, 1), r.rotation1);
        EXPECT_FLOAT_EQ(m.stageLimit(1, 4), r.translation1);
        EXPECT_FLOAT_EQ(m.stageLimit(2, 0), 3.0f);
        EXPECT_FLOAT_EQ(m.stageLimit(2, 3), 0.2f);
        ASSERT_EQ(page.getLastCounts().size(), 2u);
        EXPECT_EQ(m.numberModels(1), std::int32_t(page.getLastCounts()[0].count));
        // 0.5 / 0.2 = 2.5 is rounded up to 3 stages. This replaces the 2 set above only in the
        // page's modifier; the case still holds 2, as the comparison below shows.
        EXPECT_EQ(m.numberModels(2), 3); // 0.5 mm at 0.2 mm per stage
        // Nothing of the case changed.
        EXPECT_TRUE(setups[1].virtualSetup.isEqual(before));
        EXPECT_TRUE(setups[1].timeLine.transitionModels.empty());
        // Leaving the page lets the next shown() enter it anew. The second row expects 2.0 where
        // this one filled in 5.0, so the preparation must start again from the case.
        app.stateManager->changeNowTo(0u);
    }
}

TEST_F(timeLinePage, aGroupItemShowsItsPairAndTheFieldsWriteItsLimits)
{
    gwTimeLine& page = shown();
    gVsTimeLineTree& tree = page.getStageTree();
    const NUX::GUI::item* root = tree.getRoot(0);
    ASSERT_NE(root, nullptr);
    // Two items for the pairs stand between the three positions: 0 is the initial position, 1 the
    // first pair, 2 is P1, 3 the second pair and 4 is P2.
    ASSERT_EQ(root->getItemCount(), 5);
    ASSERT_EQ(tree.positionItems().size(), 3u);
    // The preparation showed the first pair.
    EXPECT_TRUE(page.getTransitionPanel()->isVisible());
    EXPECT_EQ(page.getTitle()->getCaption(), app.getText(146) + u" - P1");
    EXPECT_EQ(page.shownFrom, 0u);
    EXPECT_EQ(page.shownTo, 1u);
    // A typed limit belongs to the position at which the shown pair ends, here position 1; the
    // other limits of that position keep their values.
    page.field(3).setValue(0.15f, true);
    EXPECT_FLOAT_EQ(page.getModifier()->stageLimit(1, 3), 0.15f);
    EXPECT_FLOAT_EQ(page.getModifier()->stageLimit(1, 0), 5.0f);
    // A position item: no pair, no panel.
    ASSERT_TRUE(tree.getTree(0)->userSelect(root->getChildItemAtIndex(4), false));
    EXPECT_FALSE(page.getTransitionPanel()->isVisible());
    EXPECT_EQ(page.shownTo, 2u);
    // No pair is shown now, so the typed value must go nowhere. Position 1 keeps 0.15, although
    // its pair was the last one on show.
    page.field(3).setValue(0.05f, true);
    EXPECT_FLOAT_EQ(page.getModifier()->stageLimit(1, 3), 0.15f);
    // The second group item: the second pair.
    ASSERT_TRUE(tree.getTree(0)->userSelect(root->getChildItemAtIndex(3), false));
    EXPECT_EQ(page.getTitle()->getCaption(), u"P1 - P2");
    EXPECT_TRUE(page.getTransitionPanel()->isVisible());
    // The field has been reloaded from the second pair and no longer holds what was typed for the
    // first.
    EXPECT_FLOAT_EQ(page.field(0).getValue(), 5.0f);
    // The staging counts with the limits typed: 0.5 mm at 0.15 mm per stage.
    dialogs.answerMessageBox(MB::IDNO);
    page.confirmStaging();
    // 0.5 / 0.15 = 3.33 is rounded up to 4 stages.
    EXPECT_EQ(page.getModifier()->numberModels(1), 4);
}

// Trimming comes before the comparison with the old caption, so "  P1 " counts as unchanged.
// Characters such as / : ? * are dropped, and a name with nothing left is rejected. Only spaces
// are trimmed: the tab stays, which makes "\tP1" a new name.
TEST(positionName, typedCaptionsAreTrimmedCleanedOrRefused)
{
    struct row {
        const char16_t *typed, *before;
        positionRename result;
        const char16_t* cleaned;
    } rows[] = {
        {u"  Week 4  ", u"P1", positionRename::renamed, u"Week 4"},
        {u"a/b:c", u"P1", positionRename::renamed, u"abc"},
        {u"<x>\\*|\"y", u"P1", positionRename::renamed, u"xy"},
        {u"???", u"P1", positionRename::rejected, u""},
        {u"   ", u"P1", positionRename::rejected, u""},
        {u"P1", u"P1", positionRename::unchanged, u""},
        {u"  P1 ", u"P1", positionRename::unchanged, u""},
        {u"\tP1", u"P1", positionRename::renamed, u"\tP1"},
    };
    for (const row& r : rows) {
        // The stale text shows that the output is overwritten in each outcome, and left empty when
        // the name is unchanged or rejected.
        NUX::wstring cleaned = u"stale";
        EXPECT_EQ(cleanPositionName(r.typed, r.before, cleaned), r.result) << NUX::OS::toUtf8(r.typed);
        EXPECT_EQ(cleaned, r.cleaned) << NUX::OS::toUtf8(r.typed);
    }
}

// The position commands over the lower jaw's modifier.
struct setupPositionCommands : timeLinePage {
    void SetUp() override
    {
        timeLinePage::SetUp();
        // The modifier is tied to the case only after the base fixture has filled it.
        relist();
    }
    void relist()
    {
        modifier.owner = &app;
        modifier.setup = &setups[1];
        modifier.virtualSetup = &setups[1].virtualSetup;
    }
    virtualSetupModifier modifier{1};
};

TEST_F(timeLinePage, renamingAPositionInTheTreeWritesTheCleanedCaptionOrKeepsTheOldOne)
{
    gwTimeLine& page = shown();
    gVsTimeLineTree& tree = page.getStageTree();
    tree.setPositions(page.getModifier(), &page.timeLine, 1, true);
    // Child 2 is position 1, because the item of the first pair stands between the two positions.
    NUX::GUI::item* row = tree.getRoot(0)->getChildItemAtIndex(2);
    // A failing ASSERT in here leaves only the lambda, not the test.
    auto rename = [&](const NUX::wstring& typed) {
        ASSERT_TRUE(tree.getTree(0)->beginRename(row));
        ASSERT_TRUE(tree.getTree(0)->endRename(typed, true));
    };
    rename(u"  a/b:c  ");
    EXPECT_EQ(page.getModifier()->caption(1), u"abc");
    EXPECT_EQ(row->getCaption(), u"abc");
    // The refused name brings up a box, so its answer has to be waiting before the rename.
    dialogs.answerMessageBox(MB::IDOK);
    rename(u"???");
    EXPECT_EQ(dialogs.requests().back().text, app.getText(gVsTree::emptyNameText));
    EXPECT_EQ(page.getModifier()->caption(1), u"abc");
    EXPECT_EQ(row->getCaption(), u"abc");
    // The initial position is not renamed.
    NUX::GUI::item* initial = tree.getRoot(0)->getChildItemAtIndex(0);
    const NUX::wstring before = initial->getCaption();
    ASSERT_TRUE(tree.getTree(0)->beginRename(initial));
    // The rename of the initial position ends normally, but its caption is left as it was.
    ASSERT_TRUE(tree.getTree(0)->endRename(u"Start", true));
    EXPECT_EQ(initial->getCaption(), before);
}

TEST_F(setupPositionCommands, deleteIsRefusedForTheFirstPositionsAndAsksOtherwise)
{
    struct row {
        const char* name;
        int layers;
        // Positions count from the initial one, which is 0, so layer n of the setup is position n
        // + 1 when n starts at 0. One layer thus makes two positions, too few to delete from.
        std::uint64_t selected;
        int answer; // 0: refused with an information box
        std::size_t positionsAfter;
    } rows[] = {
        {"two positions", 1, 1, 0, 2},
        {"the first layer selected", 2, 1, 0, 3},
        {"the initial position selected", 2, 0, 0, 3},
        {"the last position, No", 2, 2, MB::IDNO, 3},
        {"the last position, Yes", 2, 2, MB::IDYES, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        fillCase();
        relist();
        while (int(setups[1].virtualSetup.layers.size()) > r.layers)
            setups[1].virtualSetup.layers.pop_back();
        const std::size_t asked = dialogs.requests().size();
        // A refusal also shows a box, which needs an answer like the question does.
        dialogs.answerMessageBox(r.answer == 0 ? MB::IDOK : r.answer);
        EXPECT_EQ(setupPositions::remove(&app, modifier, r.selected), r.answer == MB::IDYES);
        ASSERT_EQ(dialogs.requests().size(), asked + 1);
        // The text carries a placeholder "xxxx". The expected question is the part before it,
        // followed by the caption and a question mark; only P2 can be asked about, since the other
        // rows are refused.
        const NUX::wstring asks = app.getText(setupPositions::deleteQuestionText);
        EXPECT_EQ(dialogs.requests().back().text, r.answer == 0
                                                      ? app.getText(gVsTree::notPossibleText)
                                                      : asks.substr(0, asks.find(u"xxxx")) + u"P2?");
        EXPECT_EQ(modifier.getPositionCount(), r.positionsAfter);
    }
}

TEST_F(setupPositionCommands, addCopiesTheLastPositionOrSaysNothingMoved)
{
    auto& last = setups[1].virtualSetup.layers.back();
    // These three extras show later what a new position takes over: the extraction and the
    // attachment are copied, the ipr list starts empty.
    last.toothExtracted[3] = true;
    last.attachments.push_back(attachmentDescriptor());
    last.ipr.list.emplace_back();
    // Only an extracted tooth moved since the previous position: refused.
    auto& previous = setups[1].virtualSetup.layers.front();
    // Tooth 7 now stands alike in both layers. The only difference left is the 1 mm of tooth 3,
    // which is marked as extracted and so does not count as movement.
    previous.toothStates[movedTooth] = last.toothStates[movedTooth];
    last.toothStates[3].transform(matrix4<float>::translation({1, 0, 0}));
    dialogs.answerMessageBox(MB::IDOK);
    // 0 is the initial position and cannot be the index of an added one, so it serves as the sign
    // of refusal.
    EXPECT_EQ(setupPositions::add(&app, modifier), 0u);
    NUX::wstring named = app.getText(setupPositions::noChangeNameText);
    named.replace(named.find(u"xxxx"), 4, u"P2");
    EXPECT_EQ(dialogs.requests().back().text, app.getText(setupPositions::noChangeText) + u"\n" + named);
    EXPECT_EQ(modifier.getPositionCount(), 3u);
    // A tooth moved: the fourth position, named with the former count.
    last.toothStates[movedTooth].transform(matrix4<float>::translation({1, 0, 0}));
    EXPECT_EQ(setupPositions::add(&app, modifier), 3u);
    ASSERT_EQ(setups[1].virtualSetup.layers.size(), 3u);
    const auto& added = setups[1].virtualSetup.layers.back();
    EXPECT_EQ(added.Caption, app.getText(465) + u"3");
    EXPECT_EQ(added.attachments.size(), 1u);
    EXPECT_TRUE(added.toothExtracted[3]);
    EXPECT_EQ(added.toothStates[movedTooth].getCurrentMatrix(),
              last.toothStates[movedTooth].getCurrentMatrix());
    EXPECT_TRUE(added.ipr.list.empty());
    // Without separation nothing is added.
    setups[1].segmentation = toothSegmentationDescriptor();
    dialogs.answerMessageBox(MB::IDOK);
    EXPECT_EQ(setupPositions::add(&app, modifier), 0u);
    EXPECT_EQ(dialogs.requests().back().text, app.getText(gVsTree::notPossibleText));
}

// The position tree lists the lower jaw's positions; its commands change
// both the setup and the items.
TEST_F(setupPositionCommands, thePositionTreeFollowsItsAddAndDeleteCommands)
{
    gVsPositionTree tree;
    // The prefix goes before the names of the tree's widgets, and the jaw's index follows them,
    // hence "positions_gAdd1" below.
    ASSERT_TRUE(tree.widgetsInit(gui(), &app, "positions_", nullptr));
    tree.addVisibleState(110);
    app.stateManager->changeNowTo(110u);
    tree.setPositions(nullptr, &modifier);
    const NUX::GUI::item* root = tree.getRoot(1);
    ASSERT_NE(root, nullptr);
    // This tree lists positions only. The time-line tree has five items for the same case because
    // it adds one for each pair.
    ASSERT_EQ(root->getItemCount(), 3);
    EXPECT_EQ(root->getChildItemAtIndex(2)->getCaption(), u"P2");
    EXPECT_EQ(tree.selectedPosition[1].cV(), 2u);
    // Added with a moved tooth: a fourth item, selected.
    setups[1].virtualSetup.layers.back().toothStates[movedTooth].transform(
        matrix4<float>::translation({1, 0, 0}));
    ASSERT_TRUE(gui().click("positions_gAdd1"));
    ASSERT_EQ(tree.getRoot(1)->getItemCount(), 4);
    EXPECT_EQ(tree.getRoot(1)->getChildItemAtIndex(3)->getCaption(), app.getText(465) + u"3");
    EXPECT_EQ(tree.selectedPosition[1].cV(), 3u);
    // The selected item is deleted after Yes; the tree lists three again.
    ASSERT_TRUE(tree.getTree(1)->userSelect(tree.getRoot(1)->getChildItemAtIndex(2), false));
    EXPECT_EQ(tree.selectedPosition[1].cV(), 2u);
    dialogs.answerMessageBox(MB::IDYES);
    ASSERT_TRUE(gui().click("positions_gDelete1"));
    ASSERT_EQ(tree.getRoot(1)->getItemCount(), 3);
    // The added position moves up to index 2 and keeps its caption; names are not renumbered after
    // a deletion.
    EXPECT_EQ(tree.getRoot(1)->getChildItemAtIndex(2)->getCaption(), app.getText(465) + u"3");
    EXPECT_EQ(setups[1].virtualSetup.layers.size(), 2u);
}

TEST_F(timeLinePage, exportWritesEveryPositionPlacedAndReportsAFailedWrite)
{
    gwTimeLine& page = shown();
    gVsTimeLineTree& tree = page.getStageTree();
    const fs::path folder = fs::temp_directory_path() / ("timeLineExport_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct row {
        const char* name;
        fs::path folder;
        bool written;
    } rows[] = {{"a folder", folder, true}, {"a folder that is not there", folder / "gone", false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dialogs.answerFile(r.folder.string());
        dialogs.answerMessageBox(MB::IDOK);
        tree.startExport(0);
        // The files are written in the background. finishExport() is called once that work has
        // ended; it brings up the report and leaves the page no longer busy.
        while (tree.isExporting())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(tree.finishExport());
        EXPECT_FALSE(app.stateManager->busy.cV());
        const auto files = tree.lastExport();
        // The initial position is exported as well, which makes three files. The list is just as
        // long when the writes fail, with each entry marked as not written.
        ASSERT_EQ(files.size(), 3u);
        const NUX::wstring report = dialogs.requests().back().text;
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].written, r.written) << i;
            const fs::path expected =
                r.folder / (NUX::OS::toUtf8(app.getText(148)) + "_" + std::to_string(i + 1) + ".stl");
            EXPECT_EQ(NUX::OS::toUtf8(files[i].path), expected.string());
            EXPECT_NE(report.find(files[i].path), NUX::wstring::npos);
            // Neither a successful nor a failed export may leave a partial file behind.
            EXPECT_FALSE(fs::exists(expected.string() + ".part"));
            if (!r.written)
                continue;
            // The file holds the position's gum and its teeth where the
            // position puts them.
            NUX::MESH::EDITING::editMeshNode read;
            ASSERT_TRUE(read.readStlFromFile(files[i].path, true));
            const auto box = read.getEditMesh()->computeBoundingBox();
            const auto& tooth = setups[1].segmentation.teeth[movedTooth];
            const auto toothBox = tooth.getEditMesh()->computeBoundingBox();
            // The initial position has the tooth at rest, P1 at 0.5 mm and P2 at 1.0 mm, which is
            // 0.5 times the index.
            const float shift = i == 0 ? 0.0f : 0.5f * float(i);
            // The box encloses the whole jaw, so it only has to reach at least as far as the moved
            // tooth; gum or other teeth may extend beyond it.
            EXPECT_GE(box.max.x + 1e-3f, toothBox.max.x + shift) << i;
            const auto gum = page.timeLine.transitionModels[i].model[0].getEditMesh()->computeBoundingBox();
            EXPECT_LE(box.min.x, std::min(gum.min.x, toothBox.min.x + shift) + 1e-3f) << i;
            // The face count shows that nothing was left out or written twice: the gum of this
            // position plus the toothRoots meshes of the 16 tooth positions. In this fixture those
            // are copies of the crowns, which is why the crown's box above fits the exported
            // tooth.
            EXPECT_EQ(read.fn(), [&] {
                NUX::ulong32 faces = page.timeLine.transitionModels[i].model[0].fn();
                for (int t = 0; t < 16; ++t)
                    faces += setups[1].segmentation.toothRoots[t].fn();
                return faces;
            }()) << i;
        }
        const bool saysFailed = report.find(app.getText(gVsTree::writeFailedText)) != NUX::wstring::npos;
        EXPECT_EQ(saysFailed, !r.written);
    }
    fs::remove_all(folder);
}

} // namespace
