/*
 * Checks files embedded into the executable from both ends: lookup by name and type at run time,
 * and the command-line tool that turns files into C++ source. Lookups return a view of bytes,
 * compared here as text. The tool is run as a child process, and its output is parsed back into
 * bytes to compare with the input.
 */
#include "platform/os/osResource.h"

#include "osTestFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <spawn.h>

#include <algorithm>
#include <random>

// POSIX leaves it to the program to declare this; it passes the test's own environment on to the
// tool.
extern char** environ;

namespace OS = NUX::OS;

namespace {

std::string text(std::span<const std::byte> bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The files of tests/platform/os/resources are embedded into this executable.
TEST(osResource, findsEmbeddedFilesByNameAndType)
{
    const auto greeting = OS::findResource("greeting", "TXT");
    EXPECT_EQ(text(greeting), "Hello, resources.\n");
    // Reads one byte past the view: the terminator is stored but not counted in the size.
    EXPECT_EQ(static_cast<char>(greeting.data()[greeting.size()]), '\0') << "text resources end in a zero byte";
    EXPECT_EQ(text(OS::findResource("GREETING", "txt")), "Hello, resources.\n");

    // Only the last extension is the type.
    const auto page = text(OS::findResource("win1.page", "NUI"));
    EXPECT_NE(page.find("<WIDGET name=\"gOpen\"/>"), std::string::npos);

    const auto empty = OS::findResource("empty", "BIN");
    EXPECT_TRUE(empty.empty());
    // An empty file and a missing one both give an empty view; only the data pointer tells them
    // apart.
    EXPECT_NE(empty.data(), nullptr) << "present but empty";

    EXPECT_TRUE(OS::findResource("greeting", "NUI").empty());
    EXPECT_TRUE(OS::findResource("missing", "TXT").empty());
    EXPECT_EQ(OS::findResource("missing", "TXT").data(), nullptr);

    const auto all = OS::listResources();
    const auto has = [&](const char* name, const char* type, std::size_t size) {
        return std::any_of(all.begin(), all.end(), [&](const OS::resourceInfo& r) {
            return r.name == name && r.type == type && r.size == size;
        });
    };
    EXPECT_TRUE(has("greeting", "TXT", 18));
    EXPECT_TRUE(has("win1.page", "NUI", page.size()));
    EXPECT_TRUE(has("empty", "BIN", 0));
}

// A linker takes from a static library only the objects something refers to, so a resource that
// merely registers itself could silently be left out.
TEST(osResource, staticLibraryResourcesReachTheExecutable)
{
    EXPECT_EQ(text(OS::findResource("archived", "TXT")), "from a static library\n");
}

TEST(osResource, registrationLastsAsLongAsItsOwner)
{
    static const unsigned char mine[] = "override";
    static const unsigned char other[] = "new";
    // The sizes 8 and 3 leave out the terminating zero of the literals.
    const OS::resourceEntry table[] = {{"greeting", "TXT", mine, 8}, {"extra", "DAT", other, 3}};
    {
        OS::resourceRegistration reg(table, 2);
        EXPECT_EQ(text(OS::findResource("extra", "dat")), "new");
        EXPECT_EQ(text(OS::findResource("greeting", "TXT")), "Hello, resources.\n") << "first registered wins";
    }
    // The registration's destructor at the end of the block has taken its table out again.
    EXPECT_TRUE(OS::findResource("extra", "DAT").empty());
}

// Runs nuxembed with these arguments; its exit status.
int runTool(const std::vector<std::string>& args)
{
    // posix_spawn wants non-const pointers and a null at the end. The pointers refer into args,
    // which outlives the call.
    std::vector<char*> argv{const_cast<char*>(NUX_EMBED_TOOL)};
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, NUX_EMBED_TOOL, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool killed by a signal has no exit status and gives -1, as does a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads back the bytes of the first array the tool wrote.
std::string decodeFirstArray(const std::string& source)
{
    std::string bytes;
    auto pos = source.find("res0[] =\n");
    const auto end = source.find(";\n", pos);
    // Each byte is a four-character escape, a backslash, an x and two hex digits, hence the step
    // of 4. When no escape is left, find returns npos, which is not below end, and the loop stops.
    for (pos = source.find("\\x", pos); pos < end; pos = source.find("\\x", pos + 4)) {
        bytes.push_back(static_cast<char>(std::stoi(source.substr(pos + 2, 2), nullptr, 16)));
    }
    return bytes;
}

TEST(osResource, toolEmbedsLargeFileExactly)
{
    nuxOsTest::tempFolder dir;
    // 2 * 1024 * 1024 + 7 is 2097159, the size expected in the table entry below. The fixed seed
    // makes the contents the same on each run.
    std::string data(2 * 1024 * 1024 + 7, '\0');
    std::mt19937 rng(7);
    std::generate(data.begin(), data.end(), [&] { return static_cast<char>(rng()); });
    const auto input = dir.write("big.Blob", data);
    const auto output = dir.path() / "out.cpp";

    ASSERT_EQ(runTool({output.string(), input.string()}), 0);
    const auto source = nuxOsTest::readAll(output);
    EXPECT_NE(source.find("{\"big\", \"BLOB\", res0, 2097159u}"), std::string::npos);
    // Compared inside EXPECT_TRUE so that a failure does not print two megabytes of binary data.
    EXPECT_TRUE(decodeFirstArray(source) == data);
}

TEST(osResource, toolRejectsDuplicatesAndMissingFiles)
{
    nuxOsTest::tempFolder dir;
    const auto a = dir.write("one/gui.nui");
    // The folder is not part of a resource's name and case is ignored, so this clashes with the
    // first file.
    const auto b = dir.write("two/GUI.NUI");
    const auto output = dir.path() / "out.cpp";
    EXPECT_NE(runTool({output.string(), a.string(), b.string()}), 0);
    EXPECT_NE(runTool({output.string(), (dir.path() / "none.nui").string()}), 0);
    EXPECT_FALSE(std::filesystem::exists(output)) << "a failed run leaves no output";
}

} // namespace
