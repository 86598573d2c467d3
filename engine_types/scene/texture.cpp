/*
 * Edits RGBA pixel layers in memory and passes them to a renderer while a resource is cached.
 * Pixel work goes through currentLayer(), whose null result turns sizes into 0 and edits into
 * failures or no-ops. Both updateTexture overloads and setPixel raise version_, but only
 * updateTexture also sends the pixels on, and only while cached_ is set. A renderer must be set
 * before cache() can succeed.
 */
#include "engine_types/scene/texture.h"

#include "engine_types/text/textConversion.h"
#include "engine_types/scene/ioTexture.h"
#include "engine_types/scene/renderer.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace NUX::TEXTURE {

// The index is tested here because setCurrentLayerId stores it unchecked. The pointer aims into
// layers_, so adding or clearing layers can leave it dangling.
imageLayer* img::currentLayer() { return currentLayer_ < layers_.size() ? &layers_[currentLayer_] : nullptr; }
const imageLayer* img::currentLayer() const
{
    return currentLayer_ < layers_.size() ? &layers_[currentLayer_] : nullptr;
}

int img::getWidth() const
{
    const imageLayer* l = currentLayer();
    return l != nullptr ? l->width : 0;
}

int img::getHeight() const
{
    const imageLayer* l = currentLayer();
    return l != nullptr ? l->height : 0;
}

bool img::resize(int width, int height, bool keep)
{
    if (width < 0 || height < 0 || width > IO::ioTexture::maxImageSide || height > IO::ioTexture::maxImageSide)
        return false;
    if (layers_.empty()) {
        layers_.emplace_back();
        currentLayer_ = 0;
    }
    // Null here means that layers exist but the selected id lies past them; a layer is made only
    // for an empty image.
    imageLayer* l = currentLayer();
    if (l == nullptr)
        return false;
    // Built apart from the old layer, which is still the source of the copy. Rows go one at a time
    // because the row lengths differ: from 4x2 to 2x3, two rows of 8 bytes are kept, and row 1
    // moves from byte 16 to byte 8.
    imageLayer r;
    r.width = width;
    r.height = height;
    r.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    if (keep) {
        const int w = std::min(width, l->width), h = std::min(height, l->height);
        for (int y = 0; y < h; ++y)
            std::memcpy(&r.rgba[std::size_t(y) * width * 4], &l->rgba[std::size_t(y) * l->width * 4],
                        std::size_t(w) * 4);
    }
    *l = std::move(r);
    return true;
}

bool img::saveToFile(const wstring& path) const
{
    const std::string utf8 = OS::toUtf8(path);
    const imageLayer* l = currentLayer();
    const auto format = IO::ioTexture::getFormatFromFileExtension(utf8);
    if (l == nullptr || format == IO::ioTexture::FORMAT_UNKNOWN) {
        std::printf("img::saveToFile: nothing to save or unknown format for \"%s\"\n", utf8.c_str());
        return false;
    }
    if (!IO::ioTexture::encodeToFile(*l, format, utf8)) {
        std::printf("img::saveToFile: cannot write \"%s\"\n", utf8.c_str());
        return false;
    }
    return true;
}

bool img::saveToFile(const std::string& path) const { return saveToFile(IO::toUtf16(path)); }

texture::~texture() = default;

bool texture::updateTexture(const void* rgba)
{
    imageLayer* l = currentLayer();
    if (l == nullptr || rgba == nullptr)
        return false;
    // The layer's own size sets the byte count, so the caller's buffer must hold at least width x
    // height x 4 bytes.
    std::memcpy(l->rgba.data(), rgba, l->rgba.size());
    ++version_;
    if (cached_ && render_ != nullptr)
        return render_->updateTexture(this, rgba);
    return true;
}

bool texture::updateTexture()
{
    ++version_;
    if (cached_ && render_ != nullptr)
        return render_->updateTexture(this);
    return true;
}

CORE::color texture::getPixel(int x, int y) const
{
    const imageLayer* l = currentLayer();
    if (l == nullptr || x < 0 || y < 0 || x >= l->width || y >= l->height)
        return CORE::color(0, 0, 0, 0);
    // Four bytes per pixel, row by row: in a layer 4 wide, pixel (2, 1) starts at byte (1 * 4 + 2)
    // * 4 = 24.
    const std::uint8_t* p = &l->rgba[(std::size_t(y) * l->width + x) * 4];
    return CORE::color(p[0], p[1], p[2], p[3]);
}

void texture::setPixel(const CORE::color& c, int x, int y)
{
    imageLayer* l = currentLayer();
    if (l == nullptr || x < 0 || y < 0 || x >= l->width || y >= l->height)
        return;
    std::uint8_t* p = &l->rgba[(std::size_t(y) * l->width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
    // Nothing is uploaded here; after a batch of edits, updateTexture() without arguments sends
    // them all at once.
    ++version_;
}

bool texture::cache()
{
    if (render_ == nullptr)
        return false;
    if (cached_)
        return true;
    // cached_ is not written here; the back end reports it through setCached.
    return render_->cacheTexture(this);
}

bool texture::discard()
{
    if (!cached_)
        return true;
    if (render_ == nullptr)
        return false;
    return render_->discardTexture(this);
}

bool texture::clear()
{
    // Discarding comes first, while the layers and OpenGL names still exist for the renderer to
    // use. They are dropped even when it fails, and its result is returned.
    const bool ok = discard();
    clearLayers();
    glClearTextureId();
    return ok;
}

texture3D::texture3D() : width(0), height(0), depth(0) {}
texture3D::~texture3D() = default;

bool texture3D::cache()
{
    if (render_ == nullptr)
        return false;
    return cached_ || render_->cacheTexture3D(this);
}

bool texture3D::discard()
{
    if (!cached_)
        return true;
    return render_ != nullptr && render_->discardTexture3D(this);
}

bool texture3D::clear()
{
    const bool ok = discard();
    data.clear();
    width = 0;
    height = 0;
    depth = 0;
    return ok;
}

} // namespace NUX::TEXTURE
