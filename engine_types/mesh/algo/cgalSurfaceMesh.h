// Adapter between the engine's editMesh and CGAL::Surface_mesh (Epick points).
// Only the algorithm sources in this folder include it, so CGAL's templates are
// compiled in this folder alone.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <vector>

namespace NUX::MESH::ALGO::CGALBRIDGE {

using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using point = kernel::Point_3;
using vector3 = kernel::Vector_3;
using surfaceMesh = CGAL::Surface_mesh<point>;
using vertexIndex = surfaceMesh::Vertex_index;
using faceIndex = surfaceMesh::Face_index;
using halfedgeIndex = surfaceMesh::Halfedge_index;

// Index maps of one conversion: surface-mesh vertex/face -> editMesh index.
struct conversionMap {
    std::vector<ulong32> vertexToEdit;
    std::vector<ulong32> faceToEdit;
    ulong32 skippedFaces = 0; // live faces CGAL refused (non-manifold or repeated corners)
};

inline point toPoint(const point3f& p) { return point(p.x, p.y, p.z); }
inline point3f toPoint3f(const point& p) { return point3f(float(p.x()), float(p.y()), float(p.z())); }

// Copies the live faces of `in` (polygons as polygons) and the vertices they
// use into `out`, which is cleared first. `faces`, when given, restricts the
// copy to those face indices. Faces that would break the surface mesh's
// manifold halfedge structure are skipped and counted.
void toSurfaceMesh(const editMesh& in, surfaceMesh& out, conversionMap* map = nullptr,
                   const std::vector<ulong32>* faces = nullptr);

// Gives each vertex whose faces form more than one umbrella one copy per
// further umbrella (the surface is cut there, nothing moves); returns the
// number of copies. Remeshing and decimation need vertex-manifold input and
// can pinch a vertex where two borders meet, so they call it before and after.
std::size_t splitNonManifoldVertices(surfaceMesh& mesh);

// Replaces the contents of `out` with `in` (removed elements skipped, order kept).
// Positions and faces only: normals, flags and channels start empty.
void fromSurfaceMesh(const surfaceMesh& in, editMesh& out);

} // namespace NUX::MESH::ALGO::CGALBRIDGE
