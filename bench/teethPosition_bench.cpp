// The teeth-position workspace on a separated synthetic patient of about
// 200000 triangles (both jaws): one manipulator drag step of a tooth until
// its gum has followed (the scene poses into the layer, the gingiva moved;
// goal: under 30 ms, so dragging is fluid), and 100 undo then 100 redo
// steps, which must put every pose back exactly (checked; the benchmark
// fails otherwise). The drawing of the frame is not included: this build
// measures without a display.
#include "app/application.h"
#include "setup/gwWizardContainerTeethPosition.h"
#include "setup/setupDescriptor.h"
#include "tests/setup/gingivaJawFixture.h"

#include "platform/os/osText.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using NUX::MATH::matrix4;

struct workspace {
    // The process id keeps two benchmark processes running at once from sharing, and then
    // deleting, the same folder.
    fs::path folder = fs::temp_directory_path() / ("teethPosition_bench_" + std::to_string(::getpid()));
    std::unique_ptr<application> app;
    // The window is handed pointers into this array, so it must outlive the window and the
    // workspace must stay at one address.
    setupDescriptor jaws[2];
    std::unique_ptr<gwWizardContainerTeethPosition> window;

    workspace()
    {
        fs::create_directories(folder);
        app = std::make_unique<application>(u"kestrel", u"bench", folder);
        NUX::fixtures::archParams params;
        params.seed = 11;
        params.kind = NUX::fixtures::archKind::scan;
        // The target is per jaw, so the two arches together come to about 200000 triangles.
        params.targetTriangles = 100000;
        NUX::fixtures::archGenerator generator(params);
        std::size_t triangles = 0;
        for (int j = 0; j < 2; ++j) {
            const auto arch = generator.arch(j == 0 ? NUX::fixtures::jaw::upper : NUX::fixtures::jaw::lower);
            triangles += arch.mesh.triangleCount();
            gingivaJawFixture::fillSetup(arch, jaws[j]);
        }
        std::printf("patient: %zu triangles\n", triangles);
        window = std::make_unique<gwWizardContainerTeethPosition>(nullptr, nullptr, "bench", 110);
        // The mask keeps the index at 0 or 1, whatever jaw number is asked for. This has to be set
        // before the case is opened below.
        window->setups = [this](std::uint32_t jaw) { return &jaws[jaw & 1u]; };
        app->stateManager->changeNowTo(NUX::ulong32(110));
        window->openFromCase();
        // Positions are selected only once the worker has finished, so the selection does not run
        // alongside it.
        window->waitWorker();
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
            window->selectPosition(jaw, 1);
    }
    // The window goes before the application it was opened under, and the folder last. The
    // error_code form of remove_all reports a failed deletion without throwing, which would end
    // the program inside a destructor.
    ~workspace()
    {
        window.reset();
        app.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// Built on first use, so whichever benchmark runs first pays for the setup outside its timed loop.
// Both benchmarks work on the same window, and what one leaves behind is what the other starts
// from.
workspace& shared()
{
    static workspace w;
    return w;
}

// Tries the teeth of jaw 0 in the order listed and returns the first one present, or null when
// none of the four is; callers must check.
toothPositionData* busiestTooth(workspace& w)
{
    // An incisor: its gum is the one most teeth share.
    for (int t : {7, 8, 6, 9})
        if (toothPositionData* d = w.window->toothData(0, t))
            return d;
    return nullptr;
}

void BM_dragStepGumFollowed(benchmark::State& state)
{
    workspace& w = shared();
    toothPositionData* tooth = busiestTooth(w);
    if (tooth == nullptr) {
        state.SkipWithError("no tooth in the scene");
        return;
    }
    // Earlier connections are dropped first, so the manipulator drives this tooth alone.
    w.window->manipulator.disconnectFromAll();
    w.window->manipulator.connectToObj(tooth);
    std::uint32_t followed = 0;
    // The callback refers to a local counter while the window lives on after this function, so it
    // is cleared again after the loop.
    w.window->onGingivaFollowed = [&](std::uint32_t) { ++followed; };
    double worst = 0.0, total = 0.0;
    int steps = 0;
    for (auto _ : state) {
        // Steps alternate between +0.05 and -0.05 on x and z, so the 60 requested moves cancel out
        // and the tooth does not wander off during the run.
        const float d = (steps % 2 == 0 ? 0.05f : -0.05f);
        const auto start = std::chrono::steady_clock::now();
        w.window->manipulator.translateManip({d, 0.0f, d});
        w.window->manipulator.updateObjMatrixFromManipulator();
        w.window->partialMovement();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The benchmark library expects seconds here: a step of 12 ms is passed as 0.012.
        state.SetIterationTime(ms / 1000.0);
        worst = std::max(worst, ms);
        total += ms;
        ++steps;
    }
    w.window->onGingivaFollowed = nullptr;
    if (followed == 0)
        state.SkipWithError("the gingiva never followed");
    // The lower bound of 1 avoids dividing by zero when no step ran.
    std::printf("drag step to gum followed: mean %.2f ms, worst %.2f ms over %d steps (goal: under 30 ms)\n",
                total / std::max(1, steps), worst, steps);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_dragStepGumFollowed)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_hundredUndoRedoSteps(benchmark::State& state)
{
    workspace& w = shared();
    toothPositionData* tooth = busiestTooth(w);
    if (tooth == nullptr) {
        state.SkipWithError("no tooth in the scene");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        w.window->selectPosition(0, 1);
        w.window->showJawPosition(0, 1);
        // The tooth is looked up again after the position is shown, so the moves do not rely on a
        // pointer taken before the change.
        tooth = busiestTooth(w);
        std::vector<std::vector<matrix4<float>>> poses;
        // Copies the transform of every model in the window's order. Comparing two snapshots is
        // therefore exact, and also fails if the number or order of models changes.
        auto snapshot = [&] {
            std::vector<matrix4<float>> all;
            for (auto* m : w.window->getModels())
                all.push_back(m->transform.cV());
            return all;
        };
        // Entry 0 is the pose before any move and entry i the pose after i moves, 101 entries in
        // all.
        poses.push_back(snapshot());
        for (int i = 0; i < 100; ++i) {
            // The kind of move cycles through MOVE_COUNT while the amount grows from 0.1 to 1.09,
            // so successive steps differ.
            gwToothToolbox::applyLocalAxisMove(*tooth, i % gwToothToolbox::MOVE_COUNT, 0.0f, 0.1f + 0.01f * float(i));
            w.window->finishMovement();
            // Exactly one record per move is what lets one undo be matched with one snapshot
            // below.
            w.window->recordMove();
            poses.push_back(snapshot());
        }
        state.ResumeTiming();
        bool exact = true;
        // The first undo must give entry 99 and the last entry 0. After a mismatch the snapshots
        // are skipped, but the undos continue. Taking and comparing snapshots counts in the
        // measured time.
        for (int i = 99; i >= 0; --i) {
            w.window->undo();
            exact = exact && snapshot() == poses[std::size_t(i)];
        }
        // The redos climb back from entry 1 to entry 100, the pose after the last move.
        for (int i = 1; i <= 100; ++i) {
            w.window->redo();
            exact = exact && snapshot() == poses[std::size_t(i)];
        }
        if (!exact)
            state.SkipWithError("an undo or redo step did not restore every pose exactly");
        std::printf("100 undo and 100 redo steps: every pose restored exactly: %s\n", exact ? "yes" : "no");
    }
}
BENCHMARK(BM_hundredUndoRedoSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
