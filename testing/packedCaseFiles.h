// Case folders and packed cases (".ortho") of the fixture arches, in the
// formats the program reads: a version-2 case record "case.xml" naming
// "upper.stl" and "lower.stl" (binary STL), the case information "info.xml"
// (root "INFO", the identity texts as attributes), and the folder's files
// packed flat into a zip archive.
#pragma once

#include "testing/archGenerator.h"
#include "testing/fixtureMesh.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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
// The same with per jaw (upper, lower) the content of its mesh element
// (such as measuresElement's).
bool writeCaseRecord(const std::filesystem::path& folder, const caseInformation& information,
                     const std::array<std::string, 2>& jawContent, std::string* error = nullptr);
// The element "MeasurementTeeth" of a jaw: per present tooth (at its
// position 0..15) its mesial and distal contact points as its mesio-distal
// measure, in the arch's own frame.
std::string measuresElement(const archFixture& arch);
// Writes "case.xml", "upper.stl", "lower.stl" and "info.xml" into folder
// (created when missing). False, with the reason in error, on failure.
bool writeCaseFolder(const std::filesystem::path& folder, const fixtureMesh& upper, const fixtureMesh& lower,
                     const caseInformation& information, std::string* error = nullptr);

// Packs every regular file of folder (not its sub-folders) into the zip
// archive at archive, entry names being the file names. Written to a
// temporary name and renamed, so a failure leaves no partial archive.
bool writePackedCase(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     std::string* error = nullptr);

// A case folder holding every kind of file a case record names, all binary
// STL: two main model sets (the arches as "upper.stl" / "lower.stl", and a
// second set "upper_1.stl" / "lower_1.stl") and a gingiva auxiliary set
// ("aux_upper.stl" / "aux_lower.stl"); per jaw a setup with its
// segmentation (a user outline point and a mesh per present tooth, cut from
// the arch by its labels: "<jaw>jaw_tooth_0_<position>.stl", and the gingiva
// "<jaw>jaw_gingiva_0.stl"), a time-line part of a later version that names
// a mesh of its own ("<jaw>jaw_time_line_0.stl"), and an aligner record with
// a direction, a trim line of alignerTrimPoints[jaw] points, a seed line and
// a result mesh ("<jaw>jaw_clear_aligner_0.stl"). With toothRoots, each
// present tooth also has its tooth-with-root mesh
// ("<jaw>jaw_tooth_root_0_<position>.stl", its crown's faces standing in),
// so that opening the case loads the roots instead of building them (which
// takes seconds per open). Written beside them: "case.xml" and "info.xml".
struct segmentedCase {
    caseInformation information;
    int alignerTrimPoints[2] = {9, 8};
    bool toothRoots = false;
};
// The names of the mesh files written, in no particular order, or empty on failure.
std::vector<std::string> writeSegmentedCaseFolder(const std::filesystem::path& folder, const archPair& arches,
                                                  const segmentedCase& kind, std::string* error = nullptr);

// An entry of a zip archive that states sizes it does not hold.
struct statedEntry {
    std::string name;
    std::uint32_t size = 0;       // unpacked, as the directory states it
    std::uint32_t packedSize = 0; // deflated bytes, a hole in the file
};
// Writes a zip archive whose headers state, for each entry, a deflated entry
// of `size` bytes packed into `packedSize`. The packed bytes are never
// written (a hole of a sparse file, read as zeros): a reader that trusts the
// stated sizes without checking them fails on the data, so the archive tests
// limits that must be enforced from the directory alone.
bool writeArchiveStatingSizes(const std::filesystem::path& archive, const std::vector<statedEntry>& entries,
                              std::string* error = nullptr);

// The demo patient as a packed case at archive: writeDemo's files with the
// case record beside them.
bool writeDemoPackedCase(const std::filesystem::path& archive, std::string* error = nullptr);

} // namespace NUX::fixtures
