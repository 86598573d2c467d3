/*
 * Brings path text into the one form the system calls expect, checks that relative names stay
 * inside their folder, and finds the folder of the running program. UTF-16 paths are converted to
 * UTF-8 first and then share the same normalisation.
 */
#include "platform/os/osPath.h"

#include "platform/os/osText.h"

#include <system_error>

namespace NUX::OS {

std::string normalizePath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    bool lastSep = false;
    for (char c : path) {
        const bool sep = c == '\\' || c == '/';
        if (sep) {
            if (!lastSep) {
                out.push_back('/');
            }
        } else {
            out.push_back(c);
        }
        lastSep = sep;
    }
    return out;
}

std::filesystem::path toFsPath(std::string_view utf8Path)
{
    return std::filesystem::path(normalizePath(utf8Path));
}

std::filesystem::path toFsPath(wstring_view path)
{
    return toFsPath(toUtf8(path));
}

namespace {
template <typename Char>
bool confined(std::basic_string_view<Char> name)
{
    if (name.empty() || name.front() == Char('/') || name.front() == Char('\\')) {
        return false;
    }
    for (Char c : name) {
        if (c == Char(':') || c == Char(0)) {
            return false;
        }
    }
    // Walks the components between separators: "a/../b" is refused at its second one, while "a..b"
    // passes because only a component of exactly two dots counts.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && name[end] != Char('/') && name[end] != Char('\\')) {
            ++end;
        }
        if (end - start == 2 && name[start] == Char('.') && name[start + 1] == Char('.')) {
            return false;
        }
        start = end + 1;
    }
    return true;
}
} // namespace

bool isConfinedRelativePath(std::string_view name) { return confined(name); }
bool isConfinedRelativePath(wstring_view name) { return confined(name); }

std::filesystem::path executableFolder()
{
    std::error_code ec;
    // On Linux this link points to the running executable, whatever the current folder is.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    // Joining an empty path adds the trailing separator.
    return exe.parent_path() / "";
}

} // namespace NUX::OS
