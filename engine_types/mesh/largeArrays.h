// Sizing and huge-page advice for the large arrays of a mesh and its readers
// (inside the mesh code only).
//
// Faulting in fresh memory 4 KiB at a time costs more than filling it (a
// mesh read in a fresh process spends most of its time there), and huge
// pages only cover whole 2 MiB-aligned stretches. The heap maps a large
// block by itself, its header first; given a block of whole huge pages the
// system places that mapping on a 2 MiB boundary. So a large array is
// given a capacity that makes its block exactly whole huge pages (a little
// more room than asked for: address space, not memory, until written), and
// is advised from its mapping's start.
#pragma once

#include <cstddef>

namespace NUX::MESH::detail {

// Arrays of at least this many bytes are sized and advised.
constexpr std::size_t largeArrayBytes = std::size_t(1) << 20;

// The capacity to reserve for at least n elements of elementSize bytes: n
// itself for a small array, else the most elements a block of whole huge
// pages holds beside the heap's header.
std::size_t largeCapacity(std::size_t n, std::size_t elementSize);

// Advises huge pages for an array at data with room for `capacity` bytes of
// which the first `used` are about to be written: from the 2 MiB boundary
// at its start or just before it (when only the heap's header lies
// between, that first huge page is made one at once: the header already
// holds a small page there), through the last whole huge page of `used`,
// and the page after it when `used` fills at least half of it (a huge page
// is resident whole).
void adviseLarge(const void* data, std::size_t used, std::size_t capacity);

} // namespace NUX::MESH::detail
