/*
 * Checks the step that looks for a run of points shared by two closed curves and straightens it
 * onto the chord between its ends, in both curves alike. The curves are changed in place. pairs
 * gets an entry for each pair of curves with such a run, and runs gets its first and last index in
 * the first curve.
 */
#include "cadengine/multipleBorderStitchingFunctor.h"

#include <gtest/gtest.h>

#include <cmath>

using adjacent = NUX::CADENGINE::multipleBorderStitchingFunctor::preprocessAdiacentBorderFunctor;
using P = NUX::MATH::point3<float>;
using curve = std::vector<P>;

namespace {

// Closed curve of 12 points on a circle of radius 20 around (cx, 0), with
// the points at `sharedAt` replaced by the wiggly run (x = 0, y = 10 + i, z = wiggle).
curve ring(float cx, const std::vector<int>& sharedAt)
{
    curve c;
    for (int i = 0; i < 12; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / 12;
        c.push_back({float(cx + 20 * std::cos(a)), float(20 * std::sin(a)), 0.0f});
    }
    // The order of sharedAt sets the order of the run, so a descending list makes a curve pass
    // through it backwards.
    for (std::size_t i = 0; i < sharedAt.size(); ++i)
        c[sharedAt[i]] = {0.0f, 10.0f + float(i), (i % 2) ? 0.5f : -0.5f};
    return c;
}

void expectOn(const P& p, const P& q) { EXPECT_NEAR(std::hypot(p.x - q.x, p.y - q.y, p.z - q.z), 0.0f, 1e-5f); }

} // namespace

TEST(adjacentBorders, sharedRunIsStraightenedOnBothCurves)
{
    // The circles reach only to x = -10 and x = 10, so the replaced points are the only ones that
    // coincide.
    std::vector<curve> curves = {ring(-30, {3, 4, 5, 6, 7}), ring(30, {10, 9, 8, 7, 6})};
    const curve before = curves[0];
    NUX::CADENGINE::multipleBorderStitchingFunctor::indexPairs pairs, runs;
    adjacent()(curves, pairs, runs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(runs[0], std::make_pair(3u, 7u));
    // Four steps: points 3..6 go on the chord at spacing chord / 3.
    const P b = before[3], d = (before[7] - before[3]) * (1.0f / 3.0f);
    // The chord goes from y = 10 to y = 14, so points 3 to 6 land at 10, 11.33, 12.67 and 14, the
    // last of them level with point 7.
    for (int l = 0; l < 4; ++l) expectOn(curves[0][3 + l], b + d * float(l));
    expectOn(curves[0][7], before[7]);
    for (int l = 0; l < 4; ++l) expectOn(curves[1][10 - l], curves[0][3 + l]);
    expectOn(curves[0][0], before[0]);
}

TEST(adjacentBorders, shortRunsAndSingleCurvesAreLeftAlone)
{
    std::vector<curve> curves = {ring(-30, {3, 4, 5}), ring(30, {9, 8, 7})};
    const auto before = curves;
    // The leftover entry shows that pairs is cleared even when the shared run of three points is
    // too short to use.
    NUX::CADENGINE::multipleBorderStitchingFunctor::indexPairs pairs = {{9, 9}};
    adjacent()(curves, pairs);
    EXPECT_TRUE(pairs.empty());
    for (int k = 0; k < 12; ++k) expectOn(curves[0][k], before[0][k]);

    std::vector<curve> one = {ring(0, {})};
    pairs = {{9, 9}};
    adjacent()(one, pairs);
    EXPECT_EQ(pairs.size(), 1u); // fewer than two curves: nothing done
}

TEST(adjacentBorders, runWrappingPastTheEndIsStraightenedThroughTheEnd)
{
    std::vector<curve> curves = {ring(-30, {9, 10, 11, 0}), ring(30, {2, 3, 4, 5})};
    const curve before = curves[0];
    NUX::CADENGINE::multipleBorderStitchingFunctor::indexPairs pairs, runs;
    adjacent()(curves, pairs, runs);
    ASSERT_EQ(runs.size(), 1u);
    // The end index is smaller than the start because the run goes 9, 10, 11, 0.
    EXPECT_EQ(runs[0], std::make_pair(9u, 0u));
    const P b = before[9], d = (before[0] - before[9]) * (1.0f / 2.0f);
    // With y from 10 to 13 and a spacing of half the chord, points 9, 10 and 11 land at 10, 11.5
    // and 13.
    for (int l = 0; l < 3; ++l) expectOn(curves[0][9 + l], b + d * float(l));
    expectOn(curves[0][0], before[0]);
}
