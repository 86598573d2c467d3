// The key of a 200k-triangle arch along its occlusal direction against one
// isotropic remeshing of the same arch, in the same run; prints the ratio.
#include "cadengine/boundingKeyComputation.h"
#include "engine_types/mesh/algo/remeshing.h"
#include "testing/archGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;

const editMeshNode& arch()
{
    static const editMeshNode node = [] {
        NUX::fixtures::archParams p;
        p.seed = 11;
        p.kind = NUX::fixtures::archKind::model;
        p.targetTriangles = 200000;
        const auto mesh = NUX::fixtures::archGenerator(p).arch(NUX::fixtures::jaw::lower).mesh;
        editMeshNode n;
        editMesh& e = *n.getEditMesh();
        for (const auto& v : mesh.vertices) e.addVertex({v.x, v.y, v.z});
        for (const auto& t : mesh.faces) e.addTriFace(t[0], t[1], t[2]);
        e.computeEVEF();
        return n;
    }();
    return node;
}

double keyMs = 0, remeshMs = 0;

void BM_key(benchmark::State& state)
{
    const editMeshNode& in = arch();
    NUX::CADENGINE::boundingKeyComputation k;
    double total = 0;
    for (auto _ : state) {
        editMeshNode out;
        const auto t = std::chrono::steady_clock::now();
        const bool ok = k.compute(in, NUX::MESH::point3f(0, 0, 1), out);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        if (!ok) state.SkipWithError("the key failed");
        state.counters["keyFaces"] = double(out.getEditMesh()->liveFn());
    }
    keyMs = total / double(state.iterations());
}

void BM_remesh(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        editMeshNode m(arch());
        NUX::MESH::ALGO::REMESHING::isotropicMeshParams p;
        p.minEdgeLength = p.maxEdgeLength = 0.35f;
        const auto t = std::chrono::steady_clock::now();
        const bool ok = NUX::MESH::ALGO::REMESHING::computeIsotropicMeshRefinement(m, p);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        if (!ok) state.SkipWithError("the remeshing failed");
    }
    remeshMs = total / double(state.iterations());
}

BENCHMARK(BM_key)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_remesh)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (keyMs > 0 && remeshMs > 0)
        std::printf("key of the 200k arch %.0f ms, one isotropic remeshing %.0f ms: ratio %.2f\n", keyMs, remeshMs,
                    keyMs / remeshMs);
    return 0;
}
