#include "engine_types/scene/cameraNodes.h"
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/system/delegateStub.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NUX;
using namespace NUX::RENDERING;
using P3 = MATH::point3<float>;

namespace {

struct viewFixture {
    recordingRenderer renderer;
    renderingContext context{&renderer};
    RENDERSTATE::viewportstate viewport;
    viewFixture(int w, int h)
    {
        context.viewportWidth = w;
        context.viewportHeight = h;
        viewport.width = w;
        viewport.height = h;
        renderer.setViewportState(viewport);
    }
};

// Where `world` lands in pixels through the camera.
P3 project(viewFixture& f, const cameraState& camera, const P3& world)
{
    f.renderer.setCameraState(camera);
    P3 s{-1, -1, -1};
    EXPECT_TRUE(f.renderer.project(world, s));
    return s;
}

void expectNear(const P3& a, const P3& b, float tol = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct counter {
    int calls = 0;
    void hit() { ++calls; }
};

} // namespace

TEST(cameras, perspectiveTakesItsAspectFromTheContext)
{
    viewFixture f(800, 400);
    cameraState camera;
    camera.initProjectionMatrix(true, 90.0f, 0.0f, 1.0f, 100.0f);
    camera.update(&f.context, nullptr);
    const MATH::matrix4<float>& p = camera.proj().cV();
    EXPECT_NEAR(p(1, 1), 1.0f, 1e-6f);     // 1 / tan(45 degrees)
    EXPECT_NEAR(p(0, 0), 0.5f, 1e-6f);     // divided by the 2:1 aspect
    // Near and far planes map to depth 0 and 1; the eye looks along +z.
    expectNear(project(f, camera, {0, 0, 1}), {400, 200, 0});
    expectNear(project(f, camera, {0, 0, 100}), {400, 200, 1});
    // A point at 45 degrees up reaches the top edge.
    expectNear(project(f, camera, {0, 10, 10}), {400, 0, project(f, camera, {0, 0, 10}).z});
    P3 behind;
    f.renderer.setCameraState(camera);
    EXPECT_FALSE(f.renderer.project({0, 0, -5}, behind));

    // A resized viewport changes the projection at the next update.
    f.context.viewportWidth = 400;
    camera.update(&f.context, nullptr);
    EXPECT_NEAR(camera.proj().cV()(0, 0), 1.0f, 1e-6f);
}

TEST(cameras, explicitAspectOrthographicAndInvalidVolumes)
{
    viewFixture f(300, 300);
    cameraState camera;
    camera.initProjectionMatrix(true, 90.0f, 4.0f, 1.0f, 100.0f);
    camera.update(&f.context, nullptr);
    EXPECT_NEAR(camera.proj().cV()(0, 0), 0.25f, 1e-6f); // the given aspect holds

    camera.initProjectionMatrix(false, 10.0f, 0.0f, 0.0f, 50.0f);
    camera.update(&f.context, nullptr);
    // Orthographic: a point 5 up is at the top edge at every depth.
    expectNear(project(f, camera, {0, 5, 1}), {150, 0, 0.02f});
    expectNear(project(f, camera, {0, 5, 40}), {150, 0, 0.8f});

    const MATH::matrix4<float> kept = camera.proj().cV();
    camera.initProjectionMatrix(true, 45.0f, 1.0f, 10.0f, 10.0f);  // empty depth range
    camera.initProjectionMatrix(true, 45.0f, 1.0f, 0.0f, 10.0f);   // perspective from the eye
    camera.initProjectionMatrix(true, 0.0f, 1.0f, 1.0f, 10.0f);    // no field of view
    EXPECT_EQ(camera.proj().cV(), kept);
    EXPECT_FALSE(camera.perspective);
}

TEST(cameras, viewMatrixAndPickRay)
{
    viewFixture f(200, 100);
    cameraState camera;
    camera.initProjectionMatrix(true, 60.0f, 0.0f, 0.5f, 100.0f);
    camera.update(&f.context, nullptr);
    camera.initViewMatrix(MATH::matrix4<float>::getLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
    expectNear(camera.placement.world().cV().getTranslation(), {0, 0, -10});
    f.renderer.setCameraState(camera);
    P3 origin, direction;
    ASSERT_TRUE(f.renderer.pickRay(100, 50, origin, direction));
    expectNear(direction, {0, 0, 1});
    expectNear(origin, {0, 0, -9.5f});
    // Round trip of a pixel through unproject and project.
    P3 world, back;
    ASSERT_TRUE(f.renderer.unproject({37, 81, 0.5f}, world));
    ASSERT_TRUE(f.renderer.project(world, back));
    expectNear(back, {37, 81, 0.5f}, 1e-2f);
}

TEST(cameras, trackballRotatesPansZoomsAndResets)
{
    viewFixture f(400, 400);
    CAM::trackballNode ball(nullptr, nullptr, &f.context);
    ball.update(&f.context, nullptr);
    // The centre of rotation sits in the middle of the view.
    expectNear(project(f, ball, {0, 0, 0}), {200, 200, project(f, ball, {0, 0, 0}).z});

    // A horizontal drag to the right turns the scene about the vertical
    // axis like a ball under the hand: the side facing the eye follows the
    // pointer to the right, a point on the +x side goes away from the eye.
    const float before = project(f, ball, {1, 0, 0}).z;
    ball.beginRotation(200, 200);
    ball.dragTo(260, 200);
    ball.endDrag();
    ball.update(&f.context, nullptr);
    const P3 turned = project(f, ball, {1, 0, 0});
    EXPECT_GT(turned.z, before);
    EXPECT_NEAR(turned.y, 200.0f, 1e-2f);
    EXPECT_GT(project(f, ball, {0, 0, -1}).x, 200.5f);
    // A rotation keeps the centre in place.
    expectNear(project(f, ball, {0, 0, 0}), {200, 200, project(f, ball, {0, 0, 0}).z});

    // Constrained to the model's z axis, a vertical drag turns nothing.
    ball.reset();
    ball.setRotationType(CAM::trackballNode::TRACKBALL_ROTATION_AXIS, {0, 0, 1});
    ball.beginRotation(200, 120);
    ball.dragTo(200, 60);
    EXPECT_EQ(ball.rotation.cV(), MATH::matrix4<float>(true));

    // Panning moves the centre with the pointer; resetTranslationVector undoes it.
    ball.beginPan(200, 200);
    ball.dragTo(250, 200);
    ball.endDrag();
    EXPECT_NEAR(project(f, ball, {0, 0, 0}).x, 250.0f, 0.5f);
    ball.resetTranslationVector();
    EXPECT_NEAR(project(f, ball, {0, 0, 0}).x, 200.0f, 1e-3f);

    // Zooming in spreads points apart.
    const float spread = project(f, ball, {1, 0, 0}).x - 200.0f;
    ball.setScaleFactor(2.0f);
    EXPECT_GT(project(f, ball, {1, 0, 0}).x - 200.0f, spread * 1.5f);
    ball.setScaleFactor(-1.0f); // ignored
    EXPECT_EQ(ball.scaleFactor.cV(), 2.0f);
    ball.reset();
    EXPECT_NEAR(project(f, ball, {1, 0, 0}).x - 200.0f, spread, 1e-3f);
}

TEST(cameras, switchingTrackballFlagsNotifiesListeners)
{
    CAM::trackballNode ball(nullptr, nullptr, nullptr);
    counter c;
    SYSTEM::sharedPointer<SYSTEM::delegate> d(new SYSTEM::delegate(&c, SYSTEM::stubOf<&counter::hit>));
    ball.showAxes.registerEventOnChangeValue(d);
    ball.showSphere.registerEventOnChangeValue(d);
    ball.showAxes = false;
    ball.showSphere = false;
    EXPECT_EQ(c.calls, 2);
}

TEST(cameras, freeAndFirstPersonCameras)
{
    CAM::freeCamNode cam;
    cam.rotate(90.0f, 0.0f); // now looking along +x
    cam.translate(0.0f, 0.0f, 2.0f);
    expectNear(cam.position, {2, 0, 0});
    cam.rotate(0.0f, 200.0f);
    EXPECT_EQ(cam.pitch.cV(), 89.0f);
    CAM::freeCamNode copy(cam);
    expectNear(copy.position, cam.position);
    EXPECT_EQ(copy.yaw.cV(), cam.yaw.cV());
    EXPECT_EQ(copy.view().cV(), cam.view().cV());

    CAM::firstPersonCamNode walker;
    walker.rotate(0.0f, 45.0f); // looking up
    walker.translate(0.0f, 0.0f, 1.0f);
    expectNear(walker.position, {0, 0, 1}); // stays on the ground
    walker.moveForward = true;
    walker.update(nullptr, nullptr);
    expectNear(walker.position, {0, 0, 2});
    EXPECT_NEAR(walker.walked.y, 2.0f, 1e-5f);
}
