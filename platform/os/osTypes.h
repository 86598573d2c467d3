// Base types of the suite: the widths the Windows build gives to the types
// that files and peers see, wide text, and opaque handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace NUX {

// "unsigned long" and "long" of the Windows build are 32 bits wide; use these
// wherever a value is stored in a file or sent to a peer.
using ulong32 = std::uint32_t;
using long32 = std::int32_t;

// Wide text is UTF-16, as on Windows (wchar_t is 32-bit here).
using wchar = char16_t;
using wstring = std::u16string;
using wstring_view = std::u16string_view;

// Opaque OS handle (module, window, event); null means "none".
using osHandle = void*;

} // namespace NUX
