// The distance panel, headless: legend, switches and the measured tool tip
// on two overlapping spheres.
#include "framework_types/gui/gVolumeDistance.h"

#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "tests/engine_types/mesh/algo/algoFixtures.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

using namespace NUX;
using NUX::COMMON::gVolumeDistance;
using NUX::MESH::EDITING::editMeshNode;

namespace {
class volumeDistancePanel : public frameworkGui::fixture {};

// Builds a separate unit sphere on each call, so two calls give two models that can be placed
// independently.
editMeshNode sphereNode()
{
    editMeshNode n;
    *n.getEditMesh() = algoFixtures::icosphere(3, 1.0f);
    return n;
}
} // namespace

TEST_F(volumeDistancePanel, legendAndSwitches)
{
    gVolumeDistance panel; // two rows, range 1 mm
    EXPECT_EQ(panel.distance.getRowCount(), 2u);
    EXPECT_FLOAT_EQ(panel.distance.range.cV(), 1.0f);
    ASSERT_TRUE(panel.init(&app, &gui(), "occl", true));
    // Six labels: 0 is for negative distances, 5 for those beyond the range, and 1 to 4 split the
    // range into quarters. With 1 mm a quarter is 0.25, so label 4 covers 0.75 to 1.00.
    EXPECT_EQ(panel.getLabel(0), u"< 0.00 mm");
    EXPECT_EQ(panel.getLabel(5), u"> 1.00 mm");
    EXPECT_EQ(panel.getLabel(4), u"0.75 - 1.00 mm");
    EXPECT_EQ(panel.getPanelColor(0), (CORE::color{255, 0, 0, 255}));
    EXPECT_EQ(panel.getPanelColor(5), (CORE::color{255, 255, 255, 255}));
    EXPECT_FALSE(gui().getLabel("occl_gTooltip")->visible.cV());

    // The show/hide command toggles the legend; hiding the command twice is harmless.
    ASSERT_TRUE(gui().click("occl_gShowHide"));
    EXPECT_FALSE(gui().getWidget("occl_gLegend")->visible.cV());
    ASSERT_TRUE(gui().click("occl_gShowHide"));
    EXPECT_TRUE(gui().getWidget("occl_gLegend")->visible.cV());
    panel.hideGuiShowHide();
    panel.hideGuiShowHide();
    EXPECT_FALSE(gui().getItem("occl_gShowHide")->isVisible());
    panel.setCheckboxTooltip(true);
    EXPECT_TRUE(gui().getCheckbox("occl_gCheckboxTooltip")->isChecked());
    panel.showTooltip(true);
    EXPECT_TRUE(gui().getLabel("occl_gTooltip")->visible.cV());

    // A second panel under another name with its own range. The last argument of init decides
    // whether the legend starts visible; its labels are filled in even while it is hidden.
    gVolumeDistance hidden(3, 0.4f);
    ASSERT_TRUE(hidden.init(&app, &gui(), "other", false));
    EXPECT_FALSE(gui().getWidget("other_gLegend")->visible.cV());
    EXPECT_EQ(hidden.getLabel(5), u"> 0.40 mm");
}

TEST_F(volumeDistancePanel, measuresColoursAndReportsTheSmallestDistance)
{
    gVolumeDistance panel;
    ASSERT_TRUE(panel.init(&app, &gui(), "occl", true));
    editMeshNode a = sphereNode(), b = sphereNode();
    using F = SYSTEM::flags<int>;
    // F(3) sets the two lowest bits and F(2) only the second. The lowest bit is what separates the
    // measured model from the mere obstacle, for which updateMesh returns false below.
    ASSERT_TRUE(panel.distance.addModel(0, &a, F(3), 0));
    ASSERT_TRUE(panel.distance.addModel(1, &b, F(2), 0)); // obstacle only
    MATH::matrix4<float> m(true);
    // The radii add up to 2.0 and the centres are 1.8 apart, which leaves the 0.2 of overlap.
    m.setTranslation({1.8f, 0, 0}); // overlaps by 0.2
    ASSERT_TRUE(panel.distance.updateTransform(1, 0, m));

    EXPECT_FALSE(panel.updateMesh(&b)); // not measured
    ASSERT_TRUE(panel.updateMesh(&a));
    EXPECT_TRUE(panel.distance.getIsColorValid());

    // The tool tip only while its check box is ticked.
    EXPECT_FALSE(panel.updateTooltip(&a));
    EXPECT_FALSE(gui().getLabel("occl_gTooltip")->visible.cV());
    panel.setCheckboxTooltip(true);
    ASSERT_TRUE(panel.updateTooltip(&a));
    EXPECT_TRUE(gui().getLabel("occl_gTooltip")->visible.cV());
    const std::u16string tip = panel.getTooltipText();
    // rfind with position 0 tests for a prefix. The digits after the point are left open because
    // the spheres are faceted, so the depth need not be exactly 0.2. The minus sign goes with the
    // "(inside)" checked next.
    EXPECT_EQ(tip.rfind(u"Smallest distance: -0.", 0), 0u) << std::string(tip.begin(), tip.end());
    EXPECT_NE(tip.find(u"(inside)"), std::u16string::npos);
    EXPECT_FALSE(panel.updateTooltip(&b)); // never measured
    // A distance beyond the given range is written as the range itself, so FLT_MAX with 1.0 reads
    // "> 1.00 mm" and not as a huge number.
    panel.appendToTooltip(u"Gap", FLT_MAX, 1.0f);
    EXPECT_NE(panel.getTooltipText().find(u"Gap: > 1.00 mm"), std::u16string::npos);

    // The reset removes the models from both rows and hides the tool tip; a null mesh is then
    // answered with false.
    panel.onNew();
    EXPECT_EQ(panel.distance.getModelCount(0), 0u);
    EXPECT_EQ(panel.distance.getModelCount(1), 0u);
    EXPECT_FALSE(gui().getLabel("occl_gTooltip")->visible.cV());
    EXPECT_FALSE(panel.updateMesh(nullptr));
}
