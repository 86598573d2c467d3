// Adjacency build at 50k, 200k and 800k triangles; the "per_triangle" counter
// must stay flat for the build to be linear.
#include "engine_types/mesh/editMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace NUX::MESH;

editMesh gridOf(NUX::ulong32 triangles)
{
    const auto n = NUX::ulong32(std::sqrt(triangles / 2.0));
    editMesh m;
    m.vertexReserve((n + 1) * (n + 1));
    m.facesReserve(2 * n * n);
    for (NUX::ulong32 j = 0; j <= n; ++j)
        for (NUX::ulong32 i = 0; i <= n; ++i) m.addVertex({float(i), float(j), 0});
    for (NUX::ulong32 j = 0; j < n; ++j)
        for (NUX::ulong32 i = 0; i < n; ++i) {
            const NUX::ulong32 a = j * (n + 1) + i;
            m.addTriFace(a, a + 1, a + n + 2);
            m.addTriFace(a, a + n + 2, a + n + 1);
        }
    return m;
}

void BM_computeEVEF(benchmark::State& state)
{
    editMesh m = gridOf(NUX::ulong32(state.range(0)));
    // The first build faults in the adjacency's memory; the loop measures
    // rebuilds, which is what editing does.
    m.computeEVEF();
    for (auto _ : state) {
        m.computeEVEF();
        benchmark::DoNotOptimize(m.en());
    }
    // Seconds per triangle (printed with an SI prefix, "n" for nanoseconds).
    state.counters["per_triangle"] = benchmark::Counter(
        double(m.fn()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_computeEVEF)->Arg(50000)->Arg(200000)->Arg(800000)->Unit(benchmark::kMillisecond);

} // namespace
