// The one translation unit compiling the fields of mathFields.h.
#include "engine_types/math/mathFields.h"

#include "engine_types/system/engineBaseImpl.h"
#include "engine_types/system/fieldBaseImpl.h"

// Defines fieldBase and engineField for one value type, each with both linkers. The list must
// match the extern declarations in mathFields.h, or a declared instance fails to link.
#define NUX_MATH_FIELD_INSTANCE(T)                                                                                    \
    template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>;                 \
    template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>;                   \
    template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::linkerBase>;                                             \
    template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::mtLinker>;
// Uses the header's own type list, so declarations and definitions cover the same types.
NUX_MATH_VALUE_TYPES(NUX_MATH_FIELD_INSTANCE)
