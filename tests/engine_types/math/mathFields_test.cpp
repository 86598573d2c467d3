// Observable and computed fields over the math value types, and the matrix
// operations the callers name.
#include "engine_types/math/mathFields.h"
#include "engine_types/system/flags.h"

#include <gtest/gtest.h>

using namespace NUX;
using matrix4f = MATH::matrix4<float>;
using point3f = MATH::point3<float>;

TEST(mathFields, slavesFollowTheirMasterForEveryKindOfValue)
{
    SYSTEM::fieldBase<MATH::matrix4<double>> master, slave;
    EXPECT_EQ(slave.connect(&master, true), &master);
    MATH::matrix4<double> m(true);
    m(3, 0) = 2.5;
    // The assignment comes after the connection, so the slave can match only if it follows the
    // master; the test never copies the value over.
    master = m;
    EXPECT_EQ(slave.cV(), m);

    SYSTEM::fieldBase<MATH::sphere3<float>> sphere;
    sphere = MATH::sphere3<float>({1, 2, 3}, 4.0f);
    SYSTEM::fieldBase<MATH::sphere3<float>> copy(sphere);
    EXPECT_EQ(copy.cV().radius, 4.0f);

    SYSTEM::engineBase<point3f> computed;
    SYSTEM::fieldBase<point3f> follower;
    // A computed field can be the master of a plain one, and setValue must reach the follower.
    follower.connect(&computed, true);
    computed.setValue({1, 2, 3});
    EXPECT_EQ(follower.cV(), point3f(1, 2, 3));

    SYSTEM::MT::engineBase<MATH::axisAlignedBox3<double>> box;
    MATH::axisAlignedBox3<double> b;
    // A box grown from a single point has that point as its upper corner.
    b.add(MATH::point3<double>(1, 1, 1));
    box.setValue(b);
    EXPECT_EQ(box.cV().pMax, MATH::point3<double>(1, 1, 1));
}

TEST(matrix4, namedOperationsAgreeWithTheProducts)
{
    EXPECT_EQ(matrix4f::IDENTITY(), matrix4f(true));
    matrix4f r;
    r.setRotateDeg(90.0f, {0, 0, 1});
    // A quarter turn about z takes the x axis to y. The cosine of 90 degrees isn't exactly zero in
    // float, hence the tolerance.
    const point3f x = r.transformVector({1, 0, 0});
    EXPECT_NEAR(x.y, 1.0f, 1e-6f);
    EXPECT_NEAR(x.x, 0.0f, 1e-6f);

    matrix4f m = matrix4f::scaling({2, 3, 4}) * r;
    // Set after the product so that the translation isn't rotated; the upper 3x3 part must stay as
    // it was, since the scale is read from it below.
    m.setTranslate({5, 6, 7});
    point3f t;
    m.getTranslate(t);
    EXPECT_EQ(t, point3f(5, 6, 7));
    float sx, sy, sz;
    m.getScale(sx, sy, sz);
    EXPECT_NEAR(sx, 2.0f, 1e-6f);
    EXPECT_NEAR(sy, 3.0f, 1e-6f);
    EXPECT_NEAR(sz, 4.0f, 1e-6f);
    // Inversion works in place, so a copy is inverted and m stays available for the product.
    matrix4f inv = m;
    ASSERT_TRUE(inv.setInverse());
    const matrix4f id = m * inv;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(id.m[i], matrix4f(true).m[i], 1e-5f);
    matrix4f singular(false);
    EXPECT_FALSE(singular.setInverse());
    EXPECT_EQ(singular, matrix4f(false)) << "left unchanged";

    // Halfway between 0 and 90 degrees about z, with scaling divided out.
    const matrix4f a = matrix4f::scaling({3, 3, 3});
    const matrix4f b = matrix4f::rotation({0, 0, 1}, 1.5707963f);
    const matrix4f half = matrix4f::interpolateRotationMatricex(a, b, 0.5f).toMatrix4();
    const matrix4f expected = matrix4f::rotation({0, 0, 1}, 0.78539816f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(half.m[i], expected.m[i], 1e-5f) << i;
    // Weight 1 must give b itself, which fixes the direction: 0 stands for a, 1 for b.
    const matrix4f end = matrix4f::interpolateRotationMatricex(a, b, 1.0f).toMatrix4();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(end.m[i], b.m[i], 1e-5f) << i;
}

TEST(flags, theCallersNamesForTheBitOperations)
{
    SYSTEM::flags<int> f;
    f.setFlag(4);
    f.setFlag(1, true);
    EXPECT_TRUE(f.isFlagSet(4));
    // Bits 4 and 1 together make 5, so a query with several bits passes only when each of them is
    // set.
    EXPECT_TRUE(f.isFlagSet(5));
    EXPECT_TRUE(f.isNotFlagSet(2));
    EXPECT_TRUE(f.isNotFlagSet(6)) << "not every bit of 6 is set";
    // Removing 4 from 5 leaves 1; the other bit must not be touched.
    f.setFlag(4, false);
    EXPECT_EQ(f.getMask(), 1);
    f.clearAllFlags();
    EXPECT_EQ(f.getMask(), 0);
}
