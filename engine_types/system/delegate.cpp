/*
 * Turns a call with zero to five arguments into one call of a stub that takes the object and five
 * slots. The bound and event kinds keep their stub in a member of their own, and their invoke
 * overrides test and call that member instead of the base one. The number of caller arguments
 * decides whether stored values are used: they fill slots the caller left open, and caller values
 * take precedence. A missing object or stub turns the call into a no-op, and reset() brings about
 * that state.
 */
#include "engine_types/system/delegate.h"

namespace NUX::SYSTEM {

// boundCount_ is left alone because it belongs to the kind, not the target: a reset delegate1
// still counts 1 and so does not equal an empty plain delegate.
void delegate::reset()
{
    object_ = nullptr;
    function_ = nullptr;
}

bool delegate::isEqual(const delegate& other) const
{
    return boundCount_ == other.boundCount_ && object_ == other.object_ && function_ == other.function_;
}

// A delegate whose object is set but whose function is not (a half-filled
// one) is treated as empty too: calling through null would crash.
void delegate::invoke(argument a1, argument a2, argument a3, argument a4, argument a5) const
{
    if (object_ != nullptr && function_ != nullptr)
        function_(object_, a1, a2, a3, a4, a5);
}
void delegate::invoke(argument a1, argument a2, argument a3, argument a4) const
{
    if (object_ != nullptr && function_ != nullptr)
        function_(object_, a1, a2, a3, a4, 0);
}
void delegate::invoke(argument a1, argument a2, argument a3) const
{
    if (object_ != nullptr && function_ != nullptr)
        function_(object_, a1, a2, a3, 0, 0);
}
void delegate::invoke(argument a1, argument a2) const
{
    if (object_ != nullptr && function_ != nullptr)
        function_(object_, a1, a2, 0, 0, 0);
}
void delegate::invoke(argument a1) const
{
    if (object_ != nullptr && function_ != nullptr)
        function_(object_, a1, 0, 0, 0, 0);
}
void delegate::invoke() const
{
    if (object_ != nullptr && function_ != nullptr)
        function_(object_, 0, 0, 0, 0, 0);
}

// ---- delegate1

void delegate1::reset()
{
    // Clears object_, which the invoke forms test first; the own members follow, so that a reset
    // delegate1 equals a default-constructed one.
    delegate::reset();
    function1_ = nullptr;
    bound_ = 0;
}

void delegate1::invoke(argument a1, argument a2, argument a3, argument a4, argument a5) const
{
    if (object_ != nullptr && function1_ != nullptr)
        function1_(object_, a1, a2, a3, a4, a5);
}
void delegate1::invoke(argument a1, argument a2, argument a3, argument a4) const
{
    if (object_ != nullptr && function1_ != nullptr)
        function1_(object_, a1, a2, a3, a4, 0);
}
void delegate1::invoke(argument a1, argument a2, argument a3) const
{
    if (object_ != nullptr && function1_ != nullptr)
        function1_(object_, a1, a2, a3, 0, 0);
}
void delegate1::invoke(argument a1, argument a2) const
{
    if (object_ != nullptr && function1_ != nullptr)
        function1_(object_, a1, a2, 0, 0, 0);
}
// The caller's argument takes the first slot, so bound_ is not passed: with bound_ 7, invoke(9)
// sends 9, 0, 0, 0, 0 and invoke() sends 7, 0, 0, 0, 0.
void delegate1::invoke(argument a1) const
{
    if (object_ != nullptr && function1_ != nullptr)
        function1_(object_, a1, 0, 0, 0, 0);
}
void delegate1::invoke() const
{
    if (object_ != nullptr && function1_ != nullptr)
        function1_(object_, bound_, 0, 0, 0, 0);
}

// This is an overload, not an override: it is chosen when both sides are statically delegate1.
// function_ stays null in this kind, so the stub has to be compared through function1_.
bool delegate1::isEqual(const delegate1& other) const
{
    return boundCount_ == other.boundCount_ && object_ == other.object_ && function1_ == other.function1_ &&
           bound_ == other.bound_;
}

// ---- delegate2

void delegate2::reset()
{
    delegate::reset();
    function2_ = nullptr;
    first_ = 0;
    second_ = 0;
}

void delegate2::invoke(argument a1, argument a2, argument a3, argument a4, argument a5) const
{
    if (object_ != nullptr && function2_ != nullptr)
        function2_(object_, a1, a2, a3, a4, a5);
}
void delegate2::invoke(argument a1, argument a2, argument a3, argument a4) const
{
    if (object_ != nullptr && function2_ != nullptr)
        function2_(object_, a1, a2, a3, a4, 0);
}
void delegate2::invoke(argument a1, argument a2, argument a3) const
{
    if (object_ != nullptr && function2_ != nullptr)
        function2_(object_, a1, a2, a3, 0, 0);
}
void delegate2::invoke(argument a1, argument a2) const
{
    if (object_ != nullptr && function2_ != nullptr)
        function2_(object_, a1, a2, 0, 0, 0);
}
// The caller's value replaces first_ while second_ still goes out: with 7 and 8 bound, invoke(9)
// sends 9, 8, invoke() sends 7, 8, and invoke(9, 10) sends 9, 10; the other slots are 0.
void delegate2::invoke(argument a1) const
{
    if (object_ != nullptr && function2_ != nullptr)
        function2_(object_, a1, second_, 0, 0, 0);
}
void delegate2::invoke() const
{
    if (object_ != nullptr && function2_ != nullptr)
        function2_(object_, first_, second_, 0, 0, 0);
}

bool delegate2::isEqual(const delegate2& other) const
{
    return boundCount_ == other.boundCount_ && object_ == other.object_ && function2_ == other.function2_ &&
           first_ == other.first_ && second_ == other.second_;
}

// ---- input-event kinds

namespace INPUT {

// The base object_ and function_ need no clearing, since no constructor of this kind sets them.
void eventDelegateBase::reset()
{
    ownObject_ = nullptr;
    ownFunction_ = nullptr;
    bound_ = 0;
}

void eventDelegateBase::invoke(argument a1, argument a2, argument a3, argument a4) const
{
    if (ownObject_ != nullptr && ownFunction_ != nullptr)
        ownFunction_(ownObject_, a1, a2, a3, a4, 0);
}
void eventDelegateBase::invoke(argument a1, argument a2, argument a3) const
{
    if (ownObject_ != nullptr && ownFunction_ != nullptr)
        ownFunction_(ownObject_, a1, a2, a3, 0, 0);
}
void eventDelegateBase::invoke(argument a1, argument a2) const
{
    if (ownObject_ != nullptr && ownFunction_ != nullptr)
        ownFunction_(ownObject_, a1, a2, 0, 0, 0);
}
void eventDelegateBase::invoke(argument a1) const
{
    if (ownObject_ != nullptr && ownFunction_ != nullptr)
        ownFunction_(ownObject_, a1, 0, 0, 0, 0);
}
void eventDelegateBase::invoke() const
{
    if (ownObject_ != nullptr && ownFunction_ != nullptr)
        ownFunction_(ownObject_, bound_, 0, 0, 0, 0);
}

// boundCount_ is left out because it is 0 for the event kinds; their isEqual overloads for their
// own type forward here.
bool eventDelegateBase::isEqualEvent(const eventDelegateBase& other) const
{
    return ownObject_ == other.ownObject_ && ownFunction_ == other.ownFunction_ && bound_ == other.bound_;
}

} // namespace INPUT

} // namespace NUX::SYSTEM
