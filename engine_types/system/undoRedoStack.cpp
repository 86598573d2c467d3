/*
 * Keeps an edit history in two deques of owned records, with the current state at the back of the
 * undo deque. A successful push, undo or redo, and clear, go through publish(), which refreshes
 * the observable sizes before calling changeDelegate. Undo and redo publish before handing the
 * snapshot back, so a change listener runs while the editor still holds the previous state.
 */
#include "engine_types/system/undoRedoStack.h"

namespace NUX::SYSTEM {

undoRedoRecordBase& undoRedoRecordBase::operator=(const undoRedoRecordBase& other)
{
    if (&other != this) {
        undoDelegate = other.undoDelegate;
        redoDelegate = other.redoDelegate;
    }
    return *this;
}

undoRedoRecordBase::~undoRedoRecordBase()
{
    redoDelegate.release();
    undoDelegate.release();
}

undoRedoStack::undoRedoStack(ulong32 maxBytes) : maxBytes_(maxBytes) {}

undoRedoStack::~undoRedoStack()
{
    for (undoRedoRecordBase* record : undoStack_)
        delete record;
    for (undoRedoRecordBase* record : redoStack_)
        delete record;
}

void undoRedoStack::push(undoRedoRecordBase* record)
{
    if (record == nullptr)
        return;
    for (undoRedoRecordBase* undone : redoStack_)
        delete undone;
    redoStack_.clear();
    undoStack_.push_back(record);
    std::uint64_t bytes = 0;
    for (undoRedoRecordBase* r : undoStack_)
        bytes += r->getNumBytes();
    // Keep at least the newest record, whatever its size.
    while (bytes > maxBytes_ && undoStack_.size() > 1) {
        // With a budget of 100 and records of 60, 30 and 40 bytes, the sum of 130 drops the 60 and
        // stops at 70.
        bytes -= undoStack_.front()->getNumBytes();
        delete undoStack_.front();
        undoStack_.pop_front();
    }
    publish();
}

undoRedoRecordBase* undoRedoStack::top() const
{
    return undoStack_.empty() ? nullptr : undoStack_.back();
}

undoRedoRecordBase* undoRedoStack::getUndoFront() const
{
    return undoStack_.empty() ? nullptr : undoStack_.front();
}

bool undoRedoStack::undo()
{
    if (undoStack_.size() < 2)
        return false;
    // With records A, B and C, C moves to the redo stack and B's undo() hands back B's snapshot.
    redoStack_.push_back(undoStack_.back());
    undoStack_.pop_back();
    publish();
    undoStack_.back()->undo();
    return true;
}

bool undoRedoStack::redo()
{
    if (redoStack_.empty())
        return false;
    undoRedoRecordBase* record = redoStack_.back();
    redoStack_.pop_back();
    undoStack_.push_back(record);
    publish();
    record->redo();
    return true;
}

void undoRedoStack::clear()
{
    // The starting state goes too, so undo() returns false until two records have been pushed
    // again.
    for (undoRedoRecordBase* record : undoStack_)
        delete record;
    for (undoRedoRecordBase* record : redoStack_)
        delete record;
    undoStack_.clear();
    redoStack_.clear();
    publish();
}

void undoRedoStack::publish()
{
    std::uint64_t bytes = 0;
    for (undoRedoRecordBase* r : undoStack_)
        bytes += r->getNumBytes();
    for (undoRedoRecordBase* r : redoStack_)
        bytes += r->getNumBytes();
    undoSize = static_cast<unsigned int>(undoStack_.size());
    redoSize = static_cast<unsigned int>(redoStack_.size());
    // Summed in 64 bits and clamped, so a huge total does not wrap to a small one.
    numBytes = static_cast<unsigned int>(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes);
    if (changeDelegate)
        changeDelegate->invoke();
}

template class undoRedoRecord<bool>;

} // namespace NUX::SYSTEM
