// Fuzzes the binary models reader: arbitrary bytes read as both meshes from
// offset 4, and the same bytes as a whole ".orthotab" file. A mesh that was
// read holds only in-range indices; a failed load leaves an empty sheet.
#include "app/orthoTabFile.h"
#include "app/orthoWorkSheet.h"
#include "framework_types/modelSet.h"
#include "engine_types/gui/dialogService.h"
#include "platform/os/osText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

// Message boxes are answered at once.
struct silentDialogs : NUX::GUI::dialogService {
    int messageBox(const NUX::GUI::dialogRequest&) override { return NUX::GUI::MB::IDOK; }
    bool fileDialog(const NUX::GUI::dialogRequest&, NUX::wstring&) override { return false; }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    modelSet set(modelSet::MAIN_MODEL, NUX::wstring());
    std::uint64_t position = 4;
    if (readBinaryMeshes(set, data, size, position, nullptr)) {
        if (position > size)
            __builtin_trap();
        for (unsigned int jaw = 0; jaw < 2; ++jaw) {
            const auto& mesh = set.getMesh(jaw);
            for (NUX::ulong32 v = 0; v < mesh.vn(); ++v)
                if (!std::isfinite(mesh.vPos(v).x) || !std::isfinite(mesh.vPos(v).y) || !std::isfinite(mesh.vPos(v).z))
                    __builtin_trap();
            for (NUX::ulong32 f = 0; f < mesh.fn(); ++f)
                for (NUX::ulong32 i = 0; i < 3; ++i)
                    if (mesh.fV(f, i) >= mesh.vn())
                        __builtin_trap();
        }
    }

    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orthoTab_fuzz_" + std::to_string(::getpid()) + ".orthotab");
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    static silentDialogs dialogs;
    NUX::GUI::dialogService::install(&dialogs);
    static orthoWorkSheet sheet;
    if (!sheet.loadBinaryCase(NUX::OS::fromUtf8(file.string())) &&
        (sheet.getOriginalModelSet()->getMesh(0).vn() != 0 || !sheet.getCID().empty()))
        __builtin_trap();
    return 0;
}
