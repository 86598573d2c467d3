// The one translation unit compiling the fields of renderFields.h.
#include "engine_types/scene/renderFields.h"

#include "engine_types/system/engineBaseImpl.h"
#include "engine_types/system/fieldBaseImpl.h"

// Defines for T the four instantiations that renderFields.h declares extern. The two lists must
// stay equal, or code using a field can fail to link.
#define NUX_RENDER_FIELD_INSTANCE(T)                                                                                  \
    template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>;                 \
    template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>;                   \
    template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::linkerBase>;                                             \
    template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::mtLinker>;
// Runs over the header's type list, so a type added there is both declared and compiled.
NUX_RENDER_FIELD_VALUE_TYPES(NUX_RENDER_FIELD_INSTANCE)
