// mutex: a recursive, timed lock with the engine's wait/release protocol.
// Copies refer to the same lock (the handle is shared, as a copied Win32
// handle would be); a named lock is the same object for every mutex created
// with that name in the process. The lock is freed with its last handle.
#pragma once

#include "platform/os/osTypes.h"

#include <memory>
#include <string>

namespace NUX::SYSTEM {

namespace detail {
class recursiveTimedLock;
}

class mutex {
public:
    // Results of wait().
    static constexpr ulong32 waitObject = 0;          // acquired
    static constexpr ulong32 waitTimeout = 0x102;     // not acquired in time
    static constexpr ulong32 waitFailed = 0xFFFFFFFF; // no lock created
    static constexpr ulong32 infinite = 0xFFFFFFFF;   // timeout: wait forever

    // `createNow` true creates an unnamed lock at once; false leaves the mutex
    // without a lock until create() (the default, used for arrays).
    explicit mutex(bool createNow = false);
    mutex(const mutex& other);
    mutex& operator=(const mutex& other);
    virtual ~mutex();

    // Creates an unnamed lock (dropping this object's previous handle).
    bool create();
    // Creates or opens the process-wide lock of that name; an empty name
    // creates an unnamed one.
    bool create(const wstring& name);
    bool create(const std::string& name);
    // Acquires the lock (recursively on the owning thread) within `timeoutMs`
    // milliseconds, or forever with `infinite`.
    ulong32 wait(ulong32 timeoutMs = infinite);
    // Releases one level of ownership; false when the calling thread does not
    // own the lock or none was created.
    bool release();
    // Drops this object's handle; the lock lives on in other copies.
    void destroy();

    bool isCreated() const { return handle_ != nullptr; }
    const wstring& getName() const { return name_; }

private:
    std::shared_ptr<detail::recursiveTimedLock> handle_;
    wstring name_;
};

} // namespace NUX::SYSTEM
