// Program entry of the orthodontic planning suite: builds the program
// (kestrelProgram: application, command line, reset, main window), runs the
// main window until it is closed and ends with the run's exit status: 0 when
// the window was closed, 1 when the case named as the first argument could
// not be opened, 2 when the window could not be built, 128 + the signal's
// number when a signal stopped the run.
#include "app/interruptedSaves.h"
#include "app/kestrelProgram.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
kestrelProgram* running = nullptr;
// Ctrl+C or a termination request ends the main loop after the current
// frame; the window and the application are then torn down normally.
extern "C" void onTerminate(int signal)
{
    if (running != nullptr)
        running->requestStop(signal);
}
} // namespace

int main(int argc, char** argv)
{
    std::puts("kestrel: starting");
    kestrelProgram::options options;
    options.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    kestrelProgram program(options);
    if (!program.build())
        return kestrelProgram::windowNotBuilt;
    program.chooseBackend();

    // What saves killed in an earlier run left behind goes now; the user
    // hears which case files they were writing (each left as it was).
    const std::vector<NUX::wstring> interrupted = clearInterruptedSaves();
    if (!interrupted.empty()) {
        application& app = program.app();
        NUX::wstring text = app.getText(interruptedSaveText);
        for (const NUX::wstring& path : interrupted)
            text += u"\n" + path;
        NUX::SYSTEM::winBase::messageBox(NUX::wstring(app.getCaption()), text,
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONWARNING);
    }

    running = &program;
    std::signal(SIGINT, onTerminate);
    std::signal(SIGTERM, onTerminate);
    // A message box waiting for an answer holds the loop (nobody can answer
    // it on a virtual display): a stop request that the loop has not
    // followed within a few seconds ends the process here, with the status
    // of the stop, so that the caller knows the run did not end normally.
    std::atomic<bool> loopEnded{false};
    std::thread watchdog([&loopEnded, &program] {
        while (!loopEnded.load() && !program.stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < 30 && !loopEnded.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!loopEnded.load()) {
            std::printf("kestrel: stopped while a message box was open (status %d)\n", program.stopStatus());
            std::fflush(stdout);
            std::_Exit(program.stopStatus());
        }
    });
    const int loop = program.runLoop();
    loopEnded.store(true);
    watchdog.join();
    running = nullptr;
    return program.exitStatus(loop);
}
