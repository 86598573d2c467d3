/*
 * Exercises events that threads block on, both singly through waitOne and in groups through
 * waitAny and waitAll. Waiter threads bump atomic counters after they wake, so the main thread can
 * tell how many a set let through. The cases move from the two reset modes to time-outs, then to
 * the index waitAny picks and what waitAll consumes. The last case combines these rules into a
 * small job scheduler, where an event that is set means a free slot.
 */
#include "platform/os/osEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using NUX::OS::event;

namespace {

TEST(osEvent, manualResetReleasesEveryWaiterAndStaysSet)
{
    event e;
    EXPECT_FALSE(e.isSet());
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        // It does not matter whether a waiter blocks before or after the set below, because a
        // manual-reset event stays set and lets late comers through too.
        waiters.emplace_back([&] {
            e.waitOne();
            ++released;
        });
    }
    e.set();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released, 4);
    EXPECT_TRUE(e.isSet());
    EXPECT_TRUE(e.waitOne(0ms));
    e.reset();
    EXPECT_FALSE(e.isSet());
    EXPECT_FALSE(e.waitOne(0ms));
}

TEST(osEvent, autoResetReleasesOneWaiterPerSet)
{
    // The first argument is the initial state and the second selects manual reset, so this event
    // starts unset and resets itself.
    event e(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            e.waitOne();
            ++released;
        });
    }
    // The set may come before either thread waits; it is then kept until the first waitOne takes
    // it.
    e.set();
    while (released < 1) {
        std::this_thread::yield();
    }
    // The second waiter must still be blocked: the set was consumed.
    std::this_thread::sleep_for(20ms);
    // The sleep above gives a wrongly released second waiter time to raise the count to 2.
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(e.isSet());
    e.set();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released, 2);

    // A zero time-out test consumes an auto-reset event too.
    event initiallySet(true, false);
    EXPECT_TRUE(initiallySet.waitOne(0ms));
    EXPECT_FALSE(initiallySet.waitOne(0ms));
}

TEST(osEvent, timedWaitsTimeOut)
{
    event a;
    event b;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(a.waitOne(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_EQ(NUX::OS::waitAny({&a, &b}, 5ms), NUX::OS::waitTimeout);
    // One set event out of two is not enough for waitAll, so it still times out.
    a.set();
    EXPECT_FALSE(NUX::OS::waitAll({&a, &b}, 5ms));
    // Negative and effectively infinite time-outs are accepted.
    EXPECT_FALSE(b.waitOne(-5ms));
    // Adding this time-out to the current time would overflow, so the wait has to treat it as
    // endless; a is set, so it returns at once.
    EXPECT_TRUE(a.waitOne(std::chrono::milliseconds::max()));
}

TEST(osEvent, waitAnyGivesLowestSetIndex)
{
    event e0;
    event e1;
    event e2(false, false);
    e2.set();
    e1.set();
    // Both e1 and e2 are set and the lower index wins. The next line shows that e2 was not
    // consumed here, since index 1 there is e2.
    EXPECT_EQ(NUX::OS::waitAny({&e0, &e1, &e2}), 1u);
    EXPECT_EQ(NUX::OS::waitAny({&e0, &e2}, 0ms), 1u); // consumes e2
    EXPECT_FALSE(e2.isSet());
    EXPECT_EQ(NUX::OS::waitAny(std::span<event* const>{}, 0ms), NUX::OS::waitTimeout);
    // Without a time-out an empty list must still return, as no event could ever end the wait.
    EXPECT_EQ(NUX::OS::waitAny(std::span<event* const>{}), NUX::OS::waitTimeout);

    // Woken by a set from another thread.
    std::thread setter([&] {
        std::this_thread::sleep_for(10ms);
        e2.set();
    });
    EXPECT_EQ(NUX::OS::waitAny({&e0, &e2}), 1u);
    setter.join();
}

TEST(osEvent, waitAllConsumesAutoResetEventsOnlyTogether)
{
    event a(true, false);
    event b(false, false);
    event m(true, true);
    EXPECT_FALSE(NUX::OS::waitAll({&a, &b, &m}, 0ms));
    EXPECT_TRUE(a.isSet()) << "a timed-out wait-all must not consume";
    std::thread setter([&] {
        std::this_thread::sleep_for(10ms);
        b.set();
    });
    // Returns only once the other thread has set b, then takes a and b in one step; m is
    // manual-reset and stays set.
    NUX::OS::waitAll({&a, &b, &m});
    setter.join();
    EXPECT_FALSE(a.isSet());
    EXPECT_FALSE(b.isSet());
    EXPECT_TRUE(m.isSet());
    NUX::OS::waitAll(std::span<event* const>{});
}

// The worker-slot pattern: a few slots, many jobs; each job takes a free slot
// (wait-any), marks it busy, and its worker sets the slot's event when done;
// at the end wait-all on every slot. Every job runs once, never two at once
// on a slot.
TEST(osEvent, workerSlotsRunEveryJob)
{
    constexpr int kSlots = 3;
    constexpr int kJobs = 60;
    std::vector<std::unique_ptr<event>> slots;
    std::vector<event*> handles;
    for (int i = 0; i < kSlots; ++i) {
        slots.push_back(std::make_unique<event>(true, true));
        handles.push_back(slots.back().get());
    }
    std::vector<std::thread> threads(kSlots);
    std::vector<std::atomic<int>> busy(kSlots);
    std::atomic<int> done{0};
    std::atomic<bool> overlapSeen{false};
    for (int job = 0; job < kJobs; ++job) {
        const std::size_t slot = NUX::OS::waitAny(handles);
        ASSERT_LT(slot, static_cast<std::size_t>(kSlots));
        // Assigning to a std::thread that is still joinable ends the program, so the slot's
        // previous worker is joined first.
        if (threads[slot].joinable()) {
            threads[slot].join();
        }
        // The reset must come before the new thread starts; done later, it could wipe out the
        // worker's own set and leave the slot busy forever.
        slots[slot]->reset();
        threads[slot] = std::thread([&, slot] {
            // fetch_add returns the count before the addition, so anything but 0 means another job
            // is on this slot.
            if (busy[slot].fetch_add(1) != 0) {
                overlapSeen = true;
            }
            ++done;
            busy[slot].fetch_sub(1);
            slots[slot]->set();
        });
    }
    // All jobs are counted once this returns, but a worker may still be leaving its function, so
    // the joins below remain necessary.
    NUX::OS::waitAll(handles);
    for (auto& t : threads) {
        // waitAny prefers the lowest set index, so a later slot may never have been given a
        // thread.
        if (t.joinable()) {
            t.join();
        }
    }
    EXPECT_EQ(done, kJobs);
    EXPECT_FALSE(overlapSeen);
}

} // namespace
