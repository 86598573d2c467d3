// The one translation unit that compiles the observable and computed fields
// for every value type the engine offers.
#include "engine_types/system/engineBaseImpl.h"
#include "engine_types/system/fieldBaseImpl.h"
#include "engine_types/system/flags.h"

// Compiles each value type twice, once per linker. These definitions match the extern declarations
// in fieldBase.h, which expand the same lists, so a type added to a list there gets both its
// declaration and its code. A type may appear only once across the lists, since a second explicit
// instantiation is an error.
#define NUX_FIELD_INSTANCE(T)                                                                                         \
    template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>;                 \
    template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>;
// Computed fields also come in a plain and a thread-safe kind, but take no link type argument.
#define NUX_ENGINE_INSTANCE(T)                                                                                        \
    template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::linkerBase>;                                             \
    template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::mtLinker>;

// The ten types of the first list get a field and a computed field, the five of the second a field
// only: 30 fieldBase classes and 20 engineField classes.
NUX_ENGINE_VALUE_TYPES(NUX_FIELD_INSTANCE)
NUX_FIELD_ONLY_VALUE_TYPES(NUX_FIELD_INSTANCE)
NUX_ENGINE_VALUE_TYPES(NUX_ENGINE_INSTANCE)

#define NUX_CONDITION_INSTANCE(T)                                                                                     \
    template class NUX::SYSTEM::engineCondition::valueConditionBase<                                                \
        NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>>;                           \
    template class NUX::SYSTEM::engineCondition::valueConditionBase<                                                \
        NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>>;                             \
    template class NUX::SYSTEM::engineCondition::condition<                                                         \
        NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>>;                           \
    template class NUX::SYSTEM::engineCondition::condition<                                                         \
        NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>>;
NUX_CONDITION_VALUE_TYPES(NUX_CONDITION_INSTANCE)

// The math value types get theirs in math/mathFields.cpp.
