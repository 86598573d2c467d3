// The multi-choice input, the workflow list and the colour ramp, headless.
#include "framework_types/gui/toolPanels.h"

#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

using namespace NUX;

namespace {
// Exercises three tool panels through both their own methods and the widgets they create, looked
// up by prefixed names. The fixture itself is the target of the change delegate and counts its
// calls, which separates a value that was merely set from one that was also announced.
class toolPanels : public frameworkGui::fixture {
public:
    void changed() { ++changes; }
    int changes = 0;
};
} // namespace

TEST_F(toolPanels, multiValueKeepsAChosenIndexAndAnnouncesChanges)
{
    gSetMultiValue choice;
    ASSERT_TRUE(choice.widgetInit("jaw", &gui(), &app));
    choice.setChoices({u"Upper", u"Lower", u"Both"});
    // Set only after the choices are filled, so the count starts with the first setValue below.
    choice.valueChangeDelegate =
        SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(this, SYSTEM::stubOf<&toolPanels::changed>));
    choice.setValue(2, true);
    EXPECT_EQ(choice.getValue(), 2);
    EXPECT_EQ(changes, 1);
    choice.setValue(7, true); // out of range: ignored
    choice.setValue(2, true); // unchanged: not announced
    EXPECT_EQ(choice.getValue(), 2);
    EXPECT_EQ(changes, 1);
    // A choice made in the combo box is announced as well, with no flag needed, so the count goes
    // from 1 to 2.
    ASSERT_TRUE(gui().selectItem("jaw_gCombobox", 0));
    EXPECT_EQ(choice.getValue(), 0);
    EXPECT_EQ(changes, 2);
    // Fewer choices keep the index inside them.
    choice.setValue(2, false);
    // Index 2 does not exist in a list of one, so it falls back to 0.
    choice.setChoices({u"Upper"});
    EXPECT_EQ(choice.getValue(), 0);
}

TEST_F(toolPanels, workflowPushesCopiesEvenOfItsOwnSteps)
{
    gToolboxWorkflow workflow;
    ASSERT_TRUE(workflow.widgetInit(&gui(), &app));
    workflow.pushStep({10, "setup", u"Virtual setup"});
    // The argument refers to an element of the very vector that grows. pushStep has to cope with a
    // reallocation that would leave that reference dangling. With the first step, 40 pushes make
    // 41.
    for (int i = 0; i < 40; ++i) // grows the vector while copying from it
        workflow.pushStep(workflow.steps.front());
    ASSERT_EQ(workflow.steps.size(), 41u);
    EXPECT_EQ(workflow.steps.back().caption, u"Virtual setup");
    EXPECT_EQ(workflow.steps.back().state, 10u);
    workflow.refresh(10);
    EXPECT_EQ(gui().getTreeview("gToolboxWorkflow_gList")->getAllItems().size(), 41u);
}

TEST_F(toolPanels, colorRampSwitchesAndBands)
{
    gToolboxColorRamp ramp;
    ASSERT_TRUE(ramp.init(&gui()));
    EXPECT_NE(ramp.getCommand(), nullptr);
    for (int i = 0; i < gToolboxColorRamp::bandCount; ++i)
        EXPECT_FALSE(ramp.getLabel(i).empty()) << i;
    EXPECT_NE(ramp.getPanelColor(0), ramp.getPanelColor(5));
    EXPECT_EQ(ramp.getLabel(5), u"0.50 - 1.00 mm");
    ramp.hideGuiShowHide();
    ramp.hideGuiShowHide(); // hiding again is harmless
    EXPECT_FALSE(gui().getItem("gToolboxColorRamp_gShowHide")->isVisible());
    ramp.hideGuiIntersect();
    EXPECT_FALSE(gui().getItem("gToolboxColorRamp_gItemComputeIntersect")->isVisible());
    EXPECT_TRUE(gui().getCheckbox("gToolboxColorRamp_gCheckboxProximity")->isVisible());
    ramp.checkDistanceCheckbox(true);
    EXPECT_TRUE(gui().getCheckbox("gToolboxColorRamp_gCheckboxProximity")->isChecked());
    ramp.hideGuiDistanceCheckbox();
    EXPECT_FALSE(gui().getCheckbox("gToolboxColorRamp_gCheckboxProximity")->isVisible());
    // Assigning to shown takes effect at once on the panel's box, with no refresh call.
    ramp.shown = false;
    EXPECT_FALSE(gui().getWidget("gToolboxColorRamp_gColorRampBox")->isVisible());
}
