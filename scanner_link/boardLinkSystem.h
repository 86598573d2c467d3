// Small private stand-ins for the engine's timer, mutex, thread and event as
// the scanner link uses them; the link touches these types only, so moving
// to the engine's classes changes this header alone.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace NUX::SCAN::HW::BOARD::IO::detail {

// Milliseconds since the last start (or since construction).
class linkTimer {
public:
    linkTimer() { start(); }
    void start() { origin.store(now(), std::memory_order_relaxed); }
    long long elapsed() const
    {
        return (now() - origin.load(std::memory_order_relaxed)) / 1000000;
    }

private:
    static long long now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::atomic<long long> origin{0};
};

// Recursive, like the engine's mutex; wait(-1) blocks without time-out.
class linkMutex {
public:
    void create() {}
    void destroy() {}
    void wait(int /*timeout*/) { m.lock(); }
    void release() { m.unlock(); }

private:
    std::recursive_mutex m;
};

// Holds a linkMutex for a scope.
class linkLock {
public:
    explicit linkLock(linkMutex& mutex) : m(mutex) { m.wait(-1); }
    ~linkLock() { m.release(); }
    linkLock(const linkLock&) = delete;
    linkLock& operator=(const linkLock&) = delete;

private:
    linkMutex& m;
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

// A thread created suspended: its body runs from the first resume. The
// destructor joins it, so the body must have been told to end.
class linkThread {
public:
    explicit linkThread(std::function<void()> body) : body(std::move(body)) {}
    ~linkThread()
    {
        if (worker.joinable()) {
            worker.join();
        }
    }
    linkThread(const linkThread&) = delete;
    linkThread& operator=(const linkThread&) = delete;

    void resume()
    {
        std::call_once(started, [this] { worker = std::thread(body); });
    }

private:
    std::function<void()> body;
    std::once_flag started;
    std::thread worker;
};

} // namespace NUX::SCAN::HW::BOARD::IO::detail
