/*
 * Draws the node's indexed geometry through the context's renderer, setting the vertex declaration
 * before the draw; dirty is cleared only after a draw, so a skipped call leaves it set.
 */
#include "framework_types/customLogoNode.h"

#include "engine_types/scene/renderingContext.h"

void customLogoNode::render(NUX::RENDERING::renderingContext* context)
{
    if (!visible || context == nullptr || context->getRenderer() == nullptr || indices.indexCount == 0)
        return;
    NUX::RENDERING::renderer* r = context->getRenderer();
    r->setVertexDeclaration(&declaration);
    r->renderIndexedGeometry(static_cast<NUX::RENDERING::PRIMITIVE_TYPE>(indices.primitive), &vertices, &indices);
    dirty = false;
}
