// The engine services the scanner link stands on (timer, mutex, thread,
// delegate) and a manual-reset event, gathered in one place.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/mutex.h"
#include "engine_types/system/sharedPointer.h"
#include "engine_types/system/thread.h"
#include "engine_types/system/timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace NUX::SCAN::HW::BOARD::IO::detail {

// Holds an engine mutex for a scope (wait without time-out).
class linkLock {
public:
    explicit linkLock(NUX::SYSTEM::mutex& mutex) : m(mutex) { m.wait(NUX::SYSTEM::mutex::infinite); }
    ~linkLock() { m.release(); }
    linkLock(const linkLock&) = delete;
    linkLock& operator=(const linkLock&) = delete;

private:
    NUX::SYSTEM::mutex& m;
};

// Manual-reset event.
class linkEvent {
public:
    void set()
    {
        std::lock_guard<std::mutex> lock(m);
        signalled = true;
        cv.notify_all();
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m);
        signalled = false;
    }
    // True when signalled within timeoutMs (negative: no time-out).
    bool wait(long long timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m);
        if (timeoutMs < 0) {
            cv.wait(lock, [this] { return signalled; });
            return true;
        }
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled; });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool signalled = false;
};

} // namespace NUX::SCAN::HW::BOARD::IO::detail
