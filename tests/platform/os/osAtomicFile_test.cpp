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

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
        std::ofstream(temp, std::ios::binary) << "half";
        return false;
    }, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(readAll(target), "the good model");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"model.stl"});

    // The writer throws: the exception passes, the temporary does not stay.
    EXPECT_THROW(writeFileAtomically(target, [](const fs::path&) -> bool { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"model.stl"});

    // The disk refuses the bytes (file size limit).
    {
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

} // namespace
