// Fuzzes the case record ("case.xml") with its descriptors, read directly
// rather than behind the packed-case archive. Mesh files the record names
// are looked for beside it in the scratch folder, which holds none.
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "platform/os/osText.h"
#include "tests/fuzz/fuzzScratch.h"

namespace {

// Message boxes are answered at once.
struct silentDialogs : NUX::GUI::dialogService {
    int messageBox(const NUX::GUI::dialogRequest&) override { return NUX::GUI::MB::IDOK; }
    bool fileDialog(const NUX::GUI::dialogRequest&, NUX::wstring&) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static silentDialogs dialogs;
    NUX::GUI::dialogService::install(&dialogs);
    const auto file = fuzzInputFile("case.xml", data, size);
    static orthoWorkSheet sheet;
    sheet.openCaseRecordFromXMLFile(NUX::OS::fromUtf8(file.string()), nullptr);
    return 0;
}
