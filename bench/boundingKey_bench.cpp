// The key of a 200k-triangle arch along its occlusal direction and the
// bracket key of one of its crowns (along the crown's occlusal axis) on
// arches of 200k, 800k and 1.6M triangles, with
// one isotropic remeshing of the arch in the same run for scale. Holds the
// median wall time of a crown's key to 0.2 s at every density and the
// arch's key to 3 s (beside it the CPU time, the time spent ready but
// waiting for a processor and the host's steal, for a loaded machine), and
// prints the key's figures: enclosure, undercut, distance to the input's
// upper envelope and face count against the input's.
#include "cadengine/boundingKeyComputation.h"
#include "engine_types/mesh/algo/remeshing.h"
#include "testing/archGenerator.h"
#include "testing/shellCheck.h"

#include "bench/benchRatio.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <sys/resource.h>

namespace {

using NUX::MESH::editMesh;
using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;

editMeshNode toNode(const NUX::fixtures::fixtureMesh& mesh)
{
    editMeshNode n;
    editMesh& e = *n.getEditMesh();
    for (const auto& v : mesh.vertices) e.addVertex({float(v.x), float(v.y), float(v.z)});
    for (const auto& t : mesh.faces) e.addTriFace(t[0], t[1], t[2]);
    e.computeEVEF();
    return n;
}

const NUX::fixtures::archFixture& fixture(int triangles = 200000)
{
    static std::map<int, NUX::fixtures::archFixture> arches;
    auto it = arches.find(triangles);
    if (it == arches.end()) {
        NUX::fixtures::archParams p;
        p.seed = 11;
        p.kind = NUX::fixtures::archKind::model;
        p.targetTriangles = triangles;
        it = arches.emplace(triangles, NUX::fixtures::archGenerator(p).arch(NUX::fixtures::jaw::lower)).first;
    }
    return it->second;
}

const editMeshNode& arch()
{
    static const editMeshNode node = toNode(fixture().mesh);
    return node;
}

// The first molar's crown on the arch of that many triangles, open along
// its margin.
const editMeshNode& crown(int triangles, point3f& dir)
{
    static std::map<int, editMeshNode> crowns;
    auto it = crowns.find(triangles);
    if (it == crowns.end()) {
        const auto& a = fixture(triangles);
        NUX::fixtures::fixtureMesh c;
        c.vertices = a.mesh.vertices;
        for (std::size_t f = 0; f < a.mesh.faces.size(); ++f)
            if (a.mesh.labels[f] == 36) c.faces.push_back(a.mesh.faces[f]);
        c.removeUnusedVertices();
        it = crowns.emplace(triangles, toNode(c)).first;
    }
    const auto* t = fixture(triangles).tooth(36);
    dir = point3f(float(t->occlusal.x), float(t->occlusal.y), float(t->occlusal.z));
    return it->second;
}

// The seconds this thread has waited, ready to run, for a processor (the
// kernel's run-queue delay; 0 where it is not kept).
double runQueueSeconds()
{
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (f == nullptr) return 0;
    unsigned long long onCpu = 0, waiting = 0;
    const int read = std::fscanf(f, "%llu %llu", &onCpu, &waiting);
    std::fclose(f);
    return read == 2 ? 1e-9 * double(waiting) : 0;
}

// Times this process gave up the processor by itself (waiting on a lock,
// a file or a sleep), against being displaced.
long voluntarySwitches()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

// The machine's processor time so far and the part of it the host of this
// virtual machine gave to others (steal), in clock ticks from /proc/stat.
struct machineTicks {
    unsigned long long all = 0, steal = 0;
};
machineTicks machineTime()
{
    machineTicks t;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (f == nullptr) return t;
    unsigned long long v[8] = {};
    const int read = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                                 &v[5], &v[6], &v[7]);
    std::fclose(f);
    if (read != 8) return t;
    for (unsigned long long x : v) t.all += x;
    t.steal = v[7];
    return t;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct figures {
    double ms = 0;
    editMeshNode key;
};
constexpr int bracketDensities[] = {200000, 800000, 1600000};
figures archKey, bracketKey[3];
double remeshMs = 0;

void runKey(benchmark::State& state, const editMeshNode& in, const point3f& dir, figures& fig)
{
    NUX::CADENGINE::boundingKeyComputation k;
    double total = 0, cpu = 0, queued = 0;
    long blocked = 0;
    unsigned long long ticks = 0, stolen = 0;
    for (auto _ : state) {
        editMeshNode out;
        const double c = processCpuSeconds(), q = runQueueSeconds();
        const long b = voluntarySwitches();
        const machineTicks m = machineTime();
        const auto t = std::chrono::steady_clock::now();
        const bool ok = k.compute(in, dir, out);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        cpu += processCpuSeconds() - c;
        queued += runQueueSeconds() - q;
        blocked += voluntarySwitches() - b;
        const machineTicks m2 = machineTime();
        ticks += m2.all - m.all;
        stolen += m2.steal - m.steal;
        if (!ok) state.SkipWithError("the key failed");
        state.counters["keyFaces"] = double(out.getEditMesh()->liveFn());
        state.counters["inputFaces"] = double(in.getEditMesh()->liveFn());
        fig.key = std::move(out);
    }
    fig.ms = total / double(state.iterations());
    state.counters["seconds"] = fig.ms * 1e-3;
    // On a loaded machine the wall time stretches; the CPU time much less.
    state.counters["cpuSeconds"] = cpu / double(state.iterations());
    // What the rest of the wall time went to: waiting for a processor while
    // ready (a loaded machine), or blocked by the computation itself.
    state.counters["runQueueSeconds"] = queued / double(state.iterations());
    state.counters["blockedSwitches"] = double(blocked) / double(state.iterations());
    // The share of the machine's processors the host took meanwhile: a
    // virtual machine's processor is not running at all for that part.
    state.counters["stealShare"] = ticks != 0 ? double(stolen) / double(ticks) : 0.0;
}

void BM_archKey(benchmark::State& state) { runKey(state, arch(), point3f(0, 0, 1), archKey); }

void BM_bracketKey(benchmark::State& state)
{
    point3f dir;
    const int k = int(state.range(0));
    const editMeshNode& in = crown(bracketDensities[k], dir);
    state.counters["archTriangles"] = double(bracketDensities[k]);
    runKey(state, in, dir, bracketKey[k]);
}

void BM_remesh(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        editMeshNode m(arch());
        NUX::MESH::ALGO::REMESHING::isotropicMeshParams p;
        p.minEdgeLength = p.maxEdgeLength = 0.35f;
        const auto t = std::chrono::steady_clock::now();
        const bool ok = NUX::MESH::ALGO::REMESHING::computeIsotropicMeshRefinement(m, p);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        if (!ok) state.SkipWithError("the remeshing failed");
    }
    remeshMs = total / double(state.iterations());
}

BENCHMARK(BM_archKey)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_bracketKey)->Unit(benchmark::kMillisecond)->Iterations(10)->DenseRange(0, 2);
BENCHMARK(BM_remesh)->Unit(benchmark::kMillisecond)->Iterations(3);

void report(const char* what, const figures& fig, const editMeshNode& in, const point3f& dir, double goalMs)
{
    if (fig.ms <= 0) return;
    const editMesh& k = *fig.key.getEditMesh();
    const auto r = NUX::fixtures::checkShell(*in.getEditMesh(), k, dir, 1e-3f);
    const double ratio = double(k.liveFn()) / double(in.getEditMesh()->liveFn());
    std::printf("%s: %.0f ms (goal < %.0f), %u faces for %u input faces (ratio %.2f, goal <= 2)\n", what, fig.ms,
                goalMs, unsigned(k.liveFn()), unsigned(in.getEditMesh()->liveFn()), ratio);
    std::printf("  lines crossing twice %zu, input vertices uncovered %zu, above the key %zu (worst %.4f)\n",
                r.linesCrossedTwice, r.verticesUncovered, r.verticesAbove, r.worstBelow);
    std::printf("  up-facing key vertices over the upper envelope: median %.3f mm (goal <= 0.1), 95th percentile "
                "%.3f mm (goal <= 0.3), max %.3f mm, %zu vertices\n",
                r.medianGap, r.p95Gap, r.maxGap, r.gapSamples);
}

} // namespace

int main(int argc, char** argv)
{
    // A crown's key is made while the user waits, at every scan density.
    for (int k = 0; k < 3; ++k)
        benchRatio::atMost("bracket key of crown 36, " + std::to_string(bracketDensities[k] / 1000) + "k arch",
                           "BM_bracketKey/" + std::to_string(k), "seconds", 0.2, "s");
    benchRatio::atMost("key of the 200k arch", "BM_archKey", "seconds", 3.0, "s");
    benchRatio::run(argc, argv, 3);
    report("key of the 200k arch", archKey, arch(), point3f(0, 0, 1), 3000);
    for (int k = 0; k < 3; ++k) {
        if (bracketKey[k].ms <= 0) continue;
        point3f dir;
        const editMeshNode& c = crown(bracketDensities[k], dir);
        char what[80];
        std::snprintf(what, sizeof what, "bracket key of crown 36 on the %dk arch", bracketDensities[k] / 1000);
        report(what, bracketKey[k], c, dir, 200);
    }
    if (archKey.ms > 0 && remeshMs > 0)
        std::printf("key of the 200k arch %.0f ms, one isotropic remeshing %.0f ms: ratio %.2f\n", archKey.ms,
                    remeshMs, archKey.ms / remeshMs);
    return 0;
}
