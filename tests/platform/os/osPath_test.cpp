/*
 * Checks the pure text rules behind file access: separator clean-up, mapping of DLL names to
 * shared library names, UTF-8 and UTF-16 conversion, and the test for relative paths that stay
 * inside a folder. Most cases are tables of input and expected result. A missing module and the
 * executable's folder are the only cases that touch the system.
 */
#include "platform/os/osModule.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

namespace {

TEST(osPath, normalizesSeparators)
{
    // Runs of separators shrink to one even at the start, so "//server/share" loses its double
    // slash, while a trailing separator is kept.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\\b\\c", "a/b/c"},       {"a\\\\b//c", "a/b/c"}, {"C:\\x\\", "C:/x/"},
        {"//server/share", "/server/share"}, {"", ""},          {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NUX::OS::normalizePath(c.in), c.out) << c.in;
    }
}

TEST(osPath, executableFolderEndsWithSeparator)
{
    const auto folder = NUX::OS::executableFolder().string();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
}

TEST(osModule, mapsWindowsNames)
{
    EXPECT_EQ(NUX::OS::moduleFileName("lumo64.dll"), "liblumo64.so");
    EXPECT_EQ(NUX::OS::moduleFileName("CASEVAULT64.DLL"), "libCASEVAULT64.so");
    EXPECT_EQ(NUX::OS::moduleFileName("liblumo64.so"), "liblumo64.so");
    // Folders in the name are dropped and only the last part is mapped.
    EXPECT_EQ(NUX::OS::moduleFileName("sub\\dir\\x.dll"), "libx.so");
}

TEST(osModule, missingModuleFailsCleanly)
{
    NUX::OS::module m;
    EXPECT_FALSE(m.load("doesNotExist64.dll"));
    EXPECT_FALSE(m.loaded());
    EXPECT_FALSE(m.error().empty());
    EXPECT_EQ(m.symbol("createClassInstance"), nullptr);
}

TEST(osText, roundTripsAndReplacesInvalid)
{
    const std::u16string wide = u"Zahn \u00e4\u20ac \U0001F9B7";
    EXPECT_EQ(NUX::OS::fromUtf8(NUX::OS::toUtf8(wide)), wide);
    // Each of the two invalid bytes becomes its own replacement character.
    EXPECT_EQ(NUX::OS::fromUtf8("\xC0\xAF"), std::u16string(u"\uFFFD\uFFFD"));
    // A high surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(NUX::OS::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace

namespace {

TEST(osPath, confinedRelativePaths)
{
    // Any part that is exactly ".." is refused, even in "a\\.." which would not climb out, whereas
    // "..name" and "a..b" are ordinary names. A colon is refused anywhere, which covers drive
    // letters and stream names.
    struct Case {
        const char* name;
        bool confined;
    } cases[] = {
        {"teeth/tooth11.stl", true}, {"a\\b.m", true},        {"..name", true},      {"a..b/c", true},
        {"", false},                 {"/etc/passwd", false},  {"\\\\server\\x", false}, {"C:\\x.stl", false},
        {"C:x.stl", false},          {"a/../../x", false},    {"..", false},         {"a\\..", false},
        {"file.stl:stream", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NUX::OS::isConfinedRelativePath(std::string_view(c.name)), c.confined) << c.name;
        EXPECT_EQ(NUX::OS::isConfinedRelativePath(NUX::OS::fromUtf8(c.name)), c.confined) << c.name;
    }
    // The length is given explicitly because a view built from the bare literal would end at the
    // zero byte.
    EXPECT_FALSE(NUX::OS::isConfinedRelativePath(std::string_view("a\0b", 3)));
}

} // namespace
