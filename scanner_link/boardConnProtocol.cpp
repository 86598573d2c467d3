/*
 * Decodes board replies with two passes that walk the same grammar through the same three states.
 * scanReply() looks at raw bytes, stores nothing and reports whether the first frame is whole and
 * where it ends; parse() fills the single record that reply() exposes, overwriting the previous
 * reply. A change to the fields of a letter belongs in both passes, otherwise the scan would end a
 * frame where the parser does not expect its 'E'. Nothing here locks, so parse() and readers of
 * the record need serialising by the caller.
 */
#include "scanner_link/boardConnProtocol.h"

#include <algorithm>
#include <limits>

namespace NUX::SCAN::HW::BOARD::IO {

namespace {

// Little-endian and signed: 05 01 00 00 gives 261. The caller must have checked that four bytes
// are there. Widening to unsigned before shifting keeps a high top byte out of the sign bit of an
// int; such a value comes out negative, which the callers reject.
long32 readLong(const std::uint8_t* p)
{
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                            std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<long32>(u);
}

// Accepts both cases and returns -1 for anything else, so callers test the sign before combining
// two digits.
int hexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// In parse(), expectE also covers the place after the first 'E', since the state does not change
// there.
enum class scanState { expectB, expectLetter, expectE };

} // namespace

// parse() sets the codes of 'R' and 'M' as literals, so a change to 1 or 3 must be made there too.
long32 letterCode(char letter)
{
    switch (letter) {
    case 'R': return 1;
    case 'M': return 3;
    case 'S': return 4;
    case 'D': return 5;
    case 'T': return 6;
    case 'L': return 7;
    case 'G': return 8;
    case 'X': return 9;
    case 'V': return 10;
    default: return 0;
    }
}

bool replyLength(const byteVector& bytes, long32& length)
{
    // Seven bytes are 'B', 'Z', the status and the four length bytes; the status is not examined.
    if (bytes.size() < 7 || bytes[0] != 'B' || bytes[1] != 'Z') {
        return false;
    }
    const long32 payload = readLong(bytes.data() + 3);
    // The upper bound keeps the addition of 8 below from overflowing.
    if (payload < 0 || payload > std::numeric_limits<long32>::max() - 8) {
        return false;
    }
    // The 8 is the seven bytes in front of the data plus the closing 'E': a length of 5 gives 13.
    length = payload + 8;
    return true;
}

// Each call starts again at the first byte, so the caller passes everything received so far.
// frameLength is written only when the result is complete.
replyScan scanReply(const std::uint8_t* in, std::size_t n, std::size_t limit,
                    std::size_t& frameLength)
{
    std::size_t i = 0;
    scanState state = scanState::expectB;
    // Data of a 'Z' or 'D' 'M' reply: its length field at `at`.
    auto skipData = [&](std::size_t at, std::size_t& next) -> replyScan {
        if (at + 4 > n) {
            return replyScan::incomplete;
        }
        const long32 length = readLong(in + at);
        // Judged once the length bytes are in, without waiting for the data. With a limit of 100
        // and the length field at 3, 93 data bytes pass and 94 are malformed.
        if (length < 0 || std::size_t(length) > limit || at + 4 + std::size_t(length) > limit) {
            return replyScan::malformed;
        }
        next = at + 4 + std::size_t(length);
        return replyScan::complete;
    };
    for (;;) {
        // Also catches the unchecked skips below: they may move i beyond n, and this test then
        // reports incomplete before anything is read there.
        if (i >= n) {
            return replyScan::incomplete;
        }
        const std::uint8_t c = in[i];
        if (state == scanState::expectB) {
            if (c != 'B') {
                return replyScan::malformed;
            }
            ++i;
            state = scanState::expectLetter;
            continue;
        }
        if (state == scanState::expectE) {
            if (c != 'E') {
                return replyScan::malformed;
            }
            // For 'B' 'Z' '0', length 2, two data bytes and 'E', the 'E' sits at index 9 and the
            // frame length is 10, the same as replyLength() gives.
            frameLength = i + 1;
            return replyScan::complete;
        }
        std::size_t next = 0;
        switch (c) {
        case 'I':
            if (i + 3 > n) {
                return replyScan::incomplete;
            }
            // Bad digits make parse() look for a further 'B'.
            state = hexDigit(in[i + 1]) < 0 || hexDigit(in[i + 2]) < 0 ? scanState::expectB
                                                                        : scanState::expectE;
            i += 3;
            continue;
        case 'R':
            i += 2;
            break;
        case 'Z': {
            const replyScan r = skipData(i + 2, next);
            if (r != replyScan::complete) {
                return r;
            }
            i = next;
            break;
        }
        case 'K':
        case 'Q':
            i += 1;
            break;
        case 'D': {
            // The sub-letter decides how many bytes follow, so nothing can be judged before it
            // arrives.
            if (i + 2 > n) {
                return replyScan::incomplete;
            }
            switch (in[i + 1]) {
            case 'R':
                i += 3;
                break;
            case 'M': {
                const replyScan r = skipData(i + 2, next);
                if (r != replyScan::complete) {
                    return r;
                }
                i = next;
                break;
            }
            case 'S':
            case 'T':
            case 'D':
            case 'L':
            case 'G':
                i += 6;
                break;
            default:
                return replyScan::malformed;
            }
            break;
        }
        default:
            return replyScan::malformed;
        }
        state = scanState::expectE;
    }
}

boardConnProtocol::boardConnProtocol()
{
    // parse() and reply() use front(), which is undefined on an empty list.
    commands.emplace_back();
}

bool boardConnProtocol::parse(const byteVector& bytes)
{
    IOCmd& cmd = commands.front();
    // Clears the fields of the previous reply; without it, data from an earlier 'Z' would remain
    // visible after a 'K'.
    cmd = IOCmd();

    const std::size_t n = bytes.size();
    const std::uint8_t* in = bytes.data();
    bool result = false;
    scanState state = scanState::expectB;
    std::size_t i = 0;

    // Fields of fixed size that would run past the input end the scan.
    auto has = [&](std::size_t from, std::size_t count) { return from + count <= n; };
    // Variable-length data: negative lengths are rejected, long ones are cut
    // to what the input holds (the missing 'E' then gives false).
    auto takeData = [&](std::size_t from, byteVector& target) -> long {
        const long32 length = readLong(in + from);
        if (length < 0) {
            return -1;
        }
        const std::size_t start = from + 4;
        // Callers have checked the four length bytes, so n - start cannot wrap. With a length of
        // 10 and 3 bytes left, 3 are copied, the index reaches n and the loop ends without an 'E'.
        const std::size_t count = std::min<std::size_t>(std::size_t(length), n - start);
        target.assign(in + start, in + start + count);
        return long(start + count);
    };

    while (i < n) {
        const std::uint8_t c = in[i];
        switch (state) {
        case scanState::expectB:
            if (c != 'B') {
                return result;
            }
            ++i;
            state = scanState::expectLetter;
            break;

        case scanState::expectE:
            if (c != 'E') {
                return result;
            }
            // The state stays at expectE, so further 'E's are consumed and any other byte returns
            // true.
            result = true;
            ++i;
            break;

        case scanState::expectLetter:
            switch (c) {
            case 'I': {
                cmd.replyLetter = 'I';
                if (!has(i + 1, 2)) {
                    return result;
                }
                const int hi = hexDigit(in[i + 1]);
                const int lo = hexDigit(in[i + 2]);
                i += 3;
                if (hi < 0 || lo < 0) {
                    // The letter stays 'I' and the value 0 unless another frame follows directly
                    // and overwrites the letter.
                    state = scanState::expectB;
                } else {
                    cmd.replyValue = 16 * hi + lo;
                    state = scanState::expectE;
                }
                break;
            }
            case 'R':
                cmd.replyLetter = 'R';
                if (!has(i + 1, 1)) {
                    return result;
                }
                // The status does not affect the return value: "BR5E" parses as true with replyOk
                // false, so callers need to check both.
                cmd.replyOk = in[i + 1] == '0';
                i += 2;
                state = scanState::expectE;
                break;
            case 'Z': {
                cmd.replyLetter = 'Z';
                if (!has(i + 1, 1)) {
                    return result;
                }
                cmd.replyOk = in[i + 1] == '0';
                if (!has(i + 2, 4)) {
                    return result;
                }
                const long next = takeData(i + 2, cmd.zData);
                if (next < 0) {
                    return result;
                }
                i = std::size_t(next);
                state = scanState::expectE;
                break;
            }
            case 'K':
            case 'Q':
                cmd.replyLetter = char(c);
                ++i;
                state = scanState::expectE;
                break;
            case 'D': {
                cmd.replyLetter = 'D';
                if (!has(i + 1, 1)) {
                    return result;
                }
                const char sub = char(in[i + 1]);
                switch (sub) {
                case 'R':
                    cmd.replyCode = 1;
                    if (!has(i + 2, 1)) {
                        return result;
                    }
                    // Any character but '1' yields a last byte of 0. dData is shared with 'M', and
                    // replyCode tells the two apart.
                    cmd.dData = {0xFF, 0x01, std::uint8_t(in[i + 2] == '1' ? 1 : 0)};
                    i += 3;
                    break;
                case 'M': {
                    cmd.replyCode = 3;
                    if (!has(i + 2, 4)) {
                        return result;
                    }
                    const long next = takeData(i + 2, cmd.dData);
                    if (next < 0) {
                        return result;
                    }
                    i = std::size_t(next);
                    break;
                }
                case 'S':
                case 'T':
                case 'D':
                case 'L':
                case 'G': {
                    cmd.replyCode = letterCode(sub);
                    if (!has(i + 2, 4)) {
                        return result;
                    }
                    // S, T and D share one array; only replyCode (4, 6 or 5) shows which of them
                    // filled it.
                    auto& target = sub == 'L' ? cmd.lBytes : sub == 'G' ? cmd.gBytes : cmd.sdtBytes;
                    std::copy(in + i + 2, in + i + 6, target.begin());
                    i += 6;
                    break;
                }
                default:
                    cmd.replyCode = 0;
                    return result;
                }
                state = scanState::expectE;
                break;
            }
            default:
                return result;
            }
            break;
        }
    }
    return result;
}

} // namespace NUX::SCAN::HW::BOARD::IO
