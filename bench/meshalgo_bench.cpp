// Hole filling and isotropic remeshing of a 200k-triangle arch through the
// engine's functions (converter included) against the same CGAL calls made
// directly on a Surface_mesh; prints our time over CGAL's for each.
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/remeshing.h"
#include "testing/archGenerator.h"

// CGAL's quadric policies copy default-constructed Eigen 4x4 matrices, which
// GCC reports as maybe uninitialised once inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "engine_types/mesh/algo/decimation.h"
#include "engine_types/mesh/algo/meshDistance.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/GarlandHeckbert_plane_policies.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include "bench/benchRatio.h"

#include <cstdio>
#include <random>
#include <iterator>
#include <map>
#include <string>

namespace {

using NUX::ulong32;
using NUX::MESH::editMesh;
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SM = CGAL::Surface_mesh<K::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// Both sides read these two constants, so a changed target or density keeps the comparison fair.
// The engine takes them as float, CGAL as double.
constexpr double remeshTarget = 0.35;
constexpr double density = 3.0;

// Generated on the first call and kept for the whole run. The fixed seed gives each benchmark here
// the same triangles, and archEdit, archSurface, archTriangles and queryPoints all derive from
// this one mesh.
const NUX::fixtures::fixtureMesh& arch()
{
    static const NUX::fixtures::fixtureMesh mesh = [] {
        NUX::fixtures::archParams p;
        p.seed = 11;
        p.kind = NUX::fixtures::archKind::model;
        p.targetTriangles = 200000;
        p.holes = 6;
        return NUX::fixtures::archGenerator(p).arch(NUX::fixtures::jaw::lower).mesh;
    }();
    return mesh;
}

// The arch in the engine's format. Vertices are added in fixture order so that the face indices
// can be used unchanged. The benchmarks that modify their mesh take a copy and leave this one as
// built.
const editMesh& archEdit()
{
    static const editMesh m = [] {
        editMesh e;
        for (const auto& v : arch().vertices) e.addVertex({v.x, v.y, v.z});
        for (const auto& t : arch().faces) e.addTriFace(t[0], t[1], t[2]);
        e.computeEVEF();
        return e;
    }();
    return m;
}

// The same arch for CGAL. Surface_mesh numbers new vertices from 0 in the order they are added,
// which is why a fixture index can be turned directly into a Vertex_index.
const SM& archSurface()
{
    static const SM sm = [] {
        SM s;
        for (const auto& v : arch().vertices) s.add_vertex(K::Point_3(v.x, v.y, v.z));
        for (const auto& t : arch().faces)
            s.add_face(SM::Vertex_index(t[0]), SM::Vertex_index(t[1]), SM::Vertex_index(t[2]));
        return s;
    }();
    return sm;
}

void BM_holeFilling_engine(benchmark::State& state)
{
    for (auto _ : state) {
        // The copy is made with the timer paused: each iteration must start from an arch whose
        // holes are still open, but copying is not what is compared.
        state.PauseTiming();
        editMesh m = archEdit();
        state.ResumeTiming();
        NUX::MESH::ALGO::HOLEFILLING::computeHoleFillingParams p;
        // Fairing on and the shared density match triangulate_refine_and_fair_hole in the CGAL
        // version. That version does nothing more once a hole is faired, hence no relaxation
        // passes below.
        p.fair = true;
        p.maxHoleDiameter = 0;
        p.refineMinBorderEdges = 3;
        p.densityControlFactor = float(density);
        p.relaxationPasses = 0;
        benchmark::DoNotOptimize(NUX::MESH::ALGO::HOLEFILLING::computeTriangulateHole(m, p));
    }
}

void BM_holeFilling_cgal(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SM sm = archSurface();
        state.ResumeTiming();
        // Finding the holes is part of the timed work. The borders are collected before any is
        // filled because filling adds halfedges: the loop would otherwise walk a range that
        // changes under it, and seen, sized at the start, would be too short for the new indices.
        std::vector<SM::Halfedge_index> borders;
        std::vector<bool> seen(sm.num_halfedges(), false);
        for (auto h : sm.halfedges()) {
            if (!sm.is_border(h) || seen[std::size_t(h)]) continue;
            borders.push_back(h);
            // On a border halfedge this walks the whole loop around the hole. A hole with 40
            // border edges thus enters borders once, and its other 39 halfedges are skipped by the
            // test above.
            for (auto g : CGAL::halfedges_around_face(h, sm)) seen[std::size_t(g)] = true;
        }
        for (auto h : borders) {
            std::vector<SM::Face_index> f;
            std::vector<SM::Vertex_index> v;
            PMP::triangulate_refine_and_fair_hole(sm, h, std::back_inserter(f), std::back_inserter(v),
                                                  CGAL::parameters::density_control_factor(density));
        }
        benchmark::DoNotOptimize(sm.number_of_faces());
    }
}

void BM_remeshing_engine(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        editMesh m = archEdit();
        state.ResumeTiming();
        NUX::MESH::ALGO::REMESHING::isotropicMeshParams p;
        // Equal bounds leave one target length, 0.35, which is what the CGAL call takes.
        p.minEdgeLength = p.maxEdgeLength = float(remeshTarget);
        // A cosine lies between -1 and 1, so no angle between two faces has this value. The CGAL
        // call is given no constrained edges either.
        p.featureCosine = -2.0f;
        p.iterations = 1;
        benchmark::DoNotOptimize(NUX::MESH::ALGO::REMESHING::computeIsotropicMeshRefinement(m, p));
    }
}

void BM_remeshing_cgal(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SM sm = archSurface();
        state.ResumeTiming();
        PMP::isotropic_remeshing(faces(sm), remeshTarget, sm,
                                 CGAL::parameters::number_of_iterations(1).number_of_relaxation_steps(1));
        benchmark::DoNotOptimize(sm.number_of_faces());
    }
}

// Fixed counts stop the library from raising the iterations until its minimum time is reached,
// which would also repeat the untimed arch copies. Both sides of a pair use the same count.
BENCHMARK(BM_holeFilling_engine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_holeFilling_cgal)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_remeshing_engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_remeshing_cgal)->Unit(benchmark::kMillisecond)->Iterations(2);


// Decimation of the arch to a quarter of its triangles: the engine's call
// (conversion to and from CGAL's mesh included) against the same quadric
// edge collapse on a Surface_mesh.
constexpr std::size_t decimationTarget = 50000;

// Stop rule for edge_collapse, which passes the current cost, the edge profile and the initial and
// current edge counts. They are ignored because the target is in triangles. The mesh is held by
// pointer so that a copy of the rule still sees the mesh being collapsed, which must outlive it.
struct faceCountStop {
    const SM* mesh;
    std::size_t target;
    template <typename F, typename Profile>
    bool operator()(const F&, const Profile&, std::size_t, std::size_t) const
    {
        // Faces removed by a collapse leave this count at once, even before garbage collection. An
        // inner collapse removes two faces, so the test is "at most": from 50001 the next one
        // gives 49999 and stops.
        return mesh->number_of_faces() <= target;
    }
};

void BM_decimation_engine(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        editMesh m = archEdit();
        state.ResumeTiming();
        benchmark::DoNotOptimize(NUX::MESH::ALGO::REMESHING::decimate(m, ulong32(decimationTarget)));
    }
}

void BM_decimation_cgal(benchmark::State& state)
{
    namespace SMS = CGAL::Surface_mesh_simplification;
    for (auto _ : state) {
        state.PauseTiming();
        SM sm = archSurface();
        state.ResumeTiming();
        // Cost and placement must come from the same policies object, since both work on the
        // quadrics it keeps for this mesh. Setting them up counts as decimation time.
        SMS::GarlandHeckbert_plane_policies<SM, K> policies(sm);
        SMS::edge_collapse(sm, faceCountStop{&sm, decimationTarget},
                           CGAL::parameters::get_cost(policies.get_cost()).get_placement(policies.get_placement()));
        // The collapse only marks elements as removed; this compacts the storage, and is timed
        // because the engine's figure includes converting its result back.
        sm.collect_garbage();
        benchmark::DoNotOptimize(sm.number_of_faces());
    }
}

// Distance queries: 100k points scattered around the arch against its
// surface, the engine's meshDistance against a bare CGAL AABB tree of the
// same triangles; the tree builds are compared apart.
const std::vector<NUX::MESH::point3f>& queryPoints()
{
    static const std::vector<NUX::MESH::point3f> points = [] {
        std::vector<NUX::MESH::point3f> q;
        std::mt19937 rng(5);
        // Each coordinate is shifted separately, with a standard deviation of 1. A vertex at (10,
        // 5, 2) with draws 0.5, -1 and 0.25 gives the query (10.5, 4, 2.25).
        std::normal_distribution<float> jitter(0.0f, 1.0f);
        const auto& v = arch().vertices;
        // Both ends of this distribution are included, hence size() - 1; the arch must have at
        // least one vertex.
        std::uniform_int_distribution<std::size_t> pick(0, v.size() - 1);
        for (int i = 0; i < 100000; ++i) {
            const auto& p = v[pick(rng)];
            q.push_back({p.x + jitter(rng), p.y + jitter(rng), p.z + jitter(rng)});
        }
        return q;
    }();
    return points;
}

using triangle = K::Triangle_3;
using aabbTree =
    CGAL::AABB_tree<CGAL::AABB_traits<K, CGAL::AABB_triangle_primitive<K, std::vector<triangle>::const_iterator>>>;

// The tree's primitives keep iterators into the vector they were built from, so that vector must
// outlive the tree and must not be resized. This static one meets both conditions.
const std::vector<triangle>& archTriangles()
{
    static const std::vector<triangle> t = [] {
        std::vector<triangle> all;
        const auto& v = arch().vertices;
        for (const auto& f : arch().faces) {
            const triangle tr(K::Point_3(v[f[0]].x, v[f[0]].y, v[f[0]].z), K::Point_3(v[f[1]].x, v[f[1]].y, v[f[1]].z),
                              K::Point_3(v[f[2]].x, v[f[2]].y, v[f[2]].z));
            // Triangles with collinear corners, such as (0,0,0), (1,0,0), (2,0,0), have no plane
            // and are left out of the tree.
            if (!tr.is_degenerate()) all.push_back(tr);
        }
        return all;
    }();
    return t;
}

void BM_distanceTree_engine(benchmark::State& state)
{
    for (auto _ : state) {
        NUX::MESH::ALGO::DISTANCE::meshDistance d(archEdit());
        benchmark::DoNotOptimize(d.isEmpty());
    }
}

void BM_distanceTree_cgal(benchmark::State& state)
{
    for (auto _ : state) {
        const std::vector<triangle> copy = archTriangles(); // the engine copies its triangles too
        aabbTree tree(copy.cbegin(), copy.cend());
        // Prepares the search structure that gives a distance query a close first bound, so its
        // cost belongs to the build.
        tree.accelerate_distance_queries();
        benchmark::DoNotOptimize(tree.size());
    }
}

void BM_distanceQueries_engine(benchmark::State& state)
{
    const NUX::MESH::ALGO::DISTANCE::meshDistance d(archEdit());
    for (auto _ : state) {
        float sum = 0;
        for (const auto& q : queryPoints()) sum += d.distance(q);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(queryPoints().size()));
}

void BM_distanceQueries_cgal(benchmark::State& state)
{
    // Set up before the loop, so that one tree serves all iterations, as the engine's object does
    // above.
    aabbTree tree(archTriangles().cbegin(), archTriangles().cend());
    tree.accelerate_distance_queries();
    for (auto _ : state) {
        float sum = 0;
        // The tree returns squared distances, so the root is part of the timed work: 6.25 becomes
        // 2.5. The sum keeps the queries from being optimised away.
        for (const auto& q : queryPoints()) sum += float(std::sqrt(tree.squared_distance(K::Point_3(q.x, q.y, q.z))));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(queryPoints().size()));
}

BENCHMARK(BM_decimation_engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_decimation_cgal)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_distanceTree_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_distanceTree_cgal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_distanceQueries_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_distanceQueries_cgal)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Both meshes are built here, before any benchmark starts, so that no timing includes
    // generating or converting the arch.
    archEdit();
    archSurface();
    std::printf("arch: %zu triangles\n", arch().faces.size());
    // The strings repeat the names of the benchmark functions, so renaming one means changing it
    // here too. A limit of 1.3 allows the engine 130 ms where CGAL takes 100 ms.
    benchRatio::compare("hole filling: engine / CGAL", "BM_holeFilling_engine", "BM_holeFilling_cgal", 1.3);
    benchRatio::compare("isotropic remeshing: engine / CGAL", "BM_remeshing_engine", "BM_remeshing_cgal", 1.3);
    benchRatio::compare("decimation to 50k: engine / CGAL", "BM_decimation_engine", "BM_decimation_cgal", 1.3);
    benchRatio::compare("distance tree build: engine / CGAL", "BM_distanceTree_engine", "BM_distanceTree_cgal", 1.3);
    benchRatio::compare("100k distance queries: engine / CGAL", "BM_distanceQueries_engine", "BM_distanceQueries_cgal",
                        1.3);
    return benchRatio::run(argc, argv, 3);
}
