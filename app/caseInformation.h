// The case-information record of a packed case ("info.xml" of a complete
// case, "c.xml" of a models package): the identity texts of the work sheet.
//
// Layout: root element "INFO" whose attributes hold the texts: "ChartNumber",
// "Sex", "SID", "SurgeryName", "DID", "DoctorName", "DoctorFirstName",
// "DoctorSecondName", "PID", "PatientName", "PatientFirstName",
// "PatientSecondName", "PatientAddress", "PatientCity", "PatientCountry",
// "CID", "DateBorn" (UTF-8). An absent attribute leaves its text as it was.
#pragma once

#include "platform/os/osTypes.h"

#include <cstdint>

class workSheet;

// False, nothing changed, when the file cannot be read or has no "INFO".
bool openCaseInformationFromXMLFile(workSheet& sheet, const NUX::wstring& path);
// How many case-information files this process has read so far (tests see
// from it that opening a case reads its file once).
std::uint64_t caseInformationReads();
// Writes every text; the writer's result (atomic: a failed write leaves an
// existing file whole).
bool saveCaseInformationToXMLFile(const workSheet& sheet, const NUX::wstring& path);
