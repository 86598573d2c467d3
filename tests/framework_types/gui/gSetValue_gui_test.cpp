// The numeric input keeps its value in its range: typed numbers, steps,
// the slider and the default button, for the ranges the pages use.
#include "framework_types/gui/gSetValue.h"

#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

using namespace NUX;

namespace {
class numericInput : public frameworkGui::fixture {
protected:
    void configure(float max, float min, float def, float step, float value)
    {
        input.showSlider(true, true);
        input.maximum = max;
        input.minimum = min;
        input.defaultValue = def;
        input.step = step;
        input.valueChangeDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(
            new SYSTEM::delegate(this, SYSTEM::stubOf<&numericInput::changed>));
        input.setValue(value, true);
        changes = 0;
    }
    void changed() { ++changes; }
    gSetValue input;
    int changes = 0;
};
} // namespace

TEST_F(numericInput, clampsAndStepsForTheRangesInUse)
{
    ASSERT_TRUE(input.widgetInit("scale", &gui(), &app));
    ASSERT_NE(input.container, nullptr);
    const struct {
        const char* what;
        float max, min, def, step;
    } ranges[] = {
        {"scale", 8.0f, 0.1f, 1.0f, 0.1f},
        {"inclination", 359.0f, -359.0f, 0.0f, 5.0f},
        {"thickness", 5.0f, 0.05f, 0.1f, 0.05f},
        {"percentage", 100.0f, 0.0f, 50.0f, 10.0f},
    };
    for (const auto& r : ranges) {
        configure(r.max, r.min, r.def, r.step, r.def);
        EXPECT_FLOAT_EQ(input.getValue(), r.def) << r.what;
        // Past the maximum: the maximum; plus at the maximum stays there.
        input.setValue(r.max * 10.0f + 1.0f, true);
        EXPECT_FLOAT_EQ(input.getValue(), r.max) << r.what;
        ASSERT_TRUE(gui().click("scale_gPlus"));
        EXPECT_FLOAT_EQ(input.getValue(), r.max) << r.what;
        EXPECT_EQ(changes, 1) << r.what << ": an unchanged value is not announced";
        ASSERT_TRUE(gui().click("scale_gMinus"));
        EXPECT_NEAR(input.getValue(), r.max - r.step, 1e-4f) << r.what;
        EXPECT_NEAR(input.getPrevValue(), r.max, 1e-4f) << r.what;
        // Below the minimum: the minimum; minus there stays.
        input.setValue(r.min - 1000.0f, false);
        ASSERT_TRUE(gui().click("scale_gMinus"));
        EXPECT_FLOAT_EQ(input.getValue(), r.min) << r.what;
        ASSERT_TRUE(gui().click("scale_gDefault"));
        EXPECT_FLOAT_EQ(input.getValue(), r.def) << r.what;
        // The slider and the edit show the value and set it.
        EXPECT_FLOAT_EQ(gui().getSlider("scale_gSlider")->getValue(), r.def) << r.what;
        ASSERT_TRUE(gui().setSliderValue("scale_gSlider", r.max));
        EXPECT_FLOAT_EQ(input.getValue(), r.max) << r.what;
        ASSERT_TRUE(gui().typeText("scale_gEdit", std::to_string(r.max * 3.0f)));
        EXPECT_FLOAT_EQ(input.getValue(), r.max) << r.what << ": a typed number is clamped";
    }
}

TEST_F(numericInput, aNarrowedRangeClampsTheValueAndTheEnablingReachesTheWidgets)
{
    ASSERT_TRUE(input.widgetInit("pct", &gui(), &app));
    configure(100.0f, 0.0f, 50.0f, 10.0f, 90.0f);
    input.maximum = 60.0f;
    EXPECT_FLOAT_EQ(input.getValue(), 60.0f);
    input.onNew();
    EXPECT_FLOAT_EQ(input.getValue(), 50.0f);
    input.enabled = false;
    EXPECT_FALSE(gui().click("pct_gPlus"));
    EXPECT_FLOAT_EQ(input.getValue(), 50.0f);
    input.enabled = true;
    EXPECT_TRUE(gui().click("pct_gPlus"));
    EXPECT_FLOAT_EQ(input.getValue(), 60.0f);
    // Hiding the slider or the default button keeps the rest.
    input.showSlider(false, true);
    input.showDefaultButton(false);
    EXPECT_FALSE(gui().getSlider("pct_gSlider")->isVisible());
    EXPECT_TRUE(gui().getButton("pct_gPlus")->isVisible());
    // A second input of the same name is refused whole.
    gSetValue twin;
    EXPECT_FALSE(twin.widgetInit("pct", &gui(), &app));
    EXPECT_EQ(twin.container, nullptr);
}
