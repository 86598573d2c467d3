/*
 * Ownership is observed from two sides: the reference count that the pointers report, and a death
 * counter that the pointed-to object raises in its destructor. Each counter is a local int of the
 * test, declared before the pointers, so it can still be read after the object is gone. The tests
 * follow the count through copies, assignments, releases and scope ends, then through null input,
 * a derived object held by a base pointer, and four threads sharing one object.
 */
#include "engine_types/system/delegate.h"
#include "engine_types/system/sharedPointer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include <utility>

using NUX::SYSTEM::sharedPointer;

namespace {

struct tracked {
    explicit tracked(int* deaths) : deaths_(deaths) {}
    virtual ~tracked() { ++*deaths_; }
    int* deaths_;
};

// A delegate kind with extra state: freed whole through sharedPointer<delegate>.
struct countingDelegate : NUX::SYSTEM::delegate2 {
    explicit countingDelegate(int* deaths) : deaths_(deaths) {}
    ~countingDelegate() override { ++*deaths_; }
    int* deaths_;
    // The vector gives the derived part heap memory of its own, so destroying only the base part
    // would leak it as well as miss the death count.
    std::vector<int> payload = std::vector<int>(64, 7);
};

} // namespace

TEST(sharedPointer, countsCopiesAssignmentsAndReleases)
{
    int deaths = 0;
    sharedPointer<tracked> a(new tracked(&deaths));
    EXPECT_EQ(a.getReferenceCount(), 1);
    {
        sharedPointer<tracked> b(a);
        EXPECT_EQ(a.getReferenceCount(), 2);
        sharedPointer<tracked> c;
        c = b;
        EXPECT_EQ(a.getReferenceCount(), 3);
        // std::as_const returns the same object as a const reference, so this is c = c and the
        // count stays at 3.
        c = std::as_const(c); // self-assignment changes nothing
        EXPECT_EQ(a.getReferenceCount(), 3);
        b.release();
        EXPECT_TRUE(b.isNull());
        // The count is 2 here, from a and c; the end of the block destroys c and leaves 1.
        EXPECT_EQ(a.getReferenceCount(), 2);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a.getReferenceCount(), 1);

    // Assignment releases the old object first.
    int otherDeaths = 0;
    sharedPointer<tracked> d(new tracked(&otherDeaths));
    // d was the only owner of the second object, so that object dies during the assignment, while
    // the first gains an owner and goes from 1 to 2.
    d = a;
    EXPECT_EQ(otherDeaths, 1);
    EXPECT_EQ(a.getReferenceCount(), 2);
    a.release();
    EXPECT_EQ(deaths, 0);
    d.release();
    EXPECT_EQ(deaths, 1);
}

TEST(sharedPointer, emptyAndNullEdgeCases)
{
    sharedPointer<tracked> empty;
    sharedPointer<tracked> copy(empty);
    EXPECT_TRUE(copy.isNull());
    EXPECT_EQ(copy.getReferenceCount(), 0);
    empty.release(); // nothing to do
    empty.adopt(nullptr);
    EXPECT_TRUE(empty.isNull());

    int deaths = 0;
    sharedPointer<tracked> holding(new tracked(&deaths));
    tracked* held = holding.get();
    // Adopting null is no way to empty a pointer; release() does that.
    holding.adopt(nullptr); // keeps what it holds
    EXPECT_EQ(holding.get(), held);
    EXPECT_EQ(holding.getReferenceCount(), 1);
    sharedPointer<tracked> fromNull(static_cast<tracked*>(nullptr));
    EXPECT_TRUE(fromNull.isNull());
}

TEST(sharedPointer, delegateKindsAreFreedWhole)
{
    int deaths = 0;
    {
        sharedPointer<NUX::SYSTEM::delegate> p(new countingDelegate(&deaths));
        sharedPointer<NUX::SYSTEM::delegate> q = p;
        EXPECT_EQ(q.getReferenceCount(), 2);
    }
    // Two owners were destroyed but the object died once, and through a pointer to the base type.
    EXPECT_EQ(deaths, 1);
}

TEST(sharedPointer, countIsSafeAcrossThreads)
{
    int deaths = 0;
    sharedPointer<tracked> source(new tracked(&deaths));
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        sharedPointer<tracked> mine(source); // each thread gets its own pointer
        // The closure holds its own copy, which keeps the object counted after this iteration's
        // pointer is destroyed. Four threads each raise and lower the one count 2000 times, so a
        // lost update would leave a wrong total or free the object early.
        workers.emplace_back([mine]() mutable {
            for (int i = 0; i < 2000; ++i) {
                sharedPointer<tracked> local(mine);
                local.release();
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(source.getReferenceCount(), 1);
    source.release();
    EXPECT_EQ(deaths, 1);
}
