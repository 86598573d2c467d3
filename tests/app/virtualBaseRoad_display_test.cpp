// The virtual base page in a real window on the demo case, both bases under
// the arches, kept as a screenshot under the build folder's "screenshots" to
// be looked at.
#include "tests/app/mainWindowHarness.h"

#include "virtual_base/gwWizardContainerVirtualBase.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(virtualBaseRoadDisplay, bothBasesOnTheDemoCase)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    h.openCase(h.writeDemoCase()).command("gItemVirtualBase").then([&] {
        ASSERT_EQ(h.state(), appState::virtualBase);
        auto* c = dynamic_cast<gwWizardContainerVirtualBase*>(h.window().pageOfState(appState::virtualBase));
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->computation(), nullptr);
        EXPECT_GE(h.drawnMeshes().size(), 4u);
        for (const std::string& fault : h.layoutFaults(c))
            ADD_FAILURE() << fault;
        h.command("gFrontView");
    });
    h.frames(3).screenshot("virtual_base_front");
    h.then([&] { EXPECT_TRUE(h.click("gRightView")); }).frames(3).screenshot("virtual_base_side");
    h.command("virtualBase_gNext").then([&] { EXPECT_EQ(h.state(), appState::work); });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / "virtual_base_front.png"));
}
