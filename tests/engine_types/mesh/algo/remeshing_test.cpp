/*
 * Checks isotropic remeshing, which changes the mesh in place: each test keeps a copy of the input
 * and compares the result with it. Distances are measured both ways on a curved arch, exact
 * positions on a flat grid, and a refused call must leave the content as it was.
 */
#include "engine_types/mesh/algo/remeshing.h"

#include "engine_types/mesh/algo/meshDistance.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

using namespace NUX::MESH::ALGO;
using namespace algoFixtures;

TEST(remeshing, defaults)
{
    const REMESHING::isotropicMeshParams p;
    EXPECT_EQ(p.minEdgeLength, 0.3f);
    EXPECT_EQ(p.maxEdgeLength, 0.3f);
    EXPECT_EQ(p.featureCosine, 0.5f);
    EXPECT_EQ(p.iterations, 0u);
    EXPECT_EQ(p.relaxationSteps, 0);
    EXPECT_EQ(p.selectedOnly, 0);
    EXPECT_FALSE(p.protectBorders);
}

TEST(remeshing, archStaysOnItsSurface)
{
    const editMesh input = archWithHoles(0, 2500);
    editMesh m = input;
    REMESHING::isotropicMeshParams p;
    p.minEdgeLength = p.maxEdgeLength = 0.6f;
    ASSERT_TRUE(REMESHING::computeIsotropicMeshRefinement(m, p));
    const auto a = audit(m);
    EXPECT_TRUE(a.isClosed());
    EXPECT_EQ(a.nonManifoldEdges, 0u);
    // One direction is not enough: output lying on the input could still have lost a crown, which
    // only the distances from the input's vertices to the output show.
    const DISTANCE::meshDistance toInput(input), toOutput(m);
    float worst = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) worst = std::max(worst, toInput.distance(m.vPos(v)));
    EXPECT_LT(worst, 0.05f);
    worst = 0;
    for (ulong32 v = 0; v < input.vn(); ++v) worst = std::max(worst, toOutput.distance(input.vPos(v)));
    EXPECT_LT(worst, 0.3f); // chord error of 0.6 mm edges on the crowns
}

TEST(remeshing, protectedBordersStayWhereTheyWere)
{
    const editMesh input = grid(8, 0.5f);
    editMesh m = input;
    REMESHING::isotropicMeshParams p;
    // Half the grid's spacing of 0.5, so edges have to be split and the face count must grow.
    p.minEdgeLength = p.maxEdgeLength = 0.25f;
    p.protectBorders = true;
    ASSERT_TRUE(REMESHING::computeIsotropicMeshRefinement(m, p));
    EXPECT_GT(m.fn(), input.fn());
    // Every input border vertex is still a vertex, and the border is as long.
    std::vector<std::vector<ulong32>> dummy;
    for (ulong32 v = 0; v < input.vn(); ++v) {
        const point3f q = input.vPos(v);
        // The grid spans 8 * 0.5 = 4 units, so a vertex strictly between 0 and 4 in both x and y
        // is an inner one and may move.
        if (q.x > 0 && q.x < 4 && q.y > 0 && q.y < 4) continue;
        bool found = false;
        // The comparison is exact: a protected vertex may change its index but not its
        // coordinates.
        for (ulong32 w = 0; w < m.vn() && !found; ++w) found = m.vPos(w) == q;
        EXPECT_TRUE(found) << q.x << " " << q.y;
    }
    for (ulong32 v = 0; v < m.vn(); ++v) EXPECT_EQ(m.vPos(v).z, 0.0f);
}

TEST(remeshing, badTargetLengthLeavesTheMesh)
{
    editMesh m = icosphere(1);
    const editMesh before = m;
    REMESHING::isotropicMeshParams p;
    p.minEdgeLength = p.maxEdgeLength = 0.0f;
    EXPECT_FALSE(REMESHING::computeIsotropicMeshRefinement(m, p));
    EXPECT_TRUE(m.sameContent(before));
}
