// Case folders and packed cases (".ortho") of the fixture arches, in the
// formats the program reads: a version-2 case record "case.xml" naming
// "upper.stl" and "lower.stl" (binary STL), the case information "info.xml"
// (root "INFO", the identity texts as attributes), and the folder's files
// packed flat into a zip archive.
#pragma once

#include "testing/fixtureMesh.h"

#include <filesystem>
#include <map>
#include <string>

namespace NUX::fixtures {

struct caseInformation {
    int id = 1;
    // Attribute name -> text (UTF-8), e.g. {"PatientName", "Demo"}.
    std::map<std::string, std::string> texts;
};

// Writes "case.xml" (naming "upper.stl" and "lower.stl") and "info.xml"
// into an existing folder.
bool writeCaseRecord(const std::filesystem::path& folder, const caseInformation& information,
                     std::string* error = nullptr);
// Writes "case.xml", "upper.stl", "lower.stl" and "info.xml" into folder
// (created when missing). False, with the reason in error, on failure.
bool writeCaseFolder(const std::filesystem::path& folder, const fixtureMesh& upper, const fixtureMesh& lower,
                     const caseInformation& information, std::string* error = nullptr);

// Packs every regular file of folder (not its sub-folders) into the zip
// archive at archive, entry names being the file names. Written to a
// temporary name and renamed, so a failure leaves no partial archive.
bool writePackedCase(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     std::string* error = nullptr);

// The demo patient as a packed case at archive: writeDemo's files with the
// case record beside them.
bool writeDemoPackedCase(const std::filesystem::path& archive, std::string* error = nullptr);

} // namespace NUX::fixtures
