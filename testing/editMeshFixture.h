// An engine mesh as an STL writer emits it: the live faces (polygons fanned
// from their first corner) over the vertices they use. Header-only, so that
// the fixture library itself does not link the engine.
#pragma once

#include "engine_types/mesh/editMesh.h"
#include "testing/fixtureMesh.h"

namespace NUX::fixtures {

inline fixtureMesh asWritten(const MESH::editMesh& m)
{
    fixtureMesh f;
    f.vertices.reserve(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v) f.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
    for (ulong32 i = 0; i < m.fn(); ++i) {
        if (m.isFaceDeleted(i)) continue;
        for (ulong32 k = 1; k + 1 < m.F2VNUM(i); ++k) f.faces.push_back({m.F2V(i, 0), m.F2V(i, k), m.F2V(i, k + 1)});
    }
    f.removeUnusedVertices();
    return f;
}

} // namespace NUX::fixtures
