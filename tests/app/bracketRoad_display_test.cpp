// The bracket-position window in a real window: brackets positioned on both
// arches of the separated case with the bracket library shipped beside the
// executable, kept as screenshots under the build folder's "screenshots" to
// be looked at (the auto-position panel, the arches, the bracket page with
// the technique chart).
#include "tests/app/mainWindowHarness.h"
#include "tests/app/separatedCase.h"

#include "app/gSetup.h"
#include "app/win1.h"
#include "engine_types/gui/sceneView.h"
#include "setup/gwWizardContainerBracketPosition.h"


#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(bracketDisplay, bracketsPositionedOnBothArchesWithTheirChart)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const std::string archive = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(separatedCase::write(archive, {}, &error)) << error;
    const std::string B = "gwWizardContainerBracketPosition";
    const auto page = [&] { return dynamic_cast<gwWizardContainerBracketPosition*>(h.window().getSetup()->getContainer(4)); };
    h.openCase(archive).then([&] { EXPECT_TRUE(h.click("gSetup_gBracketPosition")); });
    h.waitUntil([&] { return h.state() == 111 && page() != nullptr && !page()->isWorkerRunning() && !h.app().stateManager->busy.cV(); },
                "the bracket-position window initialised");
    h.then([&] { EXPECT_TRUE(h.click(B + "_attachmentManager_bracket_gAutoPosition")); });
    h.frames(3).screenshot("bracket_autoposition_panel");
    h.then([&] { EXPECT_TRUE(h.click(B + "_attachmentManager_bracket_autoPos_gOk")); });
    h.waitUntil([&] { return !h.app().stateManager->busy.cV(); }, "the positioning ended");
    h.frames(3).then([&] {
        EXPECT_EQ(page()->bracketModels(0).size(), 14u);
        EXPECT_EQ(page()->bracketModels(1).size(), 14u);
    });
    h.screenshot("bracket_arches_and_chart");
    // The command column scrolled down: the bracket page and the chart.
    h.then([&] { page()->getCommand()->setScrollValue(10000.0f); });
    h.frames(3).screenshot("bracket_panel_and_chart");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* name : {"bracket_autoposition_panel", "bracket_arches_and_chart", "bracket_panel_and_chart"})
        EXPECT_TRUE(fs::exists(mainWindowHarness::screenshotFolder() / (std::string(name) + ".png"))) << name;
}
