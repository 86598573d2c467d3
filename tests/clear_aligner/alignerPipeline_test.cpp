// The aligner computation pipeline and the jig template on a molar segment
// of a synthetic lower arch with two box brackets, checked by the
// properties a user relies on: closed solids, the shell kept as the jig's
// inner side, pockets for the brackets, a flat top, the progress reported,
// and nothing stored on failure.
#include "clear_aligner/alignerJobRecords.h"
#include "clear_aligner/clearAligner.h"
#include "clear_aligner/jigTemplateComputation.h"
#include "clear_aligner/shellVolume.h"
#include "clear_aligner/shrinkWrapping.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/system/callBack.h"
#include "framework_types/cad/millCompensation.h"
#include "platform/os/osEvent.h"
#include "clear_aligner/booleanDifference.h"
#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"
#include "tests/clear_aligner/printedPartChecks.h"
#include "tests/framework_types/cad/archSegment.h"
#include "tests/framework_types/cad/ballFit.h" // squaredDistanceToTriangle

#include <gtest/gtest.h>

#include <sstream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace {

using NUX::CLEAR_ALIGNER::VOLUME::closestOnTriangle;
using NUX::CLEAR_ALIGNER::VOLUME::vec3;
using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;

vec3 P(const point3f& p)
{
    return {p.x, p.y, p.z};
}

// Every directed edge once, each with its opposite: closed and 2-manifold.
bool closedManifold(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    std::map<std::pair<unsigned, unsigned>, int> directed;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        for (unsigned k = 0; k < m.F2VNUM(f); ++k)
            if (++directed[{m.F2V(f, k), m.F2V(f, (k + 1) % m.F2VNUM(f))}] > 1)
                return false;
    }
    for (const auto& [e, c] : directed)
        if (!directed.count({e.second, e.first}))
            return false;
    return m.liveFn() > 0;
}

double signedVolume(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    double v = 0;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        vec3 a = P(m.vPos(m.F2V(f, 0)));
        for (unsigned k = 1; k + 1 < m.F2VNUM(f); ++k)
            v += a.dot(P(m.vPos(m.F2V(f, k))).cross(P(m.vPos(m.F2V(f, k + 1))))) / 6.0;
    }
    return v;
}

struct progressLog : NUX::SYSTEM::callBack {
    std::vector<float> values;
    bool setValue(float v) override
    {
        values.push_back(v);
        return true;
    }
    bool has(float v) const { return std::find(values.begin(), values.end(), v) != values.end(); }
    // From 0 to 100 once, never back, never beyond.
    bool runsOnceToHundred() const
    {
        if (values.empty() || values.front() != 0.f || values.back() != 100.f)
            return false;
        for (std::size_t i = 1; i < values.size(); ++i)
            if (values[i] < values[i - 1] || values[i] > 100.f || (values[i] == 100.f && i + 1 != values.size()))
                return false;
        return true;
    }
};

// Ordered loop where the plane z = level cuts the mesh (the longest chain).
std::vector<vec3> sliceLoop(const editMeshNode& n, double level)
{
    const auto& m = *n.getEditMesh();
    auto key = [](unsigned a, unsigned b) { return a < b ? std::pair(a, b) : std::pair(b, a); };
    std::map<std::pair<unsigned, unsigned>, std::vector<std::pair<unsigned, unsigned>>> link;
    std::map<std::pair<unsigned, unsigned>, vec3> point;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        std::vector<std::pair<unsigned, unsigned>> hits;
        for (unsigned k = 0; k < 3; ++k) {
            unsigned a = m.F2V(f, k), b = m.F2V(f, (k + 1) % 3);
            double za = m.vPos(a).z - level, zb = m.vPos(b).z - level;
            if ((za < 0) != (zb < 0)) {
                hits.push_back(key(a, b));
                point[key(a, b)] = P(m.vPos(a)) + (P(m.vPos(b)) - P(m.vPos(a))) * (za / (za - zb));
            }
        }
        if (hits.size() == 2)
            link[hits[0]].push_back(hits[1]), link[hits[1]].push_back(hits[0]);
    }
    // Walk from an end of a chain (or anywhere on a loop).
    std::set<std::pair<unsigned, unsigned>> used;
    std::vector<vec3> best;
    std::vector<std::pair<unsigned, unsigned>> starts;
    for (const auto& [k, l] : link)
        if (l.size() == 1)
            starts.push_back(k);
    for (const auto& [k, l] : link)
        starts.push_back(k);
    for (auto start : starts) {
        if (used.count(start))
            continue;
        std::vector<vec3> loop;
        auto cur = start;
        while (true) {
            used.insert(cur);
            loop.push_back(point[cur]);
            bool moved = false;
            for (auto next : link[cur])
                if (!used.count(next)) {
                    cur = next, moved = true;
                    break;
                }
            if (!moved)
                break;
        }
        if (loop.size() > best.size())
            best = loop;
    }
    std::vector<vec3> thinned;
    for (std::size_t i = 0; i < best.size(); i += 2)
        thinned.push_back(best[i]);
    return thinned;
}

// A molar segment of a lower arch model (one tooth and its gum), its trim
// line on the gum below the margin and two box brackets on the tooth.
struct segmentCase {
    editMeshNode model, bracketA, bracketB;
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
    unsigned seedFace = 0;
    double trimLevel = 0;
};

const segmentCase& segment()
{
    static segmentCase c;
    static bool made = false;
    if (made)
        return c;
    made = true;
    NUX::fixtures::archParams p;
    p.targetTriangles = 20000;
    auto arch = NUX::fixtures::generateArches(p).lower;
    // Tooth 36 with its gum.
    auto kept = [](const auto& q) { return NUX::testing::inMolar36Region(q); };
    NUX::testing::copyKeptFaces(arch.mesh, kept, c.model);
    double lowestMargin = 1e30;
    for (const auto& t : arch.teeth)
        if (kept(t.centre))
            for (const auto& q : t.margin)
                lowestMargin = std::min(lowestMargin, q.z);
    c.trimLevel = lowestMargin - 0.7;
    // The gum loop of the whole arch, where it runs over the segment: its two
    // runs are joined across the cut ends.
    editMeshNode whole;
    auto& wm = *whole.getEditMesh();
    for (const auto& q : arch.mesh.vertices)
        wm.addVertex({float(q.x), float(q.y), float(q.z)});
    for (const auto& t : arch.mesh.faces)
        wm.addTriFace(t[0], t[1], t[2]);
    for (const auto& q : sliceLoop(whole, c.trimLevel))
        if (kept(q))
            c.trim.controlPoints.push_back({point3f(float(q.x), float(q.y), float(q.z)), 0u, 0u});
    // One on the buccal face, one on the lingual face.
    editMeshNode* brackets[2] = {&c.bracketA, &c.bracketB};
    const auto* t = arch.tooth(36);
    for (int i = 0; i < 2; ++i) {
        const double side = i == 0 ? 1 : -1;
        vec3 mes{t->mesial.x, t->mesial.y, t->mesial.z}, buc{t->buccal.x, t->buccal.y, t->buccal.z};
        vec3 occ{t->occlusal.x, t->occlusal.y, t->occlusal.z};
        vec3 centre = vec3{t->centre.x, t->centre.y, t->centre.z} + buc * (side * (t->size.y * 0.5 + 0.3));
        *brackets[i] = NUX::testing::orientedBox(centre, mes * 1.5, buc * 0.7, occ * 1.2);
    }
    const auto& m = *c.model.getEditMesh();
    double top = -1e30;
    for (unsigned f = 0; f < m.fn(); ++f)
        if (m.vPos(m.F2V(f, 0)).z > top)
            top = m.vPos(m.F2V(f, 0)).z, c.seedFace = f;
    return c;
}

// One job over the segment: model first, then the brackets as auxiliary
// parts (kind 0).
struct job {
    editMeshNode model, a, b;
    testClearAligner aligner;
    progressLog progress;
    explicit job(std::uint32_t kind, float milling = 0, bool withBrackets = true)
    {
        const auto& c = segment();
        model = c.model;
        a = c.bracketA;
        b = c.bracketB;
        std::vector<editMeshNode*> meshes{&model};
        std::vector<std::uint64_t> types{1};
        std::vector<point3f> dirs{{0, 0, -1}};
        if (withBrackets) {
            meshes.insert(meshes.end(), {&a, &b});
            types.insert(types.end(), {0, 0});
            dirs.insert(dirs.end(), {{0, 0, -1}, {0, 0, -1}});
        }
        aligner.alignerType = kind;
        aligner.assignInputs(meshes, types, c.trim, std::int32_t(c.seedFace), dirs, false, 0.6f, 0.3f, 0,
                             0.1f, milling, &progress);
    }
    void run()
    {
        const auto start = std::chrono::steady_clock::now();
        aligner.computeOneAligner();
        std::printf("kind %u: %lld ms, %u faces\n", aligner.alignerType,
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count(),
                    aligner.result.getEditMesh()->liveFn());
    }
};

TEST(alignerPipeline, everyKindGivesOneClosedSolidWithItsProgress)
{
    for (std::uint32_t kind : {0u, 3u}) {
        SCOPED_TRACE(kind);
        job j(kind);
        NUX::OS::event done;
        j.aligner.doneEvent = reinterpret_cast<std::uint64_t>(&done);
        j.run();
        EXPECT_TRUE(done.isSet());
        ASSERT_EQ(j.aligner.resultCode, 0);
        EXPECT_TRUE(closedManifold(j.aligner.result));
        EXPECT_EQ(NUX::ORTHOENGINE::connectedComponents(*j.aligner.result.getEditMesh()).size(), 1u);
        EXPECT_GT(signedVolume(j.aligner.result), 0);
        // 0, 3, 7 before the core, the core's steps within 7 to 100.
        for (float v : {0.f, 3.f, 7.f, 7 + 93 * 0.2f})
            EXPECT_TRUE(j.progress.has(v)) << v;
        EXPECT_TRUE(j.progress.runsOnceToHundred());
    }
}

TEST(alignerPipeline, bracketTemplatesWithWindowsLeaveTheWallOpenRoundEachBracket)
{
    // Kind 1 keeps no solid within the wall's thickness of a bracket, so the
    // window goes through the wall; kind 3 wraps the brackets like the
    // model. Both are sound solids as written.
    const double thickness = 0.6;
    for (std::uint32_t kind : {1u, 3u}) {
        SCOPED_TRACE(kind);
        job j(kind);
        j.run();
        ASSERT_EQ(j.aligner.resultCode, 0) << j.aligner.failure;
        const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(j.aligner.result));
        EXPECT_TRUE(report.sound()) << report;
        EXPECT_EQ(report.components, 1u) << report;
        for (const editMeshNode* bracket : {&j.a, &j.b}) {
            NUX::testing::triangleSet near;
            near.add(*bracket);
            double nearest = 1e30;
            const auto stl = NUX::testing::asStl(j.aligner.result);
            for (const auto& t : stl.faces) {
                vec3 c{0, 0, 0};
                for (auto v : t)
                    c = c + vec3{stl.vertices[v].x, stl.vertices[v].y, stl.vertices[v].z} * (1.0 / 3);
                nearest = std::min(nearest, near.distance(c, thickness + 0.05));
            }
            if (kind == 1)
                EXPECT_GT(nearest, thickness);
            else
                EXPECT_LT(nearest, 0.3);
        }
    }
}

TEST(alignerPipeline, jigTemplateIsAClosedTrayOverTheShellWithAPocketPerBracket)
{
    const auto& c = segment();
    job j(2);
    j.run();
    ASSERT_EQ(j.aligner.resultCode, 0);
    const editMeshNode& jig = j.aligner.result;
    EXPECT_TRUE(closedManifold(jig));
    EXPECT_EQ(NUX::ORTHOENGINE::connectedComponents(*jig.getEditMesh()).size(), 1u);
    EXPECT_GT(signedVolume(jig), 0);
    // As written to STL: closed, 2-manifold, outward, no zero-area face and
    // no crossing faces (the smoothing after the weld moves apart those the
    // shaping rounds left where the outer side meets the shell).
    const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(jig));
    std::printf("jig as written: %s\n", (std::ostringstream() << report).str().c_str());
    EXPECT_TRUE(report.sound()) << report;
    EXPECT_EQ(report.components, 1u) << report;
    // Progress: the core's base is 7, its steps share the stretch to 100;
    // the carving of two meshes reports its range's start and middle.
    const auto at = [](float share) { return 7 + 93 * share / 100; };
    for (float v : {0.f, 3.f, 7.f, at(20), at(55), at(66), at(99)})
        EXPECT_TRUE(j.progress.has(v)) << v;
    const float from = std::ceil(at(66)), to = std::floor(at(99));
    EXPECT_TRUE(j.progress.has(from + float(unsigned(to - from) / 2))) << "second carve";
    EXPECT_TRUE(j.progress.runsOnceToHundred());

    // The same wrap, taken alone with its crossing faces smoothed apart, is
    // the jig's inner side.
    std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(3);
    editMeshNode* meshes[3] = {&j.model, &j.a, &j.b};
    for (int i = 0; i < 3; ++i) {
        inputs[i].mesh = meshes[i];
        inputs[i].direction = {0, 0, 1};
        inputs[i].inputType = i == 0 ? 1 : 0;
        inputs[i].auxOffset = 0.1f;
        inputs[i].vertexOffsets.assign(meshes[i]->getEditMesh()->vn(), 0.6f);
    }
    editMeshNode shell;
    NUX::CADENGINE::shrinkWrapping3Functor wrap;
    wrap.step1 = wrap.step2 = 2.5f;
    ASSERT_EQ(wrap(inputs, j.model, c.trim, c.seedFace, {0, 0, -1}, false, 0.6f, 0.1f, shell, nullptr), 0);
    EXPECT_EQ(NUX::ORTHOENGINE::smoothShellCrossings(shell), 0u);
    const auto& sm = *shell.getEditMesh();
    const auto& jm = *jig.getEditMesh();
    NUX::MESH::meshBox ba = j.a.getEditMesh()->computeBoundingBox(), bb = j.b.getEditMesh()->computeBoundingBox();
    auto nearBracket = [&](const point3f& p) {
        for (const auto* b : {&ba, &bb})
            if (p.x > b->min.x - 1.5f && p.x < b->max.x + 1.5f && p.y > b->min.y - 1.5f &&
                p.y < b->max.y + 1.5f && p.z > b->min.z - 1.5f && p.z < b->max.z + 1.5f)
                return true;
        return false;
    };
    // Where each shell vertex went in the jig (its move, not the distance to
    // the nearest jig vertex, which may be another one). Those left in place
    // are the jig vertices nearest their position within 1e-5 mm, what the
    // carving's rounding may move them (the wrap has vertices 1e-4 mm apart);
    // the jig's inner side keeps the shell's faces (reversed), so a shell
    // face with two corners found gives the third: the jig face on the
    // reversed edge. Away from the pockets, where the carving keeps the
    // faces, every shell vertex is found so.
    std::map<std::tuple<long, long, long>, std::vector<unsigned>> grid;
    auto cell = [](const point3f& p) { return std::tuple<long, long, long>(std::lround(p.x * 2), std::lround(p.y * 2), std::lround(p.z * 2)); };
    for (unsigned v = 0; v < jm.vn(); ++v)
        if (!jm.isVertDeleted(v))
            grid[cell(jm.vPos(v))].push_back(v);
    auto jigVertexAt = [&](const point3f& p) {
        float best = 1e-5f;
        unsigned found = ~0u;
        const auto [x, y, z] = cell(p);
        for (long i = -1; i <= 1; ++i)
            for (long k = -1; k <= 1; ++k)
                for (long l = -1; l <= 1; ++l)
                    for (unsigned w : grid[{x + i, y + k, z + l}])
                        if ((jm.vPos(w) - p).length() <= best)
                            best = (jm.vPos(w) - p).length(), found = w;
        return found;
    };
    std::map<std::pair<unsigned, unsigned>, unsigned> jigCorner; // directed edge -> third corner
    for (unsigned f = 0; f < jm.fn(); ++f)
        if (!jm.isFaceDeleted(f))
            for (unsigned k = 0; k < 3; ++k)
                jigCorner[{jm.F2V(f, k), jm.F2V(f, (k + 1) % 3)}] = jm.F2V(f, (k + 2) % 3);
    std::vector<unsigned> inJig(sm.vn(), ~0u);
    std::vector<bool> kept(sm.vn(), false);
    for (unsigned f = 0; f < sm.fn(); ++f)
        if (!sm.isFaceDeleted(f))
            for (unsigned k = 0; k < 3; ++k)
                kept[sm.F2V(f, k)] = !nearBracket(sm.vPos(sm.F2V(f, k)));
    for (unsigned v = 0; v < sm.vn(); ++v)
        if (kept[v])
            inJig[v] = jigVertexAt(sm.vPos(v));
    auto jigCornerOf = [&](unsigned f, unsigned k) {
        const unsigned a = sm.F2V(f, k), b = sm.F2V(f, (k + 1) % 3);
        const auto it = inJig[a] == ~0u || inJig[b] == ~0u ? jigCorner.end() : jigCorner.find({inJig[b], inJig[a]});
        return it == jigCorner.end() ? ~0u : it->second;
    };
    auto keptFace = [&](unsigned f) {
        return !sm.isFaceDeleted(f) && kept[sm.F2V(f, 0)] && kept[sm.F2V(f, 1)] && kept[sm.F2V(f, 2)];
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (unsigned f = 0; f < sm.fn(); ++f)
            for (unsigned k = 0; k < 3 && keptFace(f); ++k) {
                unsigned& c = inJig[sm.F2V(f, (k + 2) % 3)];
                if (c == ~0u && (c = jigCornerOf(f, k)) != ~0u)
                    grew = true;
            }
    }
    // A shell face whose jig face is missing or has another corner.
    int mismatched = 0;
    for (unsigned f = 0; f < sm.fn(); ++f)
        mismatched += keptFace(f) && (jigCornerOf(f, 0) == ~0u || jigCornerOf(f, 0) != inJig[sm.F2V(f, 2)]);
    // Round the wrap's border, where the jig's outer wall is welded on, the
    // shell may give way (under half a millimetre) where the wall would
    // cross it; everywhere else it stays.
    std::map<std::pair<unsigned, unsigned>, int> edgeUse;
    for (unsigned f = 0; f < sm.fn(); ++f) {
        if (sm.isFaceDeleted(f))
            continue;
        for (unsigned c = 0; c < 3; ++c) {
            const unsigned a = sm.F2V(f, c), b = sm.F2V(f, (c + 1) % 3);
            ++edgeUse[{std::min(a, b), std::max(a, b)}];
        }
    }
    std::vector<point3f> border;
    for (const auto& [e, uses] : edgeUse)
        if (uses == 1)
            border.push_back(sm.vPos(e.first));
    auto nearWeld = [&](const point3f& p) {
        for (const auto& b : border)
            if ((b - p).length() < 1.0f)
                return true;
        return false;
    };
    int checked = 0, lost = 0, missing = 0, weldMoved = 0;
    float farthest = 0;
    for (unsigned v = 0; v < sm.vn(); ++v) {
        if (!kept[v])
            continue;
        ++checked;
        if (inJig[v] == ~0u) {
            ++lost;
            continue;
        }
        const float moved = (jm.vPos(inJig[v]) - sm.vPos(v)).length();
        if (nearWeld(sm.vPos(v)))
            weldMoved += moved >= 0.5f, farthest = std::max(farthest, moved);
        else
            missing += moved > 1e-4f;
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(mismatched, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(weldMoved, 0) << "farthest move " << farthest << " mm";

    // The flat top: nothing above the highest of the brackets and the shell
    // by more than the wall thickness.
    float top = -1e30f;
    for (const auto* m : {j.a.getEditMesh(), j.b.getEditMesh(), shell.getEditMesh()})
        for (unsigned v = 0; v < m->vn(); ++v)
            top = std::max(top, m->vPos(v).z);
    for (unsigned v = 0; v < jm.vn(); ++v)
        EXPECT_LE(jm.vPos(v).z, top + 0.6f + 1e-3f);

    // A pocket per bracket: the wrap leaves 0.1 mm round each bracket, the
    // carving 0.3 mm; samples 0.2 mm off the bracket's faces lie outside
    // the solid.
    for (const editMeshNode* b : {&j.a, &j.b}) {
        const auto& bm = *b->getEditMesh();
        int outside = 0, samples = 0;
        for (unsigned f = 0; f < bm.fn(); ++f) {
            vec3 p0 = P(bm.vPos(bm.F2V(f, 0))), p1 = P(bm.vPos(bm.F2V(f, 1))), p2 = P(bm.vPos(bm.F2V(f, 2)));
            vec3 n = (p1 - p0).cross(p2 - p0).normalized();
            for (vec3 w : {vec3{1, 1, 1}, vec3{4, 1, 1}, vec3{1, 4, 1}, vec3{1, 1, 4}}) {
                vec3 p = (p0 * w.x + p1 * w.y + p2 * w.z) * (1.0 / (w.x + w.y + w.z)) + n * 0.2;
                ++samples;
                outside += !NUX::testing::insideByRay(jig, p);
            }
        }
        EXPECT_EQ(outside, samples);
    }
}

// Distance from points to a mesh's triangles, through cells of 1 mm.
struct distanceToMesh {
    const NUX::MESH::editMesh& m;
    std::map<std::tuple<long, long, long>, std::vector<unsigned>> cells;
    explicit distanceToMesh(const editMeshNode& n) : m(*n.getEditMesh())
    {
        for (unsigned f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f))
                continue;
            point3f lo = m.vPos(m.F2V(f, 0)), hi = lo;
            for (unsigned k = 1; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    lo[a] = std::min(lo[a], m.vPos(m.F2V(f, k))[a]), hi[a] = std::max(hi[a], m.vPos(m.F2V(f, k))[a]);
            for (long x = std::lround(std::floor(lo.x)); x <= std::lround(std::floor(hi.x)); ++x)
                for (long y = std::lround(std::floor(lo.y)); y <= std::lround(std::floor(hi.y)); ++y)
                    for (long z = std::lround(std::floor(lo.z)); z <= std::lround(std::floor(hi.z)); ++z)
                        cells[{x, y, z}].push_back(f);
        }
    }
    // Within 1 mm; farther counts as 1.
    double operator()(const point3f& p) const
    {
        double best = 1;
        const NUX::testing::ballVec q{p.x, p.y, p.z};
        auto V = [&](unsigned v) { return NUX::testing::ballVec{m.vPos(v).x, m.vPos(v).y, m.vPos(v).z}; };
        const long cx = std::lround(std::floor(p.x)), cy = std::lround(std::floor(p.y)), cz = std::lround(std::floor(p.z));
        for (long x = cx - 1; x <= cx + 1; ++x)
            for (long y = cy - 1; y <= cy + 1; ++y)
                for (long z = cz - 1; z <= cz + 1; ++z) {
                    const auto it = cells.find({x, y, z});
                    if (it != cells.end())
                        for (unsigned f : it->second)
                            best = std::min(best, std::sqrt(NUX::testing::squaredDistanceToTriangle(
                                                      q, V(m.F2V(f, 0)), V(m.F2V(f, 1)), V(m.F2V(f, 2)))));
                }
        return best;
    }
};

// Milling m compensates the model for a tool of diameter 2 m before the
// wrap: the shell stays one closed solid, its inner surface still clears
// the model by the offset (up to the wrap's voxel accuracy), and where the
// model is narrower than the tool the inner surface is widened.
TEST(alignerPipeline, millingWidensTheShellWhereTheModelIsNarrowerThanTheTool)
{
    const float milling = 0.2f, offset = 0.1f;
    job milled(0, milling, false), plain(0, 0.0f, false);
    milled.run();
    plain.run();
    ASSERT_EQ(milled.aligner.resultCode, 0);
    ASSERT_EQ(plain.aligner.resultCode, 0);
    EXPECT_TRUE(closedManifold(milled.aligner.result));
    EXPECT_EQ(NUX::ORTHOENGINE::connectedComponents(*milled.aligner.result.getEditMesh()).size(), 1u);
    EXPECT_TRUE(milled.progress.has(27.f)); // after the compensation

    const auto& c = segment();
    const distanceToMesh toModel(c.model), toPlain(plain.aligner.result);
    // The inner surface: within 0.35 mm of the model (the outer one lies a
    // thickness of 0.6 mm farther), away from the trim line and the
    // segment's cut ends. The wrap itself comes nearer to the model than the
    // offset by a fraction of its voxel; milling only takes the shell away.
    struct innerSide {
        int samples = 0, widened = 0;
        double nearest = 1;
    };
    auto measure = [&](const editMeshNode& shell, bool againstPlain) {
        innerSide out;
        const auto& m = *shell.getEditMesh();
        for (unsigned v = 0; v < m.vn(); ++v) {
            const point3f p = m.vPos(v);
            const double d = toModel(p);
            if (d > 0.35 || p.z < c.trimLevel + 1.0 || p.y > -24.5 || p.y < -32 || p.x < 6)
                continue;
            ++out.samples;
            out.nearest = std::min(out.nearest, d);
            out.widened += againstPlain && toPlain(p) > 0.02;
        }
        return out;
    };
    const innerSide a = measure(plain.aligner.result, false), b = measure(milled.aligner.result, true);
    std::printf("inner samples %d / %d, nearest to the model %.4f / %.4f, %d off the unmilled shell\n", a.samples,
                b.samples, a.nearest, b.nearest, b.widened);
    EXPECT_GT(b.samples, 10000);
    EXPECT_GT(b.nearest, std::min(a.nearest, double(offset)) - 0.05 * NUX::CADENGINE::shellVoxelSize(2.5f));
    EXPECT_GT(b.widened, 100);

    // The tool ball (radius = milling) rolled in the cavity reaches the
    // milled shell's inner surface wherever it reaches the unmilled one,
    // and misses it only by a few thousandths over the clearance tolerance
    // of 0.02 mm (the wrap's facets). Samples keep 1.5 mm from the rim and
    // from the segment's cut ends, where the wrap closes over the open
    // model and over the cut pieces of the neighbouring crowns.
    auto innerSample = [&](const editMeshNode& shell) {
        const auto& m = *shell.getEditMesh();
        return [&m, &toModel, &c](unsigned v) {
            const point3f p = m.vPos(v);
            return toModel(p) <= 0.35 && p.z >= c.trimLevel + 1.5 && p.y <= -25 && p.y >= -31.5 && p.x >= 6.5;
        };
    };
    const double tolerance = 0.02;
    const auto plainFit =
        NUX::testing::ballFit(plain.aligner.result, milling, tolerance, 1, innerSample(plain.aligner.result));
    const auto milledFit =
        NUX::testing::ballFit(milled.aligner.result, milling, tolerance, 1, innerSample(milled.aligner.result));
    std::printf("tool misses on the inner surface: %d of %d unmilled (worst cut %.4f), %d of %d milled (%.4f)\n",
                plainFit.misses, plainFit.samples, plainFit.worst, milledFit.misses, milledFit.samples,
                milledFit.worst);
    EXPECT_GT(milledFit.samples, 5000);
    EXPECT_LT(milledFit.worst, tolerance + 0.005);
    EXPECT_LE(milledFit.misses, plainFit.misses);
}

TEST(alignerPipeline, nothingIsStoredWhenAStepFails)
{
    // Brackets nowhere over the shell: nothing to build the jig's top from.
    {
        job j(2);
        for (auto* m : {j.a.getEditMesh(), j.b.getEditMesh()})
            for (unsigned v = 0; v < m->vn(); ++v)
                m->vPos(v) += point3f(60, 0, 0);
        j.run();
        EXPECT_EQ(j.aligner.resultCode, 3);
        EXPECT_EQ(j.aligner.result.getEditMesh()->vn(), 0u);
        EXPECT_EQ(j.progress.values.back(), 100.f);
    }
    // A trim line that runs on 40 mm past the model (two points out there
    // and back): the shell is cut along the rest of it and ends tens of
    // millimetres short of those, as a wrap kept in one piece of a parted
    // arch would.
    {
        job j(0);
        auto& points = j.aligner.trimLine.controlPoints;
        const auto far = points.front().position + point3f(40, 0, 0);
        points.insert(points.begin() + 1, {{far, 0u, 0u}, {far + point3f(0, 2, 0), 0u, 0u}});
        j.run();
        EXPECT_EQ(j.aligner.resultCode, 3);
        EXPECT_NE(j.aligner.failure.find("does not reach along the trim line"), std::string::npos)
            << j.aligner.failure;
        EXPECT_EQ(j.aligner.result.getEditMesh()->vn(), 0u);
    }
    // Undercut removal without a direction.
    {
        job j(0);
        j.aligner.removeUndercuts = true;
        j.aligner.undercutMode = 0;
        j.aligner.directions[0] = {0, 0, 0};
        j.run();
        EXPECT_EQ(j.aligner.resultCode, 2);
        EXPECT_EQ(j.aligner.result.getEditMesh()->vn(), 0u);
        EXPECT_FALSE(j.progress.has(100.f));
    }
    // No direction at all: nothing computed, nothing reported.
    {
        job j(0);
        j.aligner.directions.clear();
        j.run();
        EXPECT_EQ(j.aligner.resultCode, 0);
        EXPECT_EQ(j.aligner.result.getEditMesh()->vn(), 0u);
        EXPECT_TRUE(j.progress.values.empty());
    }
}

// The wrap of the segment keeps the offset from the model and the brackets
// at every one of its vertices, with and without undercut removal.
TEST(alignerPipeline, theSegmentsWrapKeepsTheOffsetAtEveryVertex)
{
    const auto& c = segment();
    editMeshNode model = c.model, a = c.bracketA, b = c.bracketB;
    std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(3);
    editMeshNode* meshes[3] = {&model, &a, &b};
    for (int i = 0; i < 3; ++i) {
        inputs[i].mesh = meshes[i];
        inputs[i].direction = {0, 0, 1};
        inputs[i].inputType = i == 0 ? 1 : 0;
    }
    const distanceToMesh toModel(model), toA(a), toB(b);
    const float offset = 0.1f;
    for (bool undercuts : {false, true}) {
        SCOPED_TRACE(undercuts ? "undercuts removed" : "undercuts kept");
        editMeshNode shell;
        NUX::CADENGINE::shrinkWrapping3Functor wrap;
        wrap.step1 = wrap.step2 = 2.5f;
        ASSERT_EQ(wrap(inputs, model, c.trim, c.seedFace, {0, 0, -1}, undercuts, 0.6f, offset, shell, nullptr), 0);
        const auto& m = *shell.getEditMesh();
        ASSERT_GT(m.vn(), 1000u);
        double nearest = 1;
        for (unsigned v = 0; v < m.vn(); ++v)
            if (!m.isVertDeleted(v))
                nearest = std::min({nearest, toModel(m.vPos(v)), toA(m.vPos(v)), toB(m.vPos(v))});
        EXPECT_GT(nearest, offset - 0.02);
    }
}

} // namespace

namespace {

NUX::fixtures::fixtureMesh asStl(const editMeshNode& node)
{
    NUX::fixtures::fixtureMesh out;
    const auto& m = *node.getEditMesh();
    std::vector<std::uint32_t> map(m.vn(), ~0u);
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        for (unsigned k = 0; k < 3; ++k)
            if (map[m.F2V(f, k)] == ~0u) {
                map[m.F2V(f, k)] = std::uint32_t(out.vertices.size());
                const auto p = m.vPos(m.F2V(f, k));
                out.vertices.push_back({p.x, p.y, p.z});
            }
        out.faces.push_back({map[m.F2V(f, 0)], map[m.F2V(f, 1)], map[m.F2V(f, 2)]});
    }
    return out;
}

// A pocket the Boolean library refuses (here: an open bracket mesh) fails
// the job, names the bracket, and stores nothing.
TEST(alignerPipeline, aRefusedPocketFailsTheJobNamingTheBracket)
{
    job j(2);
    auto& bm = *j.b.getEditMesh();
    bm.deleteFace(0);
    j.run();
    EXPECT_EQ(j.aligner.resultCode, 3);
    EXPECT_EQ(j.aligner.result.getEditMesh()->vn(), 0u);
    EXPECT_NE(j.aligner.failure.find("auxiliary part 2 (input 2)"), std::string::npos) << j.aligner.failure;
    EXPECT_TRUE(j.progress.runsOnceToHundred());
}

// Overlapping pockets cut one after the other from the segment's aligner:
// the chain is exact between the cuts, so a last cut through the spot where
// the others overlap is done, and the cuts add no crossing face pair.
TEST(alignerPipeline, overlappingChainedCutsOnAnArchStayExact)
{
    job j(0, 0, false);
    j.run();
    ASSERT_EQ(j.aligner.resultCode, 0);
    const editMeshNode& solid = j.aligner.result;
    const auto before = NUX::fixtures::exactCheck(asStl(solid));
    const auto* t = segment().bracketA.getEditMesh();
    // Four boxes round the buccal bracket's place, each overlapping the
    // others at its centre, and a fifth through that spot.
    vec3 centre{0, 0, 0};
    for (unsigned v = 0; v < t->vn(); ++v)
        centre = centre + P(t->vPos(v)) * (1.0 / t->vn());
    std::vector<editMeshNode> cutters;
    const double s = 0.9;
    for (vec3 d : {vec3{0.5, 0.3, 0.4}, vec3{-0.4, 0.5, -0.3}, vec3{0.3, -0.5, 0.2}, vec3{-0.3, -0.3, -0.5},
                   vec3{0.05, 0.02, 0.03}})
        cutters.push_back(NUX::testing::orientedBox(centre + d, vec3{s, 0.1, 0.05}, vec3{-0.1, s, 0.08}, vec3{0.04, -0.07, s}));
    std::vector<const editMeshNode*> list;
    for (const auto& c : cutters)
        list.push_back(&c);
    editMeshNode out;
    const char* reason = "";
    EXPECT_EQ(NUX::ORTHOENGINE::booleanDifferenceChain(solid, list, out, &reason), list.size()) << reason;
    const auto after = NUX::fixtures::exactCheck(asStl(out));
    EXPECT_TRUE(after.closed()) << after;
    EXPECT_TRUE(after.manifold()) << after;
    EXPECT_EQ(after.zeroAreaFaces, 0u) << after;
    EXPECT_LE(after.crossingPairs, before.crossingPairs) << before << " -> " << after;
    EXPECT_LT(after.volume, before.volume - 0.5) << before << " -> " << after;
    // The pockets are there: their centre spot is outside the solid.
    EXPECT_FALSE(NUX::testing::insideByRay(out, centre + vec3{0.05, 0.02, 0.03}));
}

} // namespace

// The page's default offset from the model is 0: the shell then lies on
// the model itself (the wrap keeps its least gap), with and without
// undercut removal, and is still one sound closed solid as written to STL.
TEST(alignerPipeline, aZeroOffsetFromTheModelStillGivesAClosedShell)
{
    for (bool removeUndercuts : {false, true}) {
        SCOPED_TRACE(removeUndercuts);
        job j(0, 0, false);
        j.aligner.offsetFromModel = 0.0f;
        j.aligner.removeUndercuts = removeUndercuts;
        j.run();
        ASSERT_EQ(j.aligner.resultCode, 0) << j.aligner.failure;
        const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(j.aligner.result));
        EXPECT_TRUE(report.sound()) << report;
        EXPECT_EQ(report.components, 1u) << report;
    }
}

// The inner side clears the model on its faces, not only at its corners:
// over a molar's cusps and ridges the chord between two corners on the
// offset cuts in. With undercut removal (the program's mode), also at the
// page's default offset 0 where the least gap must still keep every face
// off the tooth, no face sample comes nearer than a hundredth of a
// millimetre less than the gap asked. Without undercut removal a few
// samples per thousand still do (where the wall follows into an undercut).
TEST(alignerPipeline, theInnerSideClearsTheModelOnEveryFaceSample)
{
    struct clearanceCase {
        float offset;
        bool removeUndercuts;
        double nearShare; // of the inner samples allowed nearer
    };
    std::vector<vec3> border;
    {
        const auto& m = *segment().model.getEditMesh();
        std::map<std::pair<unsigned, unsigned>, int> uses;
        for (unsigned f = 0; f < m.fn(); ++f)
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned a = m.F2V(f, k), b = m.F2V(f, (k + 1) % 3);
                ++uses[{std::min(a, b), std::max(a, b)}];
            }
        for (const auto& [e, n] : uses)
            if (n == 1)
                border.push_back(P(m.vPos(e.first)));
    }
    for (const auto& [offset, removeUndercuts, nearShare] :
         {clearanceCase{0.1f, true, 0.0}, {0.1f, false, 0.005}, {0.0f, true, 0.0}}) {
        SCOPED_TRACE(std::to_string(offset) + (removeUndercuts ? " with undercut removal" : ""));
        job j(0, 0, false);
        j.aligner.offsetFromModel = offset;
        j.aligner.removeUndercuts = removeUndercuts;
        j.run();
        ASSERT_EQ(j.aligner.resultCode, 0) << j.aligner.failure;
        const auto& c = segment();
        const double gap = NUX::CADENGINE::wrapOffsetOf(offset), thickness = 0.6;
        // Away from the rim: above the trim line and off the segment's cut
        // ends (the model's open border), where the part ends beside the model.
        const auto keep = [&](const vec3& p) {
            if (p.z < c.trimLevel + 1.5)
                return false;
            for (const auto& q : border)
                if ((q - p).norm() < 1.5)
                    return false;
            return true;
        };
        const auto wall =
            NUX::testing::measureWall(j.aligner.result, c.model, gap, thickness, gap - 0.01, 0.05, keep);
        EXPECT_GT(wall.innerSamples, 2000u);
        EXPECT_LE(double(wall.nearerThan), nearShare * double(wall.innerSamples))
            << wall.nearerThan << " of " << wall.innerSamples << ", nearest " << wall.nearest;
        if (nearShare == 0) {
            EXPECT_GT(wall.nearest, gap - 0.01);
        }
    }
}

namespace {

// A square plate of 2 x 2 mm at height z over (x, y), facing up, in 8 x 8 cells.
editMeshNode plateAt(double x, double y, double z)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    const int k = 8;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
            m.addVertex({float(x - 1 + 2.0 * i / k), float(y - 1 + 2.0 * j / k), float(z)});
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            const unsigned a = unsigned(j * (k + 1) + i), b = a + 1, c = a + unsigned(k) + 2,
                           d = a + unsigned(k) + 1;
            m.addTriFace(a, b, c), m.addTriFace(a, c, d);
        }
    m.computeEVEF();
    return n;
}

} // namespace

// The job's check of a shelled part against its model: face centres deeper
// inside the model than the tolerance are counted, also in a model open at
// its base (a dental model), and along either insertion direction.
TEST(alignerPipeline, facesDeepInsideTheModelAreCounted)
{
    // A block 10 x 10 mm, 6 mm high (z 0 to 6), without its floor.
    editMeshNode model = NUX::testing::orientedBox({0, 0, 3}, {5, 0, 0}, {0, 5, 0}, {0, 0, 3});
    {
        auto& m = *model.getEditMesh();
        for (unsigned f = 0; f < m.fn(); ++f) {
            bool floor = true;
            for (unsigned k = 0; k < 3; ++k)
                floor = floor && m.vPos(m.F2V(f, k)).z < 0.5f;
            if (floor)
                m.deleteFace(f);
        }
        m.compactFaces();
        m.computeEVEF();
    }
    using NUX::ORTHOENGINE::clearAlignerComputation3;
    const double depth = 1.0;
    struct row {
        const char* what;
        double x, y, z;
        bool inside;
    };
    const row rows[] = {
        {"over the top", 0, 0, 6.1, false},
        {"beside the block", 8, 0, 3, false},
        {"under the top, within the tolerance", 0, 0, 5.5, false},
        {"three millimetres into the block", 0, 0, 3, true},
        {"over the open floor, inside", 0, 0, 1.5, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const editMeshNode plate = plateAt(r.x, r.y, r.z);
        const std::size_t n = clearAlignerComputation3::samplesInsideModel(
            *plate.getEditMesh(), *model.getEditMesh(), {0, 0, -1}, depth);
        EXPECT_EQ(n, r.inside ? 128u : 0u);
        // The same seen from the other side: the block turned over, the
        // direction up (an upper arch).
        editMeshNode turned = model, turnedPlate = plate;
        for (auto* m : {turned.getEditMesh(), turnedPlate.getEditMesh()})
            for (unsigned v = 0; v < m->vn(); ++v)
                m->vPos(v).z = -m->vPos(v).z;
        EXPECT_EQ(clearAlignerComputation3::samplesInsideModel(*turnedPlate.getEditMesh(),
                                                               *turned.getEditMesh(), {0, 0, 1}, depth),
                  n);
    }
    // A plate half in the block counts only its faces deeper than the
    // tolerance: those at least a millimetre from the side wall.
    const editMeshNode half = plateAt(4.5, 0, 3);
    EXPECT_EQ(clearAlignerComputation3::samplesInsideModel(*half.getEditMesh(), *model.getEditMesh(),
                                                           {0, 0, -1}, depth),
              32u);
}

// A model open at its side as well (a segment cut from an arch): the space
// past the opening is not inside it, though the line straight up from there
// meets the model's top once; a wrap closing over the cut lies there.
TEST(alignerPipeline, facesPastAnOpenSideOfTheModelAreNotInside)
{
    // The block of 10 x 10 x 6 mm without its floor and its wall at x = 5.
    editMeshNode model = NUX::testing::orientedBox({0, 0, 3}, {5, 0, 0}, {0, 5, 0}, {0, 0, 3});
    {
        auto& m = *model.getEditMesh();
        for (unsigned f = 0; f < m.fn(); ++f) {
            bool floor = true, side = true;
            for (unsigned k = 0; k < 3; ++k)
                floor = floor && m.vPos(m.F2V(f, k)).z < 0.5f, side = side && m.vPos(m.F2V(f, k)).x > 4.5f;
            if (floor || side)
                m.deleteFace(f);
        }
        m.compactFaces();
        m.computeEVEF();
    }
    using NUX::ORTHOENGINE::clearAlignerComputation3;
    struct row {
        const char* what;
        double x;
        std::size_t inside;
    };
    const row rows[] = {
        {"three millimetres into the block, away from the opening", -1.5, 128},
        {"at the opening, under the top", 4.6, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const editMeshNode plate = plateAt(r.x, 0, 3);
        EXPECT_EQ(clearAlignerComputation3::samplesInsideModel(*plate.getEditMesh(), *model.getEditMesh(),
                                                               {0, 0, -1}, 1.0),
                  r.inside);
        editMeshNode turned = model, turnedPlate = plate;
        for (auto* m : {turned.getEditMesh(), turnedPlate.getEditMesh()})
            for (unsigned v = 0; v < m->vn(); ++v)
                m->vPos(v).z = -m->vPos(v).z;
        EXPECT_EQ(clearAlignerComputation3::samplesInsideModel(*turnedPlate.getEditMesh(), *turned.getEditMesh(),
                                                               {0, 0, 1}, 1.0),
                  r.inside);
    }
}
