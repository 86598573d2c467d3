// Replacing a file as a whole: readers (and a crash at any moment) see the
// old content or the new one, never a mix or a truncated file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace NUX::OS {

// Writes `bytes` to a new temporary file beside `path` (same folder, so the
// rename cannot cross file systems), flushes it to disk (the file, then the
// folder), and renames it over `path`. On failure the temporary file is
// removed and whatever `path` held is left whole; `error` (when given)
// receives a one-line reason ("cannot create ...", "cannot write ...",
// "cannot replace ..."). `mode` is the new file's permission (less the umask).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                         unsigned mode = 0666);

// The same for content a library writes to a file name itself (an image
// encoder, an archive writer): `write` receives the temporary file's path
// (already created, empty) and returns false when it failed.
using fileContentWriter = std::function<bool(const std::filesystem::path& temporary)>;
bool writeFileAtomically(const std::filesystem::path& path, const fileContentWriter& write,
                         std::string* error = nullptr, unsigned mode = 0666);

} // namespace NUX::OS
