// Short-edge collapse (threshold at the mean edge length, so a large share of
// the edges goes) and the slicing computation on a synthetic arch at 50k, 200k
// and 800k triangles; the "per_triangle" counters must stay flat for linear
// cost.
#include "cadengine/shortEdgeCollapse.h"
#include "cadengine/slicingComputation.h"
#include "engine_types/mesh/editMeshNode.h"
#include "testing/archGenerator.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace NUX::MESH;

// Each arch is built once per triangle count and kept for the whole run. A std::map never moves
// its elements, so a returned reference stays valid when another size is added. Callers share the
// mesh and must copy it before changing it.
const editMesh& archOf(int triangles)
{
    static std::map<int, editMesh> cache;
    auto it = cache.find(triangles);
    if (it != cache.end()) return it->second;
    NUX::fixtures::archParams p;
    p.seed = 5;
    p.targetTriangles = triangles;
    NUX::fixtures::archGenerator gen(p);
    const auto arch = gen.arch(NUX::fixtures::jaw::lower);
    editMesh m;
    m.vertexReserve(NUX::ulong32(arch.mesh.vertices.size()));
    for (const auto& v : arch.mesh.vertices) m.addVertex(point3f(v.x, v.y, v.z));
    for (const auto& f : arch.mesh.faces) m.addTriFace(f[0], f[1], f[2]);
    m.computeEVEF();
    return cache.emplace(triangles, std::move(m)).first->second;
}

// The sum is kept in double because a float would lose small lengths over the many edges of the
// large arches. The mesh must have at least one edge, or the division is by zero.
float meanEdge(const editMesh& m)
{
    double sum = 0;
    for (NUX::ulong32 e = 0; e < m.en(); ++e) sum += (m.vPos(m.E2V(e, 0)) - m.vPos(m.E2V(e, 1))).length();
    return float(sum / double(m.en()));
}

void BM_collapseShortEdges(benchmark::State& state)
{
    const editMesh& source = archOf(int(state.range(0)));
    const float threshold = meanEdge(source);
    const std::vector<std::uint8_t> mask(source.vn(), 1);
    ALGO::CLEANING::edgeCollapseFunctor any;
    for (auto _ : state) {
        state.PauseTiming();
        // The collapse changes the mesh it is given, so every iteration starts from a fresh copy,
        // made while the timer is paused.
        editMesh m = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(NUX::CADENGINE::collapseShortEdges(any, m, mask, threshold, false));
    }
    // The two flags turn the triangle count into seconds per triangle: 200000 triangles at 0.1 s
    // an iteration give 2000000 per second, inverted to 0.5 microseconds. The count is that of the
    // source, before any collapse.
    state.counters["per_triangle"] = benchmark::Counter(
        double(source.fn()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_collapseShortEdges)->Arg(50000)->Arg(200000)->Arg(800000)->Unit(benchmark::kMillisecond);

void BM_slicingComputation(benchmark::State& state)
{
    NUX::MESH::EDITING::editMeshNode in;
    *in.getEditMesh() = archOf(int(state.range(0)));
    const NUX::CADENGINE::slicingComputation slicer;
    for (auto _ : state) {
        // A new output node for each iteration keeps one result from feeding the next; creating
        // and destroying it is part of the measured time.
        NUX::MESH::EDITING::editMeshNode out;
        slicer.compute(in, point3f(0, 1, 0), out);
        benchmark::DoNotOptimize(out.fn());
    }
    state.counters["per_triangle"] = benchmark::Counter(
        double(in.fn()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_slicingComputation)->Arg(50000)->Arg(200000)->Arg(800000)->Unit(benchmark::kMillisecond);

} // namespace
