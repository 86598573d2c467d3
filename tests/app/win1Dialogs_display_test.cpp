// The main window's dialogs in a real window, answered through the window
// system's input path: the Exit question over the demo case (kept as a PNG
// in the build folder, to be looked at), Escape keeping the window and
// Enter ending it; and every tab of the settings window chosen by a click at
// its head, those lying over the main tool bar included.
#include "app/application.h"
#include "app/win1.h"
#include "app/winCustomSettings.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/guiQueue.h"
#include "platform/os/osText.h"
#include "testing/packedCaseFiles.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

using namespace NUX;

TEST(mainWindowDialogs, theExitQuestionLiesOverTheCaseAndEscapeOrEnterAnswerIt)
{
    appTestFolder folder;
    std::filesystem::create_directories(folder.path / "app");
    const std::filesystem::path archive = folder.path / "demo.ortho";
    std::string error;
    ASSERT_TRUE(fixtures::writeDemoPackedCase(archive, &error)) << error;
    application app(u"kestrel", u"test", folder.path / "app");
    auto backend = GUI::createDesktopBackend();
    GUI::guiBackend* desktop = backend.get();
    ASSERT_NE(desktop, nullptr);
    win1 window(&app, OS::fromUtf8(archive.string()));
    window.setSize(1280, 800);
    ASSERT_TRUE(window.init());
    app.stateManager->changeNowTo(appState::ready);

    // The case named at start, opened before the loop (its closing message
    // answered by script).
    {
        GUI::scriptedDialogs dialogs;
        GUI::dialogService::install(&dialogs);
        dialogs.answerMessageBox(GUI::MB::IDOK);
        SYSTEM::guiQueue::setGuiThread();
        window.update();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (window.getReadyPage()->isOpening() && std::chrono::steady_clock::now() < until)
            SYSTEM::guiQueue::deliver();
        window.update();
        window.update();
        SYSTEM::guiQueue::resetGuiThread();
        GUI::dialogService::install(nullptr);
        ASSERT_EQ(window.startupResult, 1);
    }

    const std::string shot = (std::filesystem::current_path() / "exit_question_over_main_window.png").string();
    std::filesystem::remove(shot);
    // Exit twice: the first question is left with Escape (No), the second
    // taken with Enter (its default, Yes), which ends the loop.
    int asked = 0, ownFrames = 0, dialogFrames = 0;
    bool inDialog = false, closedAfterEscape = true;
    desktop->setFrameLimit(600);
    desktop->setFrameCallback([&](std::uint64_t) {
        if (inDialog) {
            ++dialogFrames;
            if (asked == 1 && dialogFrames == 4)
                desktop->saveScreenshot(shot);
            if (dialogFrames == 6) {
                const int key = asked == 1 ? GLFW_KEY_ESCAPE : GLFW_KEY_ENTER;
                desktop->postKey(key, true);
                desktop->postKey(key, false);
            }
            return;
        }
        const int own = ownFrames++;
        if (own == 10 || own == 16) {
            inDialog = true;
            dialogFrames = 0;
            ++asked;
            window.onExit(nullptr); // File > Exit
            inDialog = false;
            if (asked == 1)
                closedAfterEscape = window.isClosed();
        }
        if (own == 40)
            app.quit(); // the second answer did not end the program
    });
    app.setBackend(std::move(backend));
    ASSERT_EQ(app.mainLoop(), 0);
    SYSTEM::guiQueue::resetGuiThread();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(closedAfterEscape) << "Escape says No: the window stays";
    EXPECT_TRUE(window.isClosed()) << "Enter takes the default answer, Yes";
    EXPECT_LT(ownFrames, 40);

    // The window is drawn under the question: the arches fill the 3D view
    // above and below the box in the middle of the screen.
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    GUI::canvas* view = window.getView();
    const auto p = view->getAbsolutePos();
    std::set<unsigned> colours;
    int samples = 0;
    for (int y = int(p.y + view->getHeight() * 0.25f); y < int(p.y + view->getHeight() * 0.75f); y += 5) {
        if (std::abs(y - height / 2) < 120)
            continue;
        for (int x = int(p.x + view->getWidth() * 0.3f); x < int(p.x + view->getWidth() * 0.7f); x += 5) {
            const unsigned char* c = pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            colours.insert(unsigned(c[0]) << 16 | unsigned(c[1]) << 8 | c[2]);
            ++samples;
        }
    }
    stbi_image_free(pixels);
    ASSERT_GT(samples, 0);
    EXPECT_GT(colours.size(), 20u) << "the case is not drawn under the question";
}

// File > Exit chosen with the pointer as a touch screen or a quick hand
// gives it: the pointer jumps onto the item and clicks in the same instant.
// The menu closes before the question is asked, so the question is shown
// and takes Enter, which ends the program.
TEST(mainWindowDialogs, exitChosenFromTheFileMenuByAPointerJumpAsksAndEnterEndsTheProgram)
{
    appTestFolder folder;
    std::filesystem::create_directories(folder.path / "app");
    application app(u"kestrel", u"test", folder.path / "app");
    auto backend = GUI::createDesktopBackend();
    GUI::guiBackend* desktop = backend.get();
    ASSERT_NE(desktop, nullptr);
    win1 window(&app, NUX::wstring());
    window.setSize(1280, 800);
    ASSERT_TRUE(window.init());
    app.stateManager->changeNowTo(appState::ready);
    GUI::guiController* gui = window.getGuiController();
    ASSERT_NE(gui, nullptr);
    GUI::widget* file = gui->getWidget("win_gMenuFile");
    GUI::widget* exit = gui->getWidget("win_gExit");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(exit, nullptr);
    const auto clickOn = [&](const GUI::widget* w) {
        const auto at = w->getAbsolutePos();
        const float x = at.x + w->getWidth() / 2.0f, y = at.y + w->getHeight() / 2.0f;
        desktop->postMouseButton(x, y, 0, true);
        desktop->postMouseButton(x, y, 0, false);
    };
    const std::string before = (std::filesystem::current_path() / "file_menu_before_exit.png").string();
    const std::string shot = (std::filesystem::current_path() / "exit_question_from_the_file_menu.png").string();
    std::filesystem::remove(before);
    std::filesystem::remove(shot);
    int frames = 0;
    bool menuOpened = false;
    desktop->setFrameCallback([&](std::uint64_t) {
        const int frame = frames++;
        if (frame == 8)
            desktop->saveScreenshot(before);
        if (frame == 10)
            clickOn(file);
        if (frame == 20) {
            menuOpened = !gui->getOpenPopUps().empty() && exit->isVisible();
            clickOn(exit);
        }
        if (frame == 30)
            desktop->saveScreenshot(shot);
        if (frame == 34) {
            desktop->postKey(GLFW_KEY_ENTER, true);
            desktop->postKey(GLFW_KEY_ENTER, false);
        }
        if (frame == 80)
            app.quit(); // the question was not there to take Enter
    });
    desktop->setFrameLimit(600);
    app.setBackend(std::move(backend));
    ASSERT_EQ(app.mainLoop(), 0);
    SYSTEM::guiQueue::resetGuiThread();
    EXPECT_TRUE(menuOpened) << "a click on File opens its menu";
    EXPECT_TRUE(window.isClosed()) << "the question was shown and Enter (Yes) ended the program";
    EXPECT_LT(frames, 80);
    EXPECT_TRUE(gui->getOpenPopUps().empty());

    // The question is drawn: the middle of the window, where the box lies,
    // changed from what it showed before the menu was opened.
    int w0 = 0, h0 = 0, w1 = 0, h1 = 0, channels = 0;
    unsigned char* a = stbi_load(before.c_str(), &w0, &h0, &channels, 3);
    unsigned char* b = stbi_load(shot.c_str(), &w1, &h1, &channels, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(w0, w1);
    ASSERT_EQ(h0, h1);
    int changed = 0, samples = 0;
    for (int y = h0 / 2 - 30; y < h0 / 2 + 30; y += 2)
        for (int x = w0 / 2 - 100; x < w0 / 2 + 100; x += 2) {
            const std::size_t i = (std::size_t(y) * std::size_t(w0) + std::size_t(x)) * 3;
            changed += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) +
                           std::abs(int(a[i + 2]) - int(b[i + 2])) >
                       30;
            ++samples;
        }
    stbi_image_free(a);
    stbi_image_free(b);
    EXPECT_GT(changed, samples / 10) << "the Exit question is not shown over the window";
}

// The settings window's tab heads take real clicks wherever they lie, over
// the main window's tool bar too: a row of clicks along the heads chooses
// every tab.
TEST(mainWindowDialogs, everySettingsTabIsChosenByAClickAtItsHead)
{
    appTestFolder folder;
    std::filesystem::create_directories(folder.path / "app");
    application app(u"kestrel", u"test", folder.path / "app");
    auto backend = GUI::createDesktopBackend();
    GUI::guiBackend* desktop = backend.get();
    ASSERT_NE(desktop, nullptr);
    win1 window(&app, u"");
    window.setSize(1280, 800);
    ASSERT_TRUE(window.init());
    app.stateManager->changeNowTo(appState::ready);
    ASSERT_TRUE(window.getGuiController()->click("win_gSettings"));
    auto* settings = dynamic_cast<winCustomSettings*>(window.getSettingsWindow());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isDialogShown());
    GUI::tab* tabs = window.getGuiController()->getTab("settings_gTabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_GT(tabs->getTabCount(), 1);

    std::set<int> chosen;
    float x = 0, y = 0, end = 0;
    desktop->setFrameLimit(2000);
    desktop->setFrameCallback([&](std::uint64_t frame) {
        // Settled first; then a click every four frames, 12 pixels apart,
        // along the heads' row at the top of the tab widget.
        if (frame == 6) {
            const auto p = tabs->getAbsolutePos();
            x = p.x + 4, y = p.y + 10, end = p.x + tabs->getWidth() - 4;
        }
        if (frame < 8)
            return;
        chosen.insert(tabs->selectedTab.cV());
        const int step = int(frame - 8) % 4;
        if (step == 0)
            desktop->postMouseButton(x, y, 0, true);
        if (step == 1)
            desktop->postMouseButton(x, y, 0, false);
        if (step == 3) {
            x += 12;
            if (x > end)
                app.quit();
        }
    });
    app.setBackend(std::move(backend));
    ASSERT_EQ(app.mainLoop(), 0);
    SYSTEM::guiQueue::resetGuiThread();
    for (int i = 0; i < tabs->getTabCount(); ++i)
        EXPECT_EQ(chosen.count(i), 1u) << "tab " << i << " was not chosen by a click at its head";
}
