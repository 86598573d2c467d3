// Undo and redo by snapshots. A record holds a copy of an editor's state and
// two delegates that hand the snapshot back to the editor (invoked with the
// snapshot's address as the caller's argument). The stack keeps the records
// pushed after each edit, the first being the state before any edit: undo
// moves the newest record to the redo stack and restores the one below it
// (so it needs two records), redo moves it back and restores it. The sizes
// are observable ("UNDO_SIZE", "REDO_SIZE"); the oldest records are dropped
// when the records' bytes exceed the stack's budget.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <deque>
#include <type_traits>
#include <vector>

namespace NUX::SYSTEM {

class undoRedoRecordBase {
public:
    undoRedoRecordBase() = default;
    undoRedoRecordBase(const sharedPointer<delegate>& undoCallback, const sharedPointer<delegate>& redoCallback)
        : undoDelegate(undoCallback), redoDelegate(redoCallback)
    {
    }
    undoRedoRecordBase(const undoRedoRecordBase& other) = default;
    undoRedoRecordBase& operator=(const undoRedoRecordBase& other);
    virtual ~undoRedoRecordBase();

    virtual void undo() {}
    virtual void redo() {}
    virtual ulong32 getNumBytes() const { return 0; }
    virtual bool conditionToErase(void*) { return false; }

    sharedPointer<delegate> undoDelegate;
    sharedPointer<delegate> redoDelegate;
};

// Bytes a snapshot holds, nested vectors included.
template <typename T>
std::size_t snapshotBytes(const T&)
{
    return sizeof(T);
}
template <typename T>
std::size_t snapshotBytes(const std::vector<T>& values)
{
    std::size_t bytes = sizeof(values) + (values.capacity() - values.size()) * sizeof(T);
    for (const T& v : values)
        bytes += snapshotBytes(v);
    return bytes;
}

template <typename T>
class undoRedoRecord : public undoRedoRecordBase {
public:
    undoRedoRecord() = default;
    undoRedoRecord(const T& snapshot, const sharedPointer<delegate>& undoCallback,
                   const sharedPointer<delegate>& redoCallback)
        : undoRedoRecordBase(undoCallback, redoCallback), record_(snapshot)
    {
    }
    undoRedoRecord(const undoRedoRecord&) = default;
    undoRedoRecord& operator=(const undoRedoRecord&) = default;
    ~undoRedoRecord() override = default;

    void undo() override
    {
        if (undoDelegate)
            undoDelegate->invoke(toArgument(&record_));
    }
    void redo() override
    {
        if (redoDelegate)
            redoDelegate->invoke(toArgument(&record_));
    }
    ulong32 getNumBytes() const override
    {
        return static_cast<ulong32>(sizeof(*this) - sizeof(T) + snapshotBytes(record_));
    }

    virtual T& getRecord() { return record_; }
    virtual const T& getRecord() const { return record_; }
    virtual T* getRecordPointer() { return &record_; }
    virtual const T* getRecordPointer() const { return &record_; }

private:
    T record_;
};

// The record template editors derive their own records from.
template <typename State>
class undoRedoRecordT : public undoRedoRecord<State> {
public:
    using undoRedoRecord<State>::undoRedoRecord;
};

class undoRedoStack {
public:
    static constexpr ulong32 defaultBudget = 0xA00000;

    explicit undoRedoStack(ulong32 maxBytes = defaultBudget);
    // Records have one owner: the stack is not copied.
    undoRedoStack(const undoRedoStack&) = delete;
    undoRedoStack& operator=(const undoRedoStack&) = delete;
    virtual ~undoRedoStack();

    // Takes ownership of `record` (made with new); empties the redo stack.
    void push(undoRedoRecordBase* record);
    // Newest record on the undo stack, or null.
    undoRedoRecordBase* top() const;
    // Oldest record on the undo stack (the state before the first edit), or null.
    undoRedoRecordBase* getUndoFront() const;
    bool undo();
    bool redo();
    void clear();
    const std::deque<undoRedoRecordBase*>& getUndoStack() const { return undoStack_; }
    const std::deque<undoRedoRecordBase*>& getRedoStack() const { return redoStack_; }
    ulong32 getMaxBytes() const { return maxBytes_; }

    fieldBase<unsigned int> undoSize;
    fieldBase<unsigned int> redoSize;
    // Invoked after every change of the stack.
    sharedPointer<delegate> changeDelegate;
    fieldBase<unsigned int> numBytes;

private:
    void publish();

    std::deque<undoRedoRecordBase*> undoStack_;
    std::deque<undoRedoRecordBase*> redoStack_;
    ulong32 maxBytes_;
};

extern template class undoRedoRecord<bool>;

} // namespace NUX::SYSTEM
