/*
 * Tests the observable fields and what is built on them: fieldBase notifies delegates and passes
 * its value to slave fields, engineBase computes a value from other fields through an evaluation
 * delegate, and engineCondition drives a field from a list of comparisons. guiQueue carries
 * changes made on a worker thread to the GUI thread, where a call to deliver runs the
 * notifications. Most tests follow one path: a source field changes, an engine or rule is
 * evaluated, and the connected field takes the result. Tests that name a GUI thread reset it
 * before they end, as that setting is shared by the whole process.
 */
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/engineCondition.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/guiQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <utility>

using namespace NUX::SYSTEM;

namespace {

using stateField = fieldBase<unsigned int, dummyLinkerType, mtLinker>;
using busyField = fieldBase<bool, dummyLinkerType, mtLinker>;

// Stands in for the state manager's bus.
struct bus {
    // Both fields use mtLinker, unlike the widget fields with the default linker: the guiQueue
    // tests set these two from a worker.
    stateField currentState;
    busyField busy;
};

// Collects the order in which delegates run.
struct journal {
    void first() { order.push_back(1); }
    void second() { order.push_back(2); }
    void tagged(int tag) { order.push_back(tag); }
    std::vector<int> order;
};

// Member names the method at compile time and C is deduced from the object. The delegate keeps a
// bare pointer to the object, so the object must outlive each call.
template <auto Member, typename C>
sharedPointer<delegate> plain(C* object)
{
    return sharedPointer<delegate>(new delegate(object, stubOf<Member>));
}

// A page: its command is enabled in states 110 and 111 while not busy.
struct page {
    explicit page(bus& b) : manager(b) {}
    // The engine to set arrives as the delegate's bound argument, so one page method could serve
    // several engines.
    void updateEnabled(engineBase<bool>* engine)
    {
        ++evaluations;
        const unsigned state = manager.currentState;
        // Both sources are read afresh each time, so it does not matter which of them changed.
        // State 111 gives true, and 111 while busy gives false.
        engine->setValue((state == 110 || state == 111) && !manager.busy);
    }
    bus& manager;
    int evaluations = 0;
};

// The caller owns the returned engine and deletes it while the page and the bus still exist, since
// the engine refers to both.
engineBase<bool>* wireEnable(page& p, bus& b, fieldBase<bool>& widgetEnabled)
{
    auto* engine = new engineBase<bool>();
    // The widget's field becomes a slave of the engine, so each computed value reaches it without
    // further code.
    widgetEnabled.connect(engine, true);
    engine->addEntry("CURRENT_STATE", &b.currentState);
    engine->addEntry("BUSY", &b.busy);
    // The engine's own address is bound as the first argument; this is how updateEnabled learns
    // where to put its result.
    engine->evaluationDelegate =
        sharedPointer<delegate>(new delegate1(&p, stubOf<&page::updateEnabled>, toArgument(engine)));
    // Asks for a first evaluation, because the entries have not changed since they were added and
    // would trigger none.
    engine->setDirty();
    return engine;
}

} // namespace

TEST(fieldBase, delegatesRunInRegistrationOrderOnChangesOnly)
{
    fieldBase<int> f;
    journal j;
    auto a = plain<&journal::first>(&j);
    auto b = plain<&journal::second>(&j);
    EXPECT_EQ(f.getDelegatesCount(), 0u);
    f.registerEventOnChangeValue(a);
    f.registerEventOnChangeValue(b);
    f.registerEventOnChangeValue(a); // already registered
    EXPECT_EQ(f.getDelegatesCount(), 2u);
    // One reference is the local `a`, the other the field's. The repeated registration added none.
    EXPECT_EQ(a.getReferenceCount(), 2);

    f = 5;
    EXPECT_EQ(j.order, (std::vector<int>{1, 2}));
    f = 5; // same value: nobody is told
    EXPECT_EQ(j.order.size(), 2u);
    // V() hands out the value itself, so writing through it bypasses the comparison and the
    // notification that an assignment makes.
    f.V() = 6; // silent until touched
    EXPECT_EQ(j.order.size(), 2u);
    f.touch();
    EXPECT_EQ(j.order, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(f.cV(), 6);

    f.removeEventOnChangeValue(a);
    EXPECT_EQ(f.getDelegatesCount(), 1u);
    EXPECT_EQ(a.getReferenceCount(), 1);
    f = 7;
    EXPECT_EQ(j.order.back(), 2);
    // Two full rounds of two calls, then one by the remaining delegate: 2 + 2 + 1 = 5.
    EXPECT_EQ(j.order.size(), 5u);
}

namespace {

// Re-entrancy: a delegate that changes the field it observes.
struct clamp {
    void onChange()
    {
        ++calls;
        // The condition makes this settle: 25 is set to 10, which causes another pass, and there
        // 10 > 10 is false.
        if (field->cV() > 10)
            field->setValue(10);
    }
    void onChangeRunaway()
    {
        ++calls;
        // Changes the value on every call, so each pass asks for another.
        field->setValue(field->cV() + 1);
    }
    void removeOther() { field->removeEventOnChangeValue(*other); }
    fieldBase<int>* field = nullptr;
    sharedPointer<delegate>* other = nullptr;
    int calls = 0;
};

} // namespace

TEST(fieldBase, aDelegateChangingItsFieldGetsOneMorePass)
{
    fieldBase<int> f;
    clamp c;
    c.field = &f;
    auto d = plain<&clamp::onChange>(&c);
    f.registerEventOnChangeValue(d);
    f = 25;
    EXPECT_EQ(f.cV(), 10);
    EXPECT_EQ(c.calls, 2); // the change, then the pass for the clamped value

    fieldBase<int> g;
    clamp runaway;
    runaway.field = &g;
    auto r = plain<&clamp::onChangeRunaway>(&runaway);
    g.registerEventOnChangeValue(r);
    g = 1; // would never settle: bounded
    // One delegate is registered and runs once per pass, so its calls count the passes.
    EXPECT_EQ(runaway.calls, maxNotifyPasses);
}

TEST(fieldBase, delegateRemovedDuringAPassDoesNotRun)
{
    fieldBase<int> f;
    journal j;
    auto second = plain<&journal::second>(&j);
    clamp remover;
    remover.field = &f;
    remover.other = &second;
    auto first = plain<&clamp::removeOther>(&remover);
    // The remover has to be registered first. Delegates run in this order, so the other way round
    // the second would already have run when it was removed.
    f.registerEventOnChangeValue(first);
    f.registerEventOnChangeValue(second);
    f = 1;
    EXPECT_TRUE(j.order.empty());
    EXPECT_EQ(f.getDelegatesCount(), 1u);
    // A further change shows that the removal lasts beyond the pass in which it happened.
    f = 2;
    EXPECT_TRUE(j.order.empty());
}

TEST(fieldBase, slavesFollowTheirMaster)
{
    fieldBase<bool> master(true);
    fieldBase<bool> slave;
    fieldBase<int> otherType;
    // connect returns the master when the link is made, and null when it is refused, as in the
    // loop check below.
    EXPECT_EQ(slave.connect(&master, true), &master);
    EXPECT_TRUE(slave.cV()); // took the value on connecting
    // The types need not match: an int field follows a bool master and counts as its second slave.
    otherType.connect(&master, true);
    master = false;
    EXPECT_FALSE(slave.cV());
    EXPECT_EQ(master.getSlavesCount(), 2);
    EXPECT_EQ(slave.getFrontMaster(), &master);
    // The slave already follows the master. Linking them the other way as well would let a change
    // run round in a circle.
    EXPECT_EQ(master.connect(&slave, true), nullptr); // a loop is refused
    EXPECT_TRUE(slave.isChildOf(&master));
    {
        fieldBase<bool> shortLived;
        shortLived.connect(&master, false);
        EXPECT_EQ(master.getSlavesCount(), 3);
    }
    EXPECT_EQ(master.getSlavesCount(), 2); // the link went with the slave
    // A disconnected field keeps its last value, here false, and no longer follows the master.
    slave.disconnect();
    master = true;
    EXPECT_FALSE(slave.cV());
    EXPECT_EQ(master.getIndexOfSlave(&slave), -1);
}

TEST(engineBase, computedEnableOverCurrentStateAndBusy)
{
    bus b;
    page p(b);
    fieldBase<bool> widgetEnabled(true);
    engineBase<bool>* engine = wireEnable(p, b, widgetEnabled);
    EXPECT_FALSE(widgetEnabled.cV()); // state 0: disabled

    struct step {
        unsigned state;
        bool busy;
        bool enabled;
    };
    const std::vector<step> steps = {
        {110, false, true}, {111, false, true}, {111, true, false}, {111, false, true}, {112, false, false},
        {110, true, false}, {110, false, true},
    };
    // The state is set before the busy flag, so the engine may pass through a mixture of two rows.
    // From {112, false} to {110, true} it sees 110 while not yet busy, which is enabled. The
    // result is therefore checked after both are set.
    for (const step& s : steps) {
        b.currentState = s.state;
        b.busy = s.busy;
        EXPECT_EQ(widgetEnabled.cV(), s.enabled) << s.state << " busy " << s.busy;
        EXPECT_EQ(engine->cV(), s.enabled);
    }
    EXPECT_EQ(engine->getEntryCount(), 2);
    EXPECT_EQ(engine->getEntry("BUSY"), &b.busy);
    // Deleted while its slave, its entries and the page all still exist; each side of those links
    // must let go.
    delete engine;
    b.currentState = 111; // the destroyed engine is no longer told
}

TEST(engineBase, copiesShareTheDelegateAndTheEntries)
{
    bus b;
    page p(b);
    engineBase<bool> empty;
    // Copying an engine that has no evaluation delegate must leave the copy's pointer null as
    // well.
    engineBase<bool> emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.evaluationDelegate.isNull());

    auto* engine = new engineBase<bool>();
    engine->addEntry("CURRENT_STATE", &b.currentState);
    // Copies share this one delegate object, and its bound argument is the address of the original
    // engine in each of them.
    engine->evaluationDelegate =
        sharedPointer<delegate>(new delegate1(&p, stubOf<&page::updateEnabled>, toArgument(engine)));
    // This extra reference keeps the delegate alive, so that the counts can still be read after
    // the engine is deleted.
    sharedPointer<delegate> shared = engine->evaluationDelegate;
    EXPECT_EQ(shared.getReferenceCount(), 2);
    {
        engineBase<bool> copy(*engine);
        EXPECT_EQ(shared.getReferenceCount(), 3);
        EXPECT_EQ(copy.getEntry("CURRENT_STATE"), &b.currentState);
        copy = std::as_const(copy); // self-assignment
        EXPECT_EQ(shared.getReferenceCount(), 3);
        engineBase<bool> target;
        target.addEntry("OLD", &b.busy);
        // Assignment replaces the entry table instead of merging into it, so "OLD" disappears.
        target = *engine;
        EXPECT_FALSE(target.isValid(std::string("OLD")));
        EXPECT_TRUE(target.isValid(std::string("CURRENT_STATE")));
        // The four holders are `shared`, the engine, the copy and the target. The last two go at
        // the end of the block, which leaves 2.
        EXPECT_EQ(shared.getReferenceCount(), 4);
    }
    EXPECT_EQ(shared.getReferenceCount(), 2);
    delete engine;
    EXPECT_EQ(shared.getReferenceCount(), 1);

    // An entry destroyed before the engine leaves its table.
    engineBase<bool> watcher;
    {
        fieldBase<int> temporary;
        watcher.addEntry("TEMP", &temporary);
        EXPECT_EQ(watcher.getEntryCount(), 1);
    }
    EXPECT_EQ(watcher.getEntryCount(), 0);
    EXPECT_EQ(watcher.getEntry("TEMP"), nullptr);
}

TEST(engineBase, arraysAreDestroyedLastToFirst)
{
    // Static, because a local class cannot use automatic variables of the function around it.
    static std::vector<int> destroyed;
    struct tagged : engineBase<int> {
        // The base part is still whole while this destructor body runs, so its value can be read.
        ~tagged() override { destroyed.push_back(cV()); }
    };
    auto* many = new tagged[3];
    for (int i = 0; i < 3; ++i)
        many[i].setValue(i);
    // The pointer has the element's exact type, as delete[] requires; deleting the array through a
    // base pointer would be undefined. The language destroys the elements in reverse order, hence
    // 2, 1, 0.
    delete[] many;
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1, 0}));
}

namespace {

struct shower {
    void show() { ++shows; }
    void hide() { ++hides; }
    int shows = 0;
    int hides = 0;
};

} // namespace

TEST(engineCondition, everyComparisonType)
{
    using C = engineCondition;
    struct row {
        C::condition_type type;
        std::vector<unsigned> values;
        unsigned field;
        bool holds;
    };
    // EQUAL with several values holds if one of them matches: 111 is in {110, 111}, 112 is not.
    // GREATER is strict, so 1 against 1 fails. The rows with the top bit set or just below it
    // check that large values are compared as full unsigned numbers.
    const std::vector<row> rows = {
        {C::EQUAL, {5}, 5, true},
        {C::EQUAL, {5}, 6, false},
        {C::EQUAL, {110, 111}, 111, true},
        {C::EQUAL, {110, 111}, 112, false},
        {C::NOT_EQUAL, {0xFFFFFFFF}, 3, true},
        {C::NOT_EQUAL, {0xFFFFFFFF}, 0xFFFFFFFF, false},
        {C::NOT_EQUAL, {0x7FFFFFFF}, 0x7FFFFFFF, false},
        {C::NOT_IN, {0xFFFFFFFF}, 0, true},
        {C::NOT_IN, {0xFFFFFFFF}, 0xFFFFFFFF, false},
        {C::GREATER, {1}, 2, true},
        {C::GREATER, {1}, 1, false},
        {C::GREATER, {0}, 1, true},
        {C::GREATER, {0}, 0, false},
        {C::LESS, {3}, 2, true},
    };
    for (const row& r : rows) {
        fieldBase<unsigned int> observed(r.field);
        engineCondition rule;
        rule.add(&observed, r.type, r.values);
        EXPECT_EQ(rule.evaluate(), r.holds) << "type " << r.type << " field " << r.field;
    }
    // Single-value forms, bool and float fields, both linker kinds.
    busyField busy(false);
    fieldBase<float> level(0.5f);
    engineCondition rule;
    // The comparisons of one rule must all hold. When busy changes, the rule fails although 0.5 >
    // 0.25 is still true.
    rule.add(&busy, C::EQUAL, false);
    rule.add(&level, C::GREATER, 0.25f);
    EXPECT_TRUE(rule.evaluate());
    busy = true;
    EXPECT_FALSE(rule.evaluate());
}

TEST(engineCondition, commandRuleDrivesItsFieldAndPageActions)
{
    bus b;
    fieldBase<bool> enabled(true);
    engineCondition* rule = enabled.getEngineCondition();
    rule->add(&b.currentState, engineCondition::EQUAL, std::vector<unsigned>{110, 111});
    rule->add(&b.busy, engineCondition::EQUAL, false);
    shower s;
    rule->firstAction = plain<&shower::show>(&s);
    rule->secondAction = plain<&shower::hide>(&s);
    // Connecting evaluates the rule at once and turns the field from true to false. That first
    // result runs no hide action, because `hides` is only 1 after the next time the rule stops
    // holding.
    enabled.connectToEngineCondition();
    EXPECT_FALSE(enabled.cV()); // state 0

    b.currentState = 111;
    EXPECT_TRUE(enabled.cV());
    EXPECT_EQ(s.shows, 1);
    b.currentState = 110; // still holds: no second show
    EXPECT_EQ(s.shows, 1);
    b.busy = true;
    EXPECT_FALSE(enabled.cV());
    EXPECT_EQ(s.hides, 1);
    b.busy = false;
    b.currentState = 112;
    EXPECT_FALSE(enabled.cV());
    // The actions run when the rule's result flips. Clearing busy in state 110 made it hold again,
    // the second show, and state 112 then ended it, the second hide.
    EXPECT_EQ(s.shows, 2);
    EXPECT_EQ(s.hides, 2);
}

TEST(engineCondition, destroyedFieldMakesItsComparisonFail)
{
    fieldBase<bool> enabled;
    {
        fieldBase<int> undoSize(3);
        // Holds while the field exists, as 3 > 1.
        enabled.getEngineCondition()->add(&undoSize, engineCondition::GREATER, 1);
        enabled.connectToEngineCondition();
        EXPECT_TRUE(enabled.cV());
    }
    // Nobody assigned a value: the destruction of undoSize alone made the rule fail and updated
    // the field.
    EXPECT_FALSE(enabled.cV());
}

TEST(engineCondition, partsOwnOnlyWhatTheyShould)
{
    using F = fieldBase<int>;
    engineCondition::condition<F> empty;
    EXPECT_EQ(empty.field, nullptr);
    EXPECT_FALSE(empty.owned);
    EXPECT_TRUE(empty.values.empty());

    F observed(1);
    {
        engineCondition::valueConditionBase<F> borrowed;
        // The field is a local variable, so deleting it when the block ends would be an error.
        borrowed.field = &observed; // owned false: never deleted
        engineCondition::valueConditionBase<F> ownedNull;
        // Marked as owned but without a field, so the destructor has to cope with null.
        ownedNull.owned = true;
    }
    auto* withNulls = new engineCondition::condition<F>();
    withNulls->values.push_back(nullptr);
    auto* operand = new engineCondition::valueConditionBase<F>();
    operand->field = new F(1);
    operand->owned = true;
    // From here on the condition owns the operand, which is why both the operand and its field are
    // allocated with new.
    withNulls->values.push_back(operand);
    // `owned` stays false on the condition itself, so observed outlives it and can be read at the
    // end.
    withNulls->field = &observed;
    // Compares observed, 1, with the operand's 1 and passes over the null in front of it.
    EXPECT_TRUE(withNulls->evaluate());
    delete withNulls; // skips the null, frees the operand and its field
    EXPECT_EQ(observed.cV(), 1);
}

TEST(guiQueue, workerChangesReachTheGuiThreadWhenTheLoopDrains)
{
    // Names the calling thread as the GUI thread. From now on changes made on other threads wait
    // in the queue for deliver.
    guiQueue::setGuiThread();
    bus b;
    page p(b);
    fieldBase<bool> widgetEnabled;
    engineBase<bool>* engine = wireEnable(p, b, widgetEnabled);
    guiQueue::deliver(); // first evaluation, as the first frame would
    EXPECT_FALSE(widgetEnabled.cV());

    struct observer {
        void onState() { threads.push_back(std::this_thread::get_id()); }
        std::vector<std::thread::id> threads;
    } seen;
    auto onState = plain<&observer::onState>(&seen);
    // Registered after the first delivery, so the observer sees just the changes made by the
    // worker.
    b.currentState.registerEventOnChangeValue(onState);

    std::thread worker([&] {
        for (unsigned s = 100; s <= 110; ++s)
            b.currentState = s; // queued, coalesced
        b.busy = false;
    });
    worker.join();
    EXPECT_TRUE(seen.threads.empty()); // nothing until the main loop drains
    EXPECT_FALSE(widgetEnabled.cV());
    // Reading the field gives the worker's last value before anything is delivered; it is the
    // notifications that wait, not the value.
    EXPECT_EQ(b.currentState.operator unsigned int(), 110u);

    EXPECT_GE(guiQueue::deliver(), 1u);
    // Eleven assignments, 100 to 110, end in a single call on this thread.
    ASSERT_EQ(seen.threads.size(), 1u); // one notification for the burst
    EXPECT_EQ(seen.threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(widgetEnabled.cV());
    EXPECT_EQ(guiQueue::pendingCount(), 0u);

    // A field destroyed with a change pending is dropped from the queue.
    auto* shortLived = new stateField();
    std::thread again([&] { *shortLived = 5; });
    again.join();
    EXPECT_EQ(guiQueue::pendingCount(), 1u);
    // The queue must forget the field here, or the next delivery would reach a deleted object.
    delete shortLived;
    EXPECT_EQ(guiQueue::pendingCount(), 0u);

    delete engine;
    guiQueue::resetGuiThread();
}

namespace {

// Registers a second delegate from inside the first; removes itself.
struct registrar {
    void onChange()
    {
        ++calls;
        if (!added) {
            // Set before registering, so the late delegate is added once however many passes
            // follow.
            added = true;
            field->registerEventOnChangeValue(*late);
        }
    }
    void removeSelf()
    {
        ++calls;
        // `mine` identifies the delegate to remove, so it can be released only after this call.
        field->removeEventOnChangeValue(mine);
        mine.release(); // the field's parked copy is now the last one
    }
    fieldBase<int>* field = nullptr;
    sharedPointer<delegate>* late = nullptr;
    sharedPointer<delegate> mine;
    bool added = false;
    int calls = 0;
};

} // namespace

TEST(fieldBase, registrationDuringAPassStartsWithTheNextPass)
{
    fieldBase<int> f;
    journal j;
    auto late = plain<&journal::first>(&j);
    registrar r;
    r.field = &f;
    r.late = &late;
    auto d = plain<&registrar::onChange>(&r);
    f.registerEventOnChangeValue(d);
    // The late delegate is added during this pass but is not part of it. It first runs for the
    // value 2.
    f = 1;
    EXPECT_TRUE(j.order.empty());
    f = 2;
    EXPECT_EQ(j.order, (std::vector<int>{1}));

    // A delegate that removes itself and drops the last other reference
    // survives its own call.
    registrar selfRemover;
    selfRemover.field = &f;
    selfRemover.mine = plain<&registrar::removeSelf>(&selfRemover);
    f.registerEventOnChangeValue(selfRemover.mine);
    f = 3;
    EXPECT_EQ(selfRemover.calls, 1);
    f = 4;
    // The count stays at 1 because the delegate was removed during the previous change.
    EXPECT_EQ(selfRemover.calls, 1);
}

TEST(guiQueue, mainLoopDrainingWhileAWorkerKeepsSetting)
{
    guiQueue::setGuiThread();
    bus b;
    page p(b);
    fieldBase<bool> widgetEnabled;
    engineBase<bool>* engine = wireEnable(p, b, widgetEnabled);
    struct counter {
        // Reads the field instead of a passed value, so a coalesced notification sees the newest
        // state. It runs on the GUI thread, which is why `last` needs no lock.
        void onState() { last = manager->currentState; }
        bus* manager = nullptr;
        unsigned last = 0;
    } seen;
    seen.manager = &b;
    auto onState = plain<&counter::onState>(&seen);
    b.currentState.registerEventOnChangeValue(onState);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (unsigned i = 1; i <= 2000; ++i) {
            // Odd steps set 110 and even ones 112, so 111 appears only as the final state. Seeing
            // 111 at the end proves that the last change was not lost.
            b.currentState = i % 2 ? 110u : 112u;
            b.busy = (i % 7) == 0;
        }
        b.currentState = 111u;
        b.busy = false;
        // Set after both final assignments, so the main loop cannot stop before they are made.
        done = true;
    });
    while (!done)
        guiQueue::deliver(); // the main loop
    worker.join();
    // The loop may have ended with the last changes still queued, so one more delivery is needed
    // after the join.
    guiQueue::deliver();
    EXPECT_EQ(seen.last, 111u);
    EXPECT_TRUE(widgetEnabled.cV());
    delete engine;
    guiQueue::resetGuiThread();
}

TEST(guiQueue, aWorkerPostingThroughAPassDoesNotHoldItNorCountAsALoop)
{
    guiQueue::setGuiThread();
    // A worker that hands the GUI thread one item after another, the next
    // posted while the last one runs (as a busy reader's hand-offs are).
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0}, started{0};
    std::thread worker([&] {
        while (!stop) {
            // The number of the next item. The wait below ends once more than `mine` items have
            // started: for the first one `mine` is 0, so the worker waits until started is 1.
            const int mine = posted;
            guiQueue::post(nullptr, [&started] {
                // Counted before the sleep, so the worker is released and posts its next item
                // while this one is still running.
                ++started;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            });
            ++posted;
            while (!stop && started <= mine)
                std::this_thread::yield();
        }
    });
    // deliver reports a suspected loop on standard output, so the output is captured to prove that
    // it stays silent here.
    testing::internal::CaptureStdout();
    std::size_t mostInOnePass = 0;
    for (int pass = 0; pass < 20; ++pass) {
        mostInOnePass = std::max(mostInOnePass, guiQueue::deliver());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string quiet = testing::internal::GetCapturedStdout();
    stop = true;
    worker.join();
    // Runs the item that may have been posted just before the stop. Without it the two counts
    // below could differ by one.
    guiQueue::deliver();
    EXPECT_EQ(quiet.find("still pending"), std::string::npos) << quiet;
    // A pass runs what was there when it began, not what follows it.
    EXPECT_LE(mostInOnePass, 2u);
    EXPECT_EQ(started.load(), posted.load());

    // Work on the GUI thread that posts itself again each time it runs is
    // a loop: the pass stops after its rounds and says so.
    int rounds = 0;
    // A std::function variable and not a plain lambda, because the body has to name itself to post
    // itself again.
    std::function<void()> again = [&] {
        ++rounds;
        guiQueue::post(nullptr, again);
    };
    guiQueue::post(nullptr, again);
    testing::internal::CaptureStdout();
    // The argument limits the rounds. Each round runs one item, which posts the next, so four
    // rounds make four calls and leave a fifth item pending, which the message reports.
    guiQueue::deliver(4);
    const std::string loud = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rounds, 4);
    EXPECT_NE(loud.find("still pending after 4 rounds"), std::string::npos) << loud;
    guiQueue::resetGuiThread();
}
