// application: the process-wide application object. It keeps the top-level
// windows, runs the main loop (input, queued field changes, update and draw of
// every window under its GUI mutex) with a drawing back end, and ends the
// process on terminateApplication. limitSingleInstance keeps a second process
// of the same application from running.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/mutex.h"
#include "engine_types/system/sharedPointer.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace NUX::GUI {
class guiBackend;
}

namespace NUX::SYSTEM {

class winMain;

// Holds a lock file for the application name while the object lives.
class limitSingleInstance {
public:
    limitSingleInstance() = default;
    limitSingleInstance(const limitSingleInstance& other) : lastError_(other.lastError_), handle_(-1) {}
    limitSingleInstance& operator=(const limitSingleInstance& other);
    virtual ~limitSingleInstance();

    // True when this process is the only one holding `name`.
    bool acquire(const std::string& name);
    bool anotherInstanceRunning() const { return lastError_ != 0; }

private:
    std::int32_t lastError_ = 0;
    std::int64_t handle_ = -1; // file descriptor of the lock file
};

class application {
public:
    application();
    application(const application& other);
    application& operator=(const application& other);
    virtual ~application();
    // Ends the process with exit code 0.
    virtual void terminateApplication();

    void setSplashScreen(winMain* splash) { splashScreen_ = splash; }
    winMain* getSplashScreen() { return splashScreen_; }

    // Registers a top-level window; the first one is the main window.
    bool addWin(winMain* window);
    bool removeWin(winMain* window);
    // Runs until every window is closed or quit() is called; returns the
    // exit code. The back end is the one set, else the desktop one, else
    // (no display) the headless one.
    int mainLoop();
    // Asks the main loop to end after the current frame (any thread).
    void quit(int exitCode = 0);
    void setBackend(std::unique_ptr<GUI::guiBackend> backend);
    GUI::guiBackend* getBackend() const { return backend_.get(); }
    std::uint64_t getFrameCount() const { return frames_; }
    // Opaque handles for code that hands windows to the system: the native
    // window of the main window while the back end shows it (null headless
    // or before the main loop opened it; asked on the GUI thread), and the
    // program's own module (never null).
    void* getHwnd() const;
    void* getHInstance() const;

    // The application of the process (the last one created and alive).
    static application* getInstance();

private:
    winMain* splashScreen_ = nullptr; // not owned
    std::list<sharedPointer<delegate>> exitDelegates_;
    std::list<winMain*> windows_;
    mutex windowsMutex_;
    std::map<std::uint64_t, std::uint64_t> handles_;
    std::list<std::uintptr_t> pending_;
    mutex loopMutex_;
    limitSingleInstance singleInstance_;
    std::shared_ptr<GUI::guiBackend> backend_;
    std::atomic<bool> quit_{false};
    std::atomic<int> exitCode_{0};
    std::uint64_t frames_ = 0;
};

} // namespace NUX::SYSTEM
