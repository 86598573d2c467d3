#include "analysis/occlusionModels.h"

#include "tests/segmentation/testShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;

matrix4f moved(float x, float y, float z)
{
    matrix4f m(true);
    m.setTranslate(point3f(x, y, z));
    return m;
}

} // namespace

// A fixture bite: two upper teeth side by side, touching, 1 mm above the
// lower arch's base model. Each upper tooth measures the lower arch (1 mm at
// its facing vertices), never its touching neighbour; the lower base model
// measures the teeth.
TEST(occlusionModels, archesMeasureEachOtherAndNeverThemselves)
{
    auto tooth = segtest::box({2.0f, 2.0f, 1.0f});
    auto base = segtest::box({10.0f, 10.0f, 1.0f});
    NUX::MESH::ALGO::MEASUREMENT::volumeDistance d(2, 2.5f);

    occlusion::archModels upper;
    upper.teeth[3] = {&tooth, moved(-2.0f, 0.0f, 2.0f)}; // bottom at z = 1
    upper.teeth[4] = {&tooth, moved(2.0f, 0.0f, 2.0f)};  // touches tooth 3 at x = 0
    // The lower arch shows a stage: no base model, one stage model whose top is at z = 0.
    occlusion::archModels lower;
    lower.stageModels.push_back({&base, moved(0.0f, 0.0f, -1.0f)});
    occlusion::buildOcclusionDistanceModels(d, 0, upper);
    occlusion::buildOcclusionDistanceModels(d, 1, lower);

    // The places hold whatever the arch lacks.
    ASSERT_EQ(d.getModelCount(0), 17u);
    ASSERT_EQ(d.getModelCount(1), 18u);
    EXPECT_EQ(d.getModelData(1, occlusion::basePlace)->mesh, nullptr);
    EXPECT_EQ(d.getModelData(1, 17)->mesh, &base);
    EXPECT_EQ(d.getModelData(0, 3)->value, occlusion::toothKind);
    EXPECT_EQ(d.getModelData(1, occlusion::basePlace)->value, occlusion::baseKind);

    ASSERT_TRUE(occlusion::measureBoth(d));
    const auto& m = *tooth.getEditMesh();
    const auto& distances = d.getModelData(0, 3)->vertexDistance;
    ASSERT_EQ(distances.size(), std::size_t(m.vn()));
    int facing = 0;
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        if (std::fabs(m.vPos(v).z + 1.0f) < 1e-6f) { // the bottom face, over the lower arch
            ++facing;
            EXPECT_NEAR(distances[v], 1.0f, 1e-4f) << v;
        } else {
            EXPECT_GT(distances[v], 1.0f - 1e-4f) << "measured against its own arch at " << v;
        }
    EXPECT_GT(facing, 0);
    EXPECT_NEAR(d.getModelData(1, 17)->distance, 1.0f, 1e-4f);

    // Rebuilding one arch keeps both arches' own pairs skipped.
    occlusion::buildOcclusionDistanceModels(d, 1, lower);
    ASSERT_TRUE(occlusion::measureBoth(d));
    EXPECT_NEAR(d.getModelData(0, 4)->distance, 1.0f, 1e-4f);
}
