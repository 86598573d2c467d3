// The tooth separation in a real window on the demo case, with screenshots
// kept under the build folder's "screenshots" to be looked at: the first
// outlines on the lower arch, the merged network, the local axes on the cut
// teeth, and the work page with the separated arch.
#include "tests/app/mainWindowHarness.h"

#include "app/gSetup.h"
#include "app/separationContainer.h"
#include "segmentation/gwCutToothAcceptPolylinePage.h"
#include "segmentation/gwCutToothDrawPolyline.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
separationContainer* wizard(mainWindowHarness& h)
{
    return dynamic_cast<separationContainer*>(h.window().getSetup()->getContainer(0));
}
bool settled(mainWindowHarness& h, NUX::ulong32 state)
{
    return h.state() == state && !h.app().stateManager->busy.cV() && !h.app().stateManager->hasPendingState();
}
const std::string nextItem = "gwWizardContainerSeparation_gNext";
} // namespace

TEST(separationRoadDisplay, outlinesNetworkAxesAndTheSeparatedArch)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    h.openCase(h.writeDemoCase());
    h.then([&] { EXPECT_TRUE(h.click("gSetup_gSeparateLower")); });
    h.waitUntil([&] { return h.state() == 1096; }, "the alignment");
    h.frames(2).screenshot("separation_alignment");
    h.then([&] { EXPECT_TRUE(h.click("win1Alignment_gNext")); });
    h.waitUntil([&] { return settled(h, 103) && wizard(h)->getDrawPage()->currentTooth() != 0xFFFFFFFFu; },
                "the first outlines");
    h.frames(2).screenshot("separation_outlines");
    h.then([&] {
        for (std::size_t k = 0; k < wizard(h)->getDrawPage()->measuredTeeth().size(); ++k)
            EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return settled(h, 104) && wizard(h)->getAcceptPage()->mergeCount() == 1; }, "the network");
    h.frames(2).screenshot("separation_network");
    h.then([&] { EXPECT_TRUE(h.click(nextItem)); });
    h.waitUntil([&] { return settled(h, 106); }, "the local axes");
    h.frames(2).screenshot("separation_axes");
    h.then([&] { EXPECT_TRUE(h.click(nextItem)); });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.frames(2).screenshot("separation_done");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* name :
         {"separation_alignment", "separation_outlines", "separation_network", "separation_axes", "separation_done"})
        EXPECT_TRUE(fs::exists(mainWindowHarness::screenshotFolder() / (std::string(name) + ".png"))) << name;
}
