/*
 * Checks the solids built from base outlines: the face lists of the prisms, the height span and
 * facing of upper and lower base meshes, the OBJ text of an extruded polygon and the projection of
 * points onto a base. A prism keeps the outline as its first ring of vertices, adds a second ring
 * and closes one end only. The closing face comes last in the list, which the tests rely on to
 * find it.
 */
#include "virtual_base/baseMesh.h"

#include "engine_types/mesh/editMeshNode.h"
#include "virtual_base/virtualBaseModel.h"

#include <gtest/gtest.h>

using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using namespace NUX::ORTHOENGINE;
using p3 = point3<float>;

namespace {
void zSpan(const editMeshNode& node, float& lo, float& hi)
{
    // Limits start the wrong way round so that the first vertex sets both; a node without vertices
    // leaves lo above hi.
    lo = 1e30f;
    hi = -1e30f;
    for (NUX::ulong32 v = 0; v < node.vn(); ++v) {
        lo = std::min(lo, node.vPos(v).z);
        hi = std::max(hi, node.vPos(v).z);
    }
}
} // namespace

TEST(baseMeshPrism, SevenPointOutlineGivesQuadsAndBottom)
{
    baseDescriptor d;
    cadRep rep;
    std::vector<p3> pts;
    prismFaces faces;
    EXPECT_TRUE(d.buildStraightBasePrism(rep, pts, faces));
    ASSERT_EQ(pts.size(), 14u);
    ASSERT_EQ(faces.size(), 8u);
    // Side i joins outline points i and i + 1 to their copies 7 places later; the last side wraps
    // round to point 0. The closing face lists the outline backwards, which turns its normal up,
    // away from the prism that reaches down to z = -200.
    EXPECT_EQ(faces[0], (std::vector<std::uint32_t>{0, 1, 8, 7}));
    EXPECT_EQ(faces[6], (std::vector<std::uint32_t>{6, 0, 7, 13}));
    EXPECT_EQ(faces[7], (std::vector<std::uint32_t>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(pts[7].z, -200.0f);

    cadRep rounded;
    pts.clear();
    faces.clear();
    d.buildBasePrism(rounded, pts, faces, 8);
    // Fourteen outline points give two rings of 14, and 14 sides plus the closing face.
    EXPECT_EQ(pts.size(), 28u);
    EXPECT_EQ(faces.size(), 15u);

    // A vector count that differs from the vertex count changes nothing.
    std::vector<p3> kept = pts;
    extrudeOutline(*rep.polygons[0], pts, faces, std::vector<p3>(3, p3(0, 0, 1)), 0.0f);
    EXPECT_EQ(pts, kept);
    EXPECT_EQ(faces.size(), 15u);
}

TEST(baseMeshPrism, UpperAndLowerSpans)
{
    baseMeshSettings settings;
    upBaseDescriptor up;
    up.zOffset = 17.5f;
    downBaseDescriptor down;
    down.zOffset = -17.5f;
    editMeshNode upper, lower;
    EXPECT_TRUE(buildUpBaseMesh(up, &upper, settings));
    EXPECT_TRUE(buildDownBaseMesh(down, &lower, settings));
    float lo, hi;
    zSpan(upper, lo, hi);
    // The prisms are 200 high and grow away from the teeth: 17.5 - 200 = -182.5 for the upper
    // base, -17.5 + 200 = 182.5 for the lower.
    EXPECT_FLOAT_EQ(lo, -182.5f);
    EXPECT_FLOAT_EQ(hi, 17.5f);
    zSpan(lower, lo, hi);
    EXPECT_FLOAT_EQ(lo, -17.5f);
    EXPECT_FLOAT_EQ(hi, 182.5f);
    EXPECT_EQ(lower.fn(), 15u);
    EXPECT_EQ(up.points.size(), 7u);
    EXPECT_EQ(down.points.size(), 7u);
    // Both prisms face outward: the closed end's normal points away from the base.
    EXPECT_GT(upper.fNor(upper.fn() - 1).z, 0.5f);
    EXPECT_LT(lower.fNor(lower.fn() - 1).z, -0.5f);

    baseDescriptor none;
    none.points.clear();
    // Without a node to fill, the call still computes the outline and stores it in the descriptor.
    EXPECT_TRUE(buildUpBaseMesh(none, nullptr, settings));
    EXPECT_EQ(none.points.size(), 7u);
}

TEST(baseMeshObj, ExtrudedTextOfASquare)
{
    cadRep rep;
    for (const p3& p : {p3(0, 0, 0), p3(1, 0, 0), p3(1, 1, 0), p3(0, 1, 0)}) rep.addPoint(p);
    // The cast holds because the polygon handed over on this same line is a virtualBaseModel.
    auto* model = static_cast<virtualBaseModel*>(rep.addPolygon(std::make_unique<virtualBaseModel>()));
    model->indices = {0, 1, 2, 3};
    const std::vector<p3> vectors(4, p3(0, 0, 2));
    std::string text;
    // With zero steps only the flat polygon is written, its corners counted from 1 as OBJ does.
    model->extrudedObjText(text, vectors, 0, 0.0f);
    EXPECT_EQ(text, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4 \n");
    // Two steps divide the vector (0, 0, 2) into rings at z = 0, 1 and 2, and the last argument
    // adds 0.5 to every y.
    model->extrudedObjText(text, vectors, 2, 0.5f);
    EXPECT_EQ(text,
              "v 0 0.5 0\nv 1 0.5 0\nv 1 1.5 0\nv 0 1.5 0\n"
              "v 0 0.5 1\nv 1 0.5 1\nv 1 1.5 1\nv 0 1.5 1\n"
              "f 5 6 2 1\nf 6 7 3 2\nf 7 8 4 3\nf 8 5 1 4\n"
              "v 0 0.5 2\nv 1 0.5 2\nv 1 1.5 2\nv 0 1.5 2\n"
              "f 9 10 6 5\nf 10 11 7 6\nf 11 12 8 7\nf 12 9 5 8\n"
              "f 1 2 3 4 \n");
    // Three vectors for four corners do not fit; the text of the previous call must be cleared,
    // not kept.
    model->extrudedObjText(text, std::vector<p3>(3), 1, 0.0f);
    EXPECT_TRUE(text.empty());
}

TEST(baseMeshProjection, EmptyAndHits)
{
    editMeshNode node;
    std::vector<p3> hits;
    std::vector<std::int32_t> faces;
    EXPECT_TRUE(projectPointsOnMesh({}, {}, node, hits, faces));
    EXPECT_TRUE(hits.empty());

    baseMeshSettings settings;
    downBaseDescriptor d;
    d.zOffset = -17.5f;
    buildDownBaseMesh(d, &node, settings);
    // One miss makes the result false, but the hits keep the order of the points. The first ray
    // starts inside and meets the side at half the width, x = 50.
    EXPECT_FALSE(projectPointsOnMesh({p3(0, 20, 0), p3(0, 20, 0)}, {p3(1, 0, 0), p3(0, 0, 1)}, node, hits, faces));
    EXPECT_GE(faces[0], 0);
    EXPECT_NEAR(hits[0].x, 50.0f, 1e-3f);
    EXPECT_EQ(faces[1], -1); // up the open prism: nothing to hit
}
