/*
 * Assembles the byte sequences sent to the board and decodes data packets. The builders append to
 * a byteVector through small put helpers and take length fields from the data itself. File and
 * image frames build their packet first, because the typed frame announces its size, and then
 * append it behind the frame's closing 'E'. decodePacket reverses buildPacket, with the caller
 * supplying a limit on the content size.
 */
#include "scanner_link/boardFrames.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace NUX::SCAN::HW::BOARD::IO {

namespace {

void putByte(byteVector& out, std::uint8_t v)
{
    out.push_back(v);
}

void putLong(byteVector& out, long32 v)
{
    // The unsigned copy carries negative values as two's complement: -1 becomes FF FF FF FF, while
    // 300 becomes 2C 01 00 00 on any host.
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(u >> shift));
    }
}

void putBytes(byteVector& out, const std::uint8_t* data, std::size_t size)
{
    out.insert(out.end(), data, data + size);
}

void putBytes(byteVector& out, const byteVector& data)
{
    out.insert(out.end(), data.begin(), data.end());
}

void putText(byteVector& out, const std::string& text)
{
    putBytes(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

long32 sizeOf(std::size_t size)
{
    // The value survives only up to 2,147,483,647, the largest length the wire format can express.
    return static_cast<long32>(size);
}

long32 readLong(const std::uint8_t* p)
{
    // Reverses putLong and needs four readable bytes at p. Each byte is widened before its shift,
    // so a top byte of 0x80 or more doesn't overflow an int.
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                            std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<long32>(u);
}

// LZO1X-1 worst case for incompressible input.
std::size_t compressBound(std::size_t inLength)
{
    // For 1,000 bytes this gives 1000 + 62 + 67 = 1129.
    return inLength + inLength / 16 + 64 + 3;
}

constexpr std::size_t workMemorySize = 131072;
static_assert(workMemorySize >= LZO1X_1_MEM_COMPRESS, "LZO work memory too small");

// Two header words, the flag byte and the payload length: 4 + 4 + 1 + 4.
constexpr std::size_t packetHeaderSize = 13;

} // namespace

bool compressInto(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                  std::size_t& outLength)
{
    // lzo_init may be called repeatedly, so callers have no initialisation order to respect.
    if (lzo_init() != LZO_E_OK) {
        return false;
    }
    // lzo1x_1_compress does not check the room in its output buffer, so the worst case must fit
    // before it starts.
    if (outLength < compressBound(inLength)) {
        return false;
    }
    auto work = std::make_unique<std::uint8_t[]>(workMemorySize);
    lzo_uint written = outLength;
    const int rc = lzo1x_1_compress(in, inLength, out, &written, work.get());
    if (rc != LZO_E_OK) {
        return false;
    }
    outLength = written;
    return true;
}

byteVector buildPacket(long32 headerWord1, long32 headerWord2, const byteVector& content,
                       long32 compressed)
{
    // The payload is finished first because its length precedes it in the packet. That length is
    // the size after compression; file and image frames send the original size separately.
    byteVector payload;
    if (compressed == 0) {
        payload = content;
    } else if (compressed == 1 && !content.empty()) {
        payload.resize(compressBound(content.size()));
        std::size_t length = payload.size();
        if (compressInto(content.data(), content.size(), payload.data(), length)) {
            payload.resize(length);
        } else {
            // After the resize the payload holds worst-case many filler bytes; clearing it keeps
            // them from going out as data.
            payload.clear();
        }
    }
    byteVector packet;
    packet.reserve(packetHeaderSize + payload.size());
    putLong(packet, headerWord1);
    putLong(packet, headerWord2);
    putByte(packet, static_cast<std::uint8_t>(compressed));
    putLong(packet, sizeOf(payload.size()));
    putBytes(packet, payload);
    return packet;
}

byteVector buildTypedFrame(const byteVector& payload, std::uint8_t type)
{
    byteVector frame;
    frame.reserve(payload.size() + 8);
    putByte(frame, 'B');
    putByte(frame, 'T');
    putByte(frame, type);
    putLong(frame, sizeOf(payload.size()));
    putBytes(frame, payload);
    putByte(frame, 'E');
    return frame;
}

byteVector buildTextFrame(const std::string& text, std::uint8_t type)
{
    byteVector payload;
    // The frame's own length counts this field as well, so a 2-byte text gives n = 6.
    putLong(payload, sizeOf(text.size()));
    putText(payload, text);
    return buildTypedFrame(payload, type);
}

byteVector buildFileFrame(const fileRequest& request, std::uint8_t type, long32 compressed)
{
    const byteVector packet =
        buildPacket(request.headerWord1, request.headerWord2, request.content, compressed);
    byteVector payload;
    putLong(payload, sizeOf(request.folderText.size()));
    putText(payload, request.folderText);
    putLong(payload, sizeOf(request.nameText.size()));
    putText(payload, request.nameText);
    putLong(payload, compressed);
    putLong(payload, sizeOf(request.content.size()));
    putLong(payload, sizeOf(packet.size()));
    // The typed length covers these descriptive fields alone: folder "a" and name "b.txt" give 5 +
    // 9 + 12 = 26. The packet lies outside it, and its extent comes from the last field.
    byteVector wire = buildTypedFrame(payload, type);
    putBytes(wire, packet);
    return wire;
}

byteVector buildImageFrame(const fileRequest& request)
{
    const byteVector packet =
        buildPacket(request.headerWord1, request.headerWord2, request.content, 1);
    byteVector payload;
    putLong(payload, request.imageWord1);
    putLong(payload, request.imageWord2);
    // Repeats the compression flag given to buildPacket above; the two have to change together.
    putLong(payload, 1);
    putLong(payload, sizeOf(request.content.size()));
    putLong(payload, sizeOf(packet.size()));
    byteVector wire = buildTypedFrame(payload, typedImageSave);
    putBytes(wire, packet);
    return wire;
}

byteVector buildRawFrame(std::uint8_t command, const byteVector& payload, std::uint8_t flag)
{
    byteVector frame;
    frame.reserve(payload.size() + 9);
    putByte(frame, 'B');
    putByte(frame, 'D');
    putByte(frame, command);
    putByte(frame, flag);
    putLong(frame, sizeOf(payload.size()));
    putBytes(frame, payload);
    putByte(frame, 'E');
    return frame;
}

byteVector buildShortFrame(std::uint8_t group, std::uint8_t code)
{
    return {'B', 'D', group, 0x00, code, 0x00, 0x00, 'E'};
}

byteVector buildBatchFrame(const byteVector& frames, long32 count)
{
    byteVector frame;
    frame.reserve(frames.size() + 12);
    putByte(frame, 'B');
    putByte(frame, 'U');
    putByte(frame, 0x00);
    // The count is taken as given and not checked against frames, so the caller must keep both in
    // step.
    putLong(frame, count);
    putLong(frame, sizeOf(frames.size()));
    putBytes(frame, frames);
    putByte(frame, 'E');
    return frame;
}

byteVector buildMultiFrame(const std::vector<byteVector>& parts)
{
    byteVector joined;
    for (const auto& part : parts) {
        putBytes(joined, part);
    }
    // Parts of 8 and 10 bytes give count 2, n = 18 and a frame of 30 bytes; an empty list still
    // gives a 12-byte frame with count 0.
    return buildBatchFrame(joined, sizeOf(parts.size()));
}

byteVector buildParamFrame(const std::uint8_t (&header)[7], const std::vector<long32>& values)
{
    byteVector frame;
    putBytes(frame, header, 7);
    // Counts bytes, not values: three values give 12 and a frame of 7 + 4 + 12 + 1 = 24 bytes.
    putLong(frame, sizeOf(values.size() * 4));
    for (long32 v : values) {
        putLong(frame, v);
    }
    putByte(frame, 'E');
    return frame;
}

byteVector buildIndexFrame(std::uint16_t value)
{
    byteVector frame(16, 0x00);
    frame[0] = 'B';
    frame[1] = 'I';
    // Low byte first: 0x0102 puts 02 at offset 8 and 01 at offset 9.
    frame[8] = static_cast<std::uint8_t>(value);
    frame[9] = static_cast<std::uint8_t>(value >> 8);
    frame[15] = 'E';
    return frame;
}

byteVector buildUsrFileFrame(const std::string& fileName)
{
    byteVector payload;
    putLong(payload, sizeOf(fileName.size()));
    putText(payload, fileName);
    byteVector frame{'B', 'G', 0x03, 0x01};
    putLong(frame, sizeOf(payload.size()));
    putBytes(frame, payload);
    putByte(frame, 'E');
    return frame;
}

bool decodePacket(const std::uint8_t* data, std::size_t size, std::size_t contentLimit,
                  decodedPacket& out)
{
    if (data == nullptr || size < packetHeaderSize) {
        return false;
    }
    const long32 length = readLong(data + 9);
    // The earlier size check keeps the subtraction from wrapping, and the sign is tested before
    // the cast to an unsigned type.
    if (length < 0 || static_cast<std::size_t>(length) > size - packetHeaderSize) {
        return false;
    }
    const std::uint8_t flag = data[8];
    const std::uint8_t* payload = data + packetHeaderSize;
    decodedPacket packet;
    packet.headerWord1 = readLong(data);
    packet.headerWord2 = readLong(data + 4);
    packet.compressed = flag;
    // Tells the caller where the next data begins: a 20-byte payload gives 33. Bytes beyond that
    // are ignored.
    packet.consumed = packetHeaderSize + static_cast<std::size_t>(length);
    if (flag == 0) {
        if (static_cast<std::size_t>(length) > contentLimit) {
            return false;
        }
        packet.content.assign(payload, payload + length);
    } else if (flag == 1) {
        // An empty compressed payload skips LZO and decodes to empty content, matching what
        // buildPacket emits for empty content.
        if (length > 0) {
            if (lzo_init() != LZO_E_OK || contentLimit == 0) {
                return false;
            }
            // The packet does not state the size before compression, so the full limit is reserved
            // and trimmed afterwards to the bytes written.
            packet.content.resize(contentLimit);
            lzo_uint written = contentLimit;
            const int rc = lzo1x_decompress_safe(payload, static_cast<lzo_uint>(length),
                                                 packet.content.data(), &written, nullptr);
            if (rc != LZO_E_OK) {
                return false;
            }
            packet.content.resize(written);
        }
    } else {
        return false;
    }
    // Decoding into a local and moving it only here is what leaves out unchanged on every
    // rejection.
    out = std::move(packet);
    return true;
}

} // namespace NUX::SCAN::HW::BOARD::IO
