/*
 * Joins the lower virtual base to border points of a generated arch and audits the resulting mesh.
 * A fixture sizes the base to the arch, then places points on chosen side faces;
 * joinDownBaseToBorder takes those points with their face numbers and changes the node in place,
 * returning the rim and, for each point, its vertex or -1. The tests cover points on every side,
 * on a single face, and out of order on one edge. The last one flattens the rim of an upper base
 * and carries a point from one mesh to a stretched copy.
 */
#include "virtual_base/baseJoin.h"

#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osPath.h"
#include "testing/archGenerator.h"
#include "testing/meshAudit.h"
#include "testing/meshFiles.h"
#include "virtual_base/baseMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

using NUX::ulong32;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using namespace NUX::ORTHOENGINE;
using p3 = point3<float>;

namespace {

// The base is built at this height and its corners are found again by exact comparison with it, so
// both must use this same constant.
constexpr float kBasePlane = -17.5f;

// Live faces of the node as a triangle mesh, vertices renumbered.
NUX::fixtures::fixtureMesh toFixture(const editMeshNode& node)
{
    const NUX::MESH::editMesh& m = *node.getEditMesh();
    NUX::fixtures::fixtureMesh out;
    // Every vertex is copied, used or not, so that the node's vertex numbers stay valid for the
    // faces below. The unused ones go only at the end, when the faces are complete.
    for (ulong32 v = 0; v < m.vn(); ++v) out.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.fVNum(f);
        // A quad 0 1 2 3 becomes (0, 1, 2) and (0, 2, 3). Larger faces need the centre, because a
        // fan from a corner in a straight run would hold triangles without area.
        if (n <= 4) {
            for (ulong32 i = 1; i + 1 < n; ++i) out.faces.push_back({m.fV(f, 0), m.fV(f, i), m.fV(f, i + 1)});
            continue;
        }
        // A fan around the centre: the cap has runs of collinear corners.
        NUX::fixtures::vec3f c{0, 0, 0};
        for (ulong32 i = 0; i < n; ++i) {
            const p3& q = m.vPos(m.fV(f, i));
            c.x += q.x / float(n), c.y += q.y / float(n), c.z += q.z / float(n);
        }
        const auto centre = std::uint32_t(out.vertices.size());
        out.vertices.push_back(c);
        for (ulong32 i = 0; i < n; ++i) out.faces.push_back({centre, m.fV(f, i), m.fV(f, (i + 1) % n)});
    }
    out.removeUnusedVertices();
    return out;
}

// The lower base under a fixture arch, sized to its outline.
struct fixtureBase {
    NUX::fixtures::archFixture arch;
    downBaseDescriptor descriptor;
    editMeshNode node;
    baseMeshSettings settings;

    // The arch has to exist before the base, whose width and depths are measured from it. The base
    // ends up 4 units wider than the arch and starts 2 units behind it.
    fixtureBase()
    {
        NUX::fixtures::archParams params;
        params.targetTriangles = 6000;
        arch = NUX::fixtures::archGenerator(params).arch(NUX::fixtures::jaw::lower);
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const auto& v : arch.mesh.vertices) {
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
        descriptor.width = (maxX - minX) + 4;
        descriptor.backY = minY - 2;
        descriptor.rearDepth = (maxY - minY) * 0.25f;
        descriptor.middleDepth = (maxY - minY) * 0.5f;
        descriptor.zOffset = kBasePlane;
        buildDownBaseMesh(descriptor, &node, settings);
    }

    // Points on side face f at parameters ts between its base corners, at the
    // height of the arch's lowest point near them.
    void borderPointsOn(ulong32 f, std::initializer_list<float> ts, std::vector<p3>& pts,
                        std::vector<std::uint32_t>& faces) const
    {
        // A side face has exactly two corners on the base plane, and t runs from the first to the
        // second in face order. A failed ASSERT leaves only this helper, not the test that called
        // it, so the point lists may then be short.
        const auto& m = *node.getEditMesh();
        std::vector<p3> base;
        for (ulong32 i = 0; i < m.fVNum(f); ++i)
            if (m.vPos(m.fV(f, i)).z == kBasePlane) base.push_back(m.vPos(m.fV(f, i)));
        ASSERT_EQ(base.size(), 2u);
        for (float t : ts) {
            p3 p = base[0] + (base[1] - base[0]) * t;
            // 1e9 marks that no arch vertex lies within 8 units in XY; the point then falls back
            // to z = -10.
            float z = 1e9f;
            for (const auto& v : arch.mesh.vertices)
                if (std::hypot(v.x - p.x, v.y - p.y) < 8.0f) z = std::min(z, v.z);
            p.z = z < 1e8f ? z : -10.0f;
            pts.push_back(p);
            faces.push_back(f);
        }
    }
};

p3 clamped(p3 p)
{
    // States the height the join is expected to give a point: at least 5 units from the base
    // plane. With h = 17.5 the limit is 12.5, so z = -16.5 becomes -12.5 and z = -10 stays. The
    // sign of z is kept.
    const float h = std::fabs(kBasePlane);
    if (std::fabs(p.z) > h - 5) p.z = p.z < 0 ? 5 - h : h - 5;
    return p;
}

} // namespace

TEST(baseJoin, FixtureArchBaseIsManifoldWithItsRimThroughTheBorder)
{
    fixtureBase b;
    // The bottom is the last face, so the side faces are 0 to sides - 1 and the number sides is
    // the bottom itself.
    const ulong32 sides = b.node.fn() - 1;
    std::vector<p3> pts;
    std::vector<std::uint32_t> faces;
    for (ulong32 f = 0; f < sides; ++f) b.borderPointsOn(f, {0.3f, 0.7f}, pts, faces);
    pts.push_back({0, 0, 0});
    faces.push_back(sides); // on the bottom: skipped
    std::vector<p3> rimPoints;
    std::vector<std::uint32_t> rimFaces, rimLoop;
    std::vector<std::int32_t> vertexOf;
    joinDownBaseToBorder(b.node, pts, faces, rimPoints, rimFaces, rimLoop, vertexOf);

    ASSERT_TRUE(b.node.checkState());
    const auto audit = NUX::fixtures::meshAudit::of(toFixture(b.node));
    EXPECT_TRUE(audit.isCleanManifold());
    EXPECT_EQ(audit.components, 1u);
    // Open only along the rim, where the model meets the base.
    EXPECT_EQ(audit.borderLoops, 1u);
    // Two points from each side, without the one on the bottom, plus one more rim point for each
    // side. Fourteen sides would give 28 + 14 = 42.
    EXPECT_EQ(rimPoints.size(), pts.size() - 1 + sides);
    EXPECT_EQ(rimFaces.size(), rimPoints.size());

    const auto& m = *b.node.getEditMesh();
    // The join leaves the cap as the last face, one polygon with a corner on the base plane for
    // each rim point.
    const ulong32 cap = m.fn() - 1;
    EXPECT_EQ(m.fVNum(cap), rimPoints.size());
    for (ulong32 i = 0; i < m.fVNum(cap); ++i) EXPECT_EQ(m.vPos(m.fV(cap, i)).z, kBasePlane);
    EXPECT_LT(m.fNor(cap).z, -0.99f); // the cap faces away from the arch
    EXPECT_EQ(rimLoop.size(), rimPoints.size());

    ASSERT_EQ(vertexOf.size(), pts.size());
    // The skipped point keeps its place in the list with -1, so vertexOf can still be indexed like
    // pts. The loop below stops short of it.
    EXPECT_EQ(vertexOf.back(), -1);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        ASSERT_GE(vertexOf[i], 0);
        EXPECT_EQ(m.vPos(ulong32(vertexOf[i])), clamped(pts[i])) << i;
    }
    // Every rim vertex keeps 5 units from the base plane.
    for (const p3& p : rimPoints) EXPECT_LE(std::fabs(p.z), std::fabs(kBasePlane) - 5 + 1e-4f);

    // Written as OBJ and read back by an independent reader.
    const auto dir = std::filesystem::temp_directory_path() / "vbase_join_test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "base.obj";
    ASSERT_TRUE(b.node.writeObjToFile(NUX::wstring(file.u16string()), false));
    NUX::fixtures::fixtureMesh read;
    std::string error;
    ASSERT_TRUE(NUX::fixtures::readObj(file, read, &error)) << error;
    read.removeUnusedVertices();
    const auto readAudit = NUX::fixtures::meshAudit::of(read);
    // The reader fans the cap from one corner, where straight runs can give triangles without
    // area. So edges and loops are checked here, not isCleanManifold.
    EXPECT_EQ(readAudit.nonManifoldEdges, 0u);
    EXPECT_EQ(readAudit.misorientedEdges, 0u);
    EXPECT_EQ(readAudit.borderLoops, 1u);
    EXPECT_EQ(read.vertices.size(), toFixture(b.node).vertices.size() - 1); // less the cap's centre
    std::filesystem::remove_all(dir);
}

TEST(baseJoin, PointsOnOneFaceLeaveTheBaseUnchanged)
{
    fixtureBase b;
    std::vector<p3> pts;
    std::vector<std::uint32_t> faces;
    // Points on one side alone do not lead around the base, so no rim can be closed and the call
    // has to leave the mesh as it was.
    b.borderPointsOn(2, {0.2f, 0.5f, 0.8f}, pts, faces);
    const NUX::MESH::editMesh before = *b.node.getEditMesh();
    std::vector<p3> rimPoints;
    std::vector<std::uint32_t> rimFaces, rimLoop;
    std::vector<std::int32_t> vertexOf;
    joinDownBaseToBorder(b.node, pts, faces, rimPoints, rimFaces, rimLoop, vertexOf);
    EXPECT_TRUE(b.node.getEditMesh()->sameContent(before));
    // One -1 for each of the three points: the list keeps its length even when nothing is joined.
    EXPECT_EQ(vertexOf, std::vector<std::int32_t>(3, -1));
    EXPECT_TRUE(rimPoints.empty());
}

TEST(baseJoin, PointsOfOneEdgeLandInEdgeOrderAndClamped)
{
    fixtureBase b;
    const ulong32 sides = b.node.fn() - 1;
    std::vector<p3> pts;
    std::vector<std::uint32_t> faces;
    for (ulong32 f = 0; f < sides; ++f) b.borderPointsOn(f, {0.5f}, pts, faces);
    // Face 0 now has its point at 0.5 first in the list and those at 0.1 and 0.9 last, so the
    // order in pts is not the order along the edge.
    b.borderPointsOn(0, {0.1f, 0.9f}, pts, faces);
    pts[0].z = -16.5f; // 1 unit above the base plane: lifted to 5
    std::vector<p3> rimPoints;
    std::vector<std::uint32_t> rimFaces, rimLoop;
    std::vector<std::int32_t> vertexOf;
    joinDownBaseToBorder(b.node, pts, faces, rimPoints, rimFaces, rimLoop, vertexOf);
    const auto& m = *b.node.getEditMesh();
    EXPECT_FLOAT_EQ(m.vPos(ulong32(vertexOf[0])).z, -12.5f);
    // Face 0's three points appear along the rim in order of their place on the edge.
    std::vector<std::size_t> at;
    // By place on the edge, 0.1, 0.5, 0.9, the points are the last but one, the first and the
    // last. The search uses clamped heights because the rim holds the lifted points.
    for (std::size_t i : {pts.size() - 2, std::size_t(0), pts.size() - 1}) {
        const p3 want = clamped(pts[i]);
        const auto it = std::find(rimPoints.begin(), rimPoints.end(), want);
        ASSERT_NE(it, rimPoints.end());
        at.push_back(std::size_t(it - rimPoints.begin()));
    }
    const std::size_t n = rimPoints.size();
    // The rim is closed and may run either way, so neighbours are compared modulo n. Adding n
    // first keeps the unsigned difference from going below zero: with n = 10, places 9, 0, 1 give
    // 1 and 1 and count as forward.
    const bool forward = (at[1] + n - at[0]) % n == 1 && (at[2] + n - at[1]) % n == 1;
    const bool backward = (at[0] + n - at[1]) % n == 1 && (at[1] + n - at[2]) % n == 1;
    EXPECT_TRUE(forward || backward) << at[0] << " " << at[1] << " " << at[2] << " of " << n;
    const auto audit = NUX::fixtures::meshAudit::of(toFixture(b.node));
    EXPECT_TRUE(audit.isCleanManifold()) << audit.nonManifoldEdges << " " << audit.misorientedEdges << " "
                                         << audit.nonManifoldVertices << " " << audit.degenerateFaces;
    EXPECT_EQ(audit.borderLoops, 1u);
}

TEST(baseJoin, FlattenAndCarryPoints)
{
    baseMeshSettings settings;
    upBaseDescriptor up;
    up.zOffset = 17.5f;
    editMeshNode node;
    buildUpBaseMesh(up, &node, settings);
    // The copy has to be taken before flattenBaseRim, which changes node in place; it keeps the
    // original heights and is stretched to twice its width.
    editMeshNode moved = node;
    for (ulong32 v = 0; v < moved.vn(); ++v) moved.vPos(v).x *= 2.0f;
    std::vector<p3> pts;
    std::vector<std::uint32_t> faces;
    flattenBaseRim(node, 13.0f, pts, faces);
    ASSERT_EQ(pts.size(), 7u);
    EXPECT_EQ(faces.size(), 7u);
    for (const p3& p : pts) EXPECT_EQ(p.z, 13.0f);
    const auto loop = boundaryVertexLoop(node);
    for (auto v : loop) EXPECT_EQ(node.vPos(v).z, 13.0f);

    // A point on face 1 (a side quad) moves with the face when it is stretched.
    editMeshNode src;
    // node is already flattened, so an untouched source is built again from the same descriptor.
    // Its faces match those of the stretched copy by number.
    buildUpBaseMesh(up, &src, settings);
    const auto& sm = *src.getEditMesh();
    const p3 a = sm.vPos(sm.fV(1, 0)), c = sm.vPos(sm.fV(1, 2));
    // Corners 0 and 2 lie opposite each other, so this is the middle of the quad. Doubling x moves
    // it to 2 * mid.x and leaves its height alone.
    const p3 mid = (a + c) * 0.5f;
    std::vector<p3> out;
    mapPointsBetweenMeshes(src, moved, {mid}, {1}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, mid.x * 2.0f, 1e-3f);
    EXPECT_NEAR(out[0].z, mid.z, 1e-3f);
}
