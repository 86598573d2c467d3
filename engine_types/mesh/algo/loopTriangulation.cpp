#include "engine_types/mesh/algo/loopTriangulation.h"

#include "engine_types/mesh/algo/cgalSurfaceMesh.h"
#include "engine_types/mesh/algo/discRemeshing.h"

#include <CGAL/Polygon_mesh_processing/fair.h>
#include <CGAL/Polygon_mesh_processing/refine.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>

namespace NUX::MESH::ALGO::CGALBRIDGE {

void remeshDiscKeepingBorder(surfaceMesh& sm, double target, const std::vector<char>& fixedVertex)
{
    auto fixedEdge = sm.add_property_map<surfaceMesh::Edge_index, bool>("e:fixed", false).first;
    auto fixedPoint = sm.add_property_map<vertexIndex, bool>("v:fixed", false).first;
    for (auto e : sm.edges()) fixedEdge[e] = sm.is_border(e);
    for (auto v : sm.vertices()) fixedPoint[v] = std::size_t(v) < fixedVertex.size() && fixedVertex[std::size_t(v)];
    CGAL::Polygon_mesh_processing::isotropic_remeshing(sm.faces(), target, sm,
                                                       CGAL::parameters::number_of_iterations(3)
                                                           .protect_constraints(true)
                                                           .edge_is_constrained_map(fixedEdge)
                                                           .vertex_is_constrained_map(fixedPoint));
    sm.remove_property_map(fixedEdge);
    sm.remove_property_map(fixedPoint);
}

} // namespace NUX::MESH::ALGO::CGALBRIDGE

namespace NUX::MESH::ALGO::HOLEFILLING {

namespace PMP = CGAL::Polygon_mesh_processing;
using namespace CGALBRIDGE;

bool loopSurface(const std::vector<point3f>& loop, const loopSurfaceParams& params, editMesh& out)
{
    out.clear();
    const std::size_t n = loop.size();
    if (n < 3) return false;
    std::vector<point> polyline;
    polyline.reserve(n);
    for (const point3f& p : loop) polyline.push_back(toPoint(p));
    std::vector<CGAL::Triple<int, int, int>> triangles;
    try {
        PMP::triangulate_hole_polyline(polyline, std::back_inserter(triangles));
    } catch (const std::exception&) {
        return false;
    }
    if (triangles.size() != n - 2) return false;
    surfaceMesh sm;
    std::vector<vertexIndex> corner(n);
    for (std::size_t i = 0; i < n; ++i) corner[i] = sm.add_vertex(polyline[i]);
    for (const auto& t : triangles) {
        // Corners in ascending loop order walk the loop forward.
        std::array<int, 3> c{t.first, t.second, t.third};
        std::sort(c.begin(), c.end());
        if (c[0] < 0 || std::size_t(c[2]) >= n || c[0] == c[1] || c[1] == c[2]) return false;
        if (sm.add_face(corner[std::size_t(c[0])], corner[std::size_t(c[1])], corner[std::size_t(c[2])]) ==
            surfaceMesh::null_face())
            return false;
    }
    try {
        if (params.refine && n > 3) {
            std::vector<faceIndex> patch(sm.faces().begin(), sm.faces().end()), newFaces;
            std::vector<vertexIndex> newVertices;
            PMP::refine(sm, patch, std::back_inserter(newFaces), std::back_inserter(newVertices),
                        CGAL::parameters::density_control_factor(params.densityControlFactor));
            if (params.fair && !newVertices.empty() && !PMP::fair(sm, newVertices)) return false;
        }
        if (params.remesh && n > 3) {
            // The loop's edges and points stay; the target keeps every loop
            // edge within the 4/3 of it the remesher needs for edges it may
            // not split.
            double sum = 0, longest = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double l = std::sqrt(CGAL::squared_distance(polyline[i], polyline[(i + 1) % n]));
                sum += l;
                longest = std::max(longest, l);
            }
            const double target = std::max(sum / double(n), 0.76 * longest);
            std::vector<char> fixedVertex(sm.num_vertices(), 0);
            for (std::size_t i = 0; i < n; ++i) fixedVertex[std::size_t(corner[i])] = 1;
            CGALBRIDGE::remeshDiscKeepingBorder(sm, target, fixedVertex);
            sm.collect_garbage();
        }
    } catch (const std::exception&) {
        return false;
    }
    // The loop's points come first, in order (the remesher keeps them, and
    // collecting garbage keeps the order of what is left).
    for (std::size_t i = 0; i < n; ++i)
        if (sm.point(vertexIndex(ulong32(i))) != polyline[i]) return false;
    for (faceIndex f : sm.faces()) {
        std::array<point, 3> c;
        int k = 0;
        for (vertexIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm)) {
            if (k == 3) return false;
            c[std::size_t(k++)] = toPoint(toPoint3f(sm.point(v)));
        }
        if (k != 3 || CGAL::collinear(c[0], c[1], c[2])) return false;
    }
    fromSurfaceMesh(sm, out);
    return true;
}

} // namespace NUX::MESH::ALGO::HOLEFILLING
