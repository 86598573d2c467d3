// Observable and computed fields over the math value types: points of int,
// float and double in two, three and four dimensions, 3x3 and 4x4 matrices,
// axis-aligned boxes and spheres of float and double. Their instances are
// compiled once, in mathFields.cpp; include this header instead of fieldBase.h
// alone when a field holds one of these types.
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"

#define NUX_MATH_VALUE_TYPES(X)                                                                                       \
    X(NUX::MATH::point2<int>) X(NUX::MATH::point2<float>) X(NUX::MATH::point2<double>)                              \
    X(NUX::MATH::point3<int>) X(NUX::MATH::point3<float>) X(NUX::MATH::point3<double>)                              \
    X(NUX::MATH::point4<int>) X(NUX::MATH::point4<float>) X(NUX::MATH::point4<double>)                              \
    X(NUX::MATH::matrix3<float>) X(NUX::MATH::matrix3<double>) X(NUX::MATH::matrix4<float>)                         \
    X(NUX::MATH::matrix4<double>) X(NUX::MATH::axisAlignedBox3<float>) X(NUX::MATH::axisAlignedBox3<double>)        \
    X(NUX::MATH::sphere3<float>) X(NUX::MATH::sphere3<double>)

#define NUX_EXTERN_MATH_FIELD(T)                                                                                      \
    extern template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>;         \
    extern template class NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>;           \
    extern template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::linkerBase>;                                      \
    extern template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::mtLinker>;
NUX_MATH_VALUE_TYPES(NUX_EXTERN_MATH_FIELD)
#undef NUX_EXTERN_MATH_FIELD
