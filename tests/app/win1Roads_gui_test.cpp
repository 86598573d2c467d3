// Users' roads through the main window, headless on the harness: About,
// Language (German and back) and Console open and close; the settings window
// opens every tab; every framework page opens from its command and Cancel
// (or the six-view toggle) returns to the work page; the grid and full
// screen; commands whose pages are not built stay off. Every road ends with
// Exit, Yes and exit status 0.
#include "tests/app/mainWindowHarness.h"

#include "app/gw3DComparisonLoad.h"
#include "testing/archGenerator.h"
#include "testing/meshFiles.h"

#include "app/chooseWork.h"
#include "app/gwWork.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "framework_types/gui/winSettings.h"
#include "framework_types/pages/gw123Align.h"
#include "framework_types/pages/gw3DComparison.h"
#include "framework_types/pages/gwNote.h"
#include "framework_types/pages/gwSection.h"
#include "framework_types/pages/treeImg.h"
#include "framework_types/pages/winWizard.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <string>

using NUX::GUI::MB::IDYES;

namespace {

bool shown(const NUX::GUI::widget* w) { return w != nullptr && w->isVisible(); }
bool dialogShown(const winMainInterface* w) { return w != nullptr && w->isDialogShown(); }

// Cancel of `container`, Yes, and the work page again.
void cancel(mainWindowHarness& h, gwWizardContainer* container)
{
    h.then([&h, container] {
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(container->getCancel()->getName())));
    });
    h.frames(1).waitIdle().then([&h] { EXPECT_EQ(h.state(), appState::work); });
}

} // namespace

TEST(road, aboutLanguageAndConsoleOpenAndClose)
{
    mainWindowHarness h;
    h.waitIdle().then([&] {
        for (const char* command : {"win_gAbout", "win_gLanguage", "win_gConsole", "win_gSettings"})
            EXPECT_TRUE(h.enabled(command)) << command;
    });

    h.command("win_gAbout").then([&] {
        EXPECT_TRUE(dialogShown(h.window().getAboutWindow()));
        EXPECT_NE(h.gui().getLabel("about_gVersion")->getCaption().find(u"Build 1.000.000.0100"), NUX::wstring::npos);
    });
    h.command("about_gOk").then([&] { EXPECT_FALSE(dialogShown(h.window().getAboutWindow())); });

    // German, then English again.
    h.command("win_gLanguage").then([&] {
        ASSERT_TRUE(dialogShown(h.window().getLanguageWindow()));
        NUX::GUI::combobox* list = h.gui().getCombobox("language_gLanguages");
        ASSERT_GE(list->getItemCount(), 2);
        EXPECT_EQ(list->getWidget(1)->getCaption(), u"Deutsch");
        EXPECT_TRUE(h.gui().selectItem("language_gLanguages", 1));
    });
    h.command("language_gOk").then([&] {
        EXPECT_FALSE(dialogShown(h.window().getLanguageWindow()));
        EXPECT_EQ(h.app().getSettings()->languageIndex, 1);
        EXPECT_EQ(h.window().item("gItemOpen")->getCaption(), u"Fall öffnen");
        EXPECT_EQ(h.gui().getItem("win_gMenuFile")->getCaption(), u"Datei");
        EXPECT_EQ(h.gui().getItem("win_gExit")->getCaption(), u"Beenden");
        EXPECT_EQ(h.window().item("gItemMotion")->getToolTip(), u"Kieferbewegung");
    });
    h.command("win_gLanguage").then([&] { EXPECT_TRUE(h.gui().selectItem("language_gLanguages", 0)); });
    h.command("language_gOk").then([&] {
        EXPECT_EQ(h.app().getSettings()->languageIndex, 0);
        EXPECT_EQ(h.window().item("gItemOpen")->getCaption(), u"Open case");
        EXPECT_EQ(h.gui().getItem("win_gMenuFile")->getCaption(), u"File");
    });
    // Cancel leaves the language as it is.
    h.command("win_gLanguage").then([&] { EXPECT_TRUE(h.gui().selectItem("language_gLanguages", 1)); });
    h.command("language_gCancel").then([&] {
        EXPECT_FALSE(dialogShown(h.window().getLanguageWindow()));
        EXPECT_EQ(h.app().getSettings()->languageIndex, 0);
    });

    // The console shows the lines of the status bar.
    h.command("win_gConsole").then([&] {
        ASSERT_TRUE(dialogShown(h.window().getConsoleWindow()));
        bool ready = false;
        for (const console::line& l : h.window().getConsole()->getLines())
            ready = ready || l.text == h.app().getText(8903);
        EXPECT_TRUE(ready);
    });
    h.command("console_gClose").then([&] { EXPECT_FALSE(dialogShown(h.window().getConsoleWindow())); });

    // Every tab of the settings window opens, by name; Cancel closes it.
    h.command("win_gSettings").then([&] {
        ASSERT_TRUE(dialogShown(h.window().getSettingsWindow()));
        NUX::GUI::tab* tabs = h.gui().getTab("settings_gTabs");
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
    h.command("settings_gCancel").then([&] { EXPECT_FALSE(dialogShown(h.window().getSettingsWindow())); });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(road, everyFrameworkPageOpensFromItsCommandAndCancelReturnsToTheWorkPage)
{
    mainWindowHarness h;
    h.openCase(h.writeDemoCase()).then([&] {
        ASSERT_EQ(h.state(), appState::work);
        // Every page's command is on in the work page.
        for (const char* on : {"gItemSection", "gItemNote", "g6View", "g2D6View", "gItemNew", "gSetup_gBuildModels",
                               "gItem3DComparison", "gSetup_gSeparateUpper", "gSetup_gSeparateLower",
                               "gItemGlobalMeasures", "gItemMeasures", "gItemArcMeasures", "gItemArticulator",
                               "gItemOcclusionInspection", "gItemMotion"})
            EXPECT_TRUE(h.enabled(on)) << on;
    });

    // Section: both arches, a section across them; Cancel, Yes.
    h.command("gItemSection").then([&] {
        ASSERT_EQ(h.state(), appState::section);
        EXPECT_TRUE(shown(h.window().getSection()));
        NUX::COMMON::gwSection* page = h.window().getSection()->getPage();
        using NUX::COMMON::displaySG;
        EXPECT_EQ(page->scene.getSize(displaySG::MESH_MODEL, workSheet::UPPER_CROWN), 1u);
        EXPECT_EQ(page->scene.getSize(displaySG::MESH_MODEL, workSheet::LOWER_CROWN), 1u);
        EXPECT_GT(page->getSectionWidth(), 20.0f) << "the section does not cross the arch";
        // Readable: the width line whole, the position's caption beside its
        // edit, the slider between minus and plus.
        for (const std::string& fault : h.layoutFaults(h.window().getSection()))
            ADD_FAILURE() << fault;
        EXPECT_GT(h.gui().getWidget("win1SectionPage_gPosition_gSlider")->getWidth(), 100.0f);
        EXPECT_FALSE(shown(h.window().getWorkPage()));
        // The section page's arches, not the work page's under them.
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
        for (const auto* m : h.drawnMeshes())
            EXPECT_NE(m, &h.app().getOrthoWorkSheet()->getCurrentModelSet()->getMesh(0));
    });
    cancel(h, h.window().getSection());

    // Note: a line typed and kept by Next goes into the case; Cancel keeps it.
    h.command("gItemNote").then([&] {
        ASSERT_EQ(h.state(), appState::note);
        EXPECT_TRUE(shown(h.window().getNote()));
        EXPECT_TRUE(h.gui().typeText("win1NotePage_gLine", "Check 36 after three weeks"));
        EXPECT_TRUE(h.click("win1NotePage_gAdd"));
    });
    h.command("win1Note_gNext").then([&] {
        EXPECT_EQ(h.state(), appState::work);
        const auto& lines = h.app().getOrthoWorkSheet()->note.lines;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, u"Check 36 after three weeks");
    });
    h.command("gItemNote").then([&] { EXPECT_EQ(h.window().getNote()->getPage()->getEdited().lines.size(), 1u); });
    cancel(h, h.window().getNote());
    h.then([&] { EXPECT_EQ(h.app().getOrthoWorkSheet()->note.lines.size(), 1u); });

    // Six views: both arches in six views in place of the 3D view; the
    // command again returns.
    h.then([&] { EXPECT_TRUE(h.gui().selectItem("gButtongroup6View", 0)); }).frames(1).waitIdle();
    h.waitUntil([&] { return h.window().getSixViews()->getShownModelCount() == 2; }, "the six views' models");
    h.then([&] {
        EXPECT_EQ(h.state(), appState::sixViews);
        EXPECT_TRUE(shown(h.window().getSixViews()));
        EXPECT_FALSE(shown(h.window().getView()));
        EXPECT_TRUE(shown(h.gui().getWidget("gw6View_gViews")));
        EXPECT_EQ(h.gui().getLabel("gw6View_gCaption2")->getCaption().rfind(h.app().getText(201) + u": ", 0), 0u);
        EXPECT_FALSE(h.window().getSixViews()->box.isNull());
    });
    h.then([&] { EXPECT_TRUE(h.gui().selectItem("gButtongroup6View", 0)); }).frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_TRUE(shown(h.window().getView()));
        EXPECT_FALSE(shown(h.gui().getWidget("gw6View_gViews")));
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
    });

    // 2D six views of the case file's images; Cancel, Yes.
    h.then([&] {
        EXPECT_FALSE(h.app().getOrthoWorkSheet()->getWorkSheetFilename().empty());
        EXPECT_TRUE(h.gui().selectItem("gButtongroup6View", 1));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::sixViews2D);
        EXPECT_TRUE(shown(h.window().getImages()));
    });
    cancel(h, h.window().getImages());

    // New: the work-type choice; Cancel returns to the case.
    h.command("gItemNew").then([&] {
        EXPECT_EQ(h.state(), appState::chooseWork);
        EXPECT_TRUE(h.enabled(NUX::OS::toUtf8(h.window().getChooseWork()->getNext()->getName())));
    });
    h.then([&] {
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(h.window().getChooseWork()->getCancel()->getName())));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
    });

    // The comparison and the alignment open in their states (the comparison's
    // load page, not built yet, leads there); Cancel returns.
    for (auto* container : {static_cast<gwWizardContainer*>(h.window().getComparison()),
                            static_cast<gwWizardContainer*>(h.window().getAlignment())}) {
        h.then([&h, container] { h.app().stateManager->changeTo(container->getMyState()); }).frames(1).waitIdle();
        h.then([&h, container] {
            EXPECT_EQ(h.state(), container->getMyState());
            EXPECT_TRUE(shown(container));
        });
        cancel(h, container);
    }
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(road, theGridLiesUnderTheCaseAndFullScreenNeedsTheDesktop)
{
    mainWindowHarness h;
    h.openCase(h.writeDemoCase());
    h.command("gGrid").then([&] {
        EXPECT_TRUE(h.window().isGridShown());
        // 5 mm squares a little wider than the arches, both ways.
        EXPECT_GT(h.window().getGridLineCount(), 2u * 12u);
    });
    h.command("gGrid").then([&] { EXPECT_FALSE(h.window().isGridShown()); });
    h.then([&] {
        EXPECT_FALSE(h.enabled("win_gFullscreen"));
        EXPECT_EQ(h.gui().getItem("win_gFullscreen")->getToolTip(), h.app().getText(9035));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}


TEST(road, aLanguageSwitchReachesTheTabHeadsStageListsCaseBoxAndStatusLine)
{
    mainWindowHarness h;
    const std::string demo = h.writeDemoCase();
    // What the window shows in one language, read at once.
    struct shownTexts {
        std::vector<std::string> heads;
        std::string upperList, upperEntry, lowerList, caseTitle, stage, status;
    };
    auto read = [&h] {
        shownTexts t;
        const auto* tabs = h.gui().getTab("gTab");
        for (int i = 0; tabs != nullptr && i < tabs->getTabCount(); ++i)
            t.heads.push_back(NUX::OS::toUtf8(tabs->getTabCaption(i)));
        const auto* upper = h.gui().getCombobox("gSetup_gStageUpper");
        const auto* lower = h.gui().getCombobox("gSetup_gStageLower");
        t.upperList = NUX::OS::toUtf8(upper->getCaption());
        t.upperEntry = NUX::OS::toUtf8(upper->getWidgetCaption(0));
        t.lowerList = NUX::OS::toUtf8(lower->getCaption());
        t.caseTitle = NUX::OS::toUtf8(h.gui().getLabel("gInfo_gTitle")->getCaption());
        t.stage = h.caseBox().stage;
        t.status = h.status();
        return t;
    };
    auto choose = [&h](int language) {
        h.command("win_gLanguage").then([&h, language] {
            EXPECT_TRUE(h.gui().selectItem("language_gLanguages", language));
        });
        h.command("language_gOk");
    };
    const std::vector<std::string> englishHeads = {"Home", "Analysis", "Setup", "Restoration"};
    h.openCase(demo).then([&] {
        const shownTexts en = read();
        EXPECT_EQ(en.heads, englishHeads);
        EXPECT_EQ(en.upperList, "Upper arch");
        EXPECT_EQ(en.caseTitle, "Case information");
        EXPECT_EQ(en.stage, "Upper arch / Lower arch");
        EXPECT_EQ(en.status, "The case was opened. " + demo);
    });
    choose(1);
    h.then([&] {
        const shownTexts de = read();
        EXPECT_EQ(de.heads, (std::vector<std::string>{"Start", "Analyse", "Setup", "Restauration"}));
        EXPECT_EQ(de.upperList, "Oberkiefer");
        EXPECT_EQ(de.upperEntry, "Oberkiefer");
        EXPECT_EQ(de.lowerList, "Unterkiefer");
        EXPECT_EQ(de.caseTitle, "Fallinformationen");
        EXPECT_EQ(de.stage, "Oberkiefer / Unterkiefer");
        EXPECT_EQ(de.status, "Der Fall wurde geöffnet. " + demo);
        // The case stays shown: the switch changes words, not the case.
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
        EXPECT_EQ(h.caseBox().patient, "Demo patient");
    });
    // A failed Open reports in German, its readers' reasons as they are.
    h.openCase(h.writeFile("broken.ortho", "not a zip")).then([&] {
        EXPECT_EQ(h.status().rfind("Der Fall konnte nicht", 0), 0u) << h.status();
    });
    choose(0);
    h.then([&] {
        const shownTexts en = read();
        EXPECT_EQ(en.heads, englishHeads);
        EXPECT_EQ(en.upperList, "Upper arch");
        EXPECT_EQ(en.caseTitle, "Case information");
        EXPECT_EQ(en.stage, "Upper arch / Lower arch");
        EXPECT_NE(en.status.find("Not a zip archive"), std::string::npos) << en.status;
        EXPECT_EQ(en.status.find("Der Fall"), std::string::npos) << en.status;
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// The 3D comparison: the upper arch against the lower from the case goes
// straight to the comparison; a model file on the test page passes through
// the three-point alignment first. A page that shows nothing is said.
TEST(road, theComparisonLoadsCaseModelsOrAFileAndReachesTheComparison)
{
    mainWindowHarness h;
    const std::string demo = h.writeDemoCase();
    NUX::fixtures::archParams params;
    params.targetTriangles = 3000;
    const auto arches = NUX::fixtures::generateArches(params);
    const std::string file = h.file("Scan.Stl");
    ASSERT_TRUE(NUX::fixtures::writeStl(file, arches.lower.mesh, true));
    gwWizardContainer3DComparisonLoad* load = nullptr;
    auto choose = [&h](const std::string& page, int arch, int stage) {
        EXPECT_TRUE(h.gui().selectItem(page + "_gArch", arch));
        EXPECT_TRUE(h.gui().selectItem(page + "_gStage", stage));
    };
    const std::string reference = "gwWizardContainer3DComparisonLoad__Gw3DComparisonLoad[0]";
    const std::string test = "gwWizardContainer3DComparisonLoad__Gw3DComparisonLoad[1]";

    h.openCase(demo);
    h.command("gItem3DComparison").then([&] {
        ASSERT_EQ(h.state(), appState::comparisonLoad);
        load = h.window().getComparisonLoad();
        ASSERT_NE(load, nullptr);
        EXPECT_TRUE(shown(load));
        EXPECT_FALSE(h.enabled(NUX::OS::toUtf8(load->getPrev()->getName())));
        for (const std::string& fault : h.layoutFaults(load))
            ADD_FAILURE() << fault;
        // The stage lists mirror the main window's: the arch's base model.
        choose(reference, 0, 0);
    });
    // The test page shows nothing yet: said, and the step stays.
    h.command("gwWizardContainer3DComparisonLoad_gNext").then([&] {
        EXPECT_EQ(h.state(), appState::comparisonLoad);
        EXPECT_EQ(h.lastMessage().rfind("A page shows no model", 0), 0u) << h.lastMessage();
        EXPECT_EQ(load->getReferencePage()->shownMeshes().size(), 1u);
        choose(test, 1, 0);
    });
    h.command("gwWizardContainer3DComparisonLoad_gNext").then([&] {
        ASSERT_EQ(h.state(), appState::comparison);
        const auto& sheet = *h.app().getOrthoWorkSheet()->getOriginalModelSet();
        EXPECT_EQ(load->referenceMesh.getEditMesh()->fn(), sheet.getMesh(0).getEditMesh()->fn());
        EXPECT_EQ(load->testMesh.getEditMesh()->fn(), sheet.getMesh(1).getEditMesh()->fn());
        EXPECT_GT(h.window().getComparison()->getPage()->getStatistics().vertices, 0u);
        EXPECT_TRUE(h.enabled(NUX::OS::toUtf8(h.window().getComparison()->getPrev()->getName())));
        // The coloured model alone (with its reference): nothing of the load
        // pages or the work page over it.
        const NUX::COMMON::gw3DComparison* page = h.window().getComparison()->getPage();
        for (const auto* mesh : h.drawnMeshes())
            EXPECT_TRUE(mesh == &page->test || mesh == &page->reference) << "a mesh of another page is drawn";
    });
    // Back to the load step, a file on the test page: the alignment first.
    h.command(NUX::OS::toUtf8(h.window().getComparison()->getPrev()->getName())).then([&] {
        ASSERT_EQ(h.state(), appState::comparisonLoad);
        h.user().chooseFile(file);
        EXPECT_TRUE(h.click(test + "_gOpen"));
    });
    h.waitIdle().then([&] {
        EXPECT_TRUE(load->getTestPage()->fileModel);
        EXPECT_EQ(load->getTestPage()->shownMeshes().size(), 1u) << "a mixed-case .Stl reads as STL";
        EXPECT_EQ(h.gui().getCombobox(test + "_gStage")->getItemCount(), 0);
    });
    h.command("gwWizardContainer3DComparisonLoad_gNext").then([&] {
        ASSERT_EQ(h.state(), appState::alignment);
        EXPECT_EQ(h.window().getAlignment()->getMov()->fn(), arches.lower.mesh.faces.size());
    });
    h.command(NUX::OS::toUtf8(h.window().getAlignment()->getNext()->getName())).then([&] {
        ASSERT_EQ(h.state(), appState::comparison);
        EXPECT_EQ(load->testMesh.getEditMesh()->fn(), arches.lower.mesh.faces.size());
    });
    cancel(h, h.window().getComparison());
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
