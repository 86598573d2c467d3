// Manipulators: projection, unprojection and pick rays through their own view
// states, the move / rotate / scale drags of the global manipulator through
// the pointer-event path, the arrow drag, and pose exchange.
#include "engine_types/mesh/manipulator/manipulator.h"

#include "engine_types/system/delegateStub.h"
#include "tests/engine_types/mesh/manipulator/viewFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace NUX;
using namespace NUX::MESH::EDITING;
using namespace NUX::MESH::EDITING::MANIPULATOR;
using SYSTEM::INPUT::inputEvent;
namespace IN = SYSTEM::INPUT;

namespace {

// Opens the protected projection steps to the tests.
template <typename M>
struct probe : M {
    using M::projectPoint;
    using M::unProjectPoint;
    void pickRay(int x, int y, point3f& o, point3f& d)
    {
        this->manipPickRay(x, y, this->viewport(), this->camera(), this->viewTransform(), o, d);
    }
    // Window position (bottom-left origin) of a world point, as a main-loop
    // event position (top-left origin).
    inputEvent eventAt(const point3f& world, std::int32_t type)
    {
        point3f s;
        this->projectPoint(world, s);
        return viewFixtures::pointerAt(s.x, float(this->viewport().height.cV()) - s.y, type);
    }
};

void identityView(manipulator& m, int w, int h)
{
    m.camera().initProjectionMatrix(matrix4f(true));
    m.camera().initViewMatrix(matrix4f(true));
    m.viewTransform().worldMatrix = matrix4f(true);
    m.viewport().width = w;
    m.viewport().height = h;
}

void expectNear(const point3f& a, const point3f& b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(manipulator, projectsAndUnprojectsThroughItsOwnStates)
{
    probe<manipulator> m;
    identityView(m, 200, 100);
    point3f s, w;
    m.projectPoint({0, 0, 0}, s);
    expectNear(s, {100, 50, 0.5f}, 1e-6f);
    m.unProjectPoint({100, 50, 0.5f}, w);
    expectNear(w, {0, 0, 0}, 1e-6f);
    // y grows upwards: no flip.
    m.projectPoint({0.5f, 0.5f, 0}, s);
    expectNear(s, {150, 75, 0.5f}, 1e-5f);

    // A projection whose w is 0 is not divided.
    matrix4f flat(true);
    flat(3, 3) = 0.0f;
    m.camera().initProjectionMatrix(flat);
    m.projectPoint({1, 1, 0}, s);
    expectNear(s, {200, 100, 0.5f}, 1e-6f);

    // Round trip through a perspective view and a placed world.
    probe<manipulator> p;
    viewFixtures::setView(p, {10, -80, 30}, {0, 0, 0}, {0, 0, 1}, 300);
    p.viewTransform().worldMatrix = matrix4f::translation({1, 2, 3});
    for (const point3f q : {point3f(0, 0, 0), point3f(5, -3, 2), point3f(-7, 4, -1)}) {
        p.projectPoint(q, s);
        p.unProjectPoint(s, w);
        expectNear(w, q, 1e-3f);
    }
}

TEST(manipulator, pickRaysStartOnTheNearSideAndAreUnit)
{
    probe<manipulator> m;
    identityView(m, 200, 100);
    point3f o, d;
    m.pickRay(100, 50, o, d);
    expectNear(o, {0, 0, -1}, 1e-6f);
    expectNear(d, {0, 0, 1}, 1e-6f);

    probe<manipulator> p;
    const point3f eye(0, -100, 0);
    viewFixtures::setView(p, eye, {0, 0, 0}, {0, 0, 1}, 256);
    for (auto [x, y] : {std::pair{128, 128}, {0, 0}, {255, 17}}) {
        p.pickRay(x, y, o, d);
        EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
        // The ray lies on the line of sight through the pixel: it passes
        // the eye, and its points project back onto the pixel.
        const point3f toEye = eye - o;
        EXPECT_LT((toEye - d * toEye.dot(d)).length(), 1e-2f);
        point3f s;
        p.projectPoint(o + d * 50.0f, s);
        EXPECT_NEAR(s.x, float(x), 1e-2f);
        EXPECT_NEAR(s.y, float(y), 1e-2f);
    }
    // Through the centre: along the view axis.
    p.pickRay(128, 128, o, d);
    expectNear(d, {0, 1, 0}, 1e-2f);
}

TEST(manipulator, typeMaskAndWidgets)
{
    manipulator base;
    globalManipulator global;
    standardManipulator standard;
    arrowManipulator arrow;
    EXPECT_EQ(base.getManipType(), u"MANIPULATOR_BASE_CLASS");
    for (const manipulator* m : {static_cast<const manipulator*>(&global), static_cast<const manipulator*>(&standard),
                                 static_cast<const manipulator*>(&arrow)})
        EXPECT_EQ(m->getManipType(), base.getManipType());
    base.mask.setMask(0x15);
    EXPECT_EQ(base.getManipWithMask(), 0x15);
    manipulatorWidget w;
    base.addManipulatorWidget(&w);
    base.addManipulatorWidget(&w);
    base.addManipulatorWidget(nullptr);
    EXPECT_EQ(base.widgets.size(), 1u);

    globalManipulatorArrow a;
    EXPECT_EQ(a.getBody(), &a.geometry());
    EXPECT_EQ(a.getHead(), &a.auxGeometry());
    EXPECT_GT(a.getHead()->fn(), 0u);
    globalManipulatorArrow copy(a);
    EXPECT_EQ(copy.getBody(), &copy.geometry()); // its own nodes, not the source's
    EXPECT_EQ(copy.getBody()->fn(), a.getBody()->fn());

    hitPoint h(&a, 7, {1, 2, 3}, 2);
    hitPoint g;
    g = h;
    g = std::as_const(g);
    EXPECT_EQ(g.node, &a);
    EXPECT_EQ(g.face, 7);
    EXPECT_EQ(g.widget, 2);
    EXPECT_EQ(g.position, (point3f(1, 2, 3)));
}

TEST(manipulator, closestPointOfALineToARay)
{
    manipulatorWidget w;
    ray3f ray;
    ray.origin[0] = 3.0f;
    ray.origin[1] = -10.0f;
    ray.origin[2] = 1.0f;
    ray.direction[0] = 0.0f;
    ray.direction[1] = 1.0f;
    ray.direction[2] = 0.0f;
    point3f p;
    ASSERT_TRUE(w.closestPointToRay(MATH::line3<float>({0, 0, 0}, {2, 0, 0}), ray, p));
    expectNear(p, {3, 0, 0}, 1e-5f);
    float t = 0;
    ASSERT_TRUE(w.closestPointToRay(MATH::line3<float>({0, 0, 0}, {2, 0, 0}), ray, t));
    EXPECT_NEAR(t, 1.5f, 1e-5f);
    // Parallel: no single closest point.
    EXPECT_FALSE(w.closestPointToRay(MATH::line3<float>({0, 0, 0}, {0, 5, 0}), ray, p));
}

namespace {
struct dragCounter {
    void changed(manipulator*) { ++changes; }
    void ended(manipulator*) { ++ends; }
    int changes = 0, ends = 0;
};

// A global manipulator at the origin, 10 units, seen from the front (-y).
struct globalDrag : ::testing::Test {
    void SetUp() override
    {
        viewFixtures::setView(m, {0, -100, 0}, {0, 0, 0}, {0, 0, 1}, 400);
        m.changeCallback = SYSTEM::sharedPointer<SYSTEM::delegate>(
            new SYSTEM::delegate(&counter, SYSTEM::stubOf<&dragCounter::changed>));
        m.endCallback = SYSTEM::sharedPointer<SYSTEM::delegate>(
            new SYSTEM::delegate(&counter, SYSTEM::stubOf<&dragCounter::ended>));
    }
    void drag(const point3f& from, const point3f& to)
    {
        m.onMouseDragEnter(m.eventAt(from, IN::MOUSE_DRAG_ENTER));
        for (int i = 1; i <= 4; ++i)
            m.onMouseDrag(m.eventAt(from + (to - from) * (float(i) / 4.0f), IN::MOUSE_DRAG));
        m.onMouseDragLeave(m.eventAt(to, IN::MOUSE_DRAG_LEAVE));
    }
    probe<standardManipulator> m;
    dragCounter counter;
};
} // namespace

TEST_F(globalDrag, dragOnAnArrowTranslatesAlongItsAxis)
{
    // Pointer positions are whole pixels (0.18 units here).
    drag({6, 0, 0}, {9, 0, 0});
    expectNear(m.getCurrentMatrix().getTranslation(), {3, 0, 0}, 0.2f);
    expectNear(m.currentPivot(), m.getCurrentMatrix().getTranslation(), 1e-5f);
    EXPECT_EQ(counter.changes, 4);
    EXPECT_EQ(counter.ends, 1);
    EXPECT_FALSE(m.dragging.cV());

    // Pointer motion off the axis moves only along it.
    m.reset();
    drag({0, 0, 6}, {4, 0, 8});
    expectNear(m.getCurrentMatrix().getTranslation(), {0, 0, 2}, 0.2f);

    // A drag that starts on nothing changes nothing.
    m.reset();
    counter = {};
    drag({30, 0, 30}, {35, 0, 30});
    EXPECT_EQ(m.getCurrentMatrix(), matrix4f(true));
    EXPECT_EQ(counter.changes, 0);
    // Nor does a disabled handle.
    m.enableXTranslation(false);
    drag({6, 0, 0}, {9, 0, 0});
    EXPECT_EQ(m.getCurrentMatrix(), matrix4f(true));
}

TEST_F(globalDrag, dragOnARingRotatesAboutItsAxis)
{
    // The y ring lies in the x-z plane, facing the camera; radius 8. A
    // quarter turn from 45 degrees to 135 takes x to z.
    const float r = 8.0f * std::sqrt(0.5f);
    drag({r, 0, r}, {-r, 0, r});
    expectNear(m.currentAxis(0), {0, 0, 1}, 0.02f);
    expectNear(m.currentAxis(1), {0, 1, 0}, 0.02f);
    expectNear(m.currentPivot(), {0, 0, 0}, 1e-3f);

    globalManipulatorState s;
    m.getState(s);
    ASSERT_EQ(s.current.size(), 4u);
    expectNear(s.current[1], {0, 0, 1}, 0.02f);
    // The pose read back from the state is the pose.
    matrix4f pose;
    ASSERT_TRUE(poseFromState(s, pose));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(pose.m[i], m.getCurrentMatrix().m[i], 1e-4f);
}

TEST_F(globalDrag, theCentreBoxScalesUniformly)
{
    // Large handles: the box reaches 3.2 units from the pivot.
    m.size = 40.0f;
    m.init();
    m.displayFreeScaling(true);
    drag({2.0f, 0, 2.0f}, {4.0f, 0, 4.0f});
    const float f = m.getCurrentMatrix().getAxis(0).length();
    EXPECT_NEAR(f, 2.0f, 0.15f);
    EXPECT_NEAR(m.getCurrentMatrix().getAxis(2).length(), f, 1e-4f);
}

TEST(globalManipulator, aQuaternionRotatesLikeTheSameMatrix)
{
    // A quarter turn about z given both ways ends in the same pose.
    standardManipulator byMatrix, byQuaternion;
    for (auto* m : {&byMatrix, &byQuaternion}) {
        m->setPivot({1, 2, 0});
        m->translateManip({0.5f, 0, 0});
    }
    byMatrix.rotateManip(matrix4f::rotation({0, 0, 1}, 3.14159265f / 2));
    const auto q = NUX::MATH::quaternion<float>::align({1, 0, 0}, {0, 1, 0});
    byQuaternion.rotate(q);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(byQuaternion.getCurrentMatrix().m[i], byMatrix.getCurrentMatrix().m[i], 1e-5f);
}

TEST(globalManipulator, statesAndPoseOperations)
{
    standardManipulator m;
    m.setPivot({1, 1, 1});
    m.translateManip({2, 0, 0});
    m.rotateManip(matrix4f::rotation({0, 0, 1}, 3.14159265f / 2));
    // Rotation is about the moved pivot: it stays put.
    expectNear(m.currentPivot(), {3, 1, 1}, 1e-5f);
    m.scaleManip({-1, 1, 1}); // refused
    m.scaleManip({2, 2, 2});
    expectNear(m.currentPivot(), {3, 1, 1}, 1e-4f);

    globalManipulatorState s;
    m.getState(s);
    standardManipulator other;
    ASSERT_TRUE(other.setState(s));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(other.getCurrentMatrix().m[i], m.getCurrentMatrix().m[i], 1e-4f);
    expectNear(other.getPivot(), {1, 1, 1}, 0.0f);

    // Too few points, or a flat frame: refused, pose kept.
    globalManipulatorState bad = s;
    bad.current.pop_back();
    EXPECT_FALSE(other.setState(bad));
    bad = s;
    bad.reference[3] = bad.reference[0];
    EXPECT_FALSE(other.setState(bad));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(other.getCurrentMatrix().m[i], m.getCurrentMatrix().m[i], 1e-4f);

    // A copy is independent and has handles of its own.
    standardManipulator copy(m);
    copy.reset();
    EXPECT_NE(m.getCurrentMatrix(), matrix4f(true));
    ASSERT_EQ(copy.widgets.size(), m.widgets.size());
    for (std::size_t i = 0; i < copy.widgets.size(); ++i)
        EXPECT_NE(copy.widgets[i], m.widgets[i]);
}

TEST(arrowManipulator, dragsAlongItsLine)
{
    probe<arrowManipulator> a;
    a.init({0, 0, 0}, {0, 0, 10}, 0.3f);
    viewFixtures::setView(a, {0, -60, 5}, {0, 0, 5}, {0, 0, 1}, 300);
    a.onMouseDragEnter(a.eventAt({0, 0, 5}, IN::MOUSE_DRAG_ENTER));
    a.onMouseDrag(a.eventAt({3, 0, 8}, IN::MOUSE_DRAG));
    a.onMouseDragLeave(a.eventAt({3, 0, 8}, IN::MOUSE_DRAG_LEAVE));
    expectNear(a.position.cV(), {0, 0, 3}, 0.05f);
    // Missing the arrow moves nothing.
    a.onMouseDragEnter(a.eventAt({6, 0, 5}, IN::MOUSE_DRAG_ENTER));
    a.onMouseDrag(a.eventAt({6, 0, 9}, IN::MOUSE_DRAG));
    expectNear(a.position.cV(), {0, 0, 3}, 0.05f);
}
