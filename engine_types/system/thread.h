// thread: runs a body delegate once on its own system thread. Created
// suspended (flag true), it starts on resume(). The object that started the
// thread joins it when destroyed, so a worker never outlives the object whose
// run() it executes; copies share the body delegate and the running thread.
// A class that overrides run() must be created suspended and must call
// wait() in its own destructor.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <memory>
#include <string>

namespace NUX::SYSTEM {

namespace detail {
struct threadState;
}

class thread {
public:
    static constexpr long32 infinite = -1;

    // A suspended thread without a body.
    thread();
    // `suspended` true waits for resume(); false starts the body at once.
    thread(const sharedPointer<delegate>& body, bool suspended);
    thread(const thread& other);
    thread& operator=(const thread& other);
    virtual ~thread();

    // The thread's work: invokes the body delegate without caller arguments
    // (a delegate1 passes its bound value).
    virtual void run();

    // Starts the body. True when it was started now; false when it had
    // already been started or no system thread could be created.
    bool resume();
    // The next `count` resume() calls of any thread fail as when no system
    // thread can be created: the tests of the callers' failure paths.
    static void refuseStarts(int count);
    // Waits up to `timeoutMs` (infinite: forever) for the body to return;
    // true when it has returned (also when it never started: false then).
    bool wait(long32 timeoutMs = infinite);
    // Named signals shared by the copies of a thread: wait(name) waits for
    // release(name). The empty name is the thread's own end-of-body signal,
    // which only the thread raises (release("") returns false).
    bool wait(const wstring& name, long32 timeoutMs);
    bool wait(const std::string& name, long32 timeoutMs);
    bool release(const wstring& name);
    bool release(const std::string& name);

    bool isStarted() const;
    bool isFinished() const;
    const sharedPointer<delegate>& getBody() const { return body_; }

private:
    void joinIfStarter();

    sharedPointer<delegate> body_;
    std::shared_ptr<detail::threadState> state_; // the shared engine handle
    bool suspended_ = true;
};

} // namespace NUX::SYSTEM
