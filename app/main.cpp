// Program entry of the orthodontic planning suite: builds the application
// (settings, state manager, case document, folders), applies the command
// line, resets the application and runs the main window until it is closed.
// A case file named as the first argument is opened by the start page; the
// exit status is 1 when it could not be opened, 2 when the window could not
// be built.
#include "app/application.h"
#include "app/commandLine.h"
#include "app/interruptedSaves.h"
#include "app/win1.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/winBase.h"
#include "platform/os/osText.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace {
application* running = nullptr;
std::atomic<bool> stopRequested{false};
// Ctrl+C or a termination request ends the main loop after the current
// frame; the window and the application are then torn down normally.
extern "C" void onTerminate(int)
{
    stopRequested.store(true);
    if (running != nullptr)
        running->quit(0);
}
} // namespace

int main(int argc, char** argv)
{
    std::puts("kestrel: starting");
    application app(u"kestrel", u"0.1");
    std::printf("kestrel: application folder %s\n", NUX::OS::toUtf8(app.getApplicationFolder()).c_str());
    // Administrator rights of the Windows build: here, write access to the
    // application folder (no elevation exists).
    if (!app.checkAdminRights(app.getApplicationFolder()))
        std::puts("kestrel: the application folder is read-only; settings and work files cannot be kept");
    // The registry entry of the Windows build is kept in the
    // application-information store.
    app.setApplicationInfoIntoRegistry(u"kestrel", u"0.1");
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    parseCommandLine(arguments, app);
    if (app.getSettings()->debug)
        std::puts("kestrel: debug mode");
    app.onNew();

    // Only the first argument is examined; "DEBUG" is a switch, not a file.
    NUX::wstring startup;
    if (!arguments.empty() && !app.getSettings()->debug)
        startup = NUX::OS::fromUtf8(arguments.front());
    win1 window(&app, startup);
    window.setSize(1280, 800);
    // The framework's splash screen, inside the main window, until the
    // window has built itself (its init closes it).
    winSplashscreen splash(&app, NUX::wstring());
    splash.setHost(&window);
    if (splash.init()) {
        splash.show();
        app.setSplashScreen(&splash);
    }
    if (!window.init()) {
        std::puts("kestrel: the main window could not be built");
        return 2;
    }
    app.stateManager->changeNowTo(appState::ready);

    // The desktop window wherever there is a display (headless otherwise, or
    // when NUX_GUI_BACKEND is "headless").
    const char* choice = std::getenv("NUX_GUI_BACKEND");
    const bool headless = (choice != nullptr && std::string(choice) == "headless") ||
                          (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr);
    if (!headless)
        if (auto desktop = NUX::GUI::createDesktopBackend())
            app.setBackend(std::move(desktop));

    // What saves killed in an earlier run left behind goes now; the user
    // hears which case files they were writing (each left as it was).
    const std::vector<NUX::wstring> interrupted = clearInterruptedSaves();
    if (!interrupted.empty()) {
        NUX::wstring text = app.getText(interruptedSaveText);
        for (const NUX::wstring& path : interrupted)
            text += u"\n" + path;
        NUX::SYSTEM::winBase::messageBox(NUX::wstring(app.getCaption()), text,
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONWARNING);
    }

    running = &app;
    std::signal(SIGINT, onTerminate);
    std::signal(SIGTERM, onTerminate);
    // A message box waiting for an answer holds the loop (nobody can answer
    // it on a virtual display): a stop request that the loop has not
    // followed within a few seconds ends the process here.
    std::atomic<bool> loopEnded{false};
    std::thread watchdog([&loopEnded] {
        while (!loopEnded.load() && !stopRequested.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < 30 && !loopEnded.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!loopEnded.load()) {
            std::puts("kestrel: stopped while a message box was open");
            std::fflush(stdout);
            std::_Exit(0);
        }
    });
    const int loop = app.mainLoop();
    loopEnded.store(true);
    watchdog.join();
    running = nullptr;
    std::printf("kestrel: main loop ended (%d)\n", loop);
    if (loop != 0)
        return loop;
    if (window.startupResult < 0) {
        std::puts("kestrel: the case named at start could not be opened");
        return 1;
    }
    return 0;
}
