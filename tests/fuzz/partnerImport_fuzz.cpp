// Fuzzes the partner import file: arbitrary bytes as the import parameters
// XML. A failed read leaves the descriptor unchanged.
#include "app/partnerIntegration.h"
#include "platform/os/osText.h"
#include "tests/fuzz/fuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzInputFile("import.xml", data, size);
    importParamDescriptor params;
    params.patientId = u"kept";
    const importParamDescriptor before = params;
    if (!params.openFromXMLFile(NUX::OS::fromUtf8(file.string())))
        for (std::size_t i = 0; i < importParamDescriptor::memberCount; ++i)
            if (params.member(i) != before.member(i))
                __builtin_trap();
    return 0;
}
