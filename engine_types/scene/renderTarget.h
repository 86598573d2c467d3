// Render targets: a renderTarget is a resource the renderer draws into; a
// renderTargetOnTexture draws into a texture of a texture storage, reached
// through its texture instance.
#pragma once

#include "engine_types/scene/resourceInstance.h"
#include "engine_types/scene/texture.h"

#include <cstdint>

namespace NUX::RENDERING {

class renderTargetOnTexture : public renderTarget {
public:
    renderTargetOnTexture() = default;
    renderTargetOnTexture(unsigned width, unsigned height) : width(width), height(height) {}
    renderTargetOnTexture(const renderTargetOnTexture&) = default;
    renderTargetOnTexture& operator=(const renderTargetOnTexture&) = default;
    ~renderTargetOnTexture() override;

    bool cache() override;
    bool isCached() const override { return cached_; }
    bool discard() override;
    bool clear() override;
    void setCached(bool value) { cached_ = value; }

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Back-end frame-buffer and depth-buffer handles.
    std::uint64_t frameBuffer = 0;
    std::uint64_t depthBuffer = 0;
    INSTANCING::textureInstance target;
};

} // namespace NUX::RENDERING
