// Fuzzes the exporter settings file read into its record.
#include "app/winCustomSettings.h"
#include "platform/os/osText.h"
#include "tests/fuzz/fuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzInputFile("exporter.xml", data, size);
    paramExportDescriptor record;
    readExporterSettings(record, NUX::OS::fromUtf8(file.string()));
    return 0;
}
