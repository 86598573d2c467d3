// The separation pages on a 200k-triangle arch, in the program as kestrel
// builds it (headless), confined to one core: from Next on the last tooth
// (the commit of the outlines) through the merge on entering 104, and from
// Next there (the cut) to state 106. Goal: under 5 s, with the window
// drawing and the progress moving throughout.
//
// Counters: the seconds of each part, the frames the main loop drew while
// the workers ran, the longest gap between two frames, and how many
// different progress values the frames showed.
#include "bench/benchRatio.h"
#include "bench/frameWatch.h"
#include "tests/app/mainWindowHarness.h"

#include "app/gSetup.h"
#include "app/separationContainer.h"
#include "segmentation/gwCutToothAcceptPolylinePage.h"
#include "segmentation/gwCutToothDrawPolyline.h"
#include "testing/packedCaseFiles.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fx = NUX::fixtures;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// A 200k-triangle lower arch in the jaw frame, measured, as a packed case.
void writeCase(const fs::path& archive)
{
    fx::archParams p;
    p.seed = 12;
    p.kind = fx::archKind::scan;
    p.targetTriangles = 200000;
    fx::archPair arches = fx::generateArches(p);
    // Fixture frame (z up, y anterior) to the jaw frame (y up, z posterior).
    for (fx::archFixture* a : {&arches.upper, &arches.lower}) {
        for (auto& v : a->mesh.vertices)
            v = fx::vec3f{v.x, v.z, -v.y};
        for (auto& t : a->teeth)
            for (fx::vec3* q : {&t.mesialContact, &t.distalContact})
                *q = fx::vec3{q->x, q->z, -q->y};
    }
    const fs::path folder = archive.string() + ".folder";
    fx::caseInformation info;
    info.texts = {{"CID", "CASE000200"}, {"PatientName", "Bench"}};
    std::string error;
    if (!fx::writeCaseFolder(folder, arches.upper.mesh, arches.lower.mesh, info, &error) ||
        !fx::writeCaseRecord(folder, info, {fx::measuresElement(arches.upper), fx::measuresElement(arches.lower)},
                             &error) ||
        !fx::writePackedCase(archive, folder, &error))
        std::printf("separationPages_bench: %s\n", error.c_str());
    fs::remove_all(folder);
}


void BM_separationPages(benchmark::State& state)
{
    const fs::path archive = fs::temp_directory_path() / "separationPages_bench.ortho";
    writeCase(archive);
    for (auto _ : state) {
        mainWindowHarness::options o;
        o.waitLimit = std::chrono::minutes(5);
        mainWindowHarness h(o);
        auto wizard = [&h] { return dynamic_cast<separationContainer*>(h.window().getSetup()->getContainer(0)); };
        auto settled = [&h](NUX::ulong32 s) {
            return h.state() == s && !h.app().stateManager->busy.cV() && !h.app().stateManager->hasPendingState();
        };
        clock_type::time_point t0, t1, t2;
        frameWatch merging, cutting;
        h.openCase(archive.string()).then([&] { h.click("gSetup_gSeparateLower"); });
        h.waitUntil([&] { return settled(103) && wizard()->getDrawPage()->currentTooth() != 0xFFFFFFFFu; },
                    "the first outlines");
        h.then([&] {
            const std::size_t n = wizard()->getDrawPage()->measuredTeeth().size();
            for (std::size_t k = 1; k < n; ++k)
                h.click("gwWizardContainerSeparation_gNext");
            t0 = clock_type::now();
            h.click("gwWizardContainerSeparation_gNext");
        });
        h.waitUntil([&] { merging.frame(h); return settled(104) && wizard()->getAcceptPage()->mergeCount() == 1; },
                    "the network");
        h.then([&] {
            t1 = clock_type::now();
            h.click("gwWizardContainerSeparation_gNext");
        });
        h.waitUntil([&] { cutting.frame(h); return settled(106); }, "the local axes");
        h.then([&] {
            t2 = clock_type::now();
            double before = 0;
            for (const auto& [step, at] : wizard()->getAcceptPage()->cutter().stepTimes) {
                std::printf("  cut step %s: %.2f s\n", step, at - before);
                before = at;
            }
        });
        h.exitWithYes();
        const int status = h.run();
        if (status != 0 || t2 == clock_type::time_point{}) {
            state.SkipWithError("the road did not reach 106");
            return;
        }
        const double merge = std::chrono::duration<double>(t1 - t0).count();
        const double cutTime = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(merge + cutTime);
        state.counters["total_s"] = merge + cutTime;
        state.counters["merge_s"] = merge;
        state.counters["cut_s"] = cutTime;
        state.counters["frames"] = double(merging.frames + cutting.frames);
        state.counters["longest_gap_s"] = std::max(merging.longestGap, cutting.longestGap);
        state.counters["progress_values"] = double(cutting.progress.size());
        std::printf("200k arch, one core: Next on the last tooth to 106 in %.2f s (merge %.2f, cut %.2f); "
                    "%zu frames, longest gap %.3f s, %zu progress values during the cut\n",
                    merge + cutTime, merge, cutTime, merging.frames + cutting.frames,
                    std::max(merging.longestGap, cutting.longestGap), cutting.progress.size());
    }
    fs::remove(archive);
}
BENCHMARK(BM_separationPages)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // One core: the cut's and the merge's threads share it with the window.
    // NUX_BENCH_ALL_CORES keeps every core (to compare).
    if (std::getenv("NUX_BENCH_ALL_CORES") == nullptr) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    benchRatio::atMost("200k-triangle arch: Next on the last tooth to state 106", "BM_separationPages", "total_s",
                       5.0, "s");
    benchRatio::atMost("200k-triangle arch: longest gap between two frames", "BM_separationPages", "longest_gap_s",
                       0.5, "s");
    return benchRatio::run(argc, argv, 1);
}
