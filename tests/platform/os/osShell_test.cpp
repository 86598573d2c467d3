/*
 * Checks that opening a document hands its target to xdg-open as a single untouched argument. The
 * fixture puts a recording script alone on PATH, the test opens something, and received() polls
 * for the script's record. Further cases cover targets that are refused and a PATH without any
 * opener.
 */
#include "platform/os/osShell.h"

#include "osTestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using nuxOsTest::tempFolder;

namespace {

// A stand-in xdg-open on PATH that records its arguments.
class osShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is written under a temporary name and then renamed, so the polling test never
        // reads half of it. mv needs its full path because PATH holds only this folder.
        const auto script = bin.write("xdg-open", "#!/bin/sh\n"
                                                  "printf '%s\\n%s' \"$#\" \"$1\" > \"$0.tmp\"\n"
                                                  "/bin/mv \"$0.tmp\" \"$0.out\"\n");
        ::chmod(script.c_str(), 0755);
        ::setenv("PATH", bin.str().c_str(), 1);
    }

    // The arguments the stand-in received, or "" when it did not run.
    std::string received() const
    {
        const auto out = bin.path() / "xdg-open.out";
        // The script runs on its own time, so this waits up to 500 times 10 ms, about five
        // seconds.
        for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        auto text = nuxOsTest::readAll(out);
        // Removed so that the next call waits for a new record.
        std::filesystem::remove(out);
        return text;
    }

    // Constructed before SetUp changes PATH, so it saves the real value.
    nuxOsTest::envGuard keepPath{"PATH"};
    tempFolder bin;
};

TEST_F(osShell, passesTargetAsOneArgumentWithoutShell)
{
    const std::string url = "https://example.com/a//b?x=1&y=$(touch pwned);`id` \"q\"";
    ASSERT_TRUE(NUX::OS::openDocument(url));
    // The leading 1 is the argument count, which shows that blanks and quotes did not split the
    // target.
    EXPECT_EQ(received(), "1\n" + url);
    EXPECT_FALSE(std::filesystem::exists(bin.path() / "pwned"));

    ASSERT_TRUE(NUX::OS::openDocument(u"C:\\cases\\\\patient 1.pdf"));
    EXPECT_EQ(received(), "1\nC:/cases/patient 1.pdf");
}

TEST_F(osShell, refusesWhatCannotBeOpened)
{
    EXPECT_FALSE(NUX::OS::openDocument(""));
    // A leading dash would be read by xdg-open as an option.
    EXPECT_FALSE(NUX::OS::openDocument("--help"));
    tempFolder empty;
    ::setenv("PATH", empty.str().c_str(), 1);
    EXPECT_FALSE(NUX::OS::openDocument("https://example.com"));
    ::unsetenv("PATH");
    EXPECT_FALSE(NUX::OS::openDocument("https://example.com"));
}

} // namespace
