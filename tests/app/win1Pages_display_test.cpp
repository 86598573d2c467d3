// Every page and window the main window reaches, in a real window with the
// demo case open, kept as screenshots under the build folder's "screenshots"
// to be looked at: the section, note, six-view, image and work-type pages,
// the grid, and the about, language, console and settings windows.
#include "tests/app/mainWindowHarness.h"

#include "app/chooseWork.h"
#include "framework_types/gui/winMainInterface.h"
#include "framework_types/pages/gwNote.h"
#include "framework_types/pages/gwSection.h"
#include "framework_types/pages/treeImg.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>
// Read back in this file only.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using NUX::GUI::MB::IDYES;

namespace {

// Pixels of the screenshot `name` within 40 of `colour` in each channel.
int pixelsNear(const std::string& name, const NUX::CORE::color& colour)
{
    const std::string shot = (mainWindowHarness::screenshotFolder() / (name + ".png")).string();
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
    if (pixels == nullptr)
        return -1;
    int count = 0;
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
        const unsigned char* c = pixels + i * 3;
        if (std::abs(c[0] - colour.r) < 40 && std::abs(c[1] - colour.g) < 40 && std::abs(c[2] - colour.b) < 40)
            ++count;
    }
    stbi_image_free(pixels);
    return count;
}

} // namespace

TEST(mainWindowPagesDisplay, everyPageAndWindowWithTheDemoCase)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    std::vector<std::string> shots;
    auto shoot = [&](const std::string& name) {
        h.screenshot(name);
        shots.push_back(name);
    };
    auto cancelPage = [&](auto* container) {
        h.then([&h, container] {
            h.user().answer(IDYES);
            EXPECT_TRUE(h.click(NUX::OS::toUtf8(container->getCancel()->getName())));
        });
        h.frames(1).waitIdle();
    };

    h.openCase(h.writeDemoCase());
    h.command("gGrid");
    shoot("pages_grid");
    h.command("gGrid");

    h.command("gItemSection").then([&] { EXPECT_EQ(h.state(), appState::section); });
    shoot("pages_section");
    // The cut is drawn over the arches in its colour (a few hundred pixels
    // of line at least), though it lies behind the front teeth.
    h.then([&] {
        EXPECT_GT(pixelsNear("pages_section", h.window().getSection()->getPage()->lineColour.cV()), 300)
            << "no section line in the view";
    });
    cancelPage(h.window().getSection());

    h.command("gItemNote").then([&] {
        EXPECT_TRUE(h.gui().typeText("win1NotePage_gLine", "Check 36 after three weeks"));
        EXPECT_TRUE(h.click("win1NotePage_gAdd"));
    });
    shoot("pages_note");
    cancelPage(h.window().getNote());

    h.then([&] { EXPECT_TRUE(h.gui().selectItem("gButtongroup6View", 0)); }).frames(1).waitIdle();
    h.then([&] { EXPECT_EQ(h.state(), appState::sixViews); });
    shoot("pages_six_views");
    h.then([&] { EXPECT_TRUE(h.gui().selectItem("gButtongroup6View", 0)); }).frames(1).waitIdle();

    h.then([&] { EXPECT_TRUE(h.gui().selectItem("gButtongroup6View", 1)); }).frames(1).waitIdle();
    h.then([&] { EXPECT_EQ(h.state(), appState::sixViews2D); });
    shoot("pages_2d_six_views");
    cancelPage(h.window().getImages());

    h.command("gItemNew");
    shoot("pages_work_type");
    cancelPage(h.window().getChooseWork());

    h.command("win_gAbout");
    shoot("pages_about");
    h.command("about_gOk");
    h.command("win_gLanguage").then([&] { EXPECT_TRUE(h.gui().selectItem("language_gLanguages", 1)); });
    shoot("pages_language");
    h.command("language_gOk");
    shoot("pages_german");
    h.command("win_gLanguage").then([&] { EXPECT_TRUE(h.gui().selectItem("language_gLanguages", 0)); });
    h.command("language_gOk");
    h.command("win_gConsole");
    shoot("pages_console");
    h.command("console_gClose");
    h.command("win_gSettings");
    shoot("pages_settings");
    h.command("settings_gCancel");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const std::string& name : shots)
        EXPECT_TRUE(fs::exists(mainWindowHarness::screenshotFolder() / (name + ".png"))) << name;
}
