// Small meshes generated for the mesh tests.
#pragma once

#include "engine_types/mesh/editMesh.h"

namespace meshFixtures {

using NUX::ulong32;
using NUX::MESH::editMesh;
using NUX::MESH::point3f;

// Closed tetrahedron, outward faces.
inline editMesh tetrahedron()
{
    editMesh m;
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({0, 1, 0});
    m.addVertex({0, 0, 1});
    m.addTriFace(0, 2, 1);
    m.addTriFace(0, 1, 3);
    m.addTriFace(0, 3, 2);
    m.addTriFace(1, 2, 3);
    m.computeEVEF();
    return m;
}

// n x n quads split into 2 n^2 triangles on the z = 0 plane, spacing 1.
inline editMesh grid(ulong32 n, float step = 1.0f)
{
    editMesh m;
    for (ulong32 j = 0; j <= n; ++j)
        for (ulong32 i = 0; i <= n; ++i) m.addVertex({float(i) * step, float(j) * step, 0});
    auto id = [n](ulong32 i, ulong32 j) { return j * (n + 1) + i; };
    for (ulong32 j = 0; j < n; ++j)
        for (ulong32 i = 0; i < n; ++i) {
            m.addTriFace(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            m.addTriFace(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    m.computeEVEF();
    return m;
}

} // namespace meshFixtures
