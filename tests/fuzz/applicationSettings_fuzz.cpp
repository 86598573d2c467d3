// Fuzzes the application settings file: arbitrary bytes as the settings
// XML. Settings that were read write back and read again.
#include "app/applicationSettings.h"
#include "platform/os/osText.h"
#include "tests/fuzz/fuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzInputFile("settings.xml", data, size);
    applicationSettings settings;
    if (!settings.openFromXMLFile(NUX::OS::fromUtf8(file.string())))
        return 0;
    const auto again = fuzzScratchFolder() / "again.xml";
    const NUX::wstring againPath = NUX::OS::fromUtf8(again.string());
    applicationSettings back;
    if (!settings.saveToXMLFile(againPath) || !back.openFromXMLFile(againPath))
        __builtin_trap();
    return 0;
}
