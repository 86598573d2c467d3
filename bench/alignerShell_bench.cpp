// Aligner geometry: shrink-wrap plus shelling of a 200k-triangle lower arch
// on one core; the Boolean difference of the jig carving against bare CGAL
// corefinement of the same operands; and several Boolean jobs at once, whose
// throughput (on eight threads and on every core) is compared with the
// thread count and with the throughput of pure arithmetic run at the same
// moment.
#include "benchRatio.h"

#include "clear_aligner/shrinkWrapping.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "platform/carvex/carvex.h"
#include "platform/carvex/dataExchange.h"
#include "testing/archGenerator.h"
#include "tests/clear_aligner/sliceLoop.h"

// CGAL's box intersection trips a false positive of g++ 12.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using NUX::MESH::EDITING::editMeshNode;
using P3 = NUX::MESH::point3f;

struct shellCase {
    editMeshNode model;
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
    unsigned seedFace = 0;
    std::size_t triangles = 0;
};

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

const shellCase& arch200k()
{
    static const shellCase c = [] {
        shellCase s;
        NUX::fixtures::archParams p;
        p.targetTriangles = 200000;
        auto arch = NUX::fixtures::generateArches(p).lower;
        s.model = toNode(arch.mesh);
        s.triangles = arch.mesh.faces.size();
        double lowestMargin = 1e30;
        for (const auto& t : arch.teeth)
            for (const auto& q : t.margin)
                lowestMargin = std::min(lowestMargin, double(q.z));
        for (const auto& q : NUX::testing::sliceLoop(s.model, float(lowestMargin - 0.7)))
            s.trim.controlPoints.push_back({q, 0u, 0u});
        const auto& m = *s.model.getEditMesh();
        float top = -1e30f;
        for (unsigned f = 0; f < m.fn(); ++f)
            if (m.vPos(m.F2V(f, 0)).z > top)
                top = m.vPos(m.F2V(f, 0)).z, s.seedFace = f;
        std::printf("arch: %zu triangles, trim line of %zu points\n", s.triangles,
                    s.trim.controlPoints.size());
        return s;
    }();
    return c;
}

double wrapSeconds = 0;

void BM_wrapAndShell(benchmark::State& state)
{
    const shellCase& c = arch200k();
    for (auto _ : state) {
        std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> in(1);
        in[0].mesh = const_cast<editMeshNode*>(&c.model);
        in[0].direction = {0, 0, 1};
        in[0].inputType = 1;
        auto t0 = std::chrono::steady_clock::now();
        editMeshNode wrap, solid;
        NUX::CADENGINE::shrinkWrapping3Functor wrapper;
        wrapper.step1 = wrapper.step2 = 2.5f;
        if (wrapper(in, c.model, c.trim, c.seedFace, {0, 0, -1}, true, 0.5f, 0.1f, wrap, nullptr) != 0) {
            state.SkipWithError("no wrap");
            break;
        }
        auto t1 = std::chrono::steady_clock::now();
        NUX::CADENGINE::shellingComputationFunctor shelling;
        if (shelling(in, 0.5f, NUX::CADENGINE::shellingComputationFunctor::CA_QUALITY_NORMAL,
                     NUX::CADENGINE::shellingComputationFunctor::CA_ALIGNER, wrap,
                     solid) != NUX::CADENGINE::shellingComputationFunctor::CA_COMPUTATION_DONE) {
            state.SkipWithError("no shell");
            break;
        }
        auto t2 = std::chrono::steady_clock::now();
        const double total = std::chrono::duration<double>(t2 - t0).count();
        state.counters["wrap_s"] = std::chrono::duration<double>(t1 - t0).count();
        state.counters["shell_s"] = std::chrono::duration<double>(t2 - t1).count();
        state.counters["total_s"] = total;
        wrapSeconds = wrapSeconds == 0 ? total : std::min(wrapSeconds, total);
    }
}

// The directional wrap of the same arch, cut 2 mm beyond its trim line.
void BM_directionalWrap(benchmark::State& state)
{
    const shellCase& c = arch200k();
    for (auto _ : state) {
        std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> in(1);
        in[0].mesh = const_cast<editMeshNode*>(&c.model);
        in[0].direction = {0, 0, 1};
        editMeshNode shell, cutModel;
        std::vector<NUX::MATH::axisAlignedBox3<float>> boxes;
        NUX::MATH::point3<float> planePoint, planeNormal;
        std::vector<std::uint8_t> mask;
        if (!NUX::CADENGINE::directionalShrinkWrappingFunctor()(in, c.model, c.trim, 0, {0, 0, -1}, 1, shell,
                                                                cutModel, boxes, planePoint, planeNormal,
                                                                mask, u"", false, nullptr)) {
            state.SkipWithError("no shell");
            break;
        }
        state.counters["faces"] = double(shell.getEditMesh()->fn());
    }
}

// Jig carving operands: the arch model at 30k triangles less a box through
// its molars and gum.
struct boolCase {
    dataExchange::editMeshNode first, second;
};

const boolCase& boolOperands()
{
    static const boolCase c = [] {
        boolCase b;
        NUX::fixtures::archParams p;
        p.targetTriangles = 30000;
        auto arch = NUX::fixtures::generateArches(p).lower;
        for (const auto& v : arch.mesh.vertices)
            b.first.m.addVertex(float(v.x), float(v.y), float(v.z));
        for (const auto& t : arch.mesh.faces) {
            unsigned corners[3] = {unsigned(t[0]), unsigned(t[1]), unsigned(t[2])};
            b.first.m.addFace(corners, 3, false);
        }
        const float lo[3] = {10.3f, -30.1f, -12.2f}, hi[3] = {40.7f, -10.3f, -2.1f};
        for (int i = 0; i < 8; ++i)
            b.second.m.addVertex((i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]);
        unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                            {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (auto& f : q)
            b.second.m.addFace(f, 4, false);
        return b;
    }();
    return c;
}

void BM_boolean_ours(benchmark::State& state)
{
    const boolCase& c = boolOperands();
    NUX::MESH::EDITING::MODIFIER::Carvex_impl<dataExchange::editMeshNode> carvex;
    for (auto _ : state) {
        dataExchange::editMeshNode result;
        if (!carvex.diff(c.first, c.second, result))
            state.SkipWithError("difference refused");
        benchmark::DoNotOptimize(result.fn());
    }
}

using kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using surface = CGAL::Surface_mesh<kernel::Point_3>;

surface toSurface(const dataExchange::editMeshNode& m)
{
    surface s;
    std::vector<surface::Vertex_index> v;
    for (unsigned i = 0; i < m.vn(); ++i)
        v.push_back(s.add_vertex({m.vPos(i).x, m.vPos(i).y, m.vPos(i).z}));
    for (unsigned f = 0; f < m.fn(); ++f)
        for (unsigned k = 1; k + 1 < m.f2vNum(f); ++k)
            s.add_face(v[m.fV(f, 0)], v[m.fV(f, k)], v[m.fV(f, k + 1)]);
    return s;
}

// The same difference in bare CGAL: surfaces built from the same arrays,
// corefined and differenced, read back as float triangles.
void BM_boolean_bare(benchmark::State& state)
{
    const boolCase& c = boolOperands();
    for (auto _ : state) {
        surface a = toSurface(c.first), b = toSurface(c.second), out;
        if (!CGAL::Polygon_mesh_processing::corefine_and_compute_difference(a, b, out))
            state.SkipWithError("CGAL refused");
        std::vector<float> xyz;
        xyz.reserve(out.number_of_vertices() * 3);
        for (auto v : out.vertices())
            for (int k = 0; k < 3; ++k)
                xyz.push_back(float(CGAL::to_double(out.point(v)[k])));
        benchmark::DoNotOptimize(xyz.data());
    }
}

// A fixed amount of arithmetic with no memory traffic: run on every thread at
// once it shows how many cores the machine gives right now, whatever else
// shares it.
double spinWork()
{
    double s = 0;
    for (long i = 0; i < 60000000; ++i)
        s += double(i) * 1e-9;
    return s;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Runs job once alone and then once on each of `jobs` threads at once:
// throughput = jobs * (time of one alone) / (time of all at once); cpuGrowth
// = mean thread CPU time of a job among the others / its CPU time alone
// (above 1 when the jobs slow one another down on shared memory or locks).
template <typename F> void runAtOnce(unsigned jobs, F&& job, double& throughput, double& cpuGrowth)
{
    // The job alone runs on a thread of its own too, as each of the jobs at
    // once does, so that both sides start with a thread's fresh allocator
    // arena and only running side by side differs.
    double aloneCpu = 0;
    auto t0 = std::chrono::steady_clock::now();
    std::thread([&] {
        const double c = threadCpuSeconds();
        job();
        aloneCpu = threadCpuSeconds() - c;
    }).join();
    auto t1 = std::chrono::steady_clock::now();
    std::vector<double> cpu(jobs, 0.0);
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j)
        workers.emplace_back([&, j] {
            const double c = threadCpuSeconds();
            job();
            cpu[j] = threadCpuSeconds() - c;
        });
    for (auto& w : workers)
        w.join();
    auto t2 = std::chrono::steady_clock::now();
    const double alone = std::chrono::duration<double>(t1 - t0).count();
    const double together = std::chrono::duration<double>(t2 - t1).count();
    throughput = jobs * alone / together;
    double sum = 0;
    for (double c : cpu)
        sum += c;
    cpuGrowth = aloneCpu > 0 ? sum / jobs / aloneCpu : 0;
}

// Several Boolean jobs at once, one per thread, against one job alone, with
// the same measure for pure arithmetic taken side by side: on a shared
// machine the cores at hand are fewer than the core count, so the
// efficiency (Boolean throughput / arithmetic throughput) is what tells
// whether the Boolean jobs hold one another up.
void BM_boolean_jobs(benchmark::State& state)
{
    const boolCase& c = boolOperands();
    const unsigned jobs = unsigned(state.range(0));
    NUX::MESH::EDITING::MODIFIER::Carvex_impl<dataExchange::editMeshNode> carvex;
    for (auto _ : state) {
        double throughput = 0, growth = 0, reference = 0, referenceGrowth = 0;
        runAtOnce(
            jobs, [&] { benchmark::DoNotOptimize(spinWork()); }, reference, referenceGrowth);
        runAtOnce(
            jobs,
            [&] {
                dataExchange::editMeshNode r;
                carvex.diff(c.first, c.second, r);
            },
            throughput, growth);
        state.counters["jobs"] = jobs;
        state.counters["throughput"] = throughput;
        state.counters["throughput_per_core"] = throughput / jobs;
        state.counters["cores_at_hand"] = reference;
        state.counters["efficiency"] = reference > 0 ? throughput / reference : 0;
        state.counters["cpu_growth"] = growth;
    }
}

BENCHMARK(BM_wrapAndShell)->Name("aligner/wrapAndShell200k")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_directionalWrap)->Name("aligner/directionalWrap200k")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_boolean_ours)->Name("boolean/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_boolean_bare)->Name("boolean/bare")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    arch200k();
    boolOperands();
    benchRatio::compare("Boolean difference: carvex / bare CGAL corefinement", "boolean/ours", "boolean/bare",
                        1.2);
    // Eight jobs at once, the count the throughput goal is set for, and one
    // on every core when the machine has another number of them.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<unsigned> counts{std::min(8u, cores)};
    if (cores != counts[0]) counts.push_back(cores);
    for (const unsigned jobs : counts) {
        benchmark::RegisterBenchmark("boolean/jobsAtOnce", BM_boolean_jobs)
            ->Arg(jobs)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        const std::string name = "boolean/jobsAtOnce/" + std::to_string(jobs);
        const std::string label = "Boolean jobs at once on " + std::to_string(jobs) + " threads";
        benchRatio::atLeast(label + ": throughput in jobs (goal 0.7 x threads)", name, "throughput", 0.7 * jobs,
                            "jobs");
        benchRatio::atLeast(label + ": throughput / arithmetic throughput at the same time", name, "efficiency",
                            0.7, "");
    }
    int rc = benchRatio::run(argc, argv, 3);
    if (wrapSeconds > 0)
        std::printf("  shrink-wrap + shelling of the %zu-triangle arch: best %.2f s on one core, goal under "
                    "5 s  %s\n",
                    arch200k().triangles, wrapSeconds, wrapSeconds < 5 ? "met" : "MISSED");
    return rc;
}
