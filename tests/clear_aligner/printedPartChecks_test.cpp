// The inside test of a model made of overlapping open parts, on two crowns
// of one molar shape open at their margins and overlapping by half their
// width: every point off either crown's surface is told inside or outside
// as the ideal solids above the margin say, also where it lies inside both
// (two crossings above it) or inside one and beside the other's wall, as
// far as the test's reach.
#include "tests/clear_aligner/printedPartChecks.h"

#include "testing/crownFixture.h"

#include <gtest/gtest.h>

namespace {

namespace fx = NUX::fixtures;
using NUX::testing::partSides;
using NUX::testing::vec3;

TEST(partSides, tellsInsideOfTwoOverlappingOpenCrownsAsTheirSolidsDo)
{
    const auto shape = fx::toothShape::forTooth(16);
    const fx::vec3 origins[2] = {{0, 0, 0}, {0.45 * shape.width(), 0, 0}};
    std::vector<fx::crownFixture> crowns;
    std::vector<vec3> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (const auto& o : origins) {
        crowns.push_back(fx::buildCrownFixture(shape, [](double) { return 0.0; }, fx::mat3{}, o, 0.4));
        const auto base = std::uint32_t(points.size());
        for (const auto& v : crowns.back().mesh.vertices)
            points.push_back({v.x, v.y, v.z});
        for (const auto& f : crowns.back().mesh.faces)
            triangles.push_back({base + f[0], base + f[1], base + f[2]});
    }
    partSides model;
    model.add(points, triangles);
    NUX::testing::triangleSet surfaces[2];
    for (int c = 0; c < 2; ++c)
        for (const auto& f : crowns[c].mesh.faces) {
            std::array<vec3, 3> t;
            for (int k = 0; k < 3; ++k)
                t[k] = {crowns[c].mesh.vertex(f[k]).x, crowns[c].mesh.vertex(f[k]).y, crowns[c].mesh.vertex(f[k]).z};
            surfaces[c].add(t);
        }
    constexpr double reach = 1.0;
    ASSERT_EQ(model.partFaces.size(), 2u);

    // Truth from the ideal solids: inside crown c above its margin; 0 where
    // a point is too near a surface or the margin to tell, or inside deeper
    // than the reach of the test.
    auto truth = [&](const fx::vec3& p, int c) {
        const fx::vec3 local = p - origins[c];
        const double s = shape.evaluate(local);
        if (std::fabs(s) < 0.05 || std::fabs(local.z) < 0.5)
            return 0;
        const bool inside = s < 0 && local.z > 0;
        if (inside && surfaces[c].distance({p.x, p.y, p.z}, reach) > reach - 0.1)
            return 0;
        return inside ? 1 : -1;
    };
    std::size_t told = 0, wrong = 0, insideBoth = 0, depthOff = 0;
    constexpr double off = 0.15;
    for (int c = 0; c < 2; ++c) {
        const auto& mesh = crowns[c].mesh;
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            const fx::vec3 centre =
                (mesh.vertex(mesh.faces[f][0]) + mesh.vertex(mesh.faces[f][1]) + mesh.vertex(mesh.faces[f][2])) / 3;
            const fx::vec3 n = fx::normalized(mesh.faceNormal(f));
            for (const double side : {-off, off}) {
                const fx::vec3 p = centre + n * side;
                const int own = truth(p, c), other = truth(p, 1 - c);
                if (own == 0 || other == 0)
                    continue;
                const bool expected = own > 0 || other > 0;
                const auto got = model.inside({p.x, p.y, p.z}, reach);
                ++told;
                wrong += (got.value > 0) != expected;
                insideBoth += own > 0 && other > 0;
                // Inside its own crown only: as deep as it was put.
                if (own > 0 && other < 0)
                    depthOff += std::fabs(got.value - off) > 0.03;
            }
        }
    }
    EXPECT_GT(told, 4000u);
    EXPECT_GT(insideBoth, 100u) << "the crowns do not overlap";
    EXPECT_EQ(wrong, 0u) << "of " << told;
    EXPECT_EQ(depthOff, 0u);
}

} // namespace
