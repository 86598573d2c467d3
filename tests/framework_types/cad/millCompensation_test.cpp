// Mill compensation of a die with corners sharper than the tool: after it, a
// tool ball rolled over the die from the inside touches every point, the die
// only grows, and the faces away from the corners keep their place.
#include "framework_types/cad/millCompensation.h"

#include "tests/framework_types/cad/ballFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace {

using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;

// Closed cube [-h, h]^3 with every face an n x n grid of quads split in two.
editMeshNode gridCube(float h, int n)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    std::map<std::tuple<int, int, int>, unsigned> index;
    auto vertex = [&](int i, int j, int k) {
        auto [it, added] = index.try_emplace({i, j, k}, 0u);
        if (added)
            it->second = m.addVertex({-h + 2 * h * i / n, -h + 2 * h * j / n, -h + 2 * h * k / n});
        return it->second;
    };
    // Each face: fixed axis a at side s, running axes u, v with u x v outward.
    for (int a = 0; a < 3; ++a)
        for (int s : {0, n}) {
            const int u = (a + 1) % 3, v = (a + 2) % 3;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    unsigned q[4];
                    const int corner[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                    for (int c = 0; c < 4; ++c) {
                        int p[3];
                        p[a] = s, p[u] = corner[c][0], p[v] = corner[c][1];
                        q[c] = vertex(p[0], p[1], p[2]);
                    }
                    if (s == n)
                        m.addTriFace(q[0], q[1], q[2]), m.addTriFace(q[0], q[2], q[3]);
                    else
                        m.addTriFace(q[0], q[2], q[1]), m.addTriFace(q[0], q[3], q[2]);
                }
        }
    m.computeEVEF();
    node.computeVertexFaceNormalizedNormals(true);
    return node;
}

TEST(millCompensation, aToolBallFitsEverywhereAfterwards)
{
    const float tool = 0.6f, r = 0.5f * tool, h = 1.0f;
    const editMeshNode die = gridCube(h, 40); // edges of 0.05 mm
    // The cube's edges and corners are narrower than the tool.
    const auto before = NUX::testing::ballFit(die, r, 0.01, -1);
    EXPECT_GT(before.misses, 40 * 12);

    std::vector<point3f> positions;
    std::vector<std::uint8_t> flags;
    ASSERT_TRUE(NUX::CADENGINE::millCompensation().compensate(die, tool, positions, flags));
    ASSERT_EQ(positions.size(), die.vn());
    editMeshNode milled = die;
    const auto& m = *die.getEditMesh();
    for (unsigned v = 0; v < m.vn(); ++v) {
        milled.getEditMesh()->vPos(v) = positions[v];
        const point3f d = positions[v] - m.vPos(v);
        // Outward only: no coordinate comes inside the cube.
        for (int k = 0; k < 3; ++k) {
            const float was = std::fabs(m.vPos(v)[k]), now = std::fabs(positions[v][k]);
            if (was > h - 1e-4f)
                EXPECT_GE(now, was - 1e-5f) << v;
        }
        // A face point farther than the tool from every edge stays.
        int nearEdges = 0;
        for (int k = 0; k < 3; ++k)
            nearEdges += std::fabs(m.vPos(v)[k]) > h - 2 * r;
        if (nearEdges <= 1)
            EXPECT_LT(d.length(), 1e-6f) << v;
        EXPECT_EQ(flags[v] != 0, d.length() > 0) << v;
    }
    const auto after = NUX::testing::ballFit(milled, r, 0.02, -1);
    EXPECT_EQ(after.samples, before.samples);
    EXPECT_EQ(after.misses, 0) << "cut at least " << after.worst << " at " << after.worstAt.x << " "
                               << after.worstAt.y << " " << after.worstAt.z;
    // The corners needed at most the ball's reach beyond the corner.
    float furthest = 0;
    for (unsigned v = 0; v < m.vn(); ++v)
        furthest = std::max(furthest, (positions[v] - m.vPos(v)).length());
    EXPECT_LT(furthest, 2 * r);
}

// A tool narrower than every corner leaves the die as it is; bad sizes and
// empty meshes are refused with empty outputs.
TEST(millCompensation, wideCornersStayAndBadInputIsRefused)
{
    // A ball-like die: an octahedron's grid pushed onto a sphere of radius 2.
    editMeshNode sphere = gridCube(1.0f, 16);
    auto& s = *sphere.getEditMesh();
    for (unsigned v = 0; v < s.vn(); ++v)
        s.vPos(v) = s.vPos(v) * (2.0f / s.vPos(v).length());
    sphere.computeVertexFaceNormalizedNormals(true);
    std::vector<point3f> positions;
    std::vector<std::uint8_t> flags;
    ASSERT_TRUE(NUX::CADENGINE::millCompensation().compensate(sphere, 1.0f, positions, flags));
    for (unsigned v = 0; v < s.vn(); ++v)
        EXPECT_EQ(positions[v], s.vPos(v)) << v;
    EXPECT_EQ(NUX::testing::ballFit(sphere, 0.5, 0.01, -1).misses, 0);

    for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        EXPECT_FALSE(NUX::CADENGINE::millCompensation().compensate(sphere, bad, positions, flags)) << bad;
        EXPECT_TRUE(positions.empty());
        EXPECT_TRUE(flags.empty());
    }
    EXPECT_FALSE(NUX::CADENGINE::millCompensation().compensate(editMeshNode(), 1.0f, positions, flags));
}

} // namespace
