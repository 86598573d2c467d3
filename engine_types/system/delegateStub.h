// Forwarding stubs generated from a member pointer: stubOf<&C::member> is a
// stubFunction that casts the object back to C and calls the member with as
// many delegate arguments as it takes (0 to 5), each converted from its
// pointer-sized slot. A virtual member is called through the object's dynamic
// type. Helpers toArgument/fromArgument convert values to and from slots.
#pragma once

#include "engine_types/system/delegate.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace NUX::SYSTEM {

template <typename P>
P fromArgument(argument value)
{
    using B = std::remove_cv_t<std::remove_reference_t<P>>;
    if constexpr (std::is_reference_v<P>)
        return *reinterpret_cast<B*>(value);
    else if constexpr (std::is_pointer_v<B>)
        return reinterpret_cast<B>(value);
    else if constexpr (std::is_same_v<B, bool>)
        return value != 0;
    else
        return static_cast<B>(value);
}

template <typename V>
argument toArgument(V value)
{
    if constexpr (std::is_pointer_v<V>)
        return reinterpret_cast<argument>(const_cast<void*>(static_cast<const volatile void*>(value)));
    else if constexpr (std::is_same_v<V, bool>)
        return value ? 1 : 0;
    else
        return static_cast<argument>(value);
}

namespace detail {

template <typename M>
struct memberTraits;

template <typename C, typename R, typename... P>
struct memberTraits<R (C::*)(P...)> {
    using object = C;
    using params = std::tuple<P...>;
};
template <typename C, typename R, typename... P>
struct memberTraits<R (C::*)(P...) const> {
    using object = const C;
    using params = std::tuple<P...>;
};
template <typename C, typename R, typename... P>
struct memberTraits<R (C::*)(P...) noexcept> : memberTraits<R (C::*)(P...)> {};
template <typename C, typename R, typename... P>
struct memberTraits<R (C::*)(P...) const noexcept> : memberTraits<R (C::*)(P...) const> {};

template <auto Member, std::size_t... I>
void callMember(void* object, const argument (&slots)[5], std::index_sequence<I...>)
{
    using traits = memberTraits<decltype(Member)>;
    auto* self = static_cast<typename traits::object*>(object);
    (self->*Member)(fromArgument<std::tuple_element_t<I, typename traits::params>>(slots[I])...);
}

template <auto Member>
void memberStub(void* object, argument a1, argument a2, argument a3, argument a4, argument a5)
{
    using traits = memberTraits<decltype(Member)>;
    constexpr std::size_t count = std::tuple_size_v<typename traits::params>;
    static_assert(count <= 5, "a delegate passes at most five arguments");
    const argument slots[5] = {a1, a2, a3, a4, a5};
    callMember<Member>(object, slots, std::make_index_sequence<count>{});
}

} // namespace detail

template <auto Member>
inline constexpr stubFunction stubOf = &detail::memberStub<Member>;

} // namespace NUX::SYSTEM
