// Shared by the fuzz targets whose readers take a path: a private scratch
// folder per process (in the temporary area) and the input written to a file
// in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline const std::filesystem::path& fuzzScratchFolder()
{
    static const std::filesystem::path folder = [] {
        const auto p = std::filesystem::temp_directory_path() / ("nux_fuzz_" + std::to_string(::getpid()));
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

// Writes the input to <scratch>/<name> and returns that path.
inline std::filesystem::path fuzzInputFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = fuzzScratchFolder() / name;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    return file;
}
