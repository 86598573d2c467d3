/*
 * Checks mesh smoothing and decimation on shapes whose right answer is known beforehand: spheres
 * of radius 1 around the origin and a flat grid. Each test disturbs or reduces such a shape, runs
 * the algorithm and measures what is left of the error. radialError compares the radii with 1 and
 * so notices shrinking, while roughness compares them with their own mean and sees only the noise.
 * Broken or empty input has to be refused with false.
 */
#include "engine_types/mesh/algo/decimation.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "engine_types/mesh/algo/smoothing.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace NUX::MESH::ALGO;
using namespace algoFixtures;

namespace {

// A sphere whose vertices were pushed off the surface at random.
editMesh noisySphere(float amount)
{
    editMesh s = icosphere(3);
    // The fixed seed repeats the same noise in every run, which the thresholds in the tests depend
    // on.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-amount, amount);
    for (ulong32 v = 0; v < s.vn(); ++v) s.vPos(v) = s.vPos(v) * (1.0f + u(rng));
    return s;
}

float radialError(const editMesh& m)
{
    float worst = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) worst = std::max(worst, std::abs(m.vPos(v).length() - 1.0f));
    return worst;
}

// Spread of the radii around their mean: the noise, whatever the size.
float roughness(const editMesh& m)
{
    // A sphere shrunk evenly to radius 0.9 has mean 0.9 and roughness 0, although its radialError
    // is 0.1.
    float mean = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) mean += m.vPos(v).length() / float(m.vn());
    float worst = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) worst = std::max(worst, std::abs(m.vPos(v).length() - mean));
    return worst;
}

} // namespace

TEST(smoothing, laplacianAndTaubinRemoveNoiseBordersStay)
{
    editMesh s = noisySphere(0.05f);
    const float before = roughness(s);
    ASSERT_TRUE(SMOOTHING::computeTaubinSmooth(s, 10, 0.5f, -0.53f));
    EXPECT_LT(roughness(s), 0.75f * before);
    EXPECT_LT(radialError(s), 0.05f); // smoother without shrinking the sphere away
    // The negative step has to outweigh the positive one to undo its shrinking: -0.53 does so
    // against 0.5, -0.4 does not and is refused.
    EXPECT_FALSE(SMOOTHING::computeTaubinSmooth(s, 1, 0.5f, -0.4f));

    editMesh g = grid(6);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    // Only z is disturbed, so x and y stay whole grid coordinates and the border can be found by
    // exact comparison with 0 and 6.
    for (ulong32 v = 0; v < g.vn(); ++v) g.vPos(v).z = u(rng);
    const editMesh before2 = g;
    ASSERT_TRUE(SMOOTHING::computeLaplacianSmooth(g, 5, false));
    float bumpBefore = 0, bumpAfter = 0;
    for (ulong32 v = 0; v < g.vn(); ++v) {
        const bool border = g.vPos(v).x == 0 || g.vPos(v).x == 6 || g.vPos(v).y == 0 || g.vPos(v).y == 6;
        if (border) {
            EXPECT_EQ(g.vPos(v), before2.vPos(v));
        } else {
            bumpBefore += std::abs(before2.vPos(v).z);
            bumpAfter += std::abs(g.vPos(v).z);
        }
    }
    EXPECT_LT(bumpAfter, 0.5f * bumpBefore);

    // Only selected vertices move when asked.
    editMesh h = before2;
    // This must be an interior vertex: border vertices stay put, and the check that it moved would
    // fail.
    h.selectVert(8);
    ASSERT_TRUE(SMOOTHING::computeLaplacianSmooth(h, 3, true));
    for (ulong32 v = 0; v < h.vn(); ++v) {
        if (v == 8) continue;
        EXPECT_EQ(h.vPos(v), before2.vPos(v));
    }
    EXPECT_NE(h.vPos(8), before2.vPos(8));

    editMesh empty;
    EXPECT_FALSE(SMOOTHING::computeLaplacianSmooth(empty, 1, false));
}

TEST(smoothing, tangentialKeepsTheShape)
{
    editMesh s = icosphere(3);
    // Uneven spacing along the surface: slide vertices tangentially.
    for (ulong32 v = 0; v < s.vn(); ++v) {
        point3f p = s.vPos(v);
        p.x += 0.05f * p.y;
        // Scaling back to length 1 leaves only the slide: (0, 1, 0) becomes (0.05, 1, 0), then
        // about (0.05, 0.999, 0).
        s.vPos(v) = p.normalized();
    }
    ASSERT_TRUE(SMOOTHING::computeCurvatureTangentialSmooth(s, 5, false));
    EXPECT_LT(radialError(s), 0.01f);
}

TEST(decimation, reducesAndStaysCloseToTheSurface)
{
    const editMesh sphere = icosphere(4); // 5120 faces
    editMesh m = sphere;
    ASSERT_TRUE(REMESHING::decimate(m, 1000));
    EXPECT_LE(m.liveFn(), 1000u);
    EXPECT_GE(m.liveFn(), 900u);
    const auto a = audit(m);
    EXPECT_TRUE(a.isClosed() && a.isCleanManifold());
    const DISTANCE::meshDistance original(sphere);
    for (ulong32 v = 0; v < m.vn(); ++v) EXPECT_LT(original.distance(m.vPos(v)), 0.02f);

    std::vector<point3f> verts, outV;
    std::vector<ulong32> tris, outT;
    for (ulong32 v = 0; v < sphere.vn(); ++v) verts.push_back(sphere.vPos(v));
    for (ulong32 f = 0; f < sphere.fn(); ++f)
        for (ulong32 i = 0; i < 3; ++i) tris.push_back(sphere.F2V(f, i));
    verts.push_back({9, 9, 9}); // unused: dropped
    ASSERT_TRUE(REMESHING::qECollapse::decimate(verts, tris, 500, outV, outT));
    EXPECT_LE(outT.size() / 3, 500u);
    for (ulong32 i : outT) EXPECT_LT(i, outV.size());
    EXPECT_LT(outV.size(), verts.size());
    // The extra index breaks the list twice: its length is no longer a multiple of three, and
    // 99999 lies past the last vertex.
    tris.push_back(99999);
    EXPECT_FALSE(REMESHING::qECollapse::decimate(verts, tris, 500, outV, outT));
    // Both lists still held the previous result, so a refusal has to empty them.
    EXPECT_TRUE(outV.empty() && outT.empty());

    editMesh empty;
    EXPECT_FALSE(REMESHING::decimate(empty, 10));
}
