/*
 * Accumulates two running sums over bytes, and computes a table-driven CRC-32 whose only state is
 * the table its constructor fills.
 */
#include "engine_types/system/checksum.h"

namespace NUX::SYSTEM {

void checksum::add(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // Starting from zero, bytes 1 and 2 leave sum1_ at 3 and sum2_ at 4.
        sum1_ = static_cast<std::uint16_t>((sum1_ + bytes[i]) % 65535);
        sum2_ = static_cast<std::uint16_t>((sum2_ + sum1_) % 65535);
    }
    count_ += static_cast<std::uint32_t>(size);
}

namespace CRYPT {

crc32::crc32()
{
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table_[n] = c;
    }
}

std::uint32_t crc32::compute(const void* data, std::size_t size, std::uint32_t previous) const
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Undoes the final inversion of an earlier result, so passing it as `previous` continues the
    // CRC over the next block.
    std::uint32_t c = previous ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = table_[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace CRYPT
} // namespace NUX::SYSTEM
