// The reset of an empty work sheet (a new case, and what a case reader does
// before and after a failed read): six model lists of one model set each,
// built and taken down, with every mesh slot of the sets' setups, aligner
// records and measurements. Also one model set alone.
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"

#include <benchmark/benchmark.h>

namespace {

void emptySheetReset(benchmark::State& state)
{
    orthoWorkSheet sheet;
    for (auto _ : state) {
        sheet.onNew();
        benchmark::DoNotOptimize(sheet.modelSets.data());
    }
}
BENCHMARK(emptySheetReset)->Unit(benchmark::kMicrosecond);

void emptyModelSetLifetime(benchmark::State& state)
{
    for (auto _ : state) {
        orthoModelSet set(modelSet::MAIN_MODEL, NUX::wstring());
        benchmark::DoNotOptimize(&set);
    }
}
BENCHMARK(emptyModelSetLifetime)->Unit(benchmark::kMicrosecond);

} // namespace
