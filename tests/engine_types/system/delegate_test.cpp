/*
 * Tests the delegate kinds, which call a plain stub function with an object pointer and five
 * argument slots. They differ in what fills a slot the caller leaves out: zero in the plain and
 * input event kinds, a bound value in delegate1 and delegate2. A recorder behind recordStub shows
 * which slots arrived, while the last test uses stubs generated from member functions. Reset,
 * copying and the two levels of comparison, base members alone or all members, are covered as
 * well.
 */
#include "engine_types/system/delegate.h"
#include "engine_types/system/delegateStub.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NUX::SYSTEM;

namespace {

// Records what each stub receives after the object pointer.
struct recorder {
    void* object = nullptr;
    std::vector<argument> args;
    int calls = 0;
};

// The object arrives as void* and is cast back unchecked, so a delegate using this stub must be
// given a recorder.
void recordStub(void* object, argument a1, argument a2, argument a3, argument a4, argument a5)
{
    auto* r = static_cast<recorder*>(object);
    r->object = object;
    r->args = {a1, a2, a3, a4, a5};
    ++r->calls;
}

// Same signature but another address, which is what the comparison tests need to tell two
// delegates apart.
void otherStub(void* object, argument, argument, argument, argument, argument)
{
    ++static_cast<recorder*>(object)->calls;
}

using args5 = std::vector<argument>;

struct page {
    virtual ~page() = default;
    virtual void onNext() { ++baseCalls; }
    // The flag picks the sign, so one result shows both arguments: 12 with true gives 12, 3 with
    // false gives -3.
    void onValue(int v, bool flag) { lastValue = flag ? v : -v; }
    int baseCalls = 0;
    int lastValue = 0;
};
struct derivedPage : page {
    void onNext() override { ++derivedCalls; }
    int derivedCalls = 0;
};

} // namespace

TEST(delegate, plainFormsPassCallerArguments)
{
    recorder r;
    delegate d(&r, recordStub);
    EXPECT_EQ(d.getBoundCount(), 0);
    d.invoke(1, 2, 3, 4, 5);
    EXPECT_EQ(r.args, (args5{1, 2, 3, 4, 5}));
    // Each shorter form fills the slots it lacks with 0, which overwrites what the earlier call
    // recorded.
    d.invoke(1, 2, 3, 4);
    EXPECT_EQ(r.args, (args5{1, 2, 3, 4, 0}));
    d.invoke(1, 2, 3);
    EXPECT_EQ(r.args, (args5{1, 2, 3, 0, 0}));
    d.invoke(7, 8);
    EXPECT_EQ(r.args, (args5{7, 8, 0, 0, 0}));
    d.invoke(9);
    EXPECT_EQ(r.args, (args5{9, 0, 0, 0, 0}));
    d.invoke();
    EXPECT_EQ(r.args, (args5{0, 0, 0, 0, 0}));
    EXPECT_EQ(r.object, &r);
    EXPECT_EQ(r.calls, 6);
}

TEST(delegate, boundKindsPlaceTheirValues)
{
    recorder r;
    delegate1 one(&r, recordStub, 42);
    EXPECT_EQ(one.getBoundCount(), 1);
    EXPECT_EQ(one.getFunction(), nullptr); // the base member stays null
    one.invoke();
    EXPECT_EQ(r.args, (args5{42, 0, 0, 0, 0}));
    // The bound 42 is a default for the first slot: a caller's argument replaces it for that call
    // and does not change what is bound.
    one.invoke(5);
    EXPECT_EQ(r.args, (args5{5, 0, 0, 0, 0}));
    one.invoke(1, 2, 3, 4, 5);
    EXPECT_EQ(r.args, (args5{1, 2, 3, 4, 5}));

    delegate2 two(&r, recordStub, 10, 20);
    EXPECT_EQ(two.getBoundCount(), 2);
    two.invoke();
    EXPECT_EQ(r.args, (args5{10, 20, 0, 0, 0}));
    // The caller's value takes the first slot and the second bound value, 20, stays in its own
    // place.
    two.invoke(5);
    EXPECT_EQ(r.args, (args5{5, 20, 0, 0, 0}));
    two.invoke(5, 6);
    EXPECT_EQ(r.args, (args5{5, 6, 0, 0, 0}));

    // Through the base interface the same forms are reached.
    const delegate& asBase = two;
    asBase.invoke();
    EXPECT_EQ(r.args, (args5{10, 20, 0, 0, 0}));
}

TEST(delegate, inputEventKindsIgnoreTheFirstForm)
{
    recorder r;
    INPUT::inputEventDelegate e(&r, recordStub);
    EXPECT_TRUE(e.isEmpty()); // the base object stays null
    // The form with five arguments does nothing for this kind, so the count stays 0. The shorter
    // forms do reach the stub.
    e.invoke(1, 2, 3, 4, 5);
    EXPECT_EQ(r.calls, 0);
    e.invoke(77);
    EXPECT_EQ(r.args, (args5{77, 0, 0, 0, 0}));
    e.invoke(1, 2, 3, 4);
    EXPECT_EQ(r.args, (args5{1, 2, 3, 4, 0}));
    e.invoke();
    EXPECT_EQ(r.args, (args5{0, 0, 0, 0, 0}));
    INPUT::inputEventDelegate copy = e; // a widget keeps its own copy
    copy.invoke(3);
    // Four calls arrived: those with one, four and no arguments, and the one made by the copy. The
    // form with five arguments is not among them.
    EXPECT_EQ(r.calls, 4);
    EXPECT_TRUE(copy.isEqual(e));

    INPUT::dropFileEventDelegate drop(&r, recordStub);
    drop.invoke(8);
    EXPECT_EQ(r.args[0], 8u);
    INPUT::transformMouseEventDelegate mouse(&r, recordStub);
    mouse.invoke(9);
    EXPECT_EQ(r.args[0], 9u);
}

TEST(delegate, resetEmptiesEveryKind)
{
    recorder r;
    delegate d(&r, recordStub);
    delegate1 one(&r, recordStub, 1);
    delegate2 two(&r, recordStub, 1, 2);
    INPUT::inputEventDelegate e(&r, recordStub);
    std::vector<delegate*> all = {&d, &one, &two, &e};
    // The calls go through base pointers, so the derived kinds must override them. The bound
    // values read as 0 afterwards, which shows that reset also reached the derived members.
    for (delegate* x : all) {
        x->reset();
        x->invoke(1, 2, 3, 4, 5);
        x->invoke(1, 2, 3, 4);
        x->invoke(1, 2, 3);
        x->invoke(1, 2);
        x->invoke(1);
        x->invoke();
    }
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(one.getBound(), 0u);
    EXPECT_EQ(two.getSecond(), 0u);
}

TEST(delegate, comparesBaseMembersOrAllMembers)
{
    recorder r, s;
    EXPECT_TRUE(delegate(&r, recordStub).isEqual(delegate(&r, recordStub)));
    EXPECT_FALSE(delegate(&r, recordStub).isEqual(delegate(&r, otherStub)));
    EXPECT_FALSE(delegate(&r, recordStub).isEqual(delegate(&s, recordStub)));

    delegate1 a(&r, recordStub, 1), b(&r, otherStub, 1), c(&r, recordStub, 2);
    const delegate& baseA = a;
    // Called on a base reference, so the base comparison runs. It sees neither stub nor bound
    // value, and a and b count as equal; the next line compares the same pair through delegate1
    // and finds the stubs different.
    EXPECT_TRUE(baseA.isEqual(static_cast<const delegate&>(b))); // base members both null
    EXPECT_FALSE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(c));
    EXPECT_TRUE(a.isEqual(delegate1(&r, recordStub, 1)));
    // A delegate1 and a plain delegate differ in bound count.
    EXPECT_FALSE(baseA.isEqual(delegate(&r, nullptr)));

    delegate2 x(&r, recordStub, 1, 2), y(&r, recordStub, 1, 3);
    EXPECT_FALSE(x.isEqual(y));
    EXPECT_TRUE(x.isEqual(delegate2(&r, recordStub, 1, 2)));

    INPUT::inputEventDelegate e1(&r, recordStub), e2(&r, otherStub);
    EXPECT_TRUE(static_cast<const delegate&>(e1).isEqual(e2)); // base members all null
    EXPECT_FALSE(e1.isEqual(e2));
}

TEST(delegate, generatedStubsReachMembersByDynamicType)
{
    derivedPage p;
    // The delegate carries the object as void*, so the address is converted to page*, the class
    // named in the stub, before its type is lost. The call through the member pointer is still
    // virtual and ends in derivedPage.
    delegate next(static_cast<page*>(&p), stubOf<&page::onNext>);
    next.invoke();
    EXPECT_EQ(p.derivedCalls, 1);
    EXPECT_EQ(p.baseCalls, 0);

    // toArgument packs each value into an argument slot, and the generated stub turns the slots
    // back into int and bool.
    delegate2 value(static_cast<page*>(&p), stubOf<&page::onValue>, toArgument(12), toArgument(true));
    value.invoke();
    EXPECT_EQ(p.lastValue, 12);
    value.invoke(toArgument(5)); // caller's first, bound second
    EXPECT_EQ(p.lastValue, 5);
    delegate1 negative(static_cast<page*>(&p), stubOf<&page::onValue>, toArgument(3));
    negative.invoke(); // second parameter slot is 0: false
    EXPECT_EQ(p.lastValue, -3);
}
