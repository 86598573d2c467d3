// The engine's only conversions between narrow text (bytes, read as UTF-8)
// and wide text (UTF-16 code units). They work unit by unit: there is no
// four-byte form and a surrogate unit is encoded on its own, so every wide
// string survives utf16ToUtf8 followed by utf8ToUtf16 unchanged. Names of
// widgets, fields, XML nodes and files depend on this exact byte behaviour;
// paths handed to the operating system go through platform/os instead.
#pragma once

#include "platform/os/osTypes.h"

#include <string>
#include <vector>

namespace NUX::IO {

// True when every multi-byte lead byte has its following bytes inside the
// string (0xE0..0xFF lead three bytes, 0xC0..0xDF two). Continuation bytes are
// not examined: the check only guarantees the decoder never reads past the end.
bool isValidUtf8(const std::string& text);

// Appends the decoded units of `source` to `target` (callers pass an empty
// target). Text failing isValidUtf8 is widened byte by byte as a whole.
void utf8ToUtf16(const std::string& source, wstring& target);

// A new wide string holding utf8ToUtf16 of `source`.
wstring toUtf16(const std::string& source);

// Appends the UTF-8 form of every unit of `source` to `target`; what the
// target held stays in front.
void utf16ToUtf8(const wstring& source, std::string& target);

// Empty `target`, then one converted string per input string, in order.
void toUtf16List(const std::vector<std::string>& source, std::vector<wstring>& target);
void toUtf8List(const std::vector<wstring>& source, std::vector<std::string>& target);

} // namespace NUX::IO
