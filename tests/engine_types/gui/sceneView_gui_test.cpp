// The scene view's pointer handling without a display: drags raised on its
// canvas turn the view, the wheel zooms within bounds, right drags reach the
// attached manipulator, and unbinding gives the canvas back.
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/manipulator/manipulator.h"

#include <gtest/gtest.h>

using namespace NUX;
using namespace NUX::GUI;
namespace INPUT = NUX::SYSTEM::INPUT;

namespace {
inputEvent pointer(float x, float y, int button, int wheel = 0)
{
    inputEvent e;
    e.x = x;
    e.y = y;
    e.button = button;
    e.wheel = wheel;
    return e;
}

struct dragSpy : MESH::EDITING::MANIPULATOR::manipulator {
    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    void onMouseDragEnter(int, int, MESH::EDITING::ray3f&) override
    {
        ++enters;
        dragging = true;
    }
    void onMouseDrag(int, int, MESH::EDITING::ray3f&) override { ++drags; }
    void onMouseDragLeave(int, int, MESH::EDITING::ray3f&) override { ++leaves; }
    int enters = 0, drags = 0, leaves = 0;
};
} // namespace

TEST(sceneView, pointerEventsTurnZoomAndReachTheManipulator)
{
    guiController gui;
    canvas view(&gui);
    view.setSize(300, 200);
    sceneView scene;
    ASSERT_FALSE(scene.bind(nullptr));
    ASSERT_TRUE(scene.bind(&view));
    EXPECT_TRUE(view.hasRenderHook());
    scene.frame({0, 0, 0}, 10.0f);
    const float yaw = scene.yaw, pitch = scene.pitch, distance = scene.distance;

    inputEvent e = pointer(100, 100, 0);
    view.raiseEvent(INPUT::MOUSE_DRAG_ENTER, e);
    e = pointer(150, 80, 0);
    view.raiseEvent(INPUT::MOUSE_DRAG, e);
    view.raiseEvent(INPUT::MOUSE_DRAG_LEAVE, e);
    EXPECT_NEAR(scene.yaw - yaw, 0.5f, 1e-5f);
    EXPECT_NEAR(scene.pitch - pitch, -0.2f, 1e-5f);

    e = pointer(0, 0, -1, 3);
    view.raiseEvent(INPUT::MOUSE_WHEEL, e);
    EXPECT_LT(scene.distance, distance);
    for (int i = 0; i < 100; ++i)
        view.raiseEvent(INPUT::MOUSE_WHEEL, e);
    EXPECT_NEAR(scene.distance, 2.0f, 1e-4f); // no closer than a fifth of the radius

    // Right drags go to the manipulator, and do not turn the view.
    dragSpy spy;
    spy.viewport().width = 300;
    spy.viewport().height = 200;
    scene.setManipulator(&spy);
    const float turned = scene.yaw;
    e = pointer(10, 10, 1);
    view.raiseEvent(INPUT::MOUSE_DRAG_ENTER, e);
    e = pointer(40, 10, 1);
    view.raiseEvent(INPUT::MOUSE_DRAG, e);
    view.raiseEvent(INPUT::MOUSE_DRAG_LEAVE, e);
    EXPECT_EQ(spy.enters, 1);
    EXPECT_EQ(spy.drags, 1);
    EXPECT_EQ(spy.leaves, 1);
    EXPECT_EQ(scene.yaw, turned);

    // Nothing was drawn: nothing to pick.
    EXPECT_FALSE(scene.pickAt(150, 100));
    scene.unbind();
    EXPECT_FALSE(view.hasRenderHook());
    e = pointer(100, 100, 0);
    view.raiseEvent(INPUT::MOUSE_DRAG_ENTER, e);
    e = pointer(200, 100, 0);
    view.raiseEvent(INPUT::MOUSE_DRAG, e);
    EXPECT_EQ(scene.yaw, turned);
}

// The orbit about another vertical: the same yaw and pitch look at the scene
// from the same side relative to that vertical (as about +z with the frame
// turned onto it), lookFrom puts the eye where it is asked, and the eye's
// elevation over the vertical is the pitch.
TEST(sceneView, theOrbitFollowsItsVertical)
{
    using p3 = MATH::point3<float>;
    struct row {
        const char* name;
        p3 vertical;
        p3 eyeAtRest; // yaw 0, pitch 0: the image of -y
    };
    const row rows[] = {
        {"+z", {0, 0, 1}, {0, -1, 0}},
        {"+y (the jaw frame)", {0, 1, 0}, {0, 0, 1}},
        {"-y", {0, -1, 0}, {0, 0, -1}},
        {"-z", {0, 0, -1}, {0, 1, 0}},
        {"tilted", p3(0.3f, 0.2f, 0.9f).normalized(), {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sceneView view;
        view.vertical = r.vertical;
        view.yaw = 0.0f, view.pitch = 0.0f;
        const p3 rest = view.eyeDirection();
        EXPECT_NEAR(rest.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(rest.dot(r.vertical), 0.0f, 1e-5f) << "pitch 0 lies across the vertical";
        if (r.eyeAtRest.lengthSquared() > 0.0f) {
            EXPECT_LT((rest - r.eyeAtRest).length(), 1e-5f);
        }
        view.pitch = 0.9f;
        EXPECT_NEAR(view.eyeDirection().dot(r.vertical), std::sin(0.9f), 1e-5f);
        for (const p3 d : {p3(1, 0, 0), p3(0.2f, -0.7f, 0.4f), p3(-0.5f, 0.5f, -0.5f), r.vertical * -1.0f + p3(0.3f, 0.1f, 0.2f)}) {
            view.lookFrom(d);
            EXPECT_LT((view.eyeDirection() - d.normalized()).length(), 1e-4f) << d.x << " " << d.y << " " << d.z;
        }
        // Straight along the vertical the eye stops just short of it.
        view.lookFrom(r.vertical);
        EXPECT_GT(view.eyeDirection().dot(r.vertical), 0.9999f);
        EXPECT_LT(view.pitch, 1.5708f);
    }
}
