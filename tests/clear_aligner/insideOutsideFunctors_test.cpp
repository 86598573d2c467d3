/*
 * Pushes a flat grid out of a box and compares each vertex with where it started; clamping and
 * min/max are checked alone on known limits. The inside/outside functor writes its positions to a
 * separate vector, and the tests go on reading the original ones from the plate, so one plate
 * serves several runs. Border vertices must keep their place, covered ones must rise and distant
 * ones must stay flat.
 */
#include "clear_aligner/insideOutsideFunctors.h"
#include "engine_types/mesh/editMeshNode.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

using NUX::CADENGINE::clampPointFunctor;
using NUX::CADENGINE::computeMinMaxPointFunctor;
using NUX::CADENGINE::insideOutsideTestFunctor3;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

// Flat n x n grid over [-1, 1]^2 at z = 0, normals up.
editMeshNode plate(int n = 21)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            m.addVertex({-1 + 2.0f * i / (n - 1), -1 + 2.0f * j / (n - 1), 0});
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            // Vertex (i, j) has index j * n + i, so a + 1 is the next in x and a + n the next in
            // y. Both triangles run counter-clockwise seen from +z, which gives the upward
            // normals.
            unsigned a = j * n + i;
            m.addTriFace(a, a + 1, a + n + 1);
            m.addTriFace(a, a + n + 1, a + n);
        }
    m.computeEVEF();
    return node;
}

editMeshNode box(point3<float> lo, point3<float> hi)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int i = 0; i < 8; ++i)
        m.addVertex({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : q)
        m.addTriFace(f[0], f[1], f[2]), m.addTriFace(f[0], f[2], f[3]);
    m.computeEVEF();
    return n;
}

// Expects starting positions, not moved ones. The tolerance only absorbs rounding: with 21 points
// per side the next row in is at 0.9.
bool onBorder(const point3<float>& p)
{
    return std::fabs(std::fabs(p.x) - 1) < 1e-6f || std::fabs(std::fabs(p.y) - 1) < 1e-6f;
}

TEST(insideOutsideFunctors, clampAndBox)
{
    clampPointFunctor clamp;
    point3<float> p(-5, 0.5f, 9);
    clamp({0, 0, 0}, {1, 1, 1}, p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0.5f);
    EXPECT_EQ(p.z, 1);
    point3<float> q(0.5f, 0.5f, 0.5f);
    // 0.5 is raised to 2 and then cut to 1; applying the upper limit first would end at 2.
    clamp({2, 0, 0}, {1, 1, 1}, q); // lower above upper: upper wins
    EXPECT_EQ(q.x, 1);

    point3<float> lo, hi;
    editMeshNode empty;
    computeMinMaxPointFunctor()(empty, lo, hi);
    // Without vertices the limits come back reversed, minimum above maximum, so they describe no
    // extent.
    EXPECT_EQ(lo.x, FLT_MAX);
    EXPECT_EQ(hi.z, -FLT_MAX);
    editMeshNode b = box({-1, -2, -3}, {1, 2, 3});
    computeMinMaxPointFunctor()(b, lo, hi);
    EXPECT_EQ(lo.y, -2);
    EXPECT_EQ(hi.z, 3);
}

TEST(insideOutsideFunctors, facesInsideTheSecondMeshArePushedOutBordersStay)
{
    editMeshNode a = plate();
    editMeshNode b = box({-0.3f, -0.3f, -0.2f}, {0.3f, 0.3f, 0.05f});
    const float ball = 0.05f;
    std::vector<point3<float>> pos;
    insideOutsideTestFunctor3()(a, b, 123.0f, ball, {-10, -10, -10}, {10, 10, 10}, pos);
    const auto& m = *a.getEditMesh();
    ASSERT_EQ(pos.size(), m.vn());
    float centreLift = 0;
    for (unsigned v = 0; v < m.vn(); ++v) {
        const auto& p0 = m.vPos(v);
        if (onBorder(p0)) {
            EXPECT_EQ(pos[v].x, p0.x);
            EXPECT_EQ(pos[v].y, p0.y);
            EXPECT_EQ(pos[v].z, p0.z);
        }
        if (std::fabs(p0.x) < 0.1f && std::fabs(p0.y) < 0.1f)
            centreLift = std::max(centreLift, pos[v].z);
        // Far from the box the plate stays flat.
        if (std::fabs(p0.x) > 0.7f || std::fabs(p0.y) > 0.7f) {
            EXPECT_NEAR(pos[v].z, 0, 1e-4f);
        }
    }
    // The top of the box (0.05) is covered with balls of 0.05: the plate
    // over it rises to about 0.1.
    EXPECT_GT(centreLift, 0.07f);
    // The lower bound of 0.07 lies above the box's top at 0.05, so merely reaching its surface
    // would not pass.
    EXPECT_LT(centreLift, 0.2f);

    // The same with a box whose top is at 0.02: moved corners stay in it.
    std::vector<point3<float>> clamped;
    // Left free, the plate would rise to about 0.1, so the limit of 0.02 really cuts in here.
    insideOutsideTestFunctor3()(a, b, 0.0f, ball, {-10, -10, -10}, {10, 10, 0.02f}, clamped);
    for (unsigned v = 0; v < m.vn(); ++v)
        EXPECT_LE(clamped[v].z, 0.02f + 1e-6f);
    // The ignored value changes nothing.
    std::vector<point3<float>> again;
    insideOutsideTestFunctor3()(a, b, -7.0f, ball, {-10, -10, -10}, {10, 10, 10}, again);
    for (unsigned v = 0; v < m.vn(); ++v)
        EXPECT_EQ(again[v].z, pos[v].z);
}

TEST(insideOutsideFunctors, withoutContactOnlyTangentialSmoothingActs)
{
    editMeshNode a = plate();
    // The plate's nearest corner (1, 1, 0) is over 4 away from this box, far beyond the ball's
    // 0.1, so nothing pushes.
    editMeshNode b = box({3, 3, 3}, {4, 4, 4});
    std::vector<point3<float>> pos;
    insideOutsideTestFunctor3()(a, b, 0, 0.1f, {-10, -10, -10}, {10, 10, 10}, pos);
    const auto& m = *a.getEditMesh();
    for (unsigned v = 0; v < m.vn(); ++v) {
        EXPECT_NEAR(pos[v].z, 0, 1e-5f);
        if (onBorder(m.vPos(v))) {
            EXPECT_EQ(pos[v].x, m.vPos(v).x);
        }
    }
}

} // namespace
