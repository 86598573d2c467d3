// The global measures page in a real window on the demo case, with one
// measure taken across the upper arch, and the teeth-width page with a
// measured point dragged with the right mouse button through the 3D view's
// own input, kept as screenshots under the build folder's "screenshots" to
// be looked at.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/viewEvents.h"

#include "analysis/gwGWizardContainerMeasures.h"
#include "analysis/gwMeasuresTeeth.h"
#include "analysis/teethWidthResults.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/sceneView.h"

#include <gtest/gtest.h>

#include <filesystem>


TEST(measuresRoadDisplay, globalMeasuresOnTheDemoCase)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    h.openCase(h.writeDemoCase()).command("gItemGlobalMeasures").then([&] {
        ASSERT_EQ(h.state(), appState::globalMeasures);
        auto* c = dynamic_cast<gwGWizardContainerMeasures*>(h.window().pageOfState(appState::globalMeasures));
        ASSERT_NE(c, nullptr);
        auto& mesh = *h.app().getOrthoWorkSheet()->getCurrentModelSet()->getMesh(0).getEditMesh();
        ASSERT_GT(mesh.vn(), 0u);
        // From the vertex farthest right to the one farthest left.
        NUX::ulong32 left = 0, right = 0;
        for (NUX::ulong32 v = 1; v < mesh.vn(); ++v) {
            if (mesh.vPos(v).x < mesh.vPos(left).x)
                left = v;
            if (mesh.vPos(v).x > mesh.vPos(right).x)
                right = v;
        }
        c->newMeasure();
        c->addPoint(mesh.vPos(right), 0);
        c->addPoint(mesh.vPos(left), 0);
        EXPECT_GT(c->getLength(0), 30.0f);
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
        for (const std::string& fault : h.layoutFaults(c))
            ADD_FAILURE() << fault;
    });
    h.frames(2).screenshot("measures_global");
    h.command("measures_gNext").then([&] { EXPECT_EQ(h.state(), appState::work); });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / "measures_global.png"));
}

TEST(measuresRoadDisplay, teethWidthsOnTheDemoCase)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    h.openCase(h.writeDemoCase()).command("gItemMeasures").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::teethMeasures);
        auto* c = dynamic_cast<gwWizardContainerTMS*>(h.window().pageOfState(appState::teethMeasures));
        ASSERT_NE(c, nullptr);
        // The demo's stored widths are the page's measures; the list shows each.
        std::vector<int> stored;
        h.app().getOrthoWorkSheet()->orthoSet(0)->teethMeasurements[0].listMeasuredTeeth(stored);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(c->getPage()->getResults().arches[0].count, int(stored.size()));
        for (int tooth : stored)
            EXPECT_TRUE(c->getPage()->getSlotCombobox(tooth)->isVisible()) << tooth;
        EXPECT_EQ(h.drawnMeshes().size(), 1u);
        for (const std::string& fault : h.layoutFaults(c))
            ADD_FAILURE() << fault;
    });
    h.frames(2).screenshot("measures_teeth_widths");
    // A right drag that starts on the current measure's second point moves
    // that point, and only it, and the width shown with it.
    h.then([&] {
        gwMeasuresTeeth* p = dynamic_cast<gwWizardContainerTMS*>(h.window().pageOfState(appState::teethMeasures))->getPage();
        const unsigned int slot = p->currentMeasure.cV();
        ASSERT_LT(slot, 16u);
        const auto was = p->getSlots();
        const float width = teethWidths::widthOf(was[slot].line);
        float x = 0, y = 0;
        ASSERT_TRUE(p->pointDrag().windowPosition(was[slot].line.controlPoints[1].position, x, y))
            << "the editor was never drawn";
        using namespace NUX::SYSTEM::INPUT;
        raiseOnView(h, MOUSE_DRAG_ENTER, x, y, 1);
        EXPECT_TRUE(p->pointDrag().dragging.cV()) << "the point under the pointer took no drag";
        for (float dx : {3.0f, 6.0f, 9.0f})
            raiseOnView(h, MOUSE_DRAG, x + dx, y, 1);
        raiseOnView(h, MOUSE_DRAG_LEAVE, x + 9.0f, y, 1);
        std::size_t moved = 0;
        for (std::size_t i = 0; i < 16; ++i)
            for (std::size_t k = 0; k < was[i].line.controlPoints.size(); ++k)
                if ((p->getSlots()[i].line.controlPoints[k].position - was[i].line.controlPoints[k].position).length() > 0.05f)
                    ++moved;
        EXPECT_EQ(moved, 1u) << "the drag moved " << moved << " points";
        EXPECT_GT(std::fabs(teethWidths::widthOf(p->getSlots()[slot].line) - width), 0.05f);
        EXPECT_TRUE(h.enabled("teethMeasures_gUndo"));
        // The section view shows the arch cut through the measure.
        EXPECT_GT(p->getSectionCut().getPoints().size(), 30u);
        ASSERT_NE(p->getSectionView(), nullptr);
    });
    h.frames(2).then([&] {
        gwMeasuresTeeth* p = dynamic_cast<gwWizardContainerTMS*>(h.window().pageOfState(appState::teethMeasures))->getPage();
        EXPECT_GT(p->getSectionView()->getFrameCount(), 0u) << "the section view was never drawn";
    });
    h.screenshot("measures_teeth_widths_dragged");
    h.then([&] { h.user().answer(NUX::GUI::MB::IDYES); }).command("gTMS_gCancel").then([&] {
        EXPECT_EQ(h.state(), appState::work);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* name : {"measures_teeth_widths", "measures_teeth_widths_dragged"})
        EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / (std::string(name) + ".png"))) << name;
}
