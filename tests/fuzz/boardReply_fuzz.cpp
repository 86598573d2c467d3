// Feeds arbitrary bytes to the board reply parser and the reply-length rule.
#include "scanner_link/boardConnProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace NUX::SCAN::HW::BOARD::IO;
    static boardConnProtocol protocol; // reused, as a connection reuses it
    const byteVector bytes(data, data + size);
    const bool ok = protocol.parse(bytes);
    const IOCmd& reply = protocol.reply();
    if (reply.zData.size() > size || reply.dData.size() > size + 3) {
        __builtin_trap(); // data can only come from the input
    }
    if (ok && reply.replyLetter == 0) {
        __builtin_trap();
    }
    NUX::long32 length = 0;
    if (replyLength(bytes, length) && length < 8) {
        __builtin_trap();
    }
    // The incremental scanner agrees with the parser: a reply it calls
    // complete parses, and no prefix of it is already complete.
    std::size_t frame = 0;
    if (scanReply(data, size, size, frame) == replyScan::complete) {
        if (frame == 0 || frame > size || !protocol.parse(byteVector(data, data + frame))) {
            __builtin_trap();
        }
        std::size_t shorter = 0;
        if (scanReply(data, frame - 1, size, shorter) != replyScan::incomplete) {
            __builtin_trap();
        }
    }
    return 0;
}
