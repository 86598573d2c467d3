// The aligner computation pipeline, timed step by step: aligners of a
// 200k-triangle lower arch at each quality (undercuts blocked out before the
// wrap, as the program does), a jig template over one molar of that arch
// with two brackets, a whole-arch jig template with six brackets, and ten
// chained carves of overlapping pockets from a whole-arch aligner. The steps
// are the stretches between the progress values the pipeline reports; each
// run prints them. Every result is checked first, untimed (one closed solid,
// no crossing face pair, as written to STL); a failed check skips the figure.
#include "clear_aligner/alignerJobRecords.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/system/callBack.h"
#include "clear_aligner/booleanDifference.h"
#include "clear_aligner/jigMeshOperations.h"
#include "testing/archGenerator.h"
#include "tests/clear_aligner/printedPartChecks.h"
#include "tests/clear_aligner/sliceLoop.h"
#include "testing/exactMeshCheck.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <set>
#include <vector>

namespace {

using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;
using clock_type = std::chrono::steady_clock;

// Records when each progress value arrives.
struct stepClock : NUX::SYSTEM::callBack {
    // Holds the values in order of arrival, not sorted or merged. The append takes no lock, so
    // calls to setValue must not overlap.
    std::vector<std::pair<float, clock_type::time_point>> marks;
    bool setValue(float v) override
    {
        marks.emplace_back(v, clock_type::now());
        return true;
    }
    // Each mark closes the step that began at the mark before it, the first one counting from
    // start and value 0. The total ends at the last mark, so work done after the last reported
    // value is in neither the steps nor the total; with no marks it is 0.
    void print(const char* what, clock_type::time_point start) const
    {
        std::printf("%s, time per step:\n", what);
        auto last = start;
        float from = 0;
        for (const auto& [v, t] : marks) {
            const double ms = std::chrono::duration<double, std::milli>(t - last).count();
            // Steps under 1 ms are not printed, yet from and last still move on. With marks 10, 20
            // and 30 at 5, 5.4 and 9.4 ms the lines are 0 -> 10 with 5 ms and 20 -> 30 with 4 ms,
            // and the total still covers the hidden step.
            if (ms >= 1)
                std::printf("  %5.0f -> %5.0f  %9.0f ms\n", from, v, ms);
            from = v, last = t;
        }
        std::printf("  total %9.0f ms\n", std::chrono::duration<double, std::milli>(last - start).count());
    }
};

using NUX::testing::sliceLoop;

// Closed box around centre with half axes a, b, c, facing out.
editMeshNode box(point3f centre, point3f a, point3f b, point3f c)
{
    const auto v = [](point3f p) { return NUX::testing::vec3{p.x, p.y, p.z}; };
    return NUX::testing::orientedBox(v(centre), v(a), v(b), v(c));
}

// Inputs shared by the benchmarks, built once and handed out as const; a job gets copies of the
// meshes. seedFace is a face index of model and molarSeed one of molar, and the two numberings
// differ, so neither fits the other mesh.
struct archCase {
    editMeshNode model, molar, bracketA, bracketB;
    std::vector<editMeshNode> brackets; // six, on the buccal faces of 34 to 36 and 44 to 46
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim, molarTrim;
    unsigned seedFace = 0, molarSeed = 0;
    std::size_t triangles = 0;
};

// Judges a face by the z of its first corner alone, so the result touches the highest such corner
// but need not be the highest face by its centre. On a tie the lower index wins, and a mesh
// without faces gives 0.
unsigned topFace(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    float top = -1e30f;
    unsigned best = 0;
    for (unsigned f = 0; f < m.fn(); ++f)
        if (m.vPos(m.F2V(f, 0)).z > top)
            top = m.vPos(m.F2V(f, 0)).z, best = f;
    return best;
}

// The function-local static is built on the first call. The benchmarks call this ahead of their
// timing loops, so generating the arch is not part of a figure.
const archCase& arch200k()
{
    static const archCase c = [] {
        archCase s;
        NUX::fixtures::archParams p;
        p.targetTriangles = 200000;
        auto arch = NUX::fixtures::generateArches(p).lower;
        auto& m = *s.model.getEditMesh();
        for (const auto& v : arch.mesh.vertices)
            m.addVertex({float(v.x), float(v.y), float(v.z)});
        // The generator's vertex indices are used unchanged, which holds because the vertices went
        // into the empty mesh in the same order just before.
        for (const auto& t : arch.mesh.faces)
            m.addTriFace(t[0], t[1], t[2]);
        m.computeEVEF();
        s.triangles = arch.mesh.faces.size();
        double lowestMargin = 1e30;
        for (const auto& t : arch.teeth)
            for (const auto& q : t.margin)
                lowestMargin = std::min(lowestMargin, double(q.z));
        // The cut lies 0.7 below the lowest margin point of all the teeth, so a horizontal slice
        // there stays under each margin: with the lowest at z = -4.0 the level is -4.7.
        const float level = float(lowestMargin - 0.7);
        for (const auto& q : sliceLoop(s.model, level))
            s.trim.controlPoints.push_back({q, 0u, 0u});
        s.seedFace = topFace(s.model);
        // The molar 36 with its gum; its trim line is the arch's where it
        // runs over the molar.
        auto kept = [](const point3f& q) { return q.x > 5 && q.y < -23.5f && q.y > -33; };
        auto& mm = *s.molar.getEditMesh();
        // Maps an arch vertex to its number in the molar mesh, ~0u meaning not copied yet. A
        // corner shared by several kept faces is thus added once and the faces stay connected;
        // separate copies would leave loose triangles.
        std::vector<unsigned> map(m.vn(), ~0u);
        for (unsigned f = 0; f < m.fn(); ++f) {
            unsigned v[3];
            // A face stays only if all three corners pass, so the piece ends along whole triangles
            // and none is cut at the limits.
            bool keep = true;
            for (int k = 0; k < 3; ++k)
                keep = keep && kept(m.vPos(m.F2V(f, k)));
            if (!keep)
                continue;
            for (int k = 0; k < 3; ++k) {
                unsigned w = m.F2V(f, k);
                if (map[w] == ~0u)
                    map[w] = mm.addVertex(m.vPos(w));
                v[k] = map[w];
            }
            mm.addTriFace(v[0], v[1], v[2]);
        }
        mm.computeEVEF();
        // The same test that chose the faces picks the trim points, which keep their order from
        // the arch's line. The arch trim must therefore be filled before this.
        for (const auto& q : s.trim.controlPoints)
            if (kept(q.position))
                s.molarTrim.controlPoints.push_back(q);
        s.molarSeed = topFace(s.molar);
        // The pointer is used unchecked, here and in the loop over the six teeth, so the generated
        // arch must contain each tooth asked for.
        const auto* t = arch.tooth(36);
        const point3f mes(float(t->mesial.x), float(t->mesial.y), float(t->mesial.z));
        const point3f buc(float(t->buccal.x), float(t->buccal.y), float(t->buccal.z));
        const point3f occ(float(t->occlusal.x), float(t->occlusal.y), float(t->occlusal.z));
        const point3f centre(float(t->centre.x), float(t->centre.y), float(t->centre.z));
        // Distance from the tooth centre to the bracket centre. The box is 0.7 deep to either
        // side, so with unit axes a size.y of 10 gives 5.3 and a box from 4.6 to 6.0: it reaches
        // 0.4 inside the half width of 5 and stands out 1.0.
        const float reach = float(t->size.y * 0.5 + 0.3);
        s.bracketA = box(centre + buc * reach, mes * 1.5f, buc * 0.7f, occ * 1.2f);
        // Subtracting the same offset puts the second bracket on the opposite side of the tooth,
        // so the small jig has one on each face.
        s.bracketB = box(centre - buc * reach, mes * 1.5f, buc * 0.7f, occ * 1.2f);
        // The order matters to the chained carves, which take their cutters from the front of this
        // list.
        for (int fdi : {34, 35, 36, 44, 45, 46}) {
            const auto* b = arch.tooth(fdi);
            const point3f bm(float(b->mesial.x), float(b->mesial.y), float(b->mesial.z));
            const point3f bb(float(b->buccal.x), float(b->buccal.y), float(b->buccal.z));
            const point3f bo(float(b->occlusal.x), float(b->occlusal.y), float(b->occlusal.z));
            const point3f bc(float(b->centre.x), float(b->centre.y), float(b->centre.z));
            s.brackets.push_back(box(bc + bb * float(b->size.y * 0.5 + 0.3), bm * 1.5f, bb * 0.7f, bo * 1.2f));
        }
        std::printf("arch: %zu triangles, trim line of %zu points; molar %u triangles\n", s.triangles,
                    s.trim.controlPoints.size(), mm.liveFn());
        return s;
    }();
    return c;
}

// Turns the live faces into a plain triangle mesh with new, gapless vertex numbers. Vertices used
// by no live face are dropped; vertices at equal positions are not merged here.
NUX::fixtures::fixtureMesh asStl(const editMeshNode& node)
{
    NUX::fixtures::fixtureMesh out;
    const auto& m = *node.getEditMesh();
    std::vector<std::uint32_t> map(m.vn(), ~0u);
    for (unsigned f = 0; f < m.fn(); ++f) {
        // Deleted faces keep their index below fn(), so the loop has to pass over them or they
        // would return as surface.
        if (m.isFaceDeleted(f))
            continue;
        auto at = [&](unsigned v) {
            if (map[v] == ~0u) {
                map[v] = std::uint32_t(out.vertices.size());
                out.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
            }
            return map[v];
        };
        // Fans a polygon from its first corner: five corners give (0,1,2), (0,2,3) and (0,3,4).
        // Writing k + 1 < count rather than k < count - 1 keeps an unsigned count of 0 from
        // wrapping round.
        for (unsigned k = 1; k + 1 < m.F2VNUM(f); ++k)
            out.faces.push_back({at(m.F2V(f, 0)), at(m.F2V(f, k)), at(m.F2V(f, k + 1))});
    }
    return out;
}

// One closed solid without crossing pairs, as written to STL; the report
// is printed either way.
bool checked(const char* what, const editMeshNode& result)
{
    const auto r = NUX::fixtures::exactCheck(asStl(result));
    std::printf("%s: %s\n", what, (std::ostringstream() << r).str().c_str());
    // A closed result in several pieces fails too, since a stray island counts as a second
    // component.
    return r.closed() && r.crossingPairs == 0 && r.components == 1;
}

// The job run once untimed and checked; then timed.
template <class MakeJob>
void runJob(benchmark::State& state, const char* what, MakeJob make)
{
    {
        // Declared before the job, which is handed its address, so that it is destroyed after the
        // job.
        stepClock steps;
        auto job = make(steps);
        const auto start = clock_type::now();
        job->computeOneAligner();
        // Printed before the result code is looked at, so a failed computation still shows which
        // steps it reached.
        steps.print(what, start);
        if (job->resultCode != 0) {
            state.SkipWithError(("the computation failed: " + job->failure).c_str());
            return;
        }
        if (!checked(what, job->result)) {
            state.SkipWithError("the result is not one closed solid without crossing pairs");
            return;
        }
        state.counters["faces"] = job->result.getEditMesh()->liveFn();
    }
    for (auto _ : state) {
        // make copies the inputs afresh and sets up a new job with the clock stopped. The job is
        // destroyed at the end of the body with the clock running, so freeing its data is part of
        // the figure.
        state.PauseTiming();
        stepClock steps;
        auto job = make(steps);
        state.ResumeTiming();
        job->computeOneAligner();
    }
}

void BM_alignerOfArch(benchmark::State& state)
{
    const auto& c = arch200k();
    const int quality = int(state.range(0));
    // Lives outside the lambda because the job is given its address and computes after make has
    // returned. Each make call overwrites it from the shared case, by which time the previous job
    // is gone.
    editMeshNode model;
    runJob(state, "aligner of the 200k arch", [&](stepClock& steps) {
        model = c.model;
        auto job = std::make_unique<testClearAligner>();
        job->alignerType = 0;
        job->undercutMode = 0;
        job->assignInputs({&model}, {1}, c.trim, std::int32_t(c.seedFace), {{0, 0, -1}}, true, 0.6f, 0.1f, quality,
                          0.1f, 0, &steps);
        return job;
    });
}

void BM_jigOfArch(benchmark::State& state)
{
    const auto& c = arch200k();
    editMeshNode model;
    std::vector<editMeshNode> brackets;
    runJob(state, "jig template over the arch with six brackets", [&](stepClock& steps) {
        model = c.model;
        brackets = c.brackets;
        // The three lists run in parallel: entry i of each describes the same mesh. The arch comes
        // first with type 1, then the six brackets with type 0, seven entries in all.
        std::vector<editMeshNode*> meshes{&model};
        std::vector<std::uint64_t> types{1};
        std::vector<point3f> dirs{{0, 0, -1}};
        for (auto& b : brackets)
            meshes.push_back(&b), types.push_back(0), dirs.push_back({0, 0, -1});
        auto job = std::make_unique<testClearAligner>();
        job->alignerType = 2;
        job->assignInputs(meshes, types, c.trim, std::int32_t(c.seedFace), dirs, false, 0.6f, 0.3f, 0, 0.1f, 0,
                          &steps);
        return job;
    });
}

// Ten bracket-sized pockets along the buccal side of the arch's aligner,
// each overlapping the next, cut one after the other.
void BM_chainedCarves(benchmark::State& state)
{
    const auto& c = arch200k();
    // Computed on the first call and kept, outside the timing. The local model must outlive
    // computeOneAligner, as the job was given its address; the result is copied out before both
    // go.
    static const editMeshNode aligner = [&] {
        editMeshNode model = c.model;
        testClearAligner job;
        job.assignInputs({&model}, {1}, c.trim, std::int32_t(c.seedFace), {{0, 0, -1}}, false, 0.6f, 0.1f, 0, 0.1f,
                         0, nullptr);
        job.computeOneAligner();
        return job.result;
    }();
    std::vector<editMeshNode> cutters;
    for (std::size_t i = 0; i < c.brackets.size(); ++i) {
        cutters.push_back(c.brackets[i]);
        // Each bracket is followed by its shifted copy until there are ten cutters, which the
        // fifth bracket completes. The sixth is still pushed as an eleventh.
        if (cutters.size() < 10) {
            // A second pocket over each bracket, shifted half its width.
            editMeshNode shifted = c.brackets[i];
            auto& m = *shifted.getEditMesh();
            // Worked out before the loop, since moving vertices 0 and 1 changes the very positions
            // it is taken from.
            const point3f d = (m.vPos(1) - m.vPos(0)) * 0.5f + point3f(0, 0, 0.4f);
            for (unsigned v = 0; v < m.vn(); ++v)
                m.vPos(v) += d;
            cutters.push_back(shifted);
        }
    }
    // Drops the eleventh cutter, so tooth 46 is not carved.
    cutters.resize(10);
    // The pointers are taken once cutters has its final contents; a later push_back could move the
    // elements and leave them dangling.
    std::vector<const editMeshNode*> list;
    for (const auto& m : cutters)
        list.push_back(&m);
    {
        editMeshNode out;
        const char* reason = "";
        // A return value equal to the list's length means that all cuts went through; a smaller
        // one is reported as the number of the refused cut.
        const std::size_t refused = NUX::ORTHOENGINE::booleanDifferenceChain(aligner, list, out, &reason);
        if (refused != list.size()) {
            state.SkipWithError((std::string("cut ") + std::to_string(refused) + " refused: " + reason).c_str());
            return;
        }
        if (!checked("ten chained carves", out)) {
            state.SkipWithError("the result is not one closed solid without crossing pairs");
            return;
        }
        state.counters["faces"] = out.getEditMesh()->liveFn();
    }
    // The return value is not looked at here because the same call on the same operands has just
    // passed. Building and freeing out are timed along with the cuts.
    for (auto _ : state) {
        editMeshNode out;
        NUX::ORTHOENGINE::booleanDifferenceChain(aligner, list, out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_jigTemplate(benchmark::State& state)
{
    const auto& c = arch200k();
    editMeshNode model, a, b;
    runJob(state, "jig template over a molar with two brackets", [&](stepClock& steps) {
        model = c.molar, a = c.bracketA, b = c.bracketB;
        auto job = std::make_unique<testClearAligner>();
        job->alignerType = 2;
        job->assignInputs({&model, &a, &b}, {1, 0, 0}, c.molarTrim, std::int32_t(c.molarSeed),
                          {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}, false, 0.6f, 0.3f, 0, 0.1f, 0, &steps);
        return job;
    });
}

// The argument is the quality passed to the job. The fixed iteration count keeps the library from
// calling the function repeatedly to find one, which would repeat the untimed checked run each
// time.
BENCHMARK(BM_alignerOfArch)
    ->Name("pipeline/alignerOfArch200k/quality")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_jigTemplate)->Name("pipeline/jigTemplate")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_jigOfArch)->Name("pipeline/jigOfArchSixBrackets")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_chainedCarves)->Name("pipeline/tenChainedCarves")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

namespace {

// The jig's vertex-normal smoothing, 1000 passes as each projection round
// runs it, on a surface of the whole-arch jig's size, on one and on four
// threads (the normals are the same either way).
void BM_jigNormalSmoothing(benchmark::State& state)
{
    const int n = 380; // 144,400 vertices, about the whole-arch outer surface
    editMeshNode plate;
    auto& m = *plate.getEditMesh();
    // Vertices go in row by row, so point (i, j) has index j * n + i. The sine ripple makes the
    // normals differ from place to place; on a flat plate there would be nothing to smooth.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            m.addVertex({0.2f * float(i), 0.05f * std::sin(0.3f * float(i + j)), 0.2f * float(j)});
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            // Splits a grid cell into two triangles wound alike, both facing +y. Cell 0 gives (0,
            // 381, 1) and (0, 380, 381); the whole plate has 379 * 379 * 2 = 287,282 triangles.
            const unsigned a = unsigned(j * n + i);
            m.addTriFace(a, a + unsigned(n) + 1, a + 1);
            m.addTriFace(a, a + unsigned(n), a + unsigned(n) + 1);
        }
    m.computeEVEF();
    m.computeNormals(true);
    const unsigned threads = unsigned(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The smoothing changes the mesh it is given, so each iteration starts from an unsmoothed
        // copy, made with the clock stopped.
        editMeshNode work = plate;
        state.ResumeTiming();
        NUX::ORTHOENGINE::smoothVertexNormalsInParallel(work, 1000, threads);
        benchmark::DoNotOptimize(work);
    }
}

// Wall time is the measure because the work is spread over threads, and the library's default CPU
// time covers just the calling thread.
BENCHMARK(BM_jigNormalSmoothing)
    ->Name("jig/normalSmoothing1000/threads")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
