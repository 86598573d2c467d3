/*
 * Compares computed curvature with shapes whose answer is known exactly: a sphere bends by 1/r in
 * every direction, a cylinder by 1/r around its axis and not at all along it. Meshes edited by
 * hand go through computeEVEF before computeCurvature fills a descriptor with values, directions
 * and the vertices and faces covered. The last test fixes the treatment of deleted faces, unused
 * vertices and an empty mesh.
 */
#include "engine_types/mesh/algo/curvature.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NUX::MESH::ALGO;
using namespace algoFixtures;

namespace {

// Open cylinder of radius r along z, `around` x `along` quads split in two.
editMesh cylinder(float r, int around, int along, float height)
{
    editMesh m;
    for (int j = 0; j <= along; ++j)
        for (int i = 0; i < around; ++i) {
            const float a = 2.0f * float(M_PI) * float(i) / float(around);
            m.addVertex({r * std::cos(a), r * std::sin(a), height * float(j) / float(along)});
        }
    // The modulo closes the seam: with 48 around, id(48, 0) is vertex 0 again, so no second column
    // of vertices is needed there.
    auto id = [&](int i, int j) { return ulong32(j * around + (i % around)); };
    for (int j = 0; j < along; ++j)
        for (int i = 0; i < around; ++i) {
            // Counter-clockwise seen from outside: normals point away from the axis.
            m.addTriFace(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            m.addTriFace(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    m.computeEVEF();
    return m;
}

} // namespace

TEST(curvature, sphereHasOneOverRadiusEverywhere)
{
    for (float radius : {0.0f, 0.6f}) {
        editMesh s = icosphere(3, 2.0f);
        SURFACE::curvatureDescriptor d;
        ASSERT_TRUE(SURFACE::computeCurvature(s, d, radius));
        ASSERT_EQ(d.vertices.size(), s.vn());
        ASSERT_EQ(d.faces.size(), s.fn());
        for (ulong32 v = 0; v < s.vn(); ++v) {
            // Radius 2 gives 1/2 for x and y. z is 0.5 as well, which rules out their product,
            // 0.25.
            EXPECT_NEAR(d.curvatures[v].x, 0.5f, 0.05f) << v;
            EXPECT_NEAR(d.curvatures[v].y, 0.5f, 0.05f) << v;
            EXPECT_NEAR(d.curvatures[v].z, 0.5f, 0.03f) << v;
            const point3f n = s.vPos(v).normalized();
            EXPECT_NEAR(d.maxDirections[v].dot(n), 0.0f, 0.02f);
            EXPECT_NEAR(d.minDirections[v].dot(d.maxDirections[v]), 0.0f, 1e-3f);
        }
    }
    // Reversed faces turn the normals inward: the curvature changes sign.
    editMesh in = icosphere(3, 2.0f);
    for (ulong32 f = 0; f < in.fn(); ++f) editMesh::reverseFaceOrder(in, f);
    in.computeEVEF();
    SURFACE::curvatureDescriptor d;
    ASSERT_TRUE(SURFACE::computeCurvature(in, d));
    EXPECT_NEAR(d.curvatures[5].z, -0.5f, 0.03f);
}

TEST(curvature, cylinderBendsAroundItsAxisOnly)
{
    editMesh c = cylinder(1.5f, 48, 20, 4.0f);
    SURFACE::curvatureDescriptor d;
    ASSERT_TRUE(SURFACE::computeCurvature(c, d));
    int checked = 0;
    for (ulong32 v = 0; v < c.vn(); ++v) {
        const point3f p = c.vPos(v);
        if (p.z < 0.5f || p.z > 3.5f) continue; // away from the open ends
        ++checked;
        EXPECT_NEAR(d.curvatures[v].x, 1.0f / 1.5f, 0.05f);
        EXPECT_NEAR(d.curvatures[v].y, 0.0f, 0.05f);
        EXPECT_NEAR(std::abs(d.minDirections[v].z), 1.0f, 0.05f); // least bending along the axis
        EXPECT_NEAR(d.maxDirections[v].z, 0.0f, 0.05f);
    }
    // Rows are 0.2 apart, so z from 0.6 to 3.4 keeps 15 rows of 48, or 720 vertices; the count
    // fails if the filter skips too much.
    EXPECT_GT(checked, 500);
}

TEST(curvature, deletedAndEmptyMeshes)
{
    editMesh s = icosphere(2);
    const ulong32 lone = s.addVertex({5, 5, 5});
    s.deleteFace(0);
    s.computeEVEF();
    SURFACE::curvatureDescriptor d;
    ASSERT_TRUE(SURFACE::computeCurvature(s, d));
    EXPECT_EQ(d.curvatures.size(), s.vn());
    EXPECT_EQ(d.curvatures[lone], point3f(0, 0, 0));
    // fn() still counts the deleted slot, but the descriptor does not list it. The lone vertex is
    // left out of d.vertices too, yet keeps a zero in d.curvatures, which stays indexable by
    // vertex.
    EXPECT_EQ(d.faces.size(), s.fn() - 1);
    EXPECT_EQ(d.vertices.size(), s.vn() - 1);

    editMesh empty;
    // d still holds the previous result, so a failed call has to clear it.
    EXPECT_FALSE(SURFACE::computeCurvature(empty, d));
    EXPECT_TRUE(d.curvatures.empty() && d.vertices.empty());
}
