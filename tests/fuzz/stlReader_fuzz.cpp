// Fuzzes the STL reader; the input's length picks whether vertices are merged.
#include "tests/fuzz/meshReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzMeshReader(data, size, [size](NUX::MESH::editMesh& mesh, const char* bytes, std::size_t n) {
        return NUX::MESH::FILES::readStlFromMemory(mesh, bytes, n, (size & 1) != 0);
    });
}
