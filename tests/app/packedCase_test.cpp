/*
 * Packs small cases into zip archives and checks what opening them does to the sheet, the disk,
 * the window and the messages shown. Two kinds are covered: a complete case with a case.xml and
 * named mesh files, and a models package made of u.m, l.m and c.xml. Whether an open succeeds or
 * fails, its unpacked files must be gone afterwards, and a failure must also leave an empty sheet.
 * The fixture's completeCase() and archive() build the input, and expectEmptySheet() states what a
 * reset sheet looks like.
 */
#include "app/orthoWorkSheet.h"

#include "app/caseInformation.h"

#include "clear_aligner/clearAlignerDescriptor.h"
#include "engine_types/io/xmlNode.h"
#include "testing/packedCaseFiles.h"
#include "tests/app/caseFileSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace caseFiles;
using NUX::CLEAR_ALIGNER::clearAlignerDescriptor;

namespace {

std::string infoRecord(const std::string& patient)
{
    return "<?xml version=\"1.0\"?><INFO PatientName=\"" + patient + "\" DoctorName=\"Dr. K\"/>";
}

// A "Setup" element whose aligner record has the given line lengths.
std::string setupWithAligner(std::size_t trimPoints, std::size_t seedPoints)
{
    clearAlignerDescriptor aligner;
    for (std::size_t i = 0; i < trimPoints; ++i)
        aligner.TrimLine.controlPoints.push_back({{float(i), 0.0f, 0.0f}, 0, 0});
    for (std::size_t i = 0; i < seedPoints; ++i)
        aligner.SeedLine.controlPoints.push_back({{0.0f, float(i), 0.0f}, 0, 0});
    NUX::IO::XML::xmlDocument document;
    NUX::IO::XML::xmlElement setup("Setup");
    aligner.saveToXML(0, &setup, NUX::wstring(), nullptr);
    setup.connect(&document, true);
    std::string text = document.writeToString();
    // The written text may begin with an XML declaration, which must not stand in the middle of
    // another record, so what comes before the element is cut off.
    const auto start = text.find("<Setup");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The setups are placed inside the mesh element of their jaw. The id is a whole attribute, name
// included, so that a test can misspell the name and not just change the number.
std::string caseRecord(const std::string& upperSetup = {}, const std::string& lowerSetup = {},
                       const std::string& id = "Id=\"21\"")
{
    return "<?xml version=\"1.0\"?><CASE " + id +
           " Version=\"2\"><ModelSets><ModelSet0><Meshes>"
           "<Mesh0 MeshFilename=\"upper.stl\">" + upperSetup + "</Mesh0>"
           "<Mesh1 MeshFilename=\"lower.nxm\">" + lowerSetup + "</Mesh1>"
           "</Meshes></ModelSet0></ModelSets></CASE>";
}

struct packedCase : caseFixture {
    // The order matters to the tests: they replace or drop the information as the last entry and
    // insert others right behind the record.
    entries completeCase(const std::string& record = caseRecord())
    {
        return {{"case.xml", record},
                {"upper.stl", meshFileBytes(meshFixtures::tetrahedron(), folder.path, "upper.stl")},
                {"lower.nxm", meshFileBytes(meshFixtures::grid(2), folder.path, "lower.nxm")},
                {"info.xml", infoRecord("Ana")}};
    }
    // Archives share one default name, so a test that needs two at once must name them apart.
    NUX::wstring archive(const entries& content, const std::string& name = "case.ortho")
    {
        writeZip(folder.path / name, content);
        return wide(folder.path / name);
    }
    // What a reset sheet looks like: no id, one model set without triangles, and neither a patient
    // nor an archive path left over.
    void expectEmptySheet()
    {
        EXPECT_EQ(sheet().caseId, 0);
        EXPECT_EQ(sheet().modelSets.size(), 1u);
        EXPECT_EQ(sheet().getOriginalModelSet()->getMesh(0).fn(), 0u);
        EXPECT_TRUE(sheet().patientName.empty());
        EXPECT_TRUE(sheet().packedCasePath.empty());
    }
    fs::path appFolder() const { return folder.path / "app"; }
    // A complete case whose first entry's data has one byte changed.
    NUX::wstring damagedArchive()
    {
        writeZip(folder.path / "damaged.ortho", completeCase());
        std::string bytes = slurp(folder.path / "damaged.ortho");
        // A zip entry starts with a fixed header of 30 bytes that holds the name's length at
        // offset 26 and the extra field's at 28, low byte first. The data follows both: for
        // "case.xml" with no extra field it begins at 30 + 8 = 38.
        const std::size_t nameLength = std::uint8_t(bytes[26]) | std::uint8_t(bytes[27]) << 8;
        const std::size_t extraLength = std::uint8_t(bytes[28]) | std::uint8_t(bytes[29]) << 8;
        // Flipping bits with a value other than zero is certain to change the byte, whatever it
        // was.
        bytes[30 + nameLength + extraLength] ^= 0x5A;
        writeBytes(folder.path / "damaged.ortho", bytes);
        return wide(folder.path / "damaged.ortho");
    }
};

} // namespace

// Reading a case reads its information file once; read into a new sheet
// (as Open does, aside from the case shown) it builds the model sets no
// more than the sheet's construction did; read into a used sheet it resets
// it once, and nothing of the former case stays.
TEST_F(packedCase, aCaseIsReadOnceAndItsSheetResetOnce)
{
    // Counts the resets and still performs them. A virtual call made while the base class is being
    // constructed would not reach this override, so the count covers later resets alone.
    struct countingSheet : orthoWorkSheet {
        void onNew() override
        {
            ++resets;
            orthoWorkSheet::onNew();
        }
        int resets = 0;
    };
    const NUX::wstring ana = archive(completeCase());
    entries second = completeCase();
    // The information is the last entry of completeCase(), so this changes the patient and nothing
    // else.
    second.back().second = infoRecord("Ben");
    const NUX::wstring ben = archive(second, "second.ortho");

    countingSheet incoming;
    incoming.application = app.get();
    incoming.window = &window;
    // Tells the sheet that it is still as constructed, which lets the first open skip the reset.
    incoming.markFresh();
    // The counter does not belong to this sheet, so the test looks at the difference and not at
    // the value.
    const std::uint64_t readsBefore = caseInformationReads();
    ASSERT_TRUE(incoming.openCaseByExtension(ana));
    EXPECT_EQ(caseInformationReads() - readsBefore, 1u);
    EXPECT_EQ(incoming.resets, 0);
    EXPECT_EQ(incoming.patientName, u"Ana");
    EXPECT_EQ(incoming.modelSets.size(), 1u);
    EXPECT_EQ(incoming.getOriginalModelSet()->getMesh(0).fn(), 4u);

    // The same sheet, holding Ana's case, reads Ben's.
    incoming.note.lines.push_back({});
    ASSERT_TRUE(incoming.openCaseByExtension(ben));
    EXPECT_EQ(caseInformationReads() - readsBefore, 2u);
    // Now the sheet holds a case, so it must be cleared, but once and not again at a later step.
    EXPECT_EQ(incoming.resets, 1);
    EXPECT_EQ(incoming.patientName, u"Ben");
    // Ben's archive brings no note, so the line added above could go only through the reset.
    EXPECT_TRUE(incoming.note.lines.empty());
    EXPECT_EQ(incoming.modelSets.size(), 1u);
}

TEST_F(packedCase, aModelsPackageOpensAndLeavesNoWorkFilesBehind)
{
    // The archive also holds a case.xml that is no XML at all. The open succeeds because the
    // package's own three files are used and that entry is left alone.
    const NUX::wstring path =
        archive({{"notes.txt", "ignored"},
                 {"u.m", meshFileBytes(meshFixtures::tetrahedron(), folder.path, "u.m")},
                 {"l.m", meshFileBytes(meshFixtures::grid(2), folder.path, "l.m")},
                 {"c.xml", infoRecord("Ana")},
                 {"case.xml", "not read"}});
    ASSERT_TRUE(sheet().openPackedCase(path));
    const modelSet* set = sheet().getOriginalModelSet();
    EXPECT_EQ(set->getMesh(0).fn(), 4u);
    EXPECT_EQ(set->getMesh(1).fn(), 8u);
    EXPECT_TRUE(set->isLocalOrigoFlag());
    EXPECT_NE(set->getCreationTime().wYear, 0u);
    EXPECT_EQ(sheet().patientName, u"Ana");
    // These names are looked for in the application's folder, where a package's files must not
    // remain.
    for (const char* name : {"u.m", "l.m", "c.xml"})
        EXPECT_FALSE(fs::exists(appFolder() / name)) << name;
    EXPECT_EQ(messages(), std::vector<std::string>{"opened"});
    ASSERT_FALSE(window.calls().empty());
    EXPECT_EQ(window.calls().front(), "disable");
    EXPECT_EQ(window.calls().back(), "enable");
}

TEST_F(packedCase, aModelsPackageThatFailsLeavesNothingAndAnEmptySheet)
{
    // The second mesh and the information are good, so the sheet could be left half filled; the
    // patient's name must be gone as well.
    const NUX::wstring path =
        archive({{"u.m", "not a mesh"},
                 {"l.m", meshFileBytes(meshFixtures::grid(2), folder.path, "l.m")},
                 {"c.xml", infoRecord("Ana")}});
    EXPECT_FALSE(sheet().openPackedCase(path));
    expectEmptySheet();
    for (const char* name : {"u.m", "l.m", "c.xml"})
        EXPECT_FALSE(fs::exists(appFolder() / name)) << name;
    EXPECT_EQ(messages(), std::vector<std::string>{"failed"});
    EXPECT_EQ(window.calls().back(), "enable");
}

// Archives whose directories state more than the unpacking limits: each is
// refused from its headers alone, with the reason, before anything is
// written (the stated bytes are not in the archive, so reading any entry
// would fail differently).
TEST_F(packedCase, archivesStatingMoreThanTheLimitsAreRefusedBeforeExtraction)
{
    // Unsigned and 32 bits wide, so that 2048 * MiB, which is 2 to the power 31, still fits.
    constexpr std::uint32_t MiB = 1u << 20;
    using NUX::fixtures::statedEntry;
    // An entry gives its name, its unpacked size and its packed size. The first packs about 186 to
    // 1 and the 1.2 GiB cases 150 to 1, so size is what stops them. The third states 1000 MiB,
    // under the 1024 limit, and is stopped by its ratio of 1000 to 1.
    const struct {
        const char* what;
        std::vector<statedEntry> entries;
        const char* reason;
    } cases[] = {
        // Packed within the ratio: only its size is beyond the limit.
        {"a models package with a 2 GiB entry",
         {{"u.m", 2048 * MiB, 11 * MiB}, {"l.m", 1000, 500}, {"c.xml", 100, 50}},
         "unpacks to more than 1024 MB; refused"},
        // Each entry alone is within the limits, together they are not.
        {"a models package of 1.2 GiB in all",
         {{"u.m", 600 * MiB, 4 * MiB}, {"l.m", 600 * MiB, 4 * MiB}, {"c.xml", 100, 50}},
         "unpacks to more than 1024 MB; refused"},
        {"a models package packed 1000 to 1",
         {{"u.m", 1000 * MiB, 1 * MiB}, {"l.m", 1000, 500}, {"c.xml", 100, 50}},
         "to 1; refused"},
        {"a complete case of 1.2 GiB in all",
         {{"case.xml", 100, 50}, {"upper.stl", 600 * MiB, 4 * MiB}, {"lower.stl", 600 * MiB, 4 * MiB}},
         "unpacks to more than 1024 MB; refused"},
    };
    // Lists the folder with all its subfolders as a set, so two listings compare equal whatever
    // order the file system returns them in.
    const auto appFiles = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(appFolder()))
            names.insert(e.path().string());
        return names;
    };
    // The folder may hold files of its own, so the test asks for no change and not for an empty
    // folder.
    const std::set<std::string> before = appFiles();
    for (const auto& c : cases) {
        const fs::path path = folder.path / "stated.ortho";
        ASSERT_TRUE(NUX::fixtures::writeArchiveStatingSizes(path, c.entries)) << c.what;
        // The file on disk stays small whatever it states: the largest packed total is 11 MiB and
        // a little more.
        ASSERT_LT(fs::file_size(path), 12u * MiB) << c.what;
        ::testing::internal::CaptureStdout();
        const bool opened = sheet().openPackedCase(wide(path));
        // The capture ends before the checks, since the test framework reports failures on the
        // same output and they would be swallowed.
        const std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(opened) << c.what;
        EXPECT_NE(said.find(c.reason), std::string::npos) << c.what << ":\n" << said;
        EXPECT_EQ(said.find("damaged"), std::string::npos) << c.what << ": an entry was read:\n" << said;
        expectEmptySheet();
        EXPECT_EQ(appFiles(), before) << c.what;
        EXPECT_TRUE(temporaryLeftovers().empty()) << c.what;
        EXPECT_EQ(messages().back(), "failed") << c.what;
        EXPECT_EQ(window.calls().back(), "enable") << c.what;
    }
}

TEST_F(packedCase, aCompleteCaseOpensWithItsMeshesAndInformation)
{
    const NUX::wstring path = archive(completeCase());
    ASSERT_TRUE(sheet().openPackedCase(path));
    EXPECT_EQ(sheet().caseId, 21);
    const modelSet* set = sheet().getOriginalModelSet();
    EXPECT_EQ(set->getMesh(0).fn(), 4u);
    EXPECT_EQ(set->getMesh(1).fn(), 8u);
    EXPECT_EQ(sheet().patientName, u"Ana");
    EXPECT_EQ(sheet().doctorName, u"Dr. K");
    EXPECT_EQ(sheet().packedCasePath, path);
    // The case path names where the case lives now: the archive's folder.
    const fs::path casePath = NUX::OS::toUtf8(set->casePath);
    EXPECT_TRUE(fs::equivalent(casePath, folder.path)) << casePath;
    // The auxiliary sets carry the case path too and must agree with the main set.
    for (const auto& list : sheet().auxModelSets)
        EXPECT_EQ(list.front()->casePath, set->casePath);
    EXPECT_TRUE(temporaryLeftovers().empty());
    EXPECT_EQ(messages(), std::vector<std::string>{"opened"});
    EXPECT_EQ(window.calls().back(), "enable");
}

// A setup's aligner refers to mesh files by name, and those files exist only while the archive is
// unpacked. The test therefore saves an aligner with one mesh, packs the file along with the case,
// and expects the mesh in memory after the folder has been removed.
TEST_F(packedCase, theSetupsResultMeshesAreLoadedBeforeTheFolderGoes)
{
    clearAlignerDescriptor aligner;
    aligner.models.add(NUX::MESH::EDITING::editMeshNode(), NUX::wstring());
    *aligner.models[0].getEditMesh() = meshFixtures::tetrahedron();
    const fs::path scratch = folder.path / "scratch";
    fs::create_directories(scratch);
    NUX::IO::XML::xmlDocument document;
    NUX::IO::XML::xmlElement setup("Setup");
    // Saved for jaw 1, which matches its place under Mesh1 and the setup read back below. The
    // slash is added because the folder's path does not end in one.
    aligner.saveToXML(1, &setup, wide(scratch) + u"/", nullptr);
    setup.connect(&document, true);
    const std::string text = document.writeToString();

    entries content = completeCase(caseRecord({}, text.substr(text.find("<Setup"))));
    for (const auto& e : fs::directory_iterator(scratch))
        content.push_back({e.path().filename().string(), slurp(e.path())});
    // Four entries from completeCase() plus the one mesh file the aligner wrote. Any other number
    // would mean the mesh was not saved as expected.
    ASSERT_EQ(content.size(), 5u);
    ASSERT_TRUE(sheet().openPackedCase(archive(content)));
    const clearAlignerDescriptor& read = sheet().orthoSet(0)->setups[1].aligner;
    ASSERT_EQ(read.models.size(), 1u);
    EXPECT_EQ(read.models[0].fn(), 4u);
    EXPECT_TRUE(temporaryLeftovers().empty());
}

TEST_F(packedCase, aCompleteCaseWithoutInformationOpens)
{
    entries content = completeCase();
    // Drops info.xml, the last entry. Without it the case still opens, just with no patient's
    // name.
    content.pop_back();
    ASSERT_TRUE(sheet().openPackedCase(archive(content)));
    EXPECT_TRUE(sheet().patientName.empty());
    EXPECT_EQ(sheet().getOriginalModelSet()->getMesh(1).fn(), 8u);
    EXPECT_TRUE(temporaryLeftovers().empty());
}

TEST_F(packedCase, failuresResetTheSheetAndRemoveTheTemporaryFolder)
{
    // The cases fail at later and later steps: finding the record, reading its id, finding the
    // mesh files (lower.nxm is not packed), and reading their contents.
    const struct {
        const char* what;
        entries content;
    } cases[] = {
        {"no case record", {{"upper.stl", "x"}}},
        {"a record without Id", completeCase(caseRecord({}, {}, "Idx=\"1\""))},
        {"a missing mesh file", {{"case.xml", caseRecord()}, {"upper.stl", "solid x\nendsolid x\n"}}},
        {"a broken mesh file", {{"case.xml", caseRecord()}, {"upper.stl", "x"}, {"lower.nxm", "y"}}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(sheet().openPackedCase(archive(c.content))) << c.what;
        expectEmptySheet();
        EXPECT_TRUE(temporaryLeftovers().empty()) << c.what;
        EXPECT_EQ(messages().back(), "failed") << c.what;
        EXPECT_EQ(window.calls().back(), "enable") << c.what;
    }
    // These two fail before there is an entry to unpack: the first is no archive, the second does
    // not exist.
    writeBytes(folder.path / "plain.ortho", "this is not a zip archive");
    EXPECT_FALSE(sheet().openPackedCase(wide(folder.path / "plain.ortho")));
    EXPECT_FALSE(sheet().openPackedCase(wide(folder.path / "missing.ortho")));
    EXPECT_TRUE(temporaryLeftovers().empty());
}

// A failed open over an open case leaves a new sheet, whichever step
// failed: the case and its names are gone, each model list holds one empty
// set.
TEST_F(packedCase, aFailedOpenOverAnOpenCaseLeavesANewSheet)
{
    writeBytes(folder.path / "plain.ortho", "this is not a zip archive");
    // Each archive has its own name, because the good case is written to the default one in every
    // pass and would overwrite them.
    const struct {
        const char* what;
        NUX::wstring path;
    } cases[] = {
        {"not a zip archive", wide(folder.path / "plain.ortho")},
        {"a missing archive", wide(folder.path / "missing.ortho")},
        {"a damaged entry", damagedArchive()},
        {"no case record", archive({{"upper.stl", "x"}}, "norecord.ortho")},
        {"a broken mesh file", archive({{"case.xml", caseRecord()}, {"upper.stl", "x"}, {"lower.nxm", "y"}},
                                       "broken.ortho")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(sheet().openPackedCase(archive(completeCase()))) << c.what;
        // A second model set makes the expected count of one a sign of the reset and not of the
        // case just opened.
        sheet().addModelSet();
        EXPECT_FALSE(sheet().openPackedCase(c.path)) << c.what;
        expectEmptySheet();
        EXPECT_TRUE(sheet().workSheetFilename.empty()) << c.what;
        EXPECT_TRUE(sheet().caseFilesFolder.empty()) << c.what;
        EXPECT_TRUE(sheet().doctorName.empty()) << c.what;
        // The auxiliary lists must shrink along with the main one, and their remaining set must be
        // without a mesh.
        for (const auto& list : sheet().auxModelSets) {
            ASSERT_EQ(list.size(), 1u) << c.what;
            EXPECT_EQ(list.front()->getMesh(0).fn(), 0u) << c.what;
        }
        EXPECT_EQ(messages().back(), "failed") << c.what;
    }
}

TEST_F(packedCase, entriesThatWouldLeaveTheTemporaryFolderAreRefused)
{
    // Lies inside the test's folder, so a stray write would be found there and not somewhere else
    // on the disk.
    const std::string absolute = (folder.path / "absolute_evil.txt").string();
    // "C:evil.txt" has no slash but still names a place on another drive, and a backslash counts
    // as a separator just as a slash does.
    for (const std::string& name : {std::string("../evil.txt"), std::string("../../evil.txt"),
                                    std::string("sub/../../evil.txt"), std::string("..\\evil.txt"),
                                    std::string("C:/evil.txt"), std::string("C:evil.txt"), absolute}) {
        entries content = completeCase();
        // Placed behind the record and before the meshes, so a good entry precedes the refused one
        // and the check for leftovers has something to catch.
        content.insert(content.begin() + 1, {name, "escaped"});
        EXPECT_FALSE(sheet().openPackedCase(archive(content))) << name;
        expectEmptySheet();
        EXPECT_TRUE(temporaryLeftovers().empty()) << name;
        EXPECT_FALSE(fs::exists(absolute)) << name;
        // Searches the whole test folder, since a name with ".." could land at different levels of
        // it.
        for (const auto& e : fs::recursive_directory_iterator(folder.path))
            if (e.path().filename().string().find("evil") != std::string::npos)
                ADD_FAILURE() << name << " wrote " << e.path();
    }
}

TEST_F(packedCase, inPartnerModeADrawnAlignerChecksTheAlignerGroup)
{
    window.partner = true;
    // The group is checked when one jaw has at least 8 trim points and at least one seed point. 7
    // and 1 is one trim point short, 9 and 0 lacks the seed, and 12 and 3 on the upper jaw shows
    // that either jaw will do.
    const struct {
        std::size_t upperTrim, upperSeed, lowerTrim, lowerSeed;
        const char* expected;
    } cases[] = {
        {0, 0, 8, 1, "checked"},
        {0, 0, 7, 1, "unchecked"},
        {9, 0, 0, 0, "unchecked"},
        {12, 3, 0, 0, "checked"},
    };
    for (const auto& c : cases) {
        const NUX::wstring path = archive(completeCase(
            caseRecord(setupWithAligner(c.upperTrim, c.upperSeed), setupWithAligner(c.lowerTrim, c.lowerSeed))));
        ASSERT_TRUE(sheet().openPackedCase(path));
        const auto calls = window.calls();
        ASSERT_GE(calls.size(), 2u);
        // The last call enables the window again, so the group's state is the one before it.
        EXPECT_EQ(calls[calls.size() - 2], c.expected) << c.lowerTrim << " " << c.upperTrim;
    }
    window.partner = false;
    // The calls add up over the test and already contain "checked" from the loop, so the search
    // starts at the ones this open makes.
    const std::size_t before = window.calls().size();
    ASSERT_TRUE(sheet().openPackedCase(archive(completeCase(caseRecord({}, setupWithAligner(8, 1))))));
    for (std::size_t i = before; i < window.calls().size(); ++i)
        EXPECT_NE(window.calls()[i], "checked");
}

// Missing information is accepted, but information that cannot be read fails the whole open, and
// the dialog has to say which file was at fault.
TEST_F(packedCase, aMalformedCaseInformationIsRefusedWithItsReason)
{
    entries content = completeCase();
    // The element is cut off before its closing bracket.
    content.back().second = "<INFO PatientName=\"Ana\"";
    EXPECT_FALSE(sheet().openPackedCase(archive(content)));
    expectEmptySheet();
    EXPECT_TRUE(temporaryLeftovers().empty());
    ASSERT_EQ(messages().back(), "failed");
    const std::string text = NUX::OS::toUtf8(dialogs.requests().back().text);
    EXPECT_NE(text.find("info.xml holds no case information"), std::string::npos) << text;
    // The user knows the archive, not the folder it was unpacked to, so the message must not
    // mention that folder.
    EXPECT_EQ(text.find("KESTREL_TMP"), std::string::npos) << "the reason names the unpacked folder: " << text;
}

// The sheet of a fresh fixture has no meshes, so saving must refuse before it touches the target:
// an existing file keeps its bytes and no new one appears.
TEST_F(packedCase, aCaseWithoutArchesIsNeverWritten)
{
    writeBytes(folder.path / "kept.ortho", "an earlier case");
    EXPECT_FALSE(sheet().savePackedCase(wide(folder.path / "kept.ortho"), true, nullptr));
    EXPECT_EQ(slurp(folder.path / "kept.ortho"), "an earlier case");
    EXPECT_FALSE(sheet().savePackedCase(wide(folder.path / "new.ortho"), true, nullptr));
    EXPECT_FALSE(fs::exists(folder.path / "new.ortho"));
}
