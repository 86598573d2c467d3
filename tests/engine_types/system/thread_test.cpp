/*
 * Threads here run a delegate as their body, and the tests drive them through start, wait, copy
 * and destruction, reading the outcome from fields of the object the delegate is bound to. The
 * lock tests use a second std::thread, since a recursive lock never blocks the thread that owns
 * it. Short checks of a bit mask and a timer follow. The last test lets a body destroy the thread
 * object that runs it.
 */
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/mutex.h"
#include "engine_types/system/thread.h"
#include "engine_types/system/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace NUX::SYSTEM;

namespace {

// The fields are atomic because the body writes them on its own thread while the test reads them
// from another.
struct worker {
    void body() { ++runs; }
    void bodyWith(int value) { received = value; }
    void slowBody()
    {
        // The delay makes it very likely that the body is still running when the test reaches the
        // thread's destructor, and done is set only after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        done = true;
    }
    std::atomic<int> runs{0};
    std::atomic<int> received{0};
    std::atomic<bool> done{false};
};

// The delegate is bound to the address of w, so w has to outlive the thread; the tests declare the
// worker first for that reason.
sharedPointer<delegate> bodyOf(worker& w) { return sharedPointer<delegate>(new delegate(&w, stubOf<&worker::body>)); }

} // namespace

TEST(thread, suspendedThreadRunsItsBodyOnceAfterResume)
{
    worker w;
    {
        // Passing true creates the thread without starting it; with false the body starts without
        // a resume().
        thread t(bodyOf(w), true);
        EXPECT_FALSE(t.isStarted());
        EXPECT_FALSE(t.wait(0)); // never started
        EXPECT_EQ(w.runs, 0);
        EXPECT_TRUE(t.resume());
        EXPECT_FALSE(t.resume()); // already started
        EXPECT_TRUE(t.wait(thread::infinite));
        EXPECT_TRUE(t.isFinished());
    }
    EXPECT_EQ(w.runs, 1);
}

// Refused starts fail as a start without a system thread does: nothing runs,
// the thread can be started later, and only the counted starts fail.
TEST(thread, refusedStartsFailThenStartsGoOn)
{
    worker w;
    thread::refuseStarts(2);
    thread a(bodyOf(w), true), b(bodyOf(w), true), c(bodyOf(w), true);
    // a and b use up the two refusals, so c starts, and a succeeds on its second try. That makes
    // two finished bodies when the count is read.
    EXPECT_FALSE(a.resume());
    EXPECT_FALSE(b.resume());
    EXPECT_FALSE(a.isStarted());
    EXPECT_TRUE(c.resume());
    EXPECT_TRUE(a.resume());
    EXPECT_TRUE(a.wait(thread::infinite));
    EXPECT_TRUE(c.wait(thread::infinite));
    EXPECT_EQ(w.runs, 2);
    thread::refuseStarts(1);
    // Zero replaces the pending refusal instead of adding to it, so b can start.
    thread::refuseStarts(0);
    EXPECT_TRUE(b.resume());
    EXPECT_TRUE(b.wait(thread::infinite));
    EXPECT_EQ(w.runs, 3);
}

TEST(thread, destroyingTheThreadJoinsIt)
{
    worker w;
    {
        thread t(sharedPointer<delegate>(new delegate(&w, stubOf<&worker::slowBody>)), false);
    } // must not return before the body has finished
    EXPECT_TRUE(w.done);
}

TEST(thread, delegate1PassesItsBoundValue)
{
    worker w;
    thread t(sharedPointer<delegate>(new delegate1(&w, stubOf<&worker::bodyWith>, 17)), true);
    ASSERT_TRUE(t.resume());
    ASSERT_TRUE(t.wait(thread::infinite));
    EXPECT_EQ(w.received, 17);
}

TEST(thread, copiesShareTheBodyDelegate)
{
    worker w;
    sharedPointer<delegate> body = bodyOf(w);
    thread original(body, true);
    // One reference belongs to body and one to original; the copy and the assigned thread bring it
    // to 4, and the end of the block returns it to 2.
    EXPECT_EQ(body.getReferenceCount(), 2);
    {
        thread copy(original);
        EXPECT_EQ(body.getReferenceCount(), 3);
        thread assigned;
        assigned = original;
        EXPECT_EQ(body.getReferenceCount(), 4);
    }
    EXPECT_EQ(body.getReferenceCount(), 2);
    EXPECT_FALSE(body.isNull());
    // The copy shares the handle: starting one starts "both".
    thread copy(original);
    ASSERT_TRUE(copy.resume());
    EXPECT_FALSE(original.resume());
    EXPECT_TRUE(original.wait(thread::infinite));
    EXPECT_EQ(w.runs, 1);
}

TEST(thread, namedSignalsAndEmptyNames)
{
    worker w;
    thread t(bodyOf(w), true);
    EXPECT_FALSE(t.wait(std::string("go"), 0));
    // A named signal does not depend on the body: it can be set and waited for while the thread is
    // still suspended.
    EXPECT_TRUE(t.release(std::string("go")));
    EXPECT_TRUE(t.wait(std::string("go"), 0));
    EXPECT_FALSE(t.release(std::string())); // only the thread ends itself
    EXPECT_FALSE(t.wait(std::string(), 0)); // empty name: end of body, not started
    t.resume();
    EXPECT_TRUE(t.wait(std::string(), thread::infinite));
}

TEST(mutex, recursiveTimedAndOwned)
{
    mutex m;
    EXPECT_EQ(m.wait(0), mutex::waitFailed); // nothing created yet
    EXPECT_FALSE(m.release());
    ASSERT_TRUE(m.create());
    EXPECT_EQ(m.wait(), mutex::waitObject);
    // The owner has now locked twice, so it takes two releases below to free the lock, and a third
    // one fails.
    EXPECT_EQ(m.wait(0), mutex::waitObject); // recursive

    mutex copy(m); // same lock
    std::atomic<unsigned> otherResult{0};
    // It starts as true so that the false seen later must come from release() itself.
    std::atomic<bool> otherRelease{true};
    std::thread other([&] {
        otherResult = copy.wait(20);
        otherRelease = copy.release();
    });
    other.join();
    EXPECT_EQ(otherResult, mutex::waitTimeout);
    EXPECT_FALSE(otherRelease); // not the owner

    EXPECT_TRUE(m.release());
    EXPECT_TRUE(m.release());
    EXPECT_FALSE(m.release());
    std::thread again([&] {
        // The lock is free by now, so the long timeout is only an upper limit.
        otherResult = copy.wait(1000);
        otherRelease = copy.release();
    });
    again.join();
    EXPECT_EQ(otherResult, mutex::waitObject);
    EXPECT_TRUE(otherRelease);
}

TEST(mutex, namedLocksAreShared)
{
    mutex a, b;
    ASSERT_TRUE(a.create(std::string("scanner")));
    ASSERT_TRUE(b.create(std::string("scanner")));
    EXPECT_EQ(a.getName(), u"scanner");
    ASSERT_EQ(a.wait(0), mutex::waitObject);
    std::atomic<unsigned> result{0};
    // b has to wait on another thread: the lock behind the shared name is recursive, so this
    // thread would simply get it again.
    std::thread other([&] { result = b.wait(10); });
    other.join();
    EXPECT_EQ(result, mutex::waitTimeout);
    a.release();
    mutex unnamed;
    ASSERT_TRUE(unnamed.create(std::string()));
    EXPECT_TRUE(unnamed.getName().empty());
}

TEST(flags, setClearAndCopy)
{
    flags<int> f;
    f.addFlag(1 | 4);
    EXPECT_TRUE(f.isSet(1));
    EXPECT_TRUE(f.isSet(5));
    EXPECT_FALSE(f.isSet(2));
    f.removeFlag(1);
    // The mask was 1 | 4 = 5, and removing 1 leaves 4.
    EXPECT_EQ(f.getMask(), 4);
    flags<unsigned char> c(0x80);
    flags<unsigned char> d;
    d = c;
    EXPECT_TRUE(d == c);
    EXPECT_TRUE(d.isAnySet(0xF0));
}

TEST(timer, measuresFromStart)
{
    timer t;
    EXPECT_EQ(t.elapsed(), 0);
    t.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The limit is one below the 5 ms slept, which leaves room for rounding.
    EXPECT_GE(t.elapsed(), 4);
    timer copy(t);
    EXPECT_TRUE(copy.isStarted());
}

namespace {

// A worker whose body deletes its own thread object (a page deleting its
// finished worker from the worker itself).
struct selfDeleting {
    void body()
    {
        // The destructor runs on the very thread it would normally join, and a thread that joins
        // itself can never finish. The object holding this body belongs to the test, so its fields
        // remain valid after the delete.
        delete owned;
        owned = nullptr;
        done = true;
    }
    thread* owned = nullptr;
    std::atomic<bool> done{false};
};

} // namespace

TEST(thread, aBodyMayDeleteItsOwnThreadObject)
{
    selfDeleting s;
    // The thread is created suspended so that owned is assigned before the body can read it.
    s.owned = new thread(sharedPointer<delegate>(new delegate(&s, stubOf<&selfDeleting::body>)), true);
    ASSERT_TRUE(s.owned->resume());
    // The thread object may be gone at any moment, so the test polls the flag instead of waiting
    // on the thread, and gives up after 2000 rounds.
    for (int i = 0; i < 2000 && !s.done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(s.done);
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // let the detached worker end
}
