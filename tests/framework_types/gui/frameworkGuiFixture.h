// Shared set-up of the framework window tests: an application with the
// shipped language tables, a state manager and settings, and a headless
// main window with its descriptor loaded.
#pragma once

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/winMainInterface.h"
#include "framework_types/languageTable.h"

#include <gtest/gtest.h>

namespace frameworkGui {

class settings : public applicationSettingsInterface {
public:
    bool open(const NUX::wstring&) override { return false; }
    bool save(const NUX::wstring&) override { return true; }
};

class application : public applicationInterface {
public:
    application() : applicationInterface(u"Kestrel", u"1.0")
    {
        createSettings();
        stateManager = new applicationStateManagerInterface(this);
        loaded = languageTable::loadInto(*this);
    }
    void* getMainWindow() override { return nullptr; }
    void createSettings() override { settings = new frameworkGui::settings(); }
    bool loaded = false;
};

// The application, its main window (initialised) and scripted dialogs.
class fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        NUX::GUI::dialogService::install(&dialogs);
        ASSERT_TRUE(app.loaded);
        ASSERT_TRUE(main.init());
        ASSERT_TRUE(main.getMissingWidgets().empty());
    }
    void TearDown() override { NUX::GUI::dialogService::install(nullptr); }
    NUX::GUI::guiController& gui() { return *main.getGuiController(); }
    // Runs the pending state request, as the main loop does each frame.
    void frame() { main.update(); }

    NUX::GUI::scriptedDialogs dialogs;
    application app;
    winMainInterface main{&app, true, true, u"Kestrel"};
};

} // namespace frameworkGui
