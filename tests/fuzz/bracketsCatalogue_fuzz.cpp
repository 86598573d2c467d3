// Fuzzes the brackets catalogue reader: arbitrary bytes as a brackets
// library description file.
#include "brackets_library/bracketsLibraryDescriptor.h"
#include "tests/fuzz/fuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzInputFile("brackets.xml", data, size);
    NUX::KNOBWRIGHT::bracketsLibraryDescriptor library;
    library.openFromXML(file);
    return 0;
}
