// The sculpt panel, headless: tools and brush inputs reach the modifier, a
// stroke on a sphere is reported and undone and redone from the buttons.
#include "framework_types/gui/gSculpt.h"

#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "tests/engine_types/mesh/algo/algoFixtures.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

using namespace NUX;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::EDITING::ray3f;

namespace {
// Counts every call the panel makes through a delegate, so a test can check how often something
// was reported and not merely that it was.
class sculptPanel : public frameworkGui::fixture {
public:
    void undoRedo() { ++undoRedos; }
    void finished() { ++finishes; }
    void partial() { ++partials; }
    void done() { ++dones; }
    // The member function is fixed at compile time and the delegate gets the address of this
    // fixture, so the counters that change are those of the running test.
    template <void (sculptPanel::*M)()>
    panelDelegate make()
    {
        return panelDelegate(new SYSTEM::delegate(this, SYSTEM::stubOf<M>));
    }
    int undoRedos = 0, finishes = 0, partials = 0, dones = 0;
};

// Height of the highest vertex, used as a one-number measure of whether a stroke changed the
// sphere. A mesh without vertices would give the start value -1e9.
float topZ(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    float z = -1e9f;
    for (ulong32 v = 0; v < m.vn(); ++v)
        z = std::max(z, m.vPos(v).z);
    return z;
}

// A ray from z = 5 straight down. Over the unit sphere at (0, 0) it travels 4 units and meets the
// top at z = 1, which is the spot topZ watches.
ray3f downAt(float x, float y)
{
    ray3f r;
    r.origin[0] = x, r.origin[1] = y, r.origin[2] = 5.0f;
    r.direction[0] = 0, r.direction[1] = 0, r.direction[2] = -1.0f;
    return r;
}
} // namespace

TEST_F(sculptPanel, toolsAndBrushInputsReachTheModifier)
{
    gSculpt sculpt;
    ASSERT_TRUE(sculpt.init(&gui()));
    EXPECT_TRUE(sculpt.addTool.cV());
    EXPECT_TRUE(gui().getButton("gSculpt_gToolAdd")->isChecked());
    // The tools exclude one another: choosing remove also unchecks the add button, and choosing
    // smooth below clears invert again.
    ASSERT_TRUE(gui().click("gSculpt_gToolRemove"));
    EXPECT_TRUE(sculpt.modifier.invert.cV());
    EXPECT_FALSE(gui().getButton("gSculpt_gToolAdd")->isChecked());
    ASSERT_TRUE(gui().click("gSculpt_gToolSmooth"));
    EXPECT_TRUE(sculpt.modifier.smoothing.cV());
    EXPECT_FALSE(sculpt.modifier.invert.cV());
    EXPECT_TRUE(sculpt.smoothTool.cV());

    EXPECT_FLOAT_EQ(float(sculpt.modifier.radius), 1.0f);
    ASSERT_TRUE(gui().click("gSculpt_radius_gPlus"));
    EXPECT_FLOAT_EQ(float(sculpt.modifier.radius), 1.1f);
    sculpt.radius.setValue(99.0f, true); // clamped to the range
    EXPECT_FLOAT_EQ(float(sculpt.modifier.radius), 5.0f);
    // The input is in percent while the modifier works with a fraction: 20 becomes 0.2.
    sculpt.strength.setValue(20.0f, true);
    EXPECT_FLOAT_EQ(float(sculpt.modifier.strength), 0.2f);
    sculpt.smoothPasses.setValue(6.0f, true);
    EXPECT_EQ(sculpt.modifier.smoothIterations.cV(), 6u);
    EXPECT_EQ(gui().getLabel("gSculpt_radius_gTitle")->getCaption(), u"Brush radius (mm)");

    sculpt.onNew();
    EXPECT_TRUE(sculpt.addTool.cV());
    EXPECT_FLOAT_EQ(float(sculpt.modifier.radius), 1.0f);
}

TEST_F(sculptPanel, aStrokeIsReportedUndoneAndRedone)
{
    gSculpt sculpt;
    ASSERT_TRUE(sculpt.init(&gui()));
    editMeshNode sphere;
    *sphere.getEditMesh() = algoFixtures::icosphere(3, 1.0f);
    MESH::EDITING::MODIFIER::sculptDescriptor history;
    sculpt.setSculptDescriptor(111, &history);
    sculpt.setUndoRedoDelegate(111, make<&sculptPanel::undoRedo>());
    sculpt.setFinishUndoRedoDelegate(111, make<&sculptPanel::finished>());
    sculpt.setWorkPartialDoneDelegate(111, make<&sculptPanel::partial>());
    sculpt.setWorkDoneDelegate(111, make<&sculptPanel::done>());
    // The descriptor and the four delegates were filed under state 111, so the panel uses them
    // once that state is active.
    sculpt.setActiveState(111, &sphere);

    const float before = topZ(sphere);
    ray3f r = downAt(0, 0);
    // One stroke is enter, drag, leave. The partial delegate is expected once for the whole
    // stroke, not once per mouse event.
    sculpt.onMouseDragEnter(0, 0, r);
    EXPECT_TRUE(sculpt.isDrag());
    r = downAt(0.05f, 0);
    sculpt.onMouseDrag(1, 0, r);
    sculpt.onMouseDragLeave(1, 0, r);
    EXPECT_FALSE(sculpt.isDrag());
    EXPECT_EQ(partials, 1);
    const float raised = topZ(sphere);
    // The margin of 1e-3 is a hundred times the tolerance of the undo and redo checks below, so
    // rounding cannot pass for a raised surface.
    EXPECT_GT(raised, before + 1e-3f);

    // One click calls both the undo/redo delegate and the finish delegate; the redo click then
    // brings the finish count to 2.
    ASSERT_TRUE(gui().click("gSculpt_gUndo"));
    EXPECT_EQ(undoRedos, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_NEAR(topZ(sphere), before, 1e-5f);
    ASSERT_TRUE(gui().click("gSculpt_gRedo"));
    EXPECT_NEAR(topZ(sphere), raised, 1e-5f);
    EXPECT_EQ(finishes, 2);
    ASSERT_TRUE(gui().click("gSculpt_gDone"));
    EXPECT_EQ(dones, 1);

    // Another state without delegates: nothing is called.
    sculpt.setActiveState(0, &sphere);
    ASSERT_TRUE(gui().click("gSculpt_gDone"));
    EXPECT_EQ(dones, 1);
}
