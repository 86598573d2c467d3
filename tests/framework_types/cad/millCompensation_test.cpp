// Mill compensation of a die with corners sharper than the tool: after it, a
// tool ball rolled over the die from the inside touches every point, the die
// only grows, and the faces away from the corners keep their place. A coarse
// die is refined first where the ball cannot touch it.
#include "framework_types/cad/millCompensation.h"

#include "tests/framework_types/cad/ballFit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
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
            if (was > h - 1e-4f) {
                EXPECT_GE(now, was - 1e-5f) << v;
            }
        }
        // A face point farther than the tool from every edge stays.
        int nearEdges = 0;
        for (int k = 0; k < 3; ++k)
            nearEdges += std::fabs(m.vPos(v)[k]) > h - 2 * r;
        if (nearEdges <= 1) {
            EXPECT_LT(d.length(), 1e-6f) << v;
        }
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

// Two dice 0.05 mm apart, the edge of one facing the flat side of the
// other: the first die's rounding sticks out across the gap, but it does
// not push the other's side (that would close the gap and fold the side),
// which stays where it is away from its own edges.
TEST(millCompensation, aDieAcrossANarrowGapIsNotPushed)
{
    const float tool = 0.6f, r = 0.5f * tool, h = 1.0f, gap = 0.05f;
    editMeshNode dice = gridCube(h, 20);
    const editMeshNode other = gridCube(h, 20);
    auto& m = *dice.getEditMesh();
    const unsigned first = m.vn();
    const point3f shift(2 * h + gap, h, 0);
    for (unsigned v = 0; v < other.vn(); ++v)
        m.addVertex(other.getEditMesh()->vPos(v) + shift);
    for (unsigned f = 0; f < other.getEditMesh()->fn(); ++f)
        m.addTriFace(first + other.getEditMesh()->F2V(f, 0), first + other.getEditMesh()->F2V(f, 1),
                     first + other.getEditMesh()->F2V(f, 2));
    m.computeEVEF();
    dice.computeVertexFaceNormalizedNormals(true);

    std::vector<point3f> positions;
    ASSERT_TRUE(NUX::CADENGINE::millCompensation().compensate(dice, tool, positions));
    int facing = 0, roundedEdge = 0;
    for (unsigned v = 0; v < m.vn(); ++v) {
        const point3f p = m.vPos(v), moved = positions[v] - p;
        if (v >= first && p.x < h + gap + 1e-4f && std::fabs(p.y - h) < r && std::fabs(p.z) < h - 2 * r) {
            ++facing;
            EXPECT_LT(moved.length(), 1e-6f) << v;
        }
        roundedEdge += v < first && p.x > h - 1e-4f && p.y > h - 1e-4f && moved.length() > 0.01f * r;
    }
    EXPECT_GT(facing, 20);
    EXPECT_GT(roundedEdge, 10);
}

// Directed edges of the live faces: each once, and with its opposite unless
// it lies on the border. Returns the border edges.
std::set<std::pair<unsigned, unsigned>> borderEdges(const editMeshNode& node, bool& manifold)
{
    const auto& m = *node.getEditMesh();
    std::set<std::pair<unsigned, unsigned>> directed, border;
    manifold = true;
    for (unsigned f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (unsigned k = 0; k < m.F2VNUM(f); ++k)
                manifold = directed.insert({m.F2V(f, k), m.F2V(f, (k + 1) % m.F2VNUM(f))}).second && manifold;
    for (const auto& [a, b] : directed)
        if (!directed.count({b, a}))
            border.insert({a, b});
    return border;
}

// A coarse die (a box of two triangles per side, the tool a fifth of its
// size) is refined along its edges and corners, keeps its shape, its
// numbering and its border, and is then compensated so that the tool ball
// touches it everywhere, the rims of an open box included.
TEST(millCompensation, aCoarseDieIsRefinedWhereTheToolCannotTouchIt)
{
    const float tool = 0.6f, r = 0.5f * tool, h = 1.5f;
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open box" : "closed box");
        editMeshNode die = gridCube(h, 1);
        auto& m = *die.getEditMesh();
        if (open) {
            // Without its top (z = h): the rim is a border.
            for (unsigned f = 0; f < m.fn(); ++f) {
                bool top = true;
                for (unsigned k = 0; k < 3; ++k)
                    top = top && m.vPos(m.F2V(f, k)).z > h - 1e-4f;
                if (top)
                    m.deleteFace(f);
            }
            m.computeEVEF();
        }
        const editMeshNode before = die;
        const auto& b = *before.getEditMesh();
        bool manifold = false;
        const auto border = borderEdges(before, manifold);
        EXPECT_EQ(border.size(), open ? 4u : 0u);
        EXPECT_GT(NUX::testing::ballFit(before, r, 0.01, -1).misses, 0);

        const NUX::CADENGINE::millCompensation mill;
        const unsigned added = mill.refine(die, tool);
        ASSERT_GT(added, 100u);
        ASSERT_EQ(m.vn(), b.vn() + added);
        // Same vertices in the same slots, every new one on the box's surface.
        for (unsigned v = 0; v < m.vn(); ++v) {
            const point3f p = m.vPos(v);
            if (v < b.vn()) {
                EXPECT_EQ(p, b.vPos(v)) << v;
                continue;
            }
            const float out = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
            EXPECT_NEAR(out, h, 1e-5f) << v;
        }
        // The border keeps its course: each of its edges now lies on one
        // it had.
        const auto nowBorder = borderEdges(die, manifold);
        EXPECT_TRUE(manifold);
        EXPECT_EQ(nowBorder.empty(), border.empty());
        for (const auto& [p, q] : nowBorder) {
            bool on = false;
            for (const auto& edge : border) {
                // Plain copies: clang 14 cannot capture structured bindings in a lambda.
                const auto a = edge.first, c = edge.second;
                const point3f e = b.vPos(c) - b.vPos(a);
                auto along = [&](unsigned v) {
                    const point3f d = m.vPos(v) - b.vPos(a);
                    return d.cross(e).length() < 1e-5f * e.length() && d.dot(e) >= -1e-6f &&
                           d.dot(e) <= e.dot(e) * (1 + 1e-6f);
                };
                on = on || (along(p) && along(q));
            }
            EXPECT_TRUE(on) << p << " " << q;
        }
        double area = 0, was = 0;
        for (unsigned f = 0; f < m.fn(); ++f)
            if (!m.isFaceDeleted(f))
                area += 0.5 * (m.vPos(m.F2V(f, 1)) - m.vPos(m.F2V(f, 0)))
                                  .cross(m.vPos(m.F2V(f, 2)) - m.vPos(m.F2V(f, 0)))
                                  .length();
        for (unsigned f = 0; f < b.fn(); ++f)
            if (!b.isFaceDeleted(f))
                was += 0.5 * (b.vPos(b.F2V(f, 1)) - b.vPos(b.F2V(f, 0)))
                                 .cross(b.vPos(b.F2V(f, 2)) - b.vPos(b.F2V(f, 0)))
                                 .length();
        EXPECT_NEAR(area, was, 1e-3 * was);
        // Local: the middle of each side, farther than the tool from its
        // edges, gets few of the new vertices.
        int inMiddle = 0;
        for (unsigned v = b.vn(); v < m.vn(); ++v) {
            int nearEdge = 0;
            for (int k = 0; k < 3; ++k)
                nearEdge += std::fabs(m.vPos(v)[k]) > h - tool;
            inMiddle += nearEdge <= 1;
        }
        EXPECT_LT(inMiddle, int(added) / 4);
        // Refining again finds nothing left to split.
        editMeshNode again = die;
        EXPECT_EQ(mill.refine(again, tool), 0u);

        die.computeVertexFaceNormalizedNormals(true);
        std::vector<point3f> positions;
        ASSERT_TRUE(mill.compensate(die, tool, positions));
        editMeshNode milled = die;
        for (unsigned v = 0; v < m.vn(); ++v)
            milled.getEditMesh()->vPos(v) = positions[v];
        const auto after = NUX::testing::ballFit(milled, r, 0.02, -1, [&](unsigned v) {
            // At the rim the ball's place beyond the border is open.
            return !open || positions[v].z < h - 2 * r;
        });
        EXPECT_EQ(after.misses, 0) << "cut at least " << after.worst << " at " << after.worstAt.x << " "
                                   << after.worstAt.y << " " << after.worstAt.z;
    }
}

// Bad tool sizes and empty meshes add nothing; a die the tool fits already
// stays as it is.
TEST(millCompensation, refiningLeavesWideOrBadInputAlone)
{
    editMeshNode sphere = gridCube(1.0f, 16);
    auto& s = *sphere.getEditMesh();
    for (unsigned v = 0; v < s.vn(); ++v)
        s.vPos(v) = s.vPos(v) * (2.0f / s.vPos(v).length());
    sphere.computeVertexFaceNormalizedNormals(true);
    const unsigned vertices = s.vn(), faces = s.fn();
    const NUX::CADENGINE::millCompensation mill;
    for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY})
        EXPECT_EQ(mill.refine(sphere, bad), 0u) << bad;
    EXPECT_EQ(mill.refine(sphere, 1.0f), 0u);
    EXPECT_EQ(s.vn(), vertices);
    EXPECT_EQ(s.fn(), faces);
    editMeshNode empty;
    EXPECT_EQ(mill.refine(empty, 1.0f), 0u);
}

// Faces marked as kept are neither split nor touched through a shared edge.
TEST(millCompensation, keptFacesAreNotSplit)
{
    const float h = 1.5f;
    editMeshNode die = gridCube(h, 1);
    auto& m = *die.getEditMesh();
    const unsigned faces = m.fn();
    std::vector<std::uint8_t> kept(faces, 0);
    std::vector<std::array<unsigned, 3>> corners(faces);
    for (unsigned f = 0; f < faces; ++f) {
        bool side = true;
        for (unsigned k = 0; k < 3; ++k) {
            corners[f][k] = m.F2V(f, k);
            side = side && m.vPos(m.F2V(f, k)).x > h - 1e-4f;
        }
        kept[f] = side;
    }
    ASSERT_GT(NUX::CADENGINE::millCompensation().refine(die, 0.6f, kept), 0u);
    for (unsigned f = 0; f < faces; ++f)
        if (kept[f]) {
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_EQ(m.F2V(f, k), corners[f][k]) << f;
        }
    for (unsigned v = 8; v < m.vn(); ++v)
        EXPECT_LT(m.vPos(v).x, h - 1e-4f) << v;
}

} // namespace
