/*
 * Exercises the scene graph through its controller: nodes are added by name, linked parent to
 * child, and rendered from a chosen root. Small drawer objects append their number to a shared
 * list from a node's render delegate, so the list shows which nodes ran and in what order. Further
 * tests cover name lookups and refusals, and how controller copies share nodes and node copies
 * share delegates.
 */
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/rendering/sgController.h"
#include "engine_types/system/delegateStub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <utility>

using namespace NUX;
using NUX::SYSTEM::delegate;
using NUX::SYSTEM::sharedPointer;

namespace {

// The order pointer must be set before draw runs, since draw writes through it without a check.
struct drawer {
    std::vector<int>* order = nullptr;
    int id = 0;
    void draw() { order->push_back(id); }
};

// The shared pointer owns the new delegate, but the delegate is built on the drawer's bare
// address. The drawer therefore has to stay alive for as long as a node may still call it.
sharedPointer<delegate> drawDelegate(drawer& d) { return sharedPointer<delegate>(new delegate(&d, SYSTEM::stubOf<&drawer::draw>)); }

// The program's preview chain, in its order, with a drawing node last.
struct previewScene {
    // Declaration order matters here: the context takes the renderer's address and the controller
    // takes the context's.
    RENDERING::recordingRenderer renderer;
    RENDERING::renderingContext context{&renderer};
    SG::sgController controller{nullptr, &context};
};

} // namespace

TEST(sceneGraph, chainRenderedFromRootCallsEachDrawingDelegateOncePerRenderInOrder)
{
    previewScene s;
    std::vector<int> order;
    drawer first{&order, 1}, second{&order, 2}, last{&order, 3};

    SG::node* prev = s.controller.addRenderTargetStateNode("rt");
    ASSERT_NE(prev, nullptr);
    // Hangs the node under the previous one and makes it the next parent, which gives one deep
    // line of nodes rather than siblings. A failed ASSERT_NE leaves only this lambda, not the
    // test.
    auto chain = [&](SG::node* n) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->connect(prev, true), prev);
        prev = n;
    };
    chain(s.controller.addViewportStateNode(u"viewport"));
    chain(s.controller.addTransformStateNode("transform"));
    chain(s.controller.addCameraStateNode("camera"));
    chain(s.controller.addLightingStateNode("lighting"));
    chain(s.controller.addZbufferStateNode("zbuffer"));
    chain(s.controller.addAlphaStateNode("alpha"));
    chain(s.controller.addBlendStateNode("blend"));
    chain(s.controller.addColorMaterialStateNode("colorMaterial"));
    chain(s.controller.addLightStateNode("light"));
    chain(s.controller.addMaterialStateNode("material"));
    chain(s.controller.addCullStateNode("cull"));
    chain(s.controller.addPointSizeStateNode("pointSize"));
    chain(s.controller.addTextureStateNode("texture"));
    chain(s.controller.addPickRayNode("pick"));
    // The delegates sit at three depths: alpha near the top, cull further down, and the plain node
    // at the very end.
    s.controller.getAlphaStateNode("alpha")->renderDelegate = drawDelegate(first);
    s.controller.getCullStateNode("cull")->renderDelegate = drawDelegate(second);
    auto* own = new SG::node();
    own->renderDelegate = drawDelegate(last);
    ASSERT_EQ(s.controller.addNode(own, "mesh"), own);
    chain(own);

    // The walk starts at the viewport node, which hangs under "rt", so "rt" lies above the root.
    ASSERT_TRUE(s.controller.setRoot("viewport"));
    s.controller.update();
    s.controller.render();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // The list is not cleared in between, so a second render must add exactly one more 1, 2, 3.
    s.controller.render();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1, 2, 3}));

    // Every stack is back to empty after the walk.
    EXPECT_EQ(s.context.pTransformStack->depth(), 0u);
    EXPECT_EQ(s.context.pCameraStack->depth(), 0u);
    // Looks at each slot in turn, so a state node that pushed without popping would be caught by
    // its slot.
    for (unsigned slot = 0; slot < RENDERING::RENDERSTATE::renderstate::RENDER_STATE_COUNT; ++slot)
        EXPECT_EQ(s.context.pRenderStateStack->depth(RENDERING::RENDERSTATE::renderstate::RENDER_STATE(slot)), 0u);

    // A switched-off node takes its subtree with it.
    s.controller.getCullStateNode("cull")->flag = false;
    // Alpha lies above the cull node and still records 1. Cull's own delegate, 2, and the node at
    // the end of the chain, 3, are skipped.
    order.clear();
    s.controller.render();
    EXPECT_EQ(order, (std::vector<int>{1}));
}

TEST(sceneGraph, controllerNamesKindsAndRefusals)
{
    previewScene s;
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so this name and the wide one below spell the
    // same text.
    EXPECT_NE(s.controller.addBlendStateNode("caf\xC3\xA9"), nullptr);
    EXPECT_NE(s.controller.getBlendStateNode(u"caf\u00e9"), nullptr);    // narrow name reaches the wide one
    EXPECT_EQ(s.controller.getCullStateNode("caf\xC3\xA9"), nullptr);    // another kind
    EXPECT_NE(s.controller.getNode("caf\xC3\xA9"), nullptr);             // any kind
    EXPECT_EQ(s.controller.addBlendStateNode("caf\xC3\xA9"), nullptr);   // taken
    EXPECT_EQ(s.controller.addBlendStateNode(""), nullptr);              // empty
    EXPECT_EQ(s.controller.getNode("missing"), nullptr);
    EXPECT_FALSE(s.controller.setRoot("missing"));
    EXPECT_TRUE(s.controller.isValid("caf\xC3\xA9"));
    EXPECT_EQ(s.controller.addNode(nullptr, "x"), nullptr);

    auto* cam = s.controller.addTrackballNode("cam");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(s.controller.getTrackballNode("cam"), cam);
    EXPECT_TRUE(s.controller.erase("cam"));
    // The first erase removed the name, so a repeat has nothing to remove and returns false.
    EXPECT_FALSE(s.controller.erase("cam"));
}

TEST(sceneGraph, copiedControllerSharesItsNodes)
{
    previewScene s;
    SG::node* n = s.controller.addShellNode("shell");
    SG::sgController copy(s.controller);
    EXPECT_EQ(copy.getShellNode("shell"), n);
    // Erasing drops the name from this controller only. The pointer n stays usable because the
    // copy still holds the node.
    ASSERT_TRUE(s.controller.erase("shell"));
    // Still alive through the copy.
    ASSERT_EQ(copy.getShellNode("shell"), n);
    EXPECT_TRUE(copy.getShellNode("shell")->active.cV());
    copy = std::as_const(copy); // self-assignment keeps everything
    EXPECT_EQ(copy.getNodeCount(), 1);
}

TEST(sceneGraph, nodeCopySharesItsDelegates)
{
    std::vector<int> order;
    drawer d{&order, 7};
    SG::node empty;
    SG::node emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.renderDelegate.isNull());

    SG::node source;
    source.renderDelegate = drawDelegate(d);
    // One reference means the temporary pointer returned by drawDelegate left no extra count
    // behind.
    EXPECT_EQ(source.renderDelegate.getReferenceCount(), 1);
    SG::node copy(source);
    EXPECT_EQ(copy.renderDelegate.get(), source.renderDelegate.get());
    EXPECT_EQ(source.renderDelegate.getReferenceCount(), 2);
    // These nodes have no children and a plain delegate, so they are rendered with no context at
    // all.
    copy.render(nullptr);
    source.render(nullptr);
    EXPECT_EQ(order, (std::vector<int>{7, 7}));
    // The count must stay at 2 after self-assignment: 3 would be a leaked reference, 1 a lost one.
    copy = std::as_const(copy);
    EXPECT_EQ(source.renderDelegate.getReferenceCount(), 2);
}
