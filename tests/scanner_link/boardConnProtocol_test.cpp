/*
 * Checks how the raw bytes of a board reply become fields, and how a reply still arriving is
 * judged. Small helpers build the frames, which open with 'B' and a kind letter and close with
 * 'E'. The tests hand them to the parser, to the length and letter lookups and to the scanner. The
 * last test chains two of these: the frame length found by the scanner decides how many bytes the
 * parser gets.
 */
#include "scanner_link/boardConnProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace NUX::SCAN::HW::BOARD::IO;

// A string literal ends at its first zero byte on the way into the std::string, so frames that
// hold zeros are put together from le32 or byte lists instead.
byteVector wire(const std::string& s)
{
    return byteVector(s.begin(), s.end());
}

// Lowest byte first. Going through the unsigned type gives negative lengths a defined bit pattern:
// -5 becomes FB FF FF FF.
byteVector le32(NUX::long32 v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

// The announced length is the caller's and is not taken from the payload, so a test can announce
// 10 bytes and send 3. With a truthful length the frame is 8 bytes longer than its payload: two
// letters, status, four length bytes and 'E'.
byteVector zReply(char status, NUX::long32 length, const std::string& payload, bool close = true)
{
    byteVector out = wire(std::string("BZ") + status);
    const byteVector l = le32(length);
    out.insert(out.end(), l.begin(), l.end());
    out.insert(out.end(), payload.begin(), payload.end());
    if (close) {
        out.push_back('E');
    }
    return out;
}

TEST(boardConnProtocol, parsesEachReplyKind)
{
    struct Case {
        const char* what;
        byteVector bytes;
        bool result;
        char letter;
        // The letter and the status are checked even where parse returns false, because it keeps
        // what it read before the failure: a Z reply cut short still shows 'Z' and its good
        // status.
        bool ok;
    } cases[] = {
        {"R ok", wire("BR0E"), true, 'R', true},
        {"R failed", wire("BR1E"), true, 'R', false},
        {"R with repeated E", wire("BR0EE"), true, 'R', true},
        {"only the first frame counts", wire("BR0EBR1E"), true, 'R', true},
        {"K", wire("BKE"), true, 'K', false},
        {"Q", wire("BQE"), true, 'Q', false},
        {"K without E", wire("BK"), false, 'K', false},
        {"empty", byteVector{}, false, 0, false},
        {"not a frame", wire("xBR0E"), false, 0, false},
        {"unknown letter", wire("BwE"), false, 0, false},
        {"R status missing", wire("BR"), false, 'R', false},
        {"I value", wire("BIfFE"), true, 'I', false},
        {"I not hex", wire("BIg0E"), false, 'I', false},
        {"I not hex, then a frame", wire("BIg0BKE"), true, 'K', false},
        {"Z with payload", zReply('0', 3, "abc"), true, 'Z', true},
        {"Z failed status", zReply('1', 0, ""), true, 'Z', false},
        {"Z length beyond input", zReply('0', 10, "abc"), false, 'Z', true},
        {"Z negative length", zReply('0', -5, "abc"), false, 'Z', true},
        {"Z length field cut", wire("BZ0\x01"), false, 'Z', true},
        {"garbage after E", wire("BR0Exyz"), true, 'R', true},
    };
    for (const auto& c : cases) {
        // A new parser for each case, so that no field can come from the case before.
        boardConnProtocol protocol;
        EXPECT_EQ(protocol.parse(c.bytes), c.result) << c.what;
        EXPECT_EQ(protocol.reply().replyLetter, c.letter) << c.what;
        EXPECT_EQ(protocol.reply().replyOk, c.ok) << c.what;
    }
}

TEST(boardConnProtocol, readsTheFieldsOfEachReply)
{
    boardConnProtocol protocol;
    ASSERT_TRUE(protocol.parse(wire("BIfFE")));
    // Both cases of hex digit count: f and F give 15 * 16 + 15.
    EXPECT_EQ(protocol.reply().replyValue, 255);

    ASSERT_TRUE(protocol.parse(zReply('0', 3, "abc")));
    EXPECT_EQ(protocol.reply().zData, wire("abc"));

    ASSERT_TRUE(protocol.parse(wire("BDR1E")));
    EXPECT_EQ(protocol.reply().replyCode, 1);
    // The third byte tells whether the status character was '1'; any other character tried here,
    // such as the 'x' below, gives 0.
    EXPECT_EQ(protocol.reply().dData, (byteVector{0xFF, 0x01, 1}));
    ASSERT_TRUE(protocol.parse(wire("BDRxE")));
    EXPECT_EQ(protocol.reply().dData, (byteVector{0xFF, 0x01, 0}));

    // This kind carries a four-byte length before its data, so it can't be written as plain text
    // like the others.
    byteVector dm = wire("BDM");
    const byteVector l = le32(2);
    dm.insert(dm.end(), l.begin(), l.end());
    dm.push_back(7);
    dm.push_back(8);
    dm.push_back('E');
    ASSERT_TRUE(protocol.parse(dm));
    EXPECT_EQ(protocol.reply().replyCode, 3);
    EXPECT_EQ(protocol.reply().dData, (byteVector{7, 8}));

    struct Four {
        char sub;
        NUX::long32 code;
    } fours[] = {{'S', 4}, {'T', 6}, {'D', 5}, {'L', 7}, {'G', 8}};
    for (const auto& f : fours) {
        ASSERT_TRUE(protocol.parse(wire(std::string("BD") + f.sub + "1234E"))) << f.sub;
        const IOCmd& r = protocol.reply();
        EXPECT_EQ(r.replyCode, f.code) << f.sub;
        // S, T and D share one field, while L and G each have their own.
        const auto& target = f.sub == 'L' ? r.lBytes : f.sub == 'G' ? r.gBytes : r.sdtBytes;
        EXPECT_EQ(std::string(target.begin(), target.end()), "1234") << f.sub;
    }

    // An unknown second letter keeps the 'D' but sets the code back to 0, although the round
    // before left 8 in the same parser.
    EXPECT_FALSE(protocol.parse(wire("BDXE")));
    EXPECT_EQ(protocol.reply().replyCode, 0);
    EXPECT_EQ(protocol.reply().replyLetter, 'D');
    EXPECT_FALSE(protocol.parse(wire("BDS12")));
}

// A reply reports only what it carried: nothing survives from an earlier one.
TEST(boardConnProtocol, replyCarriesNoStaleData)
{
    // One parser for all the replies on purpose: stale data can show only if the object is used
    // again.
    boardConnProtocol protocol;
    ASSERT_TRUE(protocol.parse(zReply('0', 3, "abc")));
    ASSERT_TRUE(protocol.parse(wire("BKE")));
    EXPECT_EQ(protocol.reply().replyLetter, 'K');
    EXPECT_FALSE(protocol.reply().replyOk);
    EXPECT_TRUE(protocol.reply().zData.empty());

    ASSERT_TRUE(protocol.parse(zReply('0', 3, "abc")));
    ASSERT_TRUE(protocol.parse(wire("BR0E")));
    EXPECT_TRUE(protocol.reply().zData.empty());
}

TEST(boardConnProtocol, replyLengthOfZReplies)
{
    NUX::long32 length = -1;
    EXPECT_TRUE(replyLength(zReply('0', 3, "abc"), length));
    // 3 bytes of head, 4 of length, 3 of payload and the 'E'.
    EXPECT_EQ(length, 11);
    EXPECT_TRUE(replyLength(zReply('0', 92, ""), length));
    // The payload is absent here: the size comes from the head alone, 8 + 92.
    EXPECT_EQ(length, 100);
    // A marker that the failing calls below must leave as it is.
    length = -1;
    EXPECT_FALSE(replyLength(wire("BR0E"), length));
    EXPECT_FALSE(replyLength(wire("BZ0\x01\x02"), length));
    EXPECT_FALSE(replyLength(zReply('0', -1, ""), length));
    // Adding the 8 frame bytes to this length would overflow 32 bits.
    EXPECT_FALSE(replyLength(zReply('0', 0x7FFFFFFF, ""), length));
    EXPECT_EQ(length, -1);
}

TEST(boardConnProtocol, letterTable)
{
    const std::string letters = "RMSDTLGXV";
    const NUX::long32 codes[] = {1, 3, 4, 5, 6, 7, 8, 9, 10};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        EXPECT_EQ(letterCode(letters[i]), codes[i]) << letters[i];
    }
    // 'Z' is a valid reply letter but has no code in this table, and lower case doesn't match.
    for (char other : {'A', 'Z', 'r', '0', '\0'}) {
        EXPECT_EQ(letterCode(other), 0) << int(other);
    }
}

TEST(boardConnProtocolScan, repliesArriveInAnyPiecesAndGarbageIsSeenAtOnce)
{
    const std::vector<byteVector> whole = {
        wire("BR0E"), wire("BI1fE"), wire("BKE"), wire("BQE"), wire("BDR1E"),
        wire("BDS1234E"), zReply('0', 5, "hello"), zReply('1', 0, ""),
        [] { byteVector m = wire("BDM"); const byteVector l = le32(2); m.insert(m.end(), l.begin(), l.end()); m.push_back('x'); m.push_back('y'); m.push_back('E'); return m; }(),
    };
    for (const auto& reply : whole) {
        const std::string text(reply.begin(), reply.end());
        std::size_t frame = 0;
        // Each proper prefix, the empty one included, must ask for more bytes and not be taken for
        // garbage.
        for (std::size_t n = 0; n < reply.size(); ++n) {
            EXPECT_EQ(scanReply(reply.data(), n, 1000, frame), replyScan::incomplete) << text << " " << n;
        }
        // Bytes behind the frame, even a second 'E', must not count towards its length.
        byteVector tail = reply;
        tail.push_back('E');
        tail.push_back('B');
        EXPECT_EQ(scanReply(tail.data(), tail.size(), 1000, frame), replyScan::complete) << text;
        EXPECT_EQ(frame, reply.size()) << text;
        boardConnProtocol protocol;
        EXPECT_TRUE(protocol.parse(byteVector(reply.begin(), reply.begin() + long(frame)))) << text;
    }
    // None of these can become a reply whatever follows. The 2000-byte length fails on its head
    // alone, as it exceeds the limit of 1000 passed below.
    const std::vector<byteVector> garbage = {
        wire("x"), wire("BX"), wire("BR0x"), wire("BDZ"), wire("BKQ"),
        zReply('0', -4, "", false), zReply('0', 2000, "", false),
    };
    for (const auto& bad : garbage) {
        std::size_t frame = 0;
        EXPECT_EQ(scanReply(bad.data(), bad.size(), 1000, frame), replyScan::malformed)
            << std::string(bad.begin(), bad.end());
    }
}

} // namespace
