// The template pages in a real window on the staged synthetic patient with
// brackets, keys and jigs: the bracket-template page with its proposed trim
// line and the brackets, the jig-template page with the jigs, and the
// bracket-template page again over the template computed before; kept as
// screenshots under the build folder's "screenshots" to be looked at.
#include "tests/app/templateRoad.h"

#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/trayloom.h"
#include "engine_types/gui/sceneView.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(templateRoadDisplay, bracketAndJigTemplatePages)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const std::string path = h.file("staged.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, templateRoad::smallCase(), &error)) << error;
    auto* bracket = h.window().designer.getBracketTemplateContainer();
    auto* jig = h.window().designer.getJigTemplateContainer();
    auto pageOf = [](NUX::CLEAR_ALIGNER::gwWizardContainerClearAligner* c) {
        return dynamic_cast<NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolylineBracketTemplate*>(c->page);
    };
    auto noFaults = [&h](const NUX::GUI::widget* root) {
        for (const std::string& fault : h.layoutFaults(root))
            ADD_FAILURE() << fault;
    };
    templateRoad::stageAndPlace(h, path, 4);
    h.command("trayloom_gBracketTemplate").then([&] {
        ASSERT_EQ(h.state(), 1501u);
        noFaults(bracket);
        // Windows over the brackets: the brackets drawn on the crowns.
        ASSERT_TRUE(h.click(pageOf(bracket)->getName() + "_gCheckboxLeaveBracketsWindow"));
        h.window().getSceneView()->pitch = -0.25f;
    });
    h.frames(2).screenshot("bracket_template_page");
    h.command(bracket->getName() + "_gNext")
        .waitUntil([&] { return h.state() == 0u && h.idle(); }, "the bracket template")
        .then([&] { h.app().getOrthoWorkSheet()->shownArches = 0u; });
    // Opened again: the template drawn over the model while it computes anew.
    // (A command waits for the program to be idle: this one is clicked.)
    h.then([&] { ASSERT_TRUE(h.click("trayloom_gBracketTemplate")); })
        .waitUntil([&] { return h.state() == 1501u; }, "the bracket-template page")
        .then([&] {
            EXPECT_GT(pageOf(bracket)->storedShell.fn(), 0u);
            h.window().getSceneView()->pitch = -0.25f;
        });
    h.frames(2).screenshot("bracket_template_shell");
    h.waitUntil([&] { return h.state() == 0u && h.idle(); }, "the second bracket template")
        .then([&] { h.app().getOrthoWorkSheet()->shownArches = 0u; });
    h.command("trayloom_gJigTemplate").then([&] {
        ASSERT_EQ(h.state(), 1601u);
        noFaults(jig);
        h.window().getSceneView()->pitch = -0.25f;
    });
    h.frames(2).screenshot("jig_template_page");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* shot : {"bracket_template_page.png", "jig_template_page.png", "bracket_template_shell.png"})
        EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / shot)) << shot;
}
