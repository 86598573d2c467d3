#include "tests/segmentation/fixtureTeeth.h"
#include "tests/segmentation/testShapes.h"

#include "segmentation/facingRotation.h"
#include "testing/archGenerator.h"

#include <gtest/gtest.h>

using segtest::matrix4f;
using segtest::point3f;

TEST(facingRotation, turnsXOntoTheSegmentNormalTowardsTheOrigin)
{
    struct row {
        point3f p1, p2, expected;
    } rows[] = {
        {{-3, 0, 10}, {3, 0, 10}, {0, 0, -1}},  // symmetric in front of the origin
        {{3, 5, 10}, {-3, -2, 10}, {0, 0, -1}}, // heights do not matter
        {{20, 0, -4}, {20, 0, 4}, {-1, 0, 0}},  // on the left side
        {{-20, 1, 4}, {-20, 1, -4}, {1, 0, 0}}, // on the right side
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.p1.x << " " << r.p1.z);
        for (bool swapped : {false, true}) {
            point3f n;
            const matrix4f M =
                swapped ? computeFacingRotation(r.p2, r.p1, n) : computeFacingRotation(r.p1, r.p2, n);
            EXPECT_LT(n.distance(r.expected), 1e-5f);
            EXPECT_LT(M.transformVector({1, 0, 0}).distance(r.expected), 1e-5f);
            // A rotation about the vertical: y stays up.
            EXPECT_LT(M.transformVector({0, 1, 0}).distance({0, 1, 0}), 1e-5f);
        }
    }
    // Two points over one spot: the tooth faces the origin all the same.
    point3f n;
    computeFacingRotation({6, 1, 8}, {6, -4, 8}, n);
    EXPECT_LT(n.distance(point3f{-0.6f, 0, -0.8f}), 1e-5f);
    const matrix4f M = computeFacingRotation({0, 1, 0}, {0, 3, 0}, n);
    EXPECT_EQ(n, (point3f{1, 0, 0}));
    EXPECT_LT(M.transformVector({1, 0, 0}).distance({1, 0, 0}), 1e-6f);
}

// Every tooth of a synthetic arch, its frame origin inside the horseshoe,
// faces lingually: +X turns onto the side opposite its buccal axis.
TEST(facingRotation, everyToothOfAFixtureArchFacesTheArchInside)
{
    using namespace NUX::fixtures;
    archParams params;
    params.seed = 5;
    params.targetTriangles = 8000;
    params.variant.malocclusion = false;
    for (jaw which : {jaw::lower, jaw::upper}) {
        const archFixture arch = archGenerator(params).arch(which);
        ASSERT_GE(arch.teeth.size(), 14u);
        // The jaw frame's origin: the mean of the crown centres.
        point3f centre{0, 0, 0};
        for (const toothTruth& t : arch.teeth)
            centre = centre + segtest::yUp(t.centre);
        centre = centre / float(arch.teeth.size());
        for (const toothTruth& t : arch.teeth) {
            SCOPED_TRACE(t.fdi);
            point3f n;
            const matrix4f M = computeFacingRotation(segtest::yUp(t.mesialContact) - centre,
                                                     segtest::yUp(t.distalContact) - centre, n);
            point3f lingual = -segtest::yUp(t.buccal);
            lingual.y = 0;
            lingual = lingual.normalized();
            EXPECT_LT(segtest::angleDegrees(n, lingual), 25.0);
            EXPECT_LT(M.transformVector({1, 0, 0}).distance(n), 1e-5f);
            // Towards the origin, away from the arch's outside.
            const point3f mid =
                (segtest::yUp(t.mesialContact) + segtest::yUp(t.distalContact)) * 0.5f - centre;
            EXPECT_LT(n.dot(point3f{mid.x, 0, mid.z}), 0.0f);
        }
    }
}
