// The plane tool, headless: placing the plane in a box, its inclination and
// size from the inputs, and its states.
#include "framework_types/gui/gToolboxPlane.h"

#include "engine_types/gui/widgetKinds.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <cmath>

using namespace NUX;
using point3 = MATH::point3<float>;

namespace {
class planeTool : public frameworkGui::fixture {};

MATH::axisAlignedBox3<float> archBox()
{
    MATH::axisAlignedBox3<float> b;
    b.add(point3(-30, -10, -5));
    b.add(point3(30, 40, 15));
    return b;
}

float dot(const point3& a, const point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
} // namespace

TEST_F(planeTool, placesATiltedSquareThroughTheCentre)
{
    gToolboxPlane plane;
    ASSERT_TRUE(plane.widgetInit(&gui(), &app));
    EXPECT_EQ(plane.getPlaneNode().getEditMesh()->vn(), 0u); // nothing before a box
    EXPECT_EQ(gui().getLabel("gToolboxPlane_angle0_gTitle")->getCaption(), u"Inclination about X (degrees)");

    plane.set(archBox(), point3(0, 10, 100)); // z beyond the box: clamped
    EXPECT_FLOAT_EQ(plane.getCentre().z, 15.0f);
    const auto& m = *plane.getPlaneNode().getEditMesh();
    ASSERT_EQ(m.vn(), 4u);
    EXPECT_EQ(m.fn(), 2u);
    for (ulong32 v = 0; v < 4; ++v)
        EXPECT_NEAR(m.vPos(v).z, 15.0f, 1e-4f);

    // Tilted 90 degrees about x (in steps of 5 from the plus button) the
    // plane stands upright: its normal turns to -y, its corners keep to it.
    for (int i = 0; i < 18; ++i)
        ASSERT_TRUE(gui().click("gToolboxPlane_angle0_gPlus"));
    EXPECT_FLOAT_EQ(plane.angles[0].getValue(), 90.0f);
    const point3 n = plane.getNormal();
    EXPECT_NEAR(n.y, -1.0f, 1e-5f);
    for (ulong32 v = 0; v < 4; ++v)
        EXPECT_NEAR(dot(m.vPos(v) - plane.getCentre(), n), 0.0f, 1e-3f);

    // Twice the scale: twice the side.
    const float side = std::sqrt(dot(m.vPos(1) - m.vPos(0), m.vPos(1) - m.vPos(0)));
    plane.scale.setValue(2.0f, true);
    const float side2 = std::sqrt(dot(m.vPos(1) - m.vPos(0), m.vPos(1) - m.vPos(0)));
    EXPECT_NEAR(side2, 2.0f * side, 1e-3f);
    plane.angles[1].setValue(1000.0f, true); // clamped to the range
    EXPECT_FLOAT_EQ(plane.angles[1].getValue(), 359.0f);

    plane.onNew();
    EXPECT_EQ(m.vn(), 0u);
    EXPECT_FLOAT_EQ(plane.angles[0].getValue(), 0.0f);
    EXPECT_FLOAT_EQ(plane.scale.getValue(), 1.0f);
}

TEST_F(planeTool, followsItsStatesAndIgnoresAnEmptyBox)
{
    gToolboxPlane plane;
    ASSERT_TRUE(plane.widgetInit(&gui(), &app));
    plane.addVisibleState(10, "upperView");
    plane.addVisibleState(10, "lowerView");
    plane.addVisibleState(103, "");
    EXPECT_EQ(plane.views[10].size(), 2u);
    EXPECT_EQ(plane.views.count(103), 0u);
    NUX::GUI::widget* box = gui().getWidget("gToolboxPlane_gPlaneBox");
    plane.followState(103);
    EXPECT_TRUE(box->visible.cV());
    plane.followState(0);
    EXPECT_FALSE(box->visible.cV());

    plane.set(MATH::axisAlignedBox3<float>(), point3(0, 0, 0));
    EXPECT_EQ(plane.getPlaneNode().getEditMesh()->vn(), 0u);
}
