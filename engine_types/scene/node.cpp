/*
 * Walks a scene graph for updating and rendering. Each node does its own work, then visits those
 * slaves that are nodes themselves. The derived kinds add their step and then call the base
 * method, which invokes the delegate and continues to the children.
 */
#include "engine_types/scene/node.h"

#include "engine_types/scene/renderer.h"
#include "engine_types/scene/renderingContext.h"

namespace NUX::SG {

node::node() : flag(true) {}

node::~node() = default;

void node::update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    // Returning here skips the children as well, which is how a false flag switches off the whole
    // subtree.
    if (!flag.cV())
        return;
    if (updateDelegate)
        updateDelegate->invoke();
    updateChildren(context, updateContext);
}

void node::render(RENDERING::renderingContext* context)
{
    if (!flag.cV())
        return;
    if (renderDelegate)
        renderDelegate->invoke();
    renderChildren(context);
}

void node::updateChildren(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    // A snapshot: a delegate may relink the graph while it is walked.
    for (link* slave : slavesSnapshot())
        if (auto* child = dynamic_cast<node*>(slave))
            child->update(context, updateContext);
}

void node::renderChildren(RENDERING::renderingContext* context)
{
    for (link* slave : slavesSnapshot())
        if (auto* child = dynamic_cast<node*>(slave))
            child->render(context);
}

pickRayNode::pickRayNode() : valid(false), screenX(0.0f), screenY(0.0f) {}

pickRayNode::~pickRayNode() = default;

void pickRayNode::update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    // The base method tests the flag again; testing it here keeps updateCount from rising for a
    // disabled node.
    if (!flag.cV())
        return;
    ++updateCount;
    node::update(context, updateContext);
}

void pickRayNode::render(RENDERING::renderingContext* context)
{
    if (!flag.cV())
        return;
    // The camera and viewport of the pass are in force only while rendering.
    if (enabled && context != nullptr && context->getRenderer() != nullptr) {
        MATH::point3<float> o, d;
        const bool ok = context->getRenderer()->pickRay(screenX.cV(), screenY.cV(), o, d);
        // When no ray results, origin and direction keep their last values and only valid turns
        // false.
        if (ok) {
            origin = o;
            direction = d;
        }
        valid = ok;
    }
    // Runs after the ray is stored, so the render delegate and the children already see the new
    // values.
    node::render(context);
}

shellNode::shellNode() : active(true) {}

shellNode::~shellNode() = default;

void shellNode::update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    if (active.cV())
        node::update(context, updateContext);
}

void shellNode::render(RENDERING::renderingContext* context)
{
    // Both switches are tested before counting, so renderCount rises only for passes that go on
    // into node::render.
    if (!active.cV() || !flag.cV())
        return;
    ++renderCount;
    node::render(context);
}

} // namespace NUX::SG
