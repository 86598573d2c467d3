/*
 * Calls tick() from a worker that sleeps on a condition variable for one period at a time, so
 * stop() can cut the sleep short. start() resets the flags and launches loop(); stop() raises the
 * stop flag, wakes the worker and joins it.
 */
#include "engine_types/system/threadTimer.h"

#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace NUX::SYSTEM {

namespace detail {
struct timerState {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool running = false;
};
} // namespace detail

threadTimer::threadTimer() : state_(std::make_shared<detail::timerState>()) {}

// The fresh state keeps the two timers' stop flags apart.
threadTimer::threadTimer(const threadTimer& other)
    : tickDelegate(other.tickDelegate), period_(other.period_), state_(std::make_shared<detail::timerState>())
{
}

threadTimer& threadTimer::operator=(const threadTimer& other)
{
    if (this != &other)
        tickDelegate = other.tickDelegate;
    period_ = other.period_;
    return *this;
}

threadTimer::~threadTimer() { stop(); }

bool threadTimer::start(ulong32 periodMs)
{
    if (isRunning())
        return false;
    stop(); // joins a thread that ended
    period_ = std::max<ulong32>(1, periodMs);
    {
        // Must precede the launch: the stop() call above left the flag raised, and loop() would
        // end at once.
        std::lock_guard lock(state_->mutex);
        state_->stop = false;
        state_->running = true;
    }
    sharedPointer<delegate> body(new delegate(this, stubOf<&threadTimer::loop>));
    thread_ = std::make_unique<thread>(body, false);
    // The constructor cannot return a failed launch, so it is read back here.
    if (!thread_->isStarted()) {
        std::lock_guard lock(state_->mutex);
        state_->running = false;
        return false;
    }
    return true;
}

void threadTimer::stop()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    if (thread_) {
        thread_->wait();
        thread_.reset();
    }
    std::lock_guard lock(state_->mutex);
    state_->running = false;
}

bool threadTimer::isRunning() const
{
    std::lock_guard lock(state_->mutex);
    return state_->running && !state_->stop;
}

void threadTimer::tick() { tickDelegate.get() != nullptr ? tickDelegate->invoke() : void(); }

void threadTimer::loop()
{
    std::unique_lock lock(state_->mutex);
    while (!state_->stop) {
        // True means stop was raised, false that the period passed. Sleeping restarts after each
        // tick, so a 100 ms period with 30 ms ticks gives starts about 130 ms apart.
        if (state_->wake.wait_for(lock, std::chrono::milliseconds(period_), [&] { return state_->stop; }))
            break;
        // Unlocked so that stop() and isRunning() are not held up by a long tick.
        lock.unlock();
        tick();
        lock.lock();
    }
    state_->running = false;
}

} // namespace NUX::SYSTEM
