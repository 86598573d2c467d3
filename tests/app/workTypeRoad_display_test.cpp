// The designer's work-type page in a real window on the case of prepared
// stumps: the chart in the colours of the job's work, a tooth current with
// its lists and editors, kept as a screenshot under the build folder's
// "screenshots" to be looked at; every shown caption reads at the window's
// size.
#include "tests/app/restorationRoad.h"

#include "restoration/shell/gwChooseWork.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(workTypeRoadDisplay, theChartAndACurrentToothsWork)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    h.openCase(path).then([&] { restorationRoad::openDesignerTab(h); });
    h.command("pontica_gChooseWork").then([&] {
        ASSERT_EQ(h.state(), 500u);
        EXPECT_TRUE(h.clickAt("gwWizardContainerChooseWork_gChart_gUpper4"));
    });
    h.frames(3).then([&] {
        auto* page = dynamic_cast<NUX::PONTICA::gwWizardContainerChooseWork*>(
            restorationRoad::hostOf(h)->designer().getContainer(0));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->panel().currentPosition, 4) << "the click on 14 reached the chart";
        for (const std::string& fault : h.layoutFaults("gwWizardContainerChooseWork_gPanelForm"))
            ADD_FAILURE() << fault;
    });
    h.screenshot("restoration_work_type");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / "restoration_work_type.png"));
}
