/*
 * Checks that pushing states onto a rendering context's stacks changes what the renderer currently
 * holds, and that popping brings the earlier state back. States go through the context's
 * transform, camera and render-state stacks, and the result is read from the recording renderer's
 * getters or its log. The last test leaves the stacks aside and checks how state objects behave
 * when copied and self-assigned.
 */
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"

#include <gtest/gtest.h>
#include <utility>

using namespace NUX;
using namespace NUX::RENDERING;
using RS = RENDERSTATE::renderstate;

namespace {
// The renderer is declared first because the context is built from its address. Members are
// destroyed in reverse order, so the context also goes before the renderer it points to.
struct fixture {
    recordingRenderer renderer;
    renderingContext context{&renderer};
};
MATH::matrix4<float> moved(float x) { return MATH::matrix4<float>::translation({x, 0.0f, 0.0f}); }
} // namespace

TEST(renderStacks, transformPushComposesAndPopRestores)
{
    fixture f;
    transformStack& stack = *f.context.pTransformStack;
    transformState a, b;
    a.initWorldMatrix(moved(1.0f));
    b.initWorldMatrix(moved(2.0f));
    stack.pushTransformState(a, true);
    // The second push composes with the first instead of replacing it: translations of 1 and 2
    // along x give 3. One pop must leave 1 and the next the identity.
    stack.pushTransformState(b, true);
    EXPECT_EQ(f.renderer.getCurrentTransformState().getTranslation(), MATH::point3<float>(3.0f, 0.0f, 0.0f));
    EXPECT_TRUE(stack.popTransformState(true));
    EXPECT_EQ(f.renderer.getCurrentTransformState(), moved(1.0f));
    EXPECT_TRUE(stack.popTransformState(true));
    EXPECT_EQ(f.renderer.getCurrentTransformState(), MATH::matrix4<float>(true));
    // Two pushes have been matched by two pops, so a third finds nothing and reports false.
    EXPECT_FALSE(stack.popTransformState(true));
}

TEST(renderStacks, cameraPushAndPopRestoreThePreviousCamera)
{
    fixture f;
    cameraState outer, inner;
    outer.text = u"outer";
    inner.text = u"inner";
    outer.initViewMatrix(moved(5.0f));
    // The stack is handed addresses of locals, so both cameras are kept alive until the pops below
    // are done.
    f.context.pCameraStack->pushCameraState(&outer, true);
    f.context.pCameraStack->pushCameraState(&inner, true);
    EXPECT_EQ(f.renderer.getCurrentCameraState()->text, u"inner");
    EXPECT_TRUE(f.context.pCameraStack->popCameraState(true));
    EXPECT_EQ(f.renderer.getCurrentCameraState()->text, u"outer");
    // The text alone would not show that the matrices came back, so the view translation of 5 is
    // compared too.
    EXPECT_EQ(f.renderer.getCurrentCameraState()->view().cV(), moved(5.0f));
    EXPECT_TRUE(f.context.pCameraStack->popCameraState(true));
    EXPECT_FALSE(f.context.pCameraStack->popCameraState(true));
}

TEST(renderStacks, everyRenderStateKindIsRestoredOnPop)
{
    fixture f;
    RENDERSTATE::renderStateStack& stack = *f.context.pRenderStateStack;

    // The two depth states differ in both the enabled flag and the compare function, so a pop that
    // restored only one of them would show. The outer state stays pushed when the test ends.
    RENDERSTATE::zbufferstate depthOuter(true, RENDERSTATE::CMP_LEQUAL, true, false);
    RENDERSTATE::zbufferstate depthInner(false, RENDERSTATE::CMP_ALWAYS, false, false);
    ASSERT_TRUE(stack.pushState(RS::RENDER_STATE(74), &depthOuter, true));
    ASSERT_TRUE(stack.pushState(RS::RS_ZBUFFER, &depthInner, true));
    EXPECT_EQ(f.renderer.getCurrentZbufferState()->function, RENDERSTATE::CMP_ALWAYS);
    ASSERT_TRUE(stack.popState(RS::RS_ZBUFFER, true));
    EXPECT_EQ(f.renderer.getCurrentZbufferState()->function, RENDERSTATE::CMP_LEQUAL);
    EXPECT_TRUE(f.renderer.getCurrentZbufferState()->enabled.cV());

    RENDERSTATE::blendstate blend;
    blend.set(true, RENDERSTATE::BLEND_SRC_ALPHA, RENDERSTATE::BLEND_ONE_MINUS_SRC_ALPHA);
    ASSERT_TRUE(stack.pushState(RS::RS_BLEND, &blend, true));
    EXPECT_TRUE(f.renderer.getCurrentBlendState()->enabled);
    ASSERT_TRUE(stack.popState(RS::RS_BLEND, true));
    // Nothing left: the default state is applied again.
    EXPECT_FALSE(f.renderer.getCurrentBlendState()->enabled);

    RENDERSTATE::lightstate light;
    light.index = 3;
    light.enabled = true;
    // The slot is RS_LIGHT_0 plus the light's own index, here 3, and the renderer is asked for
    // light 3 as well. Keep the three numbers in step when changing one.
    ASSERT_TRUE(stack.pushState(RS::RENDER_STATE(RS::RS_LIGHT_0 + 3), &light, true));
    EXPECT_TRUE(f.renderer.getCurrentLightState(3)->enabled);
    ASSERT_TRUE(stack.popState(RS::RENDER_STATE(RS::RS_LIGHT_0 + 3), true));
    EXPECT_FALSE(f.renderer.getCurrentLightState(3)->enabled);

    // Refusals: a null state, a slot out of range, popping an empty queue.
    EXPECT_FALSE(stack.pushState(RS::RS_CULL, nullptr, true));
    EXPECT_FALSE(stack.pushState(RS::RENDER_STATE(300), &blend, true));
    // The null push above was refused and nothing else was pushed for culling, so this pop meets
    // an empty queue.
    EXPECT_FALSE(stack.popState(RS::RS_CULL, true));
}

TEST(renderStacks, stateNodesApplyForTheirSubtreeOnly)
{
    fixture f;
    RENDERSTATE::cullstate cull;
    cull.set(true, RENDERSTATE::FRONT_FACE_CW);
    RENDERSTATE::pointSizestate size;
    size.set(4.0f);
    // The point size node hangs under the cull node, so rendering the cull node reaches both. The
    // log shows the nesting: cull on, size 4, size back to 1, cull off.
    size.connect(&cull, true);
    cull.render(&f.context);
    // Applied going down, the defaults coming back up, in nesting order.
    EXPECT_EQ(f.renderer.getLog(), (std::vector<std::string>{"setCullState 1 1", "setPointSizeState 4",
                                                              "setPointSizeState 1", "setCullState 0 0"}));
}

TEST(renderStates, copiesTakeLinkedValuesAndSelfAssignmentKeepsThem)
{
    // The linked field is declared before the viewport that reads through it, so it outlives the
    // link.
    fieldInt contextWidth(640);
    RENDERSTATE::viewportstate viewport;
    viewport.width.connect(&contextWidth, true);
    EXPECT_EQ(viewport.width.cV(), 640);
    // The copy takes the value 640 the link yields at this moment, not the link itself. That is
    // why 800 later reaches the source only.
    RENDERSTATE::viewportstate copy(viewport);
    EXPECT_EQ(copy.width.cV(), 640);
    contextWidth = 800; // the source follows its link, the copy keeps its value
    EXPECT_EQ(viewport.width.cV(), 800);
    EXPECT_EQ(copy.width.cV(), 640);

    RENDERSTATE::materialstate material;
    material.diffuse = CORE::color(1, 2, 3, 4);
    material.shininess = 12.0f;
    // std::as_const gives a const reference to the same object, so this is a self-assignment. An
    // assignment that reset its target before reading the source would lose the colour and the
    // shininess.
    material = std::as_const(material);
    EXPECT_EQ(material.diffuse.cV(), CORE::color(1, 2, 3, 4));
    EXPECT_EQ(material.shininess.cV(), 12.0f);

    RENDERSTATE::meshRenderStates states;
    states.blend.set(true, RENDERSTATE::BLEND_SRC_ALPHA, RENDERSTATE::BLEND_ONE_MINUS_SRC_ALPHA);
    states.material.diffuse = CORE::color(9, 9, 9, 100);
    // The copy has to reach into the nested states: a flag from the blend state and an alpha of
    // 100 from the material stand for them.
    RENDERSTATE::meshRenderStates other(states);
    EXPECT_TRUE(other.blend.enabled);
    EXPECT_EQ(other.material.diffuse.cV().a, 100);
}
