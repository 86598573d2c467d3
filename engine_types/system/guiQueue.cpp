#include "engine_types/system/guiQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace NUX::SYSTEM {

namespace {

struct queueItem {
    const void* key;
    std::function<void()> work;
    // Posted by the GUI thread itself: follow-on work of a notification
    // that deliver ran, which belongs to the same pass.
    bool fromGui = false;
};

struct queueState {
    std::mutex lock;
    std::deque<queueItem> items;
    std::unordered_set<const void*> pendingKeys;
    // Keys of the items the GUI thread is running now (taken off the queue
    // but not finished; nested when work delivers again), and the signal
    // that one finished.
    std::vector<const void*> running;
    std::condition_variable finished;
    // Items queued plus items running, changed under the lock: while it is
    // zero there is nothing to cancel or wait for, and cancel() (every
    // field's destructor calls it) returns without taking the lock.
    std::atomic<std::size_t> active{0};
    std::atomic<bool> hasGui{false};
    std::atomic<std::thread::id> gui{std::thread::id()};
};

queueState& state()
{
    static queueState s;
    return s;
}

std::atomic<std::uint64_t> changes{0};
std::atomic<void (*)()> wakeUpCall{nullptr};

} // namespace

void guiQueue::setGuiThread() { setGuiThread(std::this_thread::get_id()); }

void guiQueue::setGuiThread(std::thread::id id)
{
    queueState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.gui.store(id, std::memory_order_release);
    s.hasGui.store(true, std::memory_order_release);
}

void guiQueue::resetGuiThread()
{
    queueState& s = state();
    std::deque<queueItem> dropped;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.hasGui.store(false, std::memory_order_release);
        s.gui.store(std::thread::id(), std::memory_order_release);
        dropped.swap(s.items);
        s.pendingKeys.clear();
        s.active -= dropped.size();
    }
}

bool guiQueue::hasGuiThread() { return state().hasGui.load(std::memory_order_acquire); }

bool guiQueue::isGuiThread()
{
    queueState& s = state();
    if (!s.hasGui.load(std::memory_order_acquire))
        return true;
    return s.gui.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void guiQueue::post(const void* key, std::function<void()> work)
{
    queueState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (key != nullptr && !s.pendingKeys.insert(key).second)
        return;
    const bool fromGui =
        s.hasGui.load(std::memory_order_acquire) && s.gui.load(std::memory_order_acquire) == std::this_thread::get_id();
    s.items.push_back({key, std::move(work), fromGui});
    ++s.active;
    if (!fromGui)
        wake();
}

void guiQueue::cancel(const void* key)
{
    if (key == nullptr)
        return;
    queueState& s = state();
    if (s.active.load() == 0)
        return;
    // Dropped work is destroyed outside the lock. A vector does not allocate
    // until something is dropped: every field's destructor comes here.
    std::vector<queueItem> dropped;
    {
        std::unique_lock<std::mutex> guard(s.lock);
        if (s.pendingKeys.erase(key) != 0) {
            for (auto it = s.items.begin(); it != s.items.end();) {
                if (it->key == key) {
                    dropped.push_back(std::move(*it));
                    it = s.items.erase(it);
                    --s.active;
                } else {
                    ++it;
                }
            }
        }
        // An object destroyed on another thread while the GUI thread runs its
        // work must outlive that work: wait until it has finished. On the GUI
        // thread itself the work is further up this very call chain.
        auto isRunning = [&] { return std::find(s.running.begin(), s.running.end(), key) != s.running.end(); };
        if (s.gui.load(std::memory_order_acquire) != std::this_thread::get_id())
            s.finished.wait(guard, [&] { return !isRunning(); });
    }
}

// Items that this delivery's own work posts (on the GUI thread) run in the
// same call, up to maxRounds rounds; what other threads post meanwhile runs
// with them while such rounds go on, else in the next call.
std::size_t guiQueue::deliver(int maxRounds)
{
    queueState& s = state();
    std::size_t ran = 0;
    auto followOnPending = [&s] {
        std::lock_guard<std::mutex> guard(s.lock);
        return std::any_of(s.items.begin(), s.items.end(), [](const queueItem& i) { return i.fromGui; });
    };
    for (int round = 0; round < maxRounds; ++round) {
        std::size_t inRound;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            inRound = s.items.size();
        }
        if (inRound == 0)
            return ran;
        // Later rounds are for what the notifications of this pass posted.
        // A worker that keeps posting while the pass runs waits for the
        // next pass: it is no loop, and following it would hold the frame
        // for as long as the worker runs.
        if (round > 0 && !followOnPending())
            return ran;
        // One item at a time, so that an item may cancel later ones (an
        // object destroyed by an earlier notification).
        for (std::size_t i = 0; i < inRound; ++i) {
            queueItem item;
            {
                std::lock_guard<std::mutex> guard(s.lock);
                if (s.items.empty())
                    break;
                item = std::move(s.items.front());
                s.items.pop_front();
                if (item.key != nullptr)
                    s.pendingKeys.erase(item.key);
                s.running.push_back(item.key);
            }
            struct finishRunning {
                queueState& s;
                ~finishRunning()
                {
                    {
                        std::lock_guard<std::mutex> guard(s.lock);
                        s.running.pop_back();
                        --s.active;
                    }
                    s.finished.notify_all();
                }
            } finish{s};
            if (item.work)
                item.work();
            ++ran;
        }
    }
    if (followOnPending())
        std::cout << "guiQueue::deliver: items still pending after " << maxRounds << " rounds" << std::endl;
    return ran;
}

void guiQueue::noteChange()
{
    changes.fetch_add(1, std::memory_order_relaxed);
    if (!isGuiThread())
        wake();
}

std::uint64_t guiQueue::changeCount() { return changes.load(std::memory_order_relaxed); }

void guiQueue::wake()
{
    if (auto* call = wakeUpCall.load(std::memory_order_acquire))
        call();
}

void guiQueue::setWakeUp(void (*wakeUp)()) { wakeUpCall.store(wakeUp, std::memory_order_release); }

std::size_t guiQueue::pendingCount()
{
    queueState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.items.size();
}

} // namespace NUX::SYSTEM
