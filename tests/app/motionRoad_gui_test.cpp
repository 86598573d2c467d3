// The jaw-motion road: Play with no motion says so without BUSY; a motion
// file opened from the page lists its motion, the slider runs over its
// frames (held within them), a still frame colours the distance between the
// arches, a playback sets BUSY and draws no colours until Stop, which
// measures the frame where it stopped; an unreadable file is refused with a
// message; Next keeps the motions in the case.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "analysis/gwMotion.h"
#include "app/orthoWorkSheet.h"

#include <gtest/gtest.h>

namespace {

gwMotion* page(mainWindowHarness& h)
{
    auto* c = dynamic_cast<gwWizardContainerMotion*>(h.window().pageOfState(gwWizardContainerMotion::myStateNumber));
    return c != nullptr ? c->getPage() : nullptr;
}

// One motion of `frames` frames: the lower jaw opens by 1 mm per frame.
std::string writeMotions(mainWindowHarness& h, int frames)
{
    NUX::COMMON::motionDescriptor d;
    NUX::COMMON::motionDescriptor::motion m;
    m.name = u"Opening";
    m.file = u"recorded";
    for (int f = 0; f < frames; ++f) {
        NUX::COMMON::motionDescriptor::keyFrame k;
        k.time = f * 40;
        k.lower.setTranslate(NUX::MATH::point3<float>(0.0f, 0.0f, -1.0f * float(f)));
        m.keys.push_back(k);
    }
    d.motions.push_back(m);
    const std::string path = h.file("motions.xml");
    EXPECT_TRUE(d.saveToXML(NUX::wstring(path.begin(), path.end())));
    return path;
}

bool busy(mainWindowHarness& h) { return h.app().stateManager->busy.cV(); }

} // namespace

TEST(motionRoad, aMotionIsOpenedScrubbedPlayedAndKept)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    const std::string motions = writeMotions(h, 4);
    const std::string broken = h.writeFile("broken.xml", "<MOTIONS><MOTION NAME=\"x\"><KEY");

    h.openCase(path).command("gItemMotion").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::motion);
        gwMotion* p = page(h);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->getMissingWidgets().empty());
        for (const std::string& fault : h.layoutFaults(h.window().pageOfState(appState::motion)))
            ADD_FAILURE() << fault;
        // Nothing to play: a message, the window stays free.
        const std::size_t before = h.messages().size();
        p->getAnimation().start();
        EXPECT_EQ(h.messages().size(), before + 1);
        EXPECT_FALSE(busy(h));
        EXPECT_FALSE(p->getAnimation().isStarted());
        h.user().chooseFile(motions);
        EXPECT_TRUE(h.click("gwMotion_gItemOpen"));
    });
    h.frames(1).then([&] {
        gwMotion* p = page(h);
        ASSERT_EQ(p->getMotions().motions.size(), 1u);
        p->selectMotion(0);
        EXPECT_FLOAT_EQ(p->getFrameSlider().maximum.cV(), 3.0f);
        EXPECT_EQ(p->getShownFrame(), 0);
        p->getFrameSlider().setValue(2.0f, true);
        EXPECT_EQ(p->getShownFrame(), 2);
        EXPECT_FLOAT_EQ(p->getMotionMatrix(1).transformPoint({0, 0, 0}).z, -2.0f);
        EXPECT_TRUE(p->coloursShown());
        // A frame past the motion shows its last one.
        p->showFrame(99);
        EXPECT_EQ(p->getShownFrame(), 3);
        p->showFrame(-5);
        EXPECT_EQ(p->getShownFrame(), 0);

        p->getAnimation().step = 0.1f;
        p->getAnimation().start();
        EXPECT_TRUE(busy(h));
        EXPECT_TRUE(h.app().stateManager->animationPlaying.cV());
        EXPECT_FALSE(p->coloursShown()) << "colours while the jaws move";
    });
    h.frames(3).then([&] {
        gwMotion* p = page(h);
        ASSERT_TRUE(p->getAnimation().isStarted());
        EXPECT_FALSE(p->coloursShown());
        EXPECT_GT(p->getShownFrame(), 0);
        p->getAnimation().stop();
        EXPECT_FALSE(busy(h));
        EXPECT_FALSE(h.app().stateManager->animationPlaying.cV());
        EXPECT_TRUE(p->coloursShown()) << "Stop measures the frame it stopped at";
        // An unreadable file: refused with a message, no motion left.
        const std::size_t before = h.messages().size();
        EXPECT_FALSE(p->openMotions(NUX::wstring(broken.begin(), broken.end())));
        EXPECT_EQ(h.messages().size(), before + 1);
        EXPECT_TRUE(p->getMotions().motions.empty());
        EXPECT_EQ(p->getSelectedMotion(), -1);
        h.user().chooseFile(motions);
        EXPECT_TRUE(h.click("gwMotion_gItemOpen"));
    });
    h.frames(1).then([&] { EXPECT_TRUE(h.click("gwWizardContainerMotion_gNext")); });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        ASSERT_EQ(h.app().getOrthoWorkSheet()->motions.motions.size(), 1u);
        EXPECT_EQ(h.app().getOrthoWorkSheet()->motions.motions[0].keys.size(), 4u);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
