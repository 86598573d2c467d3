/*
 * Tests, creates, lists and deletes files and folders through std::filesystem, and reads their
 * times with statx. UTF-8 paths pass through osPath, which normalises separators, before they
 * reach the system. The listing is the shared core: it selects entries by kind, filters their
 * names with the wildcard matcher and sorts them, and both the bulk delete and the UTF-16 listing
 * build on it. Failures reported by the file system come back as false, a shorter or empty list,
 * or a lower count.
 */
#include "platform/os/osFile.h"

#include "platform/os/osPath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace NUX::OS {

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length in bytes of the UTF-8 sequence starting at name[i], so that '?' and
// '*' step over whole characters.
std::size_t charLength(std::string_view name, std::size_t i)
{
    // Starting at i + 1 makes the length at least 1 even on a stray continuation byte, so the
    // matcher moves forward on malformed names too.
    std::size_t j = i + 1;
    while (j < name.size() && (static_cast<unsigned char>(name[j]) & 0xC0) == 0x80) {
        ++j;
    }
    return j - i;
}

// Greedy match that backtracks to the latest '*' alone. For "aab" against "*ab" the star first
// takes nothing, 'a' matches and 'b' fails on the second 'a'; the star then takes one 'a' and "ab"
// matches the rest.
bool matchPlain(std::string_view name, std::string_view pattern)
{
    constexpr auto none = std::string_view::npos;
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = none;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n += charLength(name, n);
            ++p;
        } else if (p < pattern.size() && lowerAscii(pattern[p]) == lowerAscii(name[n])) {
            ++n;
            ++p;
        } else if (starP != none) {
            // Let the last '*' swallow one more character and retry.
            starN += charLength(name, starN);
            n = starN;
            p = starP + 1;
        } else {
            return false;
        }
    }
    // The name is used up here, so the rest of the pattern may hold nothing but stars, which match
    // the empty run.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

fs::path osPath(std::string_view path)
{
    return toFsPath(path);
}

std::chrono::system_clock::time_point toTimePoint(const struct statx_timestamp& t)
{
    using namespace std::chrono;
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec)));
}

} // namespace

bool matchesWildcard(std::string_view name, std::string_view pattern)
{
    if (matchPlain(name, pattern)) {
        return true;
    }
    // "readme" fails "*.*" for want of a dot, so the pattern is cut to "*" and matches. The test
    // for a dot in the name keeps "a.b" from matching "a.b.*".
    const bool anyExtension = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
    return anyExtension && name.find('.') == std::string_view::npos &&
           matchPlain(name, pattern.substr(0, pattern.size() - 2));
}

bool fileExists(std::string_view path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(osPath(path), ec);
}

bool folderExists(std::string_view path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(osPath(path), ec);
}

bool createFolder(std::string_view path)
{
    if (path.empty()) {
        return false;
    }
    const auto p = osPath(path);
    std::error_code ec;
    // The return value is no use here, since it is false for a folder that was already there; the
    // test below decides instead.
    fs::create_directories(p, ec);
    return fs::is_directory(p, ec);
}

bool deleteFile(std::string_view path)
{
    if (path.empty()) {
        return false;
    }
    const auto p = osPath(path);
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder passes and the link itself is
    // removed. Without this test fs::remove would also delete an empty folder.
    if (fs::is_directory(fs::symlink_status(p, ec))) {
        return false;
    }
    return fs::remove(p, ec) && !ec;
}

std::vector<std::string> findFiles(std::string_view folder, std::string_view pattern, entryKind kind)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(osPath(folder), ec);
    if (ec) {
        return names;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        // A separate error code lets a failed type query drop this one entry instead of ending the
        // listing. Links are classed by what they point to.
        std::error_code typeEc;
        const bool isFolder = it->is_directory(typeEc);
        const bool isFile = !isFolder && it->is_regular_file(typeEc);
        const bool wanted = (kind == entryKind::files && isFile) || (kind == entryKind::folders && isFolder) ||
                            (kind == entryKind::both && (isFile || isFolder));
        if (!wanted) {
            continue;
        }
        auto name = it->path().filename().string();
        if (matchesWildcard(name, pattern)) {
            names.push_back(std::move(name));
        }
    }
    // Case-insensitive order first, as Windows lists folders, then bytes to
    // make the order total.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto less = [](char x, char y) { return lowerAscii(x) < lowerAscii(y); };
        if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less)) {
            return true;
        }
        if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less)) {
            return false;
        }
        // Reached when the names differ at most in ASCII case: "A.txt" comes before "a.txt"
        // because 'A' is 65 and 'a' is 97.
        return a < b;
    });
    return names;
}

std::vector<wstring> findFiles(wstring_view folder, wstring_view pattern, entryKind kind)
{
    std::vector<wstring> out;
    for (const auto& name : findFiles(toUtf8(folder), toUtf8(pattern), kind)) {
        out.push_back(fromUtf8(name));
    }
    return out;
}

std::size_t deleteFiles(std::string_view folder, std::string_view pattern)
{
    const auto dir = osPath(folder);
    std::size_t deleted = 0;
    // The list is complete before the first removal, so the folder is not changed while it is
    // being iterated. A file that cannot be removed is left out of the count and the loop goes on.
    for (const auto& name : findFiles(folder, pattern, entryKind::files)) {
        std::error_code ec;
        if (fs::remove(dir / name, ec) && !ec) {
            ++deleted;
        }
    }
    return deleted;
}

bool removeFolder(std::string_view path, bool recursive)
{
    if (path.empty()) {
        return false;
    }
    const auto p = osPath(path);
    std::error_code ec;
    // symlink_status: a link to a folder is not a folder to delete through.
    if (!fs::is_directory(fs::symlink_status(p, ec))) {
        return false;
    }
    if (recursive) {
        fs::remove_all(p, ec);
    } else {
        // Without recursion a folder that still has entries makes fs::remove set ec, and the
        // result is false.
        fs::remove(p, ec);
    }
    return !ec && !fs::exists(fs::symlink_status(p, ec));
}

bool getFileTimes(std::string_view path, fileTimes& out)
{
    if (path.empty()) {
        return false;
    }
    struct statx st {};
    const auto p = osPath(path);
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_CTIME, &st) != 0) {
        return false;
    }
    // stx_mask tells which of the requested fields the file system really filled in, so the birth
    // time is read only when its bit is set.
    out.created = toTimePoint((st.stx_mask & STATX_BTIME) != 0 ? st.stx_btime : st.stx_ctime);
    out.lastWritten = toTimePoint(st.stx_mtime);
    return true;
}

} // namespace NUX::OS
