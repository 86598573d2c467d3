// Fuzzes the case information file ("info.xml") read into a work sheet.
#include "app/caseInformation.h"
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
    const auto file = fuzzInputFile("info.xml", data, size);
    static orthoWorkSheet sheet;
    // The reader writes only the case texts: those start empty for each
    // input (a whole reset would build every model set again).
    for (NUX::wstring* text : {&sheet.chartNumber, &sheet.sex, &sheet.sid, &sheet.surgeryName, &sheet.did,
                               &sheet.doctorName, &sheet.doctorFirstName, &sheet.doctorSecondName, &sheet.pid,
                               &sheet.patientName, &sheet.patientFirstName, &sheet.patientSecondName,
                               &sheet.patientAddress, &sheet.patientCity, &sheet.patientCountry, &sheet.cid,
                               &sheet.dateBorn})
        text->clear();
    openCaseInformationFromXMLFile(sheet, NUX::OS::fromUtf8(file.string()));
    return 0;
}
