// Opening a URL or a file with the desktop's default application, as the
// Windows build does through the shell: here xdg-open, started directly with
// an argument vector (never through a command interpreter) and not waited for.
#pragma once

#include "platform/os/osText.h"
#include "platform/os/osTypes.h"

#include <string_view>

namespace NUX::OS {

// A target with a URL scheme ("https://...", "mailto:...") is passed as it
// stands; anything else is a path and goes through normalizePath. False when
// the target is empty or starts with '-' (it would read as an option),
// xdg-open is not found on PATH, or the process cannot be started. True means
// it was started; what it then opens is out of our hands.
bool openDocument(std::string_view urlOrPath);
inline bool openDocument(wstring_view urlOrPath) { return openDocument(toUtf8(urlOrPath)); }

} // namespace NUX::OS
