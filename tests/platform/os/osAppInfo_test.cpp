/*
 * Checks a small key and value store kept in one file per application, found under XDG_CONFIG_HOME
 * or, without it, under .config in HOME. The fixture points XDG_CONFIG_HOME at a temporary folder
 * before each test; its guards are members and so exist before SetUp changes the variable.
 */
#include "platform/os/osAppInfo.h"

#include "osTestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace OS = NUX::OS;
using nuxOsTest::tempFolder;

namespace {

class osAppInfo : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.str().c_str(), 1); }
    nuxOsTest::envGuard keepXdg{"XDG_CONFIG_HOME"};
    nuxOsTest::envGuard keepHome{"HOME"};
    tempFolder config;
};

TEST_F(osAppInfo, writesAndReadsBack)
{
    EXPECT_EQ(OS::appInfoFile("Ortho Suite"), config.path() / "Ortho Suite" / "appinfo");
    EXPECT_FALSE(OS::readAppInfo("Ortho Suite", "Version"));
    EXPECT_TRUE(OS::readAppInfo("Ortho Suite").empty());

    ASSERT_TRUE(OS::writeAppInfo("Ortho Suite", "Version", "1.0"));
    // Values may hold the characters that structure the file, line breaks and the equals sign, and
    // must come back unchanged.
    ASSERT_TRUE(OS::writeAppInfo("Ortho Suite", "Path", "C:\\prog\nline2\r=x"));
    ASSERT_TRUE(OS::writeAppInfo("Ortho Suite", "Version", "1.1"));
    ASSERT_TRUE(OS::writeAppInfo("Ortho Suite", "Empty", ""));

    const auto all = OS::readAppInfo("Ortho Suite");
    // Four writes leave three keys, because the second Version replaced the first.
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(OS::readAppInfo("Ortho Suite", "Version"), "1.1");
    EXPECT_EQ(OS::readAppInfo("Ortho Suite", "Path"), "C:\\prog\nline2\r=x");
    // A key stored with an empty value is found, unlike the missing key above.
    EXPECT_EQ(OS::readAppInfo("Ortho Suite", "Empty"), "");

    // Only the store itself is left in the folder: no temporary files.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(config.path() / "Ortho Suite")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(osAppInfo, rejectsUnsafeNamesAndKeys)
{
    for (const char* app : {"", ".", "..", "../escape", "a/b", "a\\b", "tab\tname"}) {
        EXPECT_TRUE(OS::appInfoFile(app).empty()) << app;
        EXPECT_FALSE(OS::writeAppInfo(app, "k", "v")) << app;
    }
    // An equals sign or line break in a key would make its line read back as something else.
    for (const char* key : {"", "a=b", "line\nbreak"}) {
        EXPECT_FALSE(OS::writeAppInfo("app", key, "v")) << key;
    }
    // The folder "../escape" would have landed beside the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(config.path().parent_path() / "escape"));
}

TEST_F(osAppInfo, toleratesForeignLinesAndFallsBackToHome)
{
    // A line without an equals sign and one with an empty key are skipped, and the carriage return
    // is not part of the value.
    config.write("app/appinfo", "garbage line\n=nokey\nKey=Value\r\n");
    EXPECT_EQ(OS::readAppInfo("app"), (std::map<std::string, std::string>{{"Key", "Value"}}));

    tempFolder home;
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", home.str().c_str(), 1);
    ASSERT_TRUE(OS::writeAppInfo("app", "k", "v"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".config" / "app" / "appinfo"));
}

} // namespace
