/*
 * Checks the mesh functors on small grids and spheres whose counts and areas can be worked out by
 * hand. Faces are added or deleted to plant one known case, adjacency is rebuilt where faces were
 * added, and the functor's answer is compared with the hand count.
 */
#include "engine_types/mesh/meshFunctors.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

using namespace NUX::MESH::ALGO;
using namespace algoFixtures;

TEST(meshFunctors, countersAndManifoldCheck)
{
    editMesh m = grid(2);
    const ulong32 a = m.addVertex({5, 0, 0}), b = m.addVertex({6, 0, 0}), c = m.addVertex({7, 0, 0});
    m.addTriFace(a, b, c); // zero area
    m.computeEVEF();
    EXPECT_EQ(CLEANING::countZeroAreaFacesFunctor()(m, 0.0f), 1u);
    EXPECT_EQ(CLEANING::countZeroAreaFacesFunctor()(m, 1.0f), m.fn()); // every area 0.5 <= 1
    EXPECT_EQ(CLEANING::countZeroLengthEdgesFunctor()(m, 0.0f), 0u);
    // The limit lies between the unit edges and the diagonals of about 1.41; the sliver has edges
    // of 1, 1 and 2, so two of them count.
    EXPECT_EQ(CLEANING::countZeroLengthEdgesFunctor()(m, 1.01f), 12u + 2u); // unit edges of the grid + the sliver's
    // The stale entry shows that the functor empties the list when it finds nothing.
    std::vector<ulong32> bad{99};
    EXPECT_TRUE(SURFACE::isMeshManifoldFunctor()(icosphere(1), bad));
    EXPECT_TRUE(bad.empty());
    editMesh fin = grid(1);
    const ulong32 t = fin.addVertex({0.5f, 0.5f, 1});
    fin.addTriFace(0, 3, t); // third face on the diagonal
    fin.computeEVEF();
    EXPECT_FALSE(SURFACE::isMeshManifoldFunctor()(fin, bad));
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(fin.E2FNUM(bad[0]), 3u);
}

TEST(meshFunctors, areasNormalConeAndLiveFaces)
{
    editMesh m = grid(3);
    EXPECT_FLOAT_EQ(SURFACE::areaFacesFunctor()(m), 9.0f);
    m.selectFace(0);
    m.selectFace(1);
    EXPECT_FLOAT_EQ(SURFACE::areaSelFacesFunctor()(m), 1.0f);

    editMesh s = icosphere(2);
    s.computeNormals(false);
    SELECTION::removeFacesOutsideNormalConeFunctor()(s, {0, 0, 1}, 90.0f);
    // Faces are only marked deleted, so the indices still match the normals.
    for (ulong32 f = 0; f < s.fn(); ++f) EXPECT_EQ(s.isFaceDeleted(f), !(s.fNor(f).z > 0)) << f;

    NUX::MESH::EDITING::editMeshNode node;
    std::vector<ulong32> live{1, 2};
    SELECTION::selectValidFacesFunctor()(node, live);
    EXPECT_TRUE(live.empty());
    *node.getEditMesh() = grid(1);
    node.getEditMesh()->deleteFace(0);
    SELECTION::selectValidFacesFunctor()(node, live);
    EXPECT_EQ(live, std::vector<ulong32>{1});
}
