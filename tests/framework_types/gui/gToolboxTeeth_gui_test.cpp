// The teeth chart, headless: numbering, colours, tips and the click roads.
#include "framework_types/gui/gToolboxTeeth.h"

#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

using namespace NUX;

namespace {
class teethChart : public frameworkGui::fixture {
public:
    // Single and double clicks are counted apart, so a test can see that one kind does not also
    // trigger the other.
    void clicked() { ++clicks; }
    void doubled() { ++doubles; }
    int clicks = 0, doubles = 0;
};
} // namespace

TEST_F(teethChart, numbersColoursAndTipsPerCrown)
{
    gToolboxTeeth chart;
    ASSERT_TRUE(chart.widgetInit("chart", &gui(), &app, nullptr));
    // FDI from the patient's right: 18 .. 11 21 .. 28 above, 48 .. 41 31 .. 38 below.
    EXPECT_EQ(gui().getButton("chart_gUpper0")->getCaption(), u"18");
    // The button index runs through both quadrants of a jaw without a break: 0 to 7 are 18 down to
    // 11, and 8 starts the left side at 21.
    EXPECT_EQ(gui().getButton("chart_gUpper8")->getCaption(), u"21");
    EXPECT_EQ(gui().getButton("chart_gLower15")->getCaption(), u"38");

    const CORE::color green{90, 200, 90, 255}, red{220, 40, 40, 255};
    // Without an index the colour goes to the whole jaw. The single crown must be coloured
    // afterwards, or this call would paint over it; crown 0 then stays green while crown 15 is
    // red.
    chart.setToothColor(workSheet::LOWER_CROWN, green);
    chart.setToothColor(workSheet::LOWER_CROWN, 15, red);
    chart.setToothColor(workSheet::LOWER_CROWN, 16, red); // no crown 16: ignored
    EXPECT_EQ(chart.getToothColor(workSheet::LOWER_CROWN, 0), green);
    EXPECT_EQ(chart.getToothColor(workSheet::LOWER_CROWN, 15), red);
    EXPECT_NE(chart.getToothColor(workSheet::UPPER_CROWN, 0), green);
    chart.setToothToolTip(workSheet::UPPER_CROWN, u"Segmented");
    chart.setToothToolTip(workSheet::UPPER_CROWN, 3, u"Missing");
    EXPECT_EQ(gui().getButton("chart_gUpper0")->getToolTip(), u"Segmented");
    EXPECT_EQ(gui().getButton("chart_gUpper3")->getToolTip(), u"Missing");
    chart.setLabel(workSheet::UPPER_CROWN, 3, u"x");
    EXPECT_EQ(gui().getButton("chart_gUpper3")->getCaption(), u"x");

    chart.onNew();
    // The reset brings back the number in place of the set label: upper index 3 is 18 - 3 = 15.
    EXPECT_EQ(gui().getButton("chart_gUpper3")->getCaption(), u"15");
    EXPECT_TRUE(gui().getButton("chart_gUpper3")->getToolTip().empty());
    // Crown 15 had been given its own red; after the reset it takes its colour from the schema
    // again.
    EXPECT_TRUE(gui().getButton("chart_gLower15")->getUseSchemaColor());

    chart.addVisibleState(10);
    chart.followState(10);
    EXPECT_TRUE(chart.container->visible.cV());
    chart.removeVisibleState(10);
    // The same state is followed a second time, since the chart's visibility is checked after
    // followState; with 10 no longer registered, the chart is now hidden.
    chart.followState(10);
    EXPECT_FALSE(chart.container->visible.cV());
}

TEST_F(teethChart, clicksRememberTheCrownAndCallTheStatesDelegates)
{
    gToolboxTeeth chart;
    ASSERT_TRUE(chart.widgetInit("chart", &gui(), &app, nullptr));
    chart.addOnClickDelegate(103, SYSTEM::sharedPointer<SYSTEM::delegate>(
                                      new SYSTEM::delegate(this, SYSTEM::stubOf<&teethChart::clicked>)));
    chart.addOnDblClickDelegate(103, SYSTEM::sharedPointer<SYSTEM::delegate>(
                                         new SYSTEM::delegate(this, SYSTEM::stubOf<&teethChart::doubled>)));
    // The current state at the moment of the click selects the delegates, so it has to be 103, the
    // number they were filed under.
    app.stateManager->currentState = 103;
    ASSERT_TRUE(gui().click("chart_gLower5"));
    EXPECT_EQ(chart.getLastOnClickGroup(), static_cast<std::uint64_t>(workSheet::LOWER_CROWN));
    EXPECT_EQ(chart.getLastOnClickIndex(), 5u);
    EXPECT_EQ(clicks, 1);
    // The double click is raised as a single event with no click before it, which is why the click
    // count stays at 1 while the remembered crown moves to upper 12.
    ASSERT_TRUE(gui().raiseEvent("chart_gUpper12", SYSTEM::INPUT::MOUSE_LEFT_DOUBLE_CLICK));
    EXPECT_EQ(chart.getLastOnClickGroup(), static_cast<std::uint64_t>(workSheet::UPPER_CROWN));
    EXPECT_EQ(chart.getLastOnClickIndex(), 12u);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(clicks, 1);
    // In a state without delegates the crown is still remembered.
    app.stateManager->currentState = 0;
    ASSERT_TRUE(gui().click("chart_gUpper1"));
    EXPECT_EQ(chart.getLastOnClickIndex(), 1u);
    EXPECT_EQ(clicks, 1);
    // A disabled chart takes no clicks.
    chart.enabled = false;
    // Back in the state that has delegates, so that only the disabling can explain why the click
    // count does not rise.
    app.stateManager->currentState = 103;
    EXPECT_FALSE(gui().click("chart_gLower0"));
    EXPECT_EQ(clicks, 1);
}

TEST_F(teethChart, halvesPutEightCrownsInARowOfTheirSizeAndKeepTheClicks)
{
    gToolboxTeeth chart;
    ASSERT_TRUE(chart.widgetInit("chart", &gui(), &app, nullptr));
    ASSERT_TRUE(chart.arrangeInHalves(32.0f, 24.0f));
    // Upper right, upper left, lower right, lower left: eight crowns each.
    const char* const rowOf[4] = {"chart_gHalf0", "chart_gHalf1", "chart_gHalf2", "chart_gHalf3"};
    // The row is 2 * jaw plus 0 for the first eight crowns or 1 for the last eight. Lower crown 9
    // gives 2 * 1 + 1 = 3, so its parent must be chart_gHalf3.
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < gToolboxTeeth::crownsPerJaw; ++i) {
            const auto set = static_cast<workSheet::CROWN_SET>(jaw);
            GUI::button* b = chart.getTooth(set, i);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->getParent(), gui().getWidget(rowOf[2 * jaw + (i < 8 ? 0 : 1)])) << jaw << " " << i;
            EXPECT_EQ(b->getWidth(), 32.0f);
            EXPECT_EQ(b->getHeight(), 24.0f);
        }
    EXPECT_EQ(gui().getButton("chart_gUpper8")->getCaption(), u"21");
    // The full-width row is hidden once its crowns have moved into the halves.
    EXPECT_FALSE(gui().getWidget("chart_gUpperRow")->visible.cV());
    app.stateManager->currentState = 0;
    // Although crown 9 is now the second button of its half row, the click still reports its index
    // within the jaw, 9 and not 1.
    ASSERT_TRUE(gui().click("chart_gLower9"));
    EXPECT_EQ(chart.getLastOnClickGroup(), static_cast<std::uint64_t>(workSheet::LOWER_CROWN));
    EXPECT_EQ(chart.getLastOnClickIndex(), 9u);
}
