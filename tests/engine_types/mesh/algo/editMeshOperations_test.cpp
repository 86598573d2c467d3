#include "engine_types/mesh/editMeshNode.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

using namespace algoFixtures;

TEST(editMeshOperations, splitThenMidpointTriangulateKeepsAClosedSurface)
{
    editMesh m = icosphere(0);
    const ulong32 nv = m.vn(), nf = m.fn();
    const ulong32 e = 0, a = m.E2V(e, 0), b = m.E2V(e, 1);
    const ulong32 v = m.splitEdgeNoUpdate(e, (m.vPos(a) + m.vPos(b)) * 0.5f);
    EXPECT_EQ(v, nv);
    EXPECT_EQ(m.fn(), nf);
    ulong32 quads = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) quads += m.F2VNUM(f) == 4 ? 1 : 0;
    EXPECT_EQ(quads, 2u);
    EXPECT_TRUE(m.checkMeshState());
    m.midpointTriangulate(false, false);
    EXPECT_EQ(m.fn(), nf + 6);
    m.computeEdges(false);
    m.computeVE(true);
    EXPECT_TRUE(m.checkMeshState());
    const auto au = audit(m);
    EXPECT_TRUE(au.isClosed());
    EXPECT_TRUE(au.isCleanManifold());
    EXPECT_EQ(m.splitEdgeNoUpdate(9999, {0, 0, 0}), editMesh::invalid);
}

TEST(editMeshOperations, compactionAndNodePicking)
{
    NUX::MESH::EDITING::editMeshNode node;
    *node.getEditMesh() = grid(2);
    editMesh& m = *node.getEditMesh();
    point3f hit;
    ulong32 face = 0;
    float t = 0;
    ASSERT_TRUE(node.getRayIntersect({0.25f, 0.75f, 5}, {0, 0, -1}, hit, face, t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_EQ(face, 1u);
    EXPECT_FALSE(node.getRayIntersect({0.25f, 0.75f, 5}, {0, 0, 1}, hit, face, t));
    m.deleteFace(1);
    ASSERT_TRUE(node.getRayIntersect({0.25f, 0.75f, 5}, {0, 0, -1}, hit, face, t) == false);
    std::unique_ptr<NUX::MESH::EDITING::editMeshNode> copy(node.clone());
    m.compactFaces();
    m.compactEdges();
    EXPECT_EQ(m.fn(), 7u);
    EXPECT_TRUE(node.checkState());
    EXPECT_EQ(copy->getEditMesh()->fn(), 8u); // the clone does not share storage
}
