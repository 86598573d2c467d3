/*
 * Builds a recursive lock from a std::mutex that guards an owner id and a depth count, plus a
 * condition variable that wakes a waiter when the depth returns to zero. The public mutex holds
 * only a shared_ptr to that lock and forwards wait() and release() to it. Named creation goes
 * through a process-wide table of weak pointers, so the table alone does not keep a lock alive.
 */
#include "engine_types/system/mutex.h"

#include "engine_types/text/textConversion.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace NUX::SYSTEM {

namespace detail {

// A recursive lock that knows its owner, so that a release from a thread
// that does not own it fails instead of corrupting the lock.
class recursiveTimedLock {
public:
    bool acquire(ulong32 timeoutMs)
    {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> guard(lock_);
        // Re-entry by the owner never blocks. Two acquires make the count 2, so the first release
        // leaves the lock held and the second frees it.
        if (count_ > 0 && owner_ == self) {
            ++count_;
            return true;
        }
        // Rechecked after every wake-up, so a spurious wake-up grants nothing. With a timeout of 0
        // the lock is taken only if it is free right now.
        auto isFree = [this] { return count_ == 0; };
        if (timeoutMs == mutex::infinite)
            freed_.wait(guard, isFree);
        else if (!freed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), isFree))
            return false;
        owner_ = self;
        count_ = 1;
        return true;
    }

    bool release()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == 0 || owner_ != std::this_thread::get_id())
            return false;
        if (--count_ == 0) {
            owner_ = std::thread::id();
            freed_.notify_one();
        }
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable freed_;
    std::thread::id owner_;
    unsigned count_ = 0;
};

namespace {

// Named locks live as long as a handle refers to them.
std::mutex registryLock;
std::map<wstring, std::weak_ptr<recursiveTimedLock>>& registry()
{
    static std::map<wstring, std::weak_ptr<recursiveTimedLock>> names;
    return names;
}

} // namespace

} // namespace detail

mutex::mutex(bool createNow)
{
    if (createNow)
        create();
}

mutex::mutex(const mutex& other) = default;

mutex& mutex::operator=(const mutex& other)
{
    if (&other != this) {
        handle_ = other.handle_;
        name_ = other.name_;
    }
    return *this;
}

mutex::~mutex() = default;

bool mutex::create()
{
    handle_ = std::make_shared<detail::recursiveTimedLock>();
    name_.clear();
    return true;
}

bool mutex::create(const wstring& name)
{
    if (name.empty())
        return create();
    std::lock_guard<std::mutex> guard(detail::registryLock);
    auto& names = detail::registry();
    // Indexing inserts an empty weak pointer for an unknown name, so unknown and expired names
    // both yield null here. Lookup and insertion share one guard, so threads racing on a name get
    // the same lock.
    std::shared_ptr<detail::recursiveTimedLock> lock = names[name].lock();
    if (!lock) {
        lock = std::make_shared<detail::recursiveTimedLock>();
        names[name] = lock;
    }
    // Forget names whose locks are gone, so the table does not grow forever.
    for (auto it = names.begin(); it != names.end();)
        it = it->second.expired() ? names.erase(it) : std::next(it);
    // Until this move the local pointer kept the entry from counting as expired in the sweep
    // above.
    handle_ = std::move(lock);
    name_ = name;
    return true;
}

bool mutex::create(const std::string& name)
{
    wstring wide;
    IO::utf8ToUtf16(name, wide);
    return create(wide);
}

ulong32 mutex::wait(ulong32 timeoutMs)
{
    // The local copy keeps the lock object alive while this thread blocks on it.
    const std::shared_ptr<detail::recursiveTimedLock> lock = handle_;
    if (!lock)
        return waitFailed;
    return lock->acquire(timeoutMs) ? waitObject : waitTimeout;
}

bool mutex::release()
{
    const std::shared_ptr<detail::recursiveTimedLock> lock = handle_;
    return lock ? lock->release() : false;
}

void mutex::destroy()
{
    // Gives up the handle without releasing levels already acquired; name_ is kept.
    handle_.reset();
}

} // namespace NUX::SYSTEM
