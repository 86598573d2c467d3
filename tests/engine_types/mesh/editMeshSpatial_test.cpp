#include "tests/engine_types/mesh/meshFixtures.h"

#include "engine_types/mesh/editMeshSpatial.h"

#include "engine_types/mesh/editMeshNode.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace NUX::MESH;
using NUX::ulong32;
using ids = std::vector<std::uint32_t>;

ids sorted(ids v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Picks straight down at (x, y) from above the grid.
ids pick(editMesh& m, float x, float y)
{
    ids hits;
    std::vector<float> t;
    m.getFaceSpatial()->getElementsIntersectedFromRay({x, y, 10}, {0, 0, -1}, hits, t);
    return hits;
}

TEST(editMeshSpatial, treesFollowTheMesh)
{
    editMesh m = meshFixtures::grid(10);
    auto* faces = m.getFaceSpatial();
    ASSERT_NE(faces, nullptr);
    EXPECT_TRUE(m.hasFaceSpatial());
    EXPECT_FALSE(m.hasVertexSpatial());
    EXPECT_EQ(faces->getNumElements(), m.fn());
    // (2.25, 3.75) lies in the upper-left triangle of cell (2, 3).
    EXPECT_EQ(pick(m, 2.25f, 3.75f), ids{2 * (3 * 10 + 2) + 1});

    // Moving a vertex makes the tree stale; the next request rebuilds it in
    // the same object.
    const ulong32 lifted = 3 * 11 + 2;
    m.vPos(lifted).z = 50;
    EXPECT_FALSE(m.hasFaceSpatial());
    EXPECT_EQ(m.getFaceSpatial(), faces);
    ids lone;
    m.getVertexSpatial()->getElementsInSphere({2, 3, 50}, 0.5f, lone);
    EXPECT_EQ(lone, ids{lifted});
    EXPECT_EQ(faces->getNumElementsInSphere({2, 3, 50}, 0.1f), 6u); // the faces around the lifted vertex

    // Deleted faces are skipped at once, without a rebuild.
    const ids before = pick(m, 7.25f, 7.75f);
    ASSERT_EQ(before.size(), 1u);
    m.deleteFace(before[0]);
    EXPECT_TRUE(m.hasFaceSpatial());
    EXPECT_TRUE(pick(m, 7.25f, 7.75f).empty());

    // Added faces enter at the next request.
    const ulong32 a = m.addVertex({20, 20, 0}), b = m.addVertex({21, 20, 0}), c = m.addVertex({20, 21, 0});
    m.addTriFace(a, b, c);
    EXPECT_EQ(pick(m, 20.2f, 20.2f), ids{m.fn() - 1});

    // compact renumbers: the tree is rebuilt over the new numbering.
    m.compact();
    EXPECT_EQ(pick(m, 20.2f, 20.2f), ids{m.fn() - 1});
    EXPECT_EQ(m.getFaceSpatial()->getNumElements(), m.fn());
}

TEST(editMeshSpatial, copiesHaveTheirOwnTrees)
{
    editMesh m = meshFixtures::grid(4);
    auto* original = m.getFaceSpatial();
    editMesh copy = m;
    auto* copied = copy.getFaceSpatial();
    EXPECT_NE(copied, original);
    copy.vPos(0) = {-5, -5, 0}; // a corner of faces 0 and 1
    EXPECT_EQ(sorted([&] {
                  ids v;
                  copy.getFaceSpatial()->getElementsInSphere({-5, -5, 0}, 0.1f, v);
                  return v;
              }()),
              (ids{0, 1}));
    EXPECT_EQ(m.getFaceSpatial()->getNumElementsInSphere({-5, -5, 0}, 0.1f), 0u);

    // Assignment keeps the target's tree object, rebuilt for the new content.
    editMesh other = meshFixtures::tetrahedron();
    auto* kept = other.getFaceSpatial();
    other = m;
    EXPECT_EQ(other.getFaceSpatial(), kept);
    EXPECT_EQ(kept->getNumElements(), m.fn());
    // A moved-to mesh makes its own tree over itself.
    editMesh moved = std::move(other);
    EXPECT_EQ(moved.getFaceSpatial()->getNumElements(), m.fn());
    EXPECT_EQ(pick(moved, 1.25f, 1.75f), pick(m, 1.25f, 1.75f));
}

TEST(editMeshSpatial, polygonsAndLeafSize)
{
    editMesh m;
    for (float x : {0.0f, 2.0f})
        for (float y : {0.0f, 2.0f})
            m.addVertex({x, y, 0});
    m.addVertex({1, 3, 0});
    m.addQuadFace(0, 2, 3, 1);
    const ulong32 penta[5] = {0, 2, 3, 4, 1};
    m.addFace(penta, 5);
    m.vPos(4).z = 1; // lifts the pentagon's top corner
    m.computeFABBTree(1);
    auto* s = m.getFaceSpatial();
    EXPECT_EQ(s->getNumLeaves(), 2u);
    EXPECT_EQ(sorted(pick(m, 1.5f, 1.5f)), (ids{0, 1}));
    EXPECT_EQ(pick(m, 1.0f, 2.5f), ids{1});
    m.clearSpatialIndexing();
    EXPECT_FALSE(m.hasFaceSpatial());
    EXPECT_EQ(m.getFaceSpatial(), s);
    EXPECT_EQ(s->getNumLeaves(), 2u); // the leaf size asked for last is kept
}

} // namespace

TEST(editMeshSpatial, nodeHandsOutItsMeshTrees)
{
    NUX::MESH::EDITING::editMeshNode node;
    node.addVertex(0, 0, 0);
    node.addVertex(1, 0, 0);
    node.addVertex(0, 1, 0);
    node.addTriFace(0, 1, 2);
    EXPECT_FALSE(node.hasFaceSpatial());
    auto* s = node.getFaceSpatial();
    EXPECT_EQ(s, node.getEditMesh()->getFaceSpatial());
    EXPECT_EQ(s->getNumElementsInSphere({0.2f, 0.2f, 0}, 0.01f), 1u);
    node.setvPos(0, 5, 5, 5); // writes through the accessor make the tree stale
    EXPECT_FALSE(node.hasFaceSpatial());
    EXPECT_EQ(node.getFaceSpatial()->getNumElementsInSphere({0.2f, 0.2f, 0}, 0.01f), 0u);
    node.computeVABBTree(2);
    EXPECT_TRUE(node.hasVertexSpatial());
    EXPECT_EQ(node.getVertexSpatial()->getNumElements(), 3u);
}
