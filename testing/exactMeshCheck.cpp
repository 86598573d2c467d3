/*
 * Measures mesh defects without tolerances: vertices merge only at equal coordinates, and
 * collinearity and crossings are decided by CGAL's exact predicates. exactCheck welds first, then
 * takes the edge, border and component counts from meshAudit and the crossings from
 * crossingFacePairs, all on the welded mesh. borderLoopPositions welds for itself and returns the
 * open borders as point loops, the form in which farthestFromLoop takes the loop it measures
 * points against.
 */
#include "testing/exactMeshCheck.h"

#include "testing/meshAudit.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <limits>
#include <iterator>
#include <map>
#include <tuple>
#include <vector>

namespace NUX::fixtures {

namespace {

using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using point = kernel::Point_3;
namespace PMP = CGAL::Polygon_mesh_processing;

// Widening float to double is exact, so the predicates judge the very coordinates the mesh stores.
point at(const fixtureMesh& m, std::uint32_t i)
{
    const auto& v = m.vertices[i];
    return point(v.x, v.y, v.z);
}

// Repeated corners are settled by index; the collinear test also catches distinct vertices that
// coincide or lie on one line. A sliver with any area at all, however thin, is not counted.
bool zeroArea(const fixtureMesh& m, const std::array<std::uint32_t, 3>& t)
{
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return true;
    return CGAL::collinear(at(m, t[0]), at(m, t[1]), at(m, t[2]));
}

} // namespace

std::ostream& operator<<(std::ostream& o, const exactMeshReport& r)
{
    return o << "faces " << r.faces << " coincident " << r.coincidentVertices << " zeroArea " << r.zeroAreaFaces
             << " crossingPairs " << r.crossingPairs << " border " << r.borderEdges << " (" << r.borderLoops << " loops)" << " nonManifoldEdges "
             << r.nonManifoldEdges << " nonManifoldVertices " << r.nonManifoldVertices << " misoriented "
             << r.misorientedEdges << " components " << r.components << " volume " << r.volume;
}

// Vertices are renumbered by first appearance: positions A, B, A give remap 0, 1, 0 and a merged
// count of 1. Faces keep their number and order, even when welding leaves them with repeated
// corners, so the copied labels still match.
fixtureMesh weldCoincident(const fixtureMesh& mesh, std::size_t* merged)
{
    fixtureMesh out;
    out.labels = mesh.labels;
    std::map<std::tuple<float, float, float>, std::uint32_t> index;
    std::vector<std::uint32_t> remap(mesh.vertices.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto& v = mesh.vertices[i];
        const auto [it, fresh] =
            index.emplace(std::make_tuple(v.x, v.y, v.z), static_cast<std::uint32_t>(out.vertices.size()));
        if (fresh) out.vertices.push_back(v);
        else ++count;
        remap[i] = it->second;
    }
    out.faces.reserve(mesh.faces.size());
    for (const auto& t : mesh.faces) out.faces.push_back({remap[t[0]], remap[t[1]], remap[t[2]]});
    if (merged) *merged = count;
    return out;
}

// Neighbours are recognised by shared indices, not positions: across an unwelded seam they touch
// without a common corner and count as crossing. exactCheck therefore passes the welded mesh.
std::size_t crossingFacePairs(const fixtureMesh& mesh)
{
    // Zero-area faces are counted apart; CGAL reports them only against themselves.
    std::vector<point> points;
    points.reserve(mesh.vertices.size());
    for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) points.push_back(at(mesh, i));
    std::vector<std::array<std::size_t, 3>> polygons;
    polygons.reserve(mesh.faces.size());
    for (const auto& t : mesh.faces)
        if (!zeroArea(mesh, t)) polygons.push_back({t[0], t[1], t[2]});
    if (polygons.empty()) return 0;
    // Non-manifold edges and vertices are split by duplicating their vertices,
    // so faces that only touched there no longer share a corner and any
    // contact between them counts as a crossing.
    PMP::orient_polygon_soup(points, polygons);
    CGAL::Surface_mesh<point> sm;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, sm);
    std::vector<std::pair<CGAL::Surface_mesh<point>::Face_index, CGAL::Surface_mesh<point>::Face_index>> pairs;
    PMP::self_intersections(sm, std::back_inserter(pairs));
    std::size_t n = 0;
    // Counts pairs, not faces: one face that cuts three others adds three.
    for (const auto& [a, b] : pairs) n += a != b ? 1 : 0;
    return n;
}

exactMeshReport exactCheck(const fixtureMesh& mesh, bool countCrossings)
{
    exactMeshReport r;
    fixtureMesh welded = weldCoincident(mesh, &r.coincidentVertices);
    r.faces = welded.faces.size();
    for (const auto& t : welded.faces) r.zeroAreaFaces += zeroArea(welded, t) ? 1 : 0;
    const meshAudit a = meshAudit::of(welded);
    r.borderEdges = a.borderEdges;
    r.borderLoops = a.borderLoops;
    r.nonManifoldEdges = a.nonManifoldEdges;
    r.nonManifoldVertices = a.nonManifoldVertices;
    r.misorientedEdges = a.misorientedEdges;
    r.components = a.components;
    r.volume = a.signedVolume;
    if (countCrossings) r.crossingPairs = crossingFacePairs(welded);
    return r;
}

std::vector<std::vector<vec3f>> borderLoopPositions(const fixtureMesh& mesh)
{
    const fixtureMesh welded = weldCoincident(mesh);
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (const auto& t : welded.faces)
        for (int i = 0; i < 3; ++i) ++directed[{t[std::size_t(i)], t[std::size_t((i + 1) % 3)]}];
    std::multimap<std::uint32_t, std::uint32_t> next;
    // A border edge is used once and never in the opposite direction. Faces (0, 1, 2) and (0, 2,
    // 3) cancel 0-2 against 2-0 and leave the loop 0, 1, 2, 3. A face with corners a, a, b cancels
    // itself out. The multimap is needed because a vertex where borders touch has several outgoing
    // edges.
    for (const auto& [e, n] : directed)
        if (n == 1 && directed.find({e.second, e.first}) == directed.end()) next.emplace(e.first, e.second);
    std::vector<std::vector<vec3f>> loops;
    while (!next.empty()) {
        auto it = next.begin();
        const std::uint32_t start = it->first;
        std::vector<vec3f> loop;
        std::uint32_t at = start;
        while (it != next.end()) {
            loop.push_back(welded.vertices[at]);
            at = it->second;
            // Erasing each edge as it is walked guarantees an end; at must be read first, since
            // erase invalidates it. A chain that runs out before returning to start is still
            // stored as a loop.
            next.erase(it);
            if (at == start) break;
            it = next.find(at);
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

// One-sided: the largest distance from a point to the closed polyline, whose last point joins the
// first. Parts of the loop far from all points go unnoticed unless the roles are swapped. No
// points give 0, an empty loop infinity.
double farthestFromLoop(const std::vector<vec3f>& points, const std::vector<vec3f>& loop)
{
    if (loop.empty()) return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (const vec3f& pf : points) {
        const vec3 p = pf.toDouble();
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const vec3 a = loop[i].toDouble(), b = loop[(i + 1) % loop.size()].toDouble();
            const vec3 ab = b - a;
            const double l = dot(ab, ab);
            // Clamping keeps the foot point on the segment: for a = (0, 0, 0), b = (2, 0, 0), p =
            // (3, 1, 0), t = 1.5 becomes 1 and the distance is sqrt(2). Coinciding ends give l = 0
            // and are treated as a point.
            const double t = l > 0 ? std::clamp(dot(p - a, ab) / l, 0.0, 1.0) : 0.0;
            best = std::min(best, length(a + ab * t - p));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

} // namespace NUX::fixtures
