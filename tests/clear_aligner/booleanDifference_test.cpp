/*
 * Checks subtraction of one closed mesh from another, the copies to and from the exchange mesh,
 * the splitting of quads and the choice of a ball subset. The solids come from box, and volume
 * measures what is left of them, so the results are judged mainly by amount and not by the order
 * of faces or vertices. The ball test uses no mesh: hand-placed spheres of radius 1 decide by
 * their distances which balls go, stay or are added.
 */
#include "clear_aligner/booleanDifference.h"
#include "clear_aligner/shrinkWrapping.h"
#include "engine_types/mesh/ballMesh.h"
#include "engine_types/mesh/editMeshNode.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace NUX::ORTHOENGINE;
using NUX::MATH::sphere3;
using NUX::MESH::EDITING::ballMesh;
using NUX::MESH::EDITING::editMeshNode;

// Bit 0 of a corner's index picks x, bit 1 y and bit 2 z, so corner 5 is (hi, lo, hi). The faces
// wind outwards, which volume needs for a positive result.
editMeshNode box(float lo, float hi, bool quads = false)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int i = 0; i < 8; ++i)
        m.addVertex({(i & 1) ? hi : lo, (i & 2) ? hi : lo, (i & 4) ? hi : lo});
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : q) {
        if (quads)
            m.addQuadFace(f[0], f[1], f[2], f[3]);
        else
            m.addTriFace(f[0], f[1], f[2]), m.addTriFace(f[0], f[2], f[3]);
    }
    m.computeEVEF();
    return n;
}

// Sums the signed tetrahedra between the origin and each fan triangle of a face. The sum is the
// enclosed volume only for a closed mesh with consistent winding; a box from 0 to 2 gives 8.
double volume(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    double v = 0;
    for (unsigned f = 0; f < m.fn(); ++f) {
        // Deleted faces keep their index below fn() and would otherwise still add volume.
        if (m.isFaceDeleted(f))
            continue;
        const auto& a = m.vPos(m.F2V(f, 0));
        for (unsigned k = 1; k + 1 < m.F2VNUM(f); ++k) {
            const auto &b = m.vPos(m.F2V(f, k)), &c = m.vPos(m.F2V(f, k + 1));
            v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                  double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                  double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                 6.0;
        }
    }
    return v;
}

TEST(booleanDifference, exchangeCopiesKeepIndicesBothWays)
{
    editMeshNode tri;
    auto& m = *tri.getEditMesh();
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({0, 1, 0});
    m.addTriFace(0, 1, 2);
    dataExchange::editMesh x;
    copyToExchangeMesh(tri, x);
    EXPECT_EQ(x.vn(), 3u);
    EXPECT_EQ(x.fn(), 1u);
    EXPECT_EQ(x.fvn(), 3u);
    EXPECT_EQ(x.fV(0, 1), 1u);
    EXPECT_EQ(x.checkMeshState(), 0);
    EXPECT_FALSE(x.isFaceDeleted(0));
    dataExchange::editMesh copy(x);
    {
        // Moving x away and destroying it shows that the copy owns its arrays: shared ones would
        // be gone before the copy back.
        dataExchange::editMesh gone(std::move(x));
    }
    editMeshNode back;
    copyFromExchangeMesh(copy, back);
    const auto& b = *back.getEditMesh();
    ASSERT_EQ(b.vn(), 3u);
    ASSERT_EQ(b.fn(), 1u);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(b.F2V(0, k), k);
    EXPECT_EQ(b.vPos(1).x, 1);
}

TEST(booleanDifference, boxLessBoxAndARefusedOperand)
{
    editMeshNode a = box(0, 2), b = box(1, 3), out;
    booleanDifference(a, b, out);
    // The boxes share the cube from 1 to 2, of volume 1, so 7 remains.
    EXPECT_NEAR(volume(out), 8 - 1, 1e-4);
    // An open second operand: the result is the first unchanged.
    editMeshNode open = box(1, 3);
    open.getEditMesh()->deleteFace(0);
    open.getEditMesh()->compactFaces();
    booleanDifference(a, open, out);
    EXPECT_NEAR(volume(out), 8, 1e-6);
    EXPECT_EQ(out.getEditMesh()->liveFn(), a.getEditMesh()->liveFn());
}

TEST(booleanDifference, quadsBecomeTrianglesOthersStay)
{
    editMeshNode q = box(0, 1, true);
    triangulateAllQuads(q);
    EXPECT_EQ(q.getEditMesh()->liveFn(), 12u);
    EXPECT_NEAR(volume(q), 1, 1e-6);
    editMeshNode t = box(0, 1);
    triangulateAllQuads(t);
    // fn() counts deleted faces too, so 12 shows that no triangle was replaced by new ones.
    EXPECT_EQ(t.getEditMesh()->fn(), 12u);
}

struct jig : NUX::CADENGINE::shrinkWrappingComputation {};

TEST(booleanDifference, ballSubsetDropsTouchingBallsAndAddsNearOnes)
{
    ballMesh balls, other;
    balls.balls = {sphere3<float>({0, 0, 0}, 1), sphere3<float>({10, 0, 0}, 1)};
    balls.ballSource = {0, 1};
    // Two balls of radius 1 touch up to a centre distance of 2. The distances here are 1.5, 2.2
    // and 5, and even two radii grown to 1.5 reach only 3.
    other.balls = {sphere3<float>({0, 1.5f, 0}, 1),  // touches ball 0
                   sphere3<float>({12.2f, 0, 0}, 1), // misses ball 1, reaches it at 1.5 x
                   sphere3<float>({15, 0, 0}, 1)};   // misses even then
    other.ballSource = {5, 6, 7};
    other.initSpatial(30);
    balls.initSpatial(30);
    NUX::CADENGINE::shrinkWrappingComputation::shrinkWrappingParams p;
    // The old entry 42 has to vanish when a subset is made, whereas the 9 further down has to
    // survive.
    std::vector<unsigned> added{42};
    jig().computeBallSubset(other, p, balls, added);
    ASSERT_EQ(balls.balls.size(), 2u);
    EXPECT_EQ(balls.balls[0].center.x, 10);
    EXPECT_FLOAT_EQ(balls.balls[1].center.x, 12.2f);
    EXPECT_EQ(balls.ballSource[1], 6u);
    EXPECT_EQ(added, std::vector<unsigned>{1});

    // Every ball touches other: nothing changes.
    ballMesh all;
    all.balls = {sphere3<float>({0, 1, 0}, 1)};
    all.ballSource = {3};
    std::vector<unsigned> untouched{9};
    jig().computeBallSubset(other, p, all, untouched);
    EXPECT_EQ(all.balls.size(), 1u);
    EXPECT_EQ(untouched, std::vector<unsigned>{9});
}

} // namespace
