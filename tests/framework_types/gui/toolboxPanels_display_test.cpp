// The tool panels in a real window: a wizard page whose command area holds
// the case information, teeth chart, animation, help and stumps panels, then
// the sculpt and distance panels, then the plane tool. Each is kept as a PNG
// in the build folder to be looked at.
#include "framework_types/gui/gSculpt.h"
#include "framework_types/gui/gToolboxPlane.h"
#include "framework_types/gui/gToolboxTeeth.h"
#include "framework_types/gui/gVolumeDistance.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/gui/toolboxPanels.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/system/guiQueue.h"
#include "tests/framework_types/gui/displayWindowFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NUX;

namespace {
// Builds one wizard page, fills its panels with sample data and puts their boxes into the
// container's command area in three groups. Only one group is visible at a time. A callback run
// for each frame takes a picture, swaps the groups and finally quits the application, so the order
// of the frame numbers is what drives the test. The page type merely fixes the camera mode and
// passes no further data to its base.
class panelsPage : public gwAppWindowInterface {
public:
    explicit panelsPage(SYSTEM::winBase* parent) : gwAppWindowInterface(parent, nullptr, CAM_MODE_TRACKBALL) {}
};
} // namespace

TEST(toolboxPanelsWindow, showsThePanelsInThePagesColumn)
{
    frameworkGui::displayWindow window;
    ASSERT_TRUE(window.init());
    frameworkGui::application& app = window.app;
    winMainInterface& main = window.main;

    gwWizardContainer container(&main, "panels", nullptr);
    panelsPage page(&container);
    container.addChild(&page);
    container.setMyState(gwWizardContainer::noState, 1, 0, 0);
    ASSERT_TRUE(main.addChildWindow(&container));
    page.setSceneView(main.getSceneView());
    container.setTitle(winInterface::text(9211));
    GUI::guiController* gui = container.getGui();
    GUI::widgetgroup* command = container.getCommand();

    // The panels are locals of the test and must live until the run below has returned, since
    // their widgets are drawn during it.
    gInfo info;
    gToolboxTeeth teeth;
    gAnimation animation;
    gToolboxHelp help;
    gStumpsHolder stumps;
    gSculpt sculpt;
    gToolboxPlane plane;
    COMMON::gVolumeDistance distance;
    // Initialising creates the panels' widgets in the container's controller, so it must come
    // before the data is set and before the boxes are looked up by name.
    ASSERT_TRUE(info.init(gui));
    ASSERT_TRUE(teeth.widgetInit("teeth", gui, &app, nullptr));
    ASSERT_TRUE(animation.widgetInit("anim", gui, &app));
    ASSERT_TRUE(help.widgetInit(gui, &app));
    ASSERT_TRUE(stumps.widgetInit(gui, &app));
    ASSERT_TRUE(sculpt.init(gui));
    ASSERT_TRUE(plane.widgetInit(gui, &app));
    ASSERT_TRUE(distance.init(&app, gui, "vd", true));

    workSheet sheet(nullptr, 0);
    sheet.setPatientFirstName(u"Ada");
    sheet.setPatientSecondName(u"Lind");
    sheet.setDoctorName(u"Dr Berg");
    info.setData(&sheet);
    info.updateStageCaption(u"Setup", u"Aligners", 12);
    teeth.setToothColor(workSheet::UPPER_CROWN, 3, CORE::color{220, 40, 40, 255});
    help.setGuiLanguage(0.0f, u"Cut", u"Draw the outline around each crown.", true);
    // Two opposite corners are enough to span the box, here 60 by 50 by 20. The point given to the
    // plane lies inside it.
    MATH::axisAlignedBox3<float> box;
    box.add({-30, -10, -5});
    box.add({30, 40, 15});
    plane.set(box, {0, 10, 5});

    // The boxes are collected by visibility group. A name that is not found gives null, which the
    // loops below catch before the box is used.
    GUI::widget* first[] = {info.getBox(), teeth.container, animation.container,
                            gui->getWidget("gToolboxHelp_gHelpBox"), gui->getWidget("gStumpsHolder_gStumpsBox")};
    GUI::widget* second[] = {gui->getWidget("gSculpt_gSculptBox"), gui->getWidget("vd_gVolumeDistanceBox")};
    GUI::widget* third[] = {gui->getWidget("gToolboxPlane_gPlaneBox")};
    for (GUI::widget* w : first) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(command->addWidget(w));
    }
    for (GUI::widget* w : second) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(command->addWidget(w));
        // Added now but hidden, so that the column starts with the first group alone and later
        // swaps need only change visibility.
        w->visible = false;
    }
    for (GUI::widget* w : third) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(command->addWidget(w));
        w->visible = false;
    }

    const std::string firstShot = frameworkGui::screenshotPath("framework_panels_1.png");
    const std::string secondShot = frameworkGui::screenshotPath("framework_panels_2.png");
    const std::string thirdShot = frameworkGui::screenshotPath("framework_panels_3.png");
    bool savedFirst = false, savedSecond = false, savedThird = false;
    GUI::guiBackend* desktop = window.desktop;
    // Pictures are taken at frames 12, 20 and 28 and the groups change at 14 and 22. Each swap
    // therefore has six frames to be laid out and drawn before its picture, and no picture shares
    // a frame with a swap.
    const int rc = window.run([&](std::uint64_t frame) {
        if (frame == 12)
            savedFirst = desktop->saveScreenshot(firstShot);
        if (frame == 14) {
            for (GUI::widget* w : first)
                w->visible = false;
            for (GUI::widget* w : second)
                w->visible = true;
            // The set of visible boxes has changed, so the column is sized anew. Without this the
            // new group would keep the layout of the old one.
            command->autosize();
        }
        if (frame == 20)
            savedSecond = desktop->saveScreenshot(secondShot);
        if (frame == 22) {
            for (GUI::widget* w : second)
                w->visible = false;
            for (GUI::widget* w : third)
                w->visible = true;
            command->autosize();
        }
        if (frame == 28)
            savedThird = desktop->saveScreenshot(thirdShot);
        // Ends the run two frames after the last picture. Without it the test would keep waiting
        // in run.
        if (frame == 30)
            app.quit();
    });
    ASSERT_EQ(rc, 0);
    // The flags begin as false, so a frame that was never reached fails here just like a picture
    // that could not be written.
    EXPECT_TRUE(savedFirst);
    EXPECT_TRUE(savedSecond);
    EXPECT_TRUE(savedThird);
}
