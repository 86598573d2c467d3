// Fuzzes the application-information store: arbitrary bytes as the store's
// file. No key read holds '=' or a line feed, and an entry the writer
// accepts reads back with the same value.
#include "platform/os/osAppInfo.h"
#include "tests/fuzz/fuzzScratch.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool configured = [] {
        ::setenv("XDG_CONFIG_HOME", fuzzScratchFolder().c_str(), 1);
        std::filesystem::create_directories(fuzzScratchFolder() / "fuzz");
        return true;
    }();
    (void)configured;
    fuzzInputFile("fuzz/appinfo", data, size);
    const auto entries = NUX::OS::readAppInfo("fuzz");
    for (const auto& [key, value] : entries)
        if (key.find_first_of("=\n") != std::string::npos)
            __builtin_trap();
    if (!entries.empty()) {
        const auto& [key, value] = *entries.begin();
        if (NUX::OS::writeAppInfo("fuzz", key, value) && NUX::OS::readAppInfo("fuzz", key) != value)
            __builtin_trap();
    }
    return 0;
}
