#include "framework_types/pages/pointerReadout.h"

#include "analysis/occlusionModels.h"
#include "engine_types/mesh/algo/volumeDistance.h"
#include "tests/segmentation/testShapes.h"

#include <gtest/gtest.h>

#include <cfloat>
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

// A fixture bite: an upper tooth (a 4 x 4 x 2 mm box placed with its bottom
// 1 mm above the top of a wide lower base at z = 0). Every point of the
// tooth lies straight above the base, so its true distance is its height:
// the read-out at points spread over every face, where the pointer meets
// the placed tooth, is that height. Corners beyond the range read FLT_MAX
// when far vertices are not measured; an unmeasured mesh or a face that does
// not exist read nothing.
TEST(pointerReadout, theDistanceAtThePointerIsTheDistanceThere)
{
    auto tooth = segtest::box({2.0f, 2.0f, 1.0f});
    auto base = segtest::box({10.0f, 10.0f, 1.0f});
    auto stray = segtest::box({1.0f, 1.0f, 1.0f});
    const matrix4f placed = moved(-2.0f, 0.5f, 2.0f);
    for (bool beyond : {true, false}) {
        SCOPED_TRACE(beyond ? "far vertices measured" : "far vertices not measured");
        NUX::MESH::ALGO::MEASUREMENT::volumeDistance d(2, 2.5f);
        occlusion::archModels upper, lower;
        upper.teeth[3] = {&tooth, placed};
        lower.stageModels.push_back({&base, moved(0.0f, 0.0f, -1.0f)});
        occlusion::buildOcclusionDistanceModels(d, 0, upper);
        occlusion::buildOcclusionDistanceModels(d, 1, lower);
        d.measureBeyondRange = beyond;
        ASSERT_TRUE(occlusion::measureBoth(d));

        const auto& m = tooth;
        int read = 0;
        for (NUX::ulong32 f = 0; f < m.fn(); ++f)
            for (const point3f w : {point3f(1, 1, 1) / 3.0f, point3f(0.8f, 0.1f, 0.1f), point3f(0.05f, 0.05f, 0.9f)}) {
                const point3f p = placed.transformPoint(m.vPos(f, 0) * w.x + m.vPos(f, 1) * w.y + m.vPos(f, 2) * w.z);
                const float got = pointerReadout::distanceAt(d, &tooth, unsigned(f), p);
                bool far = false;
                for (NUX::ulong32 k = 0; k < 3; ++k)
                    far = far || placed.transformPoint(m.vPos(f, k)).z > 2.5f;
                if (far && !beyond) {
                    EXPECT_EQ(got, FLT_MAX) << "face " << f;
                } else {
                    EXPECT_NEAR(got, p.z, 1e-3f) << "face " << f;
                    ++read;
                }
            }
        EXPECT_GT(read, 0);
        EXPECT_TRUE(std::isnan(pointerReadout::distanceAt(d, &stray, 0, point3f(0, 0, 0)))) << "an unmeasured mesh";
        EXPECT_TRUE(std::isnan(pointerReadout::distanceAt(d, &tooth, unsigned(m.fn()), point3f(0, 0, 0))));
        EXPECT_TRUE(std::isnan(pointerReadout::distanceAt(d, nullptr, 0, point3f(0, 0, 0))));
    }
}
