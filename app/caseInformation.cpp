/*
 * Carries a case's identity texts between the work sheet and an XML file. Reading and writing walk
 * the same table of names and members, each with its own visitor, so both use the same attribute
 * names. A read changes the sheet only once the root element has been found.
 */
#include "app/caseInformation.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/workSheet.h"
#include "platform/os/osFailure.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <atomic>
#include <cstdio>
#include <utility>

using NUX::wstring;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

namespace {

// Sheet is deduced as const when saving and as non-const when opening, so one list serves both.
// Renaming an attribute here makes files written earlier lose that text on reading.
template <typename Sheet, typename Visit>
void forEachText(Sheet& sheet, Visit&& visit)
{
    visit("ChartNumber", sheet.chartNumber);
    visit("Sex", sheet.sex);
    visit("SID", sheet.sid);
    visit("SurgeryName", sheet.surgeryName);
    visit("DID", sheet.did);
    visit("DoctorName", sheet.doctorName);
    visit("DoctorFirstName", sheet.doctorFirstName);
    visit("DoctorSecondName", sheet.doctorSecondName);
    visit("PID", sheet.pid);
    visit("PatientName", sheet.patientName);
    visit("PatientFirstName", sheet.patientFirstName);
    visit("PatientSecondName", sheet.patientSecondName);
    visit("PatientAddress", sheet.patientAddress);
    visit("PatientCity", sheet.patientCity);
    visit("PatientCountry", sheet.patientCountry);
    visit("CID", sheet.cid);
    visit("DateBorn", sheet.dateBorn);
}

} // namespace

namespace {
std::atomic<std::uint64_t> reads{0};
} // namespace

std::uint64_t caseInformationReads() { return reads.load(); }

bool openCaseInformationFromXMLFile(workSheet& sheet, const wstring& path)
{
    // Counted before the file is opened, so a failed attempt counts too.
    ++reads;
    xmlDocument document;
    const xmlElement* root = document.readFromFile(path) ? document.findNode("INFO") : nullptr;
    if (root == nullptr) {
        std::printf("openCaseInformationFromXMLFile: %s holds no case information\n", NUX::OS::toUtf8(path).c_str());
        const std::string name = NUX::OS::toFsPath(path).filename().string();
        NUX::OS::noteFailure(name + " holds no case information");
        return false;
    }
    // Presence decides, not content: PID="" empties the sheet's pid, while a missing PID attribute
    // leaves the earlier value standing.
    forEachText(sheet, [root](const char* name, wstring& text) {
        if (root->isAttribute(std::string(name)))
            text = root->getAttributeValueW(std::string(name));
    });
    return true;
}

bool saveCaseInformationToXMLFile(const workSheet& sheet, const wstring& path)
{
    xmlDocument document;
    NUX::IO::XML::xmlDeclaration("1.0", "UTF-8", "").connect(&document, true);
    xmlElement root("INFO");
    forEachText(sheet, [&root](const char* name, const wstring& text) { root.setAttribute(std::string(name), text); });
    root.connect(&document, true);
    return document.writeToFile(path);
}
