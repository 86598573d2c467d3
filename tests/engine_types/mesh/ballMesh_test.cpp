/*
 * Tests a set of balls searched through a spatial tree, and the code around it: covering a mesh
 * with balls, turning spheres into meshes, polylines with their spline form, and undo of face
 * selection. The ball queries are checked in two ways, by hits worked out by hand on a regular row
 * and by exhaustive search over a random cloud. The balls have to be in place before initSpatial
 * builds the tree, and a copied set needs its own call since it starts without one. Several tests
 * reuse one output object, so a later check may depend on what an earlier call left in it.
 */
#include "engine_types/mesh/ballMesh.h"
#include "engine_types/mesh/makeMeshFromSphereFunctor.h"
#include "engine_types/mesh/polylineNode.h"
#include "engine_types/mesh/undoRedoRecordEditMeshFaceFlags.h"

#include "meshFixtures.h"
#include "testing/meshAudit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <random>

using namespace NUX::MESH;
using namespace NUX::MESH::EDITING;
using sphere = NUX::MATH::sphere3<float>;
using NUX::ulong32;

namespace {

// A row of balls along x plus a random cloud.
ballMesh someBalls()
{
    ballMesh b;
    // Ball i sits at x = i, so its index can be read off its position. With radius 0.4 and spacing
    // 1, neighbours leave a gap of 0.2, for example from 4.4 to 4.6.
    for (int i = 0; i < 10; ++i) b.balls.emplace_back(point3f(float(i), 0, 0), 0.4f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-5, 5);
    // The cloud is shifted to y between 15 and 25, out of the way of rays along the row, and is
    // appended last so the row keeps indices 0 to 9.
    for (int i = 0; i < 200; ++i) b.balls.emplace_back(point3f(u(rng), u(rng) + 20, u(rng)), 0.3f);
    return b;
}

ray3f ray(point3f o, point3f d)
{
    ray3f r;
    for (int i = 0; i < 3; ++i) {
        r.origin[i] = o[i];
        r.direction[i] = d[i];
    }
    return r;
}

} // namespace

TEST(ballMesh, spatialStateAndBoxes)
{
    ballMesh b;
    NUX::MATH::axisAlignedBox3<float> box;
    b.computeBBox(box);
    EXPECT_TRUE(box.isNull());
    EXPECT_FALSE(b.intersect(sphere(point3f(0, 0, 0), 1.0f), {}));

    b = someBalls();
    EXPECT_TRUE(b.initSpatial(4));
    EXPECT_EQ(b.marks, std::vector<std::uint8_t>(b.balls.size(), 0));
    // initSpatial only reserves the work lists: they hold nothing yet, but have room for 4096
    // entries.
    EXPECT_TRUE(b.nodeWork.empty() && b.ballWork.empty());
    EXPECT_GE(b.nodeWork.capacity(), 4096u);
    EXPECT_GE(b.ballWork.capacity(), 4096u);
    EXPECT_FALSE(b.isIndexElemValid(std::uint32_t(b.balls.size())));
    EXPECT_TRUE(b.isIndexElemValid(0));
    b.computeBBox(box);
    // Holds whenever the box reaches at least to -0.4, the left side of ball 0; the cloud may take
    // it further.
    EXPECT_FLOAT_EQ(box.pMin.x, std::min(-0.4f, box.pMin.x));
    point3f c;
    // The return value refers to the stored centre itself, while c receives its coordinates.
    EXPECT_EQ(&b.getPosition(3, c), &b.balls[3].center);
    EXPECT_EQ(c, point3f(3, 0, 0));

    // A copy never shares tree nodes: it starts without a tree.
    ballMesh copy = b;
    EXPECT_TRUE(copy.getSpatial().isEmpty());
    EXPECT_EQ(copy.balls.size(), b.balls.size());
    EXPECT_FALSE(b.getSpatial().isEmpty());
}

TEST(ballMesh, queriesAgreeWithBruteForce)
{
    ballMesh b = someBalls();
    b.initSpatial(4);
    point3f hit;
    std::uint32_t ball = 99;
    ASSERT_TRUE(b.intersect(ray({-5, 0, 0}, {1, 0, 0}), hit, ball, ballMesh::INTERSECT_NEAREST));
    EXPECT_EQ(ball, 0u);
    EXPECT_NEAR(hit.x, -0.4f, 1e-4f);
    // Starting at 4.5 in the gap and going left, the ray meets ball 4 at 4.4; ball 5 begins at
    // 4.6, behind the origin.
    ASSERT_TRUE(b.intersectOpt(ray({4.5f, 0, 0}, {-1, 0, 0}), hit, ball, ballMesh::INTERSECT_NEAREST));
    EXPECT_EQ(ball, 4u);
    // With INTERSECT_ANY the ball found need not be the nearest, so only the fact of a hit is
    // checked.
    EXPECT_TRUE(b.intersectFast(ray({-5, 0, 0}, {1, 0, 0}), hit, ball, ballMesh::INTERSECT_ANY));
    EXPECT_FALSE(b.intersect(ray({-5, 0, 0}, {-1, 0, 0}), hit, ball, ballMesh::INTERSECT_NEAREST));
    // The ray runs parallel to the row at height 0.5 and clears the radius of 0.4 by 0.1.
    EXPECT_FALSE(b.intersect(ray({-5, 0.5f, 0}, {1, 0, 0}), hit, ball, ballMesh::INTERSECT_NEAREST));
    ASSERT_TRUE(b.intersect(ray({2, 0, 0}, {0, 1, 0}), hit, ball, ballMesh::INTERSECT_NEAREST));
    EXPECT_EQ(ball, 2u); // starts inside ball 2
    EXPECT_EQ(hit, point3f(2, 0, 0));

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-6, 6);
    for (int k = 0; k < 50; ++k) {
        const point3f p(u(rng), u(rng) + 20, u(rng));
        point3f out;
        // With 0 as the second argument the search has to succeed however far the nearest ball is;
        // the call after the loop passes 1.0f and must find nothing from far away.
        ASSERT_TRUE(b.closestPoint(p, 0, out, ball, false, false));
        float best = FLT_MAX;
        // The distance is to the ball's shell, also from within: a point 0.1 from the centre of a
        // ball of radius 0.3 is 0.2 away.
        for (const auto& s : b.balls) best = std::min(best, std::abs(p.distance(s.center) - s.radius));
        EXPECT_NEAR(p.distance(out), best, 1e-4f);

        const sphere q(p, 1.5f);
        std::vector<std::uint32_t> found, brute;
        b.intersectWithSphere(q, found);
        for (std::uint32_t i = 0; i < b.balls.size(); ++i)
            if (b.balls[i].intersects(q)) brute.push_back(i);
        // The lists are compared element by element, so the query must report each ball once and
        // in ascending order of index.
        EXPECT_EQ(found, brute);
        EXPECT_EQ(b.intersect(q, found), !found.empty());
    }
    point3f out;
    EXPECT_FALSE(b.closestPoint({100, 100, 100}, 1.0f, out, ball, false, false));
}

TEST(ballMesh, ballCoverOfAMesh)
{
    editMeshNode node;
    *node.getEditMesh() = meshFixtures::grid(2, 1.0f);
    ballMesh b;
    ballApproximation approx;
    ASSERT_TRUE(approx.makeBallApproximationSplitEdge(node, 0.25f, 0.2f, b));
    EXPECT_EQ(b.ballSource.size(), b.balls.size());
    // Each sample once (shared vertices and edges are not repeated), and
    // every point of the surface within one maximum edge of a sample.
    int repeated = 0;
    for (std::size_t i = 0; i < b.balls.size(); ++i)
        for (std::size_t j = i + 1; j < b.balls.size(); ++j)
            if (b.balls[i].center.distance(b.balls[j].center) < 1e-5f) ++repeated;
    EXPECT_EQ(repeated, 0);
    float worst = 0;
    for (float x = 0; x <= 2.0f; x += 0.05f)
        for (float y = 0; y <= 2.0f; y += 0.05f) {
            float best = 1e9f;
            for (const auto& s : b.balls) best = std::min(best, s.center.distance(point3f(x, y, 0)));
            worst = std::max(worst, best);
        }
    EXPECT_LE(worst, 0.25f);
    b.initSpatial(4);
    point3f hit;
    std::uint32_t ball;
    // The rays drop straight onto the square, so a hole in the cover at one of these spots would
    // let its ray through.
    for (float x : {0.1f, 0.77f, 1.9f}) EXPECT_TRUE(b.intersect(ray({x, 0.6f, 5}, {0, 0, -1}), hit, ball, ballMesh::INTERSECT_ANY));
    // A maximum edge of 0 is refused, and the balls of the earlier cover must be gone afterwards.
    EXPECT_FALSE(approx.makeBallApproximationSplitEdge(node, 0.0f, 0.2f, b.balls, b.ballSource));
    EXPECT_TRUE(b.balls.empty());
}

TEST(polylineNode, lengthMasksAndSpline)
{
    polylineNode p;
    const std::vector<point3f> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    p.init(square, {}, {}, false);
    // The open line has three sides of length 1; closing it below adds the side from the last
    // point back to the first, which makes 4.
    EXPECT_FLOAT_EQ(p.computeLenght(), 3.0f);
    // The 1 in the third argument marks point 1, which then takes the highlight colour.
    p.init(square, {}, {0, 1, 0, 0}, true);
    EXPECT_FLOAT_EQ(p.computeLenght(), 4.0f);
    EXPECT_EQ(p.colors[1], NUX::CORE::color(p.highlightColor));
    p.updateVmask({1, 1, 0, 1});
    EXPECT_EQ(p.vmask.size(), 4u);
    p.updateVmask({1, 1}); // wrong length: ignored
    EXPECT_TRUE(p.vmask.empty());

    bSplineCurveNode s;
    s.init(square, {}, {}, true);
    // A closed curve has one span for each control point, here 4.
    EXPECT_EQ(s.getPoints().size(), 4u * bSplineCurveNode::samplesPerSpan);
    // A closed uniform B-spline of a square stays inside it and is shorter.
    for (const auto& q : s.getPoints()) {
        EXPECT_GT(q.x, 0.0f);
        EXPECT_LT(q.x, 1.0f);
    }
    EXPECT_LT(s.computeLenght(), 4.0f);
    EXPECT_GT(s.computeLenght(), 2.5f);
    s.init(square, {}, {}, false);
    EXPECT_EQ(s.getPoints().front(), square.front()); // an open curve starts and ends at its end points
    EXPECT_LT(s.getPoints().back().distance(square.back()), 1e-5f);
    s.updateVmask({1, 0, 1, 1});
    // The mask is given for the 4 control points but has to be spread over all sampled points.
    EXPECT_EQ(s.vmask.size(), s.getPoints().size());
}

TEST(makeMeshFromSphereFunctor, closedMeshesPerSphere)
{
    const std::vector<sphere> spheres = {sphere({0, 0, 0}, 1.0f), sphere({5, 0, 0}, 0.5f)};
    editMeshNode node;
    // Starts at a value that is no valid progress, so the 100 can only come from the call.
    float pc = -1;
    ASSERT_TRUE(makeMeshFromSphereFunctor()(spheres, NUX::CORE::color(10, 20, 30), node, &pc));
    EXPECT_FLOAT_EQ(pc, 100.0f);
    const editMesh& m = *node.getEditMesh();
    // 320 faces for each sphere equals 20 x 4 x 4, an icosahedron split twice.
    EXPECT_EQ(m.fn(), 2u * 320u);
    for (ulong32 v = 0; v < m.vn(); ++v) {
        // Both spheres get the same number of vertices and are stored in input order, so the first
        // half belongs to the first sphere.
        const float r = v < m.vn() / 2 ? 1.0f : 0.5f;
        const point3f c = v < m.vn() / 2 ? point3f(0, 0, 0) : point3f(5, 0, 0);
        EXPECT_NEAR(m.vPos(v).distance(c), r, 1e-5f);
    }
    EXPECT_EQ(m.vCol(0, 0).g, 20);

    makeMeshFromBoxFunctor box;
    EXPECT_FALSE(box.inscribed);
    std::vector<NUX::CORE::color> colours = {NUX::CORE::color(1, 2, 3), NUX::CORE::color(4, 5, 6)};
    ASSERT_TRUE(box(spheres, colours, node, nullptr));
    // Each box has 12 triangles, two to a side.
    EXPECT_EQ(node.getEditMesh()->fn(), 24u);
    // With 8 corners to a box, vertex 8 is the first of the second box and carries the second
    // colour.
    EXPECT_EQ(node.getEditMesh()->vCol(8, 0).r, 4);
    // The lambda is called on the spot to copy the node's mesh into the fixture type that
    // meshAudit reads.
    const auto audit = NUX::fixtures::meshAudit::of([&] {
        NUX::fixtures::fixtureMesh f;
        const editMesh& b = *node.getEditMesh();
        for (ulong32 v = 0; v < b.vn(); ++v) f.vertices.push_back({b.vPos(v).x, b.vPos(v).y, b.vPos(v).z});
        for (ulong32 i = 0; i < b.fn(); ++i) f.faces.push_back({b.F2V(i, 0), b.F2V(i, 1), b.F2V(i, 2)});
        return f;
    }());
    EXPECT_TRUE(audit.isClosed() && audit.isCleanManifold());
    EXPECT_EQ(audit.components, 2u);
    // A positive volume shows that the faces are wound outwards; inward winding would turn the
    // sign.
    EXPECT_GT(audit.signedVolume, 0.0);

    // Bad input leaves the node as it was.
    EXPECT_FALSE(box(spheres, std::vector<NUX::CORE::color>{colours[0]}, node, nullptr));
    EXPECT_FALSE(makeMeshFromSphereFunctor()({sphere({0, 0, 0}, -1)}, colours[0], node, nullptr));
    // The 24 faces are those of the two boxes built above, before the refused calls.
    EXPECT_EQ(node.getEditMesh()->fn(), 24u);

    const auto dir = std::filesystem::temp_directory_path() / "nux_spheres_test";
    std::filesystem::create_directories(dir);
    const NUX::wstring path = (dir / "balls.stl").u16string();
    ASSERT_TRUE(makeMeshFromSphereFunctor()(spheres, colours, path, nullptr));
    editMeshNode read;
    ASSERT_TRUE(read.readStlFromFile(path, true));
    EXPECT_EQ(read.getEditMesh()->fn(), 640u);
    // The file extension decides the format, and one it does not know makes the call fail.
    EXPECT_FALSE(makeMeshFromSphereFunctor()(spheres, colours[0], (dir / "balls.xyz").u16string(), nullptr));
    std::filesystem::remove_all(dir);
}

TEST(undoRedoRecordEditMeshFaceFlags, swapsSelectionBackAndForth)
{
    editMeshNode node;
    *node.getEditMesh() = meshFixtures::grid(2);
    node.selectFace(1);
    editMeshFaceFlagsRecord before;
    before.add(node);
    EXPECT_EQ(before.entries[0].selectedCount, 1u);
    node.deselectAllFaces();
    node.selectFace(2);
    node.selectFace(5);
    // The record is handed only the earlier selection {1}. The current one, {2, 5}, has to be
    // taken from the node before undo overwrites it, or redo would have nothing to bring back.
    undoRedoRecordEditMeshFaceFlags rec(before, {}, {});
    rec.undo();
    EXPECT_EQ(node.getSelectedFaces(), std::vector<ulong32>{1});
    rec.redo();
    EXPECT_EQ(node.getSelectedFaces(), (std::vector<ulong32>{2, 5}));
    EXPECT_FALSE(rec.conditionToErase(nullptr));
    EXPECT_GT(rec.getNumBytes(), node.getEditMesh()->fn());
    undoRedoRecordEditMeshFaceFlags copy(rec);
    EXPECT_EQ(copy.getRecord().entries.size(), 1u);
}
