// Text helpers shared by the GUI sources: narrow (UTF-8) and wide (UTF-16)
// conversion in expression form.
#pragma once

#include "engine_types/text/textConversion.h"

#include <string>

namespace NUX::GUI {

inline std::string narrow(const wstring& text)
{
    std::string out;
    IO::utf16ToUtf8(text, out);
    return out;
}

inline wstring widen(const std::string& text) { return IO::toUtf16(text); }

} // namespace NUX::GUI
