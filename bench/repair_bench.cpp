// Repair of a 200k-triangle scan that carries every scanner defect: the mesh
// check (fins, flipped patches, small pieces, non-manifold vertices,
// self-intersecting folds, holes below 10 edges, zero-area relaxation)
// against the same steps in bare CGAL on a polygon soup (repair,
// orientation, mesh building, small components, non-manifold vertices, the
// crossing faces and their ring replaced by faired patches, hole
// triangulation).
#include "benchRatio.h"
#include "cadengine/checkFunctor.h"
#include "testing/exactMeshCheck.h"
#include "testing/meshAudit.h"
#include "testing/scannerDefects.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/manifoldness.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include <cstdio>
#include <iterator>
#include <set>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SM = CGAL::Surface_mesh<K::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// Made once and handed out as const, so both benchmarks repair exactly the same input and each has
// to copy it before changing anything.
const NUX::fixtures::scannerDefectScan& scan()
{
    static const NUX::fixtures::scannerDefectScan s = [] {
        NUX::fixtures::scannerDefectsParams p;
        p.seed = 21;
        p.targetTriangles = 215000; // about 200k once the holes are cut
        p.largeHolesFirst = true;
        auto out = NUX::fixtures::scannerDefectsScan(p);
        std::printf("defective scan: %zu triangles, %zu holes, %zu fins, %zu flipped faces\n", out.mesh.faces.size(),
                    out.truth.holes.size(), out.truth.finFaces, out.truth.flippedFaces);
        return out;
    }();
    return s;
}

void BM_repair_ours(benchmark::State& state)
{
    for (auto _ : state) {
        // The check changes the mesh in place, so each iteration builds a new one from the scan
        // with the clock stopped.
        state.PauseTiming();
        NUX::MESH::EDITING::editMeshNode node;
        NUX::MESH::editMesh& m = *node.getEditMesh();
        // Vertices go in first and in the scan's order, so the corner indices of its faces can be
        // used as they are.
        for (const auto& v : scan().mesh.vertices) m.addVertex({v.x, v.y, v.z});
        for (const auto& t : scan().mesh.faces) m.addTriFace(t[0], t[1], t[2]);
        state.ResumeTiming();
        NUX::CADENGINE::checkFunctor check;
        // The same piece size is passed to keep_large_connected_components in the bare run, so
        // both sides work with one threshold.
        check.minComponentFaces = NUX::ulong32(scan().truth.minPieceFaces);
        NUX::CADENGINE::checkReport report;
        benchmark::DoNotOptimize(check(node, report));
        state.PauseTiming();
        if (!report.clean) state.SkipWithError("repair left defects");
        // The result judged exactly, as an STL reader would see it, and every
        // hole either closed or still open and counted.
        NUX::fixtures::fixtureMesh out;
        // All vertices are copied, even those no face uses any more, so that the indices from F2V
        // stay valid in the copy. Only the deleted faces are left out.
        for (NUX::ulong32 v = 0; v < m.vn(); ++v) out.vertices.emplace_back(m.vPos(v).x, m.vPos(v).y, m.vPos(v).z);
        for (NUX::ulong32 f = 0; f < m.fn(); ++f)
            if (!m.isFaceDeleted(f)) out.faces.push_back({m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)});
        const NUX::fixtures::exactMeshReport exact = NUX::fixtures::exactCheck(out);
        const NUX::fixtures::meshAudit audit = NUX::fixtures::meshAudit::of(out);
        // The counters are overwritten in each iteration, so the last one's values are reported.
        // main looks up three of them by these names.
        state.counters["nonManifoldEdges"] = double(exact.nonManifoldEdges);
        state.counters["crossingPairs"] = double(exact.crossingPairs);
        state.counters["misorientedEdges"] = double(exact.misorientedEdges);
        state.counters["holesFilled"] = double(report.filledHoles);
        state.counters["holesOpen"] = double(audit.borderLoops);
        if (exact.nonManifoldEdges + exact.crossingPairs + exact.misorientedEdges > 0)
            state.SkipWithError("the exact check finds defects");
        // The check's own count of open holes is compared with the border loops found
        // independently in the result. If 4 loops are left and 3 are reported, the run fails.
        if (report.openHoles != audit.borderLoops) state.SkipWithError("an open hole is not reported");
        // The clock has to run again before the loop comes round, because the next iteration
        // begins by pausing it.
        state.ResumeTiming();
    }
}

void BM_repair_bare(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<K::Point_3> points;
        std::vector<std::vector<std::size_t>> polygons;
        for (const auto& v : scan().mesh.vertices) points.emplace_back(v.x, v.y, v.z);
        for (const auto& t : scan().mesh.faces) polygons.push_back({t[0], t[1], t[2]});
        state.ResumeTiming();
        // The order matters: merging duplicate points lets neighbouring triangles share corners,
        // orientation then makes the shared edges agree, and only such a soup can be turned into a
        // halfedge mesh.
        PMP::repair_polygon_soup(points, polygons);
        PMP::orient_polygon_soup(points, polygons);
        SM sm;
        PMP::polygon_soup_to_polygon_mesh(points, polygons, sm);
        PMP::keep_large_connected_components(sm, scan().truth.minPieceFaces);
        PMP::duplicate_non_manifold_vertices(sm);
        // Folds: every face with a corner on a crossing face makes way for a
        // faired patch over the hole it leaves.
        std::vector<std::pair<SM::Face_index, SM::Face_index>> pairs;
        // Yields pairs of faces, so a face that crosses several others turns up several times; the
        // sets below collapse the repeats.
        PMP::self_intersections(sm, std::back_inserter(pairs));
        std::set<SM::Vertex_index> corners;
        // Two crossing faces with no common vertex contribute six corners, while two that share
        // one contribute five.
        for (const auto& [a, b] : pairs)
            for (auto f : {a, b})
                for (auto v : CGAL::vertices_around_face(sm.halfedge(f), sm)) corners.insert(v);
        // A set, because a face is reached once from each of its marked corners, yet may be
        // removed only once.
        std::set<SM::Face_index> region;
        // The walk around a vertex on a border also yields the null face, which must not get into
        // the region.
        for (auto v : corners)
            for (auto f : CGAL::faces_around_target(sm.halfedge(v), sm))
                if (f != SM::null_face()) region.insert(f);
        // Removal waits until the region is complete, since the walks around the vertices above
        // need the connectivity that it takes apart.
        for (auto f : region) CGAL::Euler::remove_face(sm.halfedge(f), sm);
        std::vector<SM::Halfedge_index> foldHoles;
        PMP::extract_boundary_cycles(sm, std::back_inserter(foldHoles));
        for (auto h : foldHoles) {
            // The fold's holes, not the scan's border (the folds lie well inside it).
            bool ours = false;
            std::size_t n = 0;
            for (auto g : CGAL::halfedges_around_face(h, sm)) {
                ours = ours || corners.count(sm.target(g)) != 0;
                ++n;
            }
            if (ours && n < 500)
                PMP::triangulate_refine_and_fair_hole(sm, h, CGAL::Emptyset_iterator(), CGAL::Emptyset_iterator());
        }
        std::vector<SM::Halfedge_index> borders;
        // Gives one halfedge for each border loop. The list is complete before any loop is filled,
        // so filling does not disturb the search.
        PMP::extract_boundary_cycles(sm, std::back_inserter(borders));
        for (auto h : borders) {
            std::size_t n = 0;
            // This walk only counts the edges of the loop; g itself is not needed.
            for (auto g : CGAL::halfedges_around_face(h, sm)) {
                (void)g;
                ++n;
            }
            // A loop of 9 edges is closed with 7 triangles and no new vertices, while one of 10
            // stays open.
            if (n < 10) PMP::triangulate_hole(sm, h, CGAL::Emptyset_iterator());
        }
        benchmark::DoNotOptimize(sm.number_of_faces());
    }
}

// The count is fixed at three on both sides, so the library does not search for one by repeating a
// slow repair and its untimed setup.
BENCHMARK(BM_repair_ours)->Name("repair/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_repair_bare)->Name("repair/bare")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Builds the scan before any benchmark starts, so its generation is not timed and its summary
    // is printed ahead of the results.
    scan();
    benchRatio::compare("scan repair: engine / CGAL", "repair/ours", "repair/bare", 1.5);
    // These strings must match the counter keys set in BM_repair_ours. The limit is 0, so a single
    // defect left is too many.
    for (const char* defect : {"nonManifoldEdges", "crossingPairs", "misorientedEdges"})
        benchRatio::atMost(std::string("scan repair: ") + defect + " left", "repair/ours", defect, 0, "");
    return benchRatio::run(argc, argv, 3);
}
