/*
 * Exercises edits that change a mesh's connectivity: splitting an edge, triangulating larger
 * faces, deleting and compacting faces, and subdividing a selection. Each result is judged by
 * exact element counts, and mostly also by the mesh's own state check and an independent audit for
 * closedness and manifoldness. Picking and cloning go through a node that owns its mesh, so edits
 * made through the mesh reference show up in the node's next ray query.
 */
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
    // The split adds a corner to the two triangles sharing the edge and creates no face, so
    // exactly two quads appear.
    for (ulong32 f = 0; f < m.fn(); ++f) quads += m.F2VNUM(f) == 4 ? 1 : 0;
    EXPECT_EQ(quads, 2u);
    EXPECT_TRUE(m.checkMeshState());
    m.midpointTriangulate(false, false);
    // Each quad becomes four triangles around a new centre point, a gain of three: 20 - 2 + 8 =
    // 26. A cut along a diagonal would gain only one per quad.
    EXPECT_EQ(m.fn(), nf + 6);
    m.computeEdges(false);
    m.computeVE(true);
    EXPECT_TRUE(m.checkMeshState());
    const auto au = audit(m);
    EXPECT_TRUE(au.isClosed());
    EXPECT_TRUE(au.isCleanManifold());
    // The 26 closed triangles have 39 edges, so 9999 is out of range and must be refused with the
    // invalid index.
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
    // The point has x < y, above the diagonal of the first cell, which puts it in that cell's
    // second triangle.
    EXPECT_EQ(face, 1u);
    EXPECT_FALSE(node.getRayIntersect({0.25f, 0.75f, 5}, {0, 0, 1}, hit, face, t));
    m.deleteFace(1);
    ASSERT_TRUE(node.getRayIntersect({0.25f, 0.75f, 5}, {0, 0, -1}, hit, face, t) == false);
    // Cloned while the deleted face still occupies its slot, so the copy keeps counting 8 after
    // the original is compacted to 7.
    std::unique_ptr<NUX::MESH::EDITING::editMeshNode> copy(node.clone());
    m.compactFaces();
    m.compactEdges();
    EXPECT_EQ(m.fn(), 7u);
    EXPECT_TRUE(node.checkState());
    EXPECT_EQ(copy->getEditMesh()->fn(), 8u); // the clone does not share storage
}

TEST(editMeshOperations, catmullClarkOfSelectedFaces)
{
    // Everything selected: a closed surface of quads that shrinks inside the
    // control sphere but stays near it.
    {
        editMesh m = icosphere(1);
        for (ulong32 f = 0; f < m.fn(); ++f) m.selectFace(f);
        const ulong32 nf = m.fn();
        m.catmullClarkSubdivideSelected(true);
        // Works without selecting again because the first pass leaves its new quads selected: 80
        // triangles give 240 quads, then 960.
        m.catmullClarkSubdivideSelected(true);
        EXPECT_EQ(m.fn(), nf * 3 * 4);
        for (ulong32 f = 0; f < m.fn(); ++f) EXPECT_EQ(m.F2VNUM(f), 4u);
        EXPECT_TRUE(m.checkMeshState());
        const auto au = audit(m);
        EXPECT_TRUE(au.isClosed());
        EXPECT_TRUE(au.isCleanManifold());
        EXPECT_GT(au.signedVolume, 0.0);
        for (ulong32 v = 0; v < m.vn(); ++v) {
            EXPECT_LE(m.vPos(v).length(), 1.0f + 1e-5f);
            EXPECT_GE(m.vPos(v).length(), 0.85f);
        }
    }
    // Upper half selected: the lower faces keep their corners where they
    // were, gain only points on their own edges, and the mesh stays closed.
    {
        editMesh m = icosphere(1);
        const editMesh before = m;
        std::vector<char> lower(m.fn());
        for (ulong32 f = 0; f < m.fn(); ++f) {
            point3f c(0, 0, 0);
            for (ulong32 k = 0; k < 3; ++k) c += m.vPos(m.F2V(f, k));
            lower[f] = c.z < 0;
            m.selectFace(f, !lower[f]);
        }
        m.catmullClarkSubdivideSelected(true);
        EXPECT_TRUE(m.checkMeshState());
        const auto au = audit(m);
        EXPECT_TRUE(au.isClosed());
        // The rim triangles fan into slivers in the audit; only the topology counts.
        EXPECT_EQ(au.nonManifoldEdges, 0u);
        EXPECT_EQ(au.misorientedEdges, 0u);
        EXPECT_EQ(au.nonManifoldVertices, 0u);
        bool grown = false;
        // Old face indices stay usable after the subdivision: an unselected face keeps its slot,
        // and a selected one's slot now holds one of its quads.
        for (ulong32 f = 0; f < before.fn(); ++f) {
            if (!lower[f]) {
                EXPECT_EQ(m.F2VNUM(f), 4u);
                continue;
            }
            grown = grown || m.F2VNUM(f) > 3;
            // Every corner lies on the old triangle's outline.
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
                const point3f p = m.vPos(m.F2V(f, k));
                float best = 1e9f;
                for (ulong32 i = 0; i < 3; ++i) {
                    const point3f a = before.vPos(before.F2V(f, i)), b = before.vPos(before.F2V(f, (i + 1) % 3));
                    // Clamping keeps the nearest point within the edge; otherwise a corner beyond
                    // the triangle but in line with an edge would pass.
                    const float t = std::clamp((p - a).dot(b - a) / (b - a).lengthSquared(), 0.0f, 1.0f);
                    best = std::min(best, (a + (b - a) * t - p).length());
                }
                EXPECT_LT(best, 1e-5f);
            }
        }
        EXPECT_TRUE(grown);
    }
    // Nothing selected: nothing changes.
    {
        editMesh m = icosphere(0);
        m.catmullClarkSubdivideSelected(true);
        EXPECT_EQ(m.fn(), 20u);
        EXPECT_EQ(m.vn(), 12u);
    }
}
