// The reset of an empty work sheet (a new case, and what a case reader does
// before and after a failed read): six model lists of one model set each,
// built and taken down, with every mesh slot of the sets' setups, aligner
// records and measurements. Also one model set alone, and a new restoration
// job (32 teeth with their mesh lists, connectors and group records).
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "restoration/job/treatment.h"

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

void newRestorationJob(benchmark::State& state)
{
    for (auto _ : state) {
        NUX::PONTICA::treatment job;
        benchmark::DoNotOptimize(job.tooth(0, 0));
    }
}
BENCHMARK(newRestorationJob)->Unit(benchmark::kMicrosecond);

} // namespace
