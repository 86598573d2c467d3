// Replacing a file as a whole: the bytes go to a temporary file beside the
// target, are flushed to disk and renamed over it. A failure at any step
// (full disk, missing folder, no permission) leaves the old file untouched
// and removes the temporary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace NUX::OS {

bool writeFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size,
                         std::string* error = nullptr);
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr);
bool writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                         std::string* error = nullptr);

} // namespace NUX::OS
