// Fuzzes the update check's version file: any content gives one of the
// three results.
#include "framework_types/applicationSettingsInterface.h"
#include "platform/os/osText.h"
#include "tests/fuzz/fuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzInputFile("version.txt", data, size);
    const applicationUpdateInterface update;
    const auto result = update.checkUpdate(NUX::OS::fromUtf8(file.string()), 100);
    if (result != applicationUpdateInterface::UPDATE_ERROR && result != applicationUpdateInterface::UPDATE_NONE &&
        result != applicationUpdateInterface::UPDATE_AVAILABLE)
        __builtin_trap();
    return 0;
}
