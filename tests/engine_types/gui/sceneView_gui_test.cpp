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
