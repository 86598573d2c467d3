// The file dialogs' listing and decisions, on a scratch folder: the filter
// decides what is listed, a save adds the filter's extension and must be
// confirmed before it replaces a file, and the folder is read once per
// change, however often the dialog is drawn.
#include "engine_types/gui/fileBrowser.h"
#include "engine_types/gui/guiText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace NUX;
using NUX::GUI::DIALOG_KIND;
using NUX::GUI::fileBrowser;
namespace fs = std::filesystem;

namespace {
// Tests fileBrowser with no dialog on screen: the fixture builds a scratch folder holding one
// subfolder and four small files, and each test compares the browser's listing, decision, path and
// message with what that tree must give. The process id in the folder name keeps test processes
// running at the same time apart. The expected counts follow from the tree: five entries
// unfiltered, one of them a folder. A test calls decide() first and reads resolvedPath() after it,
// since a refusal is expected to leave the path empty. The filter parser needs no files and is
// tested without the fixture.
struct fileBrowserTest : ::testing::Test {
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("nux_filebrowser_" + std::to_string(::getpid()));
        fs::remove_all(root);
        // Creates root along with "cases"; it must come before the files, because an ofstream does
        // not create missing folders.
        fs::create_directories(root / "cases");
        for (const char* name : {"lower.STL", "upper.stl", "notes.txt", "scan.ply"})
            std::ofstream(root / name) << "x";
    }
    void TearDown() override { fs::remove_all(root); }

    // The slash after a folder's name lets one vector comparison check name, kind and order
    // together.
    static std::vector<std::string> names(const fileBrowser& b)
    {
        std::vector<std::string> out;
        for (const auto& e : b.entries())
            out.push_back(e.name + (e.isFolder ? "/" : ""));
        return out;
    }
    wstring at(const char* name = "") const { return GUI::widen((root / name).string()); }
    fs::path root;
};
} // namespace

TEST(fileFilterText, parsesPairsAndFallsBackToEverything)
{
    struct row {
        const char* text;
        std::size_t count;
        const char* firstDescription;
        std::vector<std::string> firstPatterns;
    };
    // A missing pattern becomes "*", and a missing description is replaced by the pattern text, as
    // in "|*.xml". In the last row the blanks are trimmed and the empty pattern after ';' is
    // dropped, leaving only "*.case".
    const row rows[] = {
        {"Meshes|*.stl;*.ply|All files|*.*|", 2, "Meshes", {"*.stl", "*.ply"}},
        {"", 1, "All files", {"*"}},
        {"|", 1, "All files", {"*"}},
        {"Just a name", 1, "Just a name", {"*"}},
        {"|*.xml", 1, "*.xml", {"*.xml"}},
        {" Cases | *.case ; ", 1, "Cases", {"*.case"}},
    };
    for (const auto& r : rows) {
        const auto filters = GUI::parseFileFilter(GUI::widen(r.text));
        ASSERT_EQ(filters.size(), r.count) << r.text;
        EXPECT_EQ(filters[0].description, r.firstDescription) << r.text;
        EXPECT_EQ(filters[0].patterns, r.firstPatterns) << r.text;
    }
}

TEST_F(fileBrowserTest, listsFoldersFirstAndOnlyTheFilesTheFilterAdmits)
{
    fileBrowser b(DIALOG_KIND::OPEN_FILE, at(), GUI::widen("Meshes|*.stl|Point sets|*.ply|All|*.*"));
    EXPECT_EQ(names(b), (std::vector<std::string>{"cases/", "lower.STL", "upper.stl"}));
    b.setFilterIndex(1);
    EXPECT_EQ(names(b), (std::vector<std::string>{"cases/", "scan.ply"}));
    b.setFilterIndex(7); // out of range: kept
    EXPECT_EQ(b.filterIndex(), 1);
    b.setFilterIndex(2);
    EXPECT_EQ(names(b).size(), 5u);

    fileBrowser folders(DIALOG_KIND::BROWSE_FOLDER, at(), GUI::widen("Meshes|*.stl"));
    EXPECT_EQ(names(folders), (std::vector<std::string>{"cases/"}));
}

TEST_F(fileBrowserTest, readsTheFolderOncePerChangeNotPerFrame)
{
    fileBrowser b(DIALOG_KIND::OPEN_FILE, at(), {});
    // The constructor may already have read the folder, so later reads are counted from here.
    const auto reads = b.listingReads();
    for (int frame = 0; frame < 100; ++frame)
        (void)b.entries();
    b.setFilterIndex(0);
    EXPECT_EQ(b.listingReads(), reads);

    std::ofstream(root / "new.stl") << "x";
    EXPECT_EQ(names(b).size(), 5u); // the cached listing
    b.refresh();
    EXPECT_EQ(names(b).size(), 6u);
    ASSERT_TRUE(b.pick(0)); // "cases/": walks in
    EXPECT_EQ(b.folder(), root / "cases");
    EXPECT_TRUE(b.entries().empty());
    EXPECT_TRUE(b.up());
    EXPECT_EQ(b.folder(), root);
    // The three reads are refresh(), the walk into "cases" and up(); the hundred draws and the
    // unchanged filter index added none.
    EXPECT_EQ(b.listingReads(), reads + 3);
    EXPECT_FALSE(b.enter(root / "missing"));
    EXPECT_EQ(b.folder(), root);
}

TEST_F(fileBrowserTest, anOpenNeedsAnExistingFile)
{
    fileBrowser b(DIALOG_KIND::OPEN_FILE, at("upper.stl"), GUI::widen("Meshes|*.stl"));
    EXPECT_EQ(b.folder(), root);
    EXPECT_EQ(b.typedName(), "upper.stl");
    ASSERT_EQ(b.decide(), fileBrowser::DECISION::ACCEPT);
    EXPECT_EQ(fs::path(b.resolvedPath()), root / "upper.stl");

    b.typedName() = "absent.stl";
    EXPECT_EQ(b.decide(), fileBrowser::DECISION::REFUSE);
    EXPECT_FALSE(b.message().empty());
    // The path accepted a moment ago must be gone, or a caller could take upper.stl for the
    // answer.
    EXPECT_TRUE(b.resolvedPath().empty());
    b.typedName() = "";
    EXPECT_EQ(b.decide(), fileBrowser::DECISION::REFUSE);
    b.typedName() = "cases"; // a folder typed in is entered, not returned
    EXPECT_EQ(b.decide(), fileBrowser::DECISION::REFUSE);
    EXPECT_EQ(b.folder(), root / "cases");
}

TEST_F(fileBrowserTest, aSaveAddsTheExtensionAndAsksBeforeReplacing)
{
    fileBrowser b(DIALOG_KIND::SAVE_FILE, at(), GUI::widen("Meshes|*.stl|Point sets|*.ply"));
    b.typedName() = "fresh";
    ASSERT_EQ(b.decide(), fileBrowser::DECISION::ACCEPT);
    EXPECT_EQ(fs::path(b.resolvedPath()), root / "fresh.stl");

    b.typedName() = "upper"; // upper.stl exists
    ASSERT_EQ(b.decide(), fileBrowser::DECISION::CONFIRM_REPLACE);
    EXPECT_NE(b.message().find("upper.stl"), std::string::npos);
    // Confirming decides nothing by itself; decide() has to run again to give ACCEPT and the path.
    b.confirmReplace();
    ASSERT_EQ(b.decide(), fileBrowser::DECISION::ACCEPT);
    EXPECT_EQ(fs::path(b.resolvedPath()), root / "upper.stl");

    // A confirmation covers only the file it was given for.
    b.typedName() = "lower.STL"; // admitted as it stands, case aside
    // Had the extension been added again, "lower.STL.stl" would not exist and the answer would be
    // ACCEPT.
    EXPECT_EQ(b.decide(), fileBrowser::DECISION::CONFIRM_REPLACE);
    b.setFilterIndex(1);
    b.typedName() = "scan";
    // With the second filter "scan" becomes scan.ply, which exists; under the first it would be
    // scan.stl, which does not.
    EXPECT_EQ(b.decide(), fileBrowser::DECISION::CONFIRM_REPLACE);

    b.typedName() = (root / "missing" / "x.stl").string();
    EXPECT_EQ(b.decide(), fileBrowser::DECISION::REFUSE);
}

TEST_F(fileBrowserTest, aFolderChoiceNeedsAFolder)
{
    fileBrowser b(DIALOG_KIND::BROWSE_FOLDER, at(), {});
    ASSERT_EQ(b.decide(), fileBrowser::DECISION::ACCEPT); // the folder shown
    EXPECT_EQ(fs::path(b.resolvedPath()), root);
    ASSERT_TRUE(b.pick(0));
    ASSERT_EQ(b.decide(), fileBrowser::DECISION::ACCEPT);
    EXPECT_EQ(fs::path(b.resolvedPath()), root / "cases");
    b.typedName() = "notes.txt";
    EXPECT_EQ(b.decide(), fileBrowser::DECISION::REFUSE);
}
