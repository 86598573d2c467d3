// The polyline editing pages, headless, on a synthetic arch: points added,
// moved and removed from the page, each edit undone and redone from its
// buttons back to the line it replaced; clicks in the 3D view add or remove
// by the edit mode; the 2D page keeps its points in its plane; the
// container's run-after-next delegate runs before Next changes the state.
#include "framework_types/gui/gwEditWithPolyline.h"

#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "tests/engine_types/mesh/manipulator/viewFixtures.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <cmath>
#include <vector>

using namespace NUX;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::EDITING::ray3f;
using polyline = NUX::MESH::EDITING::MODIFIER::polylineDescriptor;

namespace {

// Starts at the given point and looks straight along -z, so it can only meet what lies below z.
// Callers therefore pass a height above the arch, such as hi.z + 20.
ray3f downAt(float x, float y, float z)
{
    ray3f r;
    r.origin[0] = x, r.origin[1] = y, r.origin[2] = z;
    r.direction[0] = 0.0f, r.direction[1] = 0.0f, r.direction[2] = -1.0f;
    return r;
}

// Copies the positions out, so a snapshot stays as it was when the page edits its line later.
// Other fields of a control point play no part in the comparisons.
std::vector<point3<float>> positions(const polyline& line)
{
    std::vector<point3<float>> out;
    for (const auto& cp : line.controlPoints)
        out.push_back(cp.position);
    return out;
}

// Target of the container's delegate: hit() is bound through stubOf, and count shows how often it
// ran.
struct counter {
    void hit() { ++count; }
    int count = 0;
};

// The arch and its bounds are static: built once for the suite and used through a pointer by each
// test, so a test must not change them. Container and page are built afresh per test.
class polylinePage : public frameworkGui::fixture {
protected:
    static void SetUpTestSuite()
    {
        // lo and hi get their values here and nowhere else; overFront() and the plane tests depend
        // on them.
        arch = new editMeshNode;
        viewFixtures::archNode(*arch, 6000, lo, hi);
    }
    static void TearDownTestSuite() { delete arch; }
    void SetUp() override
    {
        // The base set-up comes first, because it initialises the main window to which the
        // container is added.
        frameworkGui::fixture::SetUp();
        container.addChild(&page);
        // The last argument, 5, is the state the manager is switched to below, so the container is
        // in its own state when the test starts.
        container.setMyState(0, 1, 0, 5);
        ASSERT_TRUE(main.addChildWindow(&container));
        app.stateManager->changeNowTo(NUX::ulong32(5));
        ASSERT_TRUE(page.init());
        page.setMeshes({arch});
    }
    // A ray from above onto the front teeth, at a fraction of a 12 mm span.
    ray3f overFront(float fraction) const
    {
        // Fraction 0 lies 6 mm to one side of the middle, 1 lies 6 mm to the other, and 0.3 gives
        // (0.3 - 0.5) * 12 = -2.4 mm.
        const float x = 0.5f * (lo.x + hi.x) + (fraction - 0.5f) * 12.0f;
        // Starting at the lowest z lets a vertex above that level replace it. If none qualifies,
        // the ray goes down at (x, hi.y).
        point3<float> best(x, hi.y, lo.z);
        for (NUX::ulong32 v = 0; v < arch->vn(); ++v) {
            const point3<float>& p = arch->vPos(v);
            // Looks within 0.5 mm of x and 12 mm of the front edge hi.y, and keeps the highest
            // vertex; among equal heights the first one stays.
            if (std::fabs(p.x - x) < 0.5f && p.y > hi.y - 12.0f && p.z > best.z)
                best = p;
        }
        return downAt(best.x, best.y, hi.z + 20.0f);
    }
    // Takes the id without the page's "line_" prefix. The result of the lookup is dereferenced at
    // once, so the id must name an existing button.
    bool enabled(const char* id) { return gui().getButton(std::string("line_") + id)->isEnabled(); }

    static editMeshNode* arch;
    static point3<float> lo, hi;
    // Outlives the page, as the main window's view does.
    GUI::sceneView view;
    // Declared before the page, whose constructor takes its address; members are destroyed in
    // reverse order, so the page goes first.
    gwWizardContainerEditWithPolyline container{&main, "lineBox", nullptr};
    gwEditWithPolyline page{&container, "line"};
};
editMeshNode* polylinePage::arch = nullptr;
point3<float> polylinePage::lo, polylinePage::hi;

} // namespace

TEST_F(polylinePage, initialisationFindsItsWidgets)
{
    EXPECT_TRUE(container.getMissingWidgets().empty());
    EXPECT_TRUE(page.getMissingWidgets().empty());
    for (const char* id : {"gPanel", "gTitle", "gInfo", "gAdd", "gMove", "gRemove", "gUndo", "gRedo", "gClear"})
        EXPECT_NE(gui().getWidget(std::string("line_") + id), nullptr) << id;
    EXPECT_EQ(gui().getLabel("line_gInfo")->getCaption(), u"No point yet: click on a model to add one.");
    EXPECT_FALSE(enabled("gUndo"));
    EXPECT_FALSE(enabled("gRedo"));
    EXPECT_FALSE(enabled("gClear"));
}

TEST_F(polylinePage, everyEditIsUndoneToTheLineItReplacedAndRedone)
{
    // lines[i] is the line after edit i, and lines[0] the empty line at the start. Each successful
    // edit below must push exactly one entry, or the undo and redo loops compare the wrong states.
    std::vector<std::vector<point3<float>>> lines{positions(page.getPolyline())};
    ASSERT_TRUE(page.addPointAt(overFront(0.0f)));
    lines.push_back(positions(page.getPolyline()));
    ASSERT_TRUE(page.addPointAt(overFront(1.0f)));
    lines.push_back(positions(page.getPolyline()));
    // Between the two: smart insertion puts it in the middle.
    ASSERT_TRUE(page.addPointAt(overFront(0.5f)));
    ASSERT_EQ(page.getPointCount(), 3u);
    // Appending would leave the point at fraction 1.0 at index 1 and the new one at 0.5 at index
    // 2, and this check would fail.
    EXPECT_LT(page.getPolyline().controlPoints[1].position.x, page.getPolyline().controlPoints[2].position.x);
    lines.push_back(positions(page.getPolyline()));
    ASSERT_TRUE(page.movePointTo(1, overFront(0.3f)));
    lines.push_back(positions(page.getPolyline()));
    // Guards the loops below: if the move changed nothing, its undo would pass without proving
    // anything.
    EXPECT_NE(lines[4], lines[3]);
    ASSERT_TRUE(page.removePoint(0));
    lines.push_back(positions(page.getPolyline()));
    EXPECT_EQ(page.getPointCount(), 2u);
    EXPECT_EQ(gui().getLabel("line_gInfo")->getCaption(), u"Points: 2");
    // The two refused edits push no entry. Had either recorded a history step, the undo loop would
    // no longer match.
    EXPECT_FALSE(page.removePoint(7));
    EXPECT_FALSE(page.addPointAt(downAt(1000.0f, 1000.0f, 50.0f))) << "a ray past the arch adds nothing";

    // Three additions, one move and one removal give six entries, so i runs from 5 down to 1 and
    // the last undo must restore the empty line.
    for (std::size_t i = lines.size() - 1; i > 0; --i) {
        ASSERT_TRUE(enabled("gUndo")) << i;
        ASSERT_TRUE(gui().click("line_gUndo"));
        EXPECT_EQ(positions(page.getPolyline()), lines[i - 1]) << "undo of edit " << i;
    }
    EXPECT_FALSE(enabled("gUndo"));
    EXPECT_FALSE(page.undo());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ASSERT_TRUE(enabled("gRedo"));
        ASSERT_TRUE(gui().click("line_gRedo"));
        EXPECT_EQ(positions(page.getPolyline()), lines[i]) << "redo of edit " << i;
    }
    EXPECT_FALSE(enabled("gRedo"));

    // Clear is one more step; undo brings the points back.
    ASSERT_TRUE(gui().click("line_gClear"));
    EXPECT_EQ(page.getPointCount(), 0u);
    ASSERT_TRUE(gui().click("line_gUndo"));
    EXPECT_EQ(positions(page.getPolyline()), lines.back());

    // While busy the history does not move.
    app.stateManager->busy = true;
    // The history still holds steps here, so the refusal and the disabled button come from the
    // busy flag alone.
    EXPECT_FALSE(page.undo());
    EXPECT_FALSE(enabled("gUndo"));
    app.stateManager->busy = false;

    // busy is false again, so a disabled undo button now means that onNew() dropped the history
    // along with the points.
    page.onNew();
    EXPECT_EQ(page.getPointCount(), 0u);
    EXPECT_FALSE(enabled("gUndo"));
}

TEST_F(polylinePage, clicksInTheViewAddOrRemoveByTheEditMode)
{
    page.setSceneView(&view);
    page.show();
    ASSERT_TRUE(view.pickCallback);

    // A pick on the arch where the ray from above meets it (inside a face,
    // as a pick through the view lands).
    auto pickAt = [&](float fraction) {
        ray3f r = overFront(fraction);
        // overFront() aims exactly at a vertex; the small shift moves the ray off it.
        r.origin[0] += 0.11f;
        r.origin[1] -= 0.37f;
        point3<float> p;
        unsigned mesh = 0, face = 0;
        // Fills in the point and face a real pick would report. A failed ASSERT here leaves only
        // the lambda, not the test.
        ASSERT_TRUE(page.getModifier().getNewCPPos(0, 0, r, p, mesh, face));
        view.pickedMesh = arch;
        view.pickedPoint = p;
        view.pickedFace = face;
        // The callback gets the view as its argument, so the picked fields must be set before it
        // is invoked.
        view.pickCallback->invoke(SYSTEM::toArgument(&view));
    };
    pickAt(0.2f);
    pickAt(0.8f);
    EXPECT_EQ(page.getPointCount(), 2u);
    ASSERT_TRUE(gui().click("line_gRemove"));
    EXPECT_TRUE(gui().getButton("line_gRemove")->isChecked());
    EXPECT_FALSE(gui().getButton("line_gAdd")->isChecked());
    // The same ray as the first pick lands on that point again and removes it, leaving the one at
    // 0.8. The next pick at 0.5 is about 3.6 mm away from it.
    pickAt(0.2f);
    ASSERT_EQ(page.getPointCount(), 1u);
    pickAt(0.5f); // no point there: nothing removed
    EXPECT_EQ(page.getPointCount(), 1u);
    ASSERT_TRUE(gui().click("line_gAdd"));
    pickAt(0.5f);
    EXPECT_EQ(page.getPointCount(), 2u);

    // A pick on a mesh the page does not edit adds nothing.
    editMeshNode other;
    // pickedPoint and pickedFace still describe the last valid hit, so the foreign mesh is the
    // only reason to refuse.
    view.pickedMesh = &other;
    view.pickCallback->invoke(SYSTEM::toArgument(&view));
    EXPECT_EQ(page.getPointCount(), 2u);
    page.setSceneView(nullptr);
    page.onNext(nullptr);
    EXPECT_FALSE(view.pickCallback);
}

TEST_F(polylinePage, theContainerRunsItsDelegateBeforeNext)
{
    counter c;
    SYSTEM::sharedPointer<SYSTEM::delegate> after(new SYSTEM::delegate(&c, SYSTEM::stubOf<&counter::hit>));
    container.setNextState(after, 9);
    container.setCancelState(3);
    EXPECT_EQ(container.getNextState(), 9u);
    EXPECT_EQ(container.getCancelState(), 3u);
    // One reference is held by the test and one by the container.
    EXPECT_EQ(after.getReferenceCount(), 2);
    ASSERT_TRUE(gui().click("lineBox_gNext"));
    EXPECT_EQ(c.count, 1);
    // The delegate has already run during the click, but the state change is only a request until
    // the main window's update carries it out.
    frame();
    EXPECT_EQ(app.stateManager->currentState.cV(), 9u);
    // The plain form keeps a delegate that does nothing.
    container.setNextState(4);
    EXPECT_EQ(after.getReferenceCount(), 1);
    // The replacement is not null, so it can be run without a check; the counter stays at 1
    // because the old delegate was released.
    ASSERT_TRUE(container.getRunAfterNext());
    container.runAfterNextDelegate();
    EXPECT_EQ(c.count, 1);
}

TEST_F(polylinePage, theTwoDimensionalPageKeepsItsPointsInItsPlane)
{
    gwWizardContainer2DEditWithPolyline box2d(&main, "plane2dBox", nullptr);
    gw2DEditWithPolyline page2d(&box2d, "plane2d");
    box2d.addChild(&page2d);
    box2d.setMyState(0, 1, 0, 6);
    ASSERT_TRUE(main.addChildWindow(&box2d));
    ASSERT_TRUE(page2d.init());
    EXPECT_TRUE(page2d.getMissingWidgets().empty());

    const MATH::axisAlignedBox3<float> box(lo, hi);
    EXPECT_FALSE(page2d.setPlane(MATH::plane3<float>({0, 0, 0}, 0.0f), box)) << "a zero normal is no plane";
    // The plane is tilted, so the points' z must follow their y: 2 mm off the centre in y, the
    // plane lies 0.3 * 2 = 0.6 mm below the centre.
    const auto plane = MATH::plane3<float>::fromPointNormal(box.getCenter(), {0.0f, 0.3f, 1.0f});
    ASSERT_TRUE(page2d.setPlane(plane, box));
    for (float f : {0.0f, 1.0f, 0.5f}) {
        const point3<float> c = box.getCenter() + point3<float>((f - 0.5f) * 20.0f, 2.0f, 0.0f);
        ASSERT_TRUE(page2d.addPointAt(downAt(c.x, c.y, hi.z + 40.0f)));
    }
    EXPECT_EQ(page2d.getPointCount(), 3u);
    EXPECT_TRUE(page2d.selection.isOnPlane(page2d.getPolyline(), 1e-3f));
    ASSERT_TRUE(page2d.undo());
    EXPECT_EQ(page2d.getPointCount(), 2u);
    box2d.setNextState(12);
    EXPECT_EQ(box2d.getMyNextState(), 12u);
}

TEST_F(polylinePage, aPageDestroyedBeforeItsViewLeavesNothingBehindInIt)
{
    GUI::sceneView other;
    // The view's root may have nodes of its own, so the count is compared with this starting value
    // and not with zero.
    const int rootSlaves = other.root().getSlavesCount();
    {
        // The inner block destroys the page while the view still exists. The page is neither added
        // to the container nor initialised, yet takes a plane and a point.
        gw2DEditWithPolyline gone(&container, "goneLine");
        gone.setSceneView(&other);
        gone.show();
        ASSERT_TRUE(gone.setPlane(MATH::plane3<float>({0, 0, 1}, 0.0f), MATH::axisAlignedBox3<float>(lo, hi)));
        ASSERT_TRUE(gone.addPointAt(downAt(0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 50.0f)));
        // Shows that callback and nodes were really there; otherwise the checks after the block
        // would prove nothing.
        EXPECT_TRUE(other.pickCallback);
        EXPECT_GT(other.root().getSlavesCount(), rootSlaves);
    }
    EXPECT_FALSE(other.pickCallback);
    EXPECT_EQ(other.root().getSlavesCount(), rootSlaves);
}

TEST_F(polylinePage, thePageDrawnTakesTheSharedViewsInput)
{
    page.setSceneView(&view);
    page.draw();
    ASSERT_TRUE(view.pickCallback);
    // Kept to tell later whose callback the view holds, not merely that it has one.
    const auto mine = view.pickCallback;
    {
        gwEditWithPolyline other(&container, "otherLine");
        other.setSceneView(&view);
        other.draw();
        EXPECT_FALSE(view.pickCallback == mine) << "the page drawn last has the clicks";
        // Drawing this page again takes the input back, so the other page is destroyed while it
        // does not own the callback.
        page.draw();
        EXPECT_TRUE(view.pickCallback == mine);
    }
    // The other page went without taking this page's input with it.
    EXPECT_TRUE(view.pickCallback == mine);
}
