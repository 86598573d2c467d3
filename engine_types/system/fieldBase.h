// Observable fields: a value with its change delegates, its own engine
// condition and a place in the link graph. Setting a different value (or
// touch()) notifies, in this order: the slaves (linked fields of the same
// value type take the value), the change delegates in registration order,
// then the observers (computed fields and conditions that read the field).
// A change made on a thread other than the GUI thread is queued and notified
// when the main loop drains the GUI queue (guiQueue.h). A change made while
// the field is notifying (a delegate setting the field it observes) is kept
// and notified by one more pass once the current pass ends; a loop that
// keeps changing the field stops after maxNotifyPasses passes.
//
// The plain kind (linker linkerBase) belongs to the GUI thread. The thread-
// safe kind (mtLinker) may be read and set from any thread: reads copy the
// value under the node's lock; cV() returns a reference that stays stable
// only while no other thread sets the field.
//
// Member bodies live in fieldBaseImpl.h; the instances are compiled once, in
// fields.cpp.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/linkerBase.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <memory>
#include <type_traits>
#include <vector>

namespace NUX::SYSTEM {

class engineCondition;

inline constexpr int maxNotifyPasses = 16;

template <typename T, typename D = dummyLinkerType, template <typename> class L = linkerBase>
class fieldBase : public L<D> {
public:
    using valueType = T;
    using link = linkerBase<D>;
    static constexpr bool threadSafe = std::is_base_of_v<mtLinker<D>, L<D>>;

    fieldBase();
    explicit fieldBase(const T& value);
    // A copy carries the value only: no delegates, links or comparisons.
    fieldBase(const fieldBase& other);
    // Sets the other's value (notifying when it differs).
    fieldBase& operator=(const fieldBase& other);
    fieldBase& operator=(const T& value);
    ~fieldBase() override;

    virtual operator T() const;
    virtual const T& cV() const;
    // Writable reference; changes made through it notify nobody until touch().
    virtual T& V();
    virtual fieldBase& setValue(const fieldBase& other);
    virtual fieldBase& setValue(const T& value);
    // Arms the field's engine condition: from now on the condition drives the
    // field (an arithmetic field takes 1 while it holds, 0 otherwise) and is
    // evaluated at once and whenever a field it compares changes.
    virtual void connectToEngineCondition();
    // Adds a delegate invoked (without caller arguments) on every change.
    // Null and already registered delegates are ignored.
    virtual void registerEventOnChangeValue(sharedPointer<delegate>& callback);
    // Removes the registration of that same delegate object.
    virtual void removeEventOnChangeValue(sharedPointer<delegate>& callback);

protected:
    // One notification pass: slaves, delegates, observers.
    virtual void invokeDelegate();

public:
    // Notifies as if the value had changed.
    void touch();
    std::uint64_t getDelegatesCount() const { return delegateCount_; }
    // The field's own condition (made on first use).
    engineCondition* getEngineCondition();

    void receiveMasterValue(const std::type_info& type, const void* value) override;
    void sendValueTo(link* slave) override;

protected:
    // The value changed: notify now on the GUI thread, else queue.
    void changed();
    void notifyNow();
    T valueCopy() const;
    const void* notifyKey() const { return &value_; }

    T value_{};

private:
    std::unique_ptr<engineCondition> engineCondition_;
    std::uint64_t delegateCount_ = 0;
    std::vector<sharedPointer<delegate>> delegates_;
    std::vector<sharedPointer<delegate>> removedDuringWalk_;
    int delegateWalks_ = 0;
    bool delegatesHoles_ = false;
    std::atomic<bool> notifying_{false};
    std::atomic<bool> again_{false};
};

template <typename T>
bool sameFieldValue(const T& a, const T& b)
{
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return false;
}

} // namespace NUX::SYSTEM

// ---- instances compiled once, in fields.cpp

namespace NUX::MESH::EDITING {
class editMeshNode;
}

// Value types with a computed field as well (engineBase.h).
#define NUX_ENGINE_VALUE_TYPES(X)                                                                                     \
    X(unsigned char) X(char) X(bool) X(short) X(unsigned short) X(int) X(unsigned int) X(float) X(double)             \
    X(std::string)
// Further value types with a field only. The 32-bit "unsigned long" of the
// files is NUX::ulong32, the same type as unsigned int here.
#define NUX_FIELD_ONLY_VALUE_TYPES(X)                                                                                 \
    X(NUX::wstring) X(NUX::SYSTEM::flags<int>) X(std::int64_t) X(std::uint64_t) X(NUX::MESH::EDITING::editMeshNode*)

#define NUX_EXTERN_FIELD(T)                                                                                           \
    extern template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>;         \
    extern template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>;
NUX_ENGINE_VALUE_TYPES(NUX_EXTERN_FIELD)
NUX_FIELD_ONLY_VALUE_TYPES(NUX_EXTERN_FIELD)
#undef NUX_EXTERN_FIELD
