// Fuzzes the obj mesh reader.
#include "tests/fuzz/meshReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A false return makes fuzzMeshReader check that the mesh is unchanged; true, its coordinates
    // and indices.
    return fuzzMeshReader(data, size, [](NUX::MESH::editMesh& mesh, const char* bytes, std::size_t n) {
        return NUX::MESH::FILES::readObjFromMemory(mesh, bytes, n);
    });
}
