// The staging road in a real window: the time-line page after its
// preparation, and a playback frame between two positions, kept as
// screenshots under the build folder to be looked at.
#include "tests/app/mainWindowHarness.h"

#include "app/gSetup.h"
#include "setup/gwTimeLine.h"
#include "tests/app/setUpCase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

// Queues the whole road as steps on the harness: open a set-up case, prepare the time-line page,
// stage it, then play it and hold it between two positions. The lambdas run inside h.run(), so
// they capture locals that must live until then.
TEST(stagingRoadDisplay, theTimeLinePageAndAPlaybackFrameBetweenTwoPositions)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const std::string path = h.file("staged.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    // Gives null when container 7 is not the time-line one. The wait below dereferences the result
    // unchecked, so its state test must stay first in the condition.
    auto page = [&h]() -> gwTimeLine* {
        auto* c = dynamic_cast<gwWizardContainerTimeLine*>(h.window().getSetup()->getContainer(7));
        return c != nullptr ? c->page : nullptr;
    };
    h.openCase(path)
        .then([&] { ASSERT_TRUE(h.click("gSetup_gBuildModels")); })
        .waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !page()->isBuilding(); },
                   "the prepared page")
        .frames(3)
        .then([&] {
            EXPECT_TRUE(page()->getTransitionPanel()->isVisible());
            EXPECT_FALSE(h.drawnMeshes().empty());
        })
        .screenshot("staging_timeLinePage")
        .then([&] {
            // The Yes is set before the click so that it is ready when Next asks its question.
            h.user().answer(NUX::GUI::MB::IDYES);
            ASSERT_TRUE(h.click("gwWizardContainerTimeLine_gNext"));
        })
        .waitUntil([&] { return h.state() == 0u && h.idle(); }, "the staging")
        .then([&] { ASSERT_TRUE(h.click("gSetup_sAni_Play_gPlay")); })
        .waitUntil([&] { return h.window().getSetup()->animationControl.getT() > 0.2f; }, "the playback")
        .then([&] { h.window().getSetup()->animationControl.step = 0.0f; })
        .frames(3)
        .then([&] {
            gSetup& setup = *h.window().getSetup();
            // With the step set to zero the playback holds still, so these checks and the
            // screenshot see the same pose: a fraction of 0.35 passes, 0.95 is too near the next
            // position.
            EXPECT_EQ(setup.animation.currentFrame(0), 0u);
            EXPECT_GT(setup.animation.currentFraction(0), 0.2f);
            EXPECT_LT(setup.animation.currentFraction(0), 0.9f);
        })
        .screenshot("staging_playbackFrame")
        .then([&] { ASSERT_TRUE(h.click("gSetup_sAni_Play_gStop")); })
        .waitIdle();
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    // Only the files' existence is checked, after the run that writes them.
    for (const char* name : {"staging_timeLinePage", "staging_playbackFrame"})
        EXPECT_TRUE(fs::exists(mainWindowHarness::screenshotFolder() / (std::string(name) + ".png"))) << name;
}
