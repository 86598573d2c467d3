/*
 * Pins the byte layout that the frame builders produce, and checks that decodePacket and
 * compressInto refuse input they cannot handle. Small helpers assemble the expected bytes by hand,
 * so a layout change in a builder shows up as a mismatch. Packets from buildPacket are then
 * decoded intact, and again after being damaged in one respect at a time. The tests share no
 * state, so their order does not matter.
 */
#include "scanner_link/boardFrames.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace {

using namespace NUX::SCAN::HW::BOARD::IO;

// Takes ints so that character literals, hex and decimal values mix in one list without narrowing
// errors; each value keeps its low 8 bits.
byteVector bytesOf(std::initializer_list<int> values)
{
    byteVector out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

byteVector le32(NUX::long32 v)
{
    // Going through unsigned keeps the shifts well defined for negative values and the byte order
    // independent of the host: -1 gives FF FF FF FF, 20 gives 14 00 00 00.
    const auto u = static_cast<std::uint32_t>(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

byteVector cat(std::initializer_list<byteVector> parts)
{
    byteVector out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

byteVector text(const std::string& s)
{
    return byteVector(s.begin(), s.end());
}

// Length words count what follows them up to the closing 'E'. For "dir" the outer length is 7, the
// inner length word (4) plus three characters; an empty text still gives 4.
TEST(boardFrames, framesHaveTheirExactBytes)
{
    static const std::uint8_t paramHeader[7] = {'B', 'D', 'L', 0x01, 0x05, 0x00, 0x00};
    struct Case {
        const char* what;
        byteVector built;
        byteVector expected;
    } cases[] = {
        {"short G 3", buildShortFrame('G', 3), bytesOf({0x42, 0x44, 0x47, 0x00, 0x03, 0x00, 0x00, 0x45})},
        {"short L 0x7f", buildShortFrame('L', 0x7f), bytesOf({'B', 'D', 'L', 0, 0x7f, 0, 0, 'E'})},
        {"restart text frame", buildTextFrame("", typedRestartServer),
         bytesOf({'B', 'T', 0x14, 4, 0, 0, 0, 0, 0, 0, 0, 'E'})},
        {"text frame", buildTextFrame("dir", typedMakeFolder),
         cat({bytesOf({'B', 'T', 4}), le32(7), le32(3), text("dir"), bytesOf({'E'})})},
        {"raw frame", buildRawFrame(0x31, bytesOf({9, 8}), 1),
         cat({bytesOf({'B', 'D', 0x31, 1}), le32(2), bytesOf({9, 8, 'E'})})},
        {"batch acknowledgement", buildBatchFrame(buildShortFrame('G', 6), 1),
         cat({bytesOf({'B', 'U', 0}), le32(1), le32(8), buildShortFrame('G', 6), bytesOf({'E'})})},
        {"param frame", buildParamFrame(paramHeader, {-1, 0, 0, 1, 1}),
         cat({bytesOf({'B', 'D', 'L', 1, 5, 0, 0}), le32(20), le32(-1), le32(0), le32(0), le32(1),
              le32(1), bytesOf({'E'})})},
        {"index frame", buildIndexFrame(0x1234),
         bytesOf({'B', 'I', 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 'E'})},
        {"user file request", buildUsrFileFrame("ab"),
         cat({bytesOf({'B', 'G', 3, 1}), le32(6), le32(2), text("ab"), bytesOf({'E'})})},
        {"multi frame", buildMultiFrame({bytesOf({1, 2}), bytesOf({3})}),
         cat({bytesOf({'B', 'U', 0}), le32(2), le32(3), bytesOf({1, 2, 3, 'E'})})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.built, c.expected) << c.what;
    }
    // 7 header bytes, a 4-byte length, five 4-byte values and the 'E' make 32.
    EXPECT_EQ(buildParamFrame(paramHeader, {-1, 0, 0, 1, 1}).size(), 32u);
}

TEST(boardFrames, fileExistsFrameCarriesAnEmptyPlainPacket)
{
    fileRequest request;
    request.nameText = "a/b.txt";
    const byteVector wire = buildFileFrame(request, typedFileExists, 0);
    // The text frame takes 3 + 4 + 27 + 1 = 35 bytes and the packet behind it 13. The 27 is five
    // 4-byte words plus the 7 characters of the name, and the last of those words announces the
    // packet's 13 bytes.
    ASSERT_EQ(wire.size(), 48u);
    const byteVector payload = cat({le32(0), le32(7), text("a/b.txt"), le32(0), le32(0), le32(13)});
    EXPECT_EQ(byteVector(wire.begin(), wire.begin() + 35),
              cat({bytesOf({'B', 'T', 6}), le32(27), payload, bytesOf({'E'})}));
    EXPECT_EQ(byteVector(wire.begin() + 35, wire.end()), byteVector(13, 0));
}

TEST(boardFrames, packetsRoundTripPlainAndCompressed)
{
    byteVector content(20000);
    for (std::size_t i = 0; i < content.size(); ++i) {
        // Runs of seven equal bytes that repeat every 91 bytes, which a compressor can shrink well
        // below the quarter asked for further down.
        content[i] = static_cast<std::uint8_t>((i / 7) % 13);
    }
    for (NUX::long32 flag : {0, 1}) {
        const byteVector packet = buildPacket(11, -3, content, flag);
        decodedPacket decoded;
        // The limit equals the content size exactly, so a decoder that rejected content just
        // reaching its limit would fail here.
        ASSERT_TRUE(decodePacket(packet.data(), packet.size(), content.size(), decoded)) << flag;
        EXPECT_EQ(decoded.headerWord1, 11);
        EXPECT_EQ(decoded.headerWord2, -3);
        EXPECT_EQ(decoded.compressed, flag);
        EXPECT_EQ(decoded.content, content);
        EXPECT_EQ(decoded.consumed, packet.size());
        if (flag == 1) {
            EXPECT_LT(packet.size(), content.size() / 4) << "repetitive content compresses";
        } else {
            EXPECT_EQ(packet.size(), content.size() + 13);
        }
    }

    // Incompressible content still round-trips (worst-case output size).
    std::mt19937 random(7);
    // The generator's fixed seed makes the noise the same on every run, so a failure can be
    // reproduced.
    byteVector noise(65536);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    const byteVector packet = buildPacket(0, 0, noise, 1);
    decodedPacket decoded;
    ASSERT_TRUE(decodePacket(packet.data(), packet.size(), noise.size(), decoded));
    EXPECT_EQ(decoded.content, noise);
}

// A packet header is 13 bytes: two 4-byte words, the flag at offset 8 and the content length at
// offset 9. With nothing to send, or with flag 2, the flag is still written as given but the
// length is 0 and no content follows; the three bytes of the last case are dropped.
TEST(boardFrames, emptyOrUnknownPayloadsGiveHeaderOnlyPackets)
{
    struct Case {
        byteVector content;
        NUX::long32 flag;
    } cases[] = {{{}, 1}, {{}, 0}, {bytesOf({1, 2, 3}), 2}};
    for (const auto& c : cases) {
        const byteVector packet = buildPacket(0, 0, c.content, c.flag);
        ASSERT_EQ(packet.size(), 13u) << c.flag;
        EXPECT_EQ(packet[8], c.flag);
        EXPECT_EQ(byteVector(packet.begin() + 9, packet.end()), le32(0));
    }
}

TEST(boardFrames, imageFrameAnnouncesItsCompressedPacket)
{
    fileRequest request;
    request.content = byteVector(1000, 0xAB);
    request.imageWord1 = 640;
    request.imageWord2 = 480;
    const byteVector wire = buildImageFrame(request);
    ASSERT_GE(wire.size(), 28u);
    // Comparing with a second build relies on compression giving the same bytes for the same
    // input. The frame announces the whole packet size, its 13-byte header included, beside the
    // uncompressed 1000.
    const byteVector packet = buildPacket(0, 0, request.content, 1);
    EXPECT_EQ(byteVector(wire.begin(), wire.begin() + 28),
              cat({bytesOf({'B', 'T', 2}), le32(20), le32(640), le32(480), le32(1), le32(1000),
                   le32(NUX::long32(packet.size())), bytesOf({'E'})}));
    EXPECT_EQ(byteVector(wire.begin() + 28, wire.end()), packet);
}

TEST(boardFrames, decoderRejectsPacketsThatClaimMoreThanTheyCarry)
{
    byteVector content(4096, 0x11);
    const byteVector compressed = buildPacket(0, 0, content, 1);
    const byteVector plain = buildPacket(0, 0, content, 0);

    // Overwrites the length field at offset 9. The packet is taken by value, so the shared
    // originals stay intact for the other cases.
    auto withLength = [](byteVector packet, NUX::long32 length) {
        const byteVector l = le32(length);
        std::copy(l.begin(), l.end(), packet.begin() + 9);
        return packet;
    };
    // The compressed stream without its end marker.
    byteVector cut(compressed.begin(), compressed.end() - 3);
    // The length is made to match the shortened data again; otherwise the length check alone could
    // reject the packet and the broken stream would go untested.
    cut = withLength(cut, NUX::long32(cut.size() - 13));

    // Where the limit is not what is being tested it is large enough to play no part, so each
    // packet has one reason to fail. The unknown flag is patched into a finished plain packet
    // because buildPacket would leave out the content for flag 2.
    struct Case {
        const char* what;
        byteVector packet;
        std::size_t limit;
    } cases[] = {
        {"shorter than its header", byteVector(12, 0), 100},
        {"length past the end", withLength(plain, NUX::long32(content.size() + 1)), 10000},
        {"negative length", withLength(plain, -1), 10000},
        {"plain content over the limit", plain, content.size() - 1},
        {"decompressed content over the limit", compressed, content.size() - 1},
        {"cut compressed data", cut, content.size()},
        {"trailing garbage inside the payload", withLength(cat({compressed, bytesOf({0})}), NUX::long32(compressed.size() - 13 + 1)), content.size()},
        {"unknown flag", [&] { byteVector p = plain; p[8] = 2; return p; }(), 10000},
    };
    for (const auto& c : cases) {
        decodedPacket decoded;
        // A marker that differs from the 0 in these packets, so a decoder that stored the header
        // before rejecting the packet would be noticed.
        decoded.headerWord1 = 99;
        EXPECT_FALSE(decodePacket(c.packet.data(), c.packet.size(), c.limit, decoded)) << c.what;
        EXPECT_EQ(decoded.headerWord1, 99) << c.what << ": output untouched";
    }
}

TEST(boardFrames, compressIntoRefusesABufferBelowTheWorstCase)
{
    const byteVector in(1000, 1);
    // 1000 + 62 + 66 = 1128 bytes, one short of the 1129 accepted below. The refusal depends on
    // the capacity alone, although this input shrinks to far less.
    byteVector out(1000 + 1000 / 16 + 66);
    std::size_t length = out.size();
    EXPECT_FALSE(compressInto(in.data(), in.size(), out.data(), length));
    out.resize(out.size() + 1);
    // The length goes in as the capacity and comes back as the compressed size, so it is set anew
    // before the second call.
    length = out.size();
    ASSERT_TRUE(compressInto(in.data(), in.size(), out.data(), length));
    EXPECT_LT(length, in.size());
}

} // namespace
