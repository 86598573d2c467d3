// A scene-graph node that draws the application's logo: an indexed triangle
// geometry (usually one textured quad) drawn in the window's overlay pass.
#pragma once

#include "engine_types/scene/node.h"
#include "engine_types/scene/renderer.h"

#include <cstdint>

class customLogoNode : public NUX::SG::node {
public:
    customLogoNode() = default;
    customLogoNode(const customLogoNode&) = default;
    customLogoNode& operator=(const customLogoNode&) = default;
    ~customLogoNode() override = default;

    // Draws the geometry when the node is visible and holds indices; nothing
    // without a renderer.
    void render(NUX::RENDERING::renderingContext* context) override;

    bool visible = false;
    bool dirty = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    NUX::RENDERING::vertexBuffer vertices;
    NUX::RENDERING::vertexDeclaration declaration;
    NUX::RENDERING::indexBuffer indices;
    void* texture = nullptr; // not owned
};
