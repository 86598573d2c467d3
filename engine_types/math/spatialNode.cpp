/*
 * Passes update, render and discard down a tree of nodes through forChildren, depth first; render
 * stops at a node with a null box, so its whole subtree is skipped.
 */
#include "engine_types/math/spatialNode.h"

namespace NUX::MATH::SPATIAL {

void spatialNode::update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    forChildren([&](spatialNode& c) { c.update(context, updateContext); });
}

void spatialNode::render(RENDERING::renderingContext* context)
{
    if (box.isNull())
        return;
    forChildren([&](spatialNode& c) { c.render(context); });
}

void spatialNode::discard(RENDERING::renderer* renderer)
{
    forChildren([&](spatialNode& c) { c.discard(renderer); });
}

} // namespace NUX::MATH::SPATIAL
