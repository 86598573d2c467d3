/*
 * Checks the functors that test and flip face orientation, on tiny hand-built meshes and on a
 * generated arch. The two-triangle mesh starts consistently oriented, flipping one face makes the
 * surface check fail, and flipping it again restores it. The hand-built mesh has its adjacency
 * rebuilt after faces are added, since the checks work on the edges that faces share.
 */
#include "cadengine/adjacencyModifiers.h"
#include "cadengine/orientationFunctors.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

using namespace surgery_test;
using namespace NUX::CADENGINE;

namespace {

// Two triangles on the edge 0-1 with opposite traversal.
editMesh pair()
{
    editMesh m;
    for (const point3f& p : {point3f(0, 0, 0), point3f(1, 0, 0), point3f(0, 1, 0), point3f(1, -1, 0)}) m.addVertex(p);
    m.addTriFace(0, 1, 2);
    m.addTriFace(1, 0, 3);
    m.computeEVEF();
    return m;
}

} // namespace

TEST(OrientationFunctors, ReversedFaceIsDetectedAndTurnedBack)
{
    editMesh m = pair();
    isSurfaceOrientableFunctor orientable;
    EXPECT_TRUE(orientable(m));
    reverseFaceOrderFunctor reverse;
    ASSERT_TRUE(reverse(m, 1));
    // Face 1 was (1, 0, 3) and reads backwards as (3, 0, 1). It now runs from 0 to 1 along the
    // shared edge just as face 0 does, and that equal direction is what the check rejects.
    EXPECT_EQ(m.F2V(1, 0), 3u);
    EXPECT_EQ(m.F2V(1, 1), 0u);
    EXPECT_EQ(m.F2V(1, 2), 1u);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(orientable(m));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("isSurfaceOrientableFunctor some faces with wrong orientation"),
              std::string::npos);
    ASSERT_TRUE(reverse(m, 1));
    EXPECT_TRUE(orientable(m));
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_FALSE(reverse(m, 7)); // no such face
}

TEST(OrientationFunctors, SameOrientAlongAnEdge)
{
    editMeshNode node = nodeOf(pair());
    const editMesh& m = *node.getEditMesh();
    const ulong32 e = NUX::MESH::findSharedEdgeFromVertices(m, 0, 1);
    ASSERT_NE(e, editMesh::invalid);
    sameOrientFunctor same;
    const bool first = same(m, e, 0u), second = same(m, e, 1u);
    // The two faces run the edge in opposite directions, so exactly one agrees with it. Which one
    // depends on the vertex order stored for the edge, so the test only requires the answers to
    // differ.
    EXPECT_NE(first, second);
    EXPECT_EQ(same(node, e, 0u), first);
    const ulong32 p = m.E2V(e, 0), q = m.E2V(e, 1);
    EXPECT_TRUE(same(m, e, NUX::MATH::point3<int>(int(q), 9, int(p)))); // p then q, cyclically
    EXPECT_FALSE(same(m, e, NUX::MATH::point3<int>(int(q), int(p), 9)));
    // An edge index at or beyond the edge count gives false, in the face form and in the triple
    // form.
    EXPECT_FALSE(same(m, m.en(), 0u));
    EXPECT_FALSE(same(m, m.en() + 5, NUX::MATH::point3<int>(0, 1, 2)));
}

TEST(OrientationFunctors, NonManifoldEdgeIsSkipped)
{
    // Three faces on 0-1, two of them running the same way: not examined.
    editMesh m = pair();
    m.addVertex(point3f(0, 0, 1));
    m.addTriFace(0, 1, 4);
    m.computeEVEF();
    EXPECT_TRUE(isSurfaceOrientableFunctor()(m));
}

TEST(OrientationFunctors, FixtureArchIsOrientedAndStitchingRecordCopies)
{
    editMeshNode arch = nodeOf(archMesh(3000));
    EXPECT_TRUE(isSurfaceOrientableFunctor()(arch));
    editMesh& m = *arch.getEditMesh();
    reverseFaceOrderFunctor()(m, 100);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(isSurfaceOrientableFunctor()(arch));
    testing::internal::GetCapturedStdout();

    meshStitchingFunctor record;
    EXPECT_FALSE(record.firstFlag);
    EXPECT_FALSE(record.secondFlag);
    EXPECT_TRUE(record.debugFolder.empty());
    record.firstFlag = true;
    record.debugFolder = u"dbg";
    meshStitchingFunctor copy(record);
    EXPECT_TRUE(copy.firstFlag);
    EXPECT_EQ(copy.debugFolder, u"dbg");
}
