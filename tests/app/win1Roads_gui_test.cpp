// Users' roads through the main window, headless, in the program's own main
// loop: the window built as the program builds it, driven by widget name one
// step per frame with the dialogs answered by script, and ended as a user
// ends it (Exit, Yes) with exit status 0. About, Language (German and back)
// and Console open and close; the settings window opens every tab; every
// framework page opens from its command and Cancel (or the six-view toggle)
// returns to the work page; commands whose pages are not built stay off.
#include "app/win1.h"

#include "app/application.h"
#include "app/gSetup.h"
#include "app/gwWork.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/gui/winSettings.h"
#include "framework_types/pages/gw123Align.h"
#include "framework_types/pages/gw3DComparison.h"
#include "framework_types/pages/gwNote.h"
#include "framework_types/pages/gwSection.h"
#include "framework_types/pages/treeImg.h"
#include "framework_types/pages/winWizard.h"
#include "platform/os/osText.h"
#include "testing/packedCaseFiles.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using NUX::GUI::MB::IDOK;
using NUX::GUI::MB::IDYES;

namespace {

struct road : ::testing::Test {
    using step = std::function<bool()>; // true when done; false: try again next frame

    void TearDown() override
    {
        window.reset();
        app.reset();
        NUX::SYSTEM::guiQueue::resetGuiThread();
    }

    // The window as the program builds it; with the demo case named at
    // start when `withDemo`.
    void build(bool withDemo)
    {
        fs::create_directories(folder.path / "app");
        std::string startup;
        if (withDemo) {
            const fs::path archive = folder.path / "demo.ortho";
            std::string error;
            ASSERT_TRUE(NUX::fixtures::writeDemoPackedCase(archive, &error)) << error;
            startup = archive.string();
        }
        app = std::make_unique<application>(u"kestrel", u"test", folder.path / "app");
        window = std::make_unique<win1>(app.get(), NUX::OS::fromUtf8(startup));
        window->setSize(1280, 800);
        ASSERT_TRUE(window->init());
        ASSERT_TRUE(window->getMissingWidgets().empty());
        app->stateManager->changeNowTo(appState::ready);
    }

    // Runs the steps, one a frame, then Exit and Yes; the exit status. A
    // road that has not ended after `limit` fails and is ended by Exit.
    int run(std::chrono::seconds limit = std::chrono::seconds(120))
    {
        auto backend = std::make_unique<NUX::GUI::headlessBackend>();
        headless = backend.get();
        std::size_t next = 0;
        const auto until = std::chrono::steady_clock::now() + limit;
        headless->setFrameCallback([this, &next, until](std::uint64_t) {
            if (next < steps.size() && std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the road did not get past step " << next;
                next = steps.size();
            }
            if (next < steps.size()) {
                if (steps[next]())
                    ++next;
                else // waiting for a worker: leave it the processor
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return;
            }
            if (!exitClicked) {
                exitClicked = true;
                headless->script.answerMessageBox(IDYES);
                EXPECT_TRUE(gui().click("gExit"));
            }
        });
        app->setBackend(std::move(backend));
        const int status = app->mainLoop();
        EXPECT_TRUE(exitClicked);
        EXPECT_TRUE(window->isClosed()) << "the window was not closed by Exit";
        return status;
    }

    NUX::GUI::guiController& gui() { return *window->getGuiController(); }
    NUX::ulong32 state() const { return app->stateManager->currentState.cV(); }
    bool idleIn(NUX::ulong32 s) const { return state() == s && !app->stateManager->busy.cV(); }

    void click(const std::string& name, int answer = 0)
    {
        steps.push_back([this, name, answer] {
            if (answer != 0)
                headless->script.answerMessageBox(answer);
            EXPECT_TRUE(gui().click(name)) << name;
            return true;
        });
    }
    void waitFor(std::function<bool()> condition) { steps.push_back(std::move(condition)); }
    void check(std::function<void()> body)
    {
        steps.push_back([body = std::move(body)] {
            body();
            return true;
        });
    }
    // Waits until the demo case is open on the work page.
    void waitForTheCase()
    {
        waitFor([this] { return idleIn(appState::work) && window->getWorkPage()->isSceneReady(); });
    }
    // Cancel of `container`, Yes, and the work page again.
    void cancel(gwWizardContainer* container)
    {
        steps.push_back([this, container] {
            headless->script.answerMessageBox(IDYES);
            EXPECT_TRUE(gui().click(NUX::OS::toUtf8(container->getCancel()->getName())));
            return true;
        });
        waitFor([this] { return idleIn(appState::work); });
    }
    bool shown(const NUX::GUI::widget* w) const { return w != nullptr && w->isVisible(); }
    bool dialogShown(const winMainInterface* w) const { return w != nullptr && w->isDialogShown(); }

    appTestFolder folder;
    std::unique_ptr<application> app;
    std::unique_ptr<win1> window;
    NUX::GUI::headlessBackend* headless = nullptr;
    std::vector<step> steps;
    bool exitClicked = false;
};

} // namespace

TEST_F(road, aboutLanguageAndConsoleOpenAndClose)
{
    ASSERT_NO_FATAL_FAILURE(build(false));
    for (const char* command : {"win_gAbout", "win_gLanguage", "win_gConsole", "win_gSettings"})
        EXPECT_TRUE(gui().getItem(command)->isEnabled()) << command;

    click("win_gAbout");
    check([this] {
        EXPECT_TRUE(dialogShown(window->getAboutWindow()));
        EXPECT_EQ(gui().getLabel("about_gVersion")->getCaption().find(u"Build 1.000.000.0100") == NUX::wstring::npos,
                  false);
    });
    click("about_gOk");
    check([this] { EXPECT_FALSE(dialogShown(window->getAboutWindow())); });

    // German, then English again.
    click("win_gLanguage");
    check([this] {
        ASSERT_TRUE(dialogShown(window->getLanguageWindow()));
        NUX::GUI::combobox* list = gui().getCombobox("language_gLanguages");
        ASSERT_GE(list->getItemCount(), 2);
        EXPECT_EQ(list->getWidget(1)->getCaption(), u"Deutsch");
        EXPECT_TRUE(gui().selectItem("language_gLanguages", 1));
    });
    click("language_gOk");
    check([this] {
        EXPECT_FALSE(dialogShown(window->getLanguageWindow()));
        EXPECT_EQ(app->getSettings()->languageIndex, 1);
        EXPECT_EQ(window->item("gItemOpen")->getCaption(), u"Fall öffnen");
        EXPECT_EQ(gui().getItem("win_gMenuFile")->getCaption(), u"Datei");
        EXPECT_EQ(gui().getItem("win_gExit")->getCaption(), u"Beenden");
        EXPECT_EQ(window->item("gItemMotion")->getToolTip(),
                  u"Kieferbewegung\nIn dieser Version noch nicht enthalten: die Seite dieses Befehls fehlt.");
    });
    click("win_gLanguage");
    check([this] { EXPECT_TRUE(gui().selectItem("language_gLanguages", 0)); });
    click("language_gOk");
    check([this] {
        EXPECT_EQ(app->getSettings()->languageIndex, 0);
        EXPECT_EQ(window->item("gItemOpen")->getCaption(), u"Open case");
        EXPECT_EQ(gui().getItem("win_gMenuFile")->getCaption(), u"File");
    });
    // Cancel leaves the language as it is.
    click("win_gLanguage");
    check([this] { EXPECT_TRUE(gui().selectItem("language_gLanguages", 1)); });
    click("language_gCancel");
    check([this] {
        EXPECT_FALSE(dialogShown(window->getLanguageWindow()));
        EXPECT_EQ(app->getSettings()->languageIndex, 0);
    });

    // The console shows the lines of the status bar.
    click("win_gConsole");
    check([this] {
        ASSERT_TRUE(dialogShown(window->getConsoleWindow()));
        bool ready = false;
        for (const console::line& l : window->getConsole()->getLines())
            ready = ready || l.text == app->getText(8903);
        EXPECT_TRUE(ready);
    });
    click("console_gClose");
    check([this] { EXPECT_FALSE(dialogShown(window->getConsoleWindow())); });

    // Every tab of the settings window opens; Cancel closes it.
    click("win_gSettings");
    check([this] {
        winMainInterface* settings = window->getSettingsWindow();
        ASSERT_TRUE(dialogShown(settings));
        NUX::GUI::tab* tabs = gui().getTab("settings_gTabs");
        ASSERT_NE(tabs, nullptr);
        ASSERT_GE(tabs->getTabCount(), 4);
        for (int i = 0; i < tabs->getTabCount(); ++i) {
            EXPECT_TRUE(tabs->userSelect(i)) << i;
            EXPECT_EQ(tabs->selectedTab.cV(), i);
            int visible = 0;
            for (const NUX::GUI::widget* page : tabs->getChildren())
                visible += page->isVisible() ? 1 : 0;
            EXPECT_EQ(visible, 1) << "tab " << i;
        }
    });
    click("settings_gCancel");
    check([this] { EXPECT_FALSE(dialogShown(window->getSettingsWindow())); });
    EXPECT_EQ(run(), 0);
}

TEST_F(road, everyFrameworkPageOpensFromItsCommandAndCancelReturnsToTheWorkPage)
{
    ASSERT_NO_FATAL_FAILURE(build(true));
    waitForTheCase();
    check([this] {
        // Pages this build lacks: their commands are off.
        for (const char* off : {"gItem3DComparison", "gItemMotion", "gItemArticulator", "gItemOcclusionInspection",
                                "gItemMeasures", "gItemArcMeasures", "gItemGlobalMeasures"}) {
            EXPECT_FALSE(window->item(off)->isEnabled()) << off;
            EXPECT_FALSE(gui().click(off)) << off;
        }
        EXPECT_FALSE(gui().getWidget("gSetup_gBuildModels")->isEnabled());
    });

    // Section: both arches, a section across them; Cancel, Yes.
    click("gItemSection");
    waitFor([this] { return idleIn(appState::section) && shown(window->getSection()); });
    check([this] {
        NUX::COMMON::gwSection* page = window->getSection()->getPage();
        using NUX::COMMON::displaySG;
        EXPECT_EQ(page->scene.getSize(displaySG::MESH_MODEL, workSheet::UPPER_CROWN), 1u);
        EXPECT_EQ(page->scene.getSize(displaySG::MESH_MODEL, workSheet::LOWER_CROWN), 1u);
        EXPECT_GT(page->getWidth(), 20.0f) << "the section does not cross the arch";
        EXPECT_FALSE(shown(window->getWorkPage()));
    });
    cancel(window->getSection());

    // Note: a line typed and kept by Next goes into the case; Cancel keeps it.
    click("gItemNote");
    waitFor([this] { return idleIn(appState::note) && shown(window->getNote()); });
    check([this] {
        EXPECT_TRUE(gui().typeText("win1NotePage_gLine", "Check 36 after three weeks"));
        EXPECT_TRUE(gui().click("win1NotePage_gAdd"));
    });
    click("win1Note_gNext");
    waitFor([this] { return idleIn(appState::work); });
    check([this] {
        const auto& lines = app->getOrthoWorkSheet()->note.lines;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, u"Check 36 after three weeks");
    });
    click("gItemNote");
    waitFor([this] { return idleIn(appState::note); });
    check([this] { EXPECT_EQ(window->getNote()->getPage()->getEdited().lines.size(), 1u); });
    cancel(window->getNote());
    check([this] { EXPECT_EQ(app->getOrthoWorkSheet()->note.lines.size(), 1u); });

    // Six views: both arches in six views in place of the 3D view; the
    // command again returns.
    steps.push_back([this] {
        EXPECT_TRUE(gui().selectItem("gButtongroup6View", 0));
        return true;
    });
    waitFor([this] { return idleIn(appState::sixViews) && shown(window->getSixViews()); });
    waitFor([this] { return window->getSixViews()->getShownModelCount() == 2; });
    check([this] {
        EXPECT_FALSE(shown(window->getView()));
        EXPECT_TRUE(shown(gui().getWidget("gw6View_gViews")));
        EXPECT_EQ(gui().getLabel("gw6View_gCaption2")->getCaption().rfind(app->getText(201) + u": ", 0), 0u);
        EXPECT_FALSE(window->getSixViews()->box.isNull());
    });
    steps.push_back([this] {
        EXPECT_TRUE(gui().selectItem("gButtongroup6View", 0));
        return true;
    });
    waitFor([this] { return idleIn(appState::work); });
    check([this] {
        EXPECT_TRUE(shown(window->getView()));
        EXPECT_FALSE(shown(gui().getWidget("gw6View_gViews")));
    });

    // 2D six views of the case file's images; Cancel, Yes.
    steps.push_back([this] {
        EXPECT_FALSE(app->getOrthoWorkSheet()->getWorkSheetFilename().empty());
        EXPECT_TRUE(gui().selectItem("gButtongroup6View", 1));
        return true;
    });
    waitFor([this] { return idleIn(appState::sixViews2D) && shown(window->getImages()); });
    cancel(window->getImages());

    // The comparison and the alignment open in their states (their load
    // page, not built yet, leads there); Cancel returns.
    for (auto* container : {static_cast<gwWizardContainer*>(window->getComparison()),
                            static_cast<gwWizardContainer*>(window->getAlignment())}) {
        check([this, container] { app->stateManager->changeTo(container->getMyState()); });
        waitFor([this, container] { return idleIn(container->getMyState()) && shown(container); });
        cancel(container);
    }
    EXPECT_EQ(run(), 0);
}

TEST_F(road, theGridLiesUnderTheCaseAndFullScreenNeedsTheDesktop)
{
    ASSERT_NO_FATAL_FAILURE(build(true));
    waitForTheCase();
    click("gGrid");
    check([this] {
        EXPECT_TRUE(window->isGridShown());
        // 5 mm squares a little wider than the arches, both ways.
        EXPECT_GT(window->getGridLineCount(), 2u * 12u);
    });
    click("gGrid");
    check([this] { EXPECT_FALSE(window->isGridShown()); });
    check([this] {
        NUX::GUI::item* full = gui().getItem("win_gFullscreen");
        EXPECT_FALSE(full->isEnabled());
        EXPECT_EQ(full->getToolTip(), app->getText(9035));
    });
    EXPECT_EQ(run(), 0);
}
