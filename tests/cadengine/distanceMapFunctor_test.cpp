#include "cadengine/distanceMapFunctor.h"

#include <gtest/gtest.h>

#include <cmath>

using NUX::CADENGINE::distanceMapFunctor;
using NUX::CADENGINE::getNearestLoopFunctor;
using NUX::MESH::EDITING::editMeshNode;
using P = NUX::MATH::point3<float>;
using loopList = std::vector<std::vector<std::uint32_t>>;

namespace {

// A mesh holding the given points as vertices (the loop functors only read positions).
editMeshNode pointsMesh(const std::vector<P>& pts)
{
    editMeshNode node;
    for (const P& p : pts) node.getEditMesh()->addVertex({p.x, p.y, p.z});
    return node;
}

std::vector<P> square(float x0, float size, int perSide)
{
    std::vector<P> out;
    const float s = size / float(perSide);
    for (int i = 0; i < perSide; ++i) out.push_back({x0 + s * float(i), 0, 0});
    for (int i = 0; i < perSide; ++i) out.push_back({x0 + size, s * float(i), 0});
    for (int i = 0; i < perSide; ++i) out.push_back({x0 + size - s * float(i), size, 0});
    for (int i = 0; i < perSide; ++i) out.push_back({x0, size - s * float(i), 0});
    return out;
}

} // namespace

TEST(distanceMapFunctor, mapsNearestWithinThresholdAndMarksTheRestUnmatched)
{
    const std::vector<P> from = {{0, 0, 0}, {5, 0, 0}, {1, 0, 0}, {10, 0, 0}};
    const std::vector<P> to = {{0.5f, 0, 0}, {0.1f, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    std::vector<std::uint32_t> idx = {7, 7, 7};
    std::vector<float> dist;
    EXPECT_EQ(distanceMapFunctor()(from, to, 1.0f, idx, dist), 2u);
    ASSERT_EQ(idx.size(), 4u);
    EXPECT_EQ(idx[0], 1u);                      // nearest, not first within reach
    EXPECT_EQ(idx[1], 4u);                      // no match: size of the target list
    EXPECT_EQ(idx[2], 2u);                      // first of two equally near points
    EXPECT_EQ(idx[3], 4u);
    EXPECT_FLOAT_EQ(dist[0], 0.01f);
    EXPECT_FLOAT_EQ(dist[1], 1.0f);             // unmatched: the threshold
    EXPECT_FLOAT_EQ(dist[2], 0.0f);
}

TEST(distanceMapFunctor, pointExactlyAtThresholdDoesNotMatchAndEmptyFromClears)
{
    std::vector<std::uint32_t> idx;
    std::vector<float> dist;
    EXPECT_EQ(distanceMapFunctor()({{0, 0, 0}}, {{2, 0, 0}}, 4.0f, idx, dist), 0u);
    EXPECT_EQ(idx[0], 1u);
    EXPECT_EQ(distanceMapFunctor()({}, {{2, 0, 0}}, 4.0f, idx, dist), 0u);
    EXPECT_TRUE(idx.empty());
    EXPECT_TRUE(dist.empty());
}

TEST(distanceMapFunctor, meshFormsReadTheListedVerticesInListOrder)
{
    const editMeshNode mesh = pointsMesh({{0, 0, 0}, {3, 0, 0}, {6, 0, 0}});
    std::vector<std::uint32_t> idx;
    std::vector<float> dist;
    EXPECT_EQ(distanceMapFunctor()({{6.1f, 0, 0}}, mesh, {2, 0}, 1.0f, idx, dist), 1u);
    EXPECT_EQ(idx[0], 0u); // position in the vertex list, not the vertex index
    EXPECT_EQ(distanceMapFunctor()(mesh, {1, 2}, {{6, 0, 0}}, 1.0f, idx, dist), 1u);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0}), idx);
}

class nearestLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<P> all;
        const std::vector<P> a = square(0, 4, 4), b = square(10, 4, 4), c = square(20, 4, 8);
        for (const auto* s : {&a, &b, &c}) {
            loopList::value_type loop;
            for (const P& p : *s) {
                loop.push_back(std::uint32_t(all.size()));
                all.push_back(p);
            }
            loops.push_back(loop);
        }
        mesh = pointsMesh(all);
    }
    editMeshNode mesh;
    loopList loops;
};

TEST_F(nearestLoop, shortFormPicksTheLoopWithMostCurvePointsNearIt)
{
    std::uint32_t matched = 99;
    const std::vector<P> curve = square(20.05f, 4, 16);
    EXPECT_EQ(getNearestLoopFunctor()(curve, mesh, loops, {0, 0, 0}, 0.25f, matched), 2u);
    EXPECT_EQ(matched, 32u);
    // Excluded: the best loop is never chosen.
    EXPECT_EQ(getNearestLoopFunctor()(curve, mesh, loops, {0, 0, 1}, 0.25f, matched), 0u);
    EXPECT_EQ(matched, 0u);
}

TEST_F(nearestLoop, shortFormTiesAndFarCurvesKeepTheFirstLoopNotExcluded)
{
    std::uint32_t matched = 99;
    EXPECT_EQ(getNearestLoopFunctor()({}, mesh, loops, {1, 0, 0}, 0.25f, matched), 1u);
    EXPECT_EQ(matched, 0u);
    matched = 99;
    EXPECT_EQ(getNearestLoopFunctor()(square(100, 4, 4), mesh, loops, {0, 0, 0}, 0.25f, matched), 0u);
    EXPECT_EQ(matched, 0u);
    matched = 99;
    EXPECT_EQ(getNearestLoopFunctor()(square(0, 4, 4), mesh, loops, {1, 1, 1}, 0.25f, matched), 3u);
    EXPECT_EQ(matched, 99u); // no choice: left unchanged
}

TEST_F(nearestLoop, longFormNeedsOneVertexNearAndReportsPlainDistances)
{
    std::uint32_t matched = 0;
    std::vector<std::uint32_t> idx = {5};
    std::vector<float> dist = {5.0f};
    // Far from every loop: nothing chosen, outputs untouched.
    EXPECT_EQ(getNearestLoopFunctor()(square(100, 4, 4), mesh, loops, {0, 0, 0}, 0.5f, matched, idx, dist), 3u);
    EXPECT_EQ(matched, 0u);
    EXPECT_EQ(idx, std::vector<std::uint32_t>{5});
    EXPECT_EQ(dist, std::vector<float>{5.0f});
    // Near the second loop only: the first (with a tie of 0 near points) is skipped.
    std::vector<P> curve = square(10, 4, 4);
    curve.push_back({50, 50, 0});
    for (P& p : curve) p.z += 0.3f;
    EXPECT_EQ(getNearestLoopFunctor()(curve, mesh, loops, {0, 0, 0}, 0.5f, matched, idx, dist), 1u);
    EXPECT_EQ(matched, 16u);
    ASSERT_EQ(idx.size(), curve.size());
    EXPECT_EQ(idx[3], 3u);
    EXPECT_NEAR(dist[3], 0.3f, 1e-5f);
    EXPECT_EQ(idx.back(), 16u);
    EXPECT_NEAR(dist.back(), 0.5f, 1e-6f); // unmatched read the plain distance
}

// A curve point off a loop's corner in all three directions counts when it
// is just within the distance, and not when just beyond, both ways.
TEST_F(nearestLoop, curvePointsJustWithinTheDistanceOffALoopCornerCount)
{
    struct row {
        float off;        // along each axis, from the second loop's corner (14, 4, 0)
        std::uint32_t choice, matched;
    };
    // sqrt(3) * 0.28 = 0.485 < 0.5 < sqrt(3) * 0.29 = 0.502
    for (const row& r : {row{0.28f, 1u, 1u}, row{0.29f, 0u, 0u}}) {
        SCOPED_TRACE(r.off);
        const std::vector<P> curve = {{14 + r.off, 4 + r.off, r.off}};
        std::uint32_t matched = 99;
        EXPECT_EQ(getNearestLoopFunctor()(curve, mesh, loops, {0, 0, 0}, 0.25f, matched), r.choice);
        EXPECT_EQ(matched, r.matched);
    }
}
