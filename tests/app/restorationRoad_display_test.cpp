// The designer's steps in a real window on the case of prepared stumps: the
// first tooth's line detected, a direction with undercuts, the crowns'
// interfaces, adapted and merged crowns and the export window, each kept as
// a screenshot under the build folder's "screenshots" to be looked at.
#include "tests/app/restorationRoad.h"

#include <gtest/gtest.h>

#include <filesystem>

// Scripted walks through the restoration wizard, run by a harness with its desktop option on. Each
// test writes a generated case to a file and checks that first, then queues clicks, waits, checks
// and screenshots on the harness. Nothing queued happens until h.run(), so the lambdas capture
// locals by reference and those locals must live until run() returns. The wizard's state number
// shows which page a click led to, and the screenshot files are looked for after the run.
TEST(restorationRoadDisplay, marginLineOnThePreparedStumps)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    h.openCase(path).then([&] { openDesignerTab(h); });
    h.frames(2).screenshot("restoration_tab");
    // The next step works on the margin page's current stump, so the script holds here until the
    // window is idle and that stump is set.
    h.command("pontica_gMarginline")
        .waitUntil([&] { return h.idle() && marginPage(h)->currentStump.cV() == 0; }, "the dies prepared");
    h.then([&] {
        guideOnTop(marginPage(h), stumps.stumps[0]);
        EXPECT_GE(marginPage(h)->currentMargin()->controlPoints.size(), gwMarginline::minimumPoints);
        EXPECT_FALSE(h.drawnMeshes().empty());
        for (const std::string& fault : h.layoutFaults("gwWizardContainerMarginline_gPanelForm"))
            ADD_FAILURE() << fault;
    });
    h.frames(3).screenshot("restoration_marginline");
    // On through the other teeth to the insertion direction, seen a little
    // from the side so that undercuts show.
    for (std::size_t i = 0; i < stumps.stumps.size(); ++i) {
        // i is captured by value because the step runs after the loop has ended. The first stump
        // already got its line in the step before the screenshot, so it goes straight to Next,
        // while the others are guided first.
        h.then([&, i] {
            if (i > 0)
                guideOnTop(marginPage(h), stumps.stumps[i]);
            EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext"));
        });
        h.frames(2).waitIdle();
    }
    h.then([&] {
        // A failed ASSERT leaves just this lambda; the steps queued after it still run.
        ASSERT_EQ(h.state(), 502u);
        h.window().getSceneView()->pitch = 0.9f;
        EXPECT_TRUE(h.click("pontica_gwInsertionDirection_gInsDirSetCurrentDir"));
        // The count is read in the same step as the click, with no frame between, so the page has
        // to work out the undercuts within the click itself.
        EXPECT_GT(directionPage(h)->undercutVertices(), 0u);
        for (const std::string& fault : h.layoutFaults("gwWizardContainerInsertionDirection_gPanelForm"))
            ADD_FAILURE() << fault;
    });
    h.frames(3).screenshot("restoration_insertion");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / "restoration_marginline.png"));
}

// The crowns of every stump through interface, placement, adaption and
// merging, and the export window over the merged crowns, kept as
// screenshots.
TEST(restorationRoadDisplay, crownsFromInterfaceToTheExportWindow)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    walkToTheInterface(h, path, stumps);
    h.then([&] {
        for (const std::string& fault : h.layoutFaults("gwWizardContainerInterface_gPanelForm"))
            ADD_FAILURE() << fault;
    });
    crownsFromInterfaceToMerging(h, stumps, true);
    h.then([&] {
        EXPECT_FALSE(h.drawnMeshes().empty());
        EXPECT_TRUE(h.click("pontica_gExportSTL"));
    });
    // The shot has to come before the next step, which cancels the export window.
    h.frames(3).screenshot("restoration_export");
    h.then([&] {
        ASSERT_NE(hostOf(h)->designer().getExportWindow(), nullptr);
        EXPECT_TRUE(h.click("winExport_gItemCancel"));
    });
    h.frames(2);
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    // Just restoration_export is taken in this body. The other five come from the shared walk
    // helpers, so a shot renamed there must be renamed here too.
    for (const char* shot : {"restoration_interface", "restoration_placement", "restoration_adaption",
                             "restoration_shrinking", "restoration_merged", "restoration_export"})
        EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / (std::string(shot) + ".png"))) << shot;
}

// A three-unit bridge over 14, 13 and 12: the connection step with its two
// connectors, then the merged bridge, kept as screenshots.
TEST(restorationRoadDisplay, connectionAndMergedBridge)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    NUX::fixtures::preparedStumpsParams params;
    // The pairs follow the order 14, 13, 12, so the second number counts towards the midline: 8 -
    // 4 = 4, 8 - 5 = 3, 8 - 6 = 2.
    params.teeth = {{0, 4}, {0, 5}, {0, 6}};
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps(params);
    const std::string path = h.file("bridge.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    walkToTheInterface(h, path, stumps);
    nextWhenDone(h, "gwWizardContainerInterface_gNext", [&] { return interfacePage(h)->running(); });
    // This page is given no work to wait for, so its condition is constantly false.
    nextWhenDone(h, "gwWizardContainerPlacementCorrection_gNext", [] { return false; });
    nextWhenDone(h, "gwWizardContainerAdaption_gNext", [&] { return adaptionPage(h)->running(); });
    // The value is set before the first Next on this page, so that the shrinking runs with it.
    h.then([&] { shrinkingPage(h)->shrinkingEditor().setValue(0.2f, true); });
    nextWhenDone(h, "gwWizardContainerShrinking_gNext", [] { return false; });
    // Next is pressed twice on the shrinking page. The first press is followed by a wait until
    // running() is false, and the second one leaves the page for state 1087.
    h.waitUntil([&] { return h.idle() && !shrinkingPage(h)->running(); }, "the crowns shrunk");
    h.then([&] { EXPECT_TRUE(h.click("gwWizardContainerShrinking_gNext")); });
    h.frames(2).waitIdle().then([&] {
        // State 1087, the sculpt page, comes up twice on this road: here with the separate crowns,
        // where it is passed by, and again after merging.
        ASSERT_EQ(h.state(), 1087u);
        EXPECT_TRUE(h.click("gwWizardContainerMySculpt_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 508u);
        EXPECT_FALSE(h.drawnMeshes().empty());
        for (const std::string& fault : h.layoutFaults("gwWizardContainerConnection_gPanelForm"))
            ADD_FAILURE() << fault;
        // The first connector chosen: its arrow is drawn.
        NUX::PONTICA::gwConnection* page = connectionPage(h);
        EXPECT_TRUE(page->updateSelection(0, 4, NUX::GUI::MOD_NONE));
        const auto handles = h.drawnHandles();
        // The handles are compared by address, so it must be the page's own arrow for the pair 0,
        // 4 that is drawn, not an equal copy.
        EXPECT_NE(std::find(handles.begin(), handles.end(), &page->arrow(0, 4)), handles.end());
    });
    h.frames(3).screenshot("restoration_connection");
    h.then([&] { EXPECT_TRUE(h.click("gwWizardContainerConnection_gNext")); });
    h.frames(2).waitIdle().then([&] {
        // The last message is printed on failure, to help tell why the merged state was not
        // reached.
        ASSERT_EQ(h.state(), 509u) << h.lastMessage();
        EXPECT_FALSE(h.drawnMeshes().empty());
    });
    h.frames(3).screenshot("restoration_bridge_merged");
    // The merged bridge on the sculpt page, a stroke of the add brush on it.
    h.then([&] { EXPECT_TRUE(h.click("gwWizardContainerMerging_gNext")); });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 1087u);
        NUX::PONTICA::gwMySculpt* page = sculptPage(h);
        // Three crowns went in and one editable mesh must come out. The check also guards the
        // front() call below, which needs a list that is not empty.
        ASSERT_EQ(page->editableMeshes().size(), 1u);
        EXPECT_TRUE(h.click("gSculpt_gToolAdd"));
        strokeOnto(h, *page->editableMeshes().front(), NUX::MATH::point3<float>(0, 0, -1));
        EXPECT_EQ(page->getStrokeCount(), 1u);
        EXPECT_FALSE(h.drawnMeshes().empty());
        for (const std::string& fault : h.layoutFaults("gwWizardContainerMySculpt_gPanelForm"))
            ADD_FAILURE() << fault;
    });
    h.frames(3).screenshot("restoration_bridge_sculpt");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* shot : {"restoration_connection", "restoration_bridge_merged", "restoration_bridge_sculpt"})
        EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / (std::string(shot) + ".png"))) << shot;
}
