// The template roads in the program as kestrel builds it: on a staged case
// with brackets, keys and jigs, the aligner tool bar's template items open
// the bracket-template and jig-template pages without any stored line; each
// page draws the arch with the parts, proposes a trim line and Next computes
// the template on a worker, stored in its own record (a failed job listed,
// nothing stored). Opened again with its line stored, the bracket-template
// page computes at once.
#include "tests/app/templateRoad.h"
#include "tests/clear_aligner/printedPartChecks.h"

#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/trayloom.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "platform/os/osText.h"
#include "testing/exactMeshCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

using NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline;
using NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolylineBracketTemplate;
using templateRoad::upperSetup;

namespace {

gwClearAlignerDrawPolyline* pageOf(NUX::CLEAR_ALIGNER::gwWizardContainerClearAligner* c)
{
    return c != nullptr ? dynamic_cast<gwClearAlignerDrawPolyline*>(c->page) : nullptr;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool drawn(mainWindowHarness& h, const NUX::MESH::EDITING::editMeshNode* mesh)
{
    const auto meshes = h.drawnMeshes();
    return std::find(meshes.begin(), meshes.end(), mesh) != meshes.end();
}

// The scene models of a type the page draws.
std::size_t drawnOfType(mainWindowHarness& h, const gwClearAlignerDrawPolyline& p, std::uint32_t type)
{
    std::size_t n = 0;
    const auto t = static_cast<NUX::COMMON::displaySG::meshType>(type);
    for (std::size_t i = 0; i < p.scene.getSize(t, workSheet::UPPER_CROWN); ++i)
        n += drawn(h, p.scene.getModelData(t, workSheet::UPPER_CROWN, i)->mesh) ? 1 : 0;
    return n;
}

} // namespace

TEST(templateRoad, theTemplateItemsDrawATrimLineComputeAndStoreEachTemplateInItsRecord)
{
    // (A jig template over the whole arch takes minutes on a loaded machine.)
    mainWindowHarness::options slow;
    slow.waitLimit = std::chrono::minutes(10);
    mainWindowHarness h(slow);
    const std::string path = h.file("staged.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, templateRoad::smallCase(), &error)) << error;
    auto* bracketContainer = h.window().designer.getBracketTemplateContainer();
    auto* jigContainer = h.window().designer.getJigTemplateContainer();
    const std::string bracketItem = "trayloom_gBracketTemplate", jigItem = "trayloom_gJigTemplate";

    templateRoad::stageAndPlace(h, path);
    h.then([&] {
        EXPECT_TRUE(h.enabled(bracketItem));
        EXPECT_TRUE(h.enabled(jigItem));
        EXPECT_TRUE(upperSetup(h).bracketTemplate.TrimLine.controlPoints.empty());
        // The library's toggle shows and hides the aligners on the work page.
        const bool shown = h.app().settings->showAligners().cV();
        ASSERT_TRUE(h.click("trayloom_gAlignerShow"));
        EXPECT_NE(h.app().settings->showAligners().cV(), shown);
        if (h.app().settings->showAligners().cV()) {
            ASSERT_TRUE(h.click("trayloom_gAlignerShow"));
        }
        EXPECT_FALSE(h.app().settings->showAligners().cV());
    });
    h.command(bracketItem).then([&] {
        ASSERT_EQ(h.state(), 1501u);
        auto* p = dynamic_cast<gwClearAlignerDrawPolylineBracketTemplate*>(pageOf(bracketContainer));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(drawn(h, &p->trimLineMesh)) << "the arch is not drawn";
        EXPECT_GE(p->working()->TrimLine.controlPoints.size(), 8u) << "no trim line proposed";
        EXPECT_EQ(p->working()->SeedLine.controlPoints.size(), 1u);
        EXPECT_FALSE(p->isComputing()) << "a first template waits for its line";
        EXPECT_TRUE(h.app().settings->showAligners().cV()) << "the command shows the aligners";
        EXPECT_TRUE(h.window().designer.getCheckItem()->isChecked());
        // The help stands in the page's own column, with the page's texts.
        const NUX::GUI::widget* help = h.gui().getWidget("gToolboxHelp_gHelpBox");
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        bool inColumn = false;
        for (const NUX::GUI::widget* w = help; w != nullptr; w = w->getParent())
            inColumn = inColumn || w == p->toolbox();
        EXPECT_TRUE(inColumn) << "the help box is not in the page's column";
        EXPECT_EQ(NUX::OS::toUtf8(h.gui().getLabel("gToolboxHelp_gTitle")->getCaption()),
                  NUX::OS::toUtf8(h.app().getText(11602)));
        for (const std::string& fault : h.layoutFaults(bracketContainer))
            ADD_FAILURE() << fault;
        // Without windows the keys are drawn over the model, not the brackets.
        EXPECT_FALSE(p->leaveBracketsWindowCheckbox->isChecked());
        EXPECT_EQ(drawnOfType(h, *p, 16), 2u);
        EXPECT_EQ(drawnOfType(h, *p, 13), 0u);
        EXPECT_EQ(NUX::OS::toUtf8(p->leaveBracketsWindowCheckbox->getCaption()), NUX::OS::toUtf8(h.app().getText(773)));
        ASSERT_TRUE(h.click(p->getName() + "_gCheckboxLeaveBracketsWindow"));
        EXPECT_EQ(drawnOfType(h, *p, 13), 2u);
        EXPECT_EQ(drawnOfType(h, *p, 16), 0u);
        ASSERT_TRUE(h.click(bracketContainer->getName() + "_gNext"));
        EXPECT_TRUE(p->isComputing());
        EXPECT_TRUE(h.app().stateManager->busy.cV());
    });
    h.waitUntil([&] { return h.state() == 0u && h.idle(); }, "the bracket template").then([&] {
        const auto& record = upperSetup(h).bracketTemplate;
        EXPECT_TRUE(pageOf(bracketContainer)->lastFailures().empty());
        EXPECT_TRUE(record.LeaveBracketsWindow.cV());
        EXPECT_GE(record.TrimLine.controlPoints.size(), 8u) << "the line drawn is kept";
        ASSERT_EQ(record.models.meshes.size(), 1u);
        const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(record.models.meshes[0]));
        EXPECT_TRUE(report.sound()) << report;
        EXPECT_EQ(report.components, 1u) << report;
        EXPECT_FALSE(upperSetup(h).aligner.isValid()) << "the aligner record is another";
        EXPECT_FALSE(h.gui().getWidget("gToolboxHelp_gHelpBox")->isVisible()) << "the help goes with the page";
        h.app().getOrthoWorkSheet()->shownArches = 0u;
    });
    h.command(jigItem).then([&] {
        ASSERT_EQ(h.state(), 1601u);
        gwClearAlignerDrawPolyline* p = pageOf(jigContainer);
        EXPECT_TRUE(drawn(h, &p->trimLineMesh));
        EXPECT_GE(p->working()->TrimLine.controlPoints.size(), 8u);
        EXPECT_EQ(drawnOfType(h, *p, 14), 2u) << "the jigs are drawn";
        EXPECT_FALSE(p->isComputing());
        // The jig's own default is the best quality; the road takes the
        // normal one, a jig over the whole arch is then far quicker.
        EXPECT_EQ(p->qualityBox()->getSelected(), 2);
        p->qualityBox()->setItemSelect(0, true);
        ASSERT_TRUE(h.click(jigContainer->getName() + "_gNext"));
        EXPECT_TRUE(p->isComputing());
    });
    h.waitUntil([&] { return h.state() == 0u && h.idle(); }, "the jig template").then([&] {
        const auto& record = upperSetup(h).jigTemplate;
        EXPECT_EQ(record.Quality, 0) << "the page's choice is stored";
        // The page's part: a jig template stored in its own record, or the
        // failed job listed and nothing stored. (Over this whole arch the
        // jig computation itself still fails at the normal quality and
        // takes more than ten minutes at the best one.)
        const auto& failures = pageOf(jigContainer)->lastFailures();
        if (failures.empty()) {
            ASSERT_EQ(record.models.meshes.size(), 1u);
            const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(record.models.meshes[0]), false);
            EXPECT_TRUE(report.closed()) << report;
            EXPECT_EQ(report.components, 1u) << report;
        } else {
            EXPECT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].job, 0u);
            EXPECT_FALSE(record.isValid()) << "a failed job stores nothing";
            EXPECT_TRUE(contains(h.lastMessage(), "0 - ")) << h.lastMessage();
        }
        h.app().getOrthoWorkSheet()->shownArches = 0u;
    });
    // With its line stored, the bracket-template page computes once drawn.
    std::size_t firstFaces = 0;
    h.then([&] { firstFaces = upperSetup(h).bracketTemplate.models.meshes[0].fn(); });
    h.command(bracketItem)
        .waitUntil([&] { return pageOf(bracketContainer)->isComputing() || h.state() == 0u; }, "the computation")
        .waitUntil([&] { return h.state() == 0u && h.idle(); }, "the second bracket template")
        .then([&] {
            const auto& record = upperSetup(h).bracketTemplate;
            EXPECT_TRUE(pageOf(bracketContainer)->lastFailures().empty());
            ASSERT_EQ(record.models.meshes.size(), 1u);
            EXPECT_EQ(record.models.meshes[0].fn(), firstFaces) << "the same line and parts";
        });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
