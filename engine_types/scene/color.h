// NUX::CORE::color: the engine's 4-byte RGBA colour value (one byte per
// channel, alpha 255 opaque), used by render states, textures and widgets.
#pragma once

#include <cstdint>

namespace NUX::CORE {

class color {
public:
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    color() = default;
    color(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}

    bool operator==(const color&) const = default;
    // Packed as 0xAARRGGBB.
    std::uint32_t toARGB() const
    {
        return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
    }
};

} // namespace NUX::CORE
