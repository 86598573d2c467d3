// Paths as the OS sees them: the Windows build writes '\' and sometimes
// doubles separators; every path handed to the system goes through here.
#pragma once

#include "platform/os/osTypes.h"

#include <filesystem>
#include <string>

namespace NUX::OS {

// Turns '\' into '/' and collapses runs of separators ("a\\\\b//c" -> "a/b/c").
// A leading "//" is kept as one '/'. Nothing else is resolved.
std::string normalizePath(std::string_view path);

// UTF-16 path of the Windows build -> filesystem path (UTF-8, normalised).
std::filesystem::path toFsPath(wstring_view path);
std::filesystem::path toFsPath(std::string_view utf8Path);

// True when `name` is a plain relative path that stays inside the folder it
// is joined to: not empty, not absolute, no drive letter or "name:" stream
// (no ':' at all), no NUL, no ".." component ('\\' and '/' both separate).
// Every file name taken from a case, record or archive goes through this.
bool isConfinedRelativePath(std::string_view name);
bool isConfinedRelativePath(wstring_view name);

// Folder of the running executable, with a trailing separator; empty when it
// cannot be found.
std::filesystem::path executableFolder();

} // namespace NUX::OS
