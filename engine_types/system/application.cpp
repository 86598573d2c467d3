/*
 * Keeps the process-wide application pointer, the window list and the quit request, and guards
 * against a second process with a lock file. The newest constructed application registers itself
 * and withdraws on destruction; copies do not register.
 */
#include "engine_types/system/application.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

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
    // Closing the descriptor gives up the lock. 0 is a valid descriptor, hence -1 for none.
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

bool limitSingleInstance::acquire(const std::string& name)
{
    if (handle_ >= 0)
        return true;
    std::string safe;
    // Other characters, path separators included, become underscores, so "My App:1" gives
    // nux_My_App_1.lock.
    for (char c : name)
        safe += (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-') ? c : '_';
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::temp_directory_path(ec) / ("nux_" + safe + ".lock");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        lastError_ = 1;
        return false;
    }
    // The lock, not the file's existence, marks a running instance, so a file left behind blocks
    // nobody. LOCK_NB makes the call fail at once instead of waiting.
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
    // Copies only the error state; a lock held by either object stays with it.
    singleInstance_ = other.singleInstance_;
    return *this;
}

application::~application()
{
    application* self = this;
    // Clears the pointer only if it still names this object, so destroying an older application
    // leaves a newer one registered.
    instance.compare_exchange_strong(self, nullptr);
}

void application::terminateApplication() { std::exit(0); }

application* application::getInstance() { return instance.load(); }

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
    // Stored before quit_, so a thread that sees the request also sees its exit code.
    exitCode_ = exitCode;
    quit_ = true;
}

} // namespace NUX::SYSTEM
