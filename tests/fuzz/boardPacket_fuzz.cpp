// Feeds arbitrary bytes to the packet decoder (plain and LZO1X payloads);
// what decodes must re-encode to a packet that decodes to the same content.
#include "scanner_link/boardFrames.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace NUX::SCAN::HW::BOARD::IO;
    if (size < 2) {
        return 0;
    }
    // The first two bytes choose the content limit, so small limits that
    // the compressed data overruns are exercised too.
    const std::size_t limit = (std::size_t(data[0]) << 8 | data[1]) + 1;
    decodedPacket packet;
    if (!decodePacket(data + 2, size - 2, limit, packet)) {
        return 0;
    }
    if (packet.content.size() > limit || packet.consumed > size - 2 || packet.compressed > 1) {
        __builtin_trap();
    }
    const byteVector again = buildPacket(packet.headerWord1, packet.headerWord2, packet.content,
                                         packet.compressed);
    decodedPacket back;
    if (!decodePacket(again.data(), again.size(), packet.content.size() + 1, back) ||
        back.content != packet.content) {
        __builtin_trap();
    }
    return 0;
}
