/*
 * Checks the sums, means and lower-to-upper percentage ratios worked out from tooth widths. The
 * shown arch comes in as live slots and the other one as a stored record; the first argument of
 * compute says which arch is shown, 0 for upper and 1 for lower, and the results are indexed the
 * same way. One test fills whole spans of teeth with equal widths, the other mixes repeated and
 * incomplete slots.
 */
#include "analysis/teethWidthResults.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using NUX::MESH::EDITING::MODIFIER::polylineDescriptor;

// A polyline of `points` control points along x, `width` apart.
polylineDescriptor measure(float width, int points = 2)
{
    polylineDescriptor p;
    for (int i = 0; i < points; ++i)
        p.controlPoints.emplace_back(NUX::MATH::point3<float>{3.0f + width * float(i), 1.0f, -2.0f}, 0u, 0u);
    return p;
}

// Slots of the shown arch: each a tooth and a width (points as given).
struct shownArch {
    // Slots point into this container, so it has to be a deque: adding at its end leaves earlier
    // elements where they are, whereas a growing vector would move them and leave the pointers
    // dangling.
    std::deque<polylineDescriptor> lines;
    std::vector<teethWidths::slot> slots;
    void add(int tooth, float width, int points = 2)
    {
        lines.push_back(measure(width, points));
        slots.push_back({&lines.back(), tooth, true});
    }
};

measurementTeethData record(std::initializer_list<std::pair<int, float>> teeth)
{
    measurementTeethData d;
    for (const auto& [t, w] : teeth)
        d.teeth[t] = measure(w);
    return d;
}

} // namespace

TEST(teethWidths, ratiosOverTheMolarAndAnteriorSpans)
{
    struct row {
        const char* what;
        float upper, lower;         // width of every tooth in [first, last] of each arch
        int first, last;
        float overall, anterior;
    };
    // Twelve teeth a side give 84 / 96 = 87.5 %. Teeth 0 and 1 lie outside both spans, so their
    // ratios are 0 although their count and sum are still expected. Teeth 5 to 10 enter both
    // spans, so both ratios are 36 / 48 = 75 %.
    const row rows[] = {
        {"nothing measured", 0.0f, 0.0f, 2, 13, 0.0f, 0.0f},
        {"8 mm over 7 mm, molar to molar", 8.0f, 7.0f, 2, 13, 87.5f, 87.5f},
        {"lower only: zero upper sum", 0.0f, 7.0f, 2, 13, 0.0f, 0.0f},
        {"second and third molars only", 10.0f, 9.0f, 0, 1, 0.0f, 0.0f},
        {"anterior only", 8.0f, 6.0f, 5, 10, 75.0f, 75.0f},
    };
    for (const row& r : rows) {
        shownArch upper;
        measurementTeethData lower;
        for (int t = r.first; t <= r.last; ++t) {
            // A width of 0 means no slot at all, not a line of zero length.
            if (r.upper > 0.0f)
                upper.add(t, r.upper);
            if (r.lower > 0.0f)
                lower.teeth[t] = measure(r.lower);
        }
        const teethWidths::results res = teethWidths::compute(0, upper.slots, lower);
        EXPECT_NEAR(res.overallRatio, r.overall, 1e-4f) << r.what;
        EXPECT_NEAR(res.anteriorRatio, r.anterior, 1e-4f) << r.what;
        const int n = r.last - r.first + 1;
        EXPECT_EQ(res.arches[0].count, r.upper > 0.0f ? n : 0) << r.what;
        EXPECT_NEAR(res.arches[0].sum, r.upper * float(r.upper > 0.0f ? n : 0), 1e-3f) << r.what;
        EXPECT_NEAR(res.arches[1].mean, r.lower, 1e-4f) << r.what;
    }
}

TEST(teethWidths, aToothChosenTwiceIsRedAndUncountedButItsLaterWidthEntersTheRatio)
{
    shownArch lower;
    lower.add(6, 5.0f);
    lower.add(6, 6.0f);
    lower.add(7, 4.0f);
    lower.add(8, 9.0f, 1); // incomplete: no width
    lower.add(9, 9.0f, 3); // three points: no measure
    const measurementTeethData upper = record({{6, 8.0f}, {7, 8.0f}});
    const teethWidths::results r = teethWidths::compute(1, lower.slots, upper);

    const teethWidths::archResult& shown = r.arches[1];
    EXPECT_TRUE(shown.repeated[6]);
    EXPECT_FALSE(shown.repeated[7]);
    // Only tooth 7 is left to count: 6 is repeated, 8 has one point and 9 has three.
    EXPECT_EQ(shown.count, 1);
    EXPECT_FLOAT_EQ(shown.sum, 4.0f);
    EXPECT_FLOAT_EQ(shown.widths[6], 6.0f);
    EXPECT_FALSE(shown.measured[8]);
    EXPECT_FALSE(shown.measured[9]);
    // The ratio uses the widths, not the sum above: (6 + 4) / (8 + 8) = 62.5 %, where the sum of 4
    // would give 25 %.
    EXPECT_NEAR(r.anteriorRatio, 100.0f * 10.0f / 16.0f, 1e-4f);
    // The stored arch is never red.
    EXPECT_FALSE(r.arches[0].repeated[6]);
    EXPECT_EQ(r.arches[0].count, 2);
    EXPECT_FLOAT_EQ(r.arches[0].mean, 8.0f);
    EXPECT_EQ(teethWidths::toothCounts(lower.slots)[6], 2);
}
