// The bracket-position window in a real window: brackets positioned on both
// arches of the separated case with the bracket library shipped beside the
// executable, kept as screenshots under the build folder's "screenshots" to
// be looked at (the part tool box with the technique chart, a close-up).
#include "tests/app/mainWindowHarness.h"
#include "tests/app/separatedCase.h"

#include "engine_types/gui/sceneView.h"
#include "setup/gwWizardContainerBracketPosition.h"

#include <cmath>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using NUX::MATH::point3;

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
        EXPECT_GE(page()->bracketModels(0).size(), 12u);
        EXPECT_GE(page()->bracketModels(1).size(), 12u);
    });
    h.screenshot("bracket_arches_and_chart");
    // Close up on the upper front teeth, from the side the brackets are on.
    h.then([&] {
        auto* p = page();
        toothPositionData* t = p->toothData(0, 7);
        ASSERT_NE(t, nullptr);
        const NUX::MESH::meshBox b = t->mesh->computedBoundingBoxVert(true);
        NUX::GUI::sceneView* view = h.window().getSceneView();
        ASSERT_NE(view, nullptr);
        const point3<float> out = t->resetPosition.getCurrentMatrix().transformVector({-1, 0, 0});
        view->yaw = std::atan2(out.y, out.x);
        view->pitch = 0.1f;
        view->frame((b.min + b.max) * 0.5f, 18.0f);
    });
    h.frames(3).screenshot("bracket_front_teeth");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* name : {"bracket_autoposition_panel", "bracket_arches_and_chart", "bracket_front_teeth"})
        EXPECT_TRUE(fs::exists(mainWindowHarness::screenshotFolder() / (std::string(name) + ".png"))) << name;
}
