// The user's first road in a real window, with screenshots kept under the
// build folder's "screenshots" to be looked at; and the program itself,
// stopped by a termination request while a message box waits for its answer.
#include "tests/app/mainWindowHarness.h"

#include "app/orthoWorkSheet.h"
#include "platform/os/osPath.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::size_t drawnCount(mainWindowHarness& h) { return h.drawnMeshes().size(); }

} // namespace

TEST(mainWindowRoadDisplay, opensTheDemoShowsOneArchSwitchesCaseAndExits)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const std::string demo = h.writeDemoCase();
    roadCase second;
    second.seed = 7;
    const std::string other = h.writeCase("second.ortho", second);

    h.waitIdle().screenshot("road_start");
    h.openCase(demo).then([&] {
        EXPECT_EQ(drawnCount(h), 2u);
        std::printf("Open click to the demo case drawn (desktop): %.0f ms\n", h.lastOpenMilliseconds());
    });
    h.screenshot("road_demo");
    h.command("gShowUp").then([&] { EXPECT_EQ(drawnCount(h), 1u); }).screenshot("road_demo_upper");
    // Both arches are asked for again before the next open, so the count of two there does not
    // hang on whether opening a case resets the choice.
    h.command("gShowUpDown");
    h.openCase(other).then([&] {
        EXPECT_EQ(drawnCount(h), 2u);
        EXPECT_EQ(h.caseBox().patient, "Second patient");
    });
    h.screenshot("road_second");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* name : {"road_start", "road_demo", "road_demo_upper", "road_second"})
        EXPECT_TRUE(fs::exists(mainWindowHarness::screenshotFolder() / (std::string(name) + ".png"))) << name;
}

// The real executable runs in a child process with a file it cannot read as its argument. SIGTERM
// must make it leave by its own exit, with a status built from the signal number, and not die of
// the signal.
TEST(kestrelProcess, aTerminationRequestWhileAMessageBoxWaitsEndsWithItsStatus)
{
    const fs::path kestrel = NUX::OS::executableFolder() / "kestrel";
    ASSERT_TRUE(fs::exists(kestrel)) << kestrel;
    appTestFolder files;
    // A case that cannot be opened: the failure's message box waits.
    const fs::path broken = files.path / "broken.ortho";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the child starts.
    std::ofstream(broken) << "no archive";
    const fs::path log = files.path / "kestrel.log";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added: stdout already points at the log here, so
    // stderr joins it there.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // argv keeps bare pointers into these two strings, which is why they are named locals; it ends
    // with a null pointer, as posix_spawn requires.
    const std::string program = kestrel.string(), argument = broken.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Until the message box is up: the reader has said why it failed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto logText = [&log] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    while (logText().find("Not a zip archive") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The logged reason alone does not show that the box is up, so the child gets another second.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(::kill(child, SIGTERM), 0);

    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With WNOHANG waitpid gives 0 while the child runs, its id once it has ended and -1 on error;
    // both of the latter leave the loop.
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Killed and then waited for without a limit, so neither a running child nor a zombie outlives
    // the test.
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "kestrel did not end after the termination request\n" << logText();
    }
    // WEXITSTATUS means something only after a normal exit, so this has to stop the test first.
    ASSERT_TRUE(WIFEXITED(status)) << "kestrel ended by a signal: " << logText();
    EXPECT_EQ(WEXITSTATUS(status), kestrelProgram::signalBase + SIGTERM) << logText();
}
