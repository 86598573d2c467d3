// Byte layouts of everything the link sends to a scanner's control board:
// command frames, typed file/text/image frames and the data packet that
// carries file contents (plain or LZO1X-1 compressed), plus the packet decoder.
//
// Every multi-byte integer on the wire is little-endian; lengths are 32-bit
// signed byte counts; texts travel as raw bytes without terminator. A frame
// begins with 'B' and ends with 'E'. The builders are stateless and cannot
// fail: a failed compression yields an empty payload in a well-formed packet.
#pragma once

#include "platform/os/osTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NUX::SCAN::HW::BOARD::IO {

using byteVector = std::vector<std::uint8_t>;

// What the file-frame builders transfer.
struct fileRequest {
    byteVector content;     // contents to transfer
    std::string folderText; // folder part ("mkdir", "direxists")
    std::string nameText;   // name or path of the file
    long32 headerWord1 = 0; // copied into the packet header
    long32 headerWord2 = 0;
    long32 imageWord1 = 0;  // first two values of an image payload
    long32 imageWord2 = 0;
};

// Type bytes of typed frames.
enum : std::uint8_t {
    typedImageSave = 2,
    typedFileSave = 3,
    typedMakeFolder = 4,
    typedFolderExists = 5,
    typedFileExists = 6,
    typedRestartServer = 20,
};

// Packet, m + 13 bytes: headerWord1, headerWord2, flag byte, m, payload.
// flag 0 carries content unchanged, flag 1 its LZO1X-1 compression; an empty
// content or any other flag gives an empty payload (the flag is kept).
byteVector buildPacket(long32 headerWord1, long32 headerWord2, const byteVector& content,
                       long32 compressed);

// 'B' 'T' type, n, payload, 'E'.
byteVector buildTypedFrame(const byteVector& payload, std::uint8_t type);

// Typed frame whose payload is the text's length and bytes.
byteVector buildTextFrame(const std::string& text, std::uint8_t type);

// Typed frame with folder, name, compressed flag, content size and packet
// size, followed in the same buffer by the packet itself.
byteVector buildFileFrame(const fileRequest& request, std::uint8_t type, long32 compressed);

// Image frame (type 2): imageWord1, imageWord2, 1, content size, packet size;
// followed by the always-compressed packet.
byteVector buildImageFrame(const fileRequest& request);

// 'B' 'D' command, flag, n, payload, 'E' (n + 9 bytes).
byteVector buildRawFrame(std::uint8_t command, const byteVector& payload, std::uint8_t flag);

// 8-byte command frame 'B' 'D' group 0x00 code 0x00 0x00 'E'; group is 'G' or 'L'.
byteVector buildShortFrame(std::uint8_t group, std::uint8_t code);

// 'B' 'U' 0x00, count, n, frames, 'E' (n + 12 bytes).
byteVector buildBatchFrame(const byteVector& frames, long32 count);

// Batch layout over a list of parts: the count is the number of parts.
byteVector buildMultiFrame(const std::vector<byteVector>& parts);

// 7-byte header, 4 × values.size(), the values, 'E'.
byteVector buildParamFrame(const std::uint8_t (&header)[7], const std::vector<long32>& values);

// 16 bytes: 'B' 'I', six zeros, the value at offsets 8-9, five zeros, 'E'.
byteVector buildIndexFrame(std::uint16_t value);

// User-file request: 'B' 'G' 0x03 0x01, n, (name length, name), 'E'.
byteVector buildUsrFileFrame(const std::string& fileName);

// LZO1X-1 compression of in[0, inLength) into the caller's buffer. outLength
// holds the buffer's capacity on entry and the compressed size on success.
// False when the library cannot initialise, the capacity is below the
// worst case (inLength + inLength / 16 + 67) or the compression fails.
bool compressInto(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                  std::size_t& outLength);

// A packet read back from bytes.
struct decodedPacket {
    long32 headerWord1 = 0;
    long32 headerWord2 = 0;
    std::uint8_t compressed = 0;
    byteVector content;       // payload as sent (flag 0) or decompressed (flag 1)
    std::size_t consumed = 0; // bytes of the input the packet occupies
};

// Decodes one packet at the front of data. Rejects (false, out unchanged) a
// packet shorter than its header, a negative length, a length larger than
// the bytes present, a flag other than 0 and 1, a payload whose content would
// exceed contentLimit bytes, and compressed data that does not decompress
// exactly (bounded by contentLimit; a compressed packet allocates that many
// bytes while it decodes, so pass a real bound, not SIZE_MAX).
bool decodePacket(const std::uint8_t* data, std::size_t size, std::size_t contentLimit,
                  decodedPacket& out);

} // namespace NUX::SCAN::HW::BOARD::IO
