// Fuzzes a texture resource descriptor (the "TEXTURE_RESOURCES" XML) read
// from a folder that holds one small image: a bad descriptor loads nothing.
#include "engine_types/scene/resourceStorage.h"
#include "tests/fuzz/fuzzScratch.h"

#include <fstream>

namespace {

// A 1x1 PNG.
const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                             0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                             0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                             0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
                             0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool image = [] {
        std::ofstream(fuzzScratchFolder() / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
        return true;
    }();
    (void)image;
    const auto file = fuzzInputFile("textures.xml", data, size);
    NUX::CORE::textureStorage storage;
    const bool loaded = storage.loadTextureResourceFromFile(file.string(), false);
    if (!loaded && storage.getEntryCount() != 0)
        __builtin_trap(); // a refused descriptor leaves nothing behind
    return 0;
}
