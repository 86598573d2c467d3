// The application-information store that stands in for the registry: one
// small key/value text file per application under the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config), "<application>/appinfo".
//
// File format, one entry a line: key '=' value, UTF-8. In values, '\\', '\n'
// and '\r' are written as "\\\\", "\\n" and "\\r". Lines without '=' are
// ignored. The file is rewritten whole to a temporary name and renamed, so a
// reader sees either the old or the new file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace NUX::OS {

// The store's file; empty when the application name is not a plain folder
// name (empty, ".", "..", or holding a separator or control character) or no
// configuration folder is known.
std::filesystem::path appInfoFile(std::string_view application);

// Every entry; empty when the store is missing or unreadable.
std::map<std::string, std::string> readAppInfo(std::string_view application);
std::optional<std::string> readAppInfo(std::string_view application, std::string_view key);

// Sets one entry, creating the folder and file when needed. False when the
// application name or key is invalid (a key is non-empty, without '=' or
// line breaks) or the file cannot be written.
bool writeAppInfo(std::string_view application, std::string_view key, std::string_view value);

} // namespace NUX::OS
