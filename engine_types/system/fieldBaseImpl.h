// Member bodies of fieldBase. Included by fields.cpp, where the instances are
// compiled; include it elsewhere only to instantiate a new value type.
#pragma once

#include "engine_types/system/engineCondition.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/guiQueue.h"

#include <algorithm>
#include <iostream>
#include <mutex>

namespace NUX::SYSTEM {

namespace detail {

// Holds a node's lock for thread-safe fields; nothing for plain ones.
template <bool Locked>
class valueLock {
public:
    // The template flag decides, not the caller: with Locked false the pointer is stored as null,
    // and both the constructor and the destructor then skip the mutex.
    explicit valueLock(std::recursive_mutex* m) : m_(Locked ? m : nullptr)
    {
        if (m_ != nullptr)
            m_->lock();
    }
    ~valueLock()
    {
        if (m_ != nullptr)
            m_->unlock();
    }
    valueLock(const valueLock&) = delete;
    valueLock& operator=(const valueLock&) = delete;

private:
    std::recursive_mutex* m_;
};

} // namespace detail

#define NUX_FIELD_TEMPLATE template <typename T, typename D, template <typename> class L>
#define NUX_FIELD fieldBase<T, D, L>
// Declares a local that holds the lock until the enclosing block ends, so its place decides how
// long the value is guarded. The mutex is recursive, so a thread that already holds it may enter
// again.
#define NUX_VALUE_LOCK detail::valueLock<threadSafe> lock(threadSafe ? this->linkMutex() : nullptr)

// Defined here rather than in the class, because the unique_ptr to engineCondition needs the
// complete type and fieldBase.h only declares it forward.
NUX_FIELD_TEMPLATE
NUX_FIELD::fieldBase() = default;

NUX_FIELD_TEMPLATE
NUX_FIELD::fieldBase(const T& value) : value_(value) {}

NUX_FIELD_TEMPLATE
NUX_FIELD::fieldBase(const fieldBase& other) : L<D>(other), value_(other.valueCopy()) {}

NUX_FIELD_TEMPLATE
NUX_FIELD& NUX_FIELD::operator=(const fieldBase& other)
{
    // The other field's lock is released before this one takes its own, so a = b on one thread and
    // b = a on another do not wait for each other here.
    if (&other != this)
        setValue(other.valueCopy());
    return *this;
}

NUX_FIELD_TEMPLATE
NUX_FIELD& NUX_FIELD::operator=(const T& value)
{
    return setValue(value);
}

NUX_FIELD_TEMPLATE
NUX_FIELD::~fieldBase()
{
    // Queued work holds a bare pointer to this field, so it is dropped before any member goes. Off
    // the GUI thread the call also waits for a notification of this field that is already running.
    guiQueue::cancel(notifyKey());
    // The condition goes first: it may observe this very field.
    engineCondition_.reset();
    this->detachAll();
}

NUX_FIELD_TEMPLATE
NUX_FIELD::operator T() const
{
    return valueCopy();
}

NUX_FIELD_TEMPLATE
const T& NUX_FIELD::cV() const
{
    NUX_VALUE_LOCK;
    return value_;
}

NUX_FIELD_TEMPLATE
T& NUX_FIELD::V()
{
    return value_;
}

NUX_FIELD_TEMPLATE
T NUX_FIELD::valueCopy() const
{
    NUX_VALUE_LOCK;
    return value_;
}

NUX_FIELD_TEMPLATE
NUX_FIELD& NUX_FIELD::setValue(const fieldBase& other)
{
    if (&other != this)
        setValue(other.valueCopy());
    return *this;
}

NUX_FIELD_TEMPLATE
NUX_FIELD& NUX_FIELD::setValue(const T& value)
{
    // The comparison and the write share one lock, while changed() runs after its release, so this
    // call does not hold the lock during delegates. A type without == counts as different on each
    // set, and so does a NaN.
    bool differs;
    {
        NUX_VALUE_LOCK;
        differs = !sameFieldValue(value_, value);
        if (differs)
            value_ = value;
    }
    if (differs)
        changed();
    return *this;
}

NUX_FIELD_TEMPLATE
void NUX_FIELD::touch()
{
    changed();
}

NUX_FIELD_TEMPLATE
engineCondition* NUX_FIELD::getEngineCondition()
{
    NUX_VALUE_LOCK;
    if (!engineCondition_)
        engineCondition_ = std::make_unique<engineCondition>();
    return engineCondition_.get();
}

NUX_FIELD_TEMPLATE
void NUX_FIELD::connectToEngineCondition()
{
    // Going through setValue means a condition that gives the same result again notifies nobody.
    // For a type that is not arithmetic, such as std::string, the result is ignored and the value
    // stays.
    getEngineCondition()->arm([this](bool holds) {
        if constexpr (std::is_arithmetic_v<T>)
            setValue(static_cast<T>(holds ? 1 : 0));
    });
}

NUX_FIELD_TEMPLATE
void NUX_FIELD::registerEventOnChangeValue(sharedPointer<delegate>& callback)
{
    if (callback.isNull())
        return;
    for (const sharedPointer<delegate>& registered : delegates_)
        if (registered.get() == callback.get())
            return;
    delegates_.push_back(callback);
    ++delegateCount_;
}

NUX_FIELD_TEMPLATE
void NUX_FIELD::removeEventOnChangeValue(sharedPointer<delegate>& callback)
{
    // The null test passes over slots emptied during a running walk, and a null callback matches
    // nothing.
    auto it = std::find_if(delegates_.begin(), delegates_.end(),
                           [&](const sharedPointer<delegate>& d) { return !d.isNull() && d.get() == callback.get(); });
    if (it == delegates_.end())
        return;
    // During a walk the slot is emptied and compacted afterwards.
    if (delegateWalks_ > 0) {
        removedDuringWalk_.push_back(std::move(*it)); // kept alive until the walk ends
        // Erasing now would shift the later slots under the walk: with A, B, C and A removing
        // itself at index 0, B would move to 0 and the walk would go on with C at 1.
        delegatesHoles_ = true;
    } else {
        delegates_.erase(it);
    }
    --delegateCount_;
}

NUX_FIELD_TEMPLATE
void NUX_FIELD::changed()
{
    guiQueue::noteChange();
    if (!guiQueue::isGuiThread()) {
        // The value is read when the work runs, not when it is posted. If a worker sets 1, 2 and 3
        // before the queue is drained, one notification runs and the slaves receive 3.
        guiQueue::post(notifyKey(), [this] { notifyNow(); });
        return;
    }
    notifyNow();
}

NUX_FIELD_TEMPLATE
void NUX_FIELD::notifyNow()
{
    // Whoever flips the flag runs the passes; a nested call, or another thread while no GUI thread
    // is set, only leaves a mark and returns.
    if (notifying_.exchange(true, std::memory_order_acq_rel)) {
        again_.store(true, std::memory_order_release);
        return;
    }
    int passes = 0;
    for (;;) {
        // Cleared before the pass, so that a change made during it stays marked. If a delegate
        // turns 5 into 6 in pass 1, pass 2 reports 6; setting 6 again changes nothing and the loop
        // ends.
        again_.store(false, std::memory_order_release);
        invokeDelegate();
        ++passes;
        if (again_.load(std::memory_order_acquire) && passes < maxNotifyPasses)
            continue;
        notifying_.store(false, std::memory_order_release);
        // A change that arrived between the last check and the release.
        if (again_.load(std::memory_order_acquire) && passes < maxNotifyPasses &&
            !notifying_.exchange(true, std::memory_order_acq_rel))
            continue;
        break;
    }
    if (passes >= maxNotifyPasses && again_.load(std::memory_order_acquire))
        std::cout << "fieldBase::invokeDelegate: stopped a loop of changes after " << passes << " passes"
                  << std::endl;
}

NUX_FIELD_TEMPLATE
void NUX_FIELD::invokeDelegate()
{
    if (!this->isLeaf()) {
        // One copy serves the whole loop, so the slaves of this pass get the same value even if
        // one of them causes this field to be set again.
        const T current = valueCopy();
        for (link* slave : this->slavesSnapshot())
            slave->receiveMasterValue(typeid(T), &current);
    }
    ++delegateWalks_;
    // Delegates registered during the walk wait for the next pass.
    const std::size_t registered = delegates_.size();
    // Indexes rather than iterators, because a callback that registers another delegate can make
    // the vector reallocate.
    for (std::size_t i = 0; i < registered; ++i) {
        // A delegate removed meanwhile is parked until the walk ends, so
        // the raw pointer stays valid while it runs.
        if (delegate* callback = delegates_[i].get())
            callback->invoke();
    }
    if (--delegateWalks_ == 0 && delegatesHoles_) {
        delegates_.erase(std::remove_if(delegates_.begin(), delegates_.end(),
                                        [](const sharedPointer<delegate>& d) { return d.isNull(); }),
                         delegates_.end());
        delegatesHoles_ = false;
        removedDuringWalk_.clear();
    }
    this->notifyObservers();
}

NUX_FIELD_TEMPLATE
void NUX_FIELD::receiveMasterValue(const std::type_info& type, const void* value)
{
    // A master of another value type is ignored without conversion. An equal value notifies no
    // further, which ends the push around a ring of links.
    if (type == typeid(T))
        setValue(*static_cast<const T*>(value));
}

NUX_FIELD_TEMPLATE
void NUX_FIELD::sendValueTo(link* slave)
{
    if (slave == nullptr)
        return;
    this->cV(); // a computed field evaluates first
    const T current = valueCopy();
    slave->receiveMasterValue(typeid(T), &current);
}

#undef NUX_FIELD_TEMPLATE
#undef NUX_FIELD
#undef NUX_VALUE_LOCK

} // namespace NUX::SYSTEM
