// A synthetic arch in a real window: a canvas of a descriptor-built panel
// shows it through a scene view, a drag through the desktop back end's input
// path turns it, a click picks the face under the pointer (with the keys
// held), and the window is kept as a PNG.
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/application.h"
#include "engine_types/system/guiQueue.h"
#include "engine_types/gui/winMain.h"
#include "tests/engine_types/mesh/manipulator/viewFixtures.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <filesystem>
#include <fstream>

using namespace NUX;
using namespace NUX::GUI;

TEST(sceneView, showsTurnsAndPicksAnArchInARealWindow)
{
    const std::filesystem::path descriptor = std::filesystem::temp_directory_path() / "nux_sceneView.nui";
    {
        std::ofstream out(descriptor);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nui version=\"1\">\n"
               "  <panel id=\"gMain\" x=\"0\" y=\"0\" width=\"640\" height=\"480\">\n"
               "    <canvas id=\"gView\" x=\"20\" y=\"20\" width=\"400\" height=\"300\"/>\n"
               "  </panel>\n</nui>\n";
    }
    SYSTEM::application app;
    auto backend = createDesktopBackend();
    guiBackend* desktop = backend.get();
    SYSTEM::winMain main;
    main.setCaption(u"scene view");
    main.setSize(640, 480);
    guiController& gui = *main.getGuiController();
    ASSERT_TRUE(gui.openFromFile(descriptor.string(), nullptr, "", true));
    canvas* view = gui.getCanvas("gView");
    ASSERT_NE(view, nullptr);

    MESH::EDITING::editMeshNode arch;
    MATH::point3<float> lo, hi;
    viewFixtures::archNode(arch, 20000, lo, hi);
    sceneView scene;
    ASSERT_TRUE(scene.bind(view));
    arch.connect(&scene.root(), false);
    scene.addPickable(&arch);
    scene.frame((lo + hi) * 0.5f, (hi - lo).length() * 0.5f);
    const float startYaw = scene.yaw;

    const point3f p = view->getAbsolutePos();
    const float cx = p.x + view->getWidth() / 2, cy = p.y + view->getHeight() / 2;
    const std::string shot = (std::filesystem::temp_directory_path() / "nux_sceneView.png").string();
    std::filesystem::remove(shot);
    bool saved = false, picked = false, plainClick = false, ctrlPick = false;
    float yawAfterDrag = 0.0f;
    desktop->setFrameLimit(600);
    desktop->setFrameCallback([&](std::uint64_t frame) {
        // A left drag from the centre 60 pixels to the right.
        if (frame == 4)
            desktop->postMouseButton(cx, cy, 0, false);
        if (frame == 6)
            desktop->postMouseButton(cx, cy, 0, true);
        if (frame == 8)
            desktop->postMouseButton(cx + 30, cy, 0, true);
        if (frame == 10)
            desktop->postMouseButton(cx + 60, cy, 0, true);
        if (frame == 12)
            desktop->postMouseButton(cx + 60, cy, 0, false);
        if (frame == 16)
            yawAfterDrag = scene.yaw;
        // A click at the centre.
        if (frame == 18)
            desktop->postMouseButton(cx, cy, 0, true);
        if (frame == 20)
            desktop->postMouseButton(cx, cy, 0, false);
        // The click held no key; a pick made with Ctrl keeps it.
        if (frame == 22) {
            plainClick = scene.pickedMesh == &arch && scene.pickedModifiers == MOD_NONE;
            ctrlPick = scene.pickAt(cx, cy, MOD_CONTROL) && scene.pickedModifiers == MOD_CONTROL;
        }
        if (frame == 24) {
            picked = scene.pickedMesh == &arch;
            saved = desktop->saveScreenshot(shot);
        }
        if (frame == 25)
            app.quit();
    });
    app.setBackend(std::move(backend));
    app.addWin(&main);
    ASSERT_EQ(app.mainLoop(), 0);
    SYSTEM::guiQueue::resetGuiThread();
    arch.disconnect();

    EXPECT_GT(scene.getFrameCount(), 10u);
    EXPECT_NEAR(yawAfterDrag - startYaw, 0.6f, 0.05f); // 60 pixels at 0.01 rad each
    ASSERT_TRUE(picked);
    EXPECT_TRUE(plainClick);
    EXPECT_TRUE(ctrlPick);
    EXPECT_LT(scene.pickedFace, arch.fn());
    // The face picked lies under the pointer: the point is on the arch.
    EXPECT_GE(scene.pickedPoint.z, lo.z - 1e-3f);
    EXPECT_LE(scene.pickedPoint.z, hi.z + 1e-3f);
    ASSERT_TRUE(saved);
    // The arch shows in the view, lit, over the panel: warm at the centre,
    // the view's own background in its corner.
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    auto at = [&](float x, float y) {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return CORE::color(pixels[i], pixels[i + 1], pixels[i + 2]);
    };
    const CORE::color centre = at(cx, cy), corner = at(p.x + 3, p.y + 3);
    stbi_image_free(pixels);
    EXPECT_GT(centre.r, 100);
    EXPECT_GT(int(centre.r), int(centre.b));
    EXPECT_EQ(corner, scene.background);
    std::filesystem::remove(descriptor);
}
