// Aligners for the stages of one jaw as the aligner page computes them:
// every model's inputs filled and computed on the dispatch's workers (4
// slots), at the default quality and parameters (the offset from the model
// 0.1 mm and the page's default 0), from the start to the last
// stored shell. The stages are the synthetic lower arch moved a little per
// stage, with the trim line, direction and seed the page proposes. Each run
// prints the wall time and, checked untimed afterwards, every stored shell:
// sound as written to STL, its wall within 0.05 mm of the asked thickness on
// most samples, and clear of its model.
#include "clear_aligner/alignerDispatch.h"
#include "clear_aligner/alignerProposal.h"
#include "tests/clear_aligner/printedPartChecks.h"

#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace NUX::CLEAR_ALIGNER;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

struct jaw {
    editMeshNode model;
    std::vector<std::vector<point3<float>>> margins;
};

const jaw& lowerJaw()
{
    static const jaw j = [] {
        NUX::fixtures::archParams p;
        p.targetTriangles = 16000;
        const auto arch = NUX::fixtures::generateArches(p).lower;
        jaw out;
        auto& m = *out.model.getEditMesh();
        for (const auto& v : arch.mesh.vertices)
            m.addVertex({float(v.x), float(v.y), float(v.z)});
        for (const auto& t : arch.mesh.faces)
            m.addTriFace(t[0], t[1], t[2]);
        m.computeEVEF();
        for (const auto& t : arch.teeth) {
            out.margins.emplace_back();
            for (const auto& q : t.margin)
                out.margins.back().push_back({float(q.x), float(q.y), float(q.z)});
        }
        return out;
    }();
    return j;
}

// The process's CPU time so far, user and system, in seconds.
double processCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

void BM_alignersOfEveryStage(benchmark::State& state)
{
    const std::size_t stages = std::size_t(state.range(0));
    const jaw& j = lowerJaw();
    const point3<float> d = insertionDirectionOf(j.model, j.margins, {0, -1, 0});
    const auto trim = proposeTrimLine(j.model, d, j.margins);
    const unsigned seed = seedFaceOf(j.model, d);
    // Offset from the model in hundredths of a millimetre (0: the page's default).
    const float thickness = 0.5f, offset = float(state.range(1)) / 100.0f;
    auto shift = [](std::int64_t stage) { return point3<float>(0.2f * float(stage), 0, 0); };
    clearAlignerDescriptor target;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = processCpu();
        alignerDispatch dispatch(4);
        dispatch.start(planAlignerJobs(stages, 0, true, true, true), stages,
                       [&](alignerConstructionType& job, NUX::SYSTEM::callBack* progress) {
                           auto* model = new editMeshNode(j.model);
                           auto& m = *model->getEditMesh();
                           for (unsigned v = 0; v < m.vn(); ++v)
                               m.vPos(v) += shift(job.modelIndex);
                           job.ownedMeshes.push_back(model);
                           auto line = trim;
                           for (auto& c : line.controlPoints)
                               c.position += shift(job.modelIndex);
                           job.aligner.undercutMode = 0;
                           job.aligner.assignInputs({model}, {1}, line, std::int32_t(seed), {d}, true, thickness,
                                                    0.03f, 0, offset, 0, progress);
                       },
                       nullptr);
        dispatch.wait();
        std::vector<NUX::wstring> files;
        const bool stored = dispatch.storeInto(target, files);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // 60 s on 4 cores for 20 stages leaves 12 s of CPU a job.
        const double perJob = (processCpu() - cpu0) / double(stages);
        std::printf("%zu stages on 4 slots, offset %.2f mm: %.1f s to the last stored shell (%s), %.2f s CPU a job "
                    "(12 s a job fill 4 cores for 60 s)\n",
                    stages, double(offset), seconds, stored ? "all stored" : "a job failed, nothing stored", perJob);
        state.counters["seconds"] = seconds;
        state.counters["cpu_per_job_s"] = perJob;
        for (const alignerFailure& f : dispatch.failures())
            std::printf("  job %zu failed (entry %d): %s\n", f.job, f.text, f.reason.c_str());
        if (!stored)
            state.SkipWithError("a job failed");
    }
    // Untimed: every stored shell.
    std::size_t sound = 0, thick = 0, clear = 0;
    for (std::size_t s = 0; s < target.models.size(); ++s) {
        editMeshNode model = j.model;
        auto& m = *model.getEditMesh();
        for (unsigned v = 0; v < m.vn(); ++v)
            m.vPos(v) += shift(std::int64_t(s));
        const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(target.models[int(s)]));
        const auto wall = NUX::testing::measureWall(target.models[int(s)], model, offset, thickness,
                                                    offset - 0.01, 0.05, [](const auto&) { return true; });
        sound += report.sound();
        thick += wall.thicknessShare() >= 0.5;
        clear += wall.insideModel * 1000 < wall.innerSamples;
        std::printf("  stage %zu: %s, thickness within 0.05 mm on %.1f %%, %zu of %zu inner samples inside the model\n",
                    s, report.sound() ? "sound" : "NOT sound", 100 * wall.thicknessShare(), wall.insideModel,
                    wall.innerSamples);
    }
    std::printf("%zu of %zu shells sound, %zu at the thickness at the median, %zu clear of the model\n", sound,
                target.models.size(), thick, clear);
    state.counters["sound"] = double(sound);
}
BENCHMARK(BM_alignersOfEveryStage)
    ->Args({4, 10})
    ->Args({20, 10})
    ->Args({20, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

