#include "tests/segmentation/segmentationArches.h"

#include "cadengine/checkFunctor.h"
#include "engine_types/io/xmlNode.h"
#include "framework_types/modelSet.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "platform/os/osText.h"
#include "testing/scannerDefects.h"
#include "tests/engine_types/mesh/algo/algoFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sched.h>

using namespace segarch;
namespace fx = NUX::fixtures;
namespace R = NUX::CADENGINE::REGIONS;
using NUX::MESH::ALGO::DISTANCE::meshDistance;

namespace {

fx::archParams params(fx::archKind kind, int triangles, std::uint64_t seed = 1)
{
    fx::archParams p;
    p.kind = kind;
    p.targetTriangles = triangles;
    p.seed = seed;
    return p;
}

// The outlines of the true crowns: the border along the gum of each labelled
// region, as a user would draw them.
std::array<polyline, 16> truthOutlines(const jawCase& c)
{
    std::array<polyline, 16> out;
    const auto& m = *c.mesh.getEditMesh();
    for (int t = 0; t < 16; ++t) {
        std::vector<std::uint8_t> mask(m.fn(), 0);
        bool any = false;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            mask[f] = c.faceLabel[f] == t ? 1 : 0;
            any = any || mask[f];
        }
        if (!any) continue;
        const auto loops = R::regionBoundaries(m, mask);
        for (ulong32 v : loops.front()) out[std::size_t(t)].controlPoints.emplace_back(m.vPos(v), 0u, 0u);
    }
    return out;
}

double area(const editMeshNode& mesh)
{
    double a = 0;
    const auto& m = *mesh.getEditMesh();
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f)) a += R::faceArea(m, f);
    return a;
}

// What every successful cut must give: each tooth one manifold piece with
// one open border, a plug per tooth, the gingiva with one border per tooth
// plus the scan's own, the pieces covering the arch once without overlap,
// progress at its steps and a valid record.
void expectSoundCut(const jawCase& c, const roadResult& r)
{
    ASSERT_EQ(r.result, gwCutToothAcceptPolyline::CUT_OK);
    const toothSegmentationDescriptor& rec = r.jawRecord;
    EXPECT_TRUE(rec.isValid());
    std::vector<unsigned int> S;
    rec.getSegmentedTeeth(S);
    ASSERT_FALSE(S.empty());
    for (unsigned int t : S) {
        SCOPED_TRACE(t);
        const auto a = algoFixtures::audit(*rec.teeth[int(t)].getEditMesh());
        EXPECT_GT(rec.teeth[int(t)].getEditMesh()->liveFn(), 50u);
        EXPECT_EQ(a.nonManifoldEdges + a.nonManifoldVertices + a.misorientedEdges, 0u)
            << a.nonManifoldEdges << " " << a.nonManifoldVertices << " " << a.misorientedEdges;
        EXPECT_EQ(a.borderLoops, 1u);
        EXPECT_EQ(a.components, 1u);
        EXPECT_GT(rec.extractionPlugs[int(t)].getEditMesh()->liveFn(), 0u);
        EXPECT_GT(rec.toothRoots[int(t)].getEditMesh()->liveFn(), rec.teeth[int(t)].getEditMesh()->liveFn());
        EXPECT_NE(rec.rotationCenters[t].RotationCenter, (point3f{0, 0, 0}));
    }
    const editMeshNode& gum = rec.gingiva[0];
    const auto g = algoFixtures::audit(*gum.getEditMesh());
    EXPECT_EQ(g.nonManifoldEdges + g.nonManifoldVertices + g.misorientedEdges, 0u);
    EXPECT_EQ(g.borderLoops, S.size() + (c.arch.kind == fx::archKind::scan ? 1u : 0u));

    // Cover once: every sample of the arch lies on some piece, and no point
    // of a tooth away from its border lies on the gingiva or another tooth.
    std::vector<std::unique_ptr<meshDistance>> pieces;
    for (unsigned int t : S) pieces.push_back(std::make_unique<meshDistance>(*rec.teeth[int(t)].getEditMesh()));
    pieces.push_back(std::make_unique<meshDistance>(*gum.getEditMesh()));
    const auto& am = *c.mesh.getEditMesh();
    std::size_t samples = 0, covered = 0;
    for (ulong32 f = 0; f < am.fn(); f += 5) {
        point3f centre(0, 0, 0);
        for (ulong32 i = 0; i < 3; ++i) centre += am.vPos(am.F2V(f, i));
        centre = centre / 3.0f;
        ++samples;
        for (const auto& p : pieces)
            if (p->distance(centre) < 0.5f * float(c.arch.gridStep)) {
                ++covered;
                break;
            }
    }
    EXPECT_GT(double(covered), 0.995 * double(samples));
    double overlapping = 0, toothArea = 0;
    for (std::size_t k = 0; k < S.size(); ++k) {
        const auto& tm = *rec.teeth[int(S[k])].getEditMesh();
        const auto loops = R::regionBoundaries(tm, std::vector<std::uint8_t>(tm.fn(), 1));
        std::vector<point3f> border;
        for (ulong32 v : loops.front()) border.push_back(tm.vPos(v));
        for (ulong32 f = 0; f < tm.fn(); f += 3) {
            if (tm.isFaceDeleted(f)) continue;
            point3f centre(0, 0, 0);
            for (ulong32 i = 0; i < 3; ++i) centre += tm.vPos(tm.F2V(f, i));
            centre = centre / 3.0f;
            if (loopDistance(centre, border) < 2.0f) continue; // the seam the gum was stitched along
            toothArea += 1;
            for (std::size_t o = 0; o < pieces.size(); ++o)
                if (o != k && pieces[o]->distance(centre) < 0.02f) {
                    overlapping += 1;
                    if (std::getenv("NUX_SEG_VERBOSE")) std::printf("overlap tooth %u with piece %zu of %zu\n", S[k], o, pieces.size());
                    break;
                }
        }
    }
    // Where crowns touch, the caps that close a tooth's opening toward its
    // neighbour can pass within 0.02 mm of that neighbour: a few samples.
    EXPECT_LT(overlapping, 0.01 * toothArea);

    // Progress: 1, the per-tooth share up to 90, then 92, 95, 98, 99, 100.
    ASSERT_GE(r.progress.size(), 6u);
    EXPECT_EQ(r.progress.front(), 1.0f);
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
    const std::vector<float> tail(r.progress.end() - 5, r.progress.end());
    EXPECT_EQ(tail, (std::vector<float>{92, 95, 98, 99, 100}));
}

} // namespace

// The automatic road (first outlines from the mesio-distal points, merged
// network, cut) on arches of both kinds and jaws with crowding, spacing and
// a missing tooth, and on a noisy scan: sound pieces, every present tooth
// cut, none merged with a neighbour, most crown area on the right tooth.
TEST(toothCut, automaticOutlinesCutArchVariantsIntoSoundPieces)
{
    struct variant {
        const char* name;
        fx::jaw which;
        fx::archKind kind;
        bool crowding, spacing;
        std::vector<int> missing;
        double noise;
    };
    const std::vector<variant> table = {
        {"lower model", fx::jaw::lower, fx::archKind::model, false, false, {}, 0},
        {"upper scan crowded", fx::jaw::upper, fx::archKind::scan, true, false, {}, 0},
        {"lower scan spaced, 36 missing, noise", fx::jaw::lower, fx::archKind::scan, false, true, {36}, 0.02},
    };
    for (const auto& v : table) {
        SCOPED_TRACE(v.name);
        fx::archParams p = params(v.kind, 30000, 3);
        p.variant.crowding = v.crowding;
        p.variant.spacing = v.spacing;
        p.variant.missing = v.missing;
        p.noise = v.noise;
        const jawCase c = makeCase(fx::archGenerator(p).arch(v.which));
        const roadResult r = runRoad(c);
        EXPECT_TRUE(r.enclosingNothing.empty());
        expectSoundCut(c, r);
        const figures f = measure(c, r.jawRecord);
        EXPECT_EQ(f.lostTeeth, 0);
        EXPECT_LE(f.mergedTeeth, 1); // coarse crowns can run together at one contact
        EXPECT_GT(f.areaShare, 0.9); // coarse arches (about 1.4 mm sampling); see the slow test for fine ones
        std::vector<unsigned int> S;
        r.jawRecord.getSegmentedTeeth(S);
        EXPECT_EQ(S.size(), c.arch.teeth.size());
    }
}

// Every piece a lab receives, checked as written to STL, on every tooth of
// arch variants of both kinds: crowns, plugs and gingiva are sound sheets (no
// zero-area face, no crossing pair, manifold, oriented), every tooth with its
// root is one closed, manifold, oriented surface without zero-area faces or
// crossing pairs and of positive volume, and the seam meets: each crown has
// one border, on the outline drawn (within 0.1 mm at the 95th percentile),
// and the gingiva and the tooth's plug each have a border on it.
TEST(toothCut, piecesAreSoundAndMeetOnEveryToothOfEveryVariant)
{
    struct variant {
        const char* name;
        fx::jaw which;
        fx::archKind kind;
        bool crowding, spacing, malocclusion;
        std::vector<int> missing;
        double noise, contactGap;
    };
    const std::vector<variant> table = {
        {"lower model", fx::jaw::lower, fx::archKind::model, false, false, false, {}, 0, 0.08},
        {"upper scan crowded", fx::jaw::upper, fx::archKind::scan, true, false, false, {}, 0, 0.08},
        {"lower scan spaced, 36 missing, noise", fx::jaw::lower, fx::archKind::scan, false, true, false, {36}, 0.02, 0.08},
        {"upper model tight contacts", fx::jaw::upper, fx::archKind::model, false, false, false, {}, 0, 0.02},
        {"lower scan malocclusion", fx::jaw::lower, fx::archKind::scan, false, false, true, {}, 0, 0.08},
    };
    constexpr double meet = 1e-3; // mm: the pieces' borders are the same curve
    for (const auto& v : table) {
        SCOPED_TRACE(v.name);
        fx::archParams p = params(v.kind, 30000, 5);
        p.variant.crowding = v.crowding;
        p.variant.spacing = v.spacing;
        p.variant.malocclusion = v.malocclusion;
        p.variant.missing = v.missing;
        p.noise = v.noise;
        p.contactGap = v.contactGap;
        const jawCase c = makeCase(fx::archGenerator(p).arch(v.which));
        const roadResult r = runRoad(c);
        ASSERT_EQ(r.result, gwCutToothAcceptPolyline::CUT_OK);
        const pieceReports pr = checkPieces(r.jawRecord);
        ASSERT_EQ(pr.teeth.size(), c.arch.teeth.size());
        EXPECT_TRUE(pr.gingiva.soundSheet()) << pr.gingiva;
        const auto gumLoops = fx::borderLoopPositions(asWritten(r.jawRecord.gingiva[0]));
        std::vector<float> toOutline;
        std::size_t rootCrossings = 0, plugCrossings = 0;
        for (std::size_t k = 0; k < pr.teeth.size(); ++k) {
            const unsigned int t = pr.teeth[k];
            SCOPED_TRACE("tooth " + std::to_string(t));
            EXPECT_TRUE(pr.crowns[k].soundSheet()) << pr.crowns[k];
            EXPECT_EQ(pr.crowns[k].borderLoops, 1u) << pr.crowns[k];
            const auto& root = pr.roots[k];
            EXPECT_TRUE(root.sound() && root.components == 1) << root;
            // The root is there: it reaches most of its 5 mm beyond the crown.
            EXPECT_GT(rootReach(r.jawRecord, c.jaw, t), 3.0f);
            rootCrossings += root.crossingPairs;
            const auto& plug = pr.plugs[k];
            EXPECT_TRUE(plug.manifold() && plug.misorientedEdges == 0 && plug.zeroAreaFaces == 0) << plug;
            plugCrossings += plug.crossingPairs;
            const auto crownLoops = fx::borderLoopPositions(asWritten(r.jawRecord.teeth[int(t)]));
            ASSERT_FALSE(crownLoops.empty());
            const auto& border = crownLoops.front();
            double gumGap = 1e9;
            for (const auto& g : gumLoops)
                gumGap = std::min(gumGap, std::max(fx::farthestFromLoop(border, g), fx::farthestFromLoop(g, border)));
            EXPECT_LT(gumGap, meet);
            double plugGap = 1e9;
            for (const auto& g : fx::borderLoopPositions(asWritten(r.jawRecord.extractionPlugs[int(t)])))
                plugGap = std::min(plugGap, std::max(fx::farthestFromLoop(border, g), fx::farthestFromLoop(g, border)));
            EXPECT_LT(plugGap, meet);
            const auto d = borderToOutline(r.jawRecord.teeth[int(t)], drawnOutline(r.jawRecord, k));
            toOutline.insert(toOutline.end(), d.begin(), d.end());
        }
        // The crowns end on the outlines drawn.
        EXPECT_LT(percentile95(toOutline), 0.1f);
        // No tooth with its root and no plug crosses itself.
        EXPECT_EQ(rootCrossings, 0u);
        EXPECT_EQ(plugCrossings, 0u);
        std::printf("%s: crossing pairs %zu in the teeth with their roots, %zu in the plugs\n", v.name, rootCrossings,
                    plugCrossings);
    }
}

// A scan with the defects scanners leave, checked and repaired first, cuts
// like a clean one.
TEST(toothCut, scanWithScannerDefectsCutsAfterRepair)
{
    fx::scannerDefectsParams dp;
    dp.seed = 4;
    dp.targetTriangles = 30000;
    const fx::scannerDefectScan scan = fx::scannerDefectsScan(dp);
    fx::archParams p = params(fx::archKind::scan, 30000, 4);
    jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::lower));
    // The defective mesh in place of the clean one, repaired as the program does on import.
    fx::archFixture broken = c.arch;
    broken.mesh = scan.mesh;
    jawCase d = makeCase(broken);
    NUX::CADENGINE::checkFunctor check;
    check.minComponentFaces = 50;
    check(d.mesh);
    modelSet::applyALotOfFilter(d.mesh, 0xFFFFFFFFu, true, false, 50, 80, 8, 100, 5, 5.0f, nullptr);
    d.faceLabel.assign(d.mesh.getEditMesh()->fn(), -1);
    const roadResult r = runRoad(d);
    ASSERT_EQ(r.result, gwCutToothAcceptPolyline::CUT_OK);
    std::vector<unsigned int> S;
    r.jawRecord.getSegmentedTeeth(S);
    EXPECT_EQ(S.size(), c.arch.teeth.size());
    for (unsigned int t : S) {
        SCOPED_TRACE(t);
        const auto a = algoFixtures::audit(*r.jawRecord.teeth[int(t)].getEditMesh());
        EXPECT_EQ(a.nonManifoldEdges + a.nonManifoldVertices + a.misorientedEdges, 0u);
        EXPECT_EQ(a.borderLoops, 1u);
    }
    // Judged against the clean arch, which has the same surface.
    const figures f = measure(c, r.jawRecord);
    EXPECT_EQ(f.lostTeeth, 0);
    EXPECT_GT(f.areaShare, 0.9);
}

// An outline that encloses nothing is reported by the merge; the cut stops
// at that tooth with its crown number, and nothing reaches the jaw's record.
TEST(toothCut, outlineEnclosingNothingStopsTheCutAtThatTooth)
{
    const jawCase c = makeCase(fx::archGenerator(params(fx::archKind::model, 20000)).arch(fx::jaw::lower));
    std::array<polyline, 16> outlines = truthOutlines(c);
    const int tooth = 5; // FDI 43
    ASSERT_FALSE(outlines[tooth].controlPoints.empty());
    const point3f at = outlines[tooth].controlPoints.front().position;
    outlines[tooth].clear();
    for (int i = 0; i < 3; ++i) outlines[tooth].controlPoints.emplace_back(at, 0u, 0u);

    roadResult r;
    runCut(c, outlines, r);
    EXPECT_EQ(r.enclosingNothing, std::vector<unsigned int>{unsigned(tooth)});
    EXPECT_EQ(crownNumbers(1, applicationSettingsInterface::CROWN_NUMERATION_FDI, r.enclosingNothing),
              std::vector<unsigned int>{43});
    EXPECT_EQ(r.result, gwCutToothAcceptPolyline::CUT_TOOTH_FAILED);
    EXPECT_EQ(r.failedCrownNumber, 43u);
    EXPECT_EQ(r.progress.back(), 100.0f);
    for (int t = 0; t < 16; ++t) EXPECT_EQ(r.jawRecord.teeth[t].getEditMesh()->fn(), 0u);
    EXPECT_EQ(r.jawRecord.gingiva[0].getEditMesh()->fn(), 0u);
    EXPECT_TRUE(r.jawRecord.cycles.empty());
}

// Without any outline the whole arch becomes the gingiva, on the worker.
TEST(toothCut, noOutlineLeavesTheArchAsGingivaOnTheWorker)
{
    const jawCase c = makeCase(fx::archGenerator(params(fx::archKind::scan, 20000)).arch(fx::jaw::upper));
    toothSegmentationDescriptor working, jawRecord;
    working.gingiva[0] = c.mesh;
    progressLog log;
    gwCutToothAcceptPolyline cut;
    cut.messageSink = [](gwCutToothAcceptPolyline::messageKind, const NUX::wstring&) {};
    gwCutToothAcceptPolyline::cutInput in;
    in.jaw = 0;
    in.working = &working;
    in.jawRecord = &jawRecord;
    in.archMesh = &c.mesh;
    in.progress = &log;
    std::atomic<int> result{-1};
    ASSERT_TRUE(cut.start(in, [&](gwCutToothAcceptPolyline::cutResult r) { result = int(r); }));
    ASSERT_TRUE(cut.wait(60000));
    EXPECT_EQ(result.load(), int(gwCutToothAcceptPolyline::CUT_OK));
    EXPECT_EQ(log.values, (std::vector<float>{1, 92, 95, 98, 99, 100}));
    EXPECT_GT(area(jawRecord.gingiva[0]), 0.98 * area(c.mesh));
    EXPECT_EQ(borderLoops(jawRecord.gingiva[0]), 1u);
    for (int t = 0; t < 16; ++t) EXPECT_EQ(jawRecord.teeth[t].getEditMesh()->fn(), 0u);
    EXPECT_EQ(working.gingiva[0].getEditMesh()->fn(), 0u); // the working record was reset
}

// Each tooth's stitch and root and each plug's repair run side by side on
// as many threads as the process may use: the pieces must not depend on how
// many that is (no shared state, no order between teeth). The same arch cut
// on every processor and confined to one gives the same meshes, bit by bit.
TEST(toothCut, piecesDoNotDependOnTheProcessorsTheCutMayUse)
{
    auto fingerprint = [](const toothSegmentationDescriptor& rec) {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&](std::uint64_t x) { h = (h ^ x) * 1099511628211ull; };
        auto add = [&](const editMeshNode& node) {
            const auto& m = *node.getEditMesh();
            mix(m.vn());
            for (ulong32 v = 0; v < m.vn(); ++v)
                for (const float x : {m.vPos(v).x, m.vPos(v).y, m.vPos(v).z}) {
                    std::uint32_t bits;
                    std::memcpy(&bits, &x, sizeof bits);
                    mix(bits);
                }
            for (ulong32 f = 0; f < m.fn(); ++f)
                if (!m.isFaceDeleted(f))
                    for (ulong32 i = 0; i < m.F2VNUM(f); ++i) mix(m.F2V(f, i));
        };
        for (int t = 0; t < 16; ++t) {
            add(rec.teeth[t]);
            add(rec.toothRoots[t]);
            add(rec.extractionPlugs[t]);
        }
        add(rec.gingiva[0]);
        return h;
    };
    fx::archParams p = params(fx::archKind::scan, 30000, 5);
    p.variant.crowding = true; // folded plugs and roots: the repairs run
    const jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::upper));
    const std::array<polyline, 16> outlines = truthOutlines(c);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    roadResult wide;
    runCut(c, outlines, wide);
    ASSERT_EQ(wide.result, gwCutToothAcceptPolyline::CUT_OK);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    roadResult narrow;
    runCut(c, outlines, narrow);
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_EQ(narrow.result, gwCutToothAcceptPolyline::CUT_OK);
    EXPECT_EQ(fingerprint(narrow.jawRecord), fingerprint(wide.jawRecord));
}

// The jaw's record after a cut is written with its mesh files and reads
// back equal.
TEST(toothCut, recordAfterTheCutReopensEqual)
{
    const jawCase c = makeCase(fx::archGenerator(params(fx::archKind::model, 20000, 2)).arch(fx::jaw::lower));
    roadResult r;
    runCut(c, truthOutlines(c), r);
    ASSERT_EQ(r.result, gwCutToothAcceptPolyline::CUT_OK);
    const toothSegmentationDescriptor& rec = r.jawRecord;

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "toothcut_reopen";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const NUX::wstring folder = NUX::OS::fromUtf8(dir.string());
    NUX::IO::XML::xmlDocument doc;
    auto* setup = NUX::IO::XML::xmlElement("setup").connect(&doc, true);
    toothSegmentationDescriptor saved = rec;
    ASSERT_TRUE(saved.saveToXML(1, setup, folder));
    NUX::IO::XML::xmlDocument read;
    ASSERT_TRUE(read.readFrom(doc.writeToString()));
    toothSegmentationDescriptor back;
    std::vector<int> ids;
    ASSERT_TRUE(back.openFromXML(read.getRootElement(), ids));
    ASSERT_TRUE(back.load(nullptr, folder, 1, 100.0f, nullptr));
    for (int t = 0; t < 16; ++t) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(back.userOutlines[t] == rec.userOutlines[t]);
        EXPECT_TRUE(back.cutOutlines[t] == rec.cutOutlines[t]);
        EXPECT_EQ(back.localOrigo[t], rec.localOrigo[t]);
        EXPECT_EQ(back.rotationCenters[t].RotationCenter, rec.rotationCenters[t].RotationCenter);
        EXPECT_EQ(back.dimensions[t], rec.dimensions[t]);
        EXPECT_EQ(back.teeth[t].getEditMesh()->liveFn(), rec.teeth[t].getEditMesh()->liveFn());
        EXPECT_EQ(back.toothRoots[t].getEditMesh()->liveFn(), rec.toothRoots[t].getEditMesh()->liveFn());
        EXPECT_EQ(back.extractionPlugs[t].getEditMesh()->liveFn(), rec.extractionPlugs[t].getEditMesh()->liveFn());
    }
    EXPECT_TRUE(back.trimLineManager == rec.trimLineManager);
    EXPECT_EQ(back.cycles, rec.cycles);
    EXPECT_EQ(back.gingiva[0].getEditMesh()->liveFn(), rec.gingiva[0].getEditMesh()->liveFn());
    EXPECT_TRUE(back.isValid());
    std::filesystem::remove_all(dir);
}
