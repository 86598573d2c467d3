// The 3D comparison in a real window on the demo case, from the Analysis
// command: the upper arch compared with the lower one, the legend's tool tip
// ticked, and the distance where the pointer meets the compared model read
// out under the legend's smallest distance. The screenshot is kept under the build folder's
// "screenshots" to be looked at.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/viewEvents.h"

#include "engine_types/gui/dialogService.h"
#include "framework_types/pages/gw3DComparison.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

TEST(comparisonReadoutDisplay, theDistanceUnderThePointerIsReadOut)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    h.openCase(h.writeDemoCase()).command("gItem3DComparison").then([&] {
        const std::string page = "gwWizardContainer3DComparisonLoad__Gw3DComparisonLoad";
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(h.gui().selectItem(page + "[" + std::to_string(i) + "]_gArch", i));
            EXPECT_TRUE(h.gui().selectItem(page + "[" + std::to_string(i) + "]_gStage", 0));
        }
    });
    auto comparison = [&h] { return dynamic_cast<NUX::COMMON::gw3DComparison*>(h.window().getComparison()->getPage()); };
    // The legend's tool tip starts off: the user ticks it.
    h.frames(1).command("gwWizardContainer3DComparisonLoad_gNext").frames(2).then([&] {
        ASSERT_EQ(h.state(), appState::comparison);
        ASSERT_NE(comparison(), nullptr);
        EXPECT_TRUE(h.clickAt(comparison()->name + "_gDistance_gCheckboxTooltip"));
    });
    h.frames(2).then([&] {
        auto* page = comparison();
        NUX::GUI::canvas* view = h.window().getView();
        const auto at = view->getAbsolutePos();
        const float cx = at.x + view->getWidth() / 2.0f, cy = at.y + view->getHeight() / 2.0f;
        bool read = false;
        float rx = cx, ry = cy;
        for (float dy : {0.0f, 30.0f, -30.0f, 60.0f, -60.0f, 90.0f})
            for (float dx : {0.0f, 80.0f, -80.0f, 160.0f})
                if (!read) {
                    rx = cx + dx, ry = cy + dy;
                    raiseOnView(h, NUX::SYSTEM::INPUT::MOUSE_MOVE, rx, ry);
                    read = !std::isnan(page->pointerDistance());
                }
        ASSERT_TRUE(read) << "no read-out anywhere over the compared model";
        const std::string tip = NUX::OS::toUtf8(page->getLegend().getTooltipText());
        EXPECT_NE(tip.find("At the pointer"), std::string::npos) << tip;
        // Away from every model nothing is read out.
        raiseOnView(h, NUX::SYSTEM::INPUT::MOUSE_MOVE, at.x + 5.0f, at.y + 5.0f);
        EXPECT_TRUE(std::isnan(page->pointerDistance()));
        raiseOnView(h, NUX::SYSTEM::INPUT::MOUSE_MOVE, rx, ry);
        EXPECT_FALSE(std::isnan(page->pointerDistance()));
    });
    h.frames(2).screenshot("comparison_pointer");
    h.then([&] {
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(h.window().getComparison()->getCancel()->getName())));
    });
    h.frames(1).waitIdle();
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / "comparison_pointer.png"));
}
