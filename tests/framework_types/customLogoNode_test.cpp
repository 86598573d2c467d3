/*
 * Renders a logo node against a recording renderer and counts the indexed draw lines it logs: none
 * while the node lacks geometry or stays hidden, one once it has both.
 */
#include "framework_types/customLogoNode.h"

#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderingContext.h"

#include <gtest/gtest.h>

TEST(customLogoNode, drawsOnlyWhenVisibleWithGeometry)
{
    NUX::RENDERING::recordingRenderer renderer;
    NUX::RENDERING::renderingContext context(&renderer);
    customLogoNode logo;
    logo.render(&context);
    logo.render(nullptr);
    EXPECT_TRUE(renderer.linesStartingWith("renderIndexedGeometry").empty());

    logo.indices.indexCount = 6;
    logo.indices.data.assign(6 * 4, 0);
    logo.render(&context);
    EXPECT_TRUE(renderer.linesStartingWith("renderIndexedGeometry").empty()); // hidden

    logo.visible = true;
    logo.dirty = true;
    logo.render(&context);
    EXPECT_EQ(renderer.linesStartingWith("renderIndexedGeometry").size(), 1u);
    // Drawing is expected to clear the mark set just before the render.
    EXPECT_FALSE(logo.dirty);
}
