// Hole filling and isotropic remeshing of a 200k-triangle arch through the
// engine's functions (converter included) against the same CGAL calls made
// directly on a Surface_mesh; prints our time over CGAL's for each.
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/remeshing.h"
#include "testing/archGenerator.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>

namespace {

using NUX::ulong32;
using NUX::MESH::editMesh;
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SM = CGAL::Surface_mesh<K::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

constexpr double remeshTarget = 0.35;
constexpr double density = 3.0;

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
        state.PauseTiming();
        editMesh m = archEdit();
        state.ResumeTiming();
        NUX::MESH::ALGO::HOLEFILLING::computeHoleFillingParams p;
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
        std::vector<SM::Halfedge_index> borders;
        std::vector<bool> seen(sm.num_halfedges(), false);
        for (auto h : sm.halfedges()) {
            if (!sm.is_border(h) || seen[std::size_t(h)]) continue;
            borders.push_back(h);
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
        p.minEdgeLength = p.maxEdgeLength = float(remeshTarget);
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

BENCHMARK(BM_holeFilling_engine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_holeFilling_cgal)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_remeshing_engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_remeshing_cgal)->Unit(benchmark::kMillisecond)->Iterations(2);

class ratioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    archEdit();
    archSurface();
    std::printf("arch: %zu triangles\n", arch().faces.size());
    ratioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* op : {"holeFilling", "remeshing"}) {
        const auto a = reporter.times.find(std::string("BM_") + op + "_engine/iterations:" + (op[0] == 'h' ? "5" : "2"));
        const auto b = reporter.times.find(std::string("BM_") + op + "_cgal/iterations:" + (op[0] == 'h' ? "5" : "2"));
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::printf("ratio %s engine/cgal: %.2f (goal < 1.3)\n", op, a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
