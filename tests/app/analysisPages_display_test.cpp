// The arch-length page and the articulator in a real window on the demo
// case, kept as screenshots under the build folder's "screenshots" to be
// looked at: a curve along the upper arch; the lower arch moved down and
// coloured by its distance to the upper one, seen through the translucent
// upper arch; the occlusion map with the
// distance read out under the pointer; a jaw motion at its last frame,
// read out under the pointer too.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/viewEvents.h"

#include "analysis/gwMeasuresArc.h"
#include "analysis/gwMotion.h"
#include "analysis/occlusionPage.h"
#include "analysis/gwWizardContainerArticulator.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

TEST(analysisPagesDisplay, archLengthAndArticulatorOnTheDemoCase)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    h.openCase(h.writeDemoCase()).command("gItemArcMeasures").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::arcMeasures);
        auto* c = dynamic_cast<gwWizardContainerArcMS*>(h.window().pageOfState(appState::arcMeasures));
        ASSERT_NE(c, nullptr);
        // Along the buccal side: the vertices farthest out at a few places of the arch.
        const auto& mesh = *h.app().getOrthoWorkSheet()->orthoSet(0)->getMesh(0).getEditMesh();
        for (float x : {-24.0f, -16.0f, -8.0f, 0.0f, 8.0f, 16.0f, 24.0f}) {
            NUX::ulong32 best = 0;
            for (NUX::ulong32 v = 0; v < mesh.vn(); ++v)
                if (std::abs(mesh.vPos(v).x - x) < 0.5f &&
                    (std::abs(mesh.vPos(best).x - x) >= 0.5f || mesh.vPos(v).z < mesh.vPos(best).z))
                    best = v;
            EXPECT_TRUE(c->getPage()->addPoint(mesh.vPos(best), 0));
        }
        EXPECT_GT(c->getPage()->curveLength(), 40.0f);
        for (const std::string& fault : h.layoutFaults(c))
            ADD_FAILURE() << fault;
    });
    h.frames(2).screenshot("analysis_arch_length");
    h.then([&] { h.user().answer(NUX::GUI::MB::IDYES); }).command("gMS_gCancel");
    h.command("gItemArticulator").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::articulator);
        auto* a = dynamic_cast<gwWizardContainerArticulator*>(h.window().pageOfState(appState::articulator));
        ASSERT_NE(a, nullptr);
        a->getArchToolbox().chooseArch(1);
        a->getArchToolbox().fields[5].setValue(-0.6f, true);
        // The upper arch translucent over the lower one.
        a->getTransparencySlider(0)->setValue(120.0f);
        for (const char* panel : {"gwWizardContainerArticulator_gToolbox",
                                  "gwWizardContainerArticulator_gwArchToolbox_gArchToolbox"})
            for (const std::string& fault : h.layoutFaults(panel))
                ADD_FAILURE() << fault;
    });
    h.frames(2).screenshot("analysis_articulator");
    h.then([&] { h.user().answer(NUX::GUI::MB::IDYES); }).command("gwWizardContainerArticulator_gCancel");
    h.command("gItemOcclusionInspection").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::occlusion);
        for (const std::string& fault : h.layoutFaults(h.window().pageOfState(appState::occlusion)))
            ADD_FAILURE() << fault;
    });
    h.frames(2).screenshot("analysis_occlusion");
    // The pointer moved over the arches: the distance where it meets them is
    // read out beside the smallest one (the panel's tool tip starts ticked).
    h.then([&] {
        auto* c = dynamic_cast<gwWizardContainerOI*>(h.window().pageOfState(appState::occlusion));
        NUX::GUI::canvas* view = h.window().getView();
        const auto at = view->getAbsolutePos();
        const float cx = at.x + view->getWidth() / 2.0f, cy = at.y + view->getHeight() / 2.0f;
        bool read = false;
        for (float dy : {0.0f, 30.0f, -30.0f, 60.0f, -60.0f, 90.0f})
            for (float dx : {0.0f, 80.0f, -80.0f, 160.0f})
                if (!read) {
                    raiseOnView(h, NUX::SYSTEM::INPUT::MOUSE_MOVE, cx + dx, cy + dy);
                    read = !std::isnan(c->getPage()->pointerDistance());
                }
        ASSERT_TRUE(read) << "no read-out anywhere over the arches";
        const std::string tip = NUX::OS::toUtf8(c->getPage()->getDistancePanel().getTooltipText());
        EXPECT_NE(tip.find("At the pointer"), std::string::npos) << tip;
        EXPECT_NE(tip.find(" mm"), std::string::npos) << tip;
    });
    h.frames(2).screenshot("analysis_occlusion_pointer");
    h.command("gwWizardContainerOI_gCancel");
    // A motion of three frames, the lower jaw 0.3 mm further open at each; the last frame shown.
    h.command("gItemMotion").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::motion);
        auto* c = dynamic_cast<gwWizardContainerMotion*>(h.window().pageOfState(appState::motion));
        ASSERT_NE(c, nullptr);
        NUX::COMMON::motionDescriptor::motion m;
        m.name = u"Opening";
        m.file = u"demo";
        for (int f = 0; f < 3; ++f) {
            NUX::COMMON::motionDescriptor::keyFrame k;
            k.lower.setTranslate(NUX::MATH::point3<float>(0.0f, 0.0f, -0.3f * float(f)));
            m.keys.push_back(k);
        }
        NUX::COMMON::motionDescriptor d;
        d.motions = {m};
        const std::string file = h.file("motions.xml");
        ASSERT_TRUE(d.saveToXML(NUX::wstring(file.begin(), file.end())));
        ASSERT_TRUE(c->getPage()->openMotions(NUX::wstring(file.begin(), file.end())));
        c->getPage()->selectMotion(0);
        c->getPage()->getFrameSlider().setValue(2.0f, true);
        EXPECT_EQ(c->getPage()->getShownFrame(), 2);
        for (const std::string& fault : h.layoutFaults(c))
            ADD_FAILURE() << fault;
    });
    h.frames(2).then([&] {
        // On the still frame the distance under the pointer is read out too.
        auto* c = dynamic_cast<gwWizardContainerMotion*>(h.window().pageOfState(appState::motion));
        ASSERT_TRUE(c->getPage()->coloursShown());
        NUX::GUI::canvas* view = h.window().getView();
        const auto at = view->getAbsolutePos();
        const float cx = at.x + view->getWidth() / 2.0f, cy = at.y + view->getHeight() / 2.0f;
        bool read = false;
        for (float dy : {0.0f, 30.0f, -30.0f, 60.0f, -60.0f, 90.0f})
            for (float dx : {0.0f, 80.0f, -80.0f, 160.0f})
                if (!read) {
                    raiseOnView(h, NUX::SYSTEM::INPUT::MOUSE_MOVE, cx + dx, cy + dy);
                    read = !std::isnan(c->getPage()->pointerDistance());
                }
        EXPECT_TRUE(read) << "no read-out anywhere over the arches";
    });
    h.screenshot("analysis_motion");
    h.then([&] { h.user().answer(NUX::GUI::MB::IDYES); }).command("gwWizardContainerMotion_gCancel");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* shot : {"analysis_arch_length", "analysis_articulator", "analysis_occlusion", "analysis_occlusion_pointer",
                             "analysis_motion"})
        EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / (std::string(shot) + ".png")));
}
