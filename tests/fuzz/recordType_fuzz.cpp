// Reads arbitrary bytes as a case record, then checks that a record that was
// read whole writes back to the same leading bytes.
#include "framework_types/database/recordType.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    NUX::THIRD_PARTY::DB::recordType record;
    if (record.openFromBinary(bytes)) {
        std::string out;
        if (!record.saveToBinary(out) || bytes.compare(0, out.size(), out) != 0) {
            std::abort();
        }
    }
    return 0;
}
