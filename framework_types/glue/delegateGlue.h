// Delegate glue: the factories and forwarding stubs through which GUI events,
// field changes, conditions, animations, undo records and worker threads
// reach members of the program's classes.
//
// A binding is a factory plus a stub. The stub (a stubFunction) receives the
// object and the delegate's arguments and forwards to the member:
//   stubOf<&C::m>                   direct, or virtual when m is virtual: the
//                                   override of the object's dynamic type runs
//   emptyStub                       the widget is wired and does nothing
//   constantStub<&C::m, v>          calls m(v) in place of the event
//   baseMemberStub<D, &B::m>        the object is a D; m of its B part runs
//   currentStateStub<C>             reads C's application's current state
//   flagStub<C, &C::flag, v>        stores v into a one-byte flag member
// The factories build the delegate with the object and the stub. Heap
// delegates are owned by the sharedPointer the caller wraps them in at once
// (see hand-over helpers at the end); a binding never keeps its object alive,
// and the bound object must outlive whatever invokes the delegate.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/sharedPointer.h"

#include <cstdint>
#include <type_traits>

namespace NUX::GLUE {

using SYSTEM::argument;
using SYSTEM::delegate;
using SYSTEM::delegate1;
using SYSTEM::delegate2;
using SYSTEM::sharedPointer;
using SYSTEM::stubFunction;
using SYSTEM::INPUT::inputEventDelegate;

// The class a member pointer belongs to (const-qualified for const members).
template <auto Member>
using memberClass = typename SYSTEM::detail::memberTraits<decltype(Member)>::object;

// ---- stubs

inline void emptyStub(void*, argument, argument, argument, argument, argument) {}

template <auto Member, auto Value>
void constantStub(void* object, argument, argument, argument, argument, argument)
{
    (static_cast<memberClass<Member>*>(object)->*Member)(Value);
}

template <typename Derived, auto Member>
void baseMemberStub(void* object, argument a1, argument a2, argument a3, argument a4, argument a5)
{
    using base = memberClass<Member>;
    static_assert(std::is_base_of_v<std::remove_const_t<base>, Derived>, "the member must belong to a base of the object");
    base* part = static_cast<Derived*>(object);
    SYSTEM::stubOf<Member>(const_cast<std::remove_const_t<base>*>(part), a1, a2, a3, a4, a5);
}

// C has a member `application` (an applicationInterface*); the call reads the
// state manager's current state and changes nothing.
template <typename C>
void currentStateStub(void* object, argument, argument, argument, argument, argument)
{
    auto* self = static_cast<C*>(object);
    if (self->application != nullptr && self->application->stateManager != nullptr)
        (void)static_cast<std::uint32_t>(self->application->stateManager->currentState);
}

template <typename C, auto Flag, bool Value>
void flagStub(void* object, argument, argument, argument, argument, argument)
{
    static_cast<C*>(object)->*Flag = Value;
}

// ---- factories

// Fills the caller's input-event delegate (usually a local of the binding
// code) and returns its address; widgets keep copies.
template <auto Member>
inputEventDelegate* makeInputEventDelegate(inputEventDelegate& storage, memberClass<Member>* object)
{
    storage = inputEventDelegate(const_cast<std::remove_const_t<memberClass<Member>>*>(object), SYSTEM::stubOf<Member>);
    return &storage;
}
// The same with any stub (empty, constant, flag ...).
inline inputEventDelegate* makeInputEventDelegate(inputEventDelegate& storage, void* object, stubFunction stub)
{
    storage = inputEventDelegate(object, stub);
    return &storage;
}

template <auto Member>
delegate* makeDelegate(memberClass<Member>* object)
{
    return new delegate(const_cast<std::remove_const_t<memberClass<Member>>*>(object), SYSTEM::stubOf<Member>);
}
inline delegate* makeDelegate(void* object, stubFunction stub)
{
    return new delegate(object, stub);
}

template <auto Member, typename V = argument>
delegate1* makeDelegate1(memberClass<Member>* object, V value = V{})
{
    return new delegate1(const_cast<std::remove_const_t<memberClass<Member>>*>(object), SYSTEM::stubOf<Member>,
                         SYSTEM::toArgument(value));
}
template <typename V = argument>
delegate1* makeDelegate1(void* object, stubFunction stub, V value = V{})
{
    return new delegate1(object, stub, SYSTEM::toArgument(value));
}

template <auto Member, typename V1 = argument, typename V2 = argument>
delegate2* makeDelegate2(memberClass<Member>* object, V1 first = V1{}, V2 second = V2{})
{
    return new delegate2(const_cast<std::remove_const_t<memberClass<Member>>*>(object), SYSTEM::stubOf<Member>,
                         SYSTEM::toArgument(first), SYSTEM::toArgument(second));
}

// ---- hand-over

// Shared registration: wraps the raw delegate (count 1), lets `receiver` keep
// its own copy, then drops the temporary.
template <typename Receiver>
void handOver(delegate* raw, Receiver&& receiver)
{
    sharedPointer<delegate> temporary(raw);
    receiver(temporary);
}

// Member delegates: assigns the raw delegate to a delegate member (an
// evaluation delegate, a condition's first action, a render hook ...).
inline void assignDelegate(sharedPointer<delegate>& member, delegate* raw)
{
    member = sharedPointer<delegate>(raw);
}

} // namespace NUX::GLUE
