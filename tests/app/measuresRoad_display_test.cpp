// The global measures page in a real window on the demo case, with one
// measure taken across the upper arch, kept as a screenshot under the build
// folder's "screenshots" to be looked at.
#include "tests/app/mainWindowHarness.h"

#include "analysis/gwGWizardContainerMeasures.h"
#include "analysis/gwMeasuresTeeth.h"
#include "app/orthoWorkSheet.h"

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
    h.then([&] { h.user().answer(NUX::GUI::MB::IDYES); }).command("gTMS_gCancel").then([&] {
        EXPECT_EQ(h.state(), appState::work);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / "measures_teeth_widths.png"));
}
