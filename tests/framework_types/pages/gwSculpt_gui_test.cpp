// The sculpt page, headless: its widgets, a stroke on the arch raises it and
// is coloured by the distance to the antagonist, the page's undo restores the
// model exactly, and Back undoes every stroke.
#include "framework_types/pages/gwSculpt.h"

#include "engine_types/gui/widgetKinds.h"
#include "tests/framework_types/pages/pagesFixture.h"

using namespace NUX;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::EDITING::ray3f;

namespace {
class sculptPage : public framePages::fixture {};

// A ray pointing straight down from z = 50, so that it meets the lower arch from above at the
// given x and y. The direction has length 1.
ray3f downAt(float x, float y)
{
    ray3f r;
    r.origin[0] = x, r.origin[1] = y, r.origin[2] = 50.0f;
    r.direction[0] = 0, r.direction[1] = 0, r.direction[2] = -1.0f;
    return r;
}

// Copies the vertex positions by value, so a snapshot stays as it was while later strokes move the
// mesh. Snapshots are compared with no tolerance, which is what makes the undo checks exact.
std::vector<MATH::point3<float>> positions(const editMeshNode& n)
{
    std::vector<MATH::point3<float>> p;
    for (ulong32 v = 0; v < n.getEditMesh()->vn(); ++v)
        p.push_back(n.getEditMesh()->vPos(v));
    return p;
}
} // namespace

TEST_F(sculptPage, findsItsWidgets)
{
    auto container = makeContainer<gwWizardContainerSculpt>(1711, "sculpt", nullptr);
    gwSculpt* page = container->getPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->getMissingWidgets().empty());
    EXPECT_TRUE(page->isWidgetsInitialised());
    EXPECT_NE(gui().getWidget("sculptPage_gDistance_gVolumeDistanceBox"), nullptr);
    EXPECT_NE(gui().getButton("gSculpt_gUndo"), nullptr);
    EXPECT_EQ(gui().getLabel("sculptPage_gInfo")->getCaption(), u"Load a model to sculpt it.");
    EXPECT_EQ(container->getTitle()->getCaption(), u"Sculpt");
}

TEST_F(sculptPage, aStrokeIsUndoneExactlyAndBackUndoesEveryStroke)
{
    auto container = makeContainer<gwWizardContainerSculpt>(1711, "sculpt", nullptr);
    gwSculpt& page = *container->getPage();
    editMeshNode lower = framePages::archNode(fixtures::jaw::lower);
    editMeshNode upper = framePages::archNode(fixtures::jaw::upper);
    page.setModel(&lower, &upper);
    const auto before = positions(lower);
    // A tooth of the lower arch under the brush: the front of the arch.
    const auto box = lower.getEditMesh()->computeBoundingBox();
    // Half way across the box in x and 2 mm inside its largest y. The margin keeps the ray from
    // passing beside the mesh.
    const float x = 0.5f * (box.min.x + box.max.x), y = box.max.y - 2.0f;

    // One whole gesture: press, a drag of 0.3 along x, and release, with dx moving the starting
    // point. The calls must come in this order, and all three together count as a single stroke.
    auto stroke = [&](float dx) {
        ray3f r = downAt(x + dx, y);
        page.sculpt.onMouseDragEnter(0, 0, r);
        r = downAt(x + dx + 0.3f, y);
        page.sculpt.onMouseDrag(1, 0, r);
        page.sculpt.onMouseDragLeave(1, 0, r);
    };
    stroke(0.0f);
    ASSERT_EQ(page.getStrokeCount(), 1u);
    const auto raised = positions(lower);
    EXPECT_NE(raised, before);
    EXPECT_EQ(gui().getLabel("sculptPage_gInfo")->getCaption(), u"Strokes on the model: 1");
    // The distance to the antagonist was measured for the colours.
    const auto* measured = page.distance.distance.getModelData(0, 0);
    ASSERT_NE(measured, nullptr);
    // One distance for each vertex: the colours need a value everywhere, not just under the brush.
    EXPECT_EQ(measured->vertexDistance.size(), lower.getEditMesh()->vn());

    page.onUndo(nullptr);
    EXPECT_EQ(positions(lower), before);
    page.onRedo(nullptr);
    EXPECT_EQ(positions(lower), raised);

    // A second stroke beside the first, made after the redo, so two strokes are now on the model.
    stroke(1.0f);
    EXPECT_NE(positions(lower), raised);
    // Both strokes have to go: undoing just the latest would leave the positions in raised, not in
    // before.
    page.onPrev(nullptr);
    EXPECT_EQ(positions(lower), before);
}

TEST_F(sculptPage, nextKeepsTheStrokes)
{
    auto container = makeContainer<gwWizardContainerSculpt>(1711, "sculpt", nullptr);
    gwSculpt& page = *container->getPage();
    editMeshNode lower = framePages::archNode(fixtures::jaw::lower);
    // The antagonist is optional; with null the model can still be sculpted.
    page.setModel(&lower, nullptr);
    const auto box = lower.getEditMesh()->computeBoundingBox();
    ray3f r = downAt(0.5f * (box.min.x + box.max.x), box.max.y - 2.0f);
    page.sculpt.onMouseDragEnter(0, 0, r);
    // Press and release without a drag in between is a complete gesture too.
    page.sculpt.onMouseDragLeave(0, 0, r);
    const auto sculpted = positions(lower);
    // Next accepts the shape and forgets the strokes, so the Back that follows has nothing to undo
    // and must leave the sculpted positions alone.
    page.onNext(nullptr);
    EXPECT_EQ(page.getStrokeCount(), 0u);
    page.onPrev(nullptr);
    EXPECT_EQ(positions(lower), sculpted);
}
