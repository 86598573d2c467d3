// The deformed gum over the moves a setup makes: every tooth of both arches
// of a synthetic patient, one tooth at a time, moved up to 4 mm and turned up
// to 30 degrees. The gum must stay on every crown's margin, moved or not, and
// come back to its shape when the tooth does.
#include "setup/gLumo.h"

#include "engine_types/mesh/editMeshNode.h"
#include "setup/setupDescriptor.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "tests/setup/gingivaJawFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

using NUX::ulong32;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using gingivaJawFixture::toPoint;

namespace {

// A move in the tooth's own frame (mesial, buccal, occlusal): a shift and a
// turn about one of the axes through the crown centre.
struct move {
    const char* name;
    float mesial, buccal, occlusal; // mm
    int axis;                       // 0 mesial, 1 buccal, 2 occlusal, -1 none
    float degrees;
};

const move moves[] = {
    {"1 mm buccal", 0, 1, 0, -1, 0},
    {"4 mm buccal", 0, 4, 0, -1, 0},
    {"4 mm lingual", 0, -4, 0, -1, 0},
    {"4 mm extrusion", 0, 0, 4, -1, 0},
    {"4 mm intrusion", 0, 0, -4, -1, 0},
    {"1 mm mesial", 1, 0, 0, -1, 0},
    {"1 mm distal", -1, 0, 0, -1, 0},
    {"10 deg about the long axis", 0, 0, 0, 2, 10},
    {"30 deg about the long axis", 0, 0, 0, 2, 30},
    {"-30 deg about the long axis", 0, 0, 0, 2, -30},
    {"30 deg buccal torque", 0, 0, 0, 0, 30},
    {"-30 deg lingual torque", 0, 0, 0, 0, -30},
    {"15 deg mesial tip", 0, 0, 0, 1, 15},
    {"3 mm buccal + 20 deg about the long axis", 0, 3, 0, 2, 20},
    {"2 mm lingual + 1 mm intrusion + -20 deg torque", 0, -2, -1, 0, -20},
    {"20 deg about the long axis", 0, 0, 0, 2, 20},
};

float pointTriangleDistance(const point3<float>& p, const point3<float>& a, const point3<float>& b,
                            const point3<float>& c)
{
    // Closest point on a triangle (Ericson's region test), in double.
    using v3 = NUX::fixtures::vec3;
    const v3 P{p.x, p.y, p.z}, A{a.x, a.y, a.z}, B{b.x, b.y, b.z}, C{c.x, c.y, c.z};
    const v3 ab = B - A, ac = C - A, ap = P - A;
    using NUX::fixtures::dot;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    v3 q;
    if (d1 <= 0 && d2 <= 0) {
        q = A;
    } else {
        const v3 bp = P - B;
        const double d3 = dot(ab, bp), d4 = dot(ac, bp);
        const v3 cp = P - C;
        const double d5 = dot(ab, cp), d6 = dot(ac, cp);
        const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3)
            q = B;
        else if (vc <= 0 && d1 >= 0 && d3 <= 0)
            q = A + ab * (d1 / (d1 - d3));
        else if (d6 >= 0 && d5 <= d6)
            q = C;
        else if (vb <= 0 && d2 >= 0 && d6 <= 0)
            q = A + ac * (d2 / (d2 - d6));
        else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
            q = B + (C - B) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        else {
            const double denom = 1.0 / (va + vb + vc);
            q = A + ab * (vb * denom) + ac * (vc * denom);
        }
    }
    return float(NUX::fixtures::length(P - q));
}

struct jawCase {
    NUX::fixtures::archFixture arch;
    setupDescriptor setup;
    std::vector<int> fdiAt;
    editMeshNode node;
    gLumo lumo;
    // Per position: the gum vertices on that crown's margin alone, found
    // independently of the deformation (they are the crown's own border
    // vertices), outside the contact zone next to a neighbouring crown.
    std::map<int, std::vector<ulong32>> margin;
};

std::unique_ptr<jawCase> makeJaw(NUX::fixtures::jaw which, int triangles)
{
    auto j = std::make_unique<jawCase>();
    NUX::fixtures::archParams params;
    params.seed = 5;
    params.kind = NUX::fixtures::archKind::scan;
    params.targetTriangles = triangles;
    j->arch = NUX::fixtures::archGenerator(params).arch(which);
    gingivaJawFixture::fillSetup(j->arch, j->setup, &j->fdiAt);
    j->lumo.deformed = &j->node;
    if (!j->lumo.init(&j->setup)) return nullptr;

    // Gum vertices at exactly the place of a crown vertex lie on its margin.
    std::map<std::array<float, 3>, std::vector<int>> crownsAt;
    for (int t = 0; t < 16; ++t) {
        const auto& crown = j->setup.segmentation.teeth[t];
        for (ulong32 v = 0; v < crown.vn(); ++v) {
            const auto& p = crown.vPos(v);
            crownsAt[{p.x, p.y, p.z}].push_back(t);
        }
    }
    for (ulong32 v = 0; v < j->node.vn(); ++v) {
        const auto& p = j->node.vPos(v);
        const auto found = crownsAt.find({p.x, p.y, p.z});
        if (found == crownsAt.end()) continue;
        if (found->second.size() != 1) continue;
        const int own = found->second.front();
        bool contact = false;
        for (int t = 0; t < 16 && !contact; ++t) {
            if (t == own) continue;
            const auto& crown = j->setup.segmentation.teeth[t];
            for (ulong32 c = 0; c < crown.vn() && !contact; ++c)
                contact = crown.vPos(c).distance(p) < gLumo::interdentalZone + 0.5f;
        }
        if (!contact) j->margin[own].push_back(v);
    }
    return j;
}

matrix4<float> moveMatrix(const NUX::fixtures::toothTruth& tooth, const move& mv)
{
    const point3<float> c = toPoint(tooth.centre);
    const point3<float> axes[3] = {toPoint(tooth.mesial), toPoint(tooth.buccal), toPoint(tooth.occlusal)};
    const point3<float> shift = axes[0] * mv.mesial + axes[1] * mv.buccal + axes[2] * mv.occlusal;
    const matrix4<float> turn = mv.axis < 0 ? matrix4<float>::identity()
                                            : matrix4<float>::rotation(axes[mv.axis], mv.degrees * float(M_PI) / 180.0f);
    return matrix4<float>::translation(-c) * turn * matrix4<float>::translation(c + shift);
}

// Largest distance of a crown's margin vertices from the crown placed by m.
float marginGap(const jawCase& j, int position, const matrix4<float>& m)
{
    const auto found = j.margin.find(position);
    if (found == j.margin.end()) return 0.0f;
    const auto& crown = j.setup.segmentation.teeth[position];
    float worst = 0.0f;
    for (const ulong32 v : found->second) {
        const point3<float> p = j.node.vPos(v);
        float best = FLT_MAX;
        for (ulong32 f = 0; f < crown.fn(); ++f) {
            const point3<float> a = m.transformPoint(crown.vPos(crown.fV(f, 0)));
            if (a.distance(p) > best + 2.0f) continue;
            best = std::min(best, pointTriangleDistance(p, a, m.transformPoint(crown.vPos(crown.fV(f, 1))),
                                                        m.transformPoint(crown.vPos(crown.fV(f, 2)))));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

// The gum's faces whose normal turned against the same face's at rest.
std::size_t turnedOver(const editMeshNode& gum, const std::vector<point3<float>>& rest)
{
    std::size_t turned = 0;
    for (ulong32 f = 0; f < gum.fn(); ++f) {
        const auto normal = [&](auto position) {
            const auto a = position(gum.fV(f, 0)), b = position(gum.fV(f, 1)), c = position(gum.fV(f, 2));
            const NUX::fixtures::vec3 u{double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
            const NUX::fixtures::vec3 w{double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
            return NUX::fixtures::cross(u, w);
        };
        const auto now = normal([&](ulong32 v) { return gum.vPos(v); });
        const auto before = normal([&](ulong32 v) { return rest[v]; });
        if (NUX::fixtures::dot(now, before) <= 0.0) ++turned;
    }
    return turned;
}

class gumMoves : public ::testing::TestWithParam<std::pair<NUX::fixtures::jaw, int>> {};

// The row of a fixture's bound table for one arch and density, or null.
template <class Bound, std::size_t N>
const Bound* boundFor(const Bound (&table)[N], NUX::fixtures::jaw which, int triangles)
{
    for (const auto& b : table)
        if (b.which == which && b.triangles == triangles) return &b;
    return nullptr;
}

std::vector<point3<float>> positionsOf(const editMeshNode& node)
{
    std::vector<point3<float>> p(node.vn());
    for (ulong32 v = 0; v < node.vn(); ++v) p[v] = node.vPos(v);
    return p;
}

} // namespace

TEST_P(gumMoves, theGumStaysOnItsCrownsForEveryToothAndMove)
{
    const auto [which, triangles] = GetParam();
    const auto j = makeJaw(which, triangles);
    ASSERT_NE(j, nullptr) << "precomputation failed";
    ASSERT_TRUE(j->lumo.isPrecomputed());
    ASSERT_GE(j->margin.size(), 12u);

    std::ostringstream failures;
    int failed = 0;
    float worst = 0.0f;
    for (const auto& tooth : j->arch.teeth) {
        const int t = gingivaJawFixture::positionOf(tooth.fdi);
        ASSERT_FALSE(j->lumo.handles(t).empty()) << tooth.fdi;
        for (const move& mv : moves) {
            const matrix4<float> m = moveMatrix(tooth, mv);
            j->lumo.setToothMatrix(t, m, false);
            ASSERT_TRUE(j->lumo.apply(false));

            const float moved = marginGap(*j, t, m);
            float neighbours = 0.0f;
            for (const int n : {t - 1, t + 1})
                if (n >= 0 && n < 16) neighbours = std::max(neighbours, marginGap(*j, n, matrix4<float>::identity()));
            worst = std::max({worst, moved, neighbours});
            if (moved > 0.02f || neighbours > 0.02f) {
                ++failed;
                failures << "tooth " << tooth.fdi << ", " << mv.name << ": margin " << moved
                         << " mm off its crown, " << neighbours << " mm off the neighbours'\n";
            }
            j->lumo.setToothMatrix(t, matrix4<float>::identity(), false);
        }
    }
    ASSERT_TRUE(j->lumo.apply(false));
    std::printf("gum margin: farthest %.4f mm off its crown over %zu teeth and %zu moves\n", worst,
                j->arch.teeth.size(), std::size(moves));
    EXPECT_EQ(failed, 0) << failures.str();
    // Back at rest the gum is where it started.
    const auto& gum = j->setup.segmentation.gingiva[0];
    for (ulong32 v = 0; v < j->node.vn(); ++v) ASSERT_LT(j->node.vPos(v).distance(gum.vPos(v)), 1e-4f) << v;
}

// How far the gum still folds under the moves, per fixture: the teeth (of
// 14) on which each move of `moves` turns a gum face over or makes faces
// cross, and the totals over every tooth and move. Where a move pushes a
// crown into its neighbour or deep into the gum, the strip pinched between
// the two cannot follow without crossing; these are the figures reached and
// any fold beyond them is a regression.
namespace {

struct foldBound {
    NUX::fixtures::jaw which;
    int triangles;
    int teeth[std::size(moves)];
    std::size_t turnedFaces;  // faces turned over, summed over every case
    std::size_t newCrossings; // crossing pairs beyond those at rest, summed
};

const foldBound foldBounds[] = {
    {NUX::fixtures::jaw::upper, 30000, {0, 4, 9, 5, 6, 2, 1, 0, 6, 6, 1, 1, 0, 3, 2, 1}, 34, 326},
    {NUX::fixtures::jaw::lower, 30000, {0, 5, 9, 4, 4, 3, 2, 0, 2, 4, 0, 0, 0, 8, 4, 1}, 6, 345},
    {NUX::fixtures::jaw::lower, 60000, {0, 9, 12, 6, 6, 5, 4, 0, 8, 10, 0, 1, 0, 11, 7, 3}, 0, 1223},
};

} // namespace

// The gum stays a surface: no face turned over, none crossing another (the
// exact check of the gum as written), on every tooth for every move but
// where the fixture's bound above still allows a fold.
TEST_P(gumMoves, theGumNeitherTurnsOverNorCrossesItself)
{
    const auto [which, triangles] = GetParam();
    const foldBound* bound = boundFor(foldBounds, which, triangles);
    ASSERT_NE(bound, nullptr);
    const auto j = makeJaw(which, triangles);
    ASSERT_NE(j, nullptr) << "precomputation failed";
    const std::vector<point3<float>> rest = positionsOf(j->node);
    // The gum as cut from the fixture may already touch itself where it
    // pinches between crowns (once rounded to float): the moves must add
    // nothing to that.
    const auto atRest = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*j->node.getEditMesh()));

    std::ostringstream failures;
    int folded[std::size(moves)] = {};
    std::size_t turnedFaces = 0, newCrossings = 0;
    for (const auto& tooth : j->arch.teeth) {
        const int t = gingivaJawFixture::positionOf(tooth.fdi);
        for (std::size_t k = 0; k < std::size(moves); ++k) {
            const move& mv = moves[k];
            j->lumo.setToothMatrix(t, moveMatrix(tooth, mv), false);
            ASSERT_TRUE(j->lumo.apply(false));
            const std::size_t turned = turnedOver(j->node, rest);
            const auto check = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*j->node.getEditMesh()));
            EXPECT_EQ(check.zeroAreaFaces, 0u) << "tooth " << tooth.fdi << ", " << mv.name;
            const std::size_t crossings =
                check.crossingPairs > atRest.crossingPairs ? check.crossingPairs - atRest.crossingPairs : 0;
            if (turned > 0 || crossings > 0) {
                ++folded[k];
                failures << "tooth " << tooth.fdi << ", " << mv.name << ": " << turned << " faces turned over, "
                         << check.crossingPairs << " crossing pairs (" << atRest.crossingPairs << " at rest)\n";
            }
            turnedFaces += turned;
            newCrossings += crossings;
            j->lumo.setToothMatrix(t, matrix4<float>::identity(), false);
        }
    }
    int foldedCases = 0;
    for (const int k : folded) foldedCases += k;
    std::printf("gum folds: %d of %zu cases, %zu faces turned over, %zu crossing pairs added\n", foldedCases,
                j->arch.teeth.size() * std::size(moves), turnedFaces, newCrossings);
    for (std::size_t k = 0; k < std::size(moves); ++k)
        EXPECT_LE(folded[k], bound->teeth[k]) << moves[k].name << " folds the gum on more teeth";
    EXPECT_LE(turnedFaces, bound->turnedFaces);
    EXPECT_LE(newCrossings, bound->newCrossings);
    if (HasFailure()) ADD_FAILURE() << failures.str();
}

INSTANTIATE_TEST_SUITE_P(bothArches, gumMoves,
                         ::testing::Values(std::make_pair(NUX::fixtures::jaw::upper, 30000),
                                           std::make_pair(NUX::fixtures::jaw::lower, 30000),
                                           std::make_pair(NUX::fixtures::jaw::lower, 60000)));

// The gum over the range a setup reaches, per tooth: shifts buccal, lingual,
// mesial and distal of 1 to 4 mm, turns of 10 to 30 degrees about the long
// axis, and both at once, on every tooth. The margin stays on its crown in
// every case; the faces turned over and the crossing pairs added, summed over
// every case and over the cases whose crown stays clear of its neighbours'
// crowns, stay within what the deformation reaches (any more is a
// regression).
namespace {

const move setupRange[] = {
    {"1 mm buccal", 0, 1, 0, -1, 0},
    {"2 mm buccal", 0, 2, 0, -1, 0},
    {"4 mm buccal", 0, 4, 0, -1, 0},
    {"4 mm lingual", 0, -4, 0, -1, 0},
    {"1 mm mesial", 1, 0, 0, -1, 0},
    {"2 mm mesial", 2, 0, 0, -1, 0},
    {"4 mm mesial", 4, 0, 0, -1, 0},
    {"1 mm distal", -1, 0, 0, -1, 0},
    {"2 mm distal", -2, 0, 0, -1, 0},
    {"4 mm distal", -4, 0, 0, -1, 0},
    {"10 deg about the long axis", 0, 0, 0, 2, 10},
    {"20 deg about the long axis", 0, 0, 0, 2, 20},
    {"30 deg about the long axis", 0, 0, 0, 2, 30},
    {"-30 deg about the long axis", 0, 0, 0, 2, -30},
    {"2 mm buccal + 20 deg", 0, 2, 0, 2, 20},
    {"4 mm buccal + 30 deg", 0, 4, 0, 2, 30},
    {"4 mm lingual + -30 deg", 0, -4, 0, 2, -30},
    {"1 mm mesial + 10 deg", 1, 0, 0, 2, 10},
};

// Summed over every case, and over the cases whose crown stays clear of
// its neighbours' (a crown pushed into its neighbour leaves the gum strip
// between their margins no room but to fold).
struct rangeBound {
    NUX::fixtures::jaw which;
    int triangles;
    std::size_t turnedFaces;
    std::size_t newCrossings;
    std::size_t turnedFacesClear;
    std::size_t newCrossingsClear;
};

const rangeBound rangeBounds[] = {
    {NUX::fixtures::jaw::upper, 30000, 827, 2036, 0, 69},
    {NUX::fixtures::jaw::lower, 30000, 910, 2245, 0, 261},
    {NUX::fixtures::jaw::lower, 60000, 2518, 5939, 30, 904},
};

// The face pairs of a crown placed by m that cross its neighbours' crowns
// as they stand (welded where the crowns touch, so a shared contact is no
// crossing).
std::size_t crownCrossings(const jawCase& j, int position, const matrix4<float>& m)
{
    const auto meshOf = [](const editMeshNode& crown, const matrix4<float>& placed) {
        NUX::fixtures::fixtureMesh f;
        for (ulong32 v = 0; v < crown.vn(); ++v) {
            const point3<float> p = placed.transformPoint(crown.vPos(v));
            f.vertices.push_back({p.x, p.y, p.z});
        }
        for (ulong32 i = 0; i < crown.fn(); ++i) f.faces.push_back({crown.fV(i, 0), crown.fV(i, 1), crown.fV(i, 2)});
        return f;
    };
    std::size_t count = 0;
    for (const int n : {position - 1, position + 1}) {
        if (n < 0 || n >= 16 || j.setup.segmentation.teeth[n].fn() == 0) continue;
        auto both = meshOf(j.setup.segmentation.teeth[position], m);
        both.append(meshOf(j.setup.segmentation.teeth[n], matrix4<float>::identity()));
        count += NUX::fixtures::crossingFacePairs(NUX::fixtures::weldCoincident(both));
    }
    return count;
}

} // namespace

TEST_P(gumMoves, theGumStaysOnItsCrownsAndFoldsNoMoreOverTheSetupRange)
{
    const auto [which, triangles] = GetParam();
    const rangeBound* bound = boundFor(rangeBounds, which, triangles);
    ASSERT_NE(bound, nullptr);
    const auto j = makeJaw(which, triangles);
    ASSERT_NE(j, nullptr) << "precomputation failed";
    const std::vector<point3<float>> rest = positionsOf(j->node);
    const auto atRest = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*j->node.getEditMesh()));

    std::ostringstream failures;
    std::size_t turnedFaces = 0, newCrossings = 0, folded = 0;
    std::size_t turnedClear = 0, crossingsClear = 0, clear = 0;
    float worstGap = 0.0f;
    for (const auto& tooth : j->arch.teeth) {
        const int t = gingivaJawFixture::positionOf(tooth.fdi);
        const std::size_t crownsAtRest = crownCrossings(*j, t, matrix4<float>::identity());
        for (const move& mv : setupRange) {
            const matrix4<float> m = moveMatrix(tooth, mv);
            const bool crownsClear = crownCrossings(*j, t, m) <= crownsAtRest;
            j->lumo.setToothMatrix(t, m, false);
            ASSERT_TRUE(j->lumo.apply(false));
            float gap = marginGap(*j, t, m);
            for (const int n : {t - 1, t + 1})
                if (n >= 0 && n < 16) gap = std::max(gap, marginGap(*j, n, matrix4<float>::identity()));
            worstGap = std::max(worstGap, gap);
            const std::size_t turned = turnedOver(j->node, rest);
            const auto check = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*j->node.getEditMesh()));
            EXPECT_EQ(check.zeroAreaFaces, 0u) << "tooth " << tooth.fdi << ", " << mv.name;
            const std::size_t crossings =
                check.crossingPairs > atRest.crossingPairs ? check.crossingPairs - atRest.crossingPairs : 0;
            if (turned > 0 || crossings > 0) ++folded;
            if (gap > 0.02f)
                failures << "tooth " << tooth.fdi << ", " << mv.name << ": margin " << gap << " mm off its crown\n";
            turnedFaces += turned;
            newCrossings += crossings;
            if (crownsClear) {
                ++clear;
                turnedClear += turned;
                crossingsClear += crossings;
            }
            j->lumo.setToothMatrix(t, matrix4<float>::identity(), false);
        }
    }
    std::printf("gum over the setup range: %zu of %zu cases fold, %zu faces turned over, %zu crossing pairs "
                "added; in the %zu cases whose crown stays clear of its neighbours %zu turned over, %zu crossing "
                "pairs added; margin farthest %.4f mm off its crown\n",
                folded, j->arch.teeth.size() * std::size(setupRange), turnedFaces, newCrossings, clear, turnedClear,
                crossingsClear, worstGap);
    EXPECT_LE(worstGap, 0.02f) << failures.str();
    EXPECT_LE(turnedFaces, bound->turnedFaces);
    EXPECT_LE(newCrossings, bound->newCrossings);
    EXPECT_LE(turnedClear, bound->turnedFacesClear);
    EXPECT_LE(crossingsClear, bound->newCrossingsClear);
}
