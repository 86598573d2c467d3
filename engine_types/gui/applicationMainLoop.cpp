// The application's window list and main loop: they drive the main windows
// and the GUI back end, so they live at the GUI level of the engine.
#include "engine_types/system/application.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/winMain.h"
#include "engine_types/system/guiQueue.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace NUX::SYSTEM {

bool application::addWin(winMain* window)
{
    if (window == nullptr)
        return false;
    windowsMutex_.wait();
    const bool known = std::find(windows_.begin(), windows_.end(), window) != windows_.end();
    if (!known) {
        if (windows_.empty())
            window->setMainWindow(true);
        windows_.push_back(window);
    }
    windowsMutex_.release();
    return !known;
}

void application::setBackend(std::unique_ptr<GUI::guiBackend> backend) { backend_ = std::move(backend); }

void* application::getHwnd() const { return backend_ ? backend_->getNativeWindow() : nullptr; }

void* application::getHInstance() const
{
    // The main program's module, kept open for the whole run.
    static void* const self = dlopen(nullptr, RTLD_LAZY);
    return self;
}

int application::mainLoop()
{
    guiQueue::setGuiThread();
    if (!backend_) {
        const char* choice = std::getenv("NUX_GUI_BACKEND");
        const bool headless = (choice != nullptr && std::string(choice) == "headless") ||
                              (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr);
        if (!headless)
            backend_ = GUI::makeDesktopBackend();
        if (!backend_)
            backend_ = std::make_shared<GUI::headlessBackend>();
    }
    windowsMutex_.wait();
    std::vector<winMain*> windows(windows_.begin(), windows_.end());
    windowsMutex_.release();
    if (windows.empty()) {
        std::printf("application::mainLoop no window registered\n");
        return 1;
    }
    if (!backend_->open(*windows.front())) {
        std::printf("application::mainLoop the %s back end could not open a window\n", backend_->name());
        return 1;
    }
    GUI::dialogService::install(&backend_->dialogs());
    quit_ = false;
    while (!quit_) {
        windowsMutex_.wait();
        windows.assign(windows_.begin(), windows_.end());
        windowsMutex_.release();
        // The back end ends the frames (its window's close button, no window,
        // the frame limit): the main window is asked once. Kept open, the
        // request is dropped, or the loop ends when the back end cannot go on.
        if (!backend_->beginFrame() && !windows.empty()) {
            windows.front()->closeWindow();
            if (!windows.front()->isClosed() && !backend_->keepOpen()) {
                std::printf("application::mainLoop the %s back end cannot go on; the loop ends\n", backend_->name());
                break;
            }
        }
        guiQueue::deliver();
        bool anyOpen = false;
        for (winMain* window : windows) {
            if (window->isClosed())
                continue;
            anyOpen = true;
            GUI::guiController* gui = window->getGuiController();
            if (gui != nullptr)
                gui->waitGuiMutex(mutex::infinite);
            if (!window->isInitialised()) {
                window->markInitialised();
                if (!window->init())
                    std::printf("application::mainLoop a window failed to initialise\n");
            }
            window->update();
            window->draw();
            if (gui != nullptr) {
                gui->runPages();
                gui->layoutAll();
                backend_->drawWidgets(*gui);
                gui->releaseGuiMutex();
            }
        }
        backend_->endFrame();
        ++frames_;
        if (!anyOpen || (!windows.empty() && windows.front()->isClosed()))
            break;
    }
    // Field changes still queued by workers are delivered before leaving.
    guiQueue::deliver();
    GUI::dialogService::install(nullptr);
    backend_->close();
    return exitCode_;
}

} // namespace NUX::SYSTEM
