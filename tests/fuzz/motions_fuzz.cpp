// Fuzzes the motions file reader; a failed read keeps the motions held.
#include "framework_types/motionDescriptor.h"
#include "platform/os/osText.h"
#include "tests/fuzz/fuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzInputFile("motions.xml", data, size);
    NUX::COMMON::motionDescriptor motions;
    if (!motions.openFromXML(NUX::OS::fromUtf8(file.string())) && motions.isValid())
        __builtin_trap();
    return 0;
}
