#include "cadengine/distanceMapFunctor.h"
#include "cadengine/multipleBorderStitchingFunctor.h"
#include "tests/cadengine/cadTestMeshes.h"

#include "engine_types/mesh/algo/holeFilling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using cadTestMeshes::audit;
using cadTestMeshes::cutCentre;
using cadTestMeshes::disc;
using NUX::ulong32;
using NUX::CADENGINE::multipleBorderStitchingFunctor;
using NUX::CADENGINE::ray3f;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
namespace HF = NUX::MESH::ALGO::HOLEFILLING;
using P = NUX::MATH::point3<float>;

namespace {

std::vector<std::vector<ulong32>> borderLoops(editMeshNode& node)
{
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(node, loops);
    return loops;
}

const std::vector<ulong32>& shortest(const std::vector<std::vector<ulong32>>& loops)
{
    return *std::min_element(loops.begin(), loops.end(),
                             [](const auto& a, const auto& b) { return a.size() < b.size(); });
}

ray3f rayAt(P origin)
{
    ray3f r;
    r.origin = origin;
    return r;
}

// Largest distance of a vertex created by the fill from z = height(x, y).
float patchDeviation(const editMesh& m, ulong32 firstNewVertex, float (*height)(float, float))
{
    float worst = 0;
    for (ulong32 v = firstNewVertex; v < m.vn(); ++v)
        worst = std::max(worst, std::abs(m.vPos(v).z - height(m.vPos(v).x, m.vPos(v).y)));
    return worst;
}

float flat(float, float) { return 0.0f; }
float dome(float x, float y) { return std::sqrt(144.0f - x * x - y * y) - 12.0f; }

} // namespace

TEST(guidedHoleFill, singleRayClosesTheHoleSmoothlyAndKeepsItsBorder)
{
    struct row {
        float (*height)(float, float);
        float within;
    };
    // A hole of radius 2 on a sphere of radius 12 dips 0.17 below its rim.
    for (const row r : {row{flat, 1e-4f}, row{dome, 0.2f}}) {
        editMeshNode node = disc(14, r.height);
        cutCentre(node, 14);
        auto loop = shortest(borderLoops(node));
        ASSERT_EQ(loop.size(), 14u);
        std::vector<P> border;
        for (ulong32 v : loop) border.push_back(node.getEditMesh()->vPos(v));
        const ulong32 f0 = node.getEditMesh()->fn(), v0 = node.getEditMesh()->vn();

        editMeshNode out;
        std::vector<std::uint32_t> newFaces;
        EXPECT_EQ(multipleBorderStitchingFunctor().gumHoleFillingImpl(node, loop, {rayAt({0, 0, 5})}, out, newFaces,
                                                                      true),
                  HF::HOLE_FILLING_OK);
        const editMesh& m = *out.getEditMesh();
        const auto a = audit(out);
        EXPECT_EQ(a.borderLoops, 1u); // only the outer rim is left
        EXPECT_TRUE(a.isCleanManifold());
        EXPECT_LT(patchDeviation(m, v0, r.height), r.within);
        for (std::size_t k = 0; k < loop.size(); ++k) EXPECT_EQ(m.vPos(loop[k]).z, border[k].z);
        ASSERT_FALSE(newFaces.empty());
        EXPECT_EQ(newFaces.front(), f0 + 1); // the polygon's own index is not a new face
        EXPECT_EQ(newFaces.back(), m.fn() - 1);
        EXPECT_EQ(node.getEditMesh()->fn(), f0); // the input is untouched
    }
}

TEST(guidedHoleFill, refusesShortLoopsForeignLoopsAndAnEmptyCurve)
{
    editMeshNode node = disc(9);
    cutCentre(node, 9);
    auto loop = shortest(borderLoops(node));
    editMeshNode out;
    std::vector<std::uint32_t> faces;
    const multipleBorderStitchingFunctor fill;
    std::vector<std::uint32_t> one = {loop[0]};
    EXPECT_EQ(fill.gumHoleFillingImpl(node, one, {rayAt({0, 0, 0})}, out, faces, false), HF::HOLE_FILLING_NOT_MANIFOLD);
    EXPECT_EQ(fill.gumHoleFillingImpl(node, loop, {}, out, faces, false), HF::HOLE_FILLING_TRIANGULATION_FAILED);
    std::vector<std::uint32_t> inner = {0, 1, 2}; // interior vertices of the disc: no border loop
    editMeshNode whole = disc(9);
    EXPECT_EQ(fill.gumHoleFillingImpl(whole, inner, {rayAt({0, 0, 0})}, out, faces, false),
              HF::HOLE_FILLING_TRIANGULATION_FAILED);
    EXPECT_EQ(out.getEditMesh()->fn(), whole.getEditMesh()->fn());
    EXPECT_TRUE(faces.empty());
}

TEST(guidedHoleFill, referenceCurveHelpers)
{
    const multipleBorderStitchingFunctor f;
    std::vector<ray3f> refined;
    f.refineReferenceCurve({rayAt({0, 0, 0}), rayAt({10, 0, 0})}, 3.0f, refined);
    ASSERT_EQ(refined.size(), 5u); // open curve, halved until every gap is at most 3
    for (std::size_t i = 0; i + 1 < refined.size(); ++i)
        EXPECT_NEAR(refined[i + 1].origin.x - refined[i].origin.x, 2.5f, 1e-5f);
    f.refineReferenceCurve({rayAt({1, 2, 3})}, 0.1f, refined);
    EXPECT_EQ(refined.size(), 1u);

    P p{4, 0, 0};
    EXPECT_EQ(f.snapToClosest({rayAt({0, 0, 0}), rayAt({5, 0, 0}), rayAt({3, 0, 0})}, p), 1u);
    EXPECT_EQ(p.x, 5.0f);

    std::vector<P> close = {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.5f, 0}};
    EXPECT_EQ(f.relaxSnap({}, {}, 1.0f, close, 10), 1u); // nothing to spread: one pass
    std::vector<P> far = {{0, 0, 0}, {0, 0, 0}, {9, 0, 0}};
    f.relaxSnap({}, {}, 1.0f, far, 10);
    EXPECT_GT(far[1].x, 0.5f);
    EXPECT_LT(far[2].x, 9.0f);

    std::uint32_t last = 0, first = 0, count = 0;
    f.compute_vipp_vimm_numTri({0, 1, 2, 3, 4, 5}, {7, 1, 1, 1, 1, 7}, 1, last, first, count);
    EXPECT_EQ(last, 4u);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(count, 1u);
}

// Every other tooth is cut out of an arch along its labels (touching
// neighbours would share one hole): the outline finds its hole and the fill
// closes it; the arch ends with only its outer border open (scan) or closed
// (model), manifold and consistently oriented.
TEST(guidedHoleFill, closesEveryToothHoleOfCutArches)
{
    for (const auto kind : {NUX::fixtures::archKind::scan, NUX::fixtures::archKind::model}) {
        SCOPED_TRACE(int(kind));
        NUX::fixtures::archParams p;
        p.kind = kind;
        p.targetTriangles = 20000;
        const auto arch = NUX::fixtures::archGenerator(p).arch(NUX::fixtures::jaw::lower);
        std::vector<const NUX::fixtures::toothTruth*> cut;
        std::vector<int> fdi;
        const std::size_t openBorders = kind == NUX::fixtures::archKind::scan ? 1 : 0;
        for (std::size_t i = 0; i < arch.teeth.size(); i += 2) {
            // The coarse sampling can pinch a cut border at a vertex; such
            // teeth make no clean hole and are left in place.
            editMeshNode one = cadTestMeshes::cutTeeth(arch, {arch.teeth[i].fdi});
            const auto a = audit(one);
            if (a.nonManifoldVertices != 0 || a.borderLoops != openBorders + 1) continue;
            cut.push_back(&arch.teeth[i]);
            fdi.push_back(arch.teeth[i].fdi);
        }
        ASSERT_GE(cut.size(), 4u);
        editMeshNode gum = cadTestMeshes::cutTeeth(arch, fdi);
        ASSERT_EQ(borderLoops(gum).size(), cut.size() + openBorders);
        const float reach = float(3 * arch.gridStep);
        for (const auto* tooth : cut) {
            SCOPED_TRACE(tooth->fdi);
            std::vector<P> outline;
            P centre{0, 0, 0};
            for (const auto& q : tooth->margin) {
                outline.push_back({float(q.x), float(q.y), float(q.z)});
                centre = centre + outline.back() * (1.0f / float(tooth->margin.size()));
            }
            auto loops = borderLoops(gum);
            std::uint32_t matched = 0;
            const std::uint32_t k = NUX::CADENGINE::getNearestLoopFunctor()(
                outline, gum, loops, std::vector<unsigned char>(loops.size(), 0), reach * reach, matched);
            ASSERT_LT(k, loops.size());
            ASSERT_GT(matched, loops[k].size() / 2); // the hole of this tooth, not the outer border
            editMeshNode filled;
            std::vector<std::uint32_t> faces;
            ASSERT_EQ(multipleBorderStitchingFunctor().gumHoleFillingImpl(gum, loops[k], {rayAt(centre)}, filled,
                                                                          faces, true),
                      HF::HOLE_FILLING_OK);
            gum = filled;
        }
        const auto a = audit(gum);
        EXPECT_EQ(a.borderLoops, openBorders);
        EXPECT_TRUE(a.isCleanManifold());
    }
}
