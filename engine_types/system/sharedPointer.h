// sharedPointer: the engine's reference-counted owning pointer. Every callback
// object travels in one, and resource storages, scene graph and widget lists
// hold their objects through it. The count lives in a separately allocated
// ref_info record shared by all pointers to one object; it is atomic, so
// pointers to one object may be copied and released on different threads
// (each pointer object itself is used by one thread at a time).
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace NUX::SYSTEM {

// Deletes the held object through its virtual destructor.
template <typename T>
struct default_deleter {
    void operator()(T* object) const { delete object; }
};

template <typename T, typename D = default_deleter<T>>
class sharedPointer {
public:
    // The shared count record.
    class ref_info {
    public:
        explicit ref_info(std::int32_t initial) : count(initial) {}
        virtual ~ref_info() = default;
        std::atomic<std::int32_t> count;
    };

    sharedPointer() = default;
    // Takes ownership of `object` with count 1; null gives an empty pointer.
    sharedPointer(T* object) { adopt(object); } // NOLINT: implicit like the engine's
    sharedPointer(const sharedPointer& other) { share(other); }
    sharedPointer(sharedPointer&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), ref_(std::exchange(other.ref_, nullptr)) {}
    virtual ~sharedPointer() { releaseImpl(); }

    // Releases what this pointer holds, then shares `other`; nothing on self-assignment.
    sharedPointer& operator=(const sharedPointer& other)
    {
        if (&other != this) {
            release();
            share(other);
        }
        return *this;
    }
    sharedPointer& operator=(sharedPointer&& other) noexcept
    {
        if (&other != this) {
            release();
            object_ = std::exchange(other.object_, nullptr);
            ref_ = std::exchange(other.ref_, nullptr);
        }
        return *this;
    }

    // Copies other's object and record and adds one to the count when other
    // holds an object. Does not release what this pointer held: apply only to
    // an empty pointer.
    virtual void share(const sharedPointer& other)
    {
        object_ = other.object_;
        ref_ = other.ref_;
        if (object_ != nullptr && ref_ != nullptr)
            ref_->count.fetch_add(1, std::memory_order_relaxed);
    }
    // Holds `object` with a new count of 1; a null object changes nothing.
    // Does not release what this pointer held: apply only to an empty pointer.
    virtual void adopt(T* object)
    {
        if (object == nullptr)
            return;
        object_ = object;
        ref_ = new ref_info(1);
    }
    // Drops one reference; the last one deletes the object and the record.
    // Leaves the pointer empty. Does nothing when no record is held.
    virtual void release() { releaseImpl(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    bool isNull() const { return object_ == nullptr; }
    explicit operator bool() const { return object_ != nullptr; }
    // Number of pointers sharing the object; 0 for an empty pointer.
    std::int32_t getReferenceCount() const
    {
        return ref_ != nullptr ? ref_->count.load(std::memory_order_acquire) : 0;
    }

    friend bool operator==(const sharedPointer& a, const sharedPointer& b) { return a.object_ == b.object_; }

private:
    void releaseImpl()
    {
        if (ref_ == nullptr)
            return;
        if (ref_->count.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1) {
            if (object_ != nullptr)
                D()(object_);
            delete ref_;
        }
        object_ = nullptr;
        ref_ = nullptr;
    }

    T* object_ = nullptr;
    ref_info* ref_ = nullptr;
};

} // namespace NUX::SYSTEM
