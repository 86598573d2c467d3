/*
 * Checks that a file is replaced as a whole or not at all, through both the one-call form and the
 * stream that needs open, write and commit in that order. New content goes to a temporary beside
 * the target and takes its place only at the end. Most tests therefore compare two things after
 * each success or failure: the target's bytes and the complete list of names in the folder, where
 * a leftover temporary would show.
 */
#include "platform/os/osAtomicFile.h"

#include "osTestFolder.h"
#include "testing/fileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using NUX::OS::writeFileAtomically;

// A missing file also reads as an empty string, so an expected empty file needs a separate
// existence check.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted because directory iteration has no fixed order. Listing everything reveals a leftover
// whatever its name.
std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(osAtomicFile, replacesTheFileAndLeavesNothingElse)
{
    nuxOsTest::tempFolder dir;
    const fs::path target = dir.write("case.xml", "old content");
    std::string error;
    ASSERT_TRUE(writeFileAtomically(target, std::string_view("new"), &error)) << error;
    EXPECT_EQ(readAll(target), "new");
    // The writer gets the temporary's path, not the target's. Its stream object dies at the end of
    // the statement, so the bytes are flushed before it returns true.
    ASSERT_TRUE(writeFileAtomically(target, [](const fs::path& temp) {
        std::ofstream(temp, std::ios::binary) << "from a writer";
        return true;
    }));
    EXPECT_EQ(readAll(target), "from a writer");
    // A new file, and an empty one.
    ASSERT_TRUE(writeFileAtomically(dir.path() / "empty", std::string_view()));
    EXPECT_TRUE(fs::exists(dir.path() / "empty"));
    EXPECT_EQ(fs::file_size(dir.path() / "empty"), 0u);
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"case.xml", "empty"}));
}

TEST(osAtomicFile, permissionFollowsTheModeLessTheUmask)
{
    nuxOsTest::tempFolder dir;
    // The umask belongs to the whole process, so it is set to a known value and the old one kept.
    // 022 takes the write bit from group and others, giving 0644 for the default mode; 0600 has
    // neither bit and is unaffected.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(writeFileAtomically(dir.path() / "shared", std::string_view("a")));
    ASSERT_TRUE(writeFileAtomically(dir.path() / "private", std::string_view("a"), nullptr, 0600));
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat((dir.path() / "private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Every way a write can fail: the old file stays whole and no temporary is
// left in the folder.
TEST(osAtomicFile, failedWriteLeavesTheOldFileWholeAndNoTemporary)
{
    nuxOsTest::tempFolder dir;
    const fs::path target = dir.write("model.stl", "the good model");

    std::string error;
    // The writer reports failure after writing half a file.
    EXPECT_FALSE(writeFileAtomically(target, [](const fs::path& temp) {
        // The temporary really holds bytes when failure is reported, so there is something to
        // discard.
        std::ofstream(temp, std::ios::binary) << "half";
        return false;
    }, &error));
    // The message names the step that failed: writing here, replacing and creating in the cases
    // below.
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(readAll(target), "the good model");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"model.stl"});

    // The writer throws: the exception passes, the temporary does not stay.
    EXPECT_THROW(writeFileAtomically(target, [](const fs::path&) -> bool { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"model.stl"});

    // The disk refuses the bytes (file size limit).
    {
        // The result outlives the inner block, so the checks on it run after the limit object is
        // gone.
        bool ok = true;
        {
            const NUX::fixtures::fileSizeLimit limit(4);
            ASSERT_TRUE(limit.active());
            ok = writeFileAtomically(target, std::string_view("far more than four bytes"), &error);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(readAll(target), "the good model");
        EXPECT_EQ(names(dir.path()), std::vector<std::string>{"model.stl"});
    }

    // The rename cannot happen: a non-empty folder stands at the target.
    const fs::path blocked = dir.path() / "blocked";
    // This failure comes last, after the temporary was written in full, and the temporary must
    // still be removed.
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(writeFileAtomically(blocked, std::string_view("data"), &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"blocked", "model.stl"}));

    // The folder does not exist: nothing is created anywhere.
    EXPECT_FALSE(writeFileAtomically(dir.path() / "missing" / "file", std::string_view("data"), &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(osAtomicFile, streamReplacesOnlyOnCommitWithItsOwnTemporary)
{
    nuxOsTest::tempFolder dir;
    const fs::path target = dir.write("upper.stl", "the good model");
    {
        // Both streams are open on one target at once. Committing a must not disturb b, which goes
        // on writing to its own temporary.
        NUX::OS::atomicFileStream a(target), b(target);
        ASSERT_TRUE(a.open());
        ASSERT_TRUE(b.open());
        EXPECT_NE(a.temporary(), b.temporary()) << "two writers of one file never share a temporary";
        EXPECT_TRUE(a.write("new ") && a.write("model"));
        EXPECT_EQ(readAll(target), "the good model") << "nothing replaced before the commit";
        ASSERT_TRUE(a.commit());
        EXPECT_EQ(readAll(target), "new model");
        EXPECT_TRUE(b.write("abandoned"));
        // b goes out of scope uncommitted.
    }
    EXPECT_EQ(readAll(target), "new model");
    // Destroying b without a commit removed its temporary and left the content that a committed.
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"upper.stl"});

    // A write the disk refuses fails the stream and the commit; the old file stays.
    {
        const NUX::fixtures::fileSizeLimit limit(4);
        // Without a working limit the write would succeed and the test would show nothing about a
        // full disk.
        ASSERT_TRUE(limit.active());
        NUX::OS::atomicFileStream s(target);
        ASSERT_TRUE(s.open());
        EXPECT_FALSE(s.write("far more than four bytes"));
        EXPECT_FALSE(s.write("x")) << "a failed stream stays failed";
        std::string error;
        EXPECT_FALSE(s.commit(&error));
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    }
    EXPECT_EQ(readAll(target), "new model");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"upper.stl"});
}

// Large content goes to the disk in pieces of a few megabytes: writes of
// every size around a piece's end give back exactly the bytes written, and
// a limit hit in a later piece still fails the stream and keeps the old file.
TEST(osAtomicFile, streamOfManyMegabytesKeepsEveryByte)
{
    nuxOsTest::tempFolder dir;
    const fs::path target = dir.write("lower.stl", "the good model");
    constexpr std::size_t mb = std::size_t(1) << 20;
    // The odd five bytes keep the size from being a multiple of any piece size, so the last piece
    // is a partial one.
    std::string all(23 * mb + 5, '\0');
    // Each byte is computed from its position, so content shifted by a byte does not compare
    // equal.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = char((i * 2654435761u) >> 13);
    // The sizes in each row must add up to the whole. In the second row, 1, 4 MB - 2 and 1 end
    // exactly at 4 MB, the next single byte steps over that mark, and the zero is an empty write
    // in mid-stream. In the third row the 3 MB writes straddle it: the second runs from 3 to 6 MB.
    const std::vector<std::vector<std::size_t>> writes = {
        {all.size()},
        {1, 4 * mb - 2, 1, 1, 4 * mb, 4 * mb + 3, 0, 7 * mb, all.size() - 19 * mb - 4},
        {3 * mb, 3 * mb, 3 * mb, 3 * mb, 3 * mb, 3 * mb, 3 * mb, all.size() - 21 * mb},
    };
    for (const auto& sizes : writes) {
        SCOPED_TRACE(sizes.size());
        NUX::OS::atomicFileStream s(target);
        ASSERT_TRUE(s.open());
        std::size_t at = 0;
        for (const std::size_t n : sizes) {
            ASSERT_TRUE(s.write(std::string_view(all).substr(at, n)));
            at += n;
        }
        // Guards the table itself: a row that did not cover all the bytes would otherwise look
        // like a stream that lost some.
        ASSERT_EQ(at, all.size());
        ASSERT_TRUE(s.commit());
        // Compared as a plain truth value, so a mismatch does not print megabytes of binary data.
        EXPECT_TRUE(readAll(target) == all);
    }
    {
        const NUX::fixtures::fileSizeLimit limit(9 * mb);
        ASSERT_TRUE(limit.active());
        NUX::OS::atomicFileStream s(target);
        ASSERT_TRUE(s.open());
        // The first 5 MB fit under the 9 MB limit; the second 5 MB would reach 10 MB, so that
        // write must report the failure.
        EXPECT_TRUE(s.write(std::string_view(all).substr(0, 5 * mb)));
        EXPECT_FALSE(s.write(std::string_view(all).substr(5 * mb, 5 * mb)));
        EXPECT_FALSE(s.commit());
    }
    // The old file is now the full content committed by the last row above.
    EXPECT_TRUE(readAll(target) == all);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"lower.stl"});
}

TEST(osAtomicFile, replacedFileKeepsItsModeAndALinkIsWrittenThrough)
{
    nuxOsTest::tempFolder dir;
    const fs::path target = dir.write("case.ortho", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const fs::path link = dir.path() / "link.ortho";
    // The link's text is relative, so it is resolved from the link's own folder, not from the
    // working directory.
    fs::create_symlink("case.ortho", link);
    // Runs the one-call form, then the stream, on the same link. Their bytes differ, so the second
    // round cannot pass on what the first one left.
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed);
        const std::string bytes = streamed ? "streamed" : "whole";
        if (streamed) {
            NUX::OS::atomicFileStream s(link);
            ASSERT_TRUE(s.open() && s.write(bytes) && s.commit());
        } else {
            ASSERT_TRUE(writeFileAtomically(link, std::string_view(bytes)));
        }
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link stays a link";
        EXPECT_EQ(readAll(target), bytes) << "the file it names is replaced";
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The wider mask also covers the set-id and sticky bits, so none of them may appear
        // either.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "a private case stays private";
        EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"case.ortho", "link.ortho"}));
    }
    // The writer form too.
    ASSERT_TRUE(writeFileAtomically(link, [](const fs::path& temp) {
        std::ofstream(temp, std::ios::binary) << "from a writer";
        return true;
    }));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(readAll(target), "from a writer");
}

} // namespace
