#include "engine_types/mesh/algo/meshCleaning.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

using namespace NUX::MESH::ALGO::CLEANING;
using namespace algoFixtures;

TEST(meshCleaning, removesExactlyThePlantedDefects)
{
    editMesh m = icosphere(2);
    const ulong32 clean = m.fn();
    // duplicate face, repeated corner, zero-area sliver, a fin on edge (0, 11), a loose triangle, a loose vertex
    m.addTriFace(m.F2V(5, 0), m.F2V(5, 1), m.F2V(5, 2));
    m.addTriFace(m.F2V(7, 0), m.F2V(7, 0), m.F2V(7, 1));
    const ulong32 a = m.addVertex({3, 0, 0}), b = m.addVertex({4, 0, 0}), c = m.addVertex({5, 0, 0});
    m.addTriFace(a, b, c);
    const ulong32 tip = m.addVertex({-2, 2, 2});
    m.addTriFace(m.E2V(0, 0), m.E2V(0, 1), tip);
    const ulong32 p = m.addVertex({9, 9, 9}), q = m.addVertex({9, 10, 9}), r = m.addVertex({9, 9, 10});
    m.addTriFace(p, q, r);
    m.addVertex({7, 7, 7});
    m.computeEVEF();

    EXPECT_EQ(removeDuplicateFaces(m), 1u);
    EXPECT_EQ(removeDegenerateFaces(m, 1e-9f), 2u);
    EXPECT_EQ(removeNonManifoldFaces(m), 1u);
    EXPECT_EQ(removeIsolatedPieces(m, 10), 1u);
    EXPECT_EQ(removeUnreferencedVertices(m), 8u);
    EXPECT_EQ(m.liveFn(), clean);
    m.compact();
    const auto au = audit(m);
    EXPECT_TRUE(au.isClosed());
    EXPECT_TRUE(au.isCleanManifold());
    EXPECT_EQ(au.components, 1u);
    EXPECT_EQ(m.vn(), icosphere(2).vn());
}

TEST(meshCleaning, cleanArchIsLeftAlone)
{
    editMesh m = archWithHoles(0, 4000);
    const editMesh before = m;
    EXPECT_EQ(removeDuplicateFaces(m), 0u);
    EXPECT_EQ(removeDegenerateFaces(m, 0.0f), 0u);
    EXPECT_EQ(removeNonManifoldFaces(m), 0u);
    EXPECT_EQ(removeIsolatedPieces(m, 10), 0u);
    EXPECT_EQ(removeUnreferencedVertices(m), 0u);
    EXPECT_TRUE(m.sameContent(before));
}

TEST(meshCleaning, zeroAreaFacesAreRelaxedAndBordersStay)
{
    editMesh m = grid(4);
    // Push an inner vertex onto the line of two neighbours: two faces collapse to zero area.
    const ulong32 v = 6; // (1, 1)
    m.vPos(v) = {1.5f, 0.5f, 0}; // on the line of vertices 1 and 7
    m.computeEVEF();
    const editMesh before = m;
    EXPECT_EQ(ZERO_AREA::smoothZeroAreaFaces(m, 0.7f, 10), 0u);
    EXPECT_NE(m.vPos(v), before.vPos(v));
    for (ulong32 i = 0; i < m.vn(); ++i) {
        const point3f q = before.vPos(i);
        if (q.x == 0 || q.y == 0 || q.x == 4 || q.y == 4) {
            EXPECT_EQ(m.vPos(i), q) << i;
        }
    }
    editMesh untouched = before;
    ZERO_AREA::smoothZeroAreaFaces(untouched, 0.7f, 0);
    EXPECT_TRUE(untouched.sameContent(before));
}

TEST(meshCleaning, duplicateFacesKeepTheFirstOfEachCornerSet)
{
    // Faces with the same corners, in any order or orientation, are one face:
    // the first stays; a face sharing only some corners is no duplicate.
    editMesh m;
    for (int i = 0; i < 5; ++i) m.addVertex({float(i), float(i * i % 3), 0.0f});
    const ulong32 quad[4] = {0, 1, 3, 4}, quadBack[4] = {4, 3, 1, 0};
    m.addTriFace(0, 1, 2);  // 0 kept
    m.addTriFace(2, 0, 1);  // 1 same corners, turned
    m.addTriFace(1, 0, 2);  // 2 reversed
    m.addFace(quad, 4);     // 3 kept
    m.addFace(quadBack, 4); // 4 the quad walked backwards
    m.addTriFace(0, 1, 3);  // 5 three corners of the quad: kept
    m.addTriFace(0, 1, 2);  // 6 the first again
    m.computeEVEF();
    EXPECT_EQ(removeDuplicateFaces(m), 4u);
    const bool deleted[7] = {false, true, true, false, true, false, true};
    for (ulong32 f = 0; f < 7; ++f) EXPECT_EQ(m.isFaceDeleted(f), deleted[f]) << f;
}
