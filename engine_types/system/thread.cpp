/*
 * Runs a body on a system thread and keeps what the copies of a thread object share in one
 * threadState record. resume() marks the record started and launches a worker that calls run(),
 * sets finished and wakes the waiters. Waits for the end and for named signals sleep on the same
 * condition variable. The record also notes which object launched the worker, because that object
 * has to join it.
 */
#include "engine_types/system/thread.h"

#include "engine_types/text/textConversion.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace NUX::SYSTEM {

namespace {
// Process-wide number of resume() calls still to be refused.
std::atomic<int> refusedStarts{0};
}

namespace detail {

struct threadState {
    std::mutex lock;
    std::condition_variable changed;
    std::thread worker;
    const thread* starter = nullptr; // the object whose run() the worker calls
    bool started = false;
    bool finished = false;
    std::map<wstring, bool> signals;

    // The worker can still be joinable here if the body destroyed its thread object before
    // resume() stored the handle. The last reference may then be the worker's own, and a thread
    // cannot join itself, so it detaches; destroying a joinable std::thread would terminate the
    // program.
    ~threadState()
    {
        if (worker.joinable()) {
            if (worker.get_id() == std::this_thread::get_id())
                worker.detach();
            else
                worker.join();
        }
    }

    // Calls done with the lock held. A negative timeout waits forever; otherwise the result is
    // what done yields at the end.
    bool waitFor(long32 timeoutMs, const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> guard(lock);
        if (timeoutMs < 0) {
            changed.wait(guard, done);
            return true;
        }
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), done);
    }
};

} // namespace detail

thread::thread() : state_(std::make_shared<detail::threadState>()) {}

thread::thread(const sharedPointer<delegate>& body, bool suspended)
    : body_(body), state_(std::make_shared<detail::threadState>()), suspended_(suspended)
{
    if (!suspended)
        resume();
}

// The record's starter still points at the original, so destroying the copy does not join the
// worker.
thread::thread(const thread& other) : body_(other.body_), state_(other.state_), suspended_(other.suspended_) {}

thread& thread::operator=(const thread& other)
{
    if (&other != this) {
        // May block until the body returns, if this object started it.
        joinIfStarter();
        body_ = other.body_;
        state_ = other.state_;
        suspended_ = other.suspended_;
    }
    return *this;
}

thread::~thread()
{
    joinIfStarter();
}

// Clearing starter and moving the handle out under the lock lets one caller at most join. The join
// comes after the lock is dropped, because the worker needs that lock to set finished and would
// otherwise deadlock.
void thread::joinIfStarter()
{
    if (!state_)
        return;
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->starter != this)
            return;
        state_->starter = nullptr;
        worker = std::move(state_->worker);
    }
    if (!worker.joinable())
        return;
    if (worker.get_id() == std::this_thread::get_id()) {
        // The body destroys its own thread object: it cannot join itself.
        worker.detach();
        return;
    }
    worker.join();
}

void thread::run()
{
    if (body_)
        body_->invoke();
}

void thread::refuseStarts(int count)
{
    refusedStarts = count > 0 ? count : 0;
}

bool thread::resume()
{
    // A failed exchange reloads left, so each refusal takes one off the count: after
    // refuseStarts(2), two calls fail. The record is untouched, so a later call can still start
    // the thread.
    for (int left = refusedStarts.load(); left > 0;)
        if (refusedStarts.compare_exchange_weak(left, left - 1)) {
            std::cout << "thread::resume: cannot start a thread: refused" << std::endl;
            return false;
        }
    // Keeps the record alive even if the body destroys this object.
    std::shared_ptr<detail::threadState> state = state_;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (state->started)
            return false;
        state->started = true;
        state->starter = this;
    }
    // The body may destroy this object as soon as it runs: nothing below the
    // launch touches a member.
    suspended_ = false;
    try {
        std::thread worker([this, state] {
            run();
            {
                std::lock_guard<std::mutex> guard(state->lock);
                state->finished = true;
            }
            state->changed.notify_all();
        });
        std::lock_guard<std::mutex> guard(state->lock);
        state->worker = std::move(worker);
    } catch (const std::system_error& error) {
        std::cout << "thread::resume: cannot start a thread: " << error.what() << std::endl;
        std::lock_guard<std::mutex> guard(state->lock);
        // Undoes the start so that resume() can be tried again.
        state->started = false;
        state->starter = nullptr;
        suspended_ = true;
        return false;
    }
    return true;
}

bool thread::wait(long32 timeoutMs)
{
    std::shared_ptr<detail::threadState> state = state_;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        // Without this test an infinite wait on a suspended thread would block until someone
        // resumed it.
        if (!state->started)
            return false;
    }
    return state->waitFor(timeoutMs, [&state] { return state->finished; });
}

bool thread::wait(const wstring& name, long32 timeoutMs)
{
    if (name.empty())
        return wait(timeoutMs);
    std::shared_ptr<detail::threadState> state = state_;
    // A raised signal stays raised: a release before the wait is not lost, and later waits for
    // that name return at once.
    return state->waitFor(timeoutMs, [&state, &name] {
        auto it = state->signals.find(name);
        return it != state->signals.end() && it->second;
    });
}

bool thread::wait(const std::string& name, long32 timeoutMs)
{
    wstring wide;
    IO::utf8ToUtf16(name, wide);
    return wait(wide, timeoutMs);
}

bool thread::release(const wstring& name)
{
    if (name.empty())
        return false;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->signals[name] = true;
    }
    // Waiters for different names share the condition variable, so waking just one could pick the
    // wrong one.
    state_->changed.notify_all();
    return true;
}

bool thread::release(const std::string& name)
{
    wstring wide;
    IO::utf8ToUtf16(name, wide);
    return release(wide);
}

bool thread::isStarted() const
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->started;
}

bool thread::isFinished() const
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->finished;
}

} // namespace NUX::SYSTEM
