#include "platform/os/osShell.h"

#include "platform/os/osPath.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace NUX::OS {

namespace {

bool hasUrlScheme(std::string_view s)
{
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":" — two letters at
    // least, so that "C:\..." stays a path.
    const auto colon = s.find(':');
    if (colon == std::string_view::npos || colon < 2) {
        return false;
    }
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(s[0])) {
        return false;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = s[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// The executable of that name in a PATH folder, without a shell's help.
std::string findOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = std::string(dir) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(colon + 1);
    }
}

} // namespace

bool openDocument(std::string_view urlOrPath)
{
    if (urlOrPath.empty() || urlOrPath.front() == '-') {
        return false;
    }
    const std::string target = hasUrlScheme(urlOrPath) ? std::string(urlOrPath) : normalizePath(urlOrPath);
    const std::string program = findOnPath("xdg-open");
    if (program.empty()) {
        return false;
    }
    // Everything the children need is prepared before fork: after it only
    // async-signal-safe calls are allowed in a threaded process.
    char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};

    // Fork twice so the opener is adopted by init and never left a zombie.
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace NUX::OS
