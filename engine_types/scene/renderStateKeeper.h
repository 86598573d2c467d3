// Renderer base that keeps a copy of the last render state of each kind, so
// every renderer answers the current-state queries the same way; the font
// queries that need no drawing back end are answered here too.
#pragma once

#include "engine_types/scene/font.h"
#include "engine_types/scene/renderer.h"

#include <array>
#include <cstdint>
#include <memory>

namespace NUX::RENDERING {

// Each kind has one owning pointer, null until a derived renderer fills it, so the state queries
// can return null and callers must check. The returned pointers are borrowed: they last only until
// the holder is reset or given another object. The unique_ptr members also make the class
// non-copyable.
class renderStateKeeper : public renderer {
public:
    using renderer::renderer;

    const RENDERSTATE::alphastate* getCurrentAlphaState() const override { return alpha_.get(); }
    // Takes the plane number 0 to 5, not the stack slot: RS_CLIP_PLANE_0 is 32 and would return
    // null. A valid number whose plane was never stored returns null as well.
    const RENDERSTATE::clipPlanestate* getCurrentClipPlaneStateState(std::uint32_t index) const override
    {
        return index < clipPlanes_.size() ? clipPlanes_[index].get() : nullptr;
    }
    const RENDERSTATE::blendstate* getCurrentBlendState() const override { return blend_.get(); }
    const RENDERSTATE::cullstate* getCurrentCullState() const override { return cull_.get(); }
    const RENDERSTATE::lightingstate* getCurrentLightingState() const override { return lighting_.get(); }
    // Valid for 0 to 7. Light slots start at 0, so here the light number and the stack slot
    // coincide.
    const RENDERSTATE::lightstate* getCurrentLightState(std::uint32_t index) const override
    {
        return index < lights_.size() ? lights_[index].get() : nullptr;
    }
    const RENDERSTATE::colorMaterialstate* getCurrentColorMaterialState() const override
    {
        return colorMaterial_.get();
    }
    const RENDERSTATE::materialstate* getCurrentMaterialState() const override { return material_.get(); }
    // Takes the texture unit 0 to 15, which is the stack slot minus RS_TEXTURE_0: slot 18 is unit
    // 2.
    const INSTANCING::textureInstance* getCurrentTextureState(std::uint32_t unit) const override
    {
        return unit < textures_.size() ? textures_[unit].get() : nullptr;
    }
    const RENDERSTATE::zbufferstate* getCurrentZbufferState() const override { return zbuffer_.get(); }
    const RENDERSTATE::colorbufferstate* getCurrentColorBufferState() const override { return colorBuffer_.get(); }
    const RENDERSTATE::viewportstate* getCurrentViewportState() const override { return viewport_.get(); }
    const RENDERSTATE::scissorstate* getCurrentScissorState() const override { return scissor_.get(); }
    const RENDERSTATE::wireframestate* getCurrentWireFrameState() const override { return wireframe_.get(); }
    const RENDERSTATE::pointSizestate* getCurrentPointSizeState() const override { return pointSize_.get(); }
    const RENDERSTATE::fogState* getCurrentFogState() const override { return fog_.get(); }

    // The answer comes from the font's own flag, so this class keeps no list of cached fonts.
    bool isCachedFont(const GUI::font* font) const override { return font != nullptr && font->isCached(); }
    // Only clears the font's cached flag, and returns true even if the font was not cached; false
    // means a null font.
    bool discardFont(GUI::font* font) override
    {
        if (font == nullptr)
            return false;
        font->setCached(false);
        return true;
    }
    // With a null font the call returns false and leaves width and height untouched, so they
    // should not be read after a failure.
    bool getFontBox(const GUI::font* font, const wstring& text, int& width, int& height) const override
    {
        return font != nullptr && font->measureText(text, width, height);
    }
    // A null font has height 0, which callers cannot tell apart from a font reporting 0.
    int getFontMaxHeight(const GUI::font* font) const override
    {
        return font != nullptr ? font->getFontMaxHeight() : 0;
    }

protected:
    // The six planes of the clip volume 0 <= z <= w, |x|, |y| <= w in world
    // space, from the current camera (identity without one), normalised,
    // with the signs the box tests use (defined in cameraNodes.cpp).
    void computeFrustumPlanes(CAM::frustumPlane* planes) const;

    std::unique_ptr<RENDERSTATE::alphastate> alpha_;
    // Indexed by plane number; the size matches slots RS_CLIP_PLANE_0 to RS_CLIP_PLANE_LAST, 32 to
    // 37. The query's bounds check follows the array size.
    std::array<std::unique_ptr<RENDERSTATE::clipPlanestate>, 6> clipPlanes_;
    std::unique_ptr<RENDERSTATE::blendstate> blend_;
    std::unique_ptr<RENDERSTATE::cullstate> cull_;
    std::unique_ptr<RENDERSTATE::lightingstate> lighting_;
    // One entry per light slot, 0 to 7.
    std::array<std::unique_ptr<RENDERSTATE::lightstate>, 8> lights_;
    std::unique_ptr<RENDERSTATE::colorMaterialstate> colorMaterial_;
    std::unique_ptr<RENDERSTATE::materialstate> material_;
    // One entry per texture unit, matching slots 16 to 31.
    std::array<std::unique_ptr<INSTANCING::textureInstance>, 16> textures_;
    std::unique_ptr<RENDERSTATE::zbufferstate> zbuffer_;
    std::unique_ptr<RENDERSTATE::colorbufferstate> colorBuffer_;
    std::unique_ptr<RENDERSTATE::viewportstate> viewport_;
    std::unique_ptr<RENDERSTATE::scissorstate> scissor_;
    std::unique_ptr<RENDERSTATE::wireframestate> wireframe_;
    std::unique_ptr<RENDERSTATE::pointSizestate> pointSize_;
    std::unique_ptr<RENDERSTATE::fogState> fog_;
};

} // namespace NUX::RENDERING
