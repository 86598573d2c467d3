/*
 * Exercises the two-dimensional value map: ownership on copy and assignment, refused writes, and
 * the operations that rework the values in place. The steps in the second test build on each
 * other, since blurring, stretching and border filling each start from the previous result.
 * Point-valued maps follow the same path, with each component handled separately.
 */
#include "engine_types/math/valueMap.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using NUX::MATH::point3;
using NUX::SYSTEM::map;

TEST(valueMap, copiesOwnTheirValues)
{
    map<float> empty;
    map<float> emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.getValues().empty());
    EXPECT_EQ(emptyCopy.getWidth(), 0u);

    const float v[6] = {1, 2, 3, 4, 5, 6};
    map<float> a;
    ASSERT_TRUE(a.set(v, 3, 2));
    map<float> b(a);
    // Writes by running index into the copy only; the original must still read 1.
    ASSERT_TRUE(b.set(0, 100.f));
    EXPECT_EQ(a.at(0, 0), 1.f) << "the copy owns its vector";
    EXPECT_EQ(b.getWidth(), 3u);

    map<float> small;
    const float two[2] = {7, 8};
    small.set(two, 2, 1);
    // Assignment takes over the size too: six values shrink to two.
    b = small;
    EXPECT_EQ(b.getValues().size(), 2u);
    EXPECT_EQ(b.getWidth(), 2u);
    // Self-assignment must not empty the map; as_const also keeps compilers from warning about it.
    b = std::as_const(b);
    EXPECT_EQ(b.getValues().size(), 2u);
}

TEST(valueMap, operations)
{
    unsigned char v[25] = {};
    v[12] = 90;
    map<unsigned char> m;
    ASSERT_TRUE(m.set(v, 5, 5));
    // Valid columns are 0 to 4 and valid running indices 0 to 24, so both calls are one past the
    // end.
    EXPECT_FALSE(m.set(5u, 0u, 1));
    EXPECT_FALSE(m.set(25, 1));
    EXPECT_FALSE(m.set(nullptr, 3, 3));
    unsigned char lo = 1, hi = 1;
    m.computeMinMax(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 90);
    m.computeBlurring(1);
    // Radius 1 averages nine cells, 90 / 9 = 10. The window of the corner (0, 0) doesn't reach the
    // peak, so it stays 0.
    EXPECT_EQ(m.at(2, 2), 10) << "box mean of the 3x3 around the peak";
    EXPECT_EQ(m.at(1, 1), 10);
    EXPECT_EQ(m.at(0, 0), 0);
    // The values now span 0 to 10, so 10 maps to 200.
    m.stretch(0, 200);
    m.computeMinMax(lo, hi);
    EXPECT_EQ(hi, 200);
    m.set(map<unsigned char>::MAP_LEVEL_BORDER, 5);
    EXPECT_EQ(m.at(0, 2), 5);
    EXPECT_EQ(m.at(4, 4), 5);
    EXPECT_EQ(m.at(2, 2), 200);

    map<point3<float>> p;
    const point3<float> pts[2] = {{0, 5, 1}, {2, 1, 1}};
    ASSERT_TRUE(p.set(pts, 2, 1));
    point3<float> mn, mx;
    p.computeMinMax(mn, mx);
    // The minimum is taken per component, so it needn't be one of the stored points.
    EXPECT_EQ(mn, point3<float>(0, 1, 1));
    EXPECT_EQ(mx, point3<float>(2, 5, 1));
    // y runs from 1 to 5, so 1 becomes 0. z is 1 in both points and has no range to divide by; it
    // goes to the low end.
    p.stretch({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(p.at(1, 0), point3<float>(1, 0, 0));
    map<point3<float>> c;
    ASSERT_TRUE(p.clone(c));
    EXPECT_EQ(c.getValues(), p.getValues());
    c.clear();
    EXPECT_TRUE(c.getValues().empty());
}

} // namespace

// Every value type the engine exports the map for.
template class NUX::SYSTEM::map<unsigned char>;
// Explicit instantiation compiles each member for the type, including those the tests above never
// call.
template class NUX::SYSTEM::map<char>;
template class NUX::SYSTEM::map<short>;
template class NUX::SYSTEM::map<unsigned short>;
template class NUX::SYSTEM::map<int>;
template class NUX::SYSTEM::map<unsigned int>;
template class NUX::SYSTEM::map<float>;
template class NUX::SYSTEM::map<double>;
template class NUX::SYSTEM::map<NUX::MATH::point2<int>>;
template class NUX::SYSTEM::map<NUX::MATH::point3<float>>;
template class NUX::SYSTEM::map<NUX::MATH::point4<double>>;
