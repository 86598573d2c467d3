// Files and folders as the Windows build uses them: existence tests, folder
// creation, wildcard search and deletion. Every path goes through
// normalizePath, so '\', '/' and doubled separators are all accepted. Paths
// are UTF-8; the UTF-16 overloads convert and forward.
#pragma once

#include "platform/os/osText.h"
#include "platform/os/osTypes.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace NUX::OS {

// Windows file-name wildcards: '*' matches any run of characters, '?' any
// one character, case-insensitively (ASCII letters; other bytes exactly).
// As on Windows, a trailing ".*" also matches a name without extension, so
// "*.*" matches every name.
bool matchesWildcard(std::string_view name, std::string_view pattern);

bool fileExists(std::string_view path);   // a regular file (or a link to one)
bool folderExists(std::string_view path); // a folder (or a link to one)

// Creates the folder and any missing parents. True when the folder exists
// afterwards (also when it existed before); false when a file is in the way
// or creation failed.
bool createFolder(std::string_view path);

// Deletes one file (never a folder). False when it is missing or cannot be
// deleted.
bool deleteFile(std::string_view path);

enum class entryKind { files, folders, both };

// Names (not paths) of the entries of `folder` whose names match `pattern`,
// sorted by name; "." and ".." are never listed. Empty when the folder cannot
// be read.
std::vector<std::string> findFiles(std::string_view folder, std::string_view pattern,
                                   entryKind kind = entryKind::files);

// Deletes every file of `folder` (not its sub-folders) whose name matches
// `pattern`; returns how many were deleted.
std::size_t deleteFiles(std::string_view folder, std::string_view pattern);

// Deletes a folder: with `recursive` everything in it, otherwise only when
// empty. False when it is missing or something could not be deleted.
bool removeFolder(std::string_view path, bool recursive);

// Creation and last-write times of a file or folder. The creation time is the
// file system's birth time where it records one, else the last status change.
// False when the path does not exist.
struct fileTimes {
    std::chrono::system_clock::time_point created;
    std::chrono::system_clock::time_point lastWritten;
};
bool getFileTimes(std::string_view path, fileTimes& out);

inline bool fileExists(wstring_view path) { return fileExists(toUtf8(path)); }
inline bool folderExists(wstring_view path) { return folderExists(toUtf8(path)); }
inline bool createFolder(wstring_view path) { return createFolder(toUtf8(path)); }
inline bool deleteFile(wstring_view path) { return deleteFile(toUtf8(path)); }
inline std::size_t deleteFiles(wstring_view folder, wstring_view pattern)
{
    return deleteFiles(toUtf8(folder), toUtf8(pattern));
}
std::vector<wstring> findFiles(wstring_view folder, wstring_view pattern, entryKind kind = entryKind::files);
inline bool removeFolder(wstring_view path, bool recursive) { return removeFolder(toUtf8(path), recursive); }
inline bool getFileTimes(wstring_view path, fileTimes& out) { return getFileTimes(toUtf8(path), out); }

} // namespace NUX::OS
