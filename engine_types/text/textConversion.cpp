/*
 * Converts between byte strings and 16-bit units in two steps: isValidUtf8 checks that the lead
 * bytes have room for their followers, then utf8ToUtf16 decodes without further bounds checks.
 * Both use the same lead-byte tests and must step through the text identically, or the decoder
 * could read past the end. The list functions and toUtf16 wrap the appending converters with a
 * fresh target for each string.
 */
#include "engine_types/text/textConversion.h"

namespace NUX::IO {

namespace {

// Lead-byte classes shared by the check and the decoder.
inline bool isThreeByteLead(unsigned char b) { return (b & 0xE0) == 0xE0; }
inline bool isTwoByteLead(unsigned char b) { return (b & 0xE0) == 0xC0; }

} // namespace

bool isValidUtf8(const std::string& text)
{
    const std::size_t length = text.size();
    std::size_t p = 0;
    while (p < length) {
        const auto b = static_cast<unsigned char>(text[p]);
        if (isThreeByteLead(b)) {
            // The last byte of the group is at p + 2: a lead at index 3 of a 5-byte text would
            // need index 5 and fails.
            if (p + 2 >= length)
                return false;
            p += 3;
        } else if (isTwoByteLead(b)) {
            if (p + 1 >= length)
                return false;
            p += 2;
        } else {
            p += 1;
        }
    }
    return true;
}

void utf8ToUtf16(const std::string& source, wstring& target)
{
    // One truncated group switches the whole text to byte-by-byte widening, so a lone 0xE9 becomes
    // the unit 0x00E9.
    if (!isValidUtf8(source)) {
        target.reserve(target.size() + source.size());
        for (char c : source)
            target.push_back(static_cast<wchar>(static_cast<unsigned char>(c)));
        return;
    }
    const std::size_t length = source.size();
    // An upper bound, since a byte never yields more than one unit.
    target.reserve(target.size() + length);
    std::size_t p = 0;
    while (p < length) {
        const auto b0 = static_cast<unsigned char>(source[p]);
        if (isThreeByteLead(b0)) {
            const auto b1 = static_cast<unsigned char>(source[p + 1]);
            const auto b2 = static_cast<unsigned char>(source[p + 2]);
            // The bytes E2 82 AC give 0x2000 | 0x0080 | 0x002C = 0x20AC.
            target.push_back(static_cast<wchar>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)));
            p += 3;
        } else if (isTwoByteLead(b0)) {
            const auto b1 = static_cast<unsigned char>(source[p + 1]);
            target.push_back(static_cast<wchar>(((b0 & 0x1F) << 6) | (b1 & 0x3F)));
            p += 2;
        } else {
            // Stray continuation bytes 0x80 to 0xBF also land here and keep their value as a unit.
            target.push_back(static_cast<wchar>(b0));
            p += 1;
        }
    }
}

wstring toUtf16(const std::string& source)
{
    wstring result;
    utf8ToUtf16(source, result);
    return result;
}

void utf16ToUtf8(const wstring& source, std::string& target)
{
    target.reserve(target.size() + source.size());
    for (wchar unit : source) {
        const unsigned u = unit;
        if (u < 0x80) {
            target.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            // The unit 0x00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
            target.push_back(static_cast<char>(0xC0 | (u >> 6)));
            target.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            target.push_back(static_cast<char>(0xE0 | (u >> 12)));
            target.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            target.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
}

void toUtf16List(const std::vector<std::string>& source, std::vector<wstring>& target)
{
    target.clear();
    target.reserve(source.size());
    for (const std::string& text : source) {
        wstring converted;
        utf8ToUtf16(text, converted);
        target.push_back(std::move(converted));
    }
}

void toUtf8List(const std::vector<wstring>& source, std::vector<std::string>& target)
{
    target.clear();
    target.reserve(source.size());
    for (const wstring& text : source) {
        std::string converted;
        utf16ToUtf8(text, converted);
        target.push_back(std::move(converted));
    }
}

} // namespace NUX::IO
