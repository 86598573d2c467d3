/*
 * Exports a job's merged meshes as STL files, loose in a folder or packed into one zip, and
 * compares the returned report with what is really on disk. exportableJob fills a treatment with
 * four closed boxes through putMergedBox, and the tests hand that job to exportToFolder or
 * exportToZip. Successful exports are read back and put through an exact mesh check, so geometry
 * is covered as well as names. expectedNames follows from the slots and teeth set in
 * exportableJob, so the two have to change together.
 */
#include "restoration/job/exportJob.h"

#include "restoration/job/connectionDescriptor.h"
#include "restoration/job/treatment.h"

#include "engine_types/io/ioFile.h"
#include "platform/os/osText.h"
#include "testing/exactMeshCheck.h"
#include "testing/meshFiles.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace NUX::PONTICA;
using restorationFixtures::scratchFolder;
using restorationFixtures::wide;
namespace fs = std::filesystem;

namespace {

// A closed, outward box of side `size` as the merged mesh of (jaw, slot).
void putMergedBox(treatment& job, std::uint64_t jaw, std::uint64_t slot, std::vector<std::uint32_t> teeth,
                  float size)
{
    mergedJobDescriptor& merged = *job.mergedJob(jaw, slot);
    merged.indices = std::move(teeth);
    auto& m = *merged.mesh[0].getEditMesh();
    m.clear();
    // The three low bits of k pick x, y and z: k = 5 (binary 101) gives {size, 0, size}. The
    // corner numbers in the face table rely on this order.
    for (int k = 0; k < 8; ++k)
        m.addVertex({k & 1 ? size : 0.0f, k & 2 ? size : 0.0f, k & 4 ? size : 0.0f});
    // Corners run counter-clockwise as seen from outside. {0, 2, 3, 1} is the z = 0 side, and its
    // normal points to -z; reversing a row would turn that side inward and break the closed,
    // outward box.
    const NUX::ulong32 quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Splitting each of the six sides along q[0] - q[2] gives the 12 triangles that the read-back
    // test counts.
    for (const auto& q : quads) {
        m.addTriFace(q[0], q[1], q[2]);
        m.addTriFace(q[0], q[2], q[3]);
    }
    m.computeEVEF();
}

// Upper: the bridge 16 - 15 - 14 (positions 2..4) and two merged jobs of
// tooth 21 alone; lower: tooth 36.
void exportableJob(treatment& job)
{
    // Slots 8 and 9 both list only position 8, so both files would be called "Default - 21". That
    // clash is what brings out the "(2)" in expectedNames.
    putMergedBox(job, 0, 2, {2, 3, 4}, 3.0f);
    putMergedBox(job, 0, 8, {8}, 1.0f);
    putMergedBox(job, 0, 9, {8}, 2.0f);
    putMergedBox(job, 1, 13, {13}, 4.0f);
}

std::vector<std::string> fileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a sorted list.
    std::sort(names.begin(), names.end());
    return names;
}

// Work folders of this process left in the temporary folder.
std::size_t leftoverWorkFolders()
{
    // The process id in the prefix keeps folders of other test processes running at the same time
    // out of the count.
    const std::string prefix = "nux_export_" + std::to_string(::getpid()) + "_";
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        n += e.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Kept in byte order to match fileNames: the space in "21 (2).stl" sorts before the dot in
// "21.stl".
const std::vector<std::string> expectedNames{"Default - 16 - 15 - 14.stl", "Default - 21 (2).stl",
                                             "Default - 21.stl", "Default - 36.stl"};

} // namespace

TEST(exportJob, fileNameFromTheCaseTexts)
{
    struct row {
        bool id, first, second;
        const char16_t* idText;
        const char16_t* expected;
    };
    // A text counts only when its switch is on, so P17 with id off gives Default. The parts in use
    // are joined by one space, and an empty result also falls back to Default.
    for (const row& r : {row{true, false, false, u"", u"Default"}, row{false, false, false, u"P17", u"Default"},
                         row{true, false, true, u"P17", u"P17 Smith"}, row{true, true, true, u"P17", u"P17 Ann Smith"},
                         row{false, true, false, u"P17", u"Ann"}}) {
        EXPECT_EQ(composeExportFileName(r.idText, r.id, u"Ann", r.first, u"Smith", r.second), r.expected);
    }
    // Names that would leave the chosen folder stay inside it.
    EXPECT_EQ(safeExportFileName(u"../up"), u".._up");
    EXPECT_EQ(safeExportFileName(u"a/b\\c:d"), u"a_b_c_d");
    // With no separator to replace, ".." would still mean the parent folder, so it gets the
    // fallback name just as an empty text does.
    EXPECT_EQ(safeExportFileName(u".."), u"Default");
    EXPECT_EQ(safeExportFileName(u""), u"Default");
}

TEST(exportJob, stlFilesIntoAFolderEachWithItsOwnName)
{
    treatment job;
    exportableJob(job);
    scratchFolder out("export");
    exportJob exporter;
    const exportReport report = exporter.exportToFolder(job, out.wstr(), u"Default", true);
    EXPECT_TRUE(report.ok());
    EXPECT_TRUE(report.failures.empty());
    ASSERT_EQ(report.written.size(), 4u);
    EXPECT_EQ(fileNames(out.path()), expectedNames);
    // Every file reads back as the closed mesh that was merged.
    for (const auto& path : report.written) {
        NUX::fixtures::fixtureMesh mesh;
        ASSERT_TRUE(NUX::fixtures::readStl(NUX::OS::toUtf8(path), mesh)) << NUX::OS::toUtf8(path);
        EXPECT_EQ(mesh.faces.size(), 12u);
        EXPECT_TRUE(NUX::fixtures::exactCheck(mesh).sound()) << NUX::fixtures::exactCheck(mesh);
    }

    // The option off, or a job without merged meshes, writes nothing.
    scratchFolder none("export_none");
    EXPECT_TRUE(exporter.exportToFolder(job, none.wstr(), u"Default", false).nothingToExport);
    treatment empty;
    EXPECT_TRUE(exporter.exportToFolder(empty, none.wstr(), u"Default", true).nothingToExport);
    EXPECT_TRUE(fs::is_empty(none.path()));
}

TEST(exportJob, everyFileThatCannotBeWrittenIsReported)
{
    treatment job;
    exportableJob(job);
    scratchFolder out("export_fail");
    const std::u16string missing = out.wstr() + u"/missing";
    const exportReport report = exportJob().exportToFolder(job, missing, u"Default", true);
    EXPECT_FALSE(report.ok());
    EXPECT_TRUE(report.written.empty());
    // The exporter must not create the missing folder, and each of the four meshes gets its own
    // failure instead of the first one ending the run.
    EXPECT_EQ(report.failures.size(), 4u);
    EXPECT_FALSE(fs::exists(out.path() / "missing"));
}

TEST(exportJob, zipHoldsOnlyTheStlEntriesAndLeavesNoWorkFiles)
{
    treatment job;
    exportableJob(job);
    scratchFolder out("export_zip");
    // Compared as a difference, so folders that were already there do not disturb the result.
    const std::size_t before = leftoverWorkFolders();
    const std::u16string archive = out.wstr() + u"/case.zip";
    const exportReport report = exportJob().exportToZip(job, archive, u"Default", true);
    ASSERT_TRUE(report.ok());
    // For a zip the report names the archive alone, not the STL entries inside it.
    EXPECT_EQ(report.written, std::vector<std::u16string>{archive});
    EXPECT_EQ(fileNames(out.path()), std::vector<std::string>{"case.zip"});
    EXPECT_EQ(leftoverWorkFolders(), before);

    scratchFolder unpacked("export_unzip");
    std::vector<std::string> extracted;
    ASSERT_TRUE(NUX::IO::ioFile::exportAllFromZipFile((out.path() / "case.zip").string(), unpacked.str(), extracted));
    EXPECT_EQ(fileNames(unpacked.path()), expectedNames);
    for (const auto& name : expectedNames) {
        NUX::fixtures::fixtureMesh mesh;
        ASSERT_TRUE(NUX::fixtures::readStl(unpacked.path() / name, mesh)) << name;
        EXPECT_TRUE(NUX::fixtures::exactCheck(mesh).sound()) << name;
    }

    // An archive that cannot be written is reported, an older one stays
    // whole, and no work file is left on any path.
    const auto size = fs::file_size(out.path() / "case.zip");
    const exportReport failed = exportJob().exportToZip(job, out.wstr() + u"/missing/case.zip", u"Default", true);
    EXPECT_FALSE(failed.ok());
    // One archive means one failure, against four when the same job goes to a missing folder.
    EXPECT_EQ(failed.failures.size(), 1u);
    // An empty job aimed at the existing archive must leave it alone; the size check below would
    // show a replaced or truncated file.
    const exportReport nothing = exportJob().exportToZip(treatment(), archive, u"Default", true);
    EXPECT_TRUE(nothing.nothingToExport);
    EXPECT_EQ(fs::file_size(out.path() / "case.zip"), size);
    EXPECT_EQ(leftoverWorkFolders(), before);
}
