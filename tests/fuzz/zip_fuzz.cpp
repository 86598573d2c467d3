// Fuzzes the zip reader: an archive in memory, read entry by entry name, and
// the same bytes as a file extracted into a scratch folder.
#include "engine_types/io/ioFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char* out = nullptr;
    size_t outSize = 0;
    for (const char* name : {"case.xml", "u.m", "c.xml"}) {
        if (NUX::IO::ioFile::readFromMemoryZipFile(data, size, std::string(name), out, outSize)) {
            delete[] out;
            out = nullptr;
        }
    }

    namespace fs = std::filesystem;
    static const fs::path scratch = fs::temp_directory_path() / ("zip_fuzz_" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path archive = scratch / "in.zip";
    if (std::FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::vector<std::string> files;
    if (NUX::IO::ioFile::exportAllFromZipFile(archive.string(), (scratch / "out").string(), files)) {
        for (const std::string& p : files) {
            // Nothing may land outside the destination folder.
            const auto rel = fs::weakly_canonical(p).lexically_relative(fs::weakly_canonical(scratch / "out"));
            if (rel.empty() || *rel.begin() == "..") __builtin_trap();
        }
    }
    NUX::IO::ioFile::findFromZipFile(archive.string(), {"case.xml"});
    fs::remove_all(scratch);
    return 0;
}
