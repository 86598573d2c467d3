// Fuzzes the packed-case reader: arbitrary bytes as a ".ortho" archive,
// opened into a work sheet. Whatever the archive holds, nothing may be
// written outside the private temporary folder, the folder must be gone
// afterwards, and a failed open leaves an empty sheet.
#include "app/application.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "platform/os/osText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Message boxes are answered at once.
struct silentDialogs : NUX::GUI::dialogService {
    int messageBox(const NUX::GUI::dialogRequest&) override { return NUX::GUI::MB::IDOK; }
    bool fileDialog(const NUX::GUI::dialogRequest&, NUX::wstring&) override { return false; }
};

struct scratch {
    scratch()
    {
        root = fs::temp_directory_path() / ("packedCase_fuzz_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "app");
        fs::create_directories(root / "tmp");
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        app = new application(u"kestrel", u"fuzz", root / "app");
        static silentDialogs dialogs;
        NUX::GUI::dialogService::install(&dialogs);
    }
    fs::path root;
    application* app = nullptr;
};

std::size_t countEntries(const fs::path& folder)
{
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        (void)e, ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static scratch s;
    const fs::path archive = s.root / "in.ortho";
    if (std::FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::size_t before = countEntries(s.root);
    orthoWorkSheet& sheet = *s.app->getOrthoWorkSheet();
    const bool opened = sheet.openPackedCase(NUX::OS::fromUtf8(archive.string()));
    // Only the archive and the application's own files: nothing extracted
    // stays, in the temporary area or anywhere else.
    if (countEntries(s.root) != before)
        __builtin_trap();
    if (!opened && (sheet.modelSets.size() != 1 || sheet.caseId != 0))
        __builtin_trap();
    return 0;
}
