// The restoration designer's roads in the program: a case of prepared stumps
// opens with the designer's commands enabled; the margin-line step reached
// from its command prepares the dies on a worker, detects each tooth's line
// from a guide point, asks before leaving a tooth whose line is too short,
// and Next after the last tooth writes the lines and crown bottoms into the
// job and the case's treatment file; the following steps take the crowns
// through interface, placement, adaption, shrinking and merging to the
// exported STL files.
#include "tests/app/restorationRoad.h"

#include "app/restorationHost.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widgetKinds.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"
#include "restoration/steps/gwMarginline.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "testing/preparedStumps.h"

#include <gtest/gtest.h>

#include <filesystem>

using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDYES;


// Steps given to the harness with then, command, frames and waitUntil are queued in the order
// written and played when h.run() is reached at the end. The locals captured by reference
// therefore have to stay declared in the test body until run returns, and a value that changes
// while queueing, such as a loop index, has to be captured by value.
TEST(restorationRoad, crownsOnEveryStumpFromMarginLinesToExportedFiles)
{
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    // An ASSERT in the test body leaves the whole test, so nothing is queued when the case file
    // could not be written. Inside a queued lambda an ASSERT returns from that lambda alone, and
    // later steps still run on whatever state is left.
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    // Baseline of the message count. Checks compare against asked + 1 instead of a fixed number,
    // so messages shown earlier, for instance while the case opened, do not disturb them.
    std::size_t asked = 0;

    h.openCase(path).then([&] {
        ASSERT_EQ(h.state(), appState::work);
        ASSERT_NE(hostOf(h), nullptr);
        EXPECT_TRUE(hostOf(h)->preparedTeeth.cV());
        openDesignerTab(h);
        EXPECT_TRUE(h.enabled("pontica_gMarginline"));
        // Every command of the designer is built: none says it is missing.
        for (const char* on : {"pontica_gSculpt", "pontica_gChooseWork"}) {
            EXPECT_TRUE(h.enabled(on)) << on;
            // npos means that text 8900 does not occur in the tooltip. Enabled alone is not enough
            // here, because the tooltip is the place where an item would tell that its command is
            // not built.
            EXPECT_EQ(h.gui().getItem(on)->getToolTip().find(h.app().getText(8900)), NUX::wstring::npos) << on;
        }
        // The page can be fetched while the program is still in the work state, before its command
        // was ever clicked. Its widgets can therefore be checked here, ahead of the first entry.
        gwMarginline* page = marginPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        EXPECT_NE(h.gui().getWidget("pontica_gwMarginline_gClear"), nullptr);
    });
    // A fixed number of frames would not do, as the dies are prepared on a worker. Both conditions
    // are needed: idle says that the work ended, and currentStump at 0 says that the page then
    // took up its first tooth.
    h.command("pontica_gMarginline").waitUntil([&] { return h.idle() && marginPage(h)->currentStump.cV() == 0; },
                                               "the dies prepared");
    h.then([&] {
        gwMarginline* page = marginPage(h);
        ASSERT_EQ(h.state(), 501u);
        EXPECT_FALSE(h.enabled("pontica_gMarginline")) << "the toolbar works only on the work page";
        ASSERT_EQ(page->getStumps().size(), stumps.stumps.size());
        EXPECT_EQ(page->getJawMode(), 2);
        // The default fixture has three stumps, two in jaw 0 and one in jaw 1. The two counts
        // together must give the size of getStumps() checked above.
        EXPECT_EQ(page->getDies(0).size(), 2u);
        EXPECT_EQ(page->getDies(1).size(), 1u);
        // Teeth are addressed by jaw and position, while the captions show the tooth number. For
        // the jaw 0 teeth used in these tests the number is 18 minus the position: position 4 is
        // tooth 14, 5 is 13 and 6 is 12.
        EXPECT_EQ(NUX::OS::toUtf8(h.gui().getLabel("pontica_gwMarginline_gLabel")->getCaption()), "Tooth 14");
        EXPECT_FALSE(h.enabled("pontica_gwMarginline_gUndo"));
        // Next without a line asks; No keeps the tooth.
        asked = h.messages().size();
        // The answer has to be laid ready before the click, because the question comes up as a
        // result of Next and is answered from what was prepared.
        h.user().answer(IDNO);
        EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext"));
    });
    h.frames(2).then([&] {
        gwMarginline* page = marginPage(h);
        // Exactly one more message proves that the question was asked. The two checks below prove
        // that No left both the tooth and the step as they were.
        EXPECT_EQ(h.messages().size(), asked + 1);
        EXPECT_EQ(page->currentStump.cV(), 0u);
        EXPECT_EQ(h.state(), 501u);
    });
    // This loop only queues steps. Each pass relies on the Next of the pass before it: clicking it
    // on tooth 0 makes currentStump 1, which the pass with i = 1 then asserts. The page has to
    // list the teeth in the fixture's order for the indices to match.
    for (std::size_t i = 0; i < stumps.stumps.size(); ++i) {
        h.then([&, i] {
            gwMarginline* page = marginPage(h);
            ASSERT_EQ(page->currentStump.cV(), i);
            guideOnTop(page, stumps.stumps[i]);
            // With fewer points than the minimum, Next would bring up the short-line question
            // again, and no answer is prepared for it here. Stopping at this line shows the real
            // cause rather than a later mismatch of the state.
            ASSERT_GE(page->currentMargin()->controlPoints.size(), gwMarginline::minimumPoints);
            // The detected line is measured against the margin the fixture was built with: a share
            // of at least 0.9 has to lie within 0.25 of it. A few stray points are tolerated, a
            // line that follows another edge is not.
            EXPECT_GE(shareWithin(*page->currentMargin(), stumps.stumps[i], 0.25), 0.9) << "tooth " << i;
            EXPECT_TRUE(h.enabled("pontica_gwMarginline_gUndo"));
            EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext"));
        });
        // Waiting for idle matters most after the last tooth, where Next does more than change the
        // tooth: the crown bottoms are cut before the state moves on.
        h.frames(2).waitIdle();
    }
    h.then([&] {
        EXPECT_EQ(h.state(), 502u) << "Next after the last tooth goes on to the insertion direction";
        // The count still stands at the one question answered with No. A short-line question or a
        // report of a failed cut during the three Next clicks would have raised it, and
        // lastMessage() then prints what it said.
        EXPECT_EQ(h.messages().size(), asked + 1) << h.lastMessage();
        NUX::PONTICA::treatment& job = hostOf(h)->job();
        for (const auto& s : stumps.stumps) {
            NUX::PONTICA::toothTreatment* t = job.tooth(std::uint64_t(s.jaw), std::uint64_t(s.position));
            EXPECT_GE(t->marginline.controlPoints.size(), gwMarginline::minimumPoints);
            // The list has to be checked before meshes[0] is read below. Only this lambda is left
            // on failure, so the remaining teeth go unchecked as well.
            ASSERT_FALSE(t->CrownBottom.meshes.empty());
            const NUX::fixtures::exactMeshReport r =
                NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*t->CrownBottom.meshes[0].getEditMesh()));
            EXPECT_TRUE(r.soundSheet()) << r;
            // A crown bottom is an open sheet and not a closed solid, so one border loop is
            // expected. A second loop would mean a hole inside the sheet or a cut that fell apart.
            EXPECT_EQ(r.borderLoops, 1u) << r;
            // The crown goes on from the occlusal side.
            const NUX::MATH::point3<float> d = t->insertionDirection;
            // The dot product is negative when the two directions oppose each other. For unit
            // vectors, below -0.9 means within about 26 degrees of exactly opposite, so a
            // direction that was flipped or left at zero fails.
            EXPECT_LT(d.x * s.occlusal.x + d.y * s.occlusal.y + d.z * s.occlusal.z, -0.9) << s.position;
        }
    });
    // The insertion direction: the directions the margin step computed are
    // kept; Ctrl adds a tooth, which takes the first one's direction; the
    // view's direction becomes the selected teeth's.
    NUX::MATH::point3<float> computed, taken, before;
    // The three directions are declared outside the steps because one step records them and later
    // ones compare against them. The default teeth on this page are index 0 for tooth 14, index 1
    // for tooth 12 and index 2 for the tooth of the other jaw.
    h.then([&] {
        NUX::PONTICA::gwInsertionDirection* page = directionPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        EXPECT_TRUE(h.enabled("pontica_gwInsertionDirection_gInsDirSetCurrentDir"));
        ASSERT_EQ(page->getSelection(), std::vector<int>{0});
        computed = hostOf(h)->job().tooth(0, 4)->insertionDirection;
        before = hostOf(h)->job().tooth(0, 6)->insertionDirection;
        // The page works on its own copy of each tooth. On entering, the copy equals the job; from
        // here on they may differ until the step is finished, which the later check against the
        // recorded direction of 12 uses.
        EXPECT_EQ(page->workingTooth(0)->insertionDirection, computed);
        EXPECT_EQ(NUX::OS::toUtf8(h.gui().getLabel("pontica_gwInsertionDirection_gLabel")->getCaption()), "14");
        // The second argument stands for Ctrl: true adds the tooth to the selection {0}, false
        // would replace the selection by it.
        EXPECT_TRUE(page->selectTooth(1, true));
    });
    h.frames(2).then([&] {
        NUX::PONTICA::gwInsertionDirection* page = directionPage(h);
        ASSERT_EQ(page->getSelection(), (std::vector<int>{0, 1}));
        // Joining the selection already changed tooth 12: its working direction is now that of
        // tooth 14, without any click on the direction button.
        EXPECT_EQ(page->workingTooth(1)->insertionDirection, computed);
        EXPECT_EQ(NUX::OS::toUtf8(h.gui().getLabel("pontica_gwInsertionDirection_gLabel")->getCaption()), "14, 12");
        // Ctrl on the only selected tooth keeps it.
        EXPECT_TRUE(page->selectTooth(1, false));
        EXPECT_TRUE(page->selectTooth(1, true));
    });
    h.frames(2).then([&] {
        NUX::PONTICA::gwInsertionDirection* page = directionPage(h);
        EXPECT_EQ(page->getSelection(), std::vector<int>{1});
        // A tilted view: the undercuts show where the die faces away.
        h.window().getSceneView()->yaw = 0.6f;
        // Yaw and pitch are set before the button is clicked, because the command takes the
        // direction the view has at that moment. Setting them afterwards would leave the teeth
        // with the straight view.
        h.window().getSceneView()->pitch = 0.2f;
        EXPECT_TRUE(h.click("pontica_gwInsertionDirection_gInsDirSetCurrentDir"));
        const NUX::MATH::point3<float> d = page->workingTooth(1)->insertionDirection;
        EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
        // The tooth's direction is compared with viewDirection() by the length of the difference,
        // which also catches a reversed sign: two opposite unit vectors would differ by 2.
        EXPECT_NEAR((d - page->viewDirection()).length(), 0.0f, 1e-5f);
        taken = d;
        EXPECT_GT(page->undercutVertices(), 0u);
        EXPECT_TRUE(h.click("gwWizardContainerInsertionDirection_gNext"));
    });
    h.frames(2).then([&] {
        // Next moves on from the selected tooth and not from the first: with {1} selected it goes
        // to {2}, which is the last one, so the following Next ends the step.
        EXPECT_EQ(directionPage(h)->getSelection(), std::vector<int>{2});
        // Tooth 12 already has a new direction in the page's working copy. The job still holding
        // the recorded one shows that moving between teeth writes nothing.
        EXPECT_EQ(hostOf(h)->job().tooth(0, 6)->insertionDirection, before) << "nothing written before the end";
        EXPECT_TRUE(h.click("gwWizardContainerInsertionDirection_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), 503u) << "Next after the last tooth goes on to the interface";
        const NUX::MATH::point3<float> d = hostOf(h)->job().tooth(0, 6)->insertionDirection;
        // The value is now read from the job and not from the page, so this proves the writing at
        // the end of the step. A small tolerance is enough, as the direction should arrive
        // unchanged.
        EXPECT_NEAR((d - taken).length(), 0.0f, 1e-5f);
        EXPECT_GE(hostOf(h)->job().tooth(0, 6)->marginline.controlPoints.size(), gwMarginline::minimumPoints)
            << "the insertion direction keeps the margin lines";
        // The treatment is stored in a folder beside the case named after it: prepared.ortho gives
        // prepared_pontica. This checks that the file exists, not what it contains.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(h.file("prepared_pontica")) /
                                            restorationHost::treatmentFileName));
    });
    // Both helpers add their steps to the same queue, so they have to stand here, between the
    // insertion direction and the sculpting. The first expects the interface state reached above,
    // and the export must leave the program on the work page, which the next step asserts.
    crownsFromInterfaceToMerging(h, stumps);
    exportTheMergedCrowns(h, stumps);
    // The sculpt command on the work page: every merged restoration
    // editable and no way back; a stroke on the last one (the stroke goes to
    // the restoration under the pointer) is written into the job on Next.
    auto sculptedBefore = std::make_shared<std::vector<NUX::MATH::point3<float>>>();
    h.then([&] {
        ASSERT_EQ(h.state(), appState::work);
        EXPECT_TRUE(h.click("pontica_gSculpt"));
    });
    // The shared pointer is captured by value, so this step and the next one hold the same vector:
    // the positions stored here are still there when the job is read after Next.
    h.frames(2).waitIdle().then([&h, &stumps, sculptedBefore] {
        ASSERT_EQ(h.state(), 1087u);
        EXPECT_FALSE(h.enabled("gwWizardContainerMySculpt_gPrev")) << "the sculpt command has no previous step";
        NUX::PONTICA::gwMySculpt* page = sculptPage(h);
        // No teeth were connected on this road, so each stump ends as a restoration of its own and
        // the counts agree. A bridge would make fewer restorations than teeth.
        ASSERT_EQ(page->editableMeshes().size(), stumps.stumps.size());
        const auto& last = stumps.stumps.back();
        const auto jaw = std::uint32_t(last.jaw), p = std::uint32_t(last.position);
        ASSERT_GT(hostOf(h)->job().mergedJob(jaw, p)->mesh.size(), 0u) << "no merged restoration to sculpt";
        ASSERT_NE(page->editableMesh(jaw, p), nullptr);
        *sculptedBefore = positionsOf(hostOf(h)->job().mergedJob(jaw, p)->mesh[0]);
        EXPECT_TRUE(h.click("gSculpt_gToolAdd"));
        // The sign of z depends on the jaw of the restoration: -1 for jaw 0 and +1 for jaw 1. The
        // last default stump is in jaw 1, so the stroke uses +1 here.
        strokeOnto(h, *page->editableMesh(jaw, p), NUX::MATH::point3<float>(0, 0, last.jaw == 0 ? -1.0f : 1.0f));
        EXPECT_EQ(page->getStrokeCount(), 1u);
        // Undo and redo act on the restoration the stroke went to.
        EXPECT_TRUE(h.click("gSculpt_gUndo"));
        // Undo has to give back exactly the recorded positions, with no tolerance. The opposite
        // check after Redo is as necessary, since a stroke that changed nothing would pass this
        // one.
        EXPECT_TRUE(positionsOf(*page->editableMesh(jaw, p)) == *sculptedBefore);
        EXPECT_TRUE(h.click("gSculpt_gRedo"));
        EXPECT_TRUE(positionsOf(*page->editableMesh(jaw, p)) != *sculptedBefore);
        EXPECT_TRUE(h.click("gwWizardContainerMySculpt_gNext"));
    });
    h.frames(2).waitIdle().then([&h, &stumps, sculptedBefore] {
        EXPECT_EQ(h.state(), appState::work);
        const auto& last = stumps.stumps.back();
        // The merged restoration is looked up again after Next instead of keeping a pointer from
        // the sculpt step, so what is compared is what the job holds now.
        const auto* merged = hostOf(h)->job().mergedJob(std::uint64_t(last.jaw), std::uint64_t(last.position));
        ASSERT_GT(merged->mesh.size(), 0u);
        EXPECT_TRUE(positionsOf(merged->mesh[0]) != *sculptedBefore) << "the stroke was not written into the job";
    });
    // Closing the program is queued as the last step, with Yes ready for its question. After it
    // run() returns, and 0 is the exit code of a normal end.
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// The margin step is walked twice. The first pass gives the job a full set of lines; in the second
// the line of tooth 14 is cleared and left with Yes. Leaving a tooth that way must not replace the
// stored line by the empty one, nor cost the tooth its crown bottom.
TEST(restorationRoad, yesToTheShortLineQuestionKeepsWhatTheJobHad)
{
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    std::size_t kept = 0, asked = 0;

    // Called in the test body, this lambda only queues steps, so it can be used once for each
    // pass. It expects the program to be on the work page when those steps are played.
    auto enterMarginLine = [&] {
        h.then([&] { openDesignerTab(h); });
        h.command("pontica_gMarginline")
            .waitUntil([&] { return h.idle() && marginPage(h)->currentStump.cV() == 0; }, "the dies prepared");
    };
    // First pass: every tooth gets its line.
    h.openCase(path);
    enterMarginLine();
    for (std::size_t i = 0; i < stumps.stumps.size(); ++i) {
        h.then([&, i] {
            guideOnTop(marginPage(h), stumps.stumps[i]);
            // The point count is taken once the guide has produced the line and before Next leaves
            // the tooth. It serves as the mark by which the stored line is recognised in the
            // second pass.
            if (i == 0)
                kept = marginPage(h)->currentMargin()->controlPoints.size();
            EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext"));
        });
        h.frames(2).waitIdle();
    }
    // Second pass: the first tooth's line is cleared, then left with Yes.
    h.then([&] {
        EXPECT_EQ(h.state(), 502u);
        // Cancel asks before leaving the step, so its Yes is prepared first. The lines were
        // written into the job when the margin step ended, so cancelling the insertion direction
        // after it does not take them back.
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click("gwWizardContainerInsertionDirection_gCancel"));
    });
    h.frames(2).waitIdle();
    enterMarginLine();
    h.then([&] {
        gwMarginline* page = marginPage(h);
        EXPECT_EQ(page->currentMargin()->controlPoints.size(), kept) << "the job's line is shown again";
        EXPECT_TRUE(h.click("pontica_gwMarginline_gClear"));
        // Clear empties the page's line at once, which puts the tooth below the minimum and makes
        // the coming Next ask. The job's own line is not touched by it.
        EXPECT_TRUE(page->currentMargin()->controlPoints.empty());
        asked = h.messages().size();
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext"));
    });
    h.frames(2).then([&] {
        EXPECT_EQ(h.messages().size(), asked + 1);
        EXPECT_EQ(marginPage(h)->currentStump.cV(), 1u) << "Yes goes on to the next tooth";
        // No answer is prepared for this tooth or the next one: both still show their full lines
        // from the job, so Next is expected to pass them without a question.
        EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext"));
    });
    h.frames(2).then([&] { EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext")); });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), 502u);
        EXPECT_EQ(h.messages().size(), asked + 1) << "no failed cut was reported: " << h.lastMessage();
        const NUX::PONTICA::toothTreatment* t = hostOf(h)->job().tooth(0, 4);
        // The count equals the one recorded in the first pass. If the cleared line had been
        // written, it would be 0 here.
        EXPECT_EQ(t->marginline.controlPoints.size(), kept);
        ASSERT_FALSE(t->CrownBottom.meshes.empty());
        EXPECT_GT(t->CrownBottom.meshes[0].fn(), 0u);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// Steps whose input is missing refuse with the nothing-to-do message and
// leave the work page as it was: the interface before any margin line, the
// adaption before any placement, the merging before any finished crown, and
// the export before anything was merged.
TEST(restorationRoad, stepsWithoutTheirInputSayThereIsNothingToDo)
{
    // The case is opened fresh and no step is walked, so the job holds stumps but no margin lines,
    // placements or crowns. That is the condition under which each command below has to refuse.
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    h.openCase(path).then([&] { openDesignerTab(h); });
    for (const char* command : {"pontica_gInterface", "pontica_gAdaption", "pontica_gMerging", "pontica_gExportSTL"}) {
        // The variable is declared in the loop body, but the steps that use it run after the loop
        // has ended; static keeps it alive until then. All four passes share it, which works
        // because each click step sets it just before its own check step reads it.
        static std::size_t asked = 0;
        h.then([&, command] {
            ASSERT_EQ(h.state(), appState::work);
            // The command is enabled even though its input is not there. The refusal has to come
            // from the click, as a message, and not from a greyed item.
            EXPECT_TRUE(h.enabled(command)) << command;
            asked = h.messages().size();
            EXPECT_TRUE(h.click(command));
        });
        h.frames(3).waitIdle().then([&, command] {
            EXPECT_EQ(h.state(), appState::work) << command;
            EXPECT_EQ(h.messages().size(), asked + 1) << command;
            // The expected words are fetched from the program's own texts by number, so the check
            // follows any change of the wording. An equal count with a different message would be
            // caught here.
            EXPECT_EQ(h.lastMessage(), NUX::OS::toUtf8(h.app().getText(554))) << command;
            // A refused command must not leave the program marked as busy. The flag blocks other
            // input while it is set, so the commands in the following passes would be affected
            // too.
            EXPECT_FALSE(h.app().stateManager->busy.cV()) << command;
        });
    }
    h.then([&] { EXPECT_EQ(hostOf(h)->designer().getExportWindow(), nullptr) << "no export window without merged crowns"; });
    // Sculpt without a merged restoration: nothing to sculpt.
    static std::size_t asked = 0;
    h.then([&] {
        asked = h.messages().size();
        EXPECT_TRUE(h.click("pontica_gSculpt"));
    });
    h.frames(3).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(h.messages().size(), asked + 1);
        // Sculpting has a nothing-to-do text of its own and is therefore checked apart from the
        // four commands in the loop.
        EXPECT_EQ(h.lastMessage(), NUX::OS::toUtf8(h.app().getText(NUX::PONTICA::gwMySculpt::nothingToSculptText)));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// A three-unit bridge over the neighbouring prepared teeth 14, 13 and 12:
// their crowns through every step, two connectors proposed between the
// neighbours, Next stitching them, the merge giving one bridge that is a
// sound closed solid, and the STL export writing it as one file.
TEST(restorationRoad, aThreeUnitBridgeFromMarginLinesToOneExportedFile)
{
    mainWindowHarness h;
    NUX::fixtures::preparedStumpsParams params;
    // Positions 4, 5 and 6 of jaw 0 are direct neighbours, which is what makes the connection step
    // propose connectors. The default stumps have no tooth at position 5.
    params.teeth = {{0, 4}, {0, 5}, {0, 6}};
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps(params);
    const std::string path = h.file("bridge.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    walkToTheInterface(h, path, stumps);
    // The last argument tells the helper whether the page still computes, so that Next is clicked
    // after the work is done. Placement gives a constant false, as that page has no run to wait
    // for.
    nextWhenDone(h, "gwWizardContainerInterface_gNext", [&] { return interfacePage(h)->running(); });
    nextWhenDone(h, "gwWizardContainerPlacementCorrection_gNext", [] { return false; });
    nextWhenDone(h, "gwWizardContainerAdaption_gNext", [&] { return adaptionPage(h)->running(); });
    // Copings at the default shrinking of PMMA copings.
    h.waitUntil([&] { return h.idle() && shrinkingPage(h) != nullptr; }, "the shrinking page");
    h.then([&] { shrinkingPage(h)->shrinkingEditor().setValue(1.2f, true); });
    // Shrinking needs two Next clicks. This first one starts the computation with the value just
    // set and stays on the page; the second, after the results have been checked, leaves it.
    nextWhenDone(h, "gwWizardContainerShrinking_gNext", [] { return false; });
    h.waitUntil([&] { return h.idle() && !shrinkingPage(h)->running(); }, "the copings shrunk");
    h.then([&] {
        NUX::PONTICA::gwShrinking* page = shrinkingPage(h);
        for (std::size_t i = 0; i < page->getTeeth().size(); ++i) {
            const auto* j = page->jobTooth(i);
            const auto* w = page->workingTooth(i);
            // A coping is spread over three meshes: the interface and the border come from the
            // job, the shrunk outside from the page's working tooth, because it is not written
            // yet. None of them is closed alone, so they are welded before the check for a closed
            // solid.
            expectSoundCrown(weldedCheck({&j->CrownInterface[0], &j->CrownBorder[0], &w->CrownShrink[0]}),
                             "coping " + std::to_string(i));
        }
    });
    nextWhenDone(h, "gwWizardContainerShrinking_gNext", [&] { return shrinkingPage(h)->running(); });
    h.then([&] {
        ASSERT_EQ(h.state(), 1087u) << "the sculpt page follows the shrinking";
        EXPECT_EQ(sculptPage(h)->editableMeshes().size(), 3u);
        EXPECT_TRUE(h.click("gwWizardContainerMySculpt_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 508u) << "neighbouring crowns go on to the connection";
        auto* page = stepPage<NUX::PONTICA::gwWizardContainerConnection, NUX::PONTICA::gwConnection>(h, 8);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        using pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
        // A pair holds the positions of two neighbours, lower one first. The connector is stored
        // in the slot of the lower position: slot 4 joins 4 and 5, slot 5 joins 5 and 6, and slot
        // 6 stays without one.
        EXPECT_EQ(page->getPairs(0), (pairs{{4, 5}, {5, 6}}));
        EXPECT_TRUE(page->failedTeeth().empty());
        for (std::uint32_t slot : {4u, 5u}) {
            ASSERT_NE(page->connector(0, slot), nullptr) << slot;
            const auto r = NUX::fixtures::exactCheck(
                restorationFixtures::toFixture(page->connector(0, slot)->geometry.connectorMesh));
            EXPECT_TRUE(r.sound()) << slot << ": " << r;
        }
        EXPECT_TRUE(h.click("gwWizardContainerConnection_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 509u) << h.lastMessage();
        const NUX::PONTICA::treatment& job = hostOf(h)->job();
        // Leaving the step writes the connectors into the job. The slot gives one end and
        // indexTooth1 the other, so slot 4 must name 5 and slot 5 must name 6.
        EXPECT_EQ(job.connector(0, 4)->indexTooth1, 5u);
        EXPECT_EQ(job.connector(0, 5)->indexTooth1, 6u);
        NUX::PONTICA::gwMerging* page = mergingPage(h);
        EXPECT_TRUE(page->failedSlots().empty());
        const auto* bridge = page->workingTreatment.mergedJob(0, 4);
        ASSERT_GT(bridge->mesh.size(), 0u);
        // The whole bridge is kept under its lowest position, here 4, and indices names the teeth
        // it covers. Code that looks for the bridge under 5 or 6 finds an entry without faces, as
        // the loop below checks.
        EXPECT_EQ(bridge->indices, (std::vector<std::uint32_t>{4, 5, 6}));
        expectSoundCrown(NUX::fixtures::exactCheck(restorationFixtures::toFixture(bridge->mesh[0])), "bridge 14-13-12");
        for (std::uint32_t p : {5u, 6u})
            EXPECT_EQ(page->workingTreatment.mergedJob(0, p)->mesh[0].getEditMesh()->liveFn(), 0u) << p;
        EXPECT_TRUE(h.click("gwWizardContainerMerging_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 1087u) << "the sculpt page follows the merging";
        NUX::PONTICA::gwMySculpt* page = sculptPage(h);
        ASSERT_EQ(page->editableMeshes().size(), 1u) << "the bridge is one restoration";
        // The addresses are compared, not the shapes: the sculpt page hands out the mesh of its
        // working treatment itself, so a stroke lands directly in the restoration that Next
        // writes.
        EXPECT_EQ(page->editableMesh(0, 4), &page->workingTreatment.mergedJob(0, 4)->mesh[0]);
        EXPECT_TRUE(h.click("gwWizardContainerMySculpt_gNext"));
    });
    static std::size_t asked = 0;
    // The steps that use the folder capture it by value, next to the other captures by reference.
    // The directory is created while the test is still queueing, so it exists before the export
    // asks for a place.
    const std::filesystem::path folder = std::filesystem::path(h.file("exported"));
    std::filesystem::create_directories(folder);
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), appState::work);
        EXPECT_TRUE(h.click("pontica_gExportSTL"));
    });
    h.frames(2).then([&, folder] {
        asked = h.messages().size();
        // The export window's OK asks for a folder, so the choice has to be ready before the
        // click. The message baseline is taken in the same step, before the run can report
        // anything.
        h.user().chooseFile(folder.string());
        EXPECT_TRUE(h.click("winExport_gItemOK"));
    });
    // Not being busy is also true before the export has begun, so it could end the wait too early.
    // Asking for a new message as well makes the wait last until the run has reported its result.
    h.waitUntil([&] { return !h.app().stateManager->busy.cV() && h.messages().size() > asked; }, "the bridge written");
    h.then([&, folder] {
        const NUX::PONTICA::exportReport& r = hostOf(h)->designer().lastExportReport();
        ASSERT_EQ(r.written.size(), 1u) << h.lastMessage();
        NUX::fixtures::fixtureMesh read;
        std::string error;
        ASSERT_TRUE(NUX::fixtures::readStl(NUX::OS::toUtf8(r.written[0]), read, &error)) << error;
        // The file name lists the teeth of the bridge in the order of their positions: 4, 5, 6
        // give "14 - 13 - 12". The search looks for the end of the path, so the folder in front
        // does not matter.
        EXPECT_NE(NUX::OS::toUtf8(r.written[0]).find("14 - 13 - 12.stl"), std::string::npos)
            << NUX::OS::toUtf8(r.written[0]);
        // STL stores three corners for each triangle and no shared vertices. Without joining the
        // coincident ones, every edge would count as open and no file could pass as a closed
        // solid.
        expectSoundCrown(NUX::fixtures::exactCheck(NUX::fixtures::weldCoincident(read)), "exported bridge");
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// Entering the placement again places only the crowns still without a
// placement: a corrected crown keeps its correction while an unplaced one
// beside it is placed; "Place again" places every crown anew.
TEST(restorationRoad, placementPlacesOnlyTheUnplacedCrowns)
{
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    walkToTheInterface(h, path, stumps);
    h.waitUntil([&] { return h.idle() && !interfacePage(h)->running(); }, "the interfaces computed");
    h.then([&] { EXPECT_TRUE(h.click("gwWizardContainerInterface_gNext")); });
    static NUX::MATH::matrix4<float> automatic, corrected;
    static std::size_t asked = 0;
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 504u);
        // The matrix the automatic placement found is the reference for the rest of the test. It
        // is read before Next and compared exactly later, so placing the same crown twice has to
        // give the same matrix.
        automatic = placementPage(h)->workingTooth(0)->ToothManipulatorState.getCurrentMatrix();
        EXPECT_TRUE(h.click("gwWizardContainerPlacementCorrection_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        // Cancelling the adaption returns to the work page, where the job can be changed directly.
        // That stands in for a user's correction without driving the manipulator.
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click("gwWizardContainerAdaption_gCancel"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), appState::work);
        // The user's correction of 14 moved it 0.3 mm; 12 lost its placement.
        NUX::PONTICA::treatment& job = hostOf(h)->job();
        NUX::MATH::matrix4<float> moved = automatic;
        moved.m[12] += 0.3f;
        job.tooth(0, 4)->ToothManipulatorState.reset();
        job.tooth(0, 4)->ToothManipulatorState.transform(moved);
        // The corrected matrix is read back from the state rather than taken from moved, so later
        // comparisons use exactly what the state holds.
        corrected = job.tooth(0, 4)->ToothManipulatorState.getCurrentMatrix();
        // After reset the current matrix is the identity, and that is how an unplaced crown is
        // recognised. Tooth 12 is thereby made to look as if it had never been placed, while 14
        // keeps a matrix other than the identity.
        job.tooth(0, 6)->ToothManipulatorState.reset();
        EXPECT_TRUE(h.click("pontica_gPlacementCorrection"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 504u);
        NUX::PONTICA::gwPlacementCorrection* page = placementPage(h);
        EXPECT_EQ(page->workingTooth(0)->ToothManipulatorState.getCurrentMatrix(), corrected) << "14 keeps its correction";
        EXPECT_NE(page->workingTooth(1)->ToothManipulatorState.getCurrentMatrix(), NUX::MATH::matrix4<float>::identity())
            << "12 is placed again";
        EXPECT_TRUE(h.click("pontica_gwPlacementCorrection_gPlaceAgain"));
        // "Place again" overrules the correction of 14 in the working copy: its matrix is the
        // automatic one again, without the 0.3 shift. The job must not follow, as the page is then
        // cancelled.
        EXPECT_EQ(page->workingTooth(0)->ToothManipulatorState.getCurrentMatrix(), automatic) << "every crown anew";
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click("gwWizardContainerPlacementCorrection_gCancel"));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(hostOf(h)->job().tooth(0, 4)->ToothManipulatorState.getCurrentMatrix(), corrected)
            << "Cancel writes nothing";
        // A library without the crown of 12: the step says the placement
        // failed and places the others, on entering and on "Place again".
        namespace fs = std::filesystem;
        // The partial library is a copy in the test's own folder. Leaving out a file there does
        // not touch the program's library, which other tests use too. The loader is given the
        // folder above teethLibrary and the name of the library below it.
        const fs::path from = NUX::OS::executableFolder() / "teethLibrary" / "default",
                       to = fs::path(h.file("lib")) / "teethLibrary" / "partial";
        fs::create_directories(to);
        for (const auto& e : fs::directory_iterator(from))
            if (e.path().filename() != "12.tlm")
                fs::copy_file(e.path(), to / e.path().filename());
        NUX::PONTICA::treatment& job = hostOf(h)->job();
        job.library.loadLibraryFrom(NUX::OS::fromUtf8(h.file("lib")), u"partial");
        ASSERT_NE(job.library.getCrown(0, 4), nullptr);
        // These two lines confirm the setup before the step is entered: 14 has a crown in the
        // partial library and 12 has none. Without them, a library that failed to load would look
        // like the failure being tested.
        ASSERT_EQ(job.library.getCrown(0, 6), nullptr);
        job.tooth(0, 4)->ToothManipulatorState.reset();
        // Both teeth are reset, since entering the step places only unplaced crowns. Had 12 kept a
        // placement, its crown would not be looked for on entering and no message would come.
        job.tooth(0, 6)->ToothManipulatorState.reset();
        asked = h.messages().size();
        EXPECT_TRUE(h.click("pontica_gPlacementCorrection"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 504u);
        NUX::PONTICA::gwPlacementCorrection* page = placementPage(h);
        const std::string failed = NUX::OS::toUtf8(h.app().getText(NUX::PONTICA::gwPlacementCorrection::placementFailedText));
        ASSERT_EQ(h.messages().size(), asked + 1) << "a crown missing from the library passes silently";
        // The message is searched for the text and not compared as a whole, because it may say
        // more than that, such as the tooth concerned.
        EXPECT_NE(h.lastMessage().find(failed), std::string::npos) << h.lastMessage();
        EXPECT_EQ(page->workingTooth(0)->ToothManipulatorState.getCurrentMatrix(), automatic) << "14 is placed";
        // The identity shows that 12 stayed unplaced instead of receiving some default position.
        // Its display mesh still exists but has no live faces, so callers can use shownCrown(1)
        // without a special case.
        EXPECT_EQ(page->workingTooth(1)->ToothManipulatorState.getCurrentMatrix(), NUX::MATH::matrix4<float>::identity());
        EXPECT_EQ(page->shownCrown(1)->getEditMesh()->liveFn(), 0u) << "no crown to show for 12";
        EXPECT_TRUE(h.click("pontica_gwPlacementCorrection_gPlaceAgain"));
        // The second failed attempt reports again, giving asked + 2. A failure must not be
        // reported once and then kept quiet for the rest of the visit.
        EXPECT_EQ(h.messages().size(), asked + 2);
        EXPECT_EQ(page->workingTooth(0)->ToothManipulatorState.getCurrentMatrix(), automatic);
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click("gwWizardContainerPlacementCorrection_gCancel"));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// The user corrects a placed crown with the manipulator: a click hands the
// crown to it, a drag of its arrow moves the crown shown and its placement
// by the drag, Undo and Redo take the move back and again, and Next keeps
// the corrected placement in the job.
TEST(restorationRoad, aDragOfTheManipulatorMovesTheCrownAndTheJobKeepsIt)
{
    using NUX::MATH::matrix4;
    using NUX::MATH::point3;
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    walkToTheInterface(h, path, stumps);
    h.waitUntil([&] { return h.idle() && !interfacePage(h)->running(); }, "the interfaces computed");
    h.then([&] { EXPECT_TRUE(h.click("gwWizardContainerInterface_gNext")); });
    static matrix4<float> automatic, moved, teethBefore;
    static point3<float> axis, shownBefore;
    // The centre of the bounding box stands for the position of the crown on the screen. It suits
    // a pure shift, which moves the centre by the same vector; under a rotation the box itself
    // would change.
    auto centreOf = [](const NUX::MESH::EDITING::editMeshNode* n) {
        const auto b = n->getEditMesh()->computeBoundingBox();
        return (b.min + b.max) * 0.5f;
    };
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 504u);
        NUX::PONTICA::gwPlacementCorrection* page = placementPage(h);
        automatic = page->workingTooth(0)->ToothManipulatorState.getCurrentMatrix();
        // The identity means unplaced, so this makes sure there is a real placement to correct.
        // Undo has to return to this matrix further down.
        ASSERT_NE(automatic, matrix4<float>::identity()) << "the crown was placed automatically";
        EXPECT_FALSE(h.gui().getWidget("pontica_gwPlacementCorrection_gUndo")->isEnabled()) << "nothing to undo yet";
        shownBefore = centreOf(page->shownCrown(0));
        // The click's pick on the crown of 14 hands it to the manipulator.
        // With Ctrl a second crown joins and leaves; a plain pick holds one alone.
        ASSERT_TRUE(page->pickCrown(1, 0));
        // Traced through the picks: a plain pick of 1 holds {1}, Ctrl on 0 gives {1, 0}, Ctrl on 1
        // takes it out again and leaves {0}, and the plain pick of 0 keeps {0}. The drag in the
        // next step needs exactly this end state, with tooth 1 not held.
        ASSERT_TRUE(page->pickCrown(0, NUX::GUI::MOD_CONTROL));
        EXPECT_EQ(page->manipulator.getConnectionsCount(), 2u);
        ASSERT_TRUE(page->pickCrown(1, NUX::GUI::MOD_CONTROL));
        EXPECT_EQ(page->manipulator.getConnectionsCount(), 1u);
        ASSERT_TRUE(page->pickCrown(0, 0));
        EXPECT_EQ(page->manipulator.getConnectionsCount(), 1u);
        teethBefore = page->workingTooth(1)->ToothManipulatorState.getCurrentMatrix();
    });
    h.frames(2).then([&] {
        NUX::PONTICA::gwPlacementCorrection* page = placementPage(h);
        auto* drags = h.window().getSceneView() != nullptr ? h.window().getSceneView()->getManipulator() : nullptr;
        // Comparing the addresses proves that a drag in the 3D view reaches this page's
        // manipulator. The rays below are then sent through the pointer the view gave, as the
        // mouse would do it.
        ASSERT_EQ(drags, &page->manipulator) << "the 3D view hands its drags to another page";
        // A right drag on the manipulator's first arrow, 1 mm along it.
        const point3<float> c = page->manipulator.currentPivot();
        axis = page->manipulator.currentAxis(0);
        // The viewing direction must not run nearly along the arrow, as a ray down the arrow could
        // not tell how far it was dragged. Z is used unless the axis has 0.9 or more of its own
        // length in z; then y is taken.
        const point3<float> across = std::fabs(axis.z) < 0.9f ? point3<float>(0, 0, 1) : point3<float>(0, 1, 0);
        const float size = page->manipulator.size.cV();
        auto rayAt = [&](float along) {
            NUX::MESH::EDITING::ray3f r;
            // The ray starts 50 off the arrow and points back at it, meeting it at 70 percent of
            // the manipulator's size from the pivot. Raising along by 1 shifts the whole ray by
            // one axis length, so the drag distance is known in advance.
            const point3<float> o = c + axis * (0.7f * size + along) + across * 50.0f;
            for (int k = 0; k < 3; ++k) {
                r.origin[k] = o[k];
                r.direction[k] = -across[k];
            }
            return r;
        };
        auto r = rayAt(0.0f);
        drags->onMouseDragEnter(0, 0, r);
        r = rayAt(0.5f);
        // The drag is sent in two moves, to 0.5 and then to 1.0. The total must come out as 1.0:
        // code that added each offset to the previous one would end at 1.5 and fail the check of
        // the shift.
        drags->onMouseDrag(1, 0, r);
        r = rayAt(1.0f);
        drags->onMouseDrag(2, 0, r);
        drags->onMouseDragLeave(2, 0, r);
        moved = page->workingTooth(0)->ToothManipulatorState.getCurrentMatrix();
        // The expected shift is the axis vector itself, since the rays moved by 1.0 times the
        // axis. The matrix and the crown on display are checked separately, because either could
        // move without the other.
        const point3<float> shift = moved.getTranslation() - automatic.getTranslation();
        EXPECT_LT((shift - axis).length(), 0.02f) << "the placement moved by the drag";
        EXPECT_LT((centreOf(page->shownCrown(0)) - shownBefore - axis).length(), 0.02f) << "the crown shown moved";
        EXPECT_EQ(page->workingTooth(1)->ToothManipulatorState.getCurrentMatrix(), teethBefore)
            << "a crown not held stays";
        EXPECT_TRUE(h.gui().getWidget("pontica_gwPlacementCorrection_gUndo")->isEnabled());
        EXPECT_TRUE(h.click("pontica_gwPlacementCorrection_gUndo"));
        EXPECT_EQ(page->workingTooth(0)->ToothManipulatorState.getCurrentMatrix(), automatic) << "Undo";
        // The matrix must return exactly, but the shown vertices are allowed 1e-4, since moving
        // them there and back in float arithmetic can leave small rounding differences.
        EXPECT_LT((centreOf(page->shownCrown(0)) - shownBefore).length(), 1e-4f) << "the crown shown back";
        EXPECT_TRUE(h.click("pontica_gwPlacementCorrection_gRedo"));
        EXPECT_EQ(page->workingTooth(0)->ToothManipulatorState.getCurrentMatrix(), moved) << "Redo";
        EXPECT_TRUE(h.click("gwWizardContainerPlacementCorrection_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), 505u);
        // Compared with the matrix after Redo, so the redone move is what has to be stored, not
        // the automatic placement that Undo had brought back in between.
        EXPECT_EQ(hostOf(h)->job().tooth(0, 4)->ToothManipulatorState.getCurrentMatrix(), moved)
            << "the job keeps the corrected placement";
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click("gwWizardContainerAdaption_gCancel"));
    });
    h.frames(2).waitIdle();
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// The connector editor in the connection step: a right drag in the 3D view
// takes a connector's contact point and slides its outline along the crown;
// a drag that would carry the outline off the crown is refused and the
// outline stays; an outline point dragged moves alone. Next stitches the
// edited connectors into the bridge.
TEST(restorationRoad, theConnectorEditorMovesEndsAndRefusesAnOutlineOffTheCrown)
{
    using NUX::MATH::point3;
    mainWindowHarness h;
    NUX::fixtures::preparedStumpsParams params;
    params.teeth = {{0, 4}, {0, 5}, {0, 6}};
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps(params);
    const std::string path = h.file("bridge.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    walkToTheInterface(h, path, stumps);
    walkFromTheInterfaceToTheConnection(h);
    h.then([&] {
        ASSERT_EQ(h.state(), 508u);
        auto* page = connectionPage(h);
        ASSERT_NE(page, nullptr);
        NUX::PONTICA::gwConnection* step = page;
        auto* drags = h.window().getSceneView() != nullptr ? h.window().getSceneView()->getManipulator() : nullptr;
        ASSERT_NE(drags, nullptr) << "the 3D view hands its drags to no one";
        NUX::DENTALENGINE::connectorModifier* e = step->editor(0, 4);
        ASSERT_NE(e, nullptr);
        auto* creation = e->creation();
        // Geometry and creation point at the editor's live data, which changes with each drag. The
        // outlines to compare with are therefore copied out before a drag; holding references to
        // them would compare the data with itself.
        auto& geometry = *e->geometry();
        NUX::MESH::EDITING::editMeshNode& crown = *creation->crownMeshes[0];
        // A ray onto `p` along the connector's axis; grabs start inside the
        // gap, so that the other crown's points lie behind them, and drags
        // from well outside the crown.
        const float gap = (creation->contactPoints[0] - creation->contactPoints[1]).length();
        // The axis points from end 1 to end 0, so a ray along it arrives at end 0 from the gap.
        // Up, side and axis give the directions for the drags: side is perpendicular to both and
        // slides along the crown without climbing it.
        const point3<float> axis = (creation->contactPoints[0] - creation->contactPoints[1]).normalized();
        const point3<float> up = creation->upDirection.normalized();
        const point3<float> side = axis.cross(up).normalized();
        auto rayOnto = [&](const point3<float>& p, float back = 3.0f) {
            NUX::MESH::EDITING::ray3f r;
            // With back at 0 the ray starts a quarter of the gap before the point. For a gap of 2
            // that is 0.5 before it, while the points of end 1 lie about 2 before it and so behind
            // the start. Any positive value is used as the distance itself.
            const point3<float> o = p - axis * (back > 0.0f ? back : 0.25f * gap);
            for (int k = 0; k < 3; ++k) {
                r.origin[k] = o[k];
                r.direction[k] = axis[k];
            }
            return r;
        };
        // The contact point dragged 0.4 mm sideways along the crown.
        const point3<float> contact = creation->contactPoints[0];
        const auto before = geometry.controlPolylines[0].controlPoints;
        auto r = rayOnto(contact, 0.0f);
        drags->onMouseDragEnter(0, 0, r);
        ASSERT_EQ(step->held().slot, 4) << "the drag took no connector point";
        // A held point of -1 means the contact point; 0 and above is the index of an outline
        // point. The slot is asserted first, because without a grab the following moves would have
        // no effect.
        EXPECT_EQ(step->held().point, -1) << "the contact point is the nearest";
        r = rayOnto(contact + side * 0.2f);
        drags->onMouseDrag(1, 0, r);
        r = rayOnto(contact + side * 0.4f);
        drags->onMouseDrag(2, 0, r);
        drags->onMouseDragLeave(2, 0, r);
        // The pointer moved 0.4, but the bound is 0.3: the end is put on the curved crown, so the
        // distance it travels need not equal that of the pointer.
        EXPECT_GT((creation->contactPoints[0] - contact).length(), 0.3f) << "the end moved; " << e->lastHits << " of 8 met the crown";
        const auto after = geometry.controlPolylines[0].controlPoints;
        for (std::size_t i = 0; i < after.size(); ++i) {
            float d = 0;
            point3<float> nearest;
            NUX::ulong32 f = 0;
            // Each outline point is measured against the crown's surface, because sliding the end
            // has to put the outline back on the crown and not merely shift it. Staying within
            // 1e-3 and differing from the old position are both required.
            ASSERT_TRUE(crown.getClosestPoint(after[i].position, 1.0f, d, nearest, f));
            EXPECT_LT(d, 1e-3f) << "outline point " << i << " left the crown";
            EXPECT_NE(after[i].position, before[i].position) << "outline point " << i << " stayed";
        }
        // Dragged far up the crown: the outline would leave it, the drag is refused.
        const point3<float> moved = creation->contactPoints[0];
        r = rayOnto(moved, 0.0f);
        drags->onMouseDragEnter(0, 0, r);
        ASSERT_EQ(step->held().point, -1);
        const auto box = crown.getEditMesh()->computeBoundingBox();
        // The value called height is the diagonal of the bounding box, so it is at least as long
        // as the crown is tall. For a diagonal of 12, the two moves below go 4.2 and 8.4 upward,
        // and the end has to stay within 4.2 of where it was.
        const float height = (box.max - box.min).length();
        for (float k : {0.35f, 0.7f}) {
            r = rayOnto(moved + up * (height * k));
            drags->onMouseDrag(1, 0, r);
        }
        drags->onMouseDragLeave(1, 0, r);
        EXPECT_LT((creation->contactPoints[0] - moved).length(), 0.35f * height) << "the far move was taken";
        // After the refused drag the outline is checked anew, since a refusal that restored the
        // contact point but left some outline points displaced would pass the distance check
        // above.
        for (std::size_t i = 0; i < after.size(); ++i) {
            float d = 0;
            point3<float> nearest;
            NUX::ulong32 f = 0;
            ASSERT_TRUE(crown.getClosestPoint(geometry.controlPolylines[0].controlPoints[i].position, 1.0f, d, nearest, f));
            EXPECT_LT(d, 1e-3f) << "outline point " << i << " left the crown";
        }
        // One outline point dragged: it moves, its neighbours stay.
        const auto outline = geometry.controlPolylines[0].controlPoints;
        r = rayOnto(outline[2].position, 0.0f);
        drags->onMouseDragEnter(0, 0, r);
        // The ray was aimed at outline point 2, so this index is expected to be held. If the
        // contact point had been taken instead, the whole outline would move and the check on the
        // neighbour would fail.
        ASSERT_EQ(step->held().point, 2);
        // Outward from the outline's centre: the connector grows there.
        point3<float> centre(0, 0, 0);
        for (const auto& cp : outline)
            centre = centre + cp.position * (1.0f / float(outline.size()));
        point3<float> outward = outline[2].position - centre;
        // The part along the axis is taken out, so the drag runs across the connector and not into
        // or away from the crown. Normalizing afterwards makes the 0.3 below a true distance.
        outward = (outward - axis * outward.dot(axis)).normalized();
        r = rayOnto(outline[2].position + outward * 0.3f);
        drags->onMouseDrag(1, 0, r);
        drags->onMouseDragLeave(1, 0, r);
        EXPECT_NE(geometry.controlPolylines[0].controlPoints[2].position, outline[2].position);
        // The neighbour has to be exactly where it was, with no tolerance. This distinguishes
        // dragging one point from dragging the contact point, which moves them all.
        EXPECT_EQ(geometry.controlPolylines[0].controlPoints[3].position, outline[3].position);
        // The edited tube is a sound solid, as its neighbour is.
        for (std::uint32_t slot : {4u, 5u}) {
            const auto r = NUX::fixtures::exactCheck(
                restorationFixtures::toFixture(step->connector(0, slot)->geometry.connectorMesh));
            EXPECT_TRUE(r.sound()) << "connector " << slot << ": " << r;
        }
        EXPECT_TRUE(h.click("gwWizardContainerConnection_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 509u) << "the edited connectors stitch: " << h.lastMessage();
        // One bridge of the three copings: manifold, oriented, no face
        // crossing another, and open only at the three margins (the merging
        // closes them with the inner sides), none at a connector.
        const NUX::PONTICA::connectorStitchingDescriptor* bridge = hostOf(h)->job().stitchedConnector(0, 4);
        ASSERT_GT(bridge->mesh.size(), 0u);
        // Here the indices are connector slots and not teeth: two connectors, 4 and 5, hold three
        // copings together. The merged job lists teeth instead, so the same bridge has three
        // entries there.
        EXPECT_EQ(bridge->indices, (std::vector<std::uint32_t>{4, 5}));
        const auto r = NUX::fixtures::exactCheck(restorationFixtures::toFixture(bridge->mesh[0]));
        EXPECT_TRUE(r.manifold()) << r;
        EXPECT_EQ(r.misorientedEdges, 0u) << r;
        EXPECT_EQ(r.crossingPairs, 0u) << r;
        EXPECT_EQ(r.components, 1u) << r;
        // Three open loops are the three margins. A fourth would be an opening left at a
        // connector, and fewer would mean that a margin was closed too early.
        EXPECT_EQ(r.borderLoops, 3u) << r;
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// The connection step's choice of connectors as a user sees it: none chosen
// on entering; a click on a connector chooses it and draws a green arrow
// over it from the biting side, Ctrl adds one, Escape clears; the Delete key
// (not while keys are blocked) and the delete button take the chosen
// connector away, and Next stitches what is left: the bridge 14-13 and the
// single coping 12.
TEST(restorationRoad, aChosenConnectorIsDeletedAndTheBridgeEndsBeforeIt)
{
    mainWindowHarness h;
    NUX::fixtures::preparedStumpsParams params;
    params.teeth = {{0, 4}, {0, 5}, {0, 6}};
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps(params);
    const std::string path = h.file("bridge.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    walkToTheInterface(h, path, stumps);
    walkFromTheInterfaceToTheConnection(h);
    h.then([&] {
        ASSERT_EQ(h.state(), 508u);
        NUX::PONTICA::gwConnection* page = connectionPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        ASSERT_NE(page->connector(0, 4), nullptr);
        ASSERT_NE(page->connector(0, 5), nullptr);
        // The answer is taken from what the view draws: each arrow of jaw 0 is looked up by its
        // address among the drawn handles. Slots are tried from 0 to 15, so the result is in
        // ascending order whatever the order of choosing.
        const auto arrowsDrawn = [&] {
            std::vector<std::uint32_t> slots;
            const auto drawn = h.drawnHandles();
            for (std::uint32_t slot = 0; slot < 16; ++slot)
                if (std::find(drawn.begin(), drawn.end(), &page->arrow(0, slot)) != drawn.end())
                    slots.push_back(slot);
            return slots;
        };
        using slots = std::vector<std::uint32_t>;
        EXPECT_EQ(arrowsDrawn(), slots{});
        EXPECT_FALSE(h.enabled("pontica_gwConnection_gDelete")) << "nothing chosen to delete";
        NUX::GUI::sceneView* view = h.window().getSceneView();
        ASSERT_TRUE(view->pickCallback) << "the step does not listen to picks";
        // A click is imitated by filling in the picked mesh and the keys on the view and then
        // calling its callback. The fields have to be set first, since the callback is given the
        // view alone and has to find the pick there.
        auto pick = [&](std::uint32_t slot, std::int32_t keys) {
            view->pickedMesh = const_cast<NUX::MESH::EDITING::editMeshNode*>(&page->connector(0, slot)->geometry.connectorMesh);
            view->pickedModifiers = keys;
            view->pickCallback->invoke(NUX::SYSTEM::toArgument(view));
        };
        pick(5, NUX::GUI::MOD_NONE);
        // The braces make a list with the single slot 5. Written with round brackets, the same
        // vector would hold five zeros.
        EXPECT_EQ(arrowsDrawn(), slots{5});
        // The arrow stands above the upper connector, pointing up into it.
        const auto& arrow = page->arrow(0, 5);
        const auto box = page->connector(0, 5)->geometry.connectorMesh.getEditMesh()->computeBoundingBox();
        const auto c = (box.min + box.max) * 0.5f;
        EXPECT_NEAR(arrow.direction.cV().y, 1.0f, 1e-6f);
        EXPECT_LT((arrow.origin.cV() - (c - NUX::MATH::point3<float>(0, 16, 0))).length(), 1e-3f);
        // The arrow starts 16 below the connector's centre and points up. If the connector reaches
        // 2 below its centre, the length has to be under 14 for the tip to end short of it.
        EXPECT_LT(arrow.origin.cV().y + arrow.length.cV(), box.min.y) << "the arrow reaches into the connector";
        pick(4, NUX::GUI::MOD_CONTROL);
        EXPECT_EQ(arrowsDrawn(), (slots{4, 5}));
        EXPECT_TRUE(h.pressKey(27));
        EXPECT_EQ(arrowsDrawn(), slots{}) << "Escape keeps the choice";
        // The Delete key deletes the chosen connectors as the button does,
        // but only a chosen one, and not while keys are blocked: a text field
        // holding the keyboard, a modal window over the page, a run going.
        constexpr std::int32_t deleteKey = 46, backspace = 8;
        // Any text field will do, so the first one among all widgets is taken. The assertion after
        // the loop matters, because a null focus would turn this case into one where the key is
        // not blocked.
        NUX::GUI::widget* textField = nullptr;
        for (NUX::GUI::widget* w : h.gui().getAllWidgets())
            if (w->getClass() == NUX::GUI::TEXTEDIT && textField == nullptr)
                textField = w;
        ASSERT_NE(textField, nullptr);
        NUX::GUI::widget* about = nullptr;
        // One row of the table: whether a connector is chosen first, which key is pressed, and how
        // the blocking condition is set up and taken away. Each row differs from the deletion that
        // works in one condition, so a failure names its cause.
        struct keyCase {
            const char* what;
            bool choose;
            std::int32_t key;
            std::function<void()> block, unblock;
        };
        for (const keyCase& k : std::initializer_list<keyCase>{
                 {"nothing chosen", false, deleteKey, [] {}, [] {}},
                 {"another key", true, backspace, [] {}, [] {}},
                 {"a text field has the keyboard", true, deleteKey, [&] { h.gui().setFocus(textField); },
                  [&] { h.gui().setFocus(nullptr); }},
                 {"a modal window shows", true, deleteKey,
                  [&] {
                      ASSERT_TRUE(h.click("win_gAbout"));
                      about = h.gui().getModalWindow();
                      ASSERT_NE(about, nullptr);
                  },
                  [&] { EXPECT_TRUE(h.click("about_gOk")); }},
                 {"a run going", true, deleteKey, [&] { h.app().stateManager->busy = true; },
                  [&] { h.app().stateManager->busy = false; }}}) {
            // The order within a pass matters. The choice is cleared so no row inherits it, the
            // connector is chosen before the block is set up, and the block is lifted before the
            // checks so the next row starts without it.
            page->clearSelection();
            if (k.choose)
                pick(5, NUX::GUI::MOD_NONE);
            k.block();
            EXPECT_TRUE(h.pressKey(k.key));
            k.unblock();
            EXPECT_NE(page->connector(0, 5), nullptr) << k.what << ": the connector was deleted";
            EXPECT_NE(page->connector(0, 4), nullptr) << k.what << ": the other connector was deleted";
            EXPECT_EQ(page->getPairs(0).size(), 2u) << k.what;
        }
        EXPECT_EQ(h.gui().getModalWindow(), nullptr) << "the modal window stayed";
        pick(5, NUX::GUI::MOD_NONE);
        // The same choice and key as in the table, now with nothing blocking, have to delete.
        // Without this the rows above would also pass if the Delete key did nothing at all.
        EXPECT_TRUE(h.pressKey(deleteKey));
        EXPECT_EQ(page->connector(0, 5), nullptr) << "the Delete key kept the chosen connector";
        ASSERT_NE(page->connector(0, 4), nullptr) << "the Delete key took the other connector too";
        EXPECT_EQ(arrowsDrawn(), slots{});
        // Proposed again, the same connector deleted with the button.
        EXPECT_TRUE(h.click("pontica_gwConnection_gPropose"));
        // Proposing fills the emptied slot 5 again, which gives the button a connector to delete.
        // The assertion is needed because pick() takes the address of that connector's mesh.
        ASSERT_NE(page->connector(0, 5), nullptr);
        pick(5, NUX::GUI::MOD_NONE);
        EXPECT_TRUE(h.click("pontica_gwConnection_gDelete"));
        EXPECT_EQ(page->connector(0, 5), nullptr);
        ASSERT_NE(page->connector(0, 4), nullptr) << "the other connector went too";
        using pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
        // The deleted connector has to vanish from the pairs as well as from its slot, as the
        // pairs tell which teeth belong together. Only {4, 5} remains, and the label shows it as
        // 14-13.
        EXPECT_EQ(page->getPairs(0), (pairs{{4, 5}}));
        EXPECT_EQ(arrowsDrawn(), slots{});
        const auto drawn = h.drawnMeshes();
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), &page->connector(0, 4)->geometry.connectorMesh), drawn.end());
        EXPECT_EQ(NUX::OS::toUtf8(h.gui().getLabel("pontica_gwConnection_gLabel")->getCaption()), "14-13");
        EXPECT_TRUE(h.click("gwWizardContainerConnection_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 509u) << h.lastMessage();
        NUX::PONTICA::gwMerging* page = mergingPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->failedSlots().empty());
        const auto* bridge = page->workingTreatment.mergedJob(0, 4);
        ASSERT_GT(bridge->mesh.size(), 0u);
        // With the connector between 5 and 6 gone, the chain ends at 5. The bridge is kept under
        // its lowest tooth, 4, and covers {4, 5}; tooth 6 belongs to no chain and gets an entry of
        // its own with {6}.
        EXPECT_EQ(bridge->indices, (std::vector<std::uint32_t>{4, 5}));
        expectSoundCrown(NUX::fixtures::exactCheck(restorationFixtures::toFixture(bridge->mesh[0])), "bridge 14-13");
        const auto* single = page->workingTreatment.mergedJob(0, 6);
        ASSERT_GT(single->mesh.size(), 0u);
        EXPECT_EQ(single->indices, (std::vector<std::uint32_t>{6}));
        expectSoundCrown(NUX::fixtures::exactCheck(restorationFixtures::toFixture(single->mesh[0])), "coping 12");
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// A bridge over a gap: the pontic between two stumps is placed between
// them, fitted onto the gum of the ridge under it in the adaption step
// (closed, its base on the gum), pressed into the gum by the gum value with
// "Apply", and Next keeps the pressed pontic and its direction in the job;
// the shrinking keeps its base where it is.
TEST(restorationRoad, aPonticRestsOnTheGumAndIsPressedIntoItByTheGumValue)
{
    using NUX::MATH::point3;
    using NUX::MESH::EDITING::editMeshNode;
    mainWindowHarness h;
    NUX::fixtures::preparedStumpsParams params;
    params.teeth = {{0, 4}, {0, 6}};
    // Position 5 has a ridge of gum and no stump. The case therefore has two prepared teeth, while
    // the page later lists three: the pontic takes its place between them.
    params.ridges = {{0, 5}};
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps(params);
    const std::string path = h.file("gap.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    // A separate copy of the upper jaw as the fixture built it. It serves as the measure for the
    // gum, so the checks do not depend on the meshes the program itself used for fitting.
    editMeshNode jaw = restorationFixtures::fromFixture(stumps.jaws[0]);
    // How far `p` lies beyond the gum's surface along `d` (negative: short of it).
    auto intoGum = [&](const point3<float>& p, const point3<float>& d, float& depth) {
        point3<float> hit;
        NUX::ulong32 face = 0;
        float t = 0;
        // The ray starts 3 before the point and runs along d to the gum. If it meets the surface
        // after 2.5, the point lies 0.5 beyond it and depth is 0.5; a hit after 3.2 gives -0.2,
        // short of the gum. No hit returns false, and depth then means nothing.
        if (!jaw.getRayIntersect(p - d * 3.0f, d, hit, face, t))
            return false;
        depth = (p - hit).dot(d);
        return true;
    };
    walkToTheInterface(h, path, stumps);
    nextWhenDone(h, "gwWizardContainerInterface_gNext", [&] { return interfacePage(h)->running(); });
    h.then([&] {
        ASSERT_EQ(h.state(), 504u);
        NUX::PONTICA::gwPlacementCorrection* page = placementPage(h);
        ASSERT_EQ(page->getTeeth().size(), 3u) << "the pontic takes part";
        point3<float> origins[3];
        for (std::size_t i = 0; i < 3; ++i) {
            const auto m = page->workingTooth(i)->ToothManipulatorState.getCurrentMatrix();
            EXPECT_NE(m, NUX::MATH::matrix4<float>::identity()) << "tooth " << i << " not placed";
            // Transforming the zero point gives the place where each crown's own origin was put.
            // The three origins are compared below, with the pontic's expected near the middle of
            // the other two.
            origins[i] = m.transformPoint({0, 0, 0});
        }
        EXPECT_EQ(page->getTeeth()[1].position, 5u);
        // On the line between its neighbours, about half way (their library
        // crowns have frames alike, so the placements' origins show it).
        EXPECT_LT((origins[1] - (origins[0] + origins[2]) * 0.5f).length(), 1.5f);
    });
    nextWhenDone(h, "gwWizardContainerPlacementCorrection_gNext", [] { return false; });
    // The page is tested for null before running() is asked, because the condition is evaluated
    // repeatedly and may be asked before the adaption page can be fetched.
    h.waitUntil([&] { return h.idle() && adaptionPage(h) != nullptr && !adaptionPage(h)->running(); },
                "the crowns adapted");
    // Both values are recorded in the adaption step and compared in the one after it, so they live
    // in the test body. The positions are a copy and stay as they were when the page's mesh
    // changes.
    std::vector<point3<float>> pressed;
    point3<float> direction;
    h.then([&] {
        ASSERT_EQ(h.state(), 505u);
        NUX::PONTICA::gwAdaption* page = adaptionPage(h);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        EXPECT_TRUE(page->ponticsNotFitted().empty());
        EXPECT_TRUE(page->lastReport().ok()) << page->lastReport().describe();
        ASSERT_EQ(page->getTeeth()[1].position, 5u);
        NUX::PONTICA::toothTreatment* pontic = page->workingTooth(1);
        editMeshNode& adapted = pontic->CrownAdapted[0];
        expectSoundCrown(NUX::fixtures::exactCheck(restorationFixtures::toFixture(adapted)), "adapted pontic");
        direction = pontic->insertionDirection;
        // Within about 37 degrees of the positive y axis, if the direction is a unit vector. The
        // sign is what matters most: the depths below are measured along this direction and would
        // turn round with it.
        EXPECT_GT(direction.dot(point3<float>(0, 1, 0)), 0.8f) << "the pontic goes on towards the upper gum";
        // Its base rests on the gum.
        const auto& m = *adapted.getEditMesh();
        std::size_t base = 0;
        for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
            // The selection flag on the vertices marks the base of the pontic, the part that rests
            // on the gum. Later steps depend on these flags too, so they have to survive the
            // writing into the job.
            if (!m.isVertSelected(v))
                continue;
            ++base;
            float depth = 0;
            ASSERT_TRUE(intoGum(m.vPos(v), direction, depth)) << "base vertex " << v << " over no gum";
            EXPECT_NEAR(depth, 0.0f, 0.03f) << "base vertex " << v;
        }
        // Without this bound a pontic with no marked vertices would pass, as the loop above would
        // have checked nothing.
        EXPECT_GT(base, 20u) << "no base on the gum";
        EXPECT_NE(h.gui().getWidget("gwAdaption_gPonticAdaptationGingiva__gSetValueContainer"), nullptr);
        // Pressed 0.5 mm into the gum.
        EXPECT_EQ(page->gumEditor().getValue(), 0.0f);
        // A negative value presses into the gum: -0.5 in the editor has to show as a depth of +0.5
        // at each base vertex. Setting the value alone is not the test; the click below applies
        // it.
        page->gumEditor().setValue(-0.5f, true);
        EXPECT_TRUE(h.click("pontica_gwAdaption_gPressOntoGum"));
        std::size_t into = 0;
        // The reference m still refers to the page's adapted mesh, so this loop reads the
        // positions after pressing. The same vertices are measured as before, and the count has to
        // match that of the first loop.
        for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
            if (!m.isVertSelected(v))
                continue;
            float depth = 0;
            ASSERT_TRUE(intoGum(m.vPos(v), direction, depth));
            EXPECT_NEAR(depth, 0.5f, 0.03f) << "base vertex " << v;
            ++into;
        }
        EXPECT_EQ(into, base) << "the pressed base is the base";
        expectSoundCrown(NUX::fixtures::exactCheck(restorationFixtures::toFixture(adapted)), "pressed pontic");
        // Taken after pressing and before Next, so the comparison in the next step would also
        // notice if the job had received the pontic as it was before "Apply".
        pressed = positionsOf(adapted);
        EXPECT_TRUE(h.click("gwWizardContainerAdaption_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 507u);
        const NUX::PONTICA::toothTreatment* t = hostOf(h)->job().tooth(0, 5);
        EXPECT_EQ(positionsOf(t->CrownAdapted[0]), pressed) << "the job keeps the pressed pontic";
        EXPECT_EQ(t->insertionDirection, direction);
        shrinkingPage(h)->shrinkingEditor().setValue(1.2f, true);
    });
    nextWhenDone(h, "gwWizardContainerShrinking_gNext", [] { return false; });
    h.waitUntil([&] { return h.idle() && !shrinkingPage(h)->running(); }, "the crowns shrunk");
    h.then([&] {
        NUX::PONTICA::gwShrinking* page = shrinkingPage(h);
        EXPECT_TRUE(page->lastReport().ok()) << page->lastReport().describe();
        // Set when the loop meets position 5. A page that dropped the pontic would otherwise pass,
        // because the loop would skip the other teeth and check nothing.
        bool seen = false;
        for (std::size_t i = 0; i < page->getTeeth().size(); ++i) {
            if (page->getTeeth()[i].position != 5)
                continue;
            seen = true;
            const editMeshNode& adapted = page->jobTooth(i)->CrownAdapted[0];
            const editMeshNode& shrunk = page->workingTooth(i)->CrownShrink[0];
            expectSoundCrown(NUX::fixtures::exactCheck(restorationFixtures::toFixture(shrunk)), "shrunk pontic");
            // Its base stays on the gum where it was pressed; the rest shrinks.
            const auto& a = *adapted.getEditMesh();
            const auto& m = *shrunk.getEditMesh();
            // The two meshes are compared vertex by vertex, which is meaningful only while
            // shrinking keeps the vertices and their numbering. An equal count is the condition
            // for indexing both with the same v.
            ASSERT_EQ(m.vn(), a.vn());
            std::size_t base = 0, moved = 0;
            for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
                // The flags are read from the job's adapted pontic, which shows that they were
                // kept when the step was left. A base vertex may move by no more than rounding;
                // other vertices are counted when they moved by over 0.5.
                if (a.isVertSelected(v)) {
                    ++base;
                    EXPECT_LT((m.vPos(v) - a.vPos(v)).length(), 1e-4f) << "base vertex " << v;
                } else if ((m.vPos(v) - a.vPos(v)).length() > 0.5f) {
                    ++moved;
                }
            }
            EXPECT_GT(base, 20u) << "the job's pontic lost its base";
            // More than a quarter of all vertices must have moved clearly: with 1000 vertices, at
            // least 251. Together with the fixed base this tells a real shrinking from a pontic
            // that was copied unchanged.
            EXPECT_GT(moved, m.vn() / 4) << "the pontic was not shrunk";
        }
        EXPECT_TRUE(seen) << "the reduced pontic is not shrunk";
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
