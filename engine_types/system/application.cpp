#include "engine_types/system/application.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/system/guiQueue.h"
#include "engine_types/system/winMain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace NUX::SYSTEM {

namespace {
std::atomic<application*> instance{nullptr};
}

// ---- single instance

limitSingleInstance& limitSingleInstance::operator=(const limitSingleInstance& other)
{
    lastError_ = other.lastError_;
    return *this;
}

limitSingleInstance::~limitSingleInstance()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

bool limitSingleInstance::acquire(const std::string& name)
{
    if (handle_ >= 0)
        return true;
    std::string safe;
    for (char c : name)
        safe += (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-') ? c : '_';
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::temp_directory_path(ec) / ("nux_" + safe + ".lock");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        lastError_ = 1;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        lastError_ = 1;
        return false;
    }
    handle_ = fd;
    lastError_ = 0;
    return true;
}

// ---- application

application::application()
{
    windowsMutex_.create();
    loopMutex_.create();
    instance.store(this);
}

application::application(const application& other)
    : splashScreen_(other.splashScreen_), exitDelegates_(other.exitDelegates_), windows_(other.windows_),
      windowsMutex_(other.windowsMutex_), handles_(other.handles_), pending_(other.pending_),
      loopMutex_(other.loopMutex_), singleInstance_(other.singleInstance_), backend_(other.backend_)
{
}

application& application::operator=(const application& other)
{
    splashScreen_ = other.splashScreen_;
    if (this != &other) {
        exitDelegates_ = other.exitDelegates_;
        windows_ = other.windows_;
        handles_ = other.handles_;
        pending_ = other.pending_;
        backend_ = other.backend_;
    }
    windowsMutex_ = other.windowsMutex_;
    loopMutex_ = other.loopMutex_;
    singleInstance_ = other.singleInstance_;
    return *this;
}

application::~application()
{
    application* self = this;
    instance.compare_exchange_strong(self, nullptr);
}

void application::terminateApplication() { std::exit(0); }

application* application::getInstance() { return instance.load(); }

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

bool application::removeWin(winMain* window)
{
    windowsMutex_.wait();
    const auto before = windows_.size();
    windows_.remove(window);
    const bool removed = windows_.size() != before;
    windowsMutex_.release();
    return removed;
}

void application::quit(int exitCode)
{
    exitCode_ = exitCode;
    quit_ = true;
}

void application::setBackend(std::unique_ptr<GUI::guiBackend> backend) { backend_ = std::move(backend); }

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
        if (!backend_->beginFrame() && !windows.empty())
            windows.front()->closeWindow();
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
