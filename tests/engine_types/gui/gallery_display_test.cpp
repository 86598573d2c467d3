// The widget gallery in the desktop back end under a real X server: every
// widget kind drawn, the event numbers raised through the window system's
// input path reaching their delegates, a pop-up opened and its item fired,
// an accelerator, and a screenshot kept in the build folder.
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/winMain.h"
#include "engine_types/text/textConversion.h"
#include "engine_types/scene/texture.h"
#include "engine_types/system/application.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/guiQueue.h"

#include "tests/engine_types/gui/guiTestPaths.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <filesystem>
#include <functional>
#include <map>

using namespace NUX;
using namespace NUX::GUI;
namespace INPUT = NUX::SYSTEM::INPUT;

namespace {

std::string galleryPath()
{
    return guiResourcePath("gallery.nui");
}

// Counts the events of each number a widget raises.
struct eventCounts {
    void onEvent(const inputEvent* event) { ++counts[event->eventType]; }
    void listen(widget& w)
    {
        for (int t = 0; t < INPUT::EVENT_TYPE_COUNT; ++t) {
            inputEventDelegate d(this, SYSTEM::stubOf<&eventCounts::onEvent>);
            w.registerInputEventCallBack(static_cast<EVENT_TYPE>(t), d);
        }
    }
    int operator[](int type) const
    {
        auto it = counts.find(type);
        return it == counts.end() ? 0 : it->second;
    }
    std::map<int, int> counts;
};

// A small picture for the picture box: a diagonal colour ramp.
std::string writePicture()
{
    TEXTURE::img picture;
    picture.resize(48, 32, false);
    TEXTURE::imageLayer& layer = *picture.currentLayer();
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            std::uint8_t* p = &layer.rgba[static_cast<std::size_t>((y * layer.width + x) * 4)];
            p[0] = static_cast<std::uint8_t>(x * 5), p[1] = static_cast<std::uint8_t>(y * 7), p[2] = 180, p[3] = 255;
        }
    const std::string path = (std::filesystem::current_path() / "gallery_picture.png").string();
    EXPECT_TRUE(picture.saveToFile(path));
    return path;
}

point3f centreOf(const widget& w)
{
    const point3f p = w.getAbsolutePos();
    return {p.x + w.getWidth() / 2, p.y + w.getHeight() / 2, 0};
}

} // namespace

TEST(gallery, everyWidgetKindIsDrawnAndTheWindowSystemsInputRaisesItsEvents)
{
    SYSTEM::application app;
    auto backend = createDesktopBackend();
    guiBackend* desktop = backend.get();
    SYSTEM::winMain main;
    main.setCaption(u"widget gallery");
    main.setSize(1280, 800);
    guiController& gui = *main.getGuiController();
    ASSERT_TRUE(gui.openFromFile(galleryPath(), nullptr, "", true));
    ASSERT_TRUE(gui.getPicturebox("gPicture")->setImage(IO::toUtf16(writePicture())));
    gui.getWidget("gButton")->setPopUpMenu(u"gContext", true);
    gui.getCanvas("gView")->setRenderHook([](canvas&, float x, float y, float w, float h) {
        // A gradient stands for the 3D scene.
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(x), viewport[3] - static_cast<GLint>(y + h), static_cast<GLint>(w),
                  static_cast<GLint>(h));
        glClearColor(0.18f, 0.22f, 0.30f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    });

    eventCounts onButton, onSlider, onView, onCut, onSave, onPage, onToggle;
    onButton.listen(*gui.getWidget("gButton"));
    onSlider.listen(*gui.getWidget("gSlider"));
    onView.listen(*gui.getWidget("gView"));
    onCut.listen(*gui.getWidget("gCut"));
    onSave.listen(*gui.getWidget("gSave"));
    onToggle.listen(*gui.getWidget("gToggle"));
    eventCounts keys;
    inputEventDelegate keyDown(&keys, SYSTEM::stubOf<&eventCounts::onEvent>);
    gui.getWindow("gPage")->registerAbsoluteInputEventCallBack(INPUT::KEY_DOWN, keyDown);

    const std::string shot = (std::filesystem::current_path() / "gallery.png").string();
    std::filesystem::remove(shot);
    bool saved = false;
    bool popUpShown = false;
    // The script: a step every few frames, each a user's action.
    auto click = [&](const char* name, int buttonIndex) {
        const point3f c = centreOf(*gui.getWidget(std::string(name)));
        desktop->postMouseButton(c.x, c.y, buttonIndex, true);
        desktop->postMouseButton(c.x, c.y, buttonIndex, false);
    };
    const std::vector<std::function<void()>> steps = {
        [&] { click("gButton", 0); },
        [&] { click("gToggle", 0); },
        [&] { click("gSlider", 0); },
        [&] { click("gView", 0); },
        [&] { click("gButton", 1); }, // opens the pop-up
        [&] {
            popUpShown = gui.getMenu("gContext")->isVisible();
            const point3f c = centreOf(*gui.getMenu("gContext")->getWidget(0));
            desktop->postMouseButton(c.x, c.y, 0, true);
            desktop->postMouseButton(c.x, c.y, 0, false);
        },
        [&] {
            desktop->postKey(341, true); // GLFW left control
            desktop->postKey('S', true);
            desktop->postKey('S', false);
            desktop->postKey(341, false);
            desktop->postKey('K', true); // no accelerator: the focus window's key
            desktop->postKey('K', false);
        },
        [&] { click("gRich", 0); }, // the button is left
        [&] {
            const point3f c = centreOf(*gui.getWidget("gScroll"));
            desktop->postWheel(c.x, c.y, -1); // scrolls the steps list down
        },
        [&] { click("gButton", 1); }, // the pop-up again, for the screenshot
        [&] {},
        [&] { saved = desktop->saveScreenshot(shot); },
        [&] { app.quit(); },
    };
    desktop->setFrameLimit(2000);
    desktop->setFrameCallback([&](std::uint64_t frame) {
        if (frame < 6 || frame % 6 != 0)
            return;
        const std::size_t index = frame / 6 - 1;
        if (index < steps.size())
            steps[index]();
    });
    app.setBackend(std::move(backend));
    app.addWin(&main);
    ASSERT_EQ(app.mainLoop(), 0);
    SYSTEM::guiQueue::resetGuiThread();

    // Pointer: hover, press, release and the kind's own click.
    EXPECT_GE(onButton[INPUT::MOUSE_MOVE_ENTER], 1);
    EXPECT_GE(onButton[INPUT::MOUSE_MOVE_LEAVE], 1);
    EXPECT_GE(onButton[INPUT::MOUSE_LEFT_BUTTON_DOWN], 1);
    EXPECT_GE(onButton[INPUT::MOUSE_LEFT_BUTTON_UP], 1);
    EXPECT_EQ(onButton[INPUT::MOUSE_LEFT_CLICK], 1);
    EXPECT_GE(onButton[INPUT::MOUSE_RIGHT_CLICK], 1);
    EXPECT_GE(onButton[INPUT::POPUP_MENU], 1);
    EXPECT_TRUE(gui.getButton("gToggle")->isChecked() == false) << "the toggle was checked and one click unchecks it";
    EXPECT_EQ(onToggle[INPUT::MOUSE_LEFT_CLICK], 1);
    // A press on a slider starts a value edit; on the 3D view it picks.
    EXPECT_EQ(onSlider[INPUT::MOUSE_LEFT_PRESS], 1);
    EXPECT_EQ(onView[INPUT::SCENE_PICK], 1);
    EXPECT_EQ(onView[INPUT::SCENE_PICK_END], 1);
    // The pop-up opened and its item fired once.
    EXPECT_TRUE(popUpShown);
    // The steps list is taller than its group: the wheel scrolled it.
    const widgetgroup* stepList = gui.getWidgetgroup("gScroll");
    EXPECT_TRUE(stepList->isScrollbarOrArrowsVisible());
    EXPECT_GT(stepList->scroll.cV(), 0.0f);
    EXPECT_LE(stepList->scroll.cV(), stepList->getScrollMax());
    EXPECT_EQ(onCut[INPUT::MOUSE_LEFT_CLICK], 1);
    // Ctrl+S reached the menu item's accelerator; K went to the focus window.
    EXPECT_EQ(onSave[INPUT::MOUSE_LEFT_CLICK], 1);
    EXPECT_GE(keys[INPUT::KEY_DOWN], 1);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(shot));
}
