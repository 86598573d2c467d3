// The settings window in a real window, opened from the main window's
// settings command: its export tab (with a logo) and its models-builder tab,
// each kept as a PNG in the build folder to be looked at.
#include "app/application.h"
#include "app/win1.h"
#include "app/winCustomSettings.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/guiQueue.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NUX;

TEST(settingsWindowDisplay, showsTheExportAndModelsBuilderTabs)
{
    // Declared before the application, so it is destroyed after it.
    appTestFolder folder;
    std::filesystem::create_directories(folder.path / "app");
    application app(u"kestrel", u"test", folder.path / "app");
    // A logo to show: a blue to orange band with a white frame.
    TEXTURE::imageLayer layer;
    layer.width = 180;
    layer.height = 120;
    layer.rgba.resize(180 * 120 * 4);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 180; ++x) {
            // Four bytes per pixel, row by row: pixel (2, 1) starts at byte (180 + 2) * 4 = 728.
            std::uint8_t* p = &layer.rgba[std::size_t(y * 180 + x) * 4];
            // Six pixels on each side: 180 - 6 = 174 and 120 - 6 = 114 are the first of the far
            // edges.
            const bool frame = x < 6 || y < 6 || x >= 174 || y >= 114;
            // Red rises as blue falls: column 6 gets 8 and 247, column 173 gets 246 and 9.
            p[0] = frame ? 255 : std::uint8_t(x * 255 / 179);
            p[1] = frame ? 255 : 110;
            p[2] = frame ? 255 : std::uint8_t(255 - x * 255 / 179);
            p[3] = 255;
        }
    TEXTURE::img logo;
    logo.addLayer(layer);
    // Written before the settings window is opened, which has to find it for the hasLogo check at
    // the end.
    ASSERT_TRUE(logo.saveToFile((folder.path / "app" / "config" / "exporter" / "logo.png").string()));

    auto backend = GUI::createDesktopBackend();
    // The backend is moved into the application further down; this plain pointer still reaches it
    // from the frame callback.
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

    const std::string exportShot = (std::filesystem::current_path() / "settings_export.png").string();
    const std::string builderShot = (std::filesystem::current_path() / "settings_models_builder.png").string();
    // Pictures of an earlier run go first, so a file found afterwards was made by this one.
    std::filesystem::remove(exportShot);
    std::filesystem::remove(builderShot);
    bool exportSaved = false, builderSaved = false;
    // Ends the loop even if the quit at frame 22 does not take effect.
    desktop->setFrameLimit(200);
    // Each tab is chosen eight frames before its picture, at 2 for 10 and at 12 for 20, so it has
    // been drawn by then. The second tab waits until the first picture is taken.
    desktop->setFrameCallback([&](std::uint64_t frame) {
        if (frame == 2)
            tabs->userSelect(4);
        if (frame == 10)
            exportSaved = desktop->saveScreenshot(exportShot);
        if (frame == 12)
            tabs->userSelect(5);
        if (frame == 20)
            builderSaved = desktop->saveScreenshot(builderShot);
        if (frame == 22)
            app.quit();
    });
    app.setBackend(std::move(backend));
    ASSERT_EQ(app.mainLoop(), 0);
    SYSTEM::guiQueue::resetGuiThread();
    EXPECT_TRUE(exportSaved);
    EXPECT_TRUE(builderSaved);
    EXPECT_TRUE(settings->hasLogo());
}
