// The automatic separation of a 200k-triangle arch into teeth, gingiva and
// plugs: first outlines from the contact points, the merged outline
// network, the cut. Goal: the whole road in under 5 s.
//
// Each phase is a counter in seconds (the cut's steps as the cut reports
// them); the road's wall time is the iteration time, and cpu_s the
// processor time of the whole process over the road, every thread counted
// (on a loaded machine the one to compare). cut_cpu_s is the processor time
// from the committed outlines to the record (network and cut: what a user
// waits for after Next on the last tooth), outlines_cpu_s that of the first
// outlines; run on one core (taskset) they are the one-core figures. The
// area share on the right tooth is printed beside it, so that a faster road
// that cuts worse shows at once.
#include "bench/benchRatio.h"
#include "tests/segmentation/segmentationArches.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <time.h>

namespace {

namespace fx = NUX::fixtures;

// A fingerprint of the meshes the cut put into the record (positions bit by
// bit, faces with their corners): a change of the road that is meant to keep
// its results leaves it as it was.
std::uint64_t fingerprint(const toothSegmentationDescriptor& rec)
{
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint64_t x) { h = (h ^ x) * 1099511628211ull; };
    auto add = [&](const NUX::MESH::EDITING::editMeshNode& node) {
        const auto& m = *node.getEditMesh();
        mix(m.vn());
        for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
            const auto& p = m.vPos(v);
            for (const float c : {p.x, p.y, p.z}) {
                std::uint32_t bits;
                std::memcpy(&bits, &c, sizeof bits);
                mix(bits);
            }
        }
        for (NUX::ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            for (NUX::ulong32 i = 0; i < m.F2VNUM(f); ++i) mix(m.F2V(f, i));
        }
    };
    for (int t = 0; t < toothSegmentationDescriptor::toothCount; ++t) {
        add(rec.teeth[t]);
        add(rec.toothRoots[t]);
        add(rec.extractionPlugs[t]);
    }
    add(rec.gingiva[0]);
    return h;
}

// Processor time of the process so far, all its threads, in seconds.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

const segarch::jawCase& archOf200k()
{
    static const std::unique_ptr<segarch::jawCase> c = [] {
        fx::archParams p;
        p.seed = 12;
        p.kind = fx::archKind::scan;
        p.targetTriangles = 200000;
        return std::make_unique<segarch::jawCase>(segarch::makeCase(fx::archGenerator(p).arch(fx::jaw::lower)));
    }();
    return *c;
}

void BM_toothCutRoad(benchmark::State& state)
{
    const segarch::jawCase& c = archOf200k();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = processSeconds();
        // segarch::runRoad, with the processor time of each of its two parts.
        segarch::roadResult r;
        {
            NUX::MESH::EDITING::editMeshNode mesh = c.mesh;
            std::array<segarch::polyline, 16> guides = c.measuring;
            marginLinePrecomputeData data;
            computeInitialPolylines(mesh, unsigned(c.jaw), guides, data, r.firstOutlines, nullptr);
            r.outlineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        const double cpu1 = processSeconds();
        segarch::runCut(c, r.firstOutlines, r);
        const double cpu = processSeconds() - cpu0, cutCpu = processSeconds() - cpu1;
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(total);
        if (r.result != gwCutToothAcceptPolyline::CUT_OK) {
            state.SkipWithError("the cut failed");
            return;
        }
        state.counters["total_s"] = total;
        state.counters["cpu_s"] = cpu;
        state.counters["cut_cpu_s"] = cutCpu;
        state.counters["outlines_cpu_s"] = cpu - cutCpu;
        state.counters["outlines_s"] = r.outlineSeconds;
        state.counters["merge_s"] = r.mergeSeconds;
        double before = 0;
        for (const auto& [step, at] : r.cutSteps) {
            std::string name = step;
            for (char& ch : name)
                if (ch == ' ') ch = '_';
            state.counters["cut_" + name + "_s"] = at - before;
            before = at;
        }
        const segarch::figures f = segarch::measure(c, r.jawRecord);
        std::printf("200k arch (%u triangles): %.2f s, %.2f s of processor time (network and cut %.2f; wall: "
                    "outlines %.2f, merge %.2f, cut %.2f); share %.4f, margin95 %.3f mm; meshes %016llx\n",
                    c.mesh.getEditMesh()->fn(), total, cpu, cutCpu, r.outlineSeconds, r.mergeSeconds,
                    r.cutSeconds - r.mergeSeconds, f.areaShare, f.margin95,
                    static_cast<unsigned long long>(fingerprint(r.jawRecord)));
    }
}
BENCHMARK(BM_toothCutRoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchRatio::atMost("200k-triangle arch: first outlines, network and cut", "BM_toothCutRoad", "total_s", 5.0,
                       "s");
    benchRatio::atMost("200k-triangle arch: network and cut, processor time", "BM_toothCutRoad", "cut_cpu_s", 5.0,
                       "s");
    return benchRatio::run(argc, argv, 3);
}
