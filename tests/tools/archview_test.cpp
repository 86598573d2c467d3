// archview run on files it cannot show: it exits 1 and says why, before it
// needs a display.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef NUX_ARCHVIEW_TOOL

namespace {

namespace fs = std::filesystem;

struct run {
    // Stays -1 when the command could not be started or did not exit normally; no exit code, 0 to
    // 255, can equal it.
    int status = -1;
    std::string output; // standard output and error together
};

run archview(const fs::path& file)
{
    run r;
    // Both display variables are emptied for this one command, so a desktop session cannot lend it
    // a window. popen reads standard output alone, so 2>&1 is needed to catch the error text too.
    const std::string command = std::string("DISPLAY= WAYLAND_DISPLAY= '") + NUX_ARCHVIEW_TOOL + "' '" + file.string() +
                                "' --frames 1 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), int(buf.size()), p) != nullptr) r.output += buf.data();
    const int status = ::pclose(p);
    // pclose returns a wait status, not the exit code; WEXITSTATUS unpacks it and is valid only
    // after WIFEXITED.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(archview, fileItCannotShowExitsOneAndSaysWhy)
{
    // The process id keeps simultaneous test runs out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("archview_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"broken.obj", "v 0 0 0\nv 1 0\nf 1 2 3\n"},
        {"no_faces.obj", "# nothing but a comment\nv 0 0 0\n"},
        {"garbage.obj", "\x01\x02 not an obj file at all\n"},
        {"broken.stl", "solid x\nfacet normal 0 0 1\n"},
        {"model.txt", "v 0 0 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the tool opens the file.
        std::ofstream(file, std::ios::binary) << c.content;
        const run r = archview(file);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("archview: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(file.string()), std::string::npos) << "names the file: " << r.output;
    }
    fs::remove_all(dir);
}

} // namespace

#endif
