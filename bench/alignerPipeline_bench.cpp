// The aligner computation pipeline, timed step by step: one aligner of a
// 200k-triangle lower arch, and a jig template over one molar of that arch
// with two brackets. The steps are the stretches between the progress values
// the pipeline reports (0, 3, 7, the wrap, the shelling or the jig's closing
// and carving, 100); each run prints them.
#include "clear_aligner/alignerJobRecords.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/system/callBack.h"
#include "testing/archGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;
using clock_type = std::chrono::steady_clock;

// Records when each progress value arrives.
struct stepClock : NUX::SYSTEM::callBack {
    std::vector<std::pair<float, clock_type::time_point>> marks;
    bool setValue(float v) override
    {
        marks.emplace_back(v, clock_type::now());
        return true;
    }
    void print(const char* what, clock_type::time_point start) const
    {
        std::printf("%s, time per step:\n", what);
        auto last = start;
        float from = 0;
        for (const auto& [v, t] : marks) {
            const double ms = std::chrono::duration<double, std::milli>(t - last).count();
            if (ms >= 1)
                std::printf("  %5.0f -> %5.0f  %9.0f ms\n", from, v, ms);
            from = v, last = t;
        }
    }
};

// Ordered chain where the plane z = level cuts the mesh (the longest one).
std::vector<point3f> sliceLoop(const editMeshNode& n, float level)
{
    const auto& m = *n.getEditMesh();
    using edge = std::pair<unsigned, unsigned>;
    auto key = [](unsigned a, unsigned b) { return a < b ? edge(a, b) : edge(b, a); };
    std::map<edge, std::vector<edge>> link;
    std::map<edge, point3f> point;
    for (unsigned f = 0; f < m.fn(); ++f) {
        std::vector<edge> hits;
        for (unsigned k = 0; k < 3; ++k) {
            unsigned a = m.F2V(f, k), b = m.F2V(f, (k + 1) % 3);
            float za = m.vPos(a).z - level, zb = m.vPos(b).z - level;
            if ((za < 0) != (zb < 0)) {
                hits.push_back(key(a, b));
                point[key(a, b)] = m.vPos(a) + (m.vPos(b) - m.vPos(a)) * (za / (za - zb));
            }
        }
        if (hits.size() == 2)
            link[hits[0]].push_back(hits[1]), link[hits[1]].push_back(hits[0]);
    }
    std::set<edge> used;
    std::vector<point3f> best;
    for (const auto& [start, _] : link) {
        if (used.count(start))
            continue;
        std::vector<point3f> loop;
        edge cur = start;
        for (bool moved = true; moved;) {
            used.insert(cur);
            loop.push_back(point[cur]);
            moved = false;
            for (const auto& next : link[cur])
                if (!used.count(next)) {
                    cur = next, moved = true;
                    break;
                }
        }
        if (loop.size() > best.size())
            best = loop;
    }
    std::vector<point3f> thinned;
    for (std::size_t i = 0; i < best.size(); i += 3)
        thinned.push_back(best[i]);
    return thinned;
}

// Closed box around centre with half axes a, b, c (right-handed).
editMeshNode box(point3f centre, point3f a, point3f b, point3f c)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int i = 0; i < 8; ++i)
        m.addVertex(centre + a * ((i & 1) ? 1.f : -1.f) + b * ((i & 2) ? 1.f : -1.f) + c * ((i & 4) ? 1.f : -1.f));
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const bool flip = a.cross(b).dot(c) < 0;
    for (const auto& f : q) {
        if (flip)
            m.addTriFace(f[0], f[2], f[1]), m.addTriFace(f[0], f[3], f[2]);
        else
            m.addTriFace(f[0], f[1], f[2]), m.addTriFace(f[0], f[2], f[3]);
    }
    m.computeEVEF();
    return n;
}

struct archCase {
    editMeshNode model, molar, bracketA, bracketB;
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim, molarTrim;
    unsigned seedFace = 0, molarSeed = 0;
    std::size_t triangles = 0;
};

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
        for (const auto& t : arch.mesh.faces)
            m.addTriFace(t[0], t[1], t[2]);
        m.computeEVEF();
        s.triangles = arch.mesh.faces.size();
        double lowestMargin = 1e30;
        for (const auto& t : arch.teeth)
            for (const auto& q : t.margin)
                lowestMargin = std::min(lowestMargin, double(q.z));
        const float level = float(lowestMargin - 0.7);
        for (const auto& q : sliceLoop(s.model, level))
            s.trim.controlPoints.push_back({q, 0u, 0u});
        s.seedFace = topFace(s.model);
        // The molar 36 with its gum; its trim line is the arch's where it
        // runs over the molar.
        auto kept = [](const point3f& q) { return q.x > 5 && q.y < -23.5f && q.y > -33; };
        auto& mm = *s.molar.getEditMesh();
        std::vector<unsigned> map(m.vn(), ~0u);
        for (unsigned f = 0; f < m.fn(); ++f) {
            unsigned v[3];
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
        for (const auto& q : s.trim.controlPoints)
            if (kept(q.position))
                s.molarTrim.controlPoints.push_back(q);
        s.molarSeed = topFace(s.molar);
        const auto* t = arch.tooth(36);
        const point3f mes(float(t->mesial.x), float(t->mesial.y), float(t->mesial.z));
        const point3f buc(float(t->buccal.x), float(t->buccal.y), float(t->buccal.z));
        const point3f occ(float(t->occlusal.x), float(t->occlusal.y), float(t->occlusal.z));
        const point3f centre(float(t->centre.x), float(t->centre.y), float(t->centre.z));
        const float reach = float(t->size.y * 0.5 + 0.3);
        s.bracketA = box(centre + buc * reach, mes * 1.5f, buc * 0.7f, occ * 1.2f);
        s.bracketB = box(centre - buc * reach, mes * 1.5f, buc * 0.7f, occ * 1.2f);
        std::printf("arch: %zu triangles, trim line of %zu points; molar %u triangles\n", s.triangles,
                    s.trim.controlPoints.size(), mm.liveFn());
        return s;
    }();
    return c;
}

void BM_alignerOfArch(benchmark::State& state)
{
    const auto& c = arch200k();
    for (auto _ : state) {
        state.PauseTiming();
        editMeshNode model = c.model;
        stepClock steps;
        testClearAligner job;
        job.alignerType = 0;
        job.assignInputs({&model}, {1}, c.trim, std::int32_t(c.seedFace), {{0, 0, -1}}, false, 0.6f, 0.1f, 0,
                         0.1f, 0, &steps);
        state.ResumeTiming();
        const auto start = clock_type::now();
        job.computeOneAligner();
        state.PauseTiming();
        steps.print("aligner of the 200k arch", start);
        if (job.resultCode != 0)
            state.SkipWithError("the computation failed");
        state.counters["faces"] = job.result.getEditMesh()->liveFn();
        state.ResumeTiming();
    }
}

void BM_jigTemplate(benchmark::State& state)
{
    const auto& c = arch200k();
    for (auto _ : state) {
        state.PauseTiming();
        editMeshNode model = c.molar, a = c.bracketA, b = c.bracketB;
        stepClock steps;
        testClearAligner job;
        job.alignerType = 2;
        job.assignInputs({&model, &a, &b}, {1, 0, 0}, c.molarTrim, std::int32_t(c.molarSeed),
                         {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}, false, 0.6f, 0.3f, 0, 0.1f, 0, &steps);
        state.ResumeTiming();
        const auto start = clock_type::now();
        job.computeOneAligner();
        state.PauseTiming();
        steps.print("jig template over a molar with two brackets", start);
        if (job.resultCode != 0)
            state.SkipWithError("the computation failed");
        state.counters["faces"] = job.result.getEditMesh()->liveFn();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_alignerOfArch)->Name("pipeline/alignerOfArch200k")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_jigTemplate)->Name("pipeline/jigTemplate")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
