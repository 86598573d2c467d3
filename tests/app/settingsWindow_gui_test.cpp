// The program's settings window headless, opened from the main window's
// settings command: it finds every widget, the models-builder page lists,
// applies, names and saves staging-limit configurations, and OK writes the
// exporter settings, the logo at 180 x 120 and the chosen configuration.
#include "app/winCustomSettings.h"

#include "app/application.h"
#include "app/win1.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/scene/ioTexture.h"
#include "engine_types/system/guiQueue.h"
#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using NUX::wstring;
using NUX::GUI::MB::IDOK;

namespace {

// Gives each test its own folder, scripted answers in place of dialogs, and a main window in the
// ready state. The helpers work the widgets by name, as a user would, so the tests reach the
// settings through clicks and typing.
struct settingsWindow : ::testing::Test {
    void SetUp() override
    {
        // Installed before the window exists, so a message box raised while it is built is already
        // answered by the script.
        NUX::GUI::dialogService::install(&dialogs);
        NUX::SYSTEM::guiQueue::setGuiThread();
        fs::create_directories(folder.path / "app");
        app = std::make_unique<application>(u"kestrel", u"test", folder.path / "app");
        window = std::make_unique<win1>(app.get(), u"");
        ASSERT_TRUE(window->init());
        app->stateManager->changeNowTo(appState::ready);
        window->update();
    }
    void TearDown() override
    {
        // The window goes first because it was given a raw pointer to the application and may
        // still need the dialogs and the GUI thread. The dialogs are uninstalled last, before the
        // member they point to is destroyed.
        window.reset();
        NUX::SYSTEM::guiQueue::resetGuiThread();
        NUX::GUI::dialogService::install(nullptr);
    }
    NUX::GUI::guiController& gui() { return *window->getGuiController(); }
    // Runs the settings command; the window it built.
    winCustomSettings* openSettings()
    {
        if (!gui().click("win_gSettings"))
            return nullptr;
        // Null if the command was refused or the window shown is of another type, so each test
        // checks the result before using it.
        return dynamic_cast<winCustomSettings*>(window->getSettingsWindow());
    }
    fs::path configFolder() const { return folder.path / "app" / "config" / "models.builder"; }
    fs::path exporterFolder() const { return folder.path / "app" / "config" / "exporter"; }
    std::vector<wstring> listed()
    {
        std::vector<wstring> names;
        NUX::GUI::combobox* list = gui().getCombobox("modelBuilderSettings_gComboboxConfig");
        // A missing combobox gives an empty list instead of a crash, and the comparison in the
        // test then fails.
        for (int i = 0; list != nullptr && i < list->getItemCount(); ++i)
            names.push_back(list->getWidget(i)->getCaption());
        return names;
    }
    int indexOf(const wstring& name)
    {
        const std::vector<wstring> names = listed();
        auto it = std::find(names.begin(), names.end(), name);
        // Positions depend on what is listed at the time: with "broken", "Default" and "Fast",
        // "Default" is 1. An unlisted name gives -1.
        return it == names.end() ? -1 : int(it - names.begin());
    }
    bool showTab(int index) { return gui().getTab("settings_gTabs")->userSelect(index); }
    // Saves the current limits under `typed` through the Save button and the name window.
    bool saveAs(const std::string& typed)
    {
        // The name window opens on this click, so its widgets can be used only afterwards. True
        // means that the widgets took the input, not that a file was written: a refused name
        // returns true as well. The resulting message box needs its answer queued before the call.
        if (!gui().click("modelBuilderSettings_gSave"))
            return false;
        return gui().typeText("input_gText", typed) && gui().click("input_gOk");
    }

    // Members are destroyed in reverse order, so the folder outlasts the application that works in
    // it.
    appTestFolder folder;
    NUX::GUI::scriptedDialogs dialogs;
    std::unique_ptr<application> app;
    std::unique_ptr<win1> window;
};

bool writePicture(const fs::path& path, int width, int height)
{
    NUX::TEXTURE::imageLayer layer;
    layer.width = width;
    layer.height = height;
    layer.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 255);
    // Green counts the pixels modulo 251: pixel 250 gets 250 and pixel 251 gets 0 again. Since 251
    // divides neither picture width used here, neighbouring rows differ, and a shifted or
    // resampled picture does not match its source.
    for (std::size_t i = 0; i < layer.rgba.size(); i += 4)
        layer.rgba[i + 1] = std::uint8_t((i / 4) % 251);
    NUX::TEXTURE::img image;
    image.addLayer(layer);
    return image.saveToFile(path.string());
}

} // namespace

TEST_F(settingsWindow, settingsCommandBuildsTheWindowAnewWithEveryWidgetAndBothTabs)
{
    winCustomSettings* first = openSettings();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->getMissingWidgets().empty());
    EXPECT_TRUE(first->isDialogShown());
    ASSERT_NE(first->getExportPanel(), nullptr);
    NUX::GUI::tab* tabs = gui().getTab("settings_gTabs");
    ASSERT_EQ(tabs->getTabCount(), 6);
    // Captions are compared with the application's own texts, so the test holds for whatever
    // language is loaded.
    EXPECT_EQ(tabs->getTabCaption(4), app->getText(610));
    EXPECT_EQ(tabs->getTabCaption(5), app->getText(382) + u" - " + app->getText(793));
    EXPECT_EQ(tabs->selectedTab.cV(), 0);
    // The defaults were repaired: "Default" is listed, chosen and shown.
    EXPECT_EQ(listed(), std::vector<wstring>{u"Default"});
    EXPECT_EQ(first->getModelBuilderPage().getSelectedName(), u"Default");
    // Controls 0 to 2 hold the first three limits of a configuration and 3 to 5 the second three.
    const float defaults[6] = {5, 5, 5, 0.3f, 0.3f, 0.3f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(first->getModelBuilderPage().getValueControls()[std::size_t(i)].getValue(), defaults[i]);
    EXPECT_EQ(gui().getLabel("modelBuilderSettings_gStageDistance_3_gTitle")->getCaption(),
              app->getText(378) + u" - " + app->getText(578) + u" - " + app->getText(579));
    // The exporter's defaults fill the editors when there is no file yet.
    EXPECT_EQ(gui().getTextedit("winCustomSettings_exports_gTexteditName")->getCaption(), u"Company Name");
    EXPECT_FALSE(first->hasLogo());

    ASSERT_TRUE(gui().click("settings_gCancel"));
    EXPECT_FALSE(first->isDialogShown());
    // The first pointer is not used from here on, as the command builds a new window.
    winCustomSettings* second = openSettings();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isDialogShown());
    EXPECT_TRUE(second->getMissingWidgets().empty());
    ASSERT_TRUE(gui().click("settings_gCancel"));
}

TEST_F(settingsWindow, configurationsAreListedAppliedNamedAndSaved)
{
    fs::create_directories(configFolder());
    // The root element is not closed, so the file can be listed by its name but not read. The
    // temporary stream closes at the end of the statement, before the window looks at the folder.
    std::ofstream(configFolder() / "broken.xml") << "<modelBuilderConfigurationDescriptor><TRA/>";
    winCustomSettings* w = openSettings();
    ASSERT_NE(w, nullptr);
    modelBuilderSettings& page = w->getModelBuilderPage();
    ASSERT_TRUE(showTab(5));
    // Every listed file is offered, readable or not, in name order.
    EXPECT_EQ(listed(), (std::vector<wstring>{u"broken", u"Default"}));

    // Changed limits saved under a typed name (spaces trimmed): the new
    // configuration is listed, selected and shown, with the success message.
    page.getValueControls()[0].setValue(12.0f, true);
    page.getValueControls()[5].setValue(1.5f, true);
    // The answer is queued first, because the message box comes up inside the click that saves.
    dialogs.answerMessageBox(IDOK);
    ASSERT_TRUE(saveAs("  Fast  "));
    ASSERT_TRUE(fs::exists(configFolder() / "Fast.xml"));
    EXPECT_EQ(dialogs.requests().back().text, app->getText(96));
    EXPECT_EQ(page.getSelectedName(), u"Fast");
    EXPECT_EQ(listed(), (std::vector<wstring>{u"broken", u"Default", u"Fast"}));

    // Choosing a configuration applies it; a broken one says so and keeps the values.
    ASSERT_TRUE(gui().selectItem("modelBuilderSettings_gComboboxConfig", indexOf(u"Default")));
    EXPECT_FLOAT_EQ(page.getValueControls()[0].getValue(), 5.0f);
    // Choosing "Default" has just put 5 back, so 12 and 1.5 must come from the saved file and not
    // from the earlier edit.
    ASSERT_TRUE(gui().selectItem("modelBuilderSettings_gComboboxConfig", indexOf(u"Fast")));
    EXPECT_FLOAT_EQ(page.getValueControls()[0].getValue(), 12.0f);
    EXPECT_FLOAT_EQ(page.getValueControls()[5].getValue(), 1.5f);
    // Counted beforehand to show that the broken file raises exactly one message.
    const std::size_t before = dialogs.requests().size();
    dialogs.answerMessageBox(IDOK);
    ASSERT_TRUE(gui().selectItem("modelBuilderSettings_gComboboxConfig", indexOf(u"broken")));
    ASSERT_EQ(dialogs.requests().size(), before + 1);
    EXPECT_EQ(dialogs.requests().back().text, app->getText(8601));
    // 12 is the value of "Fast", chosen just before; a fall back to the defaults would show 5.
    EXPECT_FLOAT_EQ(page.getValueControls()[0].getValue(), 12.0f);

    // A name that ends in .xml in any case is kept as typed.
    dialogs.answerMessageBox(IDOK);
    ASSERT_TRUE(saveAs("Slow.XML"));
    EXPECT_TRUE(fs::exists(configFolder() / "Slow.XML"));
    EXPECT_FALSE(fs::exists(configFolder() / "Slow.XML.xml"));
    // The file keeps the ending as typed, while the selected name drops it.
    EXPECT_EQ(page.getSelectedName(), u"Slow");

    // Blank names and names leaving the folder: an error, nothing written.
    const std::size_t files = std::distance(fs::directory_iterator(configFolder()), fs::directory_iterator());
    // One name is empty once trimmed, one climbs to the parent folder and one names a subfolder.
    // The typing and the click still succeed for each, so the refusal shows in the message and in
    // the unchanged file count.
    for (const char* typed : {"   ", "../escape", "a/b"}) {
        dialogs.answerMessageBox(IDOK);
        ASSERT_TRUE(saveAs(typed)) << typed;
        // The style combines several flags, so only the error icon's bit is tested.
        EXPECT_NE(dialogs.requests().back().style & NUX::GUI::MB::ICONERROR, 0) << typed;
    }
    EXPECT_EQ(std::size_t(std::distance(fs::directory_iterator(configFolder()), fs::directory_iterator())), files);
    // "../escape" would land one level up, where the count of this folder's files cannot see it.
    EXPECT_FALSE(fs::exists(folder.path / "app" / "config" / "escape.xml"));
    ASSERT_TRUE(gui().click("settings_gCancel"));
}

TEST_F(settingsWindow, okStoresTheExporterSettingsTheLogoAndTheChosenConfiguration)
{
    const fs::path exporter = exporterFolder();
    // The test did not make this folder; it is there once SetUp has started the program.
    ASSERT_TRUE(fs::exists(exporter));
    // Holds a logo name and nothing else. The missing fields must be filled from defaults, and
    // "old.png" must give way to "logo.png" on OK.
    std::ofstream(exporter / "settings.xml")
        << "<settings><logoInformation><LogoFilename value=\"old.png\"/></logoInformation></settings>";
    modelBuilderSettings::saveDefaultConfiguration(app->getApplicationFolder());
    // All six limits differ, so a value read into the wrong control would be noticed.
    ASSERT_TRUE(modelBuilderSettings::writeModelBuilderConfiguration(
        {1, 2, 3}, {0.1f, 0.2f, 0.3f}, NUX::OS::fromUtf8((configFolder() / "Gentle.xml").string())));

    // Without a logo: the settings file only, logo.png is not made.
    winCustomSettings* w = openSettings();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(showTab(4));
    ASSERT_TRUE(gui().typeText("winCustomSettings_exports_gTexteditName", "Ortho Lab"));
    ASSERT_TRUE(gui().typeText("winCustomSettings_exports_gTexteditMail", "lab@example.org"));
    ASSERT_TRUE(showTab(5));
    ASSERT_TRUE(gui().selectItem("modelBuilderSettings_gComboboxConfig", indexOf(u"Gentle")));
    ASSERT_TRUE(gui().click("settings_gOk"));
    paramExportDescriptor stored;
    // Read back from the disk, so the checks do not rely on what the window still holds.
    ASSERT_TRUE(readExporterSettings(stored, NUX::OS::fromUtf8((exporter / "settings.xml").string())));
    EXPECT_EQ(stored.companyName, u"Ortho Lab");
    EXPECT_EQ(stored.companyMail, u"lab@example.org");
    // This field was neither in the file nor typed, so it shows the default being stored.
    EXPECT_EQ(stored.companyTel, u"+00 0000-000000");
    EXPECT_EQ(stored.logoFilename, u"logo.png");
    EXPECT_FALSE(fs::exists(exporter / "logo.png"));
    EXPECT_EQ(app->getSettings()->modelsBuilder.defaultConfigurationName, u"Gentle");
    // A fresh object read from the file proves that the choice was saved and not just changed in
    // memory.
    applicationSettings reread;
    ASSERT_TRUE(reread.openFromXMLFile(app->getApplicationFolder() + u"application.settings.xml"));
    EXPECT_EQ(reread.modelsBuilder.defaultConfigurationName, u"Gentle");

    // The next window shows what was stored and selects the stored configuration.
    w = openSettings();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gui().getTextedit("winCustomSettings_exports_gTexteditName")->getCaption(), u"Ortho Lab");
    EXPECT_EQ(w->getModelBuilderPage().getSelectedName(), u"Gentle");
    // Control 2 is the third of the first limits {1, 2, 3}; the default would be 5.
    EXPECT_FLOAT_EQ(w->getModelBuilderPage().getValueControls()[2].getValue(), 3.0f);

    // A 640 x 480 picture is chosen: stored at 180 x 120.
    const fs::path big = folder.path / "big.png";
    // The picture is 4:3 and the stored logo 3:2, so below only the size is checked, not the
    // pixels.
    ASSERT_TRUE(writePicture(big, 640, 480));
    ASSERT_TRUE(showTab(4));
    // Queued before the click, because clicking the logo opens the file dialog that takes this
    // answer.
    dialogs.answerFile(big.string());
    ASSERT_TRUE(gui().click("winCustomSettings_exports_gPicLogo"));
    EXPECT_TRUE(w->hasLogo());
    // A file that is no picture changes nothing.
    std::ofstream(folder.path / "notes.png") << "not a picture";
    dialogs.answerFile((folder.path / "notes.png").string());
    ASSERT_TRUE(gui().click("winCustomSettings_exports_gPicLogo"));
    // The box still holds the picture at full width, which shows two things: the unreadable file
    // did not replace it, and the reduction to 180 x 120 takes place on OK.
    EXPECT_EQ(gui().getPicturebox("winCustomSettings_exports_gPicLogo")->getImageWidth(), 640);
    ASSERT_TRUE(gui().click("settings_gOk"));
    NUX::TEXTURE::texture logo;
    ASSERT_TRUE(NUX::IO::ioTexture::loadTextureFromFile((exporter / "logo.png").string(), logo, false));
    EXPECT_EQ(logo.getWidth(), 180);
    EXPECT_EQ(logo.getHeight(), 120);

    // A 180 x 120 picture is written unchanged.
    const fs::path exact = folder.path / "exact.png";
    ASSERT_TRUE(writePicture(exact, 180, 120));
    w = openSettings();
    ASSERT_NE(w, nullptr);
    // The logo stored by the previous window is found again, before any new picture is chosen.
    EXPECT_TRUE(w->hasLogo());
    ASSERT_TRUE(showTab(4));
    dialogs.answerFile(exact.string());
    ASSERT_TRUE(gui().click("winCustomSettings_exports_gPicLogo"));
    ASSERT_TRUE(gui().click("settings_gOk"));
    NUX::TEXTURE::texture written, source;
    ASSERT_TRUE(NUX::IO::ioTexture::loadTextureFromFile((exporter / "logo.png").string(), written, false));
    ASSERT_TRUE(NUX::IO::ioTexture::loadTextureFromFile(exact.string(), source, false));
    // The previous logo had the same size, so only the pixels can tell that the new one was
    // written. Both files go through the same loader, and any resampling would change the green
    // pattern.
    EXPECT_EQ(written.currentLayer()->rgba, source.currentLayer()->rgba);
}
