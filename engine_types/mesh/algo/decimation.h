// Decimation of triangle meshes by quadric-error edge collapse (CGAL
// behind the call): on plain vertex and triangle arrays (qECollapse) and on
// the engine's mesh.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::MESH::ALGO::REMESHING {

class qECollapse {
public:
    // Collapses edges of the triangle soup (three corner indices per
    // triangle into `vertices`) until at most `targetTriangles` remain or no
    // edge can go. The result is compact: unused input vertices are dropped.
    // False (outputs emptied) when there is no usable triangle, an index is
    // out of range, or the geometry library fails. Triangles that would make
    // the surface non-manifold are left out of the collapse and of the result.
    static bool decimate(const std::vector<point3f>& vertices, const std::vector<ulong32>& triangles,
                         ulong32 targetTriangles, std::vector<point3f>& outVertices,
                         std::vector<ulong32>& outTriangles, SYSTEM::callBack* progress = nullptr);
};

// Decimates the live faces (polygons split around their centroids) to at most
// `targetFaces` triangles. On success the mesh is replaced (compacted,
// adjacency current, flags and colours reset); on failure it is left as it
// was and the result is false.
bool decimate(editMesh& mesh, ulong32 targetFaces, SYSTEM::callBack* progress = nullptr);
bool decimate(EDITING::editMeshNode& node, ulong32 targetFaces, SYSTEM::callBack* progress = nullptr);

} // namespace NUX::MESH::ALGO::REMESHING
