// Time to lay out a patient and mesh one arch at typical scan sizes.
#include "testing/archGenerator.h"

#include <benchmark/benchmark.h>

namespace {

using namespace NUX::fixtures;

void archScan(benchmark::State& state)
{
    archParams p;
    p.kind = archKind::scan;
    p.targetTriangles = static_cast<int>(state.range(0));
    std::size_t triangles = 0;
    for (auto _ : state) {
        // Built inside the loop so that its cost counts in every iteration along with the mesh's.
        const archGenerator g(p);
        const auto a = g.arch(jaw::lower);
        triangles = a.mesh.faces.size();
        benchmark::DoNotOptimize(triangles);
    }
    // The face count the last iteration really got, to set against the one asked for in the run's
    // name (archScan/5000 asks for 5000).
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(archScan)->Arg(5000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

void archModelPair(benchmark::State& state)
{
    archParams p;
    p.kind = archKind::model;
    p.targetTriangles = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each iteration makes both arches, of the model kind, so its time does not compare
        // directly with archScan/100000, which meshes one scan.
        const auto pair = generateArches(p);
        benchmark::DoNotOptimize(pair.upper.mesh.faces.size());
    }
}
BENCHMARK(archModelPair)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
