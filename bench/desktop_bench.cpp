// The program a user runs, on a virtual display of 1920 x 1080 (Xvfb, which
// must be installed): the processor time the real kestrel takes over 10 s
// with the demo case open and nothing happening (in per cent of one core),
// and the time from the Open command to the first frame that draws the
// arches (the main window built as kestrel builds it, in this process, with
// the file chosen at once so that the figure is the program's own).
#include "app/application.h"
#include "app/gwWork.h"
#include "app/win1.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/system/guiQueue.h"
#include "platform/os/osText.h"
#include "testing/packedCaseFiles.h"

#include "bench/benchRatio.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using clockType = std::chrono::steady_clock;
namespace fs = std::filesystem;

fs::path benchFolder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("kestrel_bench_" + std::to_string(::getpid()));
        fs::create_directories(f / "app");
        return f;
    }();
    return folder;
}

fs::path demoCase()
{
    static const fs::path archive = [] {
        const fs::path a = benchFolder() / "demo.ortho";
        std::string error;
        if (!NUX::fixtures::writeDemoPackedCase(a, &error))
            std::printf("desktop_bench: cannot write the demo case: %s\n", error.c_str());
        return a;
    }();
    return archive;
}

fs::path executableFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const fs::path& output)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, copy.front().c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void stop(pid_t pid, std::chrono::milliseconds grace)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto until = clockType::now() + grace;
    while (clockType::now() < until) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// One virtual display for the whole run.
struct virtualDisplay {
    pid_t server = -1;
    std::string name;

    bool start()
    {
        // Xvfb writes the display number it took to the given descriptor.
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                            "1920x1080x24", "-nolisten", "tcp"};
        server = spawn(args, {}, benchFolder() / "xvfb.log");
        ::close(fds[1]);
        if (server <= 0) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        ::close(fds[0]);
        if (number.empty())
            return false;
        name = ":" + number;
        ::setenv("DISPLAY", name.c_str(), 1);
        return true;
    }

    ~virtualDisplay() { stop(server, std::chrono::milliseconds(2000)); }
};

virtualDisplay& display()
{
    static virtualDisplay d;
    return d;
}

std::optional<double> cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // After the name: state (3) ... utime (14), stime (15).
    std::vector<std::string> all;
    while (fields >> field)
        all.push_back(field);
    if (all.size() < 13)
        return std::nullopt;
    const double ticks = std::stod(all[11]) + std::stod(all[12]);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A key pressed and released on the virtual display as the keyboard would,
// through the X test extension (loaded at run time: only its library is
// installed), so that the program gets it as any key.
bool pressKey(KeySym key)
{
    using fakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    static void* library = ::dlopen("libXtst.so.6", RTLD_NOW);
    auto* fake = library != nullptr ? reinterpret_cast<fakeKey>(::dlsym(library, "XTestFakeKeyEvent")) : nullptr;
    Display* x = XOpenDisplay(nullptr);
    if (fake == nullptr || x == nullptr) {
        if (x != nullptr)
            XCloseDisplay(x);
        return false;
    }
    const unsigned int code = XKeysymToKeycode(x, key);
    fake(x, code, True, 0);
    fake(x, code, False, 0);
    XFlush(x);
    XCloseDisplay(x);
    return true;
}

bool logHas(const fs::path& log, const std::string& line)
{
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find(line) != std::string::npos;
}

// The real program with the demo case named at start: once its window is
// up and the case opened, it is left alone; its processor time is read over
// 10 s from /proc.
void BM_idleWithTheDemoOpen(benchmark::State& state)
{
    const fs::path kestrel = executableFolder() / "kestrel";
    if (!fs::exists(kestrel)) {
        state.SkipWithError("kestrel is not built beside the benchmark");
        return;
    }
    for (auto _ : state) {
        const fs::path log = benchFolder() / "kestrel.log";
        const pid_t pid = spawn({kestrel.string(), demoCase().string()}, {}, log);
        if (pid <= 0) {
            state.SkipWithError("kestrel could not be started");
            return;
        }
        // Built and shown; the case opened at start and its message box
        // answered with Enter, as a user would; then a few seconds for the
        // work page's preparation.
        const auto until = clockType::now() + std::chrono::seconds(60);
        while (!logHas(log, "init finish") && clockType::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::seconds(4));
        if (!pressKey(XK_Return)) {
            stop(pid, std::chrono::milliseconds(5000));
            state.SkipWithError("no key could be pressed on the virtual display");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const auto before = cpuSeconds(pid);
        const auto t0 = clockType::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const auto after = cpuSeconds(pid);
        const double wall = std::chrono::duration<double>(clockType::now() - t0).count();
        stop(pid, std::chrono::milliseconds(5000));
        if (logHas(log, "stopped while a message box was open")) {
            state.SkipWithError("a message box was still open (see the program's log)");
            std::printf("desktop_bench: kestrel's log is %s\n", log.c_str());
            return;
        }
        if (!before || !after) {
            state.SkipWithError("kestrel ended before it was measured (see its log)");
            std::printf("desktop_bench: kestrel's log is %s\n", log.c_str());
            return;
        }
        state.counters["cpu_percent"] = (*after - *before) / wall * 100.0;
        state.counters["cpu_s"] = *after - *before;
    }
}
BENCHMARK(BM_idleWithTheDemoOpen)->Iterations(1)->Unit(benchmark::kSecond);

// The main window as kestrel builds it; at the second frame the Open
// command with the demo case chosen at once; the figure ends when a frame
// has been drawn with the work page's scene ready.
void BM_openToArchesDrawn(benchmark::State& state)
{
    for (auto _ : state) {
        application app(u"kestrel", u"bench", benchFolder() / "app");
        win1 window(&app, NUX::wstring());
        window.setSize(1280, 800);
        if (!window.init()) {
            state.SkipWithError("the main window could not be built");
            return;
        }
        app.stateManager->changeNowTo(appState::ready);
        auto backend = NUX::GUI::createDesktopBackend();
        NUX::GUI::guiBackend* desktop = backend.get();
        NUX::GUI::scriptedDialogs dialogs;
        dialogs.answerFile(demoCase().string());
        clockType::time_point opened{}, drawn{};
        bool ready = false, seenEmpty = false;
        desktop->setFrameLimit(100000);
        desktop->setFrameCallback([&](std::uint64_t frame) {
            if (frame == 2) {
                // The desktop's dialogs were installed by the main loop.
                NUX::GUI::dialogService::install(&dialogs);
                opened = clockType::now();
                window.onOpen(nullptr);
            }
            if (frame <= 2 || drawn != clockType::time_point{})
                return;
            // The frame after the one that found the scene ready drew it.
            if (ready) {
                drawn = clockType::now();
                app.quit(0);
                return;
            }
            // Ready once the work page (state 0) has built the opened case's
            // scene, having been seen without one after the command.
            const bool sceneReady = window.getWorkPage() != nullptr && window.getWorkPage()->isSceneReady() &&
                                    app.stateManager->currentState.cV() == appState::work;
            seenEmpty = seenEmpty || !sceneReady;
            ready = seenEmpty && sceneReady;
            if (clockType::now() - opened > std::chrono::seconds(60))
                app.quit(0);
        });
        app.setBackend(std::move(backend));
        app.mainLoop();
        NUX::GUI::dialogService::install(nullptr);
        NUX::SYSTEM::guiQueue::resetGuiThread();
        if (drawn == clockType::time_point{}) {
            state.SkipWithError("the arches were not drawn within 60 s");
            return;
        }
        state.counters["open_s"] = std::chrono::duration<double>(drawn - opened).count();
    }
}
BENCHMARK(BM_openToArchesDrawn)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (!display().start()) {
        std::printf("desktop_bench: no virtual display (is Xvfb installed?)\n");
        return 0;
    }
    benchRatio::atMost("idle, demo case open, 10 s", "BM_idleWithTheDemoOpen", "cpu_percent", 2.0, "% of one core");
    benchRatio::atMost("Open command to the arches drawn", "BM_openToArchesDrawn", "open_s", 1.0, "s");
    const int rc = benchRatio::run(argc, argv, 3);
    std::error_code ec;
    fs::remove_all(benchFolder(), ec);
    return rc;
}
