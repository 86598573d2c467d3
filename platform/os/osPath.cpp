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

std::filesystem::path executableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return exe.parent_path() / "";
}

} // namespace NUX::OS
