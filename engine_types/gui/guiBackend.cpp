/*
 * Implements the window-independent side of the back ends: frame counting, defaults that report
 * input as not handled, and the headless loop. Two function pointers, filled by registration,
 * connect the desktop library; until then the factory gives null and the screen size query fails.
 */
#include "engine_types/gui/guiBackend.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/winMain.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace NUX::GUI {

bool guiBackend::saveScreenshot(const std::string& path)
{
    std::printf("guiBackend::saveScreenshot the %s back end has no picture for %s\n", name(), path.c_str());
    return false;
}

namespace {
// Constant-initialized, so a registration made during another module's static initialization is
// not overwritten later.
std::atomic<std::unique_ptr<guiBackend> (*)()> desktopFactory{nullptr};
}

std::unique_ptr<guiBackend> makeDesktopBackend()
{
    auto* factory = desktopFactory.load();
    return factory != nullptr ? factory() : nullptr;
}

void registerDesktopBackend(std::unique_ptr<guiBackend> (*factory)()) { desktopFactory.store(factory); }

namespace {
std::atomic<bool (*)(int&, int&)> screenQuery{nullptr};
}

bool getScreenSize(int& width, int& height)
{
    const char* choice = std::getenv("NUX_GUI_BACKEND");
    if (choice != nullptr && std::string(choice) == "headless")
        return false;
    auto* query = screenQuery.load();
    // A query that succeeds with a zero or negative size also counts as no screen.
    return query != nullptr && query(width, height) && width > 0 && height > 0;
}

void registerScreenSize(bool (*query)(int&, int&)) { screenQuery.store(query); }

bool guiBackend::postMouseButton(float, float, int, bool) { return false; }
bool guiBackend::postKey(int, bool) { return false; }
bool guiBackend::postWheel(float, float, int) { return false; }

// With a limit of 3 the callback gets 0, 1 and 2, and the fourth call returns false. The count
// rises before the callback runs, so getFrameCount inside it already includes the current frame.
bool guiBackend::frameTick()
{
    if (frameLimitReached())
        return false;
    const std::uint64_t frame = frames_++;
    if (callback_)
        callback_(frame);
    return true;
}

bool headlessBackend::open(SYSTEM::winMain&)
{
    open_ = true;
    return true;
}

// Testing open_ first means a closed back end neither counts a frame nor runs the callback.
bool headlessBackend::beginFrame() { return open_ && frameTick(); }

void headlessBackend::drawWidgets(guiController& gui)
{
    // Nothing is drawn; the widgets still get their update pass.
    gui.render();
}

} // namespace NUX::GUI
