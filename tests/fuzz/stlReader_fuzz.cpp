// Reads arbitrary bytes as a stl mesh; a mesh that was read must hold only
// in-range indices and finite coordinates, and a rejected one stays as it was.
#include "engine_types/mesh/meshFiles.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace NUX::MESH;
    editMesh mesh;
    mesh.addVertex({1, 2, 3});
    const editMesh before = mesh;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (!NUX::MESH::FILES::readStlFromMemory(mesh, bytes, size, (size & 1) != 0)) {
        if (!mesh.sameContent(before)) std::abort();
        return 0;
    }
    for (NUX::ulong32 v = 0; v < mesh.vn(); ++v)
        if (!std::isfinite(mesh.vPos(v).x) || !std::isfinite(mesh.vPos(v).y) || !std::isfinite(mesh.vPos(v).z))
            std::abort();
    for (NUX::ulong32 f = 0; f < mesh.fn(); ++f)
        for (NUX::ulong32 i = 0; i < mesh.fVNum(f); ++i)
            if (mesh.fV(f, i) >= mesh.vn()) std::abort();
    return 0;
}
