// The drawing back end behind the main loop. The desktop back end opens one
// GLFW window, draws every visible widget with Dear ImGui each frame and turns
// mouse and keyboard input into the widgets' user operations and the
// windows' key events; the headless one has no window and no GL, runs the
// loop for a set number of frames (or until asked to stop) and leaves input
// to the caller, who raises events on widgets by name.
#pragma once

#include "engine_types/gui/dialogService.h"
#include "platform/os/osTypes.h"

#include <functional>
#include <memory>
#include <cstdint>
#include <string>

namespace NUX::SYSTEM {
class winMain;
}

namespace NUX::GUI {

class guiController;

class guiBackend {
public:
    virtual ~guiBackend() = default;
    virtual const char* name() const = 0;
    // Creates the window of `main`; false when it cannot (no display).
    virtual bool open(SYSTEM::winMain& main) = 0;
    virtual void close() = 0;
    // Collects input; false once the window was asked to close.
    virtual bool beginFrame() = 0;
    // The window refused the close request that ended beginFrame (the user
    // answered No): the back end drops the request and returns true when it
    // goes on drawing frames, false when it cannot (no window any more, the
    // frame limit reached), which ends the loop.
    virtual bool keepOpen() { return false; }
    // Draws the widgets of `gui`; called with its GUI mutex held.
    virtual void drawWidgets(guiController& gui) = 0;
    // Shows the frame.
    virtual void endFrame() = 0;
    // The service that answers message boxes and file dialogs while this
    // back end runs.
    virtual dialogService& dialogs() = 0;
    // Writes the last frame shown as a PNG; false when there is nothing to read.
    virtual bool saveScreenshot(const std::string& path);
    // Desktop input path: a mouse button at window position (x, y), handled
    // exactly as the window system's own event (button 0 is the left).
    virtual bool postMouseButton(float x, float y, int buttonIndex, bool down);
    // A key of the window system (GLFW key number), as its own key event.
    virtual bool postKey(int key, bool down);
    // Wheel notches at window position (x, y) (positive: away from the
    // user), as the window system's own scroll event.
    virtual bool postWheel(float x, float y, int notches);
    // Full screen on the monitor the window is on, or back to the window it
    // was; false when the back end has no window to change.
    virtual bool canFullscreen() const { return false; }
    virtual bool setFullscreen(bool) { return false; }
    // The window system's handle of the open window (opaque; null when the
    // back end has none).
    virtual void* getNativeWindow() const { return nullptr; }

    // Stops the loop after `frames` frames (0: never on its own).
    void setFrameLimit(std::uint64_t frames) { limit_ = frames; }
    // Called at the start of every frame with its number, on the GUI thread
    // and before the GUI mutex is taken: where a test acts as a user would.
    void setFrameCallback(std::function<void(std::uint64_t)> callback) { callback_ = std::move(callback); }
    std::uint64_t getFrameCount() const { return frames_; }

protected:
    // Counts the frame and runs the callback; false once the limit is reached.
    bool frameTick();
    bool frameLimitReached() const { return limit_ != 0 && frames_ >= limit_; }
    // A loop driven frame by frame (a frame limit or a frame callback is
    // set): every pass draws a frame, none waits for events.
    bool isDriven() const { return limit_ != 0 || static_cast<bool>(callback_); }

private:
    std::uint64_t limit_ = 0, frames_ = 0;
    std::function<void(std::uint64_t)> callback_;
};

// No window, no GL: frames are counted, dialogs come from a script.
class headlessBackend : public guiBackend {
public:
    const char* name() const override { return "headless"; }
    bool open(SYSTEM::winMain& main) override;
    void close() override { open_ = false; }
    bool beginFrame() override;
    bool keepOpen() override { return open_ && !frameLimitReached(); }
    void drawWidgets(guiController& gui) override;
    void endFrame() override {}
    dialogService& dialogs() override { return script; }

    scriptedDialogs script;

private:
    bool open_ = false;
};

// The desktop back end (GLFW + Dear ImGui on OpenGL) lives in its own
// library, nuxdesktop64, so that headless programs load no window system.
// createDesktopBackend is that library's constructor; a program linked with
// it also gets it from makeDesktopBackend, which gives null without it.
std::unique_ptr<guiBackend> createDesktopBackend();
std::unique_ptr<guiBackend> makeDesktopBackend();
// Called once by the desktop library as it is loaded.
void registerDesktopBackend(std::unique_ptr<guiBackend> (*factory)());

// The size in pixels of the screen a window opens on; false where there is
// no screen (no display, the headless back end chosen with
// NUX_GUI_BACKEND=headless, or a program without the desktop library).
bool getScreenSize(int& width, int& height);
// Called once by the desktop library as it is loaded.
void registerScreenSize(bool (*query)(int& width, int& height));

} // namespace NUX::GUI
