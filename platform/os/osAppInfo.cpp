/*
 * Keeps each application's settings as key and value lines in one text file, loaded afresh on
 * every call. Reading and writing both first turn the application name into a path, and an empty
 * path ends the call before the disk is touched. A write loads the whole map, changes one entry
 * and replaces the file, so entries come out sorted by key. One process-wide mutex spans that load
 * and replacement, so two threads setting different keys both keep their change.
 */
#include "platform/os/osAppInfo.h"

#include "platform/os/osAtomicFile.h"
#include "platform/os/osPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace NUX::OS {

namespace {

constexpr const char* kFileName = "appinfo";

bool validApplication(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and be refused as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

bool validKey(std::string_view key)
{
    // Reading splits at the first '=', so key "a=b" with value "c" would come back as key "a" with
    // value "b=c".
    return !key.empty() && key.find_first_of("=\r\n") == std::string_view::npos;
}

std::string escape(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string unescape(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            // Any other escaped character stands for itself, which also turns a doubled backslash
            // into one. A lone backslash at the end of the value is kept.
            out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n);
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

std::map<std::string, std::string> readFile(const fs::path& file)
{
    std::map<std::string, std::string> entries;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // A carriage return here belongs to a CRLF line ending, since escape() writes one inside a
        // value as two characters.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            continue;
        }
        // When a key occurs twice, the later line wins.
        entries[line.substr(0, eq)] = unescape(std::string_view(line).substr(eq + 1));
    }
    return entries;
}

// Serialises read-modify-write within the process; other processes may still
// race, but each sees a whole file.
std::mutex& storeMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

fs::path appInfoFile(std::string_view application)
{
    if (!validApplication(application)) {
        return {};
    }
    fs::path base;
    // An unset, empty or relative XDG_CONFIG_HOME falls through to HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = toFsPath(std::string_view(xdg));
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = toFsPath(std::string_view(home)) / ".config";
    } else {
        return {};
    }
    return base / std::string(application) / kFileName;
}

std::map<std::string, std::string> readAppInfo(std::string_view application)
{
    const auto file = appInfoFile(application);
    if (file.empty()) {
        return {};
    }
    std::lock_guard lock(storeMutex());
    return readFile(file);
}

std::optional<std::string> readAppInfo(std::string_view application, std::string_view key)
{
    auto entries = readAppInfo(application);
    auto it = entries.find(std::string(key));
    if (it == entries.end()) {
        return std::nullopt;
    }
    return std::move(it->second);
}

bool writeAppInfo(std::string_view application, std::string_view key, std::string_view value)
{
    const auto file = appInfoFile(application);
    if (file.empty() || !validKey(key)) {
        return false;
    }
    std::lock_guard lock(storeMutex());
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // Decides instead of the result of create_directories, which also returns false when the
    // folder already exists.
    if (!fs::is_directory(file.parent_path(), ec)) {
        return false;
    }
    // Calls readFile, not readAppInfo, which would lock the non-recursive mutex a second time on
    // this thread.
    auto entries = readFile(file);
    entries[std::string(key)] = std::string(value);
    std::string text;
    for (const auto& [k, v] : entries) {
        text += k;
        text += '=';
        text += escape(v);
        text += '\n';
    }

    // Private to the user, as the settings it holds.
    return writeFileAtomically(file, text, nullptr, 0600);
}

} // namespace NUX::OS
