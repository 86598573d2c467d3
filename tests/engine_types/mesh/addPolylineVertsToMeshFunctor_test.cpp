#include "engine_types/mesh/addPolylineVertsToMeshFunctor.h"

#include "meshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NUX::MESH;
using NUX::ulong32;
using NUX::MESH::ALGO::PARTITIONING::TRIMMING::addPolylineVertsToMeshFunctor;

TEST(addPolylineVertsToMeshFunctor, insertsSnapsAndSplits)
{
    EDITING::editMeshNode node;
    *node.getEditMesh() = meshFixtures::grid(4);
    const editMesh& m = *node.getEditMesh();
    node.selectFace(0); // under the first point: its pieces stay selected
    const ulong32 vertsBefore = m.vn();
    const std::vector<point3f> pts = {
        {0.3f, 0.1f, 0.5f},   // inside a face, above it: projected
        {1.0f, 1.0f, 0.0f},   // on a grid vertex
        {2.5f, 2.0f, 0.0f},   // on a grid edge
        {3.005f, 3.0f, 0.0f}, // next to a vertex: snapped
        {0.31f, 0.12f, 0.0f}, // inside a face that was split before
    };
    std::vector<ulong32> out;
    ASSERT_TRUE(addPolylineVertsToMeshFunctor()(&node, pts, {}, out, true));
    ASSERT_EQ(out.size(), pts.size());
    EXPECT_LT(m.vPos(out[0]).distance(point3f(0.3f, 0.1f, 0.0f)), 1e-6f);
    EXPECT_EQ(out[1], 6u);
    EXPECT_LT(m.vPos(out[2]).distance(point3f(2.5f, 2.0f, 0.0f)), 1e-6f);
    EXPECT_EQ(out[3], 18u);
    EXPECT_NE(out[4], out[0]);
    EXPECT_EQ(m.vn(), vertsBefore + 3);
    EXPECT_TRUE(node.checkState());
    EXPECT_FALSE(m.getNeedUpdateEVEF());
    EXPECT_GE(node.getSelectedFaces().size(), 3u);
    for (ulong32 f : node.getSelectedFaces()) EXPECT_FALSE(m.isFaceDeleted(f));
    // The surface stays a flat, closed-border grid of the same area.
    float area = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        area += 0.5f * (m.vPos(m.F2V(f, 1)) - m.vPos(m.F2V(f, 0))).cross(m.vPos(m.F2V(f, 2)) - m.vPos(m.F2V(f, 0))).length();
    }
    EXPECT_NEAR(area, 16.0f, 1e-4f);

    // Without snapping a point near a vertex gets its own vertex.
    ASSERT_TRUE(addPolylineVertsToMeshFunctor()(&node, {{1.005f, 2.0f, 0}}, {}, out, false));
    EXPECT_GE(out[0], vertsBefore);

    // A polyline with faces given; a face list of the wrong length fails.
    EDITING::MODIFIER::polylineDescriptor line;
    line.controlPoints.emplace_back(point3f(3.7f, 0.2f, 0), 6u, 0u);
    ASSERT_TRUE(addPolylineVertsToMeshFunctor()(&node, line, out, true));
    EXPECT_LT(m.vPos(out[0]).distance(point3f(3.7f, 0.2f, 0)), 1e-6f);
    EXPECT_FALSE(addPolylineVertsToMeshFunctor()(&node, pts, {1, 2}, out, true));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(addPolylineVertsToMeshFunctor()(nullptr, pts, {}, out, true));
    const ulong32 vn = m.vn();
    EXPECT_FALSE(addPolylineVertsToMeshFunctor()(&node, {{1, 1, 0}, {std::nanf(""), 0, 0}}, {}, out, true));
    EXPECT_EQ(m.vn(), vn);
}
