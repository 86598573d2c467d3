// The long steps of the user's whole road on the demo patient, in the
// program as kestrel builds it (headless), walked with the whole road's own
// steps (tests/app/wholeRoad.h). Timed and printed: both arches separated,
// the stages built, aligners for every model of the upper arch, the case
// saved and opened again; the iteration time is their sum, each step's wall
// time and the process's CPU time over it are counters ("<step>_s",
// "<step>_cpu_s").
//
// Printed as well, for every step a user waits on (those five and the new
// case, the setup window, the occlusion, the comparison, the virtual base,
// the export): what the window showed meanwhile, the frames drawn, the
// longest gap between two frames and how many progress values they showed.
#include "bench/frameWatch.h"
#include "tests/app/wholeRoad.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct stepWatch {
    clock_type::time_point wallStart;
    double cpuStart = 0, wall = -1, cpu = -1;
    bool running = false;
    frameWatch window;
};

void BM_wholeRoad(benchmark::State& state)
{
    const std::vector<std::string> timed = {"separation", "staging", "aligners", "save", "reopen"};
    const std::vector<std::string> waited = {"new case",   "separation", "setup window", "staging",
                                             "aligners",   "occlusion",  "comparison",   "virtual base",
                                             "export",     "save",       "reopen"};
    for (auto _ : state) {
        std::map<std::string, stepWatch> steps;
        int status = -1;
        {
            mainWindowHarness::options o;
            o.waitLimit = std::chrono::seconds(900);
            mainWindowHarness h(o);
            wholeRoad::road r;
            r.clock = [&steps](const std::string& step, bool begins) {
                stepWatch& w = steps[step];
                w.running = begins;
                if (begins) {
                    w.wallStart = clock_type::now();
                    w.cpuStart = cpuSeconds();
                } else {
                    w.wall = std::chrono::duration<double>(clock_type::now() - w.wallStart).count();
                    w.cpu = cpuSeconds() - w.cpuStart;
                }
            };
            h.everyFrame = [&h, &steps] {
                for (auto& [name, w] : steps)
                    if (w.running)
                        w.window.frame(h);
            };
            wholeRoad::newCase(h, r);
            wholeRoad::widths(h, r);
            wholeRoad::separate(h, r);
            wholeRoad::virtualSetup(h, r);
            wholeRoad::stage(h, r);
            wholeRoad::playBack(h, r);
            wholeRoad::aligners(h, r);
            wholeRoad::occlusion(h, r);
            wholeRoad::compare(h, r);
            wholeRoad::virtualBase(h, r);
            wholeRoad::exportStages(h, r);
            wholeRoad::save(h, r);
            wholeRoad::reopen(h, r);
            h.exitWithYes();
            status = h.run();
        }
        double total = 0;
        bool all = status == 0;
        std::printf("The whole road's long steps on the demo patient (wall, and CPU of the whole process):\n");
        for (const std::string& name : timed) {
            const stepWatch& w = steps[name];
            all = all && w.wall >= 0;
            std::printf("  %-12s %8.2f s %8.2f s CPU\n", name.c_str(), w.wall, w.cpu);
            state.counters[name + "_s"] = w.wall;
            state.counters[name + "_cpu_s"] = w.cpu;
            total += std::max(w.wall, 0.0);
        }
        std::printf("What the window showed while the user waited:\n"
                    "  step            wall s   frames  longest gap s  progress values\n");
        for (const std::string& name : waited) {
            const stepWatch& w = steps[name];
            std::printf("  %-14s %7.2f %8zu %14.3f %16zu\n", name.c_str(), w.wall, w.window.frames,
                        w.window.longestGap, w.window.progress.size());
        }
        if (!all) {
            state.SkipWithError("the road did not walk to its end");
            return;
        }
        state.SetIterationTime(total);
    }
}
BENCHMARK(BM_wholeRoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
