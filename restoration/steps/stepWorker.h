// The background run of a step page: one worker thread and the flag that a
// run is going on. The flag is set and cleared on the GUI thread only; the
// thread posts its end to the GUI queue under the page's key.
#pragma once

#include "engine_types/system/guiQueue.h"

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace NUX::PONTICA {

class stepWorker {
public:
    explicit stepWorker(const void* page) : page_(page) {}
    stepWorker(const stepWorker&) = delete;
    stepWorker& operator=(const stepWorker&) = delete;
    // The owner stops the worker before its own members go.
    ~stepWorker() { join(); }

    bool running() const { return running_.load(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // Waits for the thread and drops what it posted (the flag stays).
    void drop()
    {
        join();
        SYSTEM::guiQueue::cancel(page_);
    }
    // A run starts: the previous thread ended, the flag set.
    void begin()
    {
        join();
        running_ = true;
    }
    // The run's work on its own thread (after begin).
    void launch(std::function<void()> work) { thread_ = std::thread(std::move(work)); }
    // The GUI thread takes the run's results over: true once per run.
    bool finish()
    {
        join();
        return running_.exchange(false);
    }
    // The page leaves or resets: the thread ended, its posts dropped; true
    // when a run was going on.
    bool stop()
    {
        drop();
        return running_.exchange(false);
    }

private:
    const void* page_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

} // namespace NUX::PONTICA
