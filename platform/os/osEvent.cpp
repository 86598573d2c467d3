#include "platform/os/osEvent.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace NUX::OS {

namespace {

// One lock and one condition variable for every event of the process: a set
// wakes all waiters, each re-tests its own events under the lock. Events are
// coarse signals (worker done, slot free), so the extra wake-ups cost nothing
// and multi-event waits need no per-waiter bookkeeping. Never destroyed, so
// events used from static destructors stay valid.
struct eventSync {
    std::mutex mutex;
    std::condition_variable changed;
};

eventSync& sync()
{
    static eventSync* s = new eventSync;
    return *s;
}

using clock = std::chrono::steady_clock;

} // namespace

// Wait loops over lists of events; all run under sync().mutex.
struct eventWaits {
    static std::optional<std::size_t> firstSet(std::span<event* const> events)
    {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i]->set_) {
                if (!events[i]->manualReset_) {
                    events[i]->set_ = false;
                }
                return i;
            }
        }
        return std::nullopt;
    }

    static bool allSet(std::span<event* const> events)
    {
        for (event* e : events) {
            if (!e->set_) {
                return false;
            }
        }
        for (event* e : events) {
            if (!e->manualReset_) {
                e->set_ = false;
            }
        }
        return true;
    }

    static std::size_t waitAny(std::span<event* const> events, const std::optional<clock::time_point>& deadline)
    {
        if (events.empty()) {
            return waitTimeout;
        }
        auto& s = sync();
        std::unique_lock lock(s.mutex);
        for (;;) {
            if (auto i = firstSet(events)) {
                return *i;
            }
            if (!deadline) {
                s.changed.wait(lock);
            } else if (s.changed.wait_until(lock, *deadline) == std::cv_status::timeout) {
                auto i = firstSet(events);
                return i ? *i : waitTimeout;
            }
        }
    }

    static bool waitAll(std::span<event* const> events, const std::optional<clock::time_point>& deadline)
    {
        auto& s = sync();
        std::unique_lock lock(s.mutex);
        for (;;) {
            if (allSet(events)) {
                return true;
            }
            if (!deadline) {
                s.changed.wait(lock);
            } else if (s.changed.wait_until(lock, *deadline) == std::cv_status::timeout) {
                return allSet(events);
            }
        }
    }
};

namespace {
std::optional<clock::time_point> deadlineAfter(std::chrono::milliseconds timeout)
{
    if (timeout < std::chrono::milliseconds::zero()) {
        timeout = std::chrono::milliseconds::zero();
    }
    // A time-out beyond any run time (e.g. milliseconds::max()) is infinite;
    // adding it to now() would overflow.
    if (timeout > std::chrono::hours(24 * 365 * 100)) {
        return std::nullopt;
    }
    return clock::now() + timeout;
}
} // namespace

event::event(bool initiallySet, bool manualReset) : set_(initiallySet), manualReset_(manualReset) {}

void event::set()
{
    auto& s = sync();
    {
        std::lock_guard lock(s.mutex);
        set_ = true;
    }
    s.changed.notify_all();
}

void event::reset()
{
    std::lock_guard lock(sync().mutex);
    set_ = false;
}

bool event::isSet() const
{
    std::lock_guard lock(sync().mutex);
    return set_;
}

void event::waitOne()
{
    event* self = this;
    eventWaits::waitAny(std::span<event* const>(&self, 1), std::nullopt);
}

bool event::waitOne(std::chrono::milliseconds timeout)
{
    event* self = this;
    return eventWaits::waitAny(std::span<event* const>(&self, 1), deadlineAfter(timeout)) != waitTimeout;
}

std::size_t waitAny(std::span<event* const> events)
{
    return eventWaits::waitAny(events, std::nullopt);
}

std::size_t waitAny(std::span<event* const> events, std::chrono::milliseconds timeout)
{
    return eventWaits::waitAny(events, deadlineAfter(timeout));
}

void waitAll(std::span<event* const> events)
{
    eventWaits::waitAll(events, std::nullopt);
}

bool waitAll(std::span<event* const> events, std::chrono::milliseconds timeout)
{
    return eventWaits::waitAll(events, deadlineAfter(timeout));
}

} // namespace NUX::OS
