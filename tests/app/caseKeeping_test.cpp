// A case keeps everything through the program's own open, save elsewhere
// and swap: packed and folder cases with a segmentation, a kept unknown
// part and aligner records on both jaws, compared mesh by mesh and record by
// record with the original.
#include "tests/app/caseKeepingSupport.h"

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
