// The grammar of the control board's replies and the record a reply is
// parsed into.
//
// A reply is 'B', a letter with its fixed fields, then one or more 'E':
//   'I' two hex digits | 'R' status | 'Z' status, length L, L bytes |
//   'K' | 'Q' | 'D' sub-letter with its fields. Status '0' means success.
#pragma once

#include "scanner_link/boardFrames.h"

#include <array>
#include <cstdint>
#include <list>

namespace NUX::SCAN::HW::BOARD::IO {

// One parsed reply. Copying copies every field.
class IOCmd {
public:
    virtual ~IOCmd() = default;

    bool replyOk = false;    // status character of an 'R' or 'Z' reply was '0'
    char replyLetter = 0;    // letter of the reply: 'I', 'R', 'Z', 'K', 'Q' or 'D'
    long32 replyCode = 0;    // letterCode of a 'D' reply's sub-letter
    long32 replyValue = 0;   // value of an 'I' reply
    std::array<std::uint8_t, 4> sdtBytes{}; // 'D' 'S' / 'D' 'T' / 'D' 'D'
    std::array<std::uint8_t, 4> lBytes{};   // 'D' 'L'
    std::array<std::uint8_t, 4> gBytes{};   // 'D' 'G'
    byteVector dData;        // 'D' 'R' and 'D' 'M'
    byteVector zData;        // payload of a 'Z' reply
};

// Parses replies into one reply record.
class boardConnProtocol {
public:
    boardConnProtocol();
    virtual ~boardConnProtocol() = default;

    // Parses the reply at the front of bytes. True when one complete frame
    // ending in 'E' was recognised; bytes behind it other than further 'E's
    // end the scan without changing the result. The record is reset first,
    // so it only ever holds what this reply carried (on false: whatever the
    // reply set before the fault). A length field that is negative or runs
    // past the input gives false.
    virtual bool parse(const byteVector& bytes);

    const IOCmd& reply() const { return commands.front(); }

private:
    std::list<IOCmd> commands; // always exactly one record
};

// Full length of a 'Z' reply whose first bytes are at hand: the 32-bit value
// at offset 3 plus 8. False when bytes do not begin 'B' 'Z', are too short to
// hold the length, or the length is negative or would overflow.
bool replyLength(const byteVector& bytes, long32& length);

// Where a reply that arrives piece by piece stands.
enum class replyScan {
    incomplete, // a prefix of a well-formed reply: read on
    complete,   // one whole reply; frameLength is its size up to its first 'E'
    malformed,  // not a reply, or announces more than limit bytes
};

// Scans the bytes received so far with the grammar of parse(): tells whether
// a reply is complete, may still complete, or can never be one. Reading
// stops at the first 'E' after the reply's fields.
replyScan scanReply(const std::uint8_t* bytes, std::size_t count, std::size_t limit,
                    std::size_t& frameLength);

// Letter table of 'D' sub-letters: R 1, M 3, S 4, D 5, T 6, L 7, G 8, X 9,
// V 10, any other 0.
long32 letterCode(char letter);

} // namespace NUX::SCAN::HW::BOARD::IO
