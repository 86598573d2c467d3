/*
 * An editor pushes a snapshot of its state after each change, and the stack restores an earlier or
 * later one by calling the delegate stored in a record. The record on top describes the current
 * state, so undo needs at least two records. Two rules watch the stack's size fields and compute
 * whether undo and redo are possible, which ties the stack to observed fields. Further tests cover
 * the byte budget and how records share their delegates.
 */
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/undoRedoStack.h"

#include <gtest/gtest.h>

#include <vector>
#include <utility>

using namespace NUX::SYSTEM;

namespace {

// An editor whose state is a list of values; undo and redo hand a snapshot
// back through the record's delegates.
struct editor {
    void restore(std::vector<int>* snapshot) { state = *snapshot; }
    void edit(int value)
    {
        // The change comes before the push, so a record holds the state after its edit. This is
        // why the test pushes one record before the first edit: without it there would be no
        // earlier state to return to.
        state.push_back(value);
        pushRecord();
    }
    void pushRecord()
    {
        // One delegate serves both directions, since undo and redo each just put a snapshot back.
        auto restoreDelegate = sharedPointer<delegate>(new delegate(this, stubOf<&editor::restore>));
        stack.push(new undoRedoRecordT<std::vector<int>>(state, restoreDelegate, restoreDelegate));
    }
    std::vector<int> state;
    undoRedoStack stack;
};

struct undoButton {
    explicit undoButton(undoRedoStack& s) : stack(s) {}
    // The threshold is 1, not 0, because the oldest record is the starting state and cannot be
    // undone.
    void updateUndo(engineBase<bool>* e) { e->setValue(stack.undoSize.cV() > 1); }
    void updateRedo(engineBase<bool>* e) { e->setValue(stack.redoSize.cV() > 0); }
    undoRedoStack& stack;
};

} // namespace

TEST(undoRedoStack, undoAndRedoWithObservedSizes)
{
    editor e;
    undoButton buttons(e.stack);
    fieldBase<bool> undoEnabled, redoEnabled;
    engineBase<bool> undoRule, redoRule;
    undoEnabled.connect(&undoRule, true);
    redoEnabled.connect(&redoRule, true);
    // The rule takes the stack's size field as an input, so a push or undo makes undoEnabled
    // change without the test calling the rule.
    undoRule.addEntry("UNDO_SIZE", &e.stack.undoSize);
    redoRule.addEntry("REDO_SIZE", &e.stack.redoSize);
    undoRule.evaluationDelegate =
        sharedPointer<delegate>(new delegate1(&buttons, stubOf<&undoButton::updateUndo>, toArgument(&undoRule)));
    redoRule.evaluationDelegate =
        sharedPointer<delegate>(new delegate1(&buttons, stubOf<&undoButton::updateRedo>, toArgument(&redoRule)));

    e.pushRecord(); // the state before any edit
    EXPECT_EQ(e.stack.undoSize.cV(), 1u);
    EXPECT_FALSE(undoEnabled.cV());
    EXPECT_FALSE(e.stack.undo()); // one record: nothing to undo

    e.edit(1);
    e.edit(2);
    EXPECT_EQ(e.stack.undoSize.cV(), 3u);
    EXPECT_TRUE(undoEnabled.cV());
    EXPECT_FALSE(redoEnabled.cV());

    // The records are {}, {1} and {1, 2}. Undo moves the top one to the redo side and restores the
    // one below, {1}, leaving sizes 2 and 1.
    ASSERT_TRUE(e.stack.undo());
    EXPECT_EQ(e.state, (std::vector<int>{1}));
    EXPECT_EQ(e.stack.undoSize.cV(), 2u);
    EXPECT_EQ(e.stack.redoSize.cV(), 1u);
    EXPECT_TRUE(redoEnabled.cV());
    ASSERT_TRUE(e.stack.undo());
    EXPECT_TRUE(e.state.empty());
    EXPECT_FALSE(undoEnabled.cV());

    ASSERT_TRUE(e.stack.redo());
    EXPECT_EQ(e.state, (std::vector<int>{1}));
    EXPECT_EQ(e.stack.redoSize.cV(), 1u);

    // After the redo the records are {} and {1}; this edit adds {1, 7}, which makes 3, and
    // discards the {1, 2} that was waiting for redo.
    e.edit(7); // a new edit drops what could be redone
    EXPECT_EQ(e.stack.redoSize.cV(), 0u);
    EXPECT_FALSE(redoEnabled.cV());
    EXPECT_FALSE(e.stack.redo());
    EXPECT_EQ(e.stack.undoSize.cV(), 3u);
    // The front is the oldest record, here the empty state pushed before any edit.
    auto* front = static_cast<undoRedoRecord<std::vector<int>>*>(e.stack.getUndoFront());
    EXPECT_TRUE(front->getRecord().empty());

    e.stack.clear();
    EXPECT_EQ(e.stack.undoSize.cV(), 0u);
    EXPECT_EQ(e.stack.top(), nullptr);
}

TEST(undoRedoStack, budgetDropsTheOldestRecords)
{
    undoRedoStack small(200);
    sharedPointer<delegate> none;
    for (int i = 0; i < 10; ++i)
        small.push(new undoRedoRecord<std::vector<int>>(std::vector<int>(10, i), none, none));
    // Each record carries ten ints, 40 bytes where an int has four, so ten records need at least
    // 400 bytes against a budget of 200. Old ones have to go, but the newest, filled with 9, must
    // stay.
    EXPECT_LT(small.undoSize.cV(), 10u);
    EXPECT_GE(small.undoSize.cV(), 1u);
    auto* newest = static_cast<undoRedoRecord<std::vector<int>>*>(small.top());
    EXPECT_EQ(newest->getRecord().front(), 9);
    EXPECT_LE(small.numBytes.cV(), 200u);
    EXPECT_EQ(undoRedoStack().getMaxBytes(), 0xA00000u);
}

TEST(undoRedoRecord, copiesShareDelegatesAndBaseDoesNothing)
{
    sharedPointer<delegate> u(new delegate()), r(new delegate());
    undoRedoRecord<bool> a(true, u, r);
    {
        undoRedoRecord<bool> b(a);
        EXPECT_EQ(u.getReferenceCount(), 3);
        EXPECT_TRUE(b.getRecord());
        undoRedoRecord<bool> c;
        c = a;
        EXPECT_EQ(r.getReferenceCount(), 4);
        c = std::as_const(c);
        EXPECT_EQ(r.getReferenceCount(), 4);
    }
    EXPECT_EQ(u.getReferenceCount(), 2);
    undoRedoRecordBase base;
    base.undo();
    base.redo();
    EXPECT_EQ(base.getNumBytes(), 0u);
    EXPECT_FALSE(base.conditionToErase(nullptr));
    EXPECT_GT(a.getNumBytes(), 0u);
}
