// Shared body of the mesh-reader fuzz targets: reads arbitrary bytes with one
// reader; a mesh that was read must hold only in-range indices and finite
// coordinates, and a rejected one stays as it was.
#pragma once

#include "engine_types/mesh/meshFiles.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

template <typename Reader>
int fuzzMeshReader(const std::uint8_t* data, std::size_t size, Reader read)
{
    using namespace NUX::MESH;
    editMesh mesh;
    mesh.addVertex({1, 2, 3});
    const editMesh before = mesh;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (!read(mesh, bytes, size)) {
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
