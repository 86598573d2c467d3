/*
 * Reduces a mesh to a wanted number of triangles by collapsing edges in CGAL, cheapest quadric
 * error first. Both entry points, for plain arrays and for editMesh, convert their input to a
 * surface mesh, hand it to run() and convert the result back. Exceptions from the library are
 * caught there, printed and turned into a false result.
 */
#include "engine_types/mesh/algo/decimation.h"

// CGAL's quadric policies copy default-constructed Eigen 4x4 matrices, which
// GCC reports as maybe uninitialised once inlined into this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "engine_types/mesh/algo/cgalSurfaceMesh.h"
#include "engine_types/system/callBack.h"

#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/GarlandHeckbert_plane_policies.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>

#include <cstdio>
#include <exception>

namespace NUX::MESH::ALGO::REMESHING {

namespace SMS = CGAL::Surface_mesh_simplification;
using namespace CGALBRIDGE;

namespace {

// Stops once the mesh holds at most the target number of faces.
struct faceCountStop {
    // Points to the mesh being collapsed, since the count must be read live; the mesh has to
    // outlive the collapse.
    const surfaceMesh* mesh;
    std::size_t target;
    template <typename F, typename Profile>
    bool operator()(const F&, const Profile&, std::size_t, std::size_t) const
    {
        // Collapsing an inner edge removes two triangles at once, so the result can end just under
        // the target: from 101 faces with a target of 100 it goes to 99.
        return mesh->number_of_faces() <= target;
    }
};

bool run(surfaceMesh& sm, ulong32 target, SYSTEM::callBack* progress)
{
    splitNonManifoldVertices(sm);
    if (sm.number_of_faces() > target) {
        SMS::GarlandHeckbert_plane_policies<surfaceMesh, kernel> policies(sm);
        SMS::edge_collapse(sm, faceCountStop{&sm, target},
                           CGAL::parameters::get_cost(policies.get_cost()).get_placement(policies.get_placement()));
    }
    splitNonManifoldVertices(sm);
    // Collapsed elements are only marked as removed until this call; it comes after the last split
    // and renumbers what is left without gaps.
    sm.collect_garbage();
    if (progress) progress->setValue(100.0f);
    return sm.number_of_faces() > 0;
}

} // namespace

bool qECollapse::decimate(const std::vector<point3f>& vertices, const std::vector<ulong32>& triangles,
                          ulong32 target, std::vector<point3f>& outVertices, std::vector<ulong32>& outTriangles,
                          SYSTEM::callBack* progress)
{
    // Cleared before the inputs are read, so the output vectors must not be the input vectors
    // themselves.
    outVertices.clear();
    outTriangles.clear();
    if (triangles.size() % 3 != 0) return false;
    try {
        editMesh m;
        m.vertexReserve(ulong32(vertices.size()));
        for (const point3f& p : vertices) m.addVertex(p);
        // A single triangle that addTriFace refuses fails the whole call, whereas one that only
        // the surface mesh refuses is left out.
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
            if (!m.addTriFace(triangles[t], triangles[t + 1], triangles[t + 2])) return false;
        surfaceMesh sm;
        toSurfaceMesh(m, sm);
        if (!run(sm, target, progress)) return false;
        std::vector<ulong32> index(sm.num_vertices(), 0);
        for (vertexIndex v : sm.vertices()) {
            index[std::size_t(v)] = ulong32(outVertices.size());
            outVertices.push_back(toPoint3f(sm.point(v)));
        }
        for (faceIndex f : sm.faces())
            for (vertexIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm)) outTriangles.push_back(index[std::size_t(v)]);
        return true;
    } catch (const std::exception& e) {
        std::printf("REMESHING::qECollapse::decimate: %s\n", e.what());
        outVertices.clear();
        outTriangles.clear();
        return false;
    }
}

bool decimate(editMesh& m, ulong32 target, SYSTEM::callBack* progress)
{
    try {
        surfaceMesh sm;
        // All work happens on a copy, and m is assigned only at the end, so an earlier return or
        // exception leaves it as it was.
        editMesh tri(m);
        tri.midpointTriangulate(false, false); // quads and polygons collapse as triangles
        toSurfaceMesh(tri, sm);
        if (sm.number_of_faces() == 0 || !run(sm, target, progress)) return false;
        editMesh out;
        // Reached even when the mesh already met the target: the caller's mesh is then still
        // replaced by its triangulated, compacted form.
        fromSurfaceMesh(sm, out);
        m = std::move(out);
        return true;
    } catch (const std::exception& e) {
        std::printf("REMESHING::decimate: %s\n", e.what());
        return false;
    }
}

bool decimate(EDITING::editMeshNode& node, ulong32 target, SYSTEM::callBack* progress)
{
    return decimate(*node.getEditMesh(), target, progress);
}

} // namespace NUX::MESH::ALGO::REMESHING
