/*
 * Checks wildcard matching, file search and deletion, and folder handling against real files in a
 * temporary folder. The matching rules are pinned first in a table, and the later cases rely on
 * them when they list and delete by pattern. Paths are deliberately spelled with backslashes,
 * doubled separators and UTF-16 text, while the files themselves are created through tempFolder,
 * so a match shows that both spellings reach the same place.
 */
#include "platform/os/osFile.h"

#include "osTestFolder.h"

#include <gtest/gtest.h>

namespace OS = NUX::OS;
using nuxOsTest::tempFolder;

namespace {

TEST(osFile, wildcardTable)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"case.ocd", "*.ocd", true},      {"CASE.OCD", "*.ocd", true},       {"case.ocd.bak", "*.ocd", false},
        {"ocd", "*.ocd", false},          {"trash", "trash*", true},         {"trash12.bin", "trash*", true},
        {"Trash.x", "TRASH*", true},      {"mytrash", "trash*", false},      {"u.m", "*.m*", true},
        {"l.mesh", "*.m*", true},         {"readme", "*.m*", false},         {"a.tmp", "*.tmp", true},
        {"a.tmpx", "*.tmp", false},       {"noext", "*.*", true},            {"a.b.c", "*.*", true},
        {"trash", "trash.*", true},       {"trash.txt", "trash.*", true},    {"trashcan", "trash.*", false},
        {"abc", "a?c", true},             {"ac", "a?c", false},              {"a\xC3\xA4" "c", "a?c", true},
        {"", "*", true},                  {"", "?", false},                  {"x", "", false},
        {"aXbXc", "a*b*c", true},         {"abcbc", "a*bc", true},           {"abcb", "a*bc", false},
        {"file.ocd", "file.ocd", true},   {"\xC3\x84rger.ocd", "*.OCD", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OS::matchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    }
}

TEST(osFile, findAndDeleteWorkFiles)
{
    tempFolder dir;
    for (const char* f : {"a.ocd", "B.OCD", "trash", "trash7.dat", "u.m", "l.m", "x.mesh", "keep.xml", "z.tmp"}) {
        dir.write(f);
    }
    dir.write("sub.ocd/inner.txt"); // a folder whose name matches a pattern

    // Windows-style folder spelling with a trailing backslash.
    const std::string folder = dir.str() + "\\";
    // The order is part of the expectation: a plain byte comparison would put "B.OCD" before
    // "a.ocd". The folder sub.ocd is left out because files are the default kind.
    EXPECT_EQ(OS::findFiles(folder, "*.ocd"), (std::vector<std::string>{"a.ocd", "B.OCD"}));
    EXPECT_EQ(OS::findFiles(folder, "*.ocd", OS::entryKind::folders), (std::vector<std::string>{"sub.ocd"}));
    // Nine files plus the folder sub.ocd.
    EXPECT_EQ(OS::findFiles(folder, "*.*", OS::entryKind::both).size(), 10u);
    EXPECT_TRUE(OS::findFiles(dir.str() + "/missing", "*.*").empty());

    std::size_t deleted = 0;
    for (const char* pattern : {"*.ocd", "trash*", "*.m*", "*.tmp"}) {
        deleted += OS::deleteFiles(folder, pattern);
    }
    // Two for "*.ocd", two for "trash*", three for "*.m*" (u.m, l.m, x.mesh) and one for "*.tmp".
    // The folder sub.ocd matches the first pattern but is neither deleted nor counted.
    EXPECT_EQ(deleted, 8u);
    EXPECT_EQ(OS::findFiles(folder, "*", OS::entryKind::both), (std::vector<std::string>{"keep.xml", "sub.ocd"}));
    EXPECT_TRUE(OS::fileExists(dir.str() + "/sub.ocd/inner.txt"));
}

TEST(osFile, foldersAndFiles)
{
    tempFolder dir;
    // Three levels are missing at this point, so createFolder has to make the parents as well as
    // clean up the mixed separators.
    const std::string nested = dir.str() + "\\config\\\\exporter//deep";
    EXPECT_FALSE(OS::folderExists(nested));
    EXPECT_TRUE(OS::createFolder(nested));
    EXPECT_TRUE(OS::folderExists(dir.str() + "/config/exporter/deep"));
    EXPECT_TRUE(OS::createFolder(nested)) << "an existing folder is fine";
    EXPECT_FALSE(OS::fileExists(nested));

    const auto file = dir.write("config/a.xml", "<a/>");
    EXPECT_TRUE(OS::fileExists(dir.str() + "\\config\\a.xml"));
    EXPECT_FALSE(OS::folderExists(file.string()));
    EXPECT_FALSE(OS::createFolder(file.string())) << "a file is in the way";
    EXPECT_FALSE(OS::deleteFile(dir.str() + "/config")) << "deleteFile never deletes a folder";

    OS::fileTimes times;
    ASSERT_TRUE(OS::getFileTimes(file.string(), times));
    const auto now = std::chrono::system_clock::now();
    EXPECT_LE(times.created, now);
    // The lower bound is loose on purpose of the check: it only has to catch a wrong epoch or
    // unit, not measure the write.
    EXPECT_GT(times.lastWritten, now - std::chrono::minutes(5));
    EXPECT_FALSE(OS::getFileTimes(dir.str() + "/none", times));

    EXPECT_TRUE(OS::deleteFile(file.string()));
    // Deleting a file that is already gone reports false.
    EXPECT_FALSE(OS::deleteFile(file.string()));

    dir.write("config/exporter/deep/x.bin");
    // The last argument allows removal with contents; without it a folder that still holds
    // something is kept.
    EXPECT_FALSE(OS::removeFolder(dir.str() + "/config", false)) << "not empty";
    EXPECT_TRUE(OS::removeFolder(dir.str() + "//config", true));
    EXPECT_FALSE(OS::folderExists(dir.str() + "/config"));
    EXPECT_FALSE(OS::removeFolder(dir.str() + "/config", true));
}

TEST(osFile, wideAndNonAsciiPaths)
{
    tempFolder dir;
    const std::u16string folder = NUX::OS::fromUtf8(dir.str()) + u"\\Z\u00e4hne";
    EXPECT_TRUE(OS::createFolder(folder));
    // The same folder name in UTF-8 bytes, so the searches below succeed only if the UTF-16
    // spelling was converted to exactly these bytes.
    dir.write("Z\xC3\xA4hne/\xC3\xBC.ocd");
    EXPECT_EQ(OS::findFiles(folder, u"*.ocd"), (std::vector<std::u16string>{u"\u00fc.ocd"}));
    EXPECT_EQ(OS::deleteFiles(folder, u"?.ocd"), 1u);
}

} // namespace
