// Delegates: the engine's callback objects. A delegate holds an object
// pointer and the address of a forwarding stub (and, in the bound kinds, the
// arguments to pass); invoking it calls the stub with the object first. Heap
// kinds travel in a sharedPointer<delegate>; the input-event kinds are copied
// by value into the widget or window that raises the event. A delegate owns
// nothing and never keeps its object alive.
#pragma once

#include "engine_types/system/sharedPointer.h"

#include <cstdint>

namespace NUX::SYSTEM {

// Every argument a delegate passes is pointer-sized.
using argument = std::uintptr_t;

// The stub receives the object and five argument slots; an invoke form with
// fewer arguments fills the remaining slots with 0. Its return value, if the
// member it forwards to has one, is not used.
using stubFunction = void (*)(void* object, argument a1, argument a2, argument a3, argument a4, argument a5);

class delegate {
public:
    delegate() = default;
    delegate(void* object, stubFunction function) : object_(object), function_(function) {}
    delegate(const delegate&) = default;
    delegate& operator=(const delegate&) = default;

    // Empties the delegate; invoking it afterwards does nothing.
    virtual void reset();
    // Compares the bound count, the object and the base function member only.
    virtual bool isEqual(const delegate& other) const;
    // The six invoke forms. Each does nothing when the object is null;
    // otherwise calls the stub with the object first.
    virtual void invoke(argument a1, argument a2, argument a3, argument a4, argument a5) const;
    virtual void invoke(argument a1, argument a2, argument a3, argument a4) const;
    virtual void invoke(argument a1, argument a2, argument a3) const;
    virtual void invoke(argument a1, argument a2) const;
    virtual void invoke(argument a1) const;
    virtual void invoke() const;
    virtual ~delegate() = default;

    void* getObject() const { return object_; }
    stubFunction getFunction() const { return function_; }
    std::int32_t getBoundCount() const { return boundCount_; }
    bool isEmpty() const { return object_ == nullptr; }

protected:
    delegate(void* object, std::int32_t boundCount) : object_(object), boundCount_(boundCount) {}

    void* object_ = nullptr;
    stubFunction function_ = nullptr;
    std::int32_t boundCount_ = 0;
};

// One bound argument: the form without caller arguments passes it.
class delegate1 : public delegate {
public:
    delegate1() : delegate(nullptr, 1) {}
    delegate1(void* object, stubFunction function, argument bound)
        : delegate(object, 1), function1_(function), bound_(bound) {}

    using delegate::invoke;
    using delegate::isEqual;
    void reset() override;
    void invoke(argument a1, argument a2, argument a3, argument a4, argument a5) const override;
    void invoke(argument a1, argument a2, argument a3, argument a4) const override;
    void invoke(argument a1, argument a2, argument a3) const override;
    void invoke(argument a1, argument a2) const override;
    void invoke(argument a1) const override;
    void invoke() const override;
    // Compares bound count, object, own function and bound argument.
    virtual bool isEqual(const delegate1& other) const;

    stubFunction getFunction1() const { return function1_; }
    argument getBound() const { return bound_; }

private:
    stubFunction function1_ = nullptr;
    argument bound_ = 0;
};

// Two bound arguments: the one-argument form passes the caller's argument and
// the second bound one; the form without caller arguments passes both.
class delegate2 : public delegate {
public:
    delegate2() : delegate(nullptr, 2) {}
    delegate2(void* object, stubFunction function, argument first, argument second)
        : delegate(object, 2), function2_(function), first_(first), second_(second) {}

    using delegate::invoke;
    using delegate::isEqual;
    void reset() override;
    void invoke(argument a1, argument a2, argument a3, argument a4, argument a5) const override;
    void invoke(argument a1, argument a2, argument a3, argument a4) const override;
    void invoke(argument a1, argument a2, argument a3) const override;
    void invoke(argument a1, argument a2) const override;
    void invoke(argument a1) const override;
    void invoke() const override;
    virtual bool isEqual(const delegate2& other) const;

    stubFunction getFunction2() const { return function2_; }
    argument getFirst() const { return first_; }
    argument getSecond() const { return second_; }

private:
    stubFunction function2_ = nullptr;
    argument first_ = 0;
    argument second_ = 0;
};

namespace INPUT {

// Shared body of the input-event delegate kinds. Its own object, function and
// bound argument sit beside the (null) base members, so the first invoke form,
// left to the base, does nothing.
class eventDelegateBase : public delegate {
public:
    eventDelegateBase() = default;
    eventDelegateBase(void* object, stubFunction function, argument bound = 0)
        : ownObject_(object), ownFunction_(function), bound_(bound) {}

    using delegate::invoke;
    using delegate::isEqual;
    void reset() override;
    void invoke(argument a1, argument a2, argument a3, argument a4) const override;
    void invoke(argument a1, argument a2, argument a3) const override;
    void invoke(argument a1, argument a2) const override;
    void invoke(argument a1) const override;
    void invoke() const override;
    // Compares own object, own function and bound argument.
    bool isEqualEvent(const eventDelegateBase& other) const;

    void* getOwnObject() const { return ownObject_; }
    stubFunction getOwnFunction() const { return ownFunction_; }
    argument getBound() const { return bound_; }

private:
    void* ownObject_ = nullptr;
    stubFunction ownFunction_ = nullptr;
    argument bound_ = 0;
};

// The event arrives as the caller's argument of the one-argument form.
class inputEventDelegate : public eventDelegateBase {
public:
    using eventDelegateBase::eventDelegateBase;
    using eventDelegateBase::isEqual;
    virtual bool isEqual(const inputEventDelegate& other) const { return isEqualEvent(other); }
};

class dropFileEventDelegate : public eventDelegateBase {
public:
    using eventDelegateBase::eventDelegateBase;
    using eventDelegateBase::isEqual;
    virtual bool isEqual(const dropFileEventDelegate& other) const { return isEqualEvent(other); }
};

class transformMouseEventDelegate : public eventDelegateBase {
public:
    using eventDelegateBase::eventDelegateBase;
    using eventDelegateBase::isEqual;
    virtual bool isEqual(const transformMouseEventDelegate& other) const { return isEqualEvent(other); }
};

} // namespace INPUT

} // namespace NUX::SYSTEM
