// Named storages: tables mapping wide names to entries (shared pointers or
// plain pointers), found by name or by position, with narrow-name overloads
// and unique-name generation. mtStorage is the same table behind a mutex.
// A missing name or an index out of range gives the storage's null entry (a
// default T, reset on every miss) and getName gives an empty name.
#pragma once

#include "engine_types/text/textConversion.h"
#include "engine_types/system/mutex.h"
#include "platform/os/osTypes.h"

#include <iterator>
#include <map>
#include <string>

namespace NUX::CORE {

// Entries are kept in name order, so an index is a position in that order and not the order of
// insertion: after adding "b" and then "a", index 0 is "a". Adding or erasing an entry shifts the
// index of every name behind it. A reference to an entry survives other additions and erasures,
// but ends when that entry itself is erased or the table is cleared.
template <typename T>
class storage {
public:
    storage() = default;
    storage(const storage& other)
        : entries_(other.entries_), null_(other.null_), noName_(other.noName_), uniqueId_(other.uniqueId_),
          counter_(other.counter_)
    {
    }
    storage& operator=(const storage& other)
    {
        if (&other != this) {
            entries_.clear();
            entries_ = other.entries_;
            null_ = other.null_;
            noName_ = other.noName_;
            uniqueId_ = other.uniqueId_;
            counter_ = other.counter_;
        }
        return *this;
    }
    virtual ~storage() = default;

    // Adds `entry` under `name`; false when the name is empty or taken.
    virtual bool addEntry(const std::string& name, T const& entry) { return addEntry(IO::toUtf16(name), entry); }
    virtual bool addEntry(const wstring& name, T const& entry)
    {
        if (name.empty())
            return false;
        // emplace leaves an existing entry untouched, and its second result is false in that case.
        return entries_.emplace(name, entry).second;
    }
    virtual bool isValid(const std::string& name) { return isValid(IO::toUtf16(name)); }
    virtual bool isValid(const wstring& name) const { return entries_.find(name) != entries_.end(); }
    virtual const T& getEntry(int index) const
    {
        // The range check must come first, since stepping an iterator past the end is undefined.
        // The step itself walks from the first entry, so the cost grows with the index.
        if (index < 0 || index >= getEntryCount())
            return missing();
        return std::next(entries_.begin(), index)->second;
    }
    virtual T& getEntry(int index)
    {
        if (index < 0 || index >= getEntryCount())
            return missing();
        return std::next(entries_.begin(), index)->second;
    }
    virtual const T& getEntry(const std::string& name) const { return getEntry(IO::toUtf16(name)); }
    virtual const T& getEntry(const wstring& name) const
    {
        auto it = entries_.find(name);
        return it != entries_.end() ? it->second : missing();
    }
    virtual T& getEntry(const std::string& name) { return getEntry(IO::toUtf16(name)); }
    // The caller may change the stored entry through the result. After a miss the result is the
    // shared null entry instead, so a value written there is not stored under the name and is
    // wiped by the next miss.
    virtual T& getEntry(const wstring& name)
    {
        auto it = entries_.find(name);
        return it != entries_.end() ? it->second : missing();
    }
    virtual const wstring& getName(int index) const
    {
        if (index < 0 || index >= getEntryCount())
            return noName_;
        return std::next(entries_.begin(), index)->first;
    }
    // Name of the first entry equal to `entry`.
    virtual const wstring& getName(T const& entry) const
    {
        // Scans in name order, so an entry stored under both "a" and "b" reports "a". The binding
        // refers to the map's own key, which is why returning it by reference does not dangle.
        for (const auto& [name, value] : entries_)
            if (value == entry)
                return name;
        return noName_;
    }
    virtual int getEntryCount() const { return static_cast<int>(entries_.size()); }
    virtual void clear() { entries_.clear(); }
    virtual bool erase(const std::string& name) { return erase(IO::toUtf16(name)); }
    virtual bool erase(const wstring& name) { return entries_.erase(name) != 0; }
    // A name no entry has yet ("id0", "id1", ...), valid until the next call.
    virtual const wstring& getUniqueId()
    {
        // The counter moves on with each attempt, taken or not: if "id0" exists, the first call
        // tries 0, then returns "id1" and leaves the counter at 2. The name is not reserved; it
        // belongs to an entry only once addEntry() is called with it.
        do {
            uniqueId_ = IO::toUtf16("id" + std::to_string(counter_++));
        } while (entries_.find(uniqueId_) != entries_.end());
        return uniqueId_;
    }

protected:
    // Writes null_ even on behalf of const lookups, so a lookup that misses is a modification as
    // far as threads are concerned. A reference kept from an earlier miss sees the reset too.
    T& missing() const
    {
        null_ = T();
        return null_;
    }

    std::map<wstring, T> entries_;
    mutable T null_{};
    wstring noName_;
    wstring uniqueId_;
    ulong32 counter_ = 0;
};

// The storage behind a mutex. Entries returned by reference stay valid only
// while no other thread changes the storage. Copies share the lock handle.
template <typename T>
class mtStorage {
public:
    // The lock has to exist from the start, because guard does not look at the result of wait().
    mtStorage() : lock_(true) {}
    // The table is copied by copyTable() under the lock, so the new object starts from a
    // consistent snapshot. Later changes to one table do not show in the other, although both use
    // one lock.
    mtStorage(const mtStorage& other) : name_(other.name_), lock_(other.lock_), table_(other.copyTable()) {}
    mtStorage& operator=(const mtStorage& other)
    {
        if (&other != this) {
            name_ = other.name_;
            lock_ = other.lock_;
            storage<T> copy = other.copyTable();
            guard g(lock_);
            table_ = copy;
        }
        return *this;
    }
    virtual ~mtStorage() = default;

    virtual bool addEntry(const std::string& name, T const& entry) { return addEntry(IO::toUtf16(name), entry); }
    // The test for a taken name and the insertion happen under one guard, so when two threads add
    // the same name, just one of them gets true.
    virtual bool addEntry(const wstring& name, T const& entry)
    {
        guard g(lock_);
        return table_.addEntry(name, entry);
    }
    virtual bool isValid(const std::string& name) { return isValid(IO::toUtf16(name)); }
    virtual bool isValid(const wstring& name) const
    {
        guard g(lock_);
        return table_.isValid(name);
    }
    virtual const T& getEntry(int index) const
    {
        // Needed for this const read as well, because a miss resets the table's null entry.
        guard g(lock_);
        return table_.getEntry(index);
    }
    virtual T& getEntry(int index)
    {
        guard g(lock_);
        return table_.getEntry(index);
    }
    virtual const T& getEntry(const std::string& name) const { return getEntry(IO::toUtf16(name)); }
    virtual const T& getEntry(const wstring& name) const
    {
        guard g(lock_);
        return table_.getEntry(name);
    }
    virtual T& getEntry(const std::string& name) { return getEntry(IO::toUtf16(name)); }
    virtual T& getEntry(const wstring& name)
    {
        guard g(lock_);
        return table_.getEntry(name);
    }
    virtual const wstring& getName(int index) const
    {
        guard g(lock_);
        return table_.getName(index);
    }
    virtual const wstring& getName(T const& entry) const
    {
        guard g(lock_);
        return table_.getName(entry);
    }
    // The count can be out of date once the lock is dropped, so an index loop may meet a table
    // that has changed between two calls.
    virtual int getEntryCount() const
    {
        guard g(lock_);
        return table_.getEntryCount();
    }
    virtual void clear()
    {
        // Removed entries are destroyed while the lock is held, including objects whose last
        // shared pointer was stored here.
        guard g(lock_);
        table_.clear();
    }
    virtual bool erase(const std::string& name) { return erase(IO::toUtf16(name)); }
    virtual bool erase(const wstring& name)
    {
        guard g(lock_);
        return table_.erase(name);
    }
    // Returns a copy, unlike the plain storage: the table's own string is overwritten by the next
    // call, which may come from another thread. The copy is made before the guard lets go.
    virtual wstring getUniqueId()
    {
        guard g(lock_);
        return table_.getUniqueId();
    }

    const wstring& getStorageName() const { return name_; }
    void setStorageName(const wstring& name) { name_ = name; }

protected:
    // Holds the storage's lock for a scope.
    class guard {
    public:
        // Waits without a time limit. The cast lets const methods lock, since wait() and release()
        // are not const. Because the lock is recursive, a thread that already holds it can enter
        // another guarded method.
        explicit guard(const SYSTEM::mutex& lock) : lock_(const_cast<SYSTEM::mutex&>(lock)) { lock_.wait(); }
        ~guard() { lock_.release(); }
        guard(const guard&) = delete;
        guard& operator=(const guard&) = delete;

    private:
        SYSTEM::mutex& lock_;
    };

    storage<T> copyTable() const
    {
        // The returned copy is complete before the guard's destructor releases the lock.
        guard g(lock_);
        return table_;
    }

    wstring name_;
    SYSTEM::mutex lock_;
    storage<T> table_;
};

} // namespace NUX::CORE
