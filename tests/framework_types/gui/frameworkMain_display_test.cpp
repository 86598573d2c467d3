// The framework's main window in a real window: a wizard container with its
// page (numeric input, scene tree, tooth view) in the pages column beside
// the 3D view showing the demo patient's arches through the display scene,
// then the settings window over it. Both are kept as PNGs in the build
// folder to be looked at.
#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/gui/toolPanels.h"
#include "framework_types/gui/winSettings.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/system/guiQueue.h"
#include "testing/demoCase.h"
#include "tests/framework_types/gui/displayWindowFixture.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <filesystem>
#include <memory>

using namespace NUX;
using NUX::COMMON::displaySG;

namespace {

// The work page: a numeric input, the scene tree and the tooth view in the
// container's command area, and the display scene in the main 3D view.
class demoPage : public gwAppWindowInterface {
public:
    explicit demoPage(SYSTEM::winBase* parent) : gwAppWindowInterface(parent, nullptr, CAM_MODE_TRACKBALL) {}
    // Builds the page's widgets and moves them into the container's command area, stopping with
    // false at the first part that fails. It uses the container's gui, so the test calls it after
    // the container has joined the main window.
    bool fill(gwWizardContainer& container, applicationInterface& app)
    {
        GUI::guiController* gui = container.getGui();
        if (!scale.widgetInit("demo_gScale", gui, &app))
            return false;
        // widgetInit() has to succeed first, since scale.container is the widget moved here.
        container.getCommand()->addWidget(scale.container);
        scale.showSlider(true, true);
        scale.maximum = 8.0f;
        scale.minimum = 0.1f;
        scale.defaultValue = 1.0f;
        scale.step = 0.1f;
        scale.setValue(1.0f, true);
        scale.setCaption(winInterface::text(9115));
        // The scene is initialised before the tree, which is handed its address; if the scene
        // fails, || skips the tree.
        if (!scene.init(this, 0) || !tree.init(this, &scene, container.getCommand()))
            return false;
        if (!toothView.widgetInit(gui, &app, container.getCommand(), "demo_gToothView"))
            return false;
        if (!ramp.init(gui, "demo_gRamp_"))
            return false;
        // The ramp's widgets are found by the prefix given to init(), so this name must begin with
        // the same "demo_gRamp_".
        container.getCommand()->addWidget(gui->getWidget("demo_gRamp_gColorRampBox"));
        return true;
    }
    gSetValue scale;
    // Declared before the tree that points to it, so the tree is destroyed first.
    displaySG scene;
    COMMON::gTreeSG tree;
    COMMON::gToothView toothView;
    gToolboxColorRamp ramp;
};

} // namespace

// The page, the windows and the models are set up before the loop starts. The loop then follows a
// script by frame number, clicking and saving screenshots and noting results in flags, and the
// checks come after it has ended.
TEST(frameworkMainWindow, showsAWizardPageBesideTheDemoArches)
{
    frameworkGui::displayWindow window;
    ASSERT_TRUE(window.init());
    frameworkGui::application& app = window.app;
    winMainInterface& main = window.main;

    gwWizardContainer container(&main, "demo", nullptr);
    demoPage page(&container);
    container.addChild(&page);
    container.setMyState(gwWizardContainer::noState, 1, 0, 0);
    ASSERT_TRUE(main.addChildWindow(&container));
    // The page shares the main window's 3D view, so its scene is what the page screenshot shows
    // beside the column.
    page.setSceneView(main.getSceneView());
    container.setTitle(winInterface::text(9211));
    ASSERT_TRUE(page.fill(container, app));

    winSettings settings(&app, 1);
    // The main window's commands open only windows it has been given; without these calls the
    // clicks in the loop would find disabled commands.
    main.setSettingsWindow(&settings);
    winAbout about(&app, u"Kestrel", u"1.0", u"");
    main.setAboutWindow(&about);
    winLanguage language(&app);
    main.setLanguageWindow(&language);

    const fixtures::archGenerator generator(fixtures::demoParams());
    MESH::EDITING::editMeshNode upperTeeth, upperGum, lowerTeeth, lowerGum;
    frameworkGui::splitArch(generator.arch(fixtures::jaw::upper), upperTeeth, upperGum);
    frameworkGui::splitArch(generator.arch(fixtures::jaw::lower), lowerTeeth, lowerGum);
    ASSERT_TRUE(page.scene.addModelFromMesh(displaySG::MESH_CROWN, workSheet::UPPER_CROWN, 0, &upperTeeth, 0, 0));
    // The gingiva goes under the same work sheet as the crowns of its jaw; the mesh kind tells the
    // two apart.
    ASSERT_TRUE(page.scene.addModelFromMesh(displaySG::MESH_GINGIVA, workSheet::UPPER_CROWN, 0, &upperGum, 0, 0));
    ASSERT_TRUE(page.scene.addModelFromMesh(displaySG::MESH_CROWN, workSheet::LOWER_CROWN, 0, &lowerTeeth, 0, 0));
    ASSERT_TRUE(page.scene.addModelFromMesh(displaySG::MESH_GINGIVA, workSheet::LOWER_CROWN, 0, &lowerGum, 0, 0));
    // Comes after the models are added, because the tree is built from the scene.
    page.tree.createFromSG(nullptr, nullptr, true);
    ASSERT_TRUE(page.scene.changeRotationCenter(0, 0, &page));
    // In radians: about 14 degrees.
    main.getSceneView()->pitch = 0.25f;

    // Older copies are removed here, so an image left by an earlier run cannot be taken for this
    // one.
    const std::string pageShot = frameworkGui::screenshotPath("framework_main.png");
    const std::string settingsShot = frameworkGui::screenshotPath("framework_settings.png");
    const std::string aboutShot = frameworkGui::screenshotPath("framework_about.png");
    const std::string languageShot = frameworkGui::screenshotPath("framework_language.png");
    bool savedPage = false, savedSettings = false, savedAbout = false, pageShown = false, settingsShown = false;
    bool aboutShown = false, languageShown = false, savedLanguage = false;
    GUI::guiBackend* desktop = window.desktop;
    // Each click is followed by its screenshot six frames later (14 and 20, 22 and 28, 30 and 36),
    // which leaves the window time to be laid out and drawn. Keep such a gap when adding steps.
    const int rc = window.run([&](std::uint64_t frame) {
        if (frame == 12) {
            pageShown = container.NUX::GUI::widget::isVisible();
            savedPage = desktop->saveScreenshot(pageShot);
        }
        // The click's result is not kept; if it fails, settingsShown stays false at frame 20.
        if (frame == 14)
            main.getGuiController()->click("win_gSettings");
        if (frame == 20) {
            settingsShown = settings.isDialogShown();
            savedSettings = desktop->saveScreenshot(settingsShot);
        }
        if (frame == 22) {
            main.getGuiController()->click("settings_gCancel");
            main.getGuiController()->click("win_gAbout");
        }
        if (frame == 28) {
            // Also checks that Cancel closed the settings window, so the picture shows the about
            // window alone.
            aboutShown = about.isDialogShown() && !settings.isDialogShown();
            savedAbout = desktop->saveScreenshot(aboutShot);
        }
        if (frame == 30) {
            main.getGuiController()->click("about_gOk");
            main.getGuiController()->click("win_gLanguage");
        }
        if (frame == 36) {
            languageShown = language.isDialogShown();
            savedLanguage = desktop->saveScreenshot(languageShot);
        }
        if (frame == 38)
            app.quit();
    }, 400);
    // The loop should end through quit() at frame 38; the limit of 400 only stops it if that is
    // never reached.
    ASSERT_EQ(rc, 0);

    EXPECT_TRUE(pageShown);
    EXPECT_TRUE(settingsShown);
    EXPECT_TRUE(aboutShown);
    EXPECT_TRUE(savedAbout);
    EXPECT_TRUE(languageShown);
    EXPECT_TRUE(savedLanguage);
    // Fatal, unlike the checks above, because the picture is read back next.
    ASSERT_TRUE(savedPage);
    ASSERT_TRUE(savedSettings);
    // The arches fill the middle of the 3D view: not its background there.
    int width = 0, height = 0, channels = 0;
    // The last argument forces three bytes per pixel whatever the file holds, which the index
    // below relies on; channels receives the file's own count.
    unsigned char* pixels = stbi_load(pageShot.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    GUI::canvas* view = main.getView();
    // The widget's position is used directly as a pixel position, so the screenshot must have the
    // window's own scale and origin.
    const auto p = view->getAbsolutePos();
    int archPixels = 0, samples = 0;
    // Samples the middle 40 percent in both directions, one pixel in seven. A view 700 high gives
    // rows from 210 up to 490, that is 40 rows.
    for (int y = int(p.y + view->getHeight() * 0.3f); y < int(p.y + view->getHeight() * 0.7f); y += 7)
        for (int x = int(p.x + view->getWidth() * 0.3f); x < int(p.x + view->getWidth() * 0.7f); x += 7) {
            // Rows follow one another without padding: at width 1280, pixel (10, 2) starts at byte
            // (2 * 1280 + 10) * 3 = 7710.
            const unsigned char* c = pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            ++samples;
            if (CORE::color(c[0], c[1], c[2]) != main.getSceneView()->background)
                ++archPixels;
        }
    stbi_image_free(pixels);
    // More than a fifth of the samples must differ from the background. The comparison is strict,
    // so a view of no size, with 0 samples, fails too.
    EXPECT_GT(archPixels, samples / 5) << "the arches are not in the view";
}
