// NUX::GUI::font: a TrueType font at one pixel height, read through FreeType,
// that measures and rasterises text for the widgets. Copies share the loaded
// face. A missing or unreadable file leaves the font empty (load is false).
#pragma once

#include "engine_types/scene/texture.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NUX::GUI {

class font : public CORE::resourceBase {
public:
    font();
    font(const font&) = default;
    font& operator=(const font&) = default;
    ~font() override;

    bool cache() override;
    bool isCached() const override { return cached_; }
    bool discard() override;
    bool clear() override;

    // Reads the font file at `path` for glyphs `pixelHeight` pixels high
    // (1 to 512). False, with the font unchanged, when the file is missing
    // or not a font.
    bool load(const wstring& path, unsigned pixelHeight);
    bool load(const std::string& path, unsigned pixelHeight);
    bool isLoaded() const { return face_ != nullptr; }

    // Line height in pixels (ascender minus descender); 0 when not loaded.
    int getFontMaxHeight() const;
    // Width of `text` in pixels and the line height; false when not loaded.
    bool measureText(const wstring& text, int& width, int& height) const;
    // Draws `text` into a new layer of measureText's size: white, with
    // the glyph coverage as alpha. False when not loaded or text is empty.
    bool rasterizeText(const wstring& text, TEXTURE::imageLayer& out) const;

    const wstring& getFilename() const { return filename_; }
    unsigned getPixelHeight() const { return pixelHeight_; }
    const wstring& getFamilyName() const { return familyName_; }
    const wstring& getStyleName() const { return styleName_; }
    void setCached(bool value) { cached_ = value; }
    std::uint64_t getHandle() const { return handle_; }
    void setHandle(std::uint64_t h) { handle_ = h; }

    struct face;

private:
    wstring filename_;
    std::uint32_t pixelHeight_ = 0;
    bool bold_ = false;
    std::shared_ptr<face> face_;
    std::uint64_t handle_ = 0;
    wstring familyName_;
    wstring styleName_;
};

} // namespace NUX::GUI
