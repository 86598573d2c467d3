// Feeds arbitrary bytes to the image loader: it either fails and leaves the
// texture as it was, or gives a layer whose pixel buffer matches its size.
#include "engine_types/scene/ioTexture.h"
#include "engine_types/scene/texture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NUX::TEXTURE::texture t;
    t.resize(1, 1, false);
    if (NUX::IO::ioTexture::loadTextureFromMemory(data, size, NUX::IO::ioTexture::FORMAT_UNKNOWN, t, false)) {
        const NUX::TEXTURE::imageLayer* layer = t.currentLayer();
        if (layer == nullptr || layer->width <= 0 || layer->height <= 0 ||
            layer->rgba.size() != std::size_t(layer->width) * std::size_t(layer->height) * 4)
            std::abort();
    } else if (t.getWidth() != 1 || t.getHeight() != 1) {
        std::abort();
    }
    return 0;
}
