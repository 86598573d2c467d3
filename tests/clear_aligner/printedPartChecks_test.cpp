// The inside test of a model made of overlapping open parts, on two crowns
// of one molar shape open at their margins and overlapping by half their
// width: every point off either crown's surface is told inside or outside
// as the ideal solids above the margin say, also where it lies inside both
// (two crossings above it) or inside one and beside the other's wall, as
// far as the test's reach. And a model of crowns open where they touched
// beside a torn gum, told by its pieces each closed on its own.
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

// From o along u and v (u x v facing out) in cells about half a millimetre
// wide; cells whose centre `skip` names are left open.
template <class Skip>
void rectangle(NUX::MESH::EDITING::editMeshNode& node, vec3 o, vec3 u, vec3 v, Skip skip)
{
    auto& m = *node.getEditMesh();
    const int nu = std::max(1, int(std::lround(u.norm() / 0.5))), nv = std::max(1, int(std::lround(v.norm() / 0.5)));
    auto at = [&](int i, int j) { return o + u * (double(i) / nu) + v * (double(j) / nv); };
    auto add = [&](const vec3& p) {
        m.addVertex({float(p.x), float(p.y), float(p.z)});
        return m.vn() - 1;
    };
    std::vector<NUX::ulong32> index((nu + 1) * (nv + 1));
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i)
            index[j * (nu + 1) + i] = add(at(i, j));
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            if (skip((at(i, j) + at(i + 1, j + 1)) * 0.5))
                continue;
            const auto a = index[j * (nu + 1) + i], b = a + 1, c = a + nu + 2, d = a + nu + 1;
            m.addTriFace(a, b, c), m.addTriFace(a, c, d);
        }
}

TEST(closedPieces, tellsTheSlotBetweenCrownsOpenWhereTheyTouchedAsOutside)
{
    // Two crowns of a stage (cusps at z = 0, open at z = 5 towards the gum),
    // each also open on the side that faced the other, from its contact at
    // z = 2 up (the contact line they shared in the scan), parted by 2 mm;
    // beside them a gum sheet at z = 5 facing the crowns, torn over the
    // slot. Each crown is one piece (its sides joined at their corners),
    // sharing no corner with the other or with the gum.
    NUX::MESH::EDITING::editMeshNode model;
    auto none = [](const vec3&) { return false; };
    auto contact = [](const vec3& p) { return p.z > 2; };
    const double gap = 2;
    for (int c = 0; c < 2; ++c) {
        NUX::MESH::EDITING::editMeshNode crown;
        const double x0 = c == 0 ? 0 : 4 + gap;
        const vec3 lo{x0, -2, 0}, X{4, 0, 0}, Y{0, 4, 0}, Z{0, 0, 5};
        rectangle(crown, lo, Y, X, none);
        if (c == 0)
            rectangle(crown, lo, Z, Y, none), rectangle(crown, lo + X, Y, Z, contact);
        else
            rectangle(crown, lo, Z, Y, contact), rectangle(crown, lo + X, Y, Z, none);
        rectangle(crown, lo, X, Z, none);
        rectangle(crown, lo + Y, Z, X, none);
        // Its sides joined: corners at the same place are one.
        auto& m = *crown.getEditMesh();
        m.computeEVEF();
        std::vector<NUX::ulong32> same(m.vn());
        for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
            same[v] = v;
            for (NUX::ulong32 w = 0; w < v; ++w)
                if ((m.vPos(w) - m.vPos(v)).length() < 1e-5f) {
                    same[v] = same[w];
                    break;
                }
        }
        auto& into = *model.getEditMesh();
        const NUX::ulong32 base = into.vn();
        for (NUX::ulong32 v = 0; v < m.vn(); ++v)
            into.addVertex(m.vPos(v));
        for (NUX::ulong32 f = 0; f < m.fn(); ++f)
            into.addTriFace(base + same[m.F2V(f, 0)], base + same[m.F2V(f, 1)], base + same[m.F2V(f, 2)]);
    }
    rectangle(model, {-3, -5, 5}, {0, 10, 0}, {16, 0, 0},
              [&](const vec3& p) { return p.x > 4 && p.x < 4 + gap && std::fabs(p.y) < 2; });
    model.getEditMesh()->computeEVEF();
    const NUX::testing::closedPieces solid(model);
    ASSERT_EQ(solid.pieces.size(), 2u);
    constexpr double reach = 1.5;
    // Inside and outside as the ideal solids say, away from the crowns'
    // openings (their caps close them roughly) and from the tear.
    struct probe {
        vec3 p;
        bool inside;
    };
    const probe probes[] = {
        {{5, 0, 3}, false},     // in the slot
        {{5, 1.5, 4.5}, false}, // in the slot, under the tear
        {{4.6, 0, 1}, false},   // in the slot below the contacts
        {{1, -1, 1}, true},     // in the first crown
        {{8.5, 1, 1.5}, true},  // in the second crown
        {{-2, 0, 5.6}, true},   // behind the gum beside the crowns
        {{-2, 0, 4.4}, false},  // in front of it
        {{2, 0, -0.5}, false},  // over the cusps
    };
    for (const auto& q : probes) {
        SCOPED_TRACE(testing::Message() << q.p.x << " " << q.p.y << " " << q.p.z);
        EXPECT_EQ(solid.inside(q.p, reach).value > 0, q.inside);
    }
}

} // namespace
