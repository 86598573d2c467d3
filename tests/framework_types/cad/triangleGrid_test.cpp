// The shared triangle grid answers as a search over every triangle would:
// the nearest distance and point, the signed clearance, and whether a
// triangle comes nearer than a reach, for points on, near and far from a
// soup of small, large (spanning many cells), sliver and zero-area
// triangles, on either side of the cell boundaries.
#include "framework_types/cad/triangleGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using NUX::CADENGINE::GRID::closestOnTriangle;
using NUX::CADENGINE::GRID::triangleGrid;
using NUX::CADENGINE::GRID::vec;
using soupT = std::vector<std::array<vec, 3>>;

soupT mixedSoup()
{
    std::mt19937 rng(7);
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * double(rng() % 1000003) / 1000003.0; };
    soupT s;
    for (int i = 0; i < 400; ++i) {
        const vec a{uni(-5, 5), uni(-5, 5), uni(-5, 5)};
        const double size = i % 10 == 0 ? 4.0 : i % 3 == 0 ? 0.05 : 0.6;
        const vec b = a + vec{uni(-size, size), uni(-size, size), uni(-size, size)};
        vec c = a + vec{uni(-size, size), uni(-size, size), uni(-size, size)};
        if (i % 17 == 0)
            c = a + (b - a) * 0.3; // no area
        if (i % 19 == 0)
            c = a + (b - a) * 0.5 + vec{1e-7, 0, 0}; // a sliver
        s.push_back({a, b, c});
    }
    return s;
}

double bruteNearest(const soupT& s, const vec& p, vec& closest)
{
    double best = 1e300;
    for (const auto& t : s) {
        const vec q = closestOnTriangle(p, t[0], t[1], t[2]);
        if ((q - p).norm() < best)
            best = (q - p).norm(), closest = q;
    }
    return best;
}

TEST(triangleGrid, answersAsASearchOverEveryTriangle)
{
    const soupT s = mixedSoup();
    std::mt19937 rng(11);
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * double(rng() % 1000003) / 1000003.0; };
    for (const double cell : {0.25, 0.5, 1.3}) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        triangleGrid grid(s, cell);
        triangleGrid::scratch work, other;
        int found = 0, far = 0;
        for (int i = 0; i < 3000; ++i) {
            // Points on triangles, next to them, on cell boundaries and away.
            vec p{uni(-8, 8), uni(-8, 8), uni(-8, 8)};
            if (i % 4 == 1) {
                const auto& t = s[std::size_t(i) % s.size()];
                p = t[0] * 0.2 + t[1] * 0.3 + t[2] * 0.5 + vec{uni(-0.3, 0.3), uni(-0.3, 0.3), uni(-0.3, 0.3)};
            } else if (i % 4 == 2)
                p = {std::round(p.x / cell) * cell, std::round(p.y / cell) * cell, p.z};
            vec truth{};
            const double d = bruteNearest(s, p, truth);
            for (const double reach : {0.1, 0.7, 3.0}) {
                vec c{1e9, 1e9, 1e9};
                const double got = grid.nearest(p, reach, c, work);
                if (d < reach) {
                    ++found;
                    ASSERT_EQ(got, d) << p.x << " " << p.y << " " << p.z;
                    ASSERT_EQ((c - p).norm(), d);
                } else {
                    ++far;
                    ASSERT_EQ(got, reach);
                    ASSERT_EQ(c.x, 1e9) << "closest left alone";
                }
                EXPECT_EQ(grid.nearer(p, reach, other), d < reach);
                EXPECT_EQ(grid.anyNearer(p, reach), d < reach);
                // Asked for the full distance (nothing is near enough to stop).
                EXPECT_EQ(std::fabs(grid.signedClearance(p, reach, 0.0, other)), std::min(d, reach));
            }
        }
        EXPECT_GT(found, 2000);
        EXPECT_GT(far, 2000);
    }
}

TEST(triangleGrid, signedClearanceIsNegativeInFrontOfTheNearestTriangle)
{
    const soupT s{{vec{0, 0, 0}, vec{2, 0, 0}, vec{0, 2, 0}}};
    triangleGrid grid(s, 0.5);
    triangleGrid::scratch work;
    EXPECT_DOUBLE_EQ(grid.signedClearance({0.5, 0.5, 0.3}, 1.0, 0.0, work), -0.3);
    EXPECT_DOUBLE_EQ(grid.signedClearance({0.5, 0.5, -0.3}, 1.0, 0.0, work), 0.3);
    // Beside its edge, not in front of it.
    EXPECT_GT(grid.signedClearance({-0.3, 0.5, 0.01}, 1.0, 0.0, work), 0.0);
    // Nearer than enough: that distance, unsigned, at once.
    EXPECT_LT(grid.signedClearance({0.5, 0.5, 0.3}, 1.0, 0.5, work), 0.5);
    EXPECT_GT(grid.signedClearance({0.5, 0.5, 0.3}, 1.0, 0.5, work), 0.0);
    EXPECT_EQ(grid.signedClearance({0.5, 0.5, 3}, 1.0, 0.0, work), 1.0);
}

} // namespace
