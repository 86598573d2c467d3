// Observable fields over the value types the scene graph and the render
// states keep (colours, points, matrices). Their instances are compiled once,
// in renderFields.cpp; include this header instead of fieldBase.h alone.
#pragma once

#include "engine_types/math/mathFields.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/scene/color.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"

// The point and matrix fields come from mathFields.h.
#define NUX_RENDER_FIELD_VALUE_TYPES(X) X(NUX::CORE::color)

#define NUX_EXTERN_RENDER_FIELD(T)                                                                                    \
    extern template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>;         \
    extern template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>;           \
    extern template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::linkerBase>;                                      \
    extern template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::mtLinker>;
NUX_RENDER_FIELD_VALUE_TYPES(NUX_EXTERN_RENDER_FIELD)
#undef NUX_EXTERN_RENDER_FIELD

namespace NUX::RENDERING {
using fieldColor = SYSTEM::fieldBase<CORE::color>;
using fieldPoint3f = SYSTEM::fieldBase<MATH::point3<float>>;
using fieldMatrix4f = SYSTEM::fieldBase<MATH::matrix4<float>>;
using fieldBool = SYSTEM::fieldBase<bool>;
using fieldFloat = SYSTEM::fieldBase<float>;
using fieldInt = SYSTEM::fieldBase<int>;
} // namespace NUX::RENDERING
