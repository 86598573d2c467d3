// The main window in a real window with the demo case opened at start, kept
// as PNGs in the build folder to be looked at: the command tab, the view
// toolbar and both arches; and the setup tab of the work page with its stage
// lists, show toggles and playback control above both arches.
#include "app/application.h"
#include "app/gSetup.h"
#include "app/gwWork.h"
#include "app/win1.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/system/guiQueue.h"
#include "platform/os/osText.h"
#include "testing/packedCaseFiles.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

using namespace NUX;

namespace {

// The program's road: the demo case named at start, opened by the start
// page before the window is shown (its closing message answered by script).
struct demoWindow {
    appTestFolder folder;
    std::unique_ptr<application> app;
    std::unique_ptr<GUI::guiBackend> backend;
    GUI::guiBackend* desktop = nullptr;
    std::unique_ptr<win1> window;

    void open()
    {
        std::filesystem::create_directories(folder.path / "app");
        const std::filesystem::path archive = folder.path / "demo.ortho";
        std::string error;
        ASSERT_TRUE(fixtures::writeDemoPackedCase(archive, &error)) << error;
        app = std::make_unique<application>(u"kestrel", u"test", folder.path / "app");
        backend = GUI::createDesktopBackend();
        desktop = backend.get();
        ASSERT_NE(desktop, nullptr);
        window = std::make_unique<win1>(app.get(), OS::fromUtf8(archive.string()));
        window->setSize(1280, 800);
        ASSERT_TRUE(window->init());
        app->stateManager->changeNowTo(appState::ready);

        GUI::scriptedDialogs dialogs;
        GUI::dialogService::install(&dialogs);
        dialogs.answerMessageBox(GUI::MB::IDOK);
        SYSTEM::guiQueue::setGuiThread();
        window->update();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (window->getReadyPage()->isOpening() && std::chrono::steady_clock::now() < until)
            SYSTEM::guiQueue::deliver();
        window->update();
        window->update();
        SYSTEM::guiQueue::resetGuiThread();
        GUI::dialogService::install(nullptr);
        ASSERT_EQ(window->startupResult, 1);
        ASSERT_EQ(app->stateManager->currentState.cV(), appState::work);
        window->getSceneView()->pitch = 0.25f;
    }

    // Runs the main loop until the frame is saved as `name`, then checks
    // that the arches fill the middle of the 3D view (not its background).
    void shootAndLookForArches(const std::string& name)
    {
        const std::string shot = (std::filesystem::current_path() / name).string();
        std::filesystem::remove(shot);
        bool saved = false;
        desktop->setFrameLimit(200);
        desktop->setFrameCallback([&](std::uint64_t frame) {
            if (frame == 12)
                saved = desktop->saveScreenshot(shot);
            if (frame == 14)
                app->quit();
        });
        app->setBackend(std::move(backend));
        ASSERT_EQ(app->mainLoop(), 0);
        SYSTEM::guiQueue::resetGuiThread();
        ASSERT_TRUE(saved);

        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
        ASSERT_NE(pixels, nullptr);
        GUI::canvas* view = window->getView();
        const auto p = view->getAbsolutePos();
        int archPixels = 0, samples = 0;
        for (int y = int(p.y + view->getHeight() * 0.3f); y < int(p.y + view->getHeight() * 0.7f); y += 7)
            for (int x = int(p.x + view->getWidth() * 0.3f); x < int(p.x + view->getWidth() * 0.7f); x += 7) {
                const unsigned char* c = pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
                ++samples;
                if (CORE::color(c[0], c[1], c[2]) != window->getSceneView()->background)
                    ++archPixels;
            }
        stbi_image_free(pixels);
        EXPECT_GT(archPixels, samples / 5) << "the arches are not in the view";
    }
};

} // namespace

TEST(mainWindowDisplay, showsTheDemoCaseWithBothArches)
{
    demoWindow w;
    ASSERT_NO_FATAL_FAILURE(w.open());
    w.shootAndLookForArches("main_window.png");
}

TEST(workPageDisplay, showsTheDemoCaseWithTheSetupTab)
{
    demoWindow w;
    ASSERT_NO_FATAL_FAILURE(w.open());
    ASSERT_NE(w.window->getSetup(), nullptr);
    ASSERT_TRUE(w.window->getSetup()->modelSet.combo(0)->isVisible());
    EXPECT_EQ(w.window->getSetup()->modelSet.combo(0)->getItemCount(), 1);
    EXPECT_TRUE(w.window->getWorkPage()->isSceneReady());
    w.shootAndLookForArches("work_page.png");
}
