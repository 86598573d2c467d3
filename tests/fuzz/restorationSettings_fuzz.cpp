// Fuzzes the restoration material settings: the input stands for every
// settings file of the application folder at once.
#include "restoration/settings/toothSettingsInterface.h"
#include "tests/fuzz/fuzzScratch.h"

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static NUX::PONTICA::toothSettingsInterface settings((fuzzScratchFolder() / "app").string() + "/");
    for (int type = 0; type < NUX::PONTICA::workTypeCount; ++type)
        for (int axis = 0; axis < NUX::PONTICA::axisTypeCount; ++axis) {
            const std::filesystem::path p = settings.settingsFilePath(type, axis);
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
        }
    settings.readFromXmlFile();
    return 0;
}
