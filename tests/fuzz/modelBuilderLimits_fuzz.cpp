// Fuzzes the models builder's staging limits file: whatever it holds, the
// limits read are finite and not negative (the staging divides by them), or
// the defaults with false.
#include "app/modelBuilderSettings.h"
#include "platform/os/osText.h"
#include "tests/fuzz/fuzzScratch.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzInputFile("limits.xml", data, size);
    NUX::MATH::point3<float> rot, tra;
    if (modelBuilderSettings::readModelBuilderConfiguration(rot, tra, NUX::OS::fromUtf8(file.string())))
        for (const float v : {rot.x, rot.y, rot.z, tra.x, tra.y, tra.z})
            if (!std::isfinite(v) || v < 0)
                __builtin_trap();
    return 0;
}
