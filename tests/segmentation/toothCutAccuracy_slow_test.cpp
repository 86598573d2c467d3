// Accuracy of the automatic separation on the synthetic arches: with the
// automatic first outlines and no user edit, per arch the share of crown
// area the cut puts on the right tooth, crown IoU per tooth and arch, teeth
// merged or lost, the distance from the true margin (on the mesh) to the
// outline, the largest share of gum a crown took, and the exact check of
// every piece (crossing pairs, zero-area faces, open root edges); and the
// road on a 200k-triangle arch (its time is the benchmark's). Prints its
// figures (NUX_SEG_DETAIL=1 adds the teeth of each arch, with where each
// outline misses its true margin) and holds each variant to the goals, or
// where a goal is not yet met, to the best figure reached.
#include "testing/sanitizerBuild.h"
#include "tests/segmentation/segmentationArches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <limits>
#include <cstdlib>
#include <ostream>
#include <string>

using namespace segarch;
namespace fx = NUX::fixtures;

namespace {

// The goals, and per variant the figures it is held to: the goal where it is
// met, else the best reached so far (worst of its arches).
constexpr double archIoUGoal = 0.97, toothIoUGoal = 0.95, within03Goal = 0.95, gumShareGoal = 0.05;
// Of the true margin within 0.3 mm of the outline on arches with noise.
constexpr double within03NoisyGoal = 0.90;

struct heldTo {
    double archIoU = archIoUGoal, toothIoU = toothIoUGoal, within03 = within03Goal, gumShare = gumShareGoal;
    std::size_t crossingPairs = 0;
    std::size_t crownCrossingPairs = 0; // of those, in the crowns (the gingiva's are held to none)
    std::size_t rootCrossingPairs = 0;  // and in the teeth with their roots
    std::size_t plugCrossingPairs = 0;  // and in the plugs
};

struct variant {
    const char* name;
    bool crowding = false, spacing = false, malocclusion = false;
    std::vector<int> missing{};
    double contactGap = 0.08;
    heldTo held{};
};

void PrintTo(const variant& v, std::ostream* os) { *os << v.name; }

// Where a tooth's outline misses its true margin (samples farther than
// 0.3 mm): between the teeth (within 25 degrees of the mesio-distal axis
// around the crown), at the embrasure corners (25 to 65 degrees) or on the
// buccal and lingual sides; whether the outline passes there on the
// crown's side of the sample or toward the root (more than 0.1 mm along
// the tooth's axis), or beside it; and how far: within 0.45 mm (about a
// row of faces on the coarser arches) or beyond.
struct misses {
    int between = 0, corners = 0, sides = 0;
    int crownward = 0, rootward = 0;
    int withinARow = 0, beyondARow = 0;
};

misses missesOf(const jawCase& c, const std::vector<point3f>& outline, unsigned int tooth)
{
    misses out;
    const fx::toothTruth* truth = nullptr;
    for (const auto& t : c.arch.teeth)
        if (position(t.fdi) == int(tooth)) truth = &t;
    if (!truth || outline.empty()) return out;
    const point3f centre = toJaw(truth->centre), mesial = toJaw(truth->mesial), buccal = toJaw(truth->buccal),
                  occlusal = toJaw(truth->occlusal);
    for (const point3f& q : c.margin[tooth]) {
        float best = std::numeric_limits<float>::max();
        point3f nearest = q;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const point3f a = outline[i], ab = outline[(i + 1) % outline.size()] - a;
            const float l = ab.lengthSquared();
            const point3f p = a + ab * (l > 0 ? std::clamp((q - a).dot(ab) / l, 0.0f, 1.0f) : 0.0f);
            if (p.distance(q) < best) best = p.distance(q), nearest = p;
        }
        if (best <= 0.3f) continue;
        (best <= 0.45f ? out.withinARow : out.beyondARow) += 1;
        const double around = std::abs(std::atan2((q - centre).dot(buccal), (q - centre).dot(mesial))) * 180 / 3.14159265;
        const double fromAxis = std::min(around, 180 - around);
        (fromAxis < 25 ? out.between : fromAxis < 65 ? out.corners : out.sides) += 1;
        const float along = (nearest - q).dot(occlusal);
        out.crownward += along > 0.1f ? 1 : 0;
        out.rootward += along < -0.1f ? 1 : 0;
    }
    return out;
}

void detail(const jawCase& c, const roadResult& r, const figures& f)
{
    const auto areas = areaByTruth(c, r.jawRecord);
    std::vector<unsigned int> S;
    r.jawRecord.getSegmentedTeeth(S);
    for (int t = 0; t < 16; ++t) {
        if (c.crownArea[std::size_t(t)] <= 0) continue;
        std::printf("    tooth %2d crown %6.1f mm2, share %.3f, IoU %.4f, margin95 %5.2f mm, area by true tooth:", t,
                    c.crownArea[std::size_t(t)], f.toothShare[std::size_t(t)], f.toothIoU[std::size_t(t)],
                    f.toothMargin95[std::size_t(t)]);
        for (const auto& [label, a] : areas[std::size_t(t)]) std::printf(" [%d] %.1f", label, a);
        const auto k = std::find(S.begin(), S.end(), unsigned(t));
        if (k != S.end()) {
            const misses m = missesOf(c, drawnOutline(r.jawRecord, std::size_t(k - S.begin())), unsigned(t));
            std::printf("; margin missed between teeth %d, at corners %d, on the sides %d (outline crownward %d, "
                        "rootward %d; within 0.45 mm %d, farther %d)",
                        m.between, m.corners, m.sides, m.crownward, m.rootward, m.withinARow, m.beyondARow);
        }
        std::printf("\n");
    }
}

} // namespace

// One test per variant, so that the runner spreads the arches over the
// processors; each prints its rows and its own worst figures.
class toothCutAccuracyOf : public ::testing::TestWithParam<variant> {};

TEST_P(toothCutAccuracyOf, automaticOutlinesOnTheSyntheticArches)
{
    const bool details = std::getenv("NUX_SEG_DETAIL") != nullptr;
    const variant& v = GetParam();
    double worstShare = 1, worst95 = 0, worstFloor = 0;
    int merged = 0, lost = 0, failed = 0;
    double worstIoU = 1, worstToothIoU = 1, worstWithin = 1, worstWithinNoisy = 1, worstGumShare = 0;
    std::size_t crossings = 0, zeroArea = 0, openRoot = 0;
    std::size_t crownCrossings = 0, rootCrossings = 0, plugCrossings = 0, gumCrossings = 0;
    int shortRoots = 0; // teeth whose root reaches less than 3 of its 5 mm beyond the crown
    std::printf("%-18s %-5s %-5s %-5s %8s %8s %6s %5s %9s %9s %9s %7s %7s %7s %8s %8s %7s\n", "variant", "jaw", "kind",
                "noise", "share", "worst", "merged", "lost", "margin95", "<=0.3mm", "floor95", "IoU", "minIoU", "gum%",
                "crossing", "zeroArea", "openRoot");
    // Built with a sanitizer, where the road on one arch takes minutes, each
    // variant is judged on two of its eight arches (a scan without noise,
    // upper, and a noisy model, lower) inside the test time limit.
    int index = 0;
    for (const auto kind : {fx::archKind::scan, fx::archKind::model})
        for (const double noise : {0.0, 0.03}) {
            fx::archParams p;
            p.seed = 11;
            p.kind = kind;
            p.targetTriangles = 100000;
            p.noise = noise;
            p.contactGap = v.contactGap;
            p.variant.crowding = v.crowding;
            p.variant.spacing = v.spacing;
            p.variant.malocclusion = v.malocclusion;
            p.variant.missing = v.missing;
            const fx::archGenerator gen(p);
            for (const auto which : {fx::jaw::upper, fx::jaw::lower}) {
                if (fx::sanitizerBuild && index++ % 7 != 0) continue;
                const jawCase c = makeCase(gen.arch(which));
                const roadResult r = runRoad(c);
                const figures f = measure(c, r.jawRecord);
                const pieceReports pr = checkPieces(r.jawRecord);
                for (unsigned int t : pr.teeth) shortRoots += rootReach(r.jawRecord, c.jaw, t) > 3.0f ? 0 : 1;
                const std::vector<double> gum = gumShares(c, r.jawRecord);
                const double worstGum = gum.empty() ? 0 : *std::max_element(gum.begin(), gum.end());
                std::printf("%-18s %-5s %-5s %-5.2f %8.4f %8.4f %6d %5d %9.3f %9.3f %9.3f %7.4f %7.4f %6.1f%% %8zu %8zu %7zu"
                            " %6.1fs%s\n",
                            v.name, which == fx::jaw::upper ? "upper" : "lower",
                            kind == fx::archKind::scan ? "scan" : "model", noise, f.areaShare, f.worstToothShare,
                            f.mergedTeeth, f.lostTeeth, f.margin95, f.marginWithin03, f.marginFloor95, f.archIoU,
                            f.worstToothIoU, 100 * worstGum, pr.crossingPairs(), pr.zeroAreaFaces(), pr.openRootEdges(),
                            r.outlineSeconds + r.cutSeconds,
                            r.result == gwCutToothAcceptPolyline::CUT_OK               ? ""
                            : r.result == gwCutToothAcceptPolyline::CUT_TOOTH_FAILED ? "  (a tooth cut failed)"
                                                                                      : "  (gum filling failed)");
                if (details) detail(c, r, f);
                worstShare = std::min(worstShare, f.areaShare);
                worst95 = std::max(worst95, f.margin95);
                worstFloor = std::max(worstFloor, f.marginFloor95);
                merged += f.mergedTeeth;
                worstIoU = std::min(worstIoU, f.archIoU);
                worstToothIoU = std::min(worstToothIoU, f.worstToothIoU);
                double& within = noise > 0 ? worstWithinNoisy : worstWithin;
                within = std::min(within, f.marginWithin03);
                crossings += pr.crossingPairs();
                crownCrossings += pieceReports::crossingPairsOf(pr.crowns);
                rootCrossings += pieceReports::crossingPairsOf(pr.roots);
                plugCrossings += pieceReports::crossingPairsOf(pr.plugs);
                gumCrossings += pr.gingiva.crossingPairs;
                zeroArea += pr.zeroAreaFaces();
                openRoot += pr.openRootEdges();
                worstGumShare = std::max(worstGumShare, worstGum);
                lost += f.lostTeeth;
                failed += r.result == gwCutToothAcceptPolyline::CUT_OK ? 0 : 1;
            }
        }
    std::printf("%s: worst arch share %.4f (goal >= 0.97), worst 95th percentile margin %.3f mm (goal <= 0.3), "
                "floor %.3f mm, merged %d, lost %d, failed cuts %d\n",
                v.name, worstShare, worst95, worstFloor, merged, lost, failed);
    std::printf("%s: arch IoU %.4f (goal >= 0.97), tooth IoU %.4f (goal >= 0.95), margin within 0.3 mm %.3f "
                "(goal 0.95), with noise %.3f (goal 0.90), worst gum share %.3f (goal <= 0.05), crossing pairs %zu, "
                "zero-area faces %zu, open root edges %zu (goals 0)\n",
                v.name, worstIoU, worstToothIoU, worstWithin, worstWithinNoisy, worstGumShare, crossings, zeroArea,
                openRoot);
    std::printf("%s: crossing pairs in the crowns %zu, the teeth with their roots %zu, the plugs %zu, the gingiva %zu; "
                "roots shorter than 3 mm %d\n",
                v.name, crownCrossings, rootCrossings, plugCrossings, gumCrossings, shortRoots);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(merged, 0);
    EXPECT_EQ(zeroArea, 0u);
    EXPECT_EQ(openRoot, 0u);
    EXPECT_EQ(shortRoots, 0);
    EXPECT_GE(worstIoU, std::min(archIoUGoal, v.held.archIoU));
    EXPECT_GE(worstToothIoU, std::min(toothIoUGoal, v.held.toothIoU));
    EXPECT_GE(worstWithin, std::min(within03Goal, v.held.within03));
    EXPECT_GE(worstWithinNoisy, within03NoisyGoal);
    EXPECT_LE(worstGumShare, std::max(gumShareGoal, v.held.gumShare));
    EXPECT_LE(crossings, v.held.crossingPairs);
    EXPECT_LE(crownCrossings, v.held.crownCrossingPairs);
    EXPECT_LE(rootCrossings, v.held.rootCrossingPairs);
    EXPECT_LE(plugCrossings, v.held.plugCrossingPairs);
    EXPECT_EQ(gumCrossings, 0u);
}

INSTANTIATE_TEST_SUITE_P(variants, toothCutAccuracyOf,
                         ::testing::Values(variant{"ideal", false, false, false, {}, 0.08, {0.937, 0.872, 0.925, 0.05, 0}},
                                           variant{"crowding", true, false, false, {}, 0.08, {0.953, 0.891, 0.896, 0.05, 0}},
                                           variant{"tight contacts", false, false, false, {}, 0.02, {0.949, 0.862, 0.925, 0.05, 0}},
                                           variant{"missing 36 46 12", false, true, false, {36, 46, 12}, 0.08, {0.959, 0.862, 0.950, 0.052, 0}},
                                           variant{"malocclusion", false, false, true, {}, 0.08, {0.97, 0.913, 0.945, 0.05, 0}}),
                         [](const ::testing::TestParamInfo<variant>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

TEST(toothCutAccuracy, timeOfA200kTriangleArch)
{
    fx::archParams p;
    p.seed = 12;
    p.kind = fx::archKind::scan;
    p.targetTriangles = 200000;
    const jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::lower));
    const roadResult r = runRoad(c);
    const figures f = measure(c, r.jawRecord);
    const pieceReports pr = checkPieces(r.jawRecord);
    std::printf("200k arch (%u triangles): first outlines %.2f s, network and cut %.2f s, total %.2f s (goal < 5 s); "
                "share %.4f, margin95 %.3f mm, within 0.3 mm %.3f; crossing pairs %zu, zero-area faces %zu, open "
                "root edges %zu; crossing pairs in the teeth with their roots %zu, the plugs %zu\n",
                c.mesh.getEditMesh()->fn(), r.outlineSeconds, r.cutSeconds, r.outlineSeconds + r.cutSeconds,
                f.areaShare, f.margin95, f.marginWithin03, pr.crossingPairs(), pr.zeroAreaFaces(), pr.openRootEdges(),
                pieceReports::crossingPairsOf(pr.roots), pieceReports::crossingPairsOf(pr.plugs));
    EXPECT_EQ(r.result, gwCutToothAcceptPolyline::CUT_OK);
    EXPECT_EQ(pr.zeroAreaFaces(), 0u);
    EXPECT_EQ(pr.openRootEdges(), 0u);
    EXPECT_EQ(pr.crossingPairs(), 0u);
    EXPECT_EQ(pr.gingiva.crossingPairs, 0u);
    // Every tooth with its root one closed, manifold, oriented surface that
    // crosses nothing.
    for (const auto& root : pr.roots)
        EXPECT_TRUE(root.sound() && root.components == 1) << root;
    for (unsigned int t : pr.teeth)
        EXPECT_GT(rootReach(r.jawRecord, c.jaw, t), 3.0f) << t;
}


// Where teeth touch, a crown cut from a dense scan keeps strips of its wall
// with narrow slits between them reaching far up; the tooth with its root
// must still close them without crossing itself (on this arch at 100k
// triangles the crowns have no such slits).
TEST(toothCutAccuracy, tightContactsOnADenseArchGiveSoundRoots)
{
    fx::archParams p;
    p.seed = 11;
    p.kind = fx::archKind::scan;
    p.targetTriangles = 200000;
    p.contactGap = 0.02;
    const jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::lower));
    const roadResult r = runRoad(c);
    ASSERT_EQ(r.result, gwCutToothAcceptPolyline::CUT_OK);
    const pieceReports pr = checkPieces(r.jawRecord);
    ASSERT_FALSE(pr.teeth.empty());
    for (std::size_t k = 0; k < pr.teeth.size(); ++k) {
        EXPECT_TRUE(pr.roots[k].sound() && pr.roots[k].components == 1) << pr.teeth[k] << ": " << pr.roots[k];
        EXPECT_EQ(pr.plugs[k].crossingPairs, 0u) << pr.teeth[k];
        EXPECT_GT(rootReach(r.jawRecord, c.jaw, pr.teeth[k]), 3.0f) << pr.teeth[k];
    }
    EXPECT_EQ(pr.gingiva.crossingPairs, 0u);
}

// On dense upper scans a gum hole runs out into narrow slits where teeth
// touch, and a plug's border zigzags across it there: settling the stitched
// border onto the arch must not fold the slit's two sides into each other
// (the gingiva by tooth 24 on the ideal arch), and the plug over such a
// border (tooth 26 on the tight arch) must be untangled where no view of
// its folds is simple.
TEST(toothCutAccuracy, denseUpperScansKeepNoCrossingsInTheGumAndPlugs)
{
    struct row {
        const char* name;
        double contactGap;
    };
    for (const row& a : {row{"ideal", 0.08}, row{"tight contacts", 0.02}}) {
        SCOPED_TRACE(a.name);
        fx::archParams p;
        p.seed = 11;
        p.kind = fx::archKind::scan;
        p.targetTriangles = 200000;
        p.contactGap = a.contactGap;
        const jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::upper));
        const roadResult r = runRoad(c);
        ASSERT_EQ(r.result, gwCutToothAcceptPolyline::CUT_OK);
        const pieceReports pr = checkPieces(r.jawRecord);
        EXPECT_EQ(pr.zeroAreaFaces(), 0u);
        EXPECT_EQ(pr.gingiva.crossingPairs, 0u);
        EXPECT_TRUE(pr.gingiva.manifold() && pr.gingiva.misorientedEdges == 0) << pr.gingiva;
        for (const auto& plug : pr.plugs)
            EXPECT_TRUE(plug.soundSheet() && plug.borderLoops == 1) << plug;
        for (const auto& crown : pr.crowns)
            EXPECT_TRUE(crown.soundSheet()) << crown;
    }
}
