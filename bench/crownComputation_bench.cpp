// The crown computations on a prepared die at scan density: normal
// smoothing (50 passes over the edge pairs), the insertion direction and the
// whole inner surface / border / offset sequence.
#include "restoration/dentalengine/makeOffsetCrownComputation.h"
#include "restoration/design/crownInterface.h"
#include "tests/restoration/restorationFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const restorationFixtures::stump& die()
{
    // About 25,000 triangles.
    static const auto s = restorationFixtures::preparedStump({0, 0, 1}, {0, 0, 0}, 3.0f, 4.0f, 6.0f, 192, 60);
    return s;
}

void BM_smoothFaceNormals(benchmark::State& state)
{
    auto mesh = die().mesh;
    auto& m = *mesh.getEditMesh();
    m.computeNormals(true);
    for (auto _ : state)
        NUX::DENTALENGINE::smoothFaceNormals(m, 50);
    state.counters["faces"] = double(m.fn());
}
BENCHMARK(BM_smoothFaceNormals)->Unit(benchmark::kMillisecond);

void BM_insertionDirection(benchmark::State& state)
{
    auto mesh = die().mesh;
    for (auto _ : state) {
        NUX::DENTALENGINE::makeInsertionDirectionComputation c;
        c.Input = &mesh;
        c.exec();
        benchmark::DoNotOptimize(c.Direction);
    }
}
BENCHMARK(BM_insertionDirection)->Unit(benchmark::kMillisecond);

void BM_crownSequence(benchmark::State& state)
{
    for (auto _ : state) {
        NUX::DENTALENGINE::offsetCrownDescriptor crown;
        crown.Interface.PreparationMesh = die().mesh;
        crown.Interface.InsertionDirection = {0, 0, -1};
        crown.Interface.CementGapThickness = 0.08f;
        crown.Interface.DrillDiameter = 0.8f;
        crown.Border.HorizCrownBorder = 0.2f;
        crown.Border.AngledCrownBorder = 0.3f;
        crown.Border.AngleBorder = 60.0f;
        crown.Border.InsertionDirection = NUX::MESH::point3f(0, 0, -1);
        crown.Offset.Distance = 0.6f;
        NUX::DENTALENGINE::makeOffsetCrownComputation c;
        c.mOffsetCrown = &crown;
        c.execCrownBottomPreparation();
        c.computeBorder();
        c.computeOffsetAndStitch();
        benchmark::DoNotOptimize(crown.Offset.OffsetMesh.fn());
    }
}
BENCHMARK(BM_crownSequence)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the interface step's worker does for one crown after a parameter
// change (goal: under 200 ms): the request copied from the tooth, then the
// border direction, the interface, the border and the stitched shell.
void BM_interfaceAfterAParameterChange(benchmark::State& state)
{
    NUX::PONTICA::crownInterfaceRequest request;
    request.crownBottom = die().mesh;
    request.insertionDirection = {0, 0, -1};
    request.cementGapThickness = 0.08f;
    request.cementGapStart = 1.0f;
    request.drillDiameter = 0.8f;
    request.horizCrownBorder = 0.2f;
    request.angledCrownBorder = 0.3f;
    request.angleBorder = 60.0f;
    request.minThickness = 0.6f;
    for (auto _ : state) {
        const NUX::PONTICA::crownInterfaceResult result = NUX::PONTICA::computeCrownInterface(request);
        benchmark::DoNotOptimize(result.minimumThickness.fn());
    }
    state.counters["faces"] = double(die().mesh.fn());
}
BENCHMARK(BM_interfaceAfterAParameterChange)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
