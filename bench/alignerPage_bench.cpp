// Aligners for every stage of one jaw in the program as kestrel builds it
// (headless), on four cores: the set-up case's upper jaw (seven positions)
// staged with the default limits (21 stages), the aligner command, every model of the jaw but the scan
// and the start position chosen, and the time from the click on Next to the
// last stored shell at the page's default quality and parameters. Goal:
// 20 stages under 60 s, the window drawing throughout with the progress
// moving.
//
// Counters: the seconds, the shells computed, the frames the main loop drew
// meanwhile, the longest gap between two frames and the progress values the
// frames showed. Untimed afterwards, every stored shell: sound as written to
// STL, its wall at the asked thickness within 0.05 mm at the median, the
// inner samples inside its model (a stage's model is its gum and its crowns,
// open surfaces that overlap: inside any of them) and the deepest of them,
// and how far it reaches past the trim line (a wrap the line does not cut is a
// closed double layer round the whole model). Goals besides the time: no
// job without a stored shell (a failed job stores nothing of the run), no
// unsound shell, none that is not cut along the line or that covers only
// part of it, none inside its model.
#include "bench/benchRatio.h"
#include "bench/frameWatch.h"
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"
#include "tests/clear_aligner/printedPartChecks.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/trayloom.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "platform/os/osText.h"
#include "setup/gwTimeLine.h"
#include "setup/setupDescriptor.h"
#include "testing/exactMeshCheck.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline;
using NUX::MESH::EDITING::editMeshNode;


gwClearAlignerDrawPolyline* page(mainWindowHarness& h)
{
    auto* c = h.window().designer.getAlignerContainer();
    return c != nullptr ? dynamic_cast<gwClearAlignerDrawPolyline*>(c->page) : nullptr;
}

// The process's CPU time so far, user and system, in seconds.
std::pair<double, double> processCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return {sec(u.ru_utime), sec(u.ru_stime)};
}

gwTimeLine* timeLine(mainWindowHarness& h)
{
    auto* container = dynamic_cast<gwWizardContainerTimeLine*>(h.window().getSetup()->getContainer(7));
    return container != nullptr ? container->page : nullptr;
}

void BM_alignerPage(benchmark::State& state)
{
    const fs::path archive = fs::temp_directory_path() / "alignerPage_bench.ortho";
    setUpCase kind;
    kind.layers = int(state.range(0));
    std::string error;
    if (!writeSetUpCaseFile(archive, kind, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        mainWindowHarness::options o;
        o.waitLimit = std::chrono::minutes(8);
        mainWindowHarness h(o);
        std::size_t stages = 0, jobs = 0;
        clock_type::time_point t0, t1;
        std::pair<double, double> cpu0, cpu1;
        frameWatch computing;
        float thickness = 0, offset = 0;
        h.openCase(archive.string()).then([&] { h.click("gSetup_gBuildModels"); });
        h.waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !timeLine(h)->isBuilding(); },
                    "the time-line page")
            .then([&] {
                h.user().answer(NUX::GUI::MB::IDYES);
                h.click("gwWizardContainerTimeLine_gNext");
            })
            .waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the staging")
            .then([&] { stages = h.app().getOrthoWorkSheet()->orthoSet(0)->setups[0].timeLine.transitionModels.size(); });
        // The upper arch, its scan shown (the page shows the stage chosen in the setup tab).
        h.command("gShowUp").then([&] {
            NUX::GUI::combobox* c = h.window().getSetup()->modelSet.combo(0);
            if (c != nullptr)
                h.gui().selectItem(NUX::OS::toUtf8(c->getName()), 0);
        });
        h.command("trayloom_gAligner").then([&] {
            gwClearAlignerDrawPolyline* p = page(h);
            if (p == nullptr || h.state() != 1401u || !p->allModelsRadio->isEnabled())
                return;
            p->slots = 4;
            p->allModelsRadio->userClick();
            jobs = p->modelCount(0) >= 2 ? p->modelCount(0) - 2 : 0;
            thickness = p->thickness().getValue();
            offset = p->offsetFromModel().getValue();
            t0 = clock_type::now();
            cpu0 = processCpu();
            h.click("gwWizardContainerClearAligner_gNext");
        });
        h.waitUntil([&] {
             computing.frame(h);
             return h.state() == appState::work && h.idle();
         }, "the aligners")
            .then([&] {
                t1 = clock_type::now();
                cpu1 = processCpu();
            });
        // Untimed: every stored shell against its model.
        std::size_t sound = 0, thick = 0, clear = 0, stored = 0, failed = 0, uncut = 0;
        double deepestInside = 0, deepestInsideClosed = 0;
        std::size_t clearOfClosed = 0;
        std::size_t shortOfLine = 0;
        h.then([&] {
            gwClearAlignerDrawPolyline* p = page(h);
            failed = p->lastFailures().size();
            for (const auto& f : p->lastFailures())
                std::printf("  job %zu failed: %s\n", f.job, f.reason.c_str());
            const auto& record = h.app().getOrthoWorkSheet()->orthoSet(0)->setups[0].aligner;
            const auto d = record.Direction;
            float line = -1e30f;
            for (const auto& c : record.TrimLine.controlPoints)
                line = std::max(line, c.position.dot(d));
            for (std::size_t k = 2; k < record.models.meshes.size() && k < p->modelCount(0); ++k) {
                const editMeshNode& shell = record.models.meshes[k];
                if (shell.fn() == 0)
                    continue;
                ++stored;
                const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(shell));
                // The set-up case is in the fixtures' frame (z up); the upper
                // arch's crowns point down: its model lies above the shell's
                // inner side.
                const auto wall = NUX::testing::measureWall(shell, p->model(0, k), offset, thickness,
                                                            std::max(0.0, offset - 0.01), 0.05,
                                                            [](const auto&) { return true; });
                // Cut along the line: the shell ends there, not beyond it
                // round the whole model.
                float deepest = -1e30f;
                const auto& m = *shell.getEditMesh();
                for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                    deepest = std::max(deepest, m.vPos(v).dot(d));
                uncut += deepest > line + 1.0f;
                // Along the whole line (drawn on the scan; moved teeth lie a
                // few millimetres off it, its end behind the last molar 6.1 mm
                // off every shell), not over part of the arch only.
                std::vector<NUX::MATH::point3<float>> points;
                for (const auto& c : record.TrimLine.controlPoints)
                    points.push_back(c.position);
                const double offLine = NUX::testing::farthestFromPart(points, shell);
                shortOfLine += offLine > 10.0;
                sound += report.sound();
                thick += wall.thicknessShare() >= 0.5;
                clear += wall.insideModel == 0;
                // The same samples against the model with each crown closed on
                // its own: a sample in the slot between parted crowns lies
                // outside both, though it sees a crown's back through its open
                // contact side.
                const auto closed = NUX::testing::samplesInsideClosedPieces(shell, p->model(0, k), 1.5);
                clearOfClosed += closed.inside == 0;
                deepestInsideClosed = std::max(deepestInsideClosed, closed.deepest);
                deepestInside = std::max(deepestInside, wall.deepest);
                std::printf("  model %zu: %s, %u faces, %.2f mm past the line, thickness within 0.05 mm on %.1f %%, "
                            "%zu of %zu inner samples inside the model, nearest %.3f mm, the line at most %.1f mm "
                            "off it",
                            k, report.sound() ? "sound" : "NOT sound", m.fn(), double(deepest - line),
                            100 * wall.thicknessShare(), wall.insideModel, wall.innerSamples, wall.nearest, offLine);
                if (wall.insideModel > 0)
                    std::printf(", deepest %.3f mm inside the %s at (%.2f, %.2f, %.2f) (its winding number there "
                                "%.2f), %.2f mm from the gum",
                                wall.deepest, wall.deepestInLargestPart ? "gum" : "crowns", wall.deepestAt.x,
                                wall.deepestAt.y, wall.deepestAt.z, wall.deepestWinding, wall.deepestFromLargestPart);
                // Where the shell and its model lie (a shell short of its arch shows here).
                auto span = [](const editMeshNode& n) {
                    const auto& q = *n.getEditMesh();
                    float lx = 1e30f, hx = -1e30f, ly = 1e30f, hy = -1e30f;
                    for (NUX::ulong32 v = 0; v < q.vn(); ++v)
                        lx = std::min(lx, q.vPos(v).x), hx = std::max(hx, q.vPos(v).x),
                        ly = std::min(ly, q.vPos(v).y), hy = std::max(hy, q.vPos(v).y);
                    return std::array<float, 4>{lx, hx, ly, hy};
                };
                const auto ss = span(shell), ms = span(p->model(0, k));
                std::printf("; shell over x %.1f..%.1f, y %.1f..%.1f, model x %.1f..%.1f, y %.1f..%.1f\n", ss[0],
                            ss[1], ss[2], ss[3], ms[0], ms[1], ms[2], ms[3]);
            }
        });
        h.exitWithYes();
        const int status = h.run();
        if (status != 0 || t1 == clock_type::time_point{} || t0 == clock_type::time_point{}) {
            state.SkipWithError("the road did not store the aligners");
            fs::remove(archive);
            return;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        state.counters["seconds"] = seconds;
        // The process's CPU from Next to the last stored shell, per job (the
        // window's share is small): 60 s on 4 cores leaves 12 s a job.
        const double user = cpu1.first - cpu0.first, system = cpu1.second - cpu0.second;
        const double perJob = jobs > 0 ? (user + system) / double(jobs) : 0;
        state.counters["cpu_per_job_s"] = perJob;
        state.counters["cpu_user_s"] = user;
        state.counters["cpu_system_s"] = system;
        state.counters["stages"] = double(stages);
        state.counters["shells"] = double(stored);
        state.counters["frames"] = double(computing.frames);
        state.counters["longest_gap_s"] = computing.longestGap;
        state.counters["progress_values"] = double(computing.progress.size());
        state.counters["sound"] = double(sound);
        state.counters["failed"] = double(failed);
        state.counters["uncut"] = double(uncut);
        state.counters["missing"] = double(jobs - stored);
        state.counters["unsound"] = double(stored - sound);
        state.counters["at_thickness"] = double(thick);
        state.counters["clear"] = double(clear);
        state.counters["short_of_line"] = double(shortOfLine);
        state.counters["not_clear"] = double(stored - clear);
        state.counters["deepest_inside_mm"] = deepestInside;
        state.counters["not_clear_of_closed_crowns"] = double(stored - clearOfClosed);
        state.counters["deepest_inside_closed_crowns_mm"] = deepestInsideClosed;
        std::printf("%zu stages, %zu jobs on 4 cores: Next to the last stored shell in %.1f s; %zu frames, longest "
                    "gap %.3f s, %zu progress values; %zu shells stored, %zu sound, %zu at the thickness at the "
                    "median, %zu clear of the model (%zu with each crown closed on its own, deepest %.3f mm)\n",
                    stages, jobs, seconds, computing.frames, computing.longestGap, computing.progress.size(), stored,
                    sound, thick, clear, clearOfClosed, deepestInsideClosed);
        std::printf("CPU from Next to the last shell: %.1f s user + %.1f s system, %.2f s a job (12 s a job fill "
                    "4 cores for 60 s)\n",
                    user, system, perJob);
    }
    fs::remove(archive);
}
BENCHMARK(BM_alignerPage)->Arg(7)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // Four cores for the window and the aligner workers; NUX_BENCH_ALL_CORES
    // keeps every core (to compare).
    if (std::getenv("NUX_BENCH_ALL_CORES") == nullptr) {
        cpu_set_t four;
        CPU_ZERO(&four);
        for (int c = 0; c < 4; ++c)
            CPU_SET(c, &four);
        sched_setaffinity(0, sizeof four, &four);
    }
    // The figures are keyed by the benchmark's name with its argument.
    benchRatio::atMost("aligners of every stage of a jaw: Next to the last stored shell", "BM_alignerPage/7",
                       "seconds", 60.0, "s");
    benchRatio::atMost("aligners of every stage of a jaw: CPU a job (user and system)", "BM_alignerPage/7",
                       "cpu_per_job_s", 12.0, "s");
    benchRatio::atMost("aligners of every stage of a jaw: longest gap between two frames", "BM_alignerPage/7",
                       "longest_gap_s", 0.5, "s");
    benchRatio::atMost("aligners of every stage of a jaw: stored shells not sound", "BM_alignerPage/7", "unsound",
                       0.0, "shells");
    // A failed job stores nothing of the run: no shell is there to judge.
    benchRatio::atMost("aligners of every stage of a jaw: jobs without a stored shell", "BM_alignerPage/7", "missing",
                       0.0, "shells");
    benchRatio::atMost("aligners of every stage of a jaw: shells not cut along the trim line", "BM_alignerPage/7",
                       "uncut", 0.0, "shells");
    benchRatio::atMost("aligners of every stage of a jaw: shells short of the trim line", "BM_alignerPage/7",
                       "short_of_line", 0.0, "shells");
    // Inside the model: deeper than a micrometre behind a face of its gum
    // or of a crown, on any inner sample.
    benchRatio::atMost("aligners of every stage of a jaw: shells not clear of the model", "BM_alignerPage/7",
                       "not_clear", 0.0, "shells");
    // The same with each crown closed on its own: the slot between parted
    // crowns, open at their former contact, is outside both.
    benchRatio::atMost("aligners of every stage of a jaw: shells not clear of the model with its crowns closed",
                       "BM_alignerPage/7", "not_clear_of_closed_crowns", 0.0, "shells");
    return benchRatio::run(argc, argv, 1);
}
