#include "engine_types/mesh/algo/holeFilling.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

using namespace NUX::MESH::ALGO::HOLEFILLING;
using namespace algoFixtures;

TEST(holeFilling, listsBorderLoopsInCapOrderAndCapsThem)
{
    editMesh m = grid(4);
    const editMesh before = m;
    std::vector<std::vector<ulong32>> loops;
    ASSERT_EQ(trivialHoleFilling(m, loops), HOLE_FILLING_OK);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].size(), 16u);
    EXPECT_TRUE(m.sameContent(before));

    addPolyFaces(m, loops);
    m.midpointTriangulate(false, true);
    const auto a = audit(m);
    EXPECT_TRUE(a.isClosed());
    EXPECT_TRUE(a.isCleanManifold()) << "cap must be oriented like its neighbours";
    EXPECT_TRUE(m.checkMeshState());
}

TEST(holeFilling, emptyMeshIsReported)
{
    editMesh m;
    std::vector<std::vector<ulong32>> loops;
    EXPECT_EQ(trivialHoleFilling(m, loops), HOLE_FILLING_EMPTY_MESH);
    computeHoleFillingParams p;
    EXPECT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_EMPTY_MESH);
}

TEST(holeFilling, defaultParameters)
{
    const computeHoleFillingParams p;
    EXPECT_FALSE(p.fair);
    EXPECT_EQ(p.refineMinBorderEdges, 10);
    EXPECT_EQ(p.maxHoleDiameter, 10.0f);
    EXPECT_EQ(p.densityControlFactor, 3.0f);
    EXPECT_EQ(p.relaxationWeight, 0.7f);
    EXPECT_EQ(p.relaxationPasses, 10);
    EXPECT_EQ(p.maxHoleEdges, 1000);
    EXPECT_TRUE(p.filledHoles.empty());
    EXPECT_TRUE(p.newFaces.empty());
}

TEST(holeFilling, holesInAnArchAreClosedManifold)
{
    for (bool fair : {false, true}) {
        editMesh m = archWithHoles(3);
        const auto before = audit(m);
        ASSERT_GE(before.borderLoops, 1u);
        computeHoleFillingParams p;
        p.fair = fair;
        p.maxHoleDiameter = 0;
        ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
        EXPECT_EQ(p.filledHoles.size(), before.borderLoops);
        const auto after = audit(m);
        EXPECT_TRUE(after.isClosed()) << "fair " << fair;
        EXPECT_TRUE(after.isCleanManifold()) << "fair " << fair;
        EXPECT_EQ(after.components, before.components);
        EXPECT_TRUE(m.checkMeshState());
    }
}

TEST(holeFilling, smallAndLargeHolesOfAPunchedSphere)
{
    // One 5-edge hole (triangulated only) and one larger hole (refined).
    editMesh m = icosphere(3);
    const point3f top = m.vPos(0);
    std::vector<ulong32> disc;
    ulong32 far = 0;
    float farDist = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        const point3f c = (m.vPos(m.F2V(f, 0)) + m.vPos(m.F2V(f, 1)) + m.vPos(m.F2V(f, 2))) / 3.0f;
        if ((c - top).length() < 0.45f) disc.push_back(f);
        if ((c - top).length() > farDist) {
            farDist = (c - top).length();
            far = f;
        }
    }
    ASSERT_GT(disc.size(), 10u);
    for (ulong32 f : disc) m.deleteFace(f);
    m.deleteFace(far);
    ASSERT_EQ(audit(m).borderLoops, 2u);
    computeHoleFillingParams p;
    p.maxHoleDiameter = 0;
    ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
    const auto a = audit(m);
    EXPECT_TRUE(a.isClosed());
    EXPECT_TRUE(a.isCleanManifold());
    EXPECT_GT(a.signedVolume, 3.5); // close to 4/3 pi
}

TEST(holeFilling, sizeLimitsLeaveHolesOpenAndTheMeshUntouched)
{
    editMesh m = grid(6);
    const editMesh before = m;
    computeHoleFillingParams p;
    p.maxHoleDiameter = 2.0f; // the border's box diagonal is 6 sqrt 2
    ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
    EXPECT_TRUE(p.filledHoles.empty());
    EXPECT_TRUE(m.sameContent(before));
    p.maxHoleDiameter = 0;
    p.maxHoleEdges = 10; // the border has 24 edges
    ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
    EXPECT_TRUE(m.sameContent(before));
}
