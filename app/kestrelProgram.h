// The program as a user starts it: the application (settings, state manager,
// case document, folders), the command line applied, the reset, the main
// window with its splash screen, the GUI back end, and the exit status the
// run ends with. The program entry and the tests that drive the program
// build it through this one class, so both get the same init steps and the
// same pages.
#pragma once

#include "app/application.h"
#include "app/win1.h"
#include "framework_types/gui/winMainInterface.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace NUX::GUI {
class guiBackend;
}

class kestrelProgram {
public:
    // Exit statuses besides the main loop's own result (0 when the window
    // was closed).
    static constexpr int startupCaseFailed = 1, windowNotBuilt = 2;
    // A run stopped by a signal ends with 128 + the signal's number.
    static constexpr int signalBase = 128;

    struct options {
        // The command line without the program name.
        std::vector<std::string> arguments;
        // The application folder; empty: the executable's folder.
        std::filesystem::path folder;
    };

    explicit kestrelProgram(const options& o);
    // The window goes before the application it uses.
    ~kestrelProgram();
    kestrelProgram(const kestrelProgram&) = delete;
    kestrelProgram& operator=(const kestrelProgram&) = delete;

    // Builds the main window (its splash screen shown meanwhile) and goes to
    // the start page; false when the window could not be built.
    bool build();
    // The desktop back end wherever there is a display, headless otherwise
    // or when NUX_GUI_BACKEND is "headless".
    void chooseBackend();
    // The main loop, until the window is closed or a stop is requested.
    int runLoop();
    // The exit status of a run whose loop returned `loop`: a stop request's
    // status, else the loop's result, else 1 when the case named at start
    // could not be opened.
    int exitStatus(int loop) const;

    // Asks the loop to end after the current frame (safe in a signal
    // handler): the run then ends with signalBase + signal.
    void requestStop(int signal);
    bool stopRequested() const { return stopSignal_.load() != 0; }
    int stopStatus() const { return stopSignal_.load() != 0 ? signalBase + stopSignal_.load() : 0; }

    application& app() { return *app_; }
    win1& window() { return *window_; }
    bool isBuilt() const { return built_; }

private:
    std::unique_ptr<application> app_;
    std::unique_ptr<win1> window_;
    std::unique_ptr<winSplashscreen> splash_;
    std::atomic<int> stopSignal_{0};
    bool built_ = false;
};
