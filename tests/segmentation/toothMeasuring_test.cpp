#include "segmentation/toothMeasuring.h"

#include "segmentation/toothDimensionDescriptor.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "testing/archGenerator.h"
#include "tests/segmentation/testShapes.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace segtest;

namespace {

constexpr float deg = float(std::numbers::pi / 180.0);

struct shapeCase {
    const char* name;
    editMeshNode mesh;
    int jaw;
    matrix4f frame;
    float height, width; // expected on both sides
};

} // namespace

// Sizes along the frame's up (height) and mesio-distal (width) axes, for
// upright and turned shapes, in both jaws.
TEST(toothMeasuring, measuresHeightAndWidthOfKnownShapes)
{
    const matrix4f turned = matrix4f::rotation(point3f{0.3f, 1.0f, 0.2f}.normalized(), 35.0f * deg);
    shapeCase cases[] = {
        {"upright box", box({3.5f, 5.0f, 4.0f}), 0, matrix4f::identity(), 10.0f, 8.0f},
        {"lower jaw box", box({3.5f, 5.0f, 4.0f}, matrix4f::identity(), {20, -7, 3}), 1, matrix4f::identity(), 10.0f,
         8.0f},
        {"turned box", box({3.0f, 4.5f, 3.5f}, turned, {-12, 3, 30}), 0, turned, 9.0f, 7.0f},
        {"ellipsoid", ellipsoid({3.0f, 4.0f, 5.0f}, turned, {4, 5, 6}), 0, turned, 8.0f, 10.0f},
    };
    for (shapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        toothDimensionDescriptor d;
        ASSERT_TRUE(computeToothDimensions(c.jaw, c.mesh, c.frame, d));
        EXPECT_TRUE(d.isValid());
        const point3f A = c.jaw == 0 ? point3f{0, 1, 0} : point3f{0, -1, 0};
        for (const auto* side : {&d.vestibular, &d.lingual}) {
            EXPECT_NEAR(side->Height, c.height, 0.05f);
            EXPECT_NEAR(side->Width, c.width, 0.05f);
            // The bounding planes face the frame's axes.
            EXPECT_LT(angleDegrees(side->UpperPos.normal, c.frame.transformVector(A)), 0.01);
            EXPECT_LT(angleDegrees(side->UpperNeg.normal, -c.frame.transformVector(A)), 0.01);
        }
    }
}

TEST(toothMeasuring, aMissedRayLeavesTheSideResetAndFails)
{
    // Two blocks apart along z: the ray through the box centre passes between.
    editMeshNode two = box({2, 2, 2}, matrix4f::identity(), {0, 0, -4});
    const editMeshNode other = box({2, 2, 2}, matrix4f::identity(), {0, 0, 4});
    auto& m = *two.getEditMesh();
    const NUX::ulong32 base = m.vn();
    for (NUX::ulong32 v = 0; v < other.vn(); ++v)
        m.addVertex(other.vPos(v));
    const auto& o = *other.getEditMesh();
    for (NUX::ulong32 f = 0; f < o.fn(); ++f)
        m.addQuadFace(base + o.F2V(f, 0), base + o.F2V(f, 1), base + o.F2V(f, 2), base + o.F2V(f, 3));
    toothDimensionDescriptor d;
    d.vestibular.Height = 3.0f;
    EXPECT_FALSE(computeToothDimensions(0, two, matrix4f::identity(), d));
    EXPECT_EQ(d.vestibular, toothDimensionDescriptor::dimensionType());
    EXPECT_EQ(d.lingual, toothDimensionDescriptor::dimensionType());

    toothDimensionDescriptor empty;
    EXPECT_FALSE(computeToothDimensions(0, editMeshNode(), matrix4f::identity(), empty));
}

TEST(toothMeasuring, jawDimensionsMeasureOnlyTeethWithMeshes)
{
    toothSegmentationDescriptor record;
    record.teeth[3] = box({3, 4, 3.5f});
    record.teeth[12] = ellipsoid({3, 4, 5}, matrix4f::identity(), {30, 0, 0}, 48, 64);
    record.dimensions[5].lingual.Height = 2.0f; // stale value of a tooth without mesh
    computeJawDimensions(record, 0);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.dimensions[i].isValid(), i == 3 || i == 12);
        if (i != 3 && i != 12) {
            EXPECT_EQ(record.dimensions[i], toothDimensionDescriptor());
        }
    }
    EXPECT_NEAR(record.dimensions[3].vestibular.Height, 8.0f, 0.05f);
}

TEST(toothMeasuring, normalFitFindsTheLongAxis)
{
    for (float tilt : {0.0f, 12.0f, -25.0f}) {
        SCOPED_TRACE(tilt);
        const matrix4f R = matrix4f::rotation(point3f{0.6f, 0.0f, 0.8f}, tilt * deg);
        const point3f axis = R.transformVector({0, 1, 0});
        for (int jaw : {0, 1}) {
            editMeshNode crown = cylinder(3.0f, 5.0f, R, {10, 2, -4});
            point3f n;
            const matrix4f M = computeNormalFitRotation(jaw, crown, n);
            const point3f r = jaw == 0 ? point3f{0, -1, 0} : point3f{0, 1, 0};
            EXPECT_LT(std::min(angleDegrees(n, axis), angleDegrees(n, -axis)), 2.0);
            EXPECT_LT(n.distance(r), (-n).distance(r) + 1e-6f); // the sign nearer the reference
            EXPECT_LT(angleDegrees(M.transformVector(r), n), 0.01);
        }
    }
}

TEST(toothMeasuring, outwardFacingTurnsXAwayFromTheOrigin)
{
    point3f n;
    const matrix4f M = computeOutwardFacingRotation({1, 3, 5}, {-1, -2, 5}, n);
    EXPECT_NEAR(n.z, 1.0f, 1e-6f);
    const point3f x = M.transformVector({1, 0, 0});
    EXPECT_NEAR(x.x, 0.0f, 1e-6f);
    EXPECT_NEAR(x.y, 0.0f, 1e-6f);
    EXPECT_NEAR(x.z, 1.0f, 1e-6f);
    // On the patient's left side of an arch the outward normal points left.
    computeOutwardFacingRotation({20, 0, 0}, {19, 0, 5}, n);
    EXPECT_GT(n.x, 0.9f);
}

// On the synthetic arches (seed 7, 60000 triangles per arch, sampling step
// about 1 mm), each crown measured in its true frame. The measure is taken on
// the sections through the crown's box centre: the width there is not the
// crown's largest width, and the height on the central bucco-lingual section
// misses the cusp tips of molars. What the fixture gives (its mesh passes
// within about one sampling step of the ideal crown) and what the sections
// measure keep the results within 1.0 mm of the true width (0.94 mm at most)
// and between 1.6 mm below and 0.05 mm above the true height (canines and
// molars lose up to 1.56 mm). Frames: the outward-facing estimate from the true contact
// points lies within 3 degrees of the generator's buccal axis (2.7 at most: the
// contact points sit where the neighbours meet, so their chord is not square
// to the crown's own axis; the estimate itself is checked against its ideal
// value in the slow test); the
// normal-fit long axis within 15 degrees for incisors, canines and premolars
// (13.5 at most). Molars are left out of the normal fit: their broad occlusal
// surfaces tilt the fitted plane by 27 to 45 degrees.
TEST(toothMeasuring, fixtureCrownsAgreeWithTheirGroundTruth)
{
    using namespace NUX::fixtures;
    archParams params;
    params.seed = 7;
    params.targetTriangles = 60000;
    const archPair arches = generateArches(params);
    // The fixture's world is z up; the jaw frame here is y up.
    auto yUp = [](const vec3& v) { return point3f{float(v.x), float(v.z), float(-v.y)}; };
    for (const archFixture* arch : {&arches.upper, &arches.lower}) {
        const int jawIndex = arch == &arches.upper ? 0 : 1;
        // The jaw frame's origin lies inside the arch.
        vec3 centre;
        for (const toothTruth& t : arch->teeth)
            centre += t.centre / double(arch->teeth.size());
        for (const toothTruth& t : arch->teeth) {
            SCOPED_TRACE(t.fdi);
            editMeshNode crown;
            auto& m = *crown.getEditMesh();
            std::vector<NUX::ulong32> map(arch->mesh.vertices.size(), 0xFFFFFFFFu);
            for (std::size_t f = 0; f < arch->mesh.faces.size(); ++f) {
                if (arch->mesh.labels[f] != t.fdi)
                    continue;
                NUX::ulong32 v[3];
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t i = arch->mesh.faces[f][k];
                    if (map[i] == 0xFFFFFFFFu)
                        map[i] = m.addVertex(yUp(arch->mesh.vertex(i) - centre));
                    v[k] = map[i];
                }
                m.addTriFace(v[0], v[1], v[2]);
            }
            ASSERT_GT(m.fn(), 0u);
            // Frame rows: x vestibular to lingual, then the image of the jaw axis.
            const point3f lingual = -yUp(t.buccal);
            const point3f occlusal = yUp(t.occlusal);
            const point3f up = jawIndex == 0 ? -occlusal : occlusal;
            const point3f rows[3] = {lingual, up, lingual.cross(up)};
            matrix4f M = matrix4f::identity();
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    M(r, c) = rows[r][c];
            toothDimensionDescriptor d;
            ASSERT_TRUE(computeToothDimensions(jawIndex, crown, M, d));
            for (const auto* side : {&d.vestibular, &d.lingual}) {
                EXPECT_NEAR(side->Width, t.size.x, 1.0);
                EXPECT_LE(side->Height, t.size.z + 0.05);
                EXPECT_GE(side->Height, t.size.z - 1.6);
            }

            point3f facing;
            computeOutwardFacingRotation(yUp(t.mesialContact - centre), yUp(t.distalContact - centre), facing);
            point3f buccal = yUp(t.buccal);
            buccal.y = 0.0f;
            EXPECT_LT(angleDegrees(facing, buccal), 3.0);
            if (t.type != toothType::molar) {
                point3f axis;
                computeNormalFitRotation(jawIndex, crown, axis);
                EXPECT_LT(std::min(angleDegrees(axis, occlusal), angleDegrees(axis, -occlusal)), 15.0);
            }
        }
    }
}
