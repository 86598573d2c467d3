// Staging a jaw as the time-line page's worker does, and the playback frame
// change that follows: a lower arch of about 200000 triangles with its 14
// teeth, one position in which every tooth moves 2.95 mm along x, staged
// under a translation limit of 0.1 mm (30 stages) with the gingiva deformed
// at every stage and the parts carried; the search on one worker thread.
// Goal: under 10 s (run under `taskset -c 0` for the one-core figure). Then
// one playback frame change of the staged jaw, the teeth moved and the
// gingiva blended between its two positions. Goal: under 16 ms.
#include "bench/benchRatio.h"
#include "tests/setup/gingivaJawFixture.h"

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/callBack.h"
#include "setup/setupAnimation.h"
#include "setup/setupDescriptor.h"
#include "setup/stagingWorker.h"
#include "setup/virtualSetupModifier.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using seconds = std::chrono::duration<double>;

const setupDescriptor& fixtureJaw()
{
    static const std::unique_ptr<setupDescriptor> jaw = [] {
        auto made = std::make_unique<setupDescriptor>();
        NUX::fixtures::archParams params;
        params.seed = 11;
        params.kind = NUX::fixtures::archKind::scan;
        params.targetTriangles = 200000;
        const auto arch = NUX::fixtures::archGenerator(params).arch(NUX::fixtures::jaw::lower);
        std::printf("staged arch: %zu triangles, %zu teeth\n", arch.mesh.triangleCount(), arch.teeth.size());
        gingivaJawFixture::fillSetup(arch, *made);
        auto& layer = made->virtualSetup.layers.emplace_back();
        layer.Caption.assign(1, u'1');
        layer.NumberModels = 1; // staged before: its limits are kept
        layer.value0 = layer.value1 = layer.value2 = 5.0f;
        layer.value3 = layer.value4 = layer.value5 = 0.1f;
        for (auto& st : layer.toothStates) {
            st.reset();
            st.transform(NUX::MATH::matrix4<float>::translation({2.95f, 0, 0}));
        }
        return made;
    }();
    return *jaw;
}

// The staged jaw, made once by the first benchmark for the second.
std::unique_ptr<setupDescriptor>& stagedJaw()
{
    static std::unique_ptr<setupDescriptor> staged;
    return staged;
}

void BM_stageJaw(benchmark::State& state)
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        auto target = std::make_unique<setupDescriptor>(fixtureJaw());
        virtualSetupDescriptor working;
        std::vector<NUX::wstring> files;
        target->virtualSetup.copyTo(working, files);
        virtualSetupModifier modifier(1);
        modifier.setup = target.get();
        modifier.virtualSetup = &working;
        const auto t0 = std::chrono::steady_clock::now();
        // The page's preparation is not timed; the confirmation's count and
        // the worker are.
        if (!modifier.init()) {
            state.SkipWithError("precomputation failed");
            return;
        }
        const auto counted = std::chrono::steady_clock::now();
        const auto counts = countStages(modifier, nullptr, 1);
        if (counts.size() != 1 || counts[0].count != 30) {
            state.SkipWithError("the step does not take 30 stages");
            return;
        }
        NUX::SYSTEM::callBack progress;
        stageJaw({nullptr, target.get(), &working, &modifier, nullptr, &progress, 1});
        const double s = seconds(std::chrono::steady_clock::now() - counted).count();
        std::printf("staging: %zu models in %.2f s (precomputation %.2f s before it)\n",
                    target->timeLine.transitionModels.size(), s, seconds(counted - t0).count());
        total += s;
        ++runs;
        stagedJaw() = std::move(target);
    }
    state.counters["staging_s"] = total / double(runs);
}
BENCHMARK(BM_stageJaw)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_playbackFrame(benchmark::State& state)
{
    if (!stagedJaw()) {
        // Staged here when the staging benchmark did not run first.
        auto target = std::make_unique<setupDescriptor>(fixtureJaw());
        virtualSetupDescriptor working;
        std::vector<NUX::wstring> files;
        target->virtualSetup.copyTo(working, files);
        virtualSetupModifier modifier(1);
        modifier.setup = target.get();
        modifier.virtualSetup = &working;
        modifier.init();
        countStages(modifier, nullptr, 1);
        stageJaw({nullptr, target.get(), &working, &modifier, nullptr, nullptr, 0});
        stagedJaw() = std::move(target);
    }
    setupAnimation playback;
    playback.loadJaw(*stagedJaw(), 0);
    if (playback.frameCount(0) != 2) {
        state.SkipWithError("the staged jaw has no two positions");
        return;
    }
    std::printf("playback gum: %u vertices\n", playback.displayMesh(0).vn());
    double total = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        playback.setT(0.05f + 0.9f * float(frames % 20) / 20.0f);
        total += seconds(std::chrono::steady_clock::now() - t0).count();
        ++frames;
    }
    state.counters["frame_ms"] = 1000.0 * total / double(frames);
}
BENCHMARK(BM_playbackFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchRatio::atMost("staging: a 14-tooth jaw over 30 stages (200k-triangle arch)", "BM_stageJaw",
                       "staging_s", 10.0, "s");
    benchRatio::atMost("playback: one frame change, gum blended (200k-triangle arch)", "BM_playbackFrame",
                       "frame_ms", 16.0, "ms");
    return benchRatio::run(argc, argv, 1);
}
