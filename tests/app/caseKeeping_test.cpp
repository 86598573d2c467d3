// A case keeps everything through the program's own open, save elsewhere
// and swap: packed and folder cases with a segmentation, a kept unknown
// part and aligner records on both jaws, compared mesh by mesh and record by
// record with the original.
#include "tests/app/caseKeepingSupport.h"

#include "app/interruptedSaves.h"
#include "testing/fileSizeLimit.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

using namespace caseFiles;
using namespace caseKeepingSupport;

TEST_F(caseKeeping, aPackedCaseKeepsEverythingThroughOpenSaveElsewhereAndReopen)
{
    ASSERT_TRUE(sheet().openPackedCase(wide(packed())));
    EXPECT_TRUE(temporaryLeftovers().empty());
    // Everything is in memory before the unpacked folder went (the kept
    // files are compared once they are written again).
    auto opened = snapshot(sheet(), original);
    expectSameCase(opened, expected, "opened");

    const fs::path elsewhere = folder.path / "saved";
    ASSERT_TRUE(saveTo(elsewhere));
    expectEveryNamedFileOnDisk(elsewhere);
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "upperjaw_time_line_0.stl"));

    sheet().onNew();
    expectSameCase(openFolderCase(elsewhere, true), expected, "reopened");
}

TEST_F(caseKeeping, aFolderCaseSavedElsewhereTakesTheFilesItDidNotLoad)
{
    // A tooth whose file is gone: the saved record must not name it.
    fs::remove(original / "upperjaw_tooth_0_3.stl");
    expected = openFolderCase(original, true);
    sheet().onNew();

    openFolderCase(original, false);
    const fs::path elsewhere = folder.path / "saved";
    ASSERT_TRUE(saveTo(elsewhere));
    expectEveryNamedFileOnDisk(elsewhere);
    EXPECT_EQ(namedFiles(elsewhere / "case.xml").count("upperjaw_tooth_0_3.stl"), 0u);
    sheet().onNew();
    expectSameCase(openFolderCase(elsewhere, true), expected, "saved elsewhere");

    // Saved again in its own folder without loading: the files stay in place.
    sheet().onNew();
    openFolderCase(elsewhere, false);
    ASSERT_TRUE(saveTo(elsewhere));
    expectEveryNamedFileOnDisk(elsewhere);
    sheet().onNew();
    expectSameCase(openFolderCase(elsewhere, true), expected, "saved in place");
}

TEST_F(caseKeeping, swappingTwiceGivesBackTheWholeCase)
{
    ASSERT_TRUE(sheet().openPackedCase(wide(packed())));
    const auto before = snapshot(sheet(), original);
    sheet().swap();
    const auto once = snapshot(sheet(), original);
    EXPECT_EQ(once.at("set0.jaw0.ClearAlignerDescriptor.trim"), "8");
    EXPECT_EQ(once.at("set0.jaw1.ClearAlignerDescriptor.trim"), "9");
    EXPECT_EQ(once.at("set0.jaw1.teeth[4]"), before.at("set0.jaw0.teeth[4]"));
    EXPECT_EQ(once.at("set0.jaw0.mesh"), before.at("set0.jaw1.mesh"));
    EXPECT_EQ(once.at("set0.jaw0.ClearAlignerDescriptor.models[0]"),
              before.at("set0.jaw1.ClearAlignerDescriptor.models[0]"));
    sheet().swap();
    expectSameCase(snapshot(sheet(), original), before, "swapped twice");

    // The swapped case saves and reopens whole.
    sheet().swap();
    const fs::path elsewhere = folder.path / "swapped";
    ASSERT_TRUE(saveTo(elsewhere));
    expectEveryNamedFileOnDisk(elsewhere);
    sheet().onNew();
    expectSameCase(openFolderCase(elsewhere, true), once, "swapped and saved");
}

TEST_F(caseKeeping, theWholeFlagWordIsWrittenAndCloned)
{
    openFolderCase(original, false);
    modelSet* set = sheet().modelSets[0];
    EXPECT_TRUE(set->isGhostFlag(1));
    set->flags.addFlag(0x40 | 0x100);
    const int word = set->flags.getMask();
    const fs::path elsewhere = folder.path / "flags";
    ASSERT_TRUE(saveTo(elsewhere));
    sheet().onNew();
    openFolderCase(elsewhere, false);
    EXPECT_EQ(sheet().modelSets[0]->flags.getMask(), word);
    sheet().swap();
    EXPECT_EQ(sheet().modelSets[0]->flags.getMask(), (word & ~modelSet::FLAG_GHOST1) | modelSet::FLAG_GHOST0);
}

TEST_F(caseKeeping, openingRemovesWhatKilledWritesLeft)
{
    const fs::path at = folder.path / "stale";
    fs::copy(original, at, fs::copy_options::recursive);
    writeBytes(at / "upper.stl.tmp999999999", "half");
    writeBytes(at / "case.xml.tmp999999999_3", "half");
    writeBytes(at / "notes.tmp", "not ours");
    fs::create_directories(at / ".kestrel_save");
    writeBytes(at / ".kestrel_save" / "case.xml", "<CASE Id=\"1\"/>");
    // An uncommitted journal is no commit.
    writeBytes(at / "case.journal", "R case.xml\n");
    const auto opened = openFolderCase(at, true);
    expectSameCase(opened, expected, "stale files");
    EXPECT_FALSE(fs::exists(at / "upper.stl.tmp999999999"));
    EXPECT_FALSE(fs::exists(at / "case.xml.tmp999999999_3"));
    EXPECT_FALSE(fs::exists(at / ".kestrel_save"));
    EXPECT_FALSE(fs::exists(at / "case.journal"));
    EXPECT_TRUE(fs::exists(at / "notes.tmp"));
}

TEST_F(caseKeeping, thePatientsTextsSurviveEverySavePath)
{
    ASSERT_TRUE(sheet().openPackedCase(wide(packed())));
    ASSERT_EQ(sheet().getPatientName(), u"Ana");
    struct path {
        const char* name;
        std::function<bool()> save;
        std::function<bool()> reopen;
    };
    const fs::path elsewhere = folder.path / "saved", archive = folder.path / "again.ortho",
                   copy = folder.path / "copy.ortho", tab = folder.path / "tablet.orthotab";
    const path paths[] = {
        {"a folder elsewhere", [&] { return saveTo(elsewhere); },
         [&] { return sheet().openCaseFromXMLFile(wide(elsewhere / "case.xml"), nullptr); }},
        {"a packed case elsewhere", [&] { return sheet().savePackedCase(wide(archive), true, nullptr); },
         [&] { return sheet().openPackedCase(wide(archive)); }},
        {"a packed copy", [&] { return sheet().savePackedCase(wide(copy), false, nullptr); },
         [&] { return sheet().openPackedCase(wide(copy)); }},
        {"a binary models file", [&] { return sheet().saveBinaryCase(wide(tab)); },
         [&] { return sheet().loadBinaryCase(wide(tab)); }},
    };
    // Each path saves the case the one before it reopened.
    for (const path& p : paths) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(p.save());
        sheet().onNew();
        ASSERT_TRUE(sheet().getPatientName().empty());
        ASSERT_TRUE(p.reopen());
        EXPECT_EQ(sheet().getPatientName(), u"Ana");
    }
}

TEST_F(caseKeeping, aPackedSaveKeepsTheArchivesModeAndWritesThroughALink)
{
    const fs::path archive = packed();
    ASSERT_TRUE(sheet().openPackedCase(wide(archive)));
    fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path link = folder.path / "link.ortho";
    fs::create_symlink(archive.filename(), link);
    const auto before = fs::last_write_time(archive);
    ASSERT_TRUE(sheet().savePackedCase(wide(link), false, nullptr));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link stays a link";
    EXPECT_GE(fs::last_write_time(archive), before);
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "a private case stays private";
    sheet().onNew();
    ASSERT_TRUE(sheet().openPackedCase(wide(link)));
    EXPECT_EQ(sheet().getPatientName(), u"Ana");
    EXPECT_TRUE(entriesStartingWith(folder.path, "link.ortho.tmp").empty());
    EXPECT_TRUE(entriesStartingWith(folder.path, "case.ortho.tmp").empty());
}

TEST_F(caseKeeping, whatKilledPackedSavesLeftIsClearedAndTheSavesNamed)
{
    // A process that has ended, and this one (still running).
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
    const fs::path archive = packed();
    const fs::path at = archive.parent_path();
    // What a killed save leaves: its private folder and the note naming the
    // archive, and beside the archive the writer's and the archive library's
    // temporaries.
    const fs::path killed = temp / ("KESTREL_TMP_" + dead + "_a1b2c3");
    fs::create_directories(killed);
    writeBytes(killed / "case.xml", "<CASE/>");
    fs::path note = killed;
    note += ".save";
    writeBytes(note, archive.string());
    writeBytes(at / ("case.ortho.tmp" + dead + "_0"), "");
    writeBytes(at / ("case.ortho.tmp" + dead + "_0.Zq81xA"), std::string(4096, 'z'));
    // What a running save holds: kept.
    const fs::path running = temp / ("KESTREL_TMP_" + alive + "_d4e5f6");
    fs::create_directories(running);
    writeBytes(at / ("case.ortho.tmp" + alive + "_7"), "");

    const std::vector<NUX::wstring> interrupted = clearInterruptedSaves(wide(temp));
    ASSERT_EQ(interrupted.size(), 1u);
    EXPECT_EQ(interrupted[0], wide(archive));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(note));
    EXPECT_EQ(entriesStartingWith(at, "case.ortho.tmp"), std::vector<std::string>{"case.ortho.tmp" + alive + "_7"});
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(clearInterruptedSaves(wide(temp)).empty()) << "told once";

    // A save of the archive clears what a killed one left beside it too.
    writeBytes(at / ("case.ortho.tmp" + dead + "_3"), "half");
    ASSERT_TRUE(sheet().openPackedCase(wide(archive)));
    ASSERT_TRUE(sheet().savePackedCase(wide(archive), true, nullptr));
    EXPECT_EQ(entriesStartingWith(at, "case.ortho.tmp"), std::vector<std::string>{"case.ortho.tmp" + alive + "_7"});
    fs::remove_all(running);
    EXPECT_TRUE(temporaryLeftovers().empty()) << "the save's own folder and note are gone";
}

// A note names the archive and what it was before the save: a save killed
// after it had put the new archive in place got through and is not called
// interrupted, though what it left is cleared all the same.
TEST_F(caseKeeping, aSaveKilledAfterItsArchiveWasInPlaceIsNotCalledInterrupted)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const fs::path before = packed(), replaced = folder.path / "replaced.ortho";
    fs::copy_file(before, replaced);
    auto identity = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    };
    auto note = [&](const std::string& folderName, const fs::path& archive, const std::string& was) {
        fs::create_directories(temp / folderName);
        writeBytes(temp / (folderName + ".save"), archive.string() + "\n" + was + "\n");
    };
    // Killed before its archive was replaced: the file is the one it noted.
    note("KESTREL_TMP_" + dead + "_a1b2c3", before, identity(before));
    // Killed after: the file is another one than it noted.
    note("KESTREL_TMP_" + dead + "_d4e5f6", replaced, identity(before));
    writeBytes(folder.path / ("replaced.ortho.tmp" + dead + "_0"), "");

    EXPECT_EQ(clearInterruptedSaves(wide(temp)), std::vector<NUX::wstring>{wide(before)});
    EXPECT_TRUE(temporaryLeftovers().empty());
    EXPECT_TRUE(entriesStartingWith(folder.path, "replaced.ortho.tmp").empty());
}

TEST_F(caseKeeping, theArchesAreExportedAsAPairOrNotAtAll)
{
    ASSERT_TRUE(sheet().openPackedCase(wide(packed())));
    const fs::path out = folder.path / "export";
    fs::create_directories(out);
    writeBytes(out / "upper.stl", "old upper");
    writeBytes(out / "lower.stl", "old lower");
    auto content = [&](const char* name) {
        std::ifstream in(out / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    // The disk takes no whole file: neither is replaced.
    {
        const NUX::fixtures::fileSizeLimit limit(1000);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(sheet().exportArchesAsStl(wide(out)));
    }
    EXPECT_EQ(content("upper.stl"), "old upper");
    EXPECT_EQ(content("lower.stl"), "old lower");

    // The second file cannot replace its old one (a folder stands there):
    // the first, already replaced, gets its old content back.
    fs::remove(out / "lower.stl");
    fs::create_directories(out / "lower.stl" / "inside");
    std::vector<NUX::wstring> written;
    EXPECT_FALSE(sheet().exportArchesAsStl(wide(out), &written));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(content("upper.stl"), "old upper");
    EXPECT_TRUE(fs::is_directory(out / "lower.stl" / "inside"));
    EXPECT_EQ(entriesStartingWith(out, "upper.stl.tmp"), std::vector<std::string>{});
    EXPECT_EQ(entriesStartingWith(out, "lower.stl.tmp"), std::vector<std::string>{});

    // Room for both: both replaced.
    fs::remove_all(out / "lower.stl");
    ASSERT_TRUE(sheet().exportArchesAsStl(wide(out), &written));
    EXPECT_EQ(written.size(), 2u);
    EXPECT_NE(content("upper.stl"), "old upper");
    EXPECT_GT(fs::file_size(out / "lower.stl"), 84u);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}
