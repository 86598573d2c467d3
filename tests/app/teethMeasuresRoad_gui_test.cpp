// The teeth-width road: from the work page's command on a separated case,
// the user measures teeth of the upper arch, undoes and redoes, is asked
// before Next clears the tooth outlines that no longer fit, goes on with the
// lower arch (both ratios 0.00 without upper widths in their spans), and
// finds the stored measures again while an edit left by Cancel is gone.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "analysis/gwMeasuresTeeth.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/listWidgets.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

namespace {

gwWizardContainerTMS* container(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerTMS*>(h.window().pageOfState(gwWizardContainerTMS::myStateNumber));
}
gwMeasuresTeeth* page(mainWindowHarness& h) { return container(h)->getPage(); }

orthoModelSet& firstSet(mainWindowHarness& h) { return *h.app().getOrthoWorkSheet()->orthoSet(0); }

int outlinesDrawn(mainWindowHarness& h, unsigned int arch)
{
    int n = 0;
    for (const auto& outline : firstSet(h).setups[arch].segmentation.userOutlines)
        n += outline.controlPoints.empty() ? 0 : 1;
    return n;
}

// Two points `apart` vertices apart on the arch, clicked as a user would.
void measure(mainWindowHarness& h, unsigned int arch, NUX::ulong32 first, NUX::ulong32 apart)
{
    auto& mesh = *h.app().getOrthoWorkSheet()->getCurrentModelSet()->getMesh(arch).getEditMesh();
    ASSERT_GT(mesh.vn(), first + apart);
    EXPECT_TRUE(page(h)->addPoint(mesh.vPos(first), 0));
    EXPECT_TRUE(page(h)->addPoint(mesh.vPos(first + apart), 0));
}

std::vector<int> measuredTeeth(const measurementTeethData& r)
{
    std::vector<int> teeth;
    r.listMeasuredTeeth(teeth);
    return teeth;
}

std::string caption(const NUX::GUI::widget* w) { return NUX::OS::toUtf8(w->getCaption()); }

} // namespace

TEST(teethMeasuresRoad, measuresAreUndoneStoredAfterAskingAndReloaded)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    int outlines = 0;

    h.openCase(path).then([&] {
        ASSERT_EQ(h.state(), appState::work);
        ASSERT_NE(container(h), nullptr) << "the program has no teeth-width page";
        EXPECT_TRUE(h.enabled("gItemMeasures"));
        outlines = outlinesDrawn(h, 0);
        EXPECT_GT(outlines, 0) << "the separated case should hold tooth outlines";
        EXPECT_FALSE(firstSet(h).teethMeasurements[0].hasMeasure());
    });
    h.command("gItemMeasures").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::teethMeasures);
        gwMeasuresTeeth* p = page(h);
        EXPECT_TRUE(p->getMissingWidgets().empty());
        EXPECT_TRUE(p->NUX::GUI::widget::isVisible());
        // Both arches were shown: the page measures the upper one.
        EXPECT_EQ(h.app().getOrthoWorkSheet()->shownArches.cV(), 0u);
        EXPECT_EQ(h.drawnMeshes().size(), 1u);
        for (const std::string& fault : h.layoutFaults(container(h)))
            ADD_FAILURE() << fault;
        // The first slot waits for tooth 0; nothing to undo yet.
        EXPECT_TRUE(p->getSlots()[0].enabled);
        EXPECT_EQ(p->getSlots()[0].tooth, 0);
        EXPECT_FALSE(h.enabled("teethMeasures_gUndo"));
        EXPECT_FALSE(h.enabled("teethMeasures_gRedo"));
        EXPECT_FALSE(h.enabled("teethMeasures_gZoomA"));
        measure(h, 0, 0, 30);
        measure(h, 0, 100, 30);
        EXPECT_EQ(p->getSlots()[1].tooth, 1);
        EXPECT_EQ(p->getResults().arches[0].count, 2);
        EXPECT_TRUE(p->getSlotCombobox(1)->isVisible());
        EXPECT_TRUE(h.enabled("teethMeasures_gZoomA"));
    });
    // Undo takes the last point away, redo brings it back.
    h.frames(1).then([&] {
        EXPECT_TRUE(h.click("teethMeasures_gUndo"));
        EXPECT_EQ(page(h)->getResults().arches[0].count, 1);
        EXPECT_EQ(page(h)->getSlots()[1].line.controlPoints.size(), 1u);
    });
    h.frames(1).then([&] {
        EXPECT_TRUE(h.enabled("teethMeasures_gRedo"));
        EXPECT_TRUE(h.click("teethMeasures_gRedo"));
        EXPECT_EQ(page(h)->getResults().arches[0].count, 2);
        EXPECT_FALSE(h.enabled("teethMeasures_gRedo"));
        // The list hides and shows again.
        EXPECT_TRUE(h.click("teethMeasures_gItemShowHideLabel"));
        EXPECT_FALSE(page(h)->getTeethGroup()->isVisible());
        EXPECT_TRUE(h.click("teethMeasures_gItemShowHideLabel"));
        EXPECT_TRUE(page(h)->getTeethGroup()->isVisible());
    });
    // The same tooth twice: Next says so and stays.
    h.frames(1).then([&] {
        page(h)->chooseTooth(1, 0);
        EXPECT_FALSE(page(h)->validateToothChoice());
        const std::size_t before = h.messages().size();
        EXPECT_TRUE(h.click("gTMS_gNext"));
        ASSERT_EQ(h.messages().size(), before + 1);
        page(h)->chooseTooth(1, 1);
    });
    // Next would clear the outlines: No keeps them and the page.
    h.frames(1).then([&] {
        EXPECT_EQ(h.state(), appState::teethMeasures);
        h.user().answer(NUX::GUI::MB::IDNO);
        EXPECT_TRUE(h.click("gTMS_gNext"));
    });
    h.frames(2).then([&] {
        EXPECT_EQ(h.state(), appState::teethMeasures);
        EXPECT_EQ(outlinesDrawn(h, 0), outlines);
        EXPECT_FALSE(firstSet(h).teethMeasurements[0].hasMeasure());
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("gTMS_gNext"));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(measuredTeeth(firstSet(h).teethMeasurements[0]), (std::vector<int>{0, 1}));
        EXPECT_EQ(outlinesDrawn(h, 0), 0);
        EXPECT_EQ(h.user().unansweredQuestions(), 0);
    });

    // Both arches shown and only the upper one measured: the lower one comes
    // next. Its teeth 0 and 1 against upper widths at 0 and 1 only: no upper
    // sum over the ratio spans, both ratios 0.00.
    h.command("gItemMeasures").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::teethMeasures);
        EXPECT_EQ(page(h)->getShownArch(), 1u);
        EXPECT_EQ(page(h)->getResults().arches[0].count, 2) << "the upper arch's stored widths";
        measure(h, 1, 0, 30);
        EXPECT_FLOAT_EQ(page(h)->getResults().overallRatio, 0.0f);
        for (int i = 0; i < 2; ++i)
            EXPECT_NE(caption(page(h)->getRatioLabel(i)).find("0.00"), std::string::npos)
                << caption(page(h)->getRatioLabel(i));
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("gTMS_gNext"));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(measuredTeeth(firstSet(h).teethMeasurements[1]), (std::vector<int>{0}));
        EXPECT_EQ(measuredTeeth(firstSet(h).teethMeasurements[0]), (std::vector<int>{0, 1}));
    });

    // The upper arch again: its stored measures are the slots; an edit left
    // by Cancel is gone on the next visit, and unchanged measures ask nothing.
    h.command("gShowUp").command("gItemMeasures").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::teethMeasures);
        EXPECT_EQ(page(h)->getShownArch(), 0u);
        EXPECT_EQ(page(h)->getResults().arches[0].count, 2);
        EXPECT_EQ(page(h)->currentMeasure.cV(), 0u);
        EXPECT_FALSE(h.enabled("teethMeasures_gUndo"));
        measure(h, 0, 200, 30);
        EXPECT_EQ(page(h)->getResults().arches[0].count, 3);
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("gTMS_gCancel"));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(measuredTeeth(firstSet(h).teethMeasurements[0]).size(), 2u);
    });
    h.command("gShowUp").command("gItemMeasures").frames(1).then([&] {
        EXPECT_EQ(page(h)->getResults().arches[0].count, 2);
        const std::size_t before = h.messages().size();
        EXPECT_TRUE(h.click("gTMS_gNext"));
        EXPECT_EQ(h.messages().size(), before);
    });
    h.frames(1).waitIdle().then([&] { EXPECT_EQ(h.state(), appState::work); });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
