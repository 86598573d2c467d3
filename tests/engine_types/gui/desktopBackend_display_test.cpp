// The desktop back end under a real X server: a descriptor-built panel in a
// GLFW window, a click through the back end's input path, and a screenshot.
#include "engine_types/gui/desktop/desktopRenderContext.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/rendering/renderGL.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/application.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/guiQueue.h"
#include "engine_types/gui/winMain.h"

#include "tests/engine_types/gui/testPanelPath.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <filesystem>
#include <set>

using namespace NUX;
using namespace NUX::GUI;
namespace INPUT = NUX::SYSTEM::INPUT;

namespace {
std::string descriptorPath()
{
    return testPanelPath();
}

struct counter {
    void onClick(const inputEvent*) { ++clicks; }
    void onKey(const inputEvent* e) { lastKey = e->getKeyCode(); }
    int clicks = 0;
    int lastKey = 0;
};
} // namespace

TEST(desktopBackend, opensAPanelTakesAClickAndSavesAScreenshot)
{
    SYSTEM::application app;
    auto backend = createDesktopBackend();
    guiBackend* desktop = backend.get();
    SYSTEM::winMain main;
    main.setCaption(u"display test");
    main.setSize(640, 480);
    guiController& gui = *main.getGuiController();
    ASSERT_TRUE(gui.openFromFile(descriptorPath(), nullptr, "", true));
    counter count;
    auto click = inputEventDelegate(&count, SYSTEM::stubOf<&counter::onClick>);
    auto key = inputEventDelegate(&count, SYSTEM::stubOf<&counter::onKey>);
    gui.getButton("gOpen")->registerInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, click);
    main.registerAbsoluteInputEventCallBack(INPUT::KEY_UP, key);
    bool drew = false;
    gui.getCanvas("gView")->setRenderHook([&](canvas&, float, float, float, float) { drew = true; });

    const std::string shot = (std::filesystem::temp_directory_path() / "nux_display_test.png").string();
    std::filesystem::remove(shot);
    bool saved = false;
    void* nativeWindow = nullptr;
    desktop->setFrameLimit(600);
    desktop->setFrameCallback([&](std::uint64_t frame) {
        widget* open = gui.getWidget("gOpen");
        const point3f p = open->getAbsolutePos();
        const float x = p.x + open->getWidth() / 2, y = p.y + open->getHeight() / 2;
        if (frame == 4)
            desktop->postMouseButton(x, y, 0, false); // move over the button
        if (frame == 6)
            desktop->postMouseButton(x, y, 0, true);
        if (frame == 8)
            desktop->postMouseButton(x, y, 0, false);
        if (frame == 10) {
            desktop->postKey(256, true); // GLFW escape
            desktop->postKey(256, false);
        }
        if (frame == 14) {
            saved = desktop->saveScreenshot(shot);
            nativeWindow = app.getHwnd();
        }
        if (frame == 15)
            app.quit();
    });
    app.setBackend(std::move(backend));
    app.addWin(&main);
    ASSERT_EQ(app.mainLoop(), 0);
    SYSTEM::guiQueue::resetGuiThread();

    EXPECT_EQ(count.clicks, 1);
    EXPECT_EQ(count.lastKey, 27);
    EXPECT_TRUE(drew);
    EXPECT_NE(nativeWindow, nullptr); // the opaque handle of the shown window
    EXPECT_EQ(app.getHwnd(), nullptr) << "closed with the main loop";
    ASSERT_TRUE(saved);
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    std::set<unsigned> colours;
    for (int i = 0; i < width * height; i += 7)
        colours.insert(pixels[i * 3] << 16 | pixels[i * 3 + 1] << 8 | pixels[i * 3 + 2]);
    stbi_image_free(pixels);
    EXPECT_GT(colours.size(), 3u); // widgets and text, not one flat colour
    std::filesystem::remove(shot);
}

// Message boxes in a real window: the window's widgets are drawn under the
// box (saved as a PNG in the build folder, to be looked at), Enter picks
// the default button and Escape cancels, through the back end's key path.
TEST(desktopBackend, aMessageBoxLiesOverTheWindowAndAnswersEnterAndEscape)
{
    SYSTEM::application app;
    auto backend = createDesktopBackend();
    guiBackend* desktop = backend.get();
    SYSTEM::winMain main;
    main.setCaption(u"message box test");
    main.setSize(640, 480);
    guiController& gui = *main.getGuiController();
    ASSERT_TRUE(gui.openFromFile(descriptorPath(), nullptr, "", true));

    const std::string shot = (std::filesystem::current_path() / "message_box_over_window.png").string();
    std::filesystem::remove(shot);
    struct asked {
        int style;
        int key;     // GLFW key that answers it
        int answer = 0;
    };
    asked questions[] = {
        {MB::YESNO | MB::ICONQUESTION | 0x100, 257}, // Enter: the default, the second button (No)
        {MB::YESNO | MB::ICONQUESTION, 257},         // Enter: the first (Yes)
        {MB::OKCANCEL, 256},                         // Escape: Cancel
        {MB::OK, 256},                               // Escape: OK, the only answer
    };
    int current = -1, dialogFrames = 0, ownFrames = 0;
    desktop->setFrameLimit(400);
    desktop->setFrameCallback([&](std::uint64_t) {
        if (current >= 0) {
            // A frame of the box: the first is saved, a later one answered.
            ++dialogFrames;
            if (current == 0 && dialogFrames == 3)
                desktop->saveScreenshot(shot);
            if (dialogFrames == 6) {
                desktop->postKey(questions[current].key, true);
                desktop->postKey(questions[current].key, false);
            }
            return;
        }
        // Frames of the window itself: a box every second frame from the fifth.
        const int own = ownFrames++;
        const int next = (own - 5) / 2;
        if (own >= 5 && (own - 5) % 2 == 0 && next < int(std::size(questions))) {
            current = next;
            dialogFrames = 0;
            questions[current].answer =
                SYSTEM::winBase::messageBox(u"Question", u"Replace the case?", questions[current].style);
            current = -1;
        }
        if (own == 5 + 2 * int(std::size(questions)) + 2)
            app.quit();
    });
    app.setBackend(std::move(backend));
    app.addWin(&main);
    ASSERT_EQ(app.mainLoop(), 0);
    SYSTEM::guiQueue::resetGuiThread();

    EXPECT_EQ(questions[0].answer, MB::IDNO);
    EXPECT_EQ(questions[1].answer, MB::IDYES);
    EXPECT_EQ(questions[2].answer, MB::IDCANCEL);
    EXPECT_EQ(questions[3].answer, MB::IDOK);

    // The panel at the top left, clear of the box in the middle, is drawn:
    // its widgets and texts, not the one flat colour of an empty frame.
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, 640);
    widget* open = gui.getWidget("gOpen");
    const point3f p = open->getAbsolutePos();
    std::set<unsigned> colours;
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 200; ++x) {
            const unsigned char* c = pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            colours.insert(unsigned(c[0]) << 16 | unsigned(c[1]) << 8 | c[2]);
        }
    const unsigned char* middle = pixels + (std::size_t(height / 2) * std::size_t(width) + std::size_t(width / 2)) * 3;
    const unsigned char* corner = pixels + (std::size_t(p.y + 2) * std::size_t(width) + std::size_t(p.x + 2)) * 3;
    const bool boxInTheMiddle = middle[0] != corner[0] || middle[1] != corner[1] || middle[2] != corner[2];
    stbi_image_free(pixels);
    EXPECT_GT(colours.size(), 3u) << "the window is not drawn under the message box";
    EXPECT_TRUE(boxInTheMiddle);
}

// A renderer's own hidden context stays usable after the desktop window has
// closed: closing the window must not shut the window system down under it.
TEST(desktopBackend, aRenderersOwnContextOutlivesTheDesktopWindow)
{
    ASSERT_TRUE(installDesktopRenderContext());
    RENDERING::renderGL gl;
    gl.setContextSize(32, 32);
    ASSERT_TRUE(gl.createContext());
    {
        SYSTEM::application app;
        auto backend = createDesktopBackend();
        backend->setFrameLimit(3);
        SYSTEM::winMain main;
        main.setSize(320, 240);
        app.setBackend(std::move(backend));
        app.addWin(&main);
        EXPECT_EQ(app.mainLoop(), 0);
        SYSTEM::guiQueue::resetGuiThread();
    }
    ASSERT_TRUE(gl.makeCurrentContext());
    ASSERT_TRUE(gl.beginScene());
    gl.clear(true, true, CORE::color(10, 200, 30, 255), 1.0f);
    std::uint8_t px[4] = {};
    ASSERT_TRUE(gl.readPixels(1, 1, 1, 1, px));
    EXPECT_EQ(px[1], 200);
    EXPECT_TRUE(gl.endScene());
    EXPECT_TRUE(gl.deleteContext());
}
