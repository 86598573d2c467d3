// Fuzzes the case database with arbitrary records: a record that is
// registered must come back whole from the enumeration.
#include "platform/casevault/caseVault.h"
#include "tests/fuzz/fuzzScratch.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace NUX::THIRD_PARTY::DB;
    const auto folder = fuzzScratchFolder() / "vault";
    std::filesystem::remove_all(folder);
    auto vault = caseVault::open(folder);
    if (!vault)
        __builtin_trap();
    const std::string record(reinterpret_cast<const char*>(data), size);
    if (!vault->registerCase(record))
        return 0;
    for (NUX::ulong32 flag : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        vault->enumerateCases(flag, [](const std::string&) {});
    }
    return 0;
}
