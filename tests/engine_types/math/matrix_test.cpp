/*
 * Checks the small matrix and point types against values worked out by hand, plus a randomised
 * round trip through the 4x4 inverse. The two matrix types differ in convention: the 2x2 one
 * multiplies a column vector from the left, while the 4x4 one takes points as row vectors.
 * Singular and zero-length inputs are covered because they report through the return value.
 */
#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using NUX::MATH::matrix2;
using NUX::MATH::matrix4;
using NUX::MATH::point2;
using NUX::MATH::point3;

TEST(matrix2, elementsDeterminantAndInverse)
{
    matrix2<float> m(1, 2, 3, 4);
    EXPECT_EQ(m(0, 1), 2.f);
    EXPECT_EQ(m(1, 0), 3.f);
    // Element (1, 0) comes second in memory: the order is 1, 3, 2, 4.
    EXPECT_EQ(m.m[1], 3.f) << "stored column by column";
    // 1 * 4 - 2 * 3 = -2, so the inverse is (4, -2, -3, 1) divided by -2, row by row.
    EXPECT_EQ(m.determinant(), -2.f);
    ASSERT_TRUE(m.invert());
    EXPECT_EQ(m(0, 0), -2.f);
    EXPECT_EQ(m(0, 1), 1.f);
    EXPECT_EQ(m(1, 0), 1.5f);
    EXPECT_EQ(m(1, 1), -0.5f);

    matrix2<double> s(1, 2, 2, 4);
    // The determinant is 4 - 4 = 0; a refused inversion must leave the elements as they were.
    EXPECT_FALSE(s.invert());
    EXPECT_EQ(s(0, 0), 1.0);
    EXPECT_EQ(s(0, 1), 2.0);
    EXPECT_EQ(s(1, 0), 2.0);
    EXPECT_EQ(s(1, 1), 4.0);

    point2<float> out;
    matrix2<float>(1, 2, 3, 4).transformVec(point2<float>(1, 1), out);
    // Rows times the vector give 1 + 2 and 3 + 4; the row-vector convention would give (4, 6).
    EXPECT_EQ(out, point2<float>(3, 7));
}

TEST(matrix2, nanDeterminantStillInverts)
{
    matrix2<float> m(std::nanf(""), 0, 0, 1);
    // NaN doesn't compare equal to zero, so it isn't reported as singular, and the caller gets
    // true along with NaN elements.
    EXPECT_TRUE(m.invert());
    EXPECT_TRUE(std::isnan(m(0, 0)));
}

TEST(matrix4, inverseUndoesRigidTransform)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 20; ++k) {
        point3<double> axis(u(rng), u(rng), u(rng));
        axis.normalize();
        const auto m = matrix4<double>::rotation(axis, u(rng) * 3) *
                       matrix4<double>::translation({u(rng) * 10, u(rng) * 10, u(rng) * 10});
        const point3<double> p(u(rng), u(rng), u(rng));
        const auto back = m.inverted().transformPoint(m.transformPoint(p));
        EXPECT_NEAR((back - p).length(), 0, 1e-12);
        EXPECT_NEAR(m.determinant(), 1, 1e-12);
    }
    matrix4<float> singular(false);
    EXPECT_FALSE(singular.invert());
}

TEST(matrix4, rowVectorConvention)
{
    // Translation sits in row 3; A * B applies A first.
    const auto t = matrix4<float>::translation({1, 2, 3});
    EXPECT_EQ(t(3, 0), 1.f);
    EXPECT_EQ(t.transformPoint({0, 0, 0}), point3<float>(1, 2, 3));
    EXPECT_EQ(t.transformVector({1, 0, 0}), point3<float>(1, 0, 0));
    const auto r = matrix4<double>::rotation({0, 0, 1}, M_PI / 2);
    // The turn takes (1, 0, 0) to (0, 1, 0) and the shift then gives (5, 1, 0). The other order
    // would end at (0, 6, 0).
    const auto p = (r * matrix4<double>::translation({5, 0, 0})).transformPoint({1, 0, 0});
    EXPECT_NEAR(p.x, 5, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
}

TEST(point3, normalizeAndEpsilon)
{
    point3<float> z(0, 0, 0);
    // The return value is the length before scaling; a zero vector gives 0 and stays unchanged
    // instead of being divided by zero.
    EXPECT_EQ(z.normalize(), 0.f);
    EXPECT_EQ(z, point3<float>(0, 0, 0));
    point3<double> p(3, 0, 4);
    EXPECT_EQ(p.normalize(), 5.0);
    EXPECT_DOUBLE_EQ(p.length(), 1.0);
    point3<float> e(1e-7f, -1e-7f, 0.5f);
    e.setComponentsToZeroIfLessThanEpsilon(1e-6f);
    EXPECT_EQ(e, point3<float>(0, 0, 0.5f));
    EXPECT_EQ(point3<float>(1, 0, 0).cross({0, 1, 0}), point3<float>(0, 0, 1));
}

} // namespace
