// Polyline control-point modifier on a synthetic arch: points added by rays
// from above, inserted between neighbours, moved by a drag, removed, all
// undone and redone through the undo stack; the manager's edges and XML.
#include "engine_types/mesh/modifier/polylineControlPointPositionModifier.h"

#include "engine_types/io/xmlNode.h"
#include "tests/engine_types/mesh/manipulator/viewFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace NUX;
using namespace NUX::MESH::EDITING;
using namespace NUX::MESH::EDITING::MODIFIER;
using MANIPULATOR::point3f;

namespace {

ray3f downAt(float x, float y, float z)
{
    ray3f r;
    r.origin[0] = x;
    r.origin[1] = y;
    r.origin[2] = z;
    r.direction[0] = 0.0f;
    r.direction[1] = 0.0f;
    r.direction[2] = -1.0f;
    return r;
}

struct archPolyline : ::testing::Test {
    static void SetUpTestSuite()
    {
        arch = new editMeshNode;
        viewFixtures::archNode(*arch, 6000, lo, hi);
    }
    static void TearDownTestSuite() { delete arch; }
    void SetUp() override
    {
        modifier.addMesh(arch);
        modifier.setUndoStack(&stack);
        modifier.set(&line);
    }
    // A ray from above onto the front of the arch (the incisors), at a
    // fraction of a 12 mm span about its middle: straight down onto the
    // highest vertex there, so it meets the surface.
    ray3f overFront(float fraction) const
    {
        const float x = 0.5f * (lo.x + hi.x) + (fraction - 0.5f) * 12.0f;
        point3f best(x, hi.y, lo.z);
        for (NUX::ulong32 v = 0; v < arch->vn(); ++v) {
            const point3f& p = arch->vPos(v);
            if (std::fabs(p.x - x) < 0.5f && p.y > hi.y - 12.0f && p.z > best.z)
                best = p;
        }
        return downAt(best.x, best.y, hi.z + 20.0f);
    }

    static editMeshNode* arch;
    static point3f lo, hi;
    polylineDescriptor line;
    SYSTEM::undoRedoStack stack;
    polylineControlPointPositionModifier modifier;
};
editMeshNode* archPolyline::arch = nullptr;
point3f archPolyline::lo, archPolyline::hi;

} // namespace

TEST_F(archPolyline, pointsLandOnTheMeshAndInsertBetweenNeighbours)
{
    ray3f a = overFront(0.0f), b = overFront(1.0f), mid = overFront(0.5f);
    modifier.addControlPoint(0, 0, a, true, true);
    ASSERT_EQ(modifier.getLastResAddControlPoint(), polylineControlPointPositionModifier::INSERTION_APPENDED);
    modifier.addControlPoint(0, 0, b, true, true);
    ASSERT_EQ(line.controlPoints.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(modifier.isControlPointValid(i));
        EXPECT_EQ(modifier.getCPMesh(i), arch);
        // On the surface: the face under the point holds it.
        const unsigned f = modifier.getCPF(i);
        const point3f& p = modifier.getCPPos(i);
        const point3f& v0 = arch->vPos(arch->fV0(f));
        const point3f n = (arch->vPos(arch->fV1(f)) - v0).cross(arch->vPos(arch->fV2(f)) - v0).normalized();
        EXPECT_NEAR((p - v0).dot(n), 0.0f, 1e-3f);
        EXPECT_LE(p.z, hi.z + 1e-4f);
        EXPECT_TRUE(modifier.isControlPointVisible(i));
    }
    // Smart insertion puts the middle point between the two.
    modifier.addControlPoint(0, 0, mid, false, true);
    EXPECT_EQ(modifier.getLastResAddControlPoint(), polylineControlPointPositionModifier::INSERTION_BETWEEN);
    ASSERT_EQ(line.controlPoints.size(), 3u);
    EXPECT_LT(line.controlPoints[0].position.x, line.controlPoints[1].position.x);
    EXPECT_LT(line.controlPoints[1].position.x, line.controlPoints[2].position.x);
    EXPECT_EQ(modifier.selected.cV(), 1);
    EXPECT_EQ(line.currentControlPoint.cV(), 1u);

    // A ray that misses every mesh adds nothing.
    ray3f miss = downAt(hi.x + 50.0f, hi.y + 50.0f, hi.z + 20.0f);
    modifier.addControlPoint(0, 0, miss, true, true);
    EXPECT_EQ(modifier.getLastResAddControlPoint(), polylineControlPointPositionModifier::INSERTION_NONE);
    EXPECT_EQ(line.controlPoints.size(), 3u);
}

TEST_F(archPolyline, dragMovesAPointAndEveryEditUndoes)
{
    ray3f a = overFront(0.0f), b = overFront(1.0f);
    modifier.onMouseClick(0, 0, a);
    modifier.onMouseClick(0, 0, b);
    ASSERT_EQ(line.controlPoints.size(), 2u);
    const polylineDescriptor twoPoints = line;

    // Drag the second point to the middle of the front.
    ray3f grab = downAt(line.controlPoints[1].position.x, line.controlPoints[1].position.y, hi.z + 20.0f);
    ray3f to = overFront(0.6f);
    modifier.onMouseDragEnter(0, 0, grab);
    ASSERT_EQ(modifier.selected.cV(), 1);
    modifier.onMouseDrag(0, 0, to);
    modifier.onMouseDragLeave(0, 0, to);
    EXPECT_NEAR(line.controlPoints[1].position.x, to.origin[0], 1e-4f);
    EXPECT_NEAR(line.controlPoints[1].position.y, to.origin[1], 1e-4f);
    const polylineDescriptor moved = line;

    ASSERT_TRUE(modifier.removeControlPoint(0));
    EXPECT_EQ(line.controlPoints.size(), 1u);
    EXPECT_FALSE(modifier.removeControlPoint(5));

    // Undo: removal, then the move, then back to two untouched points.
    ASSERT_TRUE(stack.undo());
    EXPECT_TRUE(line == moved);
    ASSERT_TRUE(stack.undo());
    EXPECT_TRUE(line == twoPoints);
    ASSERT_TRUE(stack.redo());
    EXPECT_TRUE(line == moved);
    // The handles follow the restored polyline.
    EXPECT_TRUE(modifier.isControlPointVisible(1));

    modifier.clear();
    EXPECT_TRUE(line.controlPoints.empty());
    ASSERT_TRUE(stack.undo());
    EXPECT_TRUE(line == moved);
}

TEST_F(archPolyline, pointsBehindTheArchAreHidden)
{
    ray3f a = overFront(0.5f);
    modifier.addControlPoint(0, 0, a, true, true);
    // Looking up from below the arch: the point on the top is behind it.
    viewFixtures::setView(modifier, {a.origin[0], a.origin[1], lo.z - 60.0f},
                          {a.origin[0], a.origin[1], hi.z}, {0, 1, 0}, 200);
    modifier.testControlPointOcclusion(nullptr);
    EXPECT_FALSE(modifier.isControlPointVisible(0));
    viewFixtures::setView(modifier, {a.origin[0], a.origin[1], hi.z + 60.0f},
                          {a.origin[0], a.origin[1], lo.z}, {0, 1, 0}, 200);
    modifier.testControlPointOcclusion(nullptr);
    EXPECT_TRUE(modifier.isControlPointVisible(0));
}

TEST(polylineModifierManager, edgesJoinPolylinesAndRoundTripAsXML)
{
    polylineControlPointPositionModifierManager manager;
    polylineDescriptor a, b;
    a.controlPoints = {{point3f(0, 0, 0), 1, 0}, {point3f(1, 0, 0), 2, 0}};
    b.controlPoints = {{point3f(0, 5, 0), 3, 0}};
    ASSERT_TRUE(manager.addPolyline(a));
    ASSERT_TRUE(manager.addPolyline(b));
    polylineControlPointPositionModifierManager::edge e;
    e.p0 = 0;
    e.c0 = 1;
    e.p1 = 1;
    e.c1 = 0;
    e.polyline = b;
    ASSERT_TRUE(manager.addEdge(e));
    e.c1 = 4; // no such point
    EXPECT_FALSE(manager.addEdge(e));
    ASSERT_NE(manager.getEdge(0), nullptr);
    EXPECT_TRUE(manager.getEdge(0)->polyline == b);
    EXPECT_EQ(manager.getEdge(0)->c0, 1u);

    std::vector<polylineControlPointPositionModifierManager::edge> edges;
    manager.computeEdgeVector(edges);
    ASSERT_EQ(edges.size(), 1u);
    ASSERT_EQ(edges[0].polyline.controlPoints.size(), 2u);
    EXPECT_EQ(edges[0].polyline.controlPoints[1].position, (point3f(0, 5, 0)));

    const std::filesystem::path file = std::filesystem::temp_directory_path() / "polylineManager_test.xml";
    ASSERT_TRUE(manager.saveToXML(file.u16string()));
    polylineControlPointPositionModifierManager read;
    ASSERT_TRUE(read.openFromXML(file.u16string()));
    ASSERT_EQ(read.getPolylineCount(), 2u);
    EXPECT_TRUE(*read.getPolyline(0) == a);
    EXPECT_TRUE(read.getEdge(0)->polyline == b);

    // A broken file leaves what was read.
    {
        IO::XML::xmlDocument doc;
        IO::XML::xmlElement* root = IO::XML::xmlElement(u"POLYLINE_MANAGER").connect(&doc, true);
        root->setAttribute(u"VERSION", 1u);
        IO::XML::xmlElement* edge = IO::XML::xmlElement(u"EDGE").connect(root, true);
        edge->setAttribute(u"P0", 3u);
        ASSERT_TRUE(doc.writeToFile(file.u16string()));
    }
    EXPECT_FALSE(read.openFromXML(file.u16string()));
    EXPECT_EQ(read.getPolylineCount(), 2u);
    std::filesystem::remove(file);

    // A copy owns its polylines.
    polylineControlPointPositionModifierManager copy(manager);
    copy.getPolyline(0)->controlPoints.clear();
    EXPECT_EQ(manager.getPolyline(0)->controlPoints.size(), 2u);

    polylineControlPointPositionModifierManager::edgeScheme scheme(e);
    EXPECT_EQ(scheme.state, 0u);
    EXPECT_TRUE(scheme.value.polyline == b);
    polylineControlPointPositionModifierManager::polylineScheme ps;
    EXPECT_EQ(ps.polyline, 0u);
    EXPECT_EQ(ps.count, 0u);
}

// The spline node follows the control points: an open curve runs from the
// first to the last point, a closed one stays inside the control polygon;
// without a polyline it is empty.
TEST(polylineModifierSpline, curveOverTheControlPoints)
{
    using NUX::MESH::EDITING::MODIFIER::polylineControlPointPositionModifier;
    using NUX::MESH::EDITING::MODIFIER::polylineDescriptor;
    polylineControlPointPositionModifier open;
    EXPECT_TRUE(open.getSplineNode()->getPoints().empty());

    polylineDescriptor square;
    for (const auto& p : {point3f{0, 0, 0}, point3f{10, 0, 0}, point3f{10, 10, 0}, point3f{0, 10, 0}})
        square.controlPoints.emplace_back(p, 0u, 0u);
    open.set(&square);
    const auto* curve = open.getSplineNode();
    ASSERT_FALSE(curve->getPoints().empty());
    EXPECT_LT(curve->getPoints().front().distance({0, 0, 0}), 1e-4f);
    EXPECT_LT(curve->getPoints().back().distance({0, 10, 0}), 1e-4f);
    EXPECT_GT(curve->computeLenght(), 10.0f);
    EXPECT_LT(curve->computeLenght(), 30.0f);

    polylineControlPointPositionModifier closed(true);
    closed.set(&square);
    const float loop = closed.getSplineNode()->computeLenght();
    EXPECT_TRUE(closed.getSplineNode()->isClosed());
    EXPECT_GT(loop, 20.0f);
    EXPECT_LT(loop, 40.0f);

    // Moving a point changes the curve the next call returns.
    square.controlPoints[2].position = {20, 20, 0};
    EXPECT_GT(closed.getSplineNode()->computeLenght(), loop);
}
