/*
 * Conversion between UTF-8 bytes and 16-bit units is tested in both directions, with the main
 * promise that any wide string survives the trip to narrow and back. To keep that promise each
 * unit is encoded alone, surrogates included. Decoding is lenient: it accepts some malformed
 * sequences, and when a sequence is cut off at the end it widens every byte of the text to one
 * unit.
 */
#include "engine_types/text/textConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NUX;
using NUX::IO::isValidUtf8;
using NUX::IO::toUtf16;
using NUX::IO::utf16ToUtf8;
using NUX::IO::utf8ToUtf16;

namespace {

// Taking numbers avoids the trap of hex escapes, which swallow any hex digits that follow them in
// a literal.
std::string bytes(std::initializer_list<unsigned> list)
{
    std::string s;
    for (unsigned b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

struct decodeCase {
    const char* what;
    std::string input;
    bool valid;
    wstring units;
};

} // namespace

TEST(textConversion, decodesTheTableOfCases)
{
    // A cut-off sequence affects the whole text: C3 A9 C3 gives three units, not E9 followed by
    // C3. Following bytes are not checked for being continuations, so E9 74 E9 combines as 9000 +
    // D00 + 29 = 9D29. Four-byte forms are not recognised: F0 9F 98 is read as a three-byte form,
    // giving 07D8, and the remaining 80 becomes a unit by itself.
    const std::vector<decodeCase> cases = {
        {"empty", "", true, u""},
        {"two-byte", bytes({0x41, 0xC3, 0xA9}), true, {0x0041, 0x00E9}},
        {"three-byte", bytes({0xE2, 0x82, 0xAC}), true, {0x20AC}},
        {"truncated lead at end", bytes({0x63, 0x61, 0x66, 0xC3}), false, {0x63, 0x61, 0x66, 0xC3}},
        {"truncation undoes earlier pairs", bytes({0xC3, 0xA9, 0xC3}), false, {0xC3, 0xA9, 0xC3}},
        {"single-byte text", bytes({0xE9, 0x74, 0xE9}), true, {0x9D29}},
        {"overlong nul", bytes({0xC0, 0x80}), true, wstring(1, u'\0')},
        {"lone continuation", bytes({0x41, 0x80, 0x42}), true, {0x41, 0x80, 0x42}},
        {"four-byte form", bytes({0xF0, 0x9F, 0x98, 0x80}), true, {0x07D8, 0x0080}},
        {"three-byte lead one short", bytes({0xE2, 0x82}), false, {0xE2, 0x82}},
    };
    for (const decodeCase& c : cases) {
        EXPECT_EQ(isValidUtf8(c.input), c.valid) << c.what;
        wstring out;
        utf8ToUtf16(c.input, out);
        EXPECT_EQ(out, c.units) << c.what;
        EXPECT_EQ(toUtf16(c.input), c.units) << c.what;
    }
}

TEST(textConversion, encodesUnitsOneByOne)
{
    std::string out;
    utf16ToUtf8(wstring{0x41, 0xE9, 0x20AC}, out);
    EXPECT_EQ(out, bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));

    std::string pair;
    // Each half of the surrogate pair becomes its own three bytes, where standard UTF-8 would use
    // one four-byte sequence. The decoder turns the six bytes back into the same two units.
    utf16ToUtf8(wstring{0xD83D, 0xDE00}, pair);
    EXPECT_EQ(pair, bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
    EXPECT_EQ(toUtf16(pair), (wstring{0xD83D, 0xDE00}));

    std::string prefixed = "ab";
    // The output is appended to, not replaced, unlike in the list functions tested further down.
    utf16ToUtf8(u"c", prefixed);
    EXPECT_EQ(prefixed, "abc");
}

TEST(textConversion, everyWideStringRoundTrips)
{
    // All single units and a sample of pairs, boundaries included.
    wstring all;
    // The counter is wider than 16 bits, because a 16-bit one would wrap at FFFF and never end the
    // loop.
    for (unsigned u = 0; u <= 0xFFFF; ++u)
        all.push_back(static_cast<wchar>(u));
    std::string narrow;
    utf16ToUtf8(all, narrow);
    EXPECT_EQ(toUtf16(narrow), all);
    // The values lie on both sides of the length changes: one byte up to 7F, two up to 7FF, three
    // above. All 36 pairs are tried, so each length meets each other.
    for (unsigned a : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu})
        for (unsigned b : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu}) {
            wstring w{static_cast<wchar>(a), static_cast<wchar>(b)};
            std::string n;
            utf16ToUtf8(w, n);
            EXPECT_EQ(toUtf16(n), w);
        }
}

TEST(textConversion, listsConvertInOrderAndEmptyTheOutput)
{
    std::vector<wstring> wide = {u"stale"};
    IO::toUtf16List({}, wide);
    EXPECT_TRUE(wide.empty());

    IO::toUtf16List({"a", bytes({0xC3, 0xA9}), ""}, wide);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[1], wstring(1, 0xE9));
    // An empty string keeps its place in the list, so indices match between input and output.
    EXPECT_EQ(wide[2], u"");

    std::vector<std::string> narrow = {"stale", "more"};
    IO::toUtf8List(wide, narrow);
    EXPECT_EQ(narrow, (std::vector<std::string>{"a", bytes({0xC3, 0xA9}), ""}));
}
