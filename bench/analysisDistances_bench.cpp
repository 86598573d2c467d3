// The distance maps of the analysis pages on two 200k-triangle arches.
//
// Occlusion: the lower arch moves by a new frame and both arches are measured
// against each other and coloured, their distance trees kept from the first
// frame (what a playing motion or a moved articulator costs per frame), the
// mean over 40 frames of a motion; also 40 frames each 1 mm from the last.
// Like the occlusion page it measures within the range only. Goal: under
// 50 ms on one core (also run on all cores).
//
// 3D comparison: a test model against a reference model from scratch (trees
// built, the test model measured and coloured), as the comparison does once
// per hand-over. Goal: under 1 s.
//
// Each run also reports the smallest distance found, so that a faster run
// that measures something else shows at once.
#include "bench/benchRatio.h"
#include "engine_types/math/matrix.h"
#include "engine_types/mesh/algo/volumeDistance.h"
#include "engine_types/mesh/editMeshNode.h"
#include "testing/archGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::ALGO::MEASUREMENT::volumeDistance;

editMeshNode toNode(const NUX::fixtures::fixtureMesh& f)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (const auto& v : f.vertices)
        m.addVertex({float(v.x), float(v.y), float(v.z)});
    for (const auto& t : f.faces)
        m.addTriFace(t[0], t[1], t[2]);
    m.computeEVEF();
    return n;
}

struct arches {
    editMeshNode upper, lower;
};

const arches& arches200k()
{
    static const std::unique_ptr<arches> a = [] {
        NUX::fixtures::archParams p;
        p.seed = 7;
        p.targetTriangles = 200000;
        const NUX::fixtures::archPair pair = NUX::fixtures::generateArches(p);
        auto out = std::make_unique<arches>();
        out->upper = toNode(pair.upper.mesh);
        out->lower = toNode(pair.lower.mesh);
        return out;
    }();
    return *a;
}

// CPU seconds of the calling thread: on one thread, what the work costs
// whatever else the machine runs.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

NUX::SYSTEM::flags<int> bothWays()
{
    NUX::SYSTEM::flags<int> f;
    f.setFlag(volumeDistance::MODEL_MEASURED);
    f.setFlag(volumeDistance::MODEL_OBSTACLE);
    return f;
}

// One frame: the lower arch at `frame`, both arches measured against each
// other and coloured. Kept out of line so that an instruction count can be
// collected for it alone (valgrind --tool=callgrind
// --toggle-collect='*occlusionFrame*').
[[gnu::noinline]] void occlusionFrame(volumeDistance& d, const NUX::MATH::matrix4<float>& frame)
{
    d.updateTransform(1, 0, frame);
    for (std::uint64_t arch = 0; arch < 2; ++arch) {
        d.updateTest(arch, 0);
        d.updateColor(arch, 0);
    }
}

// The lower arch's pose at frame i: in a played motion (range(1) == 0) it
// opens by 0.01 mm and slides by 0.005 mm a frame, and every 20 frames
// springs back by 0.19 mm; in jumps (range(1) == 1) every frame lies 1 mm
// aside of the last, so that nothing learnt from the frame before helps.
NUX::MATH::matrix4<float> occlusionPose(std::int64_t kind, int i)
{
    NUX::MATH::matrix4<float> frame(true);
    if (kind == 0) {
        const float phase = 0.05f * float(i + 1);
        frame.setTranslate(NUX::MATH::point3<float>(0.0f, 0.1f * phase, -0.2f * (1.0f + (phase - int(phase)))));
    } else {
        frame.setTranslate(NUX::MATH::point3<float>(i % 2 ? 0.5f : -0.5f, 0.01f * float(i % 7), -0.25f));
    }
    return frame;
}

void BM_occlusionFrame(benchmark::State& state)
{
    arches a = arches200k();
    volumeDistance d(2, 2.5f);
    d.measureBeyondRange = false;
    d.threads = unsigned(state.range(0));
    d.addModel(0, &a.upper, bothWays(), 512);
    d.addModel(1, &a.lower, bothWays(), 512);
    // The first frame builds the trees; the frames measured reuse them.
    d.updateTransform(1, 0, occlusionPose(state.range(1), -1));
    d.updateTest(0, 0);
    d.updateTest(1, 0);
    int i = 0;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const NUX::MATH::matrix4<float> frame = occlusionPose(state.range(1), i++);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        occlusionFrame(d, frame);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += threadSeconds() - cpuStart;
    }
    state.counters["ms"] = 1000.0 * seconds / double(state.iterations());
    if (state.range(0) == 1) state.counters["cpu_ms"] = 1000.0 * cpu / double(state.iterations());
    state.counters["smallest_mm"] = d.lastDistance.cV();
    state.counters["triangles"] = double(a.upper.getEditMesh()->fn() + a.lower.getEditMesh()->fn());
}
// 40 frames a run: two of the motion's springs back.
BENCHMARK(BM_occlusionFrame)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_comparisonFromScratch(benchmark::State& state)
{
    const arches& a = arches200k();
    editMeshNode reference = a.upper;
    editMeshNode test = a.upper;
    NUX::MATH::matrix4<float> moved(true);
    moved.setTranslate(NUX::MATH::point3<float>(0.2f, 0.0f, -0.1f));
    float smallest = 0.0f;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        volumeDistance d(2, 2.5f);
        d.threads = unsigned(state.range(0));
        NUX::SYSTEM::flags<int> measured, obstacle;
        measured.setFlag(volumeDistance::MODEL_MEASURED);
        obstacle.setFlag(volumeDistance::MODEL_OBSTACLE);
        d.addModel(0, &test, measured, 0);
        d.addModel(1, &reference, obstacle, 0);
        d.updateTransform(0, 0, moved);
        d.updateTest(0, 0);
        d.updateColor(0, 0);
        smallest = d.lastDistance.cV();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += threadSeconds() - cpuStart;
    }
    state.counters["ms"] = 1000.0 * seconds / double(state.iterations());
    if (state.range(0) == 1) state.counters["cpu_ms"] = 1000.0 * cpu / double(state.iterations());
    state.counters["smallest_mm"] = smallest;
    state.counters["triangles"] = double(test.getEditMesh()->fn());
}
BENCHMARK(BM_comparisonFromScratch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Wall times (which a loaded machine stretches) and, on one thread, the
    // thread's CPU time (which it barely does).
    benchRatio::atMost("occlusion frame, one thread, CPU", "BM_occlusionFrame/1/0", "cpu_ms", 50, "ms");
    benchRatio::atMost("occlusion frame, one thread, wall", "BM_occlusionFrame/1/0", "ms", 50, "ms");
    benchRatio::atMost("occlusion frame, all cores, wall", "BM_occlusionFrame/0/0", "ms", 50, "ms");
    benchRatio::atMost("occlusion frame 1 mm from the last, one thread, CPU", "BM_occlusionFrame/1/1",
                       "cpu_ms", 50, "ms");
    benchRatio::atMost("3D comparison, one thread, CPU", "BM_comparisonFromScratch/1", "cpu_ms", 1000, "ms");
    benchRatio::atMost("3D comparison, one thread, wall", "BM_comparisonFromScratch/1", "ms", 1000, "ms");
    benchRatio::atMost("3D comparison, all cores, wall", "BM_comparisonFromScratch/0", "ms", 1000, "ms");
    return benchRatio::run(argc, argv);
}
