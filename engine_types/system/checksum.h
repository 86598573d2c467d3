// Small system records: a checksum accumulator, the CRC-32 table, the
// firewall registration handle and the memory-management marker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace NUX::SYSTEM {

// Fletcher-style 16-bit sums over added bytes.
class checksum {
public:
    checksum() = default;
    checksum(const checksum&) = default;
    checksum& operator=(const checksum&) = default;
    virtual ~checksum() = default;

    void add(const void* data, std::size_t size);
    std::uint32_t value() const { return (static_cast<std::uint32_t>(sum2_) << 16) | sum1_; }

private:
    std::uint16_t sum1_ = 0, sum2_ = 0, reserved_ = 0;
    std::uint32_t count_ = 0;
};

namespace CRYPT {
// The standard reflected CRC-32 (polynomial 0xEDB88320).
class crc32 {
public:
    crc32();
    crc32(const crc32&) = default;
    crc32& operator=(const crc32&) = default;
    virtual ~crc32() = default;

    std::uint32_t compute(const void* data, std::size_t size, std::uint32_t previous = 0) const;

private:
    std::array<std::uint32_t, 256> table_{};
};
} // namespace CRYPT

class fireWall {
public:
    fireWall() = default;
    fireWall(const fireWall&) = default;
    fireWall& operator=(const fireWall&) = delete;
    virtual ~fireWall() = default;

private:
    std::uint64_t handle_ = 0;
};

class memoryManagement {
public:
    memoryManagement() = default;
    memoryManagement(const memoryManagement&) = default;
    memoryManagement& operator=(const memoryManagement&) = delete;
    virtual ~memoryManagement() = default;
};

} // namespace NUX::SYSTEM
