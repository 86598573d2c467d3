// Member bodies of the computed fields; see fieldBaseImpl.h.
#pragma once

#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBaseImpl.h"

namespace NUX::SYSTEM {

template <typename T, template <typename> class L>
engineField<T, L>::engineField() = default;

template <typename T, template <typename> class L>
engineField<T, L>::engineField(const engineField& other)
    : field(other), entries(other), evaluationDelegate(other.evaluationDelegate), dirty_(other.dirty_)
{
    // The copied table holds the same entry pointers, but copying it registers nothing with them,
    // so the copy attaches its own watcher.
    observeAll();
}

template <typename T, template <typename> class L>
engineField<T, L>& engineField<T, L>::operator=(const engineField& other)
{
    field::operator=(other);
    if (&other != this) {
        // Must run before the table is replaced: it walks entries_ to find the nodes that hold
        // watcher_, and the old ones could not be reached afterwards.
        unobserveAll();
        entries::operator=(other);
        observeAll();
        evaluationDelegate = other.evaluationDelegate;
    }
    dirty_ = other.dirty_;
    return *this;
}

template <typename T, template <typename> class L>
engineField<T, L>::~engineField()
{
    // A posted evaluation captures `this`, so it is withdrawn before the object goes; the entries
    // then drop watcher_, which dies with the field.
    guiQueue::cancel(evaluateKey());
    unobserveAll();
}

template <typename T, template <typename> class L>
const T& engineField<T, L>::cV() const
{
    if (dirty_ && !evaluationDelegate.isNull())
        const_cast<engineField*>(this)->evaluate();
    return field::cV();
}

template <typename T, template <typename> class L>
void engineField<T, L>::evaluate()
{
    if (evaluationDelegate.isNull())
        return;
    // Cleared before the call so that a handler reading cV() on this field gets the stored value
    // instead of starting evaluate() again.
    dirty_ = false;
    // The local copy keeps the delegate alive if the handler replaces evaluationDelegate while it
    // runs.
    const sharedPointer<delegate> callback = evaluationDelegate;
    callback->invoke();
}

template <typename T, template <typename> class L>
void engineField<T, L>::setDirty()
{
    dirty_ = true;
    if (!guiQueue::hasGuiThread()) {
        evaluate();
        return;
    }
    guiQueue::post(evaluateKey(), [this] {
        // cV() may have evaluated the field since the post, so one that is no longer dirty is
        // skipped.
        if (dirty_)
            evaluate();
    });
}

template <typename T, template <typename> class L>
bool engineField<T, L>::addEntry(link* const& entry)
{
    return addEntry(entries::getUniqueId(), entry);
}

template <typename T, template <typename> class L>
bool engineField<T, L>::addEntry(const std::string& name, link* const& entry)
{
    return addEntry(IO::toUtf16(name), entry);
}

template <typename T, template <typename> class L>
bool engineField<T, L>::addEntry(const wstring& name, link* const& entry)
{
    // The watcher is attached only once the table has taken the entry, so a refused one stays
    // unobserved and does not mark the field dirty.
    if (entry == nullptr || !entries::addEntry(name, entry))
        return false;
    entry->addObserver(&watcher_);
    setDirty();
    return true;
}

template <typename T, template <typename> class L>
bool engineField<T, L>::erase(const std::string& name)
{
    return erase(IO::toUtf16(name));
}

template <typename T, template <typename> class L>
bool engineField<T, L>::erase(const wstring& name)
{
    auto it = this->entries_.find(name);
    if (it == this->entries_.end())
        return false;
    link* entry = it->second;
    this->entries_.erase(it);
    this->invalidateOrder();
    // The same object may sit under two names.
    bool stillListed = false;
    for (const auto& [other, node] : this->entries_)
        stillListed = stillListed || node == entry;
    // With one entry under names a and b, erasing a keeps the watcher attached and erasing b then
    // detaches it.
    if (!stillListed && entry != nullptr)
        entry->removeObserver(&watcher_);
    setDirty();
    return true;
}

template <typename T, template <typename> class L>
void engineField<T, L>::clear()
{
    unobserveAll();
    entries::clear();
    setDirty();
}

template <typename T, template <typename> class L>
void engineField<T, L>::observeAll()
{
    for (const auto& [name, node] : this->entries_)
        if (node != nullptr)
            node->addObserver(&watcher_);
}

template <typename T, template <typename> class L>
void engineField<T, L>::unobserveAll()
{
    for (const auto& [name, node] : this->entries_)
        if (node != nullptr)
            node->removeObserver(&watcher_);
}

template <typename T, template <typename> class L>
void engineField<T, L>::watcher::observedChanged(const void*)
{
    // Set first so that a change arriving while there is no delegate is remembered: evaluate()
    // then returns early and leaves the flag standing for a later cV().
    owner_->dirty_ = true;
    owner_->evaluate();
}

template <typename T, template <typename> class L>
void engineField<T, L>::watcher::observedDestroyed(const void* node)
{
    // The node is going away, so it is matched by address alone and no observer is removed from
    // it; the loop covers the whole table to catch it under several names.
    auto& table = owner_->entries_;
    for (auto it = table.begin(); it != table.end();)
        it = static_cast<const void*>(it->second) == node ? table.erase(it) : std::next(it);
    owner_->invalidateOrder();
    owner_->setDirty();
}

} // namespace NUX::SYSTEM
