// The binary models file (".orthotab"), read only: one case in a compact
// little-endian layout, fields back to back from offset 0:
//
//   magic            u32  0x00136093
//   upper mesh       u32 vertex count V, u32 triangle count T,
//                    V x (f32 x, y, z), T x (u32 a, b, c; indices from 0)
//   lower mesh       the same
//   seven texts      each u32 byte count n and n bytes of UTF-8, no
//                    terminator: case name, surgery, doctor, patient name,
//                    address, city, country
//   two matrices     upper, then lower virtual-base matrix, 16 x f32 each in
//                    the order fM00, fM01, ..., fM33
//
// The file is at least 1024 bytes long (bytes after the matrices are
// ignored). Every count is checked against the bytes left, in 64-bit
// arithmetic, before anything is reserved; a triangle index must be below
// its mesh's vertex count. The meshes are moved by orthoTabPlacement().
#pragma once

#include "engine_types/math/matrix.h"

#include <cstddef>
#include <cstdint>

class modelSet;
namespace NUX::SYSTEM {
class callBack;
}

namespace ORTHOTAB {
inline constexpr std::uint32_t magic = 0x00136093u;
inline constexpr std::size_t minimumSize = 1024;
} // namespace ORTHOTAB

// The fixed placement applied to both meshes after reading.
const NUX::MATH::matrix4<float>& orthoTabPlacement();

// Reads both meshes from data (size bytes) starting at position, which is
// advanced past them; the meshes of set are replaced, and set's local-origo
// flag is set. False on a count, index or size that does not fit; the
// meshes may then hold part of the data (the caller resets the case).
bool readBinaryMeshes(modelSet& set, const unsigned char* data, std::size_t size, std::uint64_t& position,
                      NUX::SYSTEM::callBack* progress);
