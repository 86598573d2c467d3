/*
 * Builds dental connectors between generated crown pairs and checks the tube mesh, the record
 * tying its vertices to the crowns, and the reports on failure. Control runs in a fixed order:
 * computeConnectorContactPoints fills a creation record from two crowns, a request points at that
 * record and at a cross-section shape, and makeConnectorGeometry writes a status and a geometry
 * into the request. The shape tests and the record tests stand apart from this chain, using plain
 * vectors or a tiny hand-made mesh. The last tests cover the face flood inside a loop of vertex
 * paths and the soundness of tubes over a range of sizes and gaps.
 */
#include "restoration/dentalengine/connectorCreation.h"

#include "engine_types/mesh/meshFiles.h"
#include "testing/exactMeshCheck.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NUX::DENTALENGINE;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::point3f;
using restorationFixtures::audit;

namespace {

const point3f X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1), O(0, 0, 0);

// Compares axis by axis, so two points may lie up to about 1.7 times `tol` apart and still pass. A
// tolerance of 0 demands equal coordinates, which the cap vertex check relies on.
void expectNear(point3f a, point3f b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Two neighbouring crowns of one jaw, occlusal side toward `up` (+y for the
// upper-jaw test frame, -y mirrored), side by side along x with a gap.
struct crownPair {
    editMeshNode crowns[2];
};

crownPair neighbouringCrowns(float upSign, float gap = 1.5f)
{
    using namespace NUX::fixtures;
    // The tooth's local z axis becomes the up direction. The determinant of these columns equals
    // `upSign`, so +1 gives a pure rotation and -1 a reflection, which is what lets the lower-jaw
    // test expect exact mirror images.
    const mat3 axes = mat3::fromColumns({1, 0, 0}, {0, 0, -1}, {0, upSign, 0});
    crownPair pair;
    const int teeth[2] = {11, 21};
    float right = 0;
    for (int j = 0; j < 2; ++j) {
        const auto shape = toothShape::forTooth(teeth[j]);
        const auto crown = buildCrownFixture(shape, [](double) { return 0.0; }, axes, {0, 0, 0}, 0.5);
        pair.crowns[j] = restorationFixtures::fromFixture(crown.mesh);
        auto& m = *pair.crowns[j].getEditMesh();
        const auto box = m.computeBoundingBox();
        // Crown 0 ends at x = 0 and crown 1 starts at x = `gap`, measured on the bounding boxes.
        // With a box from -4 to 4 and a gap of 1.5, crown 0 moves by -4 and crown 1 by 5.5.
        const float shift = j == 0 ? -box.max.x : right + gap - box.min.x;
        for (NUX::ulong32 v = 0; v < m.vn(); ++v) m.vPos(v).x += shift;
        if (j == 0) right = 0;
        m.computeEVEF();
    }
    return pair;
}

// The tests index outlines, caps and the middle ring on the basis of the eight samples set here;
// changing that count breaks their (8 - i) % 8 pairings. Width and height differ so that swapping
// them would show.
connectorCreationDescriptor creationFor(float upSign)
{
    connectorCreationDescriptor c;
    c.upDirection = point3f(0, upSign, 0);
    c.halfWidth = 1.5f;
    c.halfHeight = 3.5f;
    c.sampleCount = 8;
    return c;
}

TEST(connectorShapes, ellipseSamplesAndRefusals)
{
    circularConnectorShape ellipse(4, 0.0f);
    connectorCrossSectionDescriptor out;
    // The shape's first argument is the smallest sample count it accepts: 3 is refused and 4
    // passes. The refusal happens before anything is written, so `out` is still empty.
    EXPECT_FALSE(ellipse.generateCrossSectionShape(Y, X, O, 1.5f, 3.5f, 3, out));
    EXPECT_TRUE(out.points.empty());
    EXPECT_TRUE(ellipse.generateCrossSectionShape(Y, X, O, 1.5f, 3.5f, 4, out));
    EXPECT_EQ(out.points.size(), 4u);

    const point3f centre(1, 2, 3);
    ASSERT_TRUE(ellipse.generateCrossSectionShape(Y, X, centre, 1.5f, 3.5f, 8, out));
    ASSERT_EQ(out.points.size(), 8u);
    ASSERT_EQ(out.normals.size(), 8u);
    // Sampling starts on the side axis and turns toward the up axis. With eight samples each step
    // is an eighth of a turn, so index 2 is the top, 3.5 above the centre.
    expectNear(out.points[0], centre + X * 1.5f);
    expectNear(out.points[2], centre + Y * 3.5f);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(out.normals[i].length(), 1.0f, 1e-5f);
        // The normals are radial, pointing from the centre through the sample. On an outline 1.5
        // by 3.5 the true perpendicular to the ellipse agrees with that only at the four axis
        // ends.
        EXPECT_NEAR((out.points[i] - centre).normalized().dot(out.normals[i]), 1.0f, 1e-5f);
    }

    // A refused call leaves a filled outline as it was.
    const auto before = out.points;
    EXPECT_FALSE(ellipse.generateCrossSectionShape(Y, X, O, 1.5f, 3.5f, 2, out));
    EXPECT_EQ(out.points, before);

    // With a minimum of zero, a request for zero samples succeeds and yields an empty outline.
    // That differs from a refusal, since the eight samples held in `out` are cleared.
    circularConnectorShape none(0, 0.0f);
    EXPECT_TRUE(none.generateCrossSectionShape(Y, X, O, 1, 1, 0, out));
    EXPECT_TRUE(out.points.empty());
    EXPECT_TRUE(out.normals.empty());
}

TEST(connectorShapes, minimumSizeIsTruncatedAndRectangleHasEightSamples)
{
    // The minimum size loses its fraction, so 2.7 acts as 2. Half sizes of 2.5 and 2.0 therefore
    // pass, the limit itself being allowed, while 1.9 in one direction is enough for a refusal. A
    // minimum of 0.5 becomes 0.
    circularConnectorShape sized(4, 2.7f);
    EXPECT_EQ(sized.minSize, 2u);
    connectorCrossSectionDescriptor out;
    EXPECT_TRUE(sized.generateCrossSectionShape(Y, X, O, 2.5f, 2.0f, 8, out));
    EXPECT_FALSE(sized.generateCrossSectionShape(Y, X, O, 1.9f, 2.5f, 8, out));
    EXPECT_EQ(circularConnectorShape(4, 0.5f).minSize, 0u);

    squareConnectorShape square(4, 0.0f);
    EXPECT_FALSE(square.generateCrossSectionShape(Y, X, O, 1, 2, 3, out));
    // The requested count serves only as a threshold here: 20 samples still give eight points. The
    // outline starts at the corner (-1, -2), not on the side axis as the ellipse does, and reaches
    // the middle of the right side at index 3 and the opposite corner at index 4.
    ASSERT_TRUE(square.generateCrossSectionShape(Y, X, O, 1, 2, 20, out));
    ASSERT_EQ(out.points.size(), 8u);
    expectNear(out.points[0], point3f(-1, -2, 0));
    expectNear(out.points[3], point3f(1, 0, 0));
    expectNear(out.points[4], point3f(1, 2, 0));
    expectNear(out.normals[3], X);
    expectNear(out.normals[5], Y);
}

// Only the two triangles are real geometry. The middle points 8 to 10 name vertices this
// four-vertex mesh does not have, which is harmless because the record tests store and reload the
// numbers without following them.
connectorGeometryDescriptor filledRecord()
{
    connectorGeometryDescriptor g;
    auto& m = *g.connectorMesh.getEditMesh();
    for (int i = 0; i < 4; ++i) m.addVertex(point3f(float(i), float(i * i), 0));
    m.addTriFace(0, 1, 2);
    m.addTriFace(0, 2, 3);
    g.controlPointConnVertIDs[0] = {0, 7, 6, 5, 4, 3, 2, 1};
    g.controlPointConnVertIDs[1] = {4, 3, 2, 1, 0, 7, 6, 5};
    g.middleCtrlPoints = {8, 9, 10};
    g.linkFaces[0] = 1;
    g.linkFaces[1] = -1;
    return g;
}

TEST(connectorGeometryRecord, tiesSurviveTheMeshAndItsFile)
{
    // Loading from a mesh that carries no stored arrays must give a defined result: -1 for an end
    // without a link face, and empty lists.
    connectorGeometryDescriptor empty;
    empty.loadFromMeshAuxData();
    EXPECT_EQ(empty.linkFaces[0], -1);
    EXPECT_EQ(empty.linkFaces[1], -1);
    EXPECT_TRUE(empty.middleCtrlPoints.empty());

    connectorGeometryDescriptor g = filledRecord();
    g.saveToMeshAuxData();
    g.middleCtrlPoints = {11};
    g.saveToMeshAuxData(); // replaced in place, not duplicated
    // Four channels hold the whole record. Had the second save appended its arrays, there would be
    // eight.
    EXPECT_EQ(g.connectorMesh.getEditMesh()->faceChannels().size(), 4u);
    std::vector<std::uint32_t> link;
    ASSERT_TRUE(findMeshAuxUIntArray(g.connectorMesh, "FLINK", link));
    // Link faces are signed but stored as unsigned 32-bit values, so -1 is kept as 4294967295 and
    // must turn back into -1 on loading, as the file round trip below confirms.
    EXPECT_EQ(link, (std::vector<std::uint32_t>{1u, 4294967295u}));

    restorationFixtures::scratchFolder folder("connector");
    const auto file = folder.path() / "connector.nxm";
    ASSERT_TRUE(NUX::MESH::FILES::writeNxm(*g.connectorMesh.getEditMesh(), file, {}));
    connectorGeometryDescriptor back;
    ASSERT_TRUE(NUX::MESH::FILES::readNxm(*back.connectorMesh.getEditMesh(), file));
    back.loadFromMeshAuxData();
    EXPECT_EQ(back.controlPointConnVertIDs[0], g.controlPointConnVertIDs[0]);
    EXPECT_EQ(back.controlPointConnVertIDs[1], g.controlPointConnVertIDs[1]);
    EXPECT_EQ(back.middleCtrlPoints, std::vector<std::uint32_t>{11});
    EXPECT_EQ(back.linkFaces[0], 1);
    EXPECT_EQ(back.linkFaces[1], -1);
    EXPECT_EQ(back.connectorMesh.getEditMesh()->fn(), 2u);

    // A truncated file is refused and leaves the target as it was.
    const std::string bytes = NUX::MESH::FILES::nxmBytes(*g.connectorMesh.getEditMesh(), {});
    // Dropping the last three bytes makes the input end early. Comparing the serialised form of
    // the target before and after catches a partial read that a comparison of face counts alone
    // would miss.
    editMeshNode untouched = back.connectorMesh;
    EXPECT_FALSE(NUX::MESH::FILES::readNxmFromMemory(*back.connectorMesh.getEditMesh(), bytes.data(), bytes.size() - 3));
    EXPECT_EQ(NUX::MESH::FILES::nxmBytes(*back.connectorMesh.getEditMesh(), {}), NUX::MESH::FILES::nxmBytes(*untouched.getEditMesh(), {}));
}

TEST(connectorGeometryRecord, namesMatchWholeAndCaseSensitive)
{
    connectorGeometryDescriptor g = filledRecord();
    // None of the record's own arrays has been saved to this mesh, so only these look-alike names
    // compete with "FLINK". The record holds 1 for end 0 before the load; reading -1 afterwards
    // shows that a missing array resets the field instead of leaving the old value.
    setMeshAuxUIntArray(g.connectorMesh, "FLINKS", {1, 0});
    setMeshAuxUIntArray(g.connectorMesh, "flink", {1, 0});
    setMeshAuxUIntArray(g.connectorMesh, "MiddleCtrlPoint", {3});
    g.loadFromMeshAuxData();
    EXPECT_EQ(g.linkFaces[0], -1);
    EXPECT_EQ(g.middleCtrlPoints, std::vector<std::uint32_t>{3});

    // Both ends need a value. An array of one entry is rejected as a whole, so end 0 does not take
    // the 1 that is present.
    setMeshAuxUIntArray(g.connectorMesh, "FLINK", {1}); // too short
    g.loadFromMeshAuxData();
    EXPECT_EQ(g.linkFaces[0], -1);
    EXPECT_EQ(g.linkFaces[1], -1);

    connectorGeometryDescriptor copy;
    copy.copyFrom(filledRecord());
    EXPECT_EQ(copy.linkFaces[0], 1);
    EXPECT_EQ(copy.connectorMesh.getEditMesh()->fn(), 2u);
    copy.clear();
    EXPECT_EQ(copy.linkFaces[0], -1);
    EXPECT_EQ(copy.connectorMesh.getEditMesh()->fn(), 0u);
    EXPECT_TRUE(copy.controlPointConnVertIDs[0].empty());
}

// The parts point at each other: `creation` holds addresses of the crowns in `pair`, and `request`
// holds the address of `creation`. Copying or moving a built object would leave those pointers
// aimed at the old one, so it is filled in place by reference.
struct builtConnector {
    crownPair pair;
    connectorCreationDescriptor creation;
    connectorGeometryRequest request;
};

// The shape is kept by address in the request, so it must outlive `b`'s use. A failing ASSERT_TRUE
// leaves only this helper, not the calling test, which is why callers check the status themselves.
void build(builtConnector& b, float upSign, circularConnectorShape& shape)
{
    b.pair = neighbouringCrowns(upSign);
    b.creation = creationFor(upSign);
    ASSERT_TRUE(computeConnectorContactPoints(b.pair.crowns[0], b.pair.crowns[1], 1.0f, b.creation));
    b.request.creation = &b.creation;
    b.request.shape = &shape;
    makeConnectorGeometry(b.request);
}

TEST(connectorCreation, tubeBetweenTwoCrowns)
{
    circularConnectorShape shape(4, 0.0f);
    builtConnector b;
    build(b, 1.0f, shape);
    ASSERT_EQ(b.request.status, 0);
    const auto& g = b.request.geometry;
    const auto& c = b.creation;

    // The contacts lie on the facing sides, crown 0 on the left.
    EXPECT_LT(c.contactPoints[0].x, c.contactPoints[1].x);
    EXPECT_EQ(c.crownMeshes[0], &b.pair.crowns[0]);
    EXPECT_GT(c.contactPoints[1].x - c.contactPoints[0].x, 1.0f);

    // Faces 0 and 1 are the two caps, in crossed order: face 1 closes the tube at crown 0 and face
    // 0 closes it at crown 1.
    EXPECT_EQ(g.linkFaces[0], 1);
    EXPECT_EQ(g.linkFaces[1], 0);
    // Each list maps an outline point to a corner of its cap face, not to a mesh vertex; F2V makes
    // the second step. Corners run against the outline, and end 1 is also offset by half a turn
    // because its outline is seen from the opposite side. Point 2, the top, is corner 6 at end 0
    // and corner 2 at end 1.
    EXPECT_EQ(g.controlPointConnVertIDs[0], (std::vector<std::uint32_t>{0, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(g.controlPointConnVertIDs[1], (std::vector<std::uint32_t>{4, 3, 2, 1, 0, 7, 6, 5}));
    EXPECT_EQ(g.middleCtrlPoints.size(), 8u);

    // The cap vertices sit on the control points; the middle ring halfway.
    const auto& m = *g.connectorMesh.getEditMesh();
    for (int j = 0; j < 2; ++j) {
        ASSERT_EQ(g.controlPolylines[j].controlPoints.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) {
            const auto& cp = g.controlPolylines[j].controlPoints[i];
            expectNear(m.vPos(m.F2V(g.linkFaces[j], g.controlPointConnVertIDs[j][i])), cp.position, 0);
            EXPECT_LT(cp.faceIndex, c.crownMeshes[j]->getEditMesh()->fn());
            float d = 0;
            point3f nearest;
            NUX::ulong32 face = 0;
            EXPECT_TRUE(c.crownMeshes[j]->getClosestPoint(cp.position, 1e-3f, d, nearest, face));
        }
    }

    // End centres a tenth of the crown's size outside it, along the axis.
    for (int j = 0; j < 2; ++j) {
        const auto box = c.crownMeshes[j]->getEditMesh()->computeBoundingBox();
        const point3f d = box.max - box.min;
        const float size = std::max(d.x, std::max(d.y, d.z));
        expectNear(c.endCentres[j], c.contactPoints[j] - c.endDirections[j] * (0.1f * size), 1e-4f);
        // Each end direction points from the other contact toward its own crown, so subtracting it
        // in the check above moves the end centre back into the gap.
        EXPECT_NEAR(c.endDirections[j].dot((c.contactPoints[j] - c.contactPoints[1 - j]).normalized()), 1.0f, 1e-5f);
    }

    const auto a = audit(g.connectorMesh);
    EXPECT_TRUE(a.isClosed());
    EXPECT_TRUE(a.isCleanManifold());
    // A positive volume means the faces are wound outward; a closed tube turned inside out would
    // pass the two checks above and fail here.
    EXPECT_GT(a.signedVolume, 0.0);
    EXPECT_FALSE(g.connectorMesh.isVisible());

    // Re-centring keeps the middle ring halfway after the ends moved.
    connectorGeometryDescriptor moved = g;
    auto& mm = *moved.connectorMesh.getEditMesh();
    // Raising every corner of the end 0 cap by 1 while end 1 stays must raise each middle vertex
    // by 0.5.
    for (NUX::ulong32 k = 0; k < mm.F2VNUM(1); ++k) mm.vPos(mm.F2V(1, k)).y += 1.0f;
    ASSERT_TRUE(recentreMiddleRing(c, moved));
    for (std::size_t i = 0; i < moved.middleCtrlPoints.size(); ++i) {
        const NUX::ulong32 v = moved.middleCtrlPoints[i];
        // The caps face opposite ways, so their corners run in opposite senses. Corner 6 of face 1
        // pairs with corner 2 of face 0, and the modulo keeps corner 0 paired with corner 0.
        const point3f expected = (mm.vPos(mm.F2V(1, i)) + mm.vPos(mm.F2V(0, (8 - i) % 8))) * 0.5f;
        expectNear(mm.vPos(v), expected, 1e-5f);
    }
}

TEST(connectorCreation, lowerJawMirrorsUpperJaw)
{
    circularConnectorShape shape(4, 0.0f);
    builtConnector upper, lower;
    build(upper, 1.0f, shape);
    build(lower, -1.0f, shape);
    ASSERT_EQ(upper.request.status, 0);
    ASSERT_EQ(lower.request.status, 0);
    for (int j = 0; j < 2; ++j) {
        const point3f u = upper.creation.contactPoints[j], l = lower.creation.contactPoints[j];
        expectNear(l, point3f(u.x, -u.y, u.z), 1e-3f);
    }
}

TEST(connectorCreation, failuresReportAndChangeNothing)
{
    circularConnectorShape shape(4, 0.0f);
    builtConnector b;
    build(b, 1.0f, shape);
    ASSERT_EQ(b.request.status, 0);

    // Contact face out of range: status 1, the geometry left as it was.
    const connectorGeometryDescriptor before = b.request.geometry;
    // Valid faces end at fn() - 1, so this is the first index out of range.
    b.creation.contactFaces[1] = b.pair.crowns[1].getEditMesh()->fn();
    makeConnectorGeometry(b.request);
    EXPECT_EQ(b.request.status, 1);
    EXPECT_EQ(b.request.geometry.controlPointConnVertIDs[0], before.controlPointConnVertIDs[0]);
    EXPECT_TRUE(b.request.geometry.connectorMesh.getEditMesh()->sameContent(*before.connectorMesh.getEditMesh()));

    b.creation.crownMeshes[0] = nullptr;
    makeConnectorGeometry(b.request);
    EXPECT_EQ(b.request.status, 1);

    // A crown the rays never meet: "failed", the record unchanged.
    editMeshNode nothing;
    connectorCreationDescriptor c = creationFor(1.0f);
    testing::internal::CaptureStdout();
    // Crown 0 is usable here and only the second mesh is empty, yet its pointer must stay null:
    // the record is filled only once both sides have been found.
    EXPECT_FALSE(computeConnectorContactPoints(b.pair.crowns[0], nothing, 1.0f, c));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("failed"), std::string::npos);
    EXPECT_EQ(c.crownMeshes[0], nullptr);

    // A shape that refuses the outline gives status 2 and an empty record.
    circularConnectorShape strict(16, 0.0f);
    connectorGeometryRequest r;
    connectorCreationDescriptor c2 = creationFor(1.0f);
    crownPair pair = neighbouringCrowns(1.0f);
    // The contact search does not consult the shape, so it succeeds; the eight samples fall short
    // of the required sixteen only when the geometry is made.
    ASSERT_TRUE(computeConnectorContactPoints(pair.crowns[0], pair.crowns[1], 1.0f, c2));
    r.creation = &c2;
    r.shape = &strict;
    makeConnectorGeometry(r);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.geometry.connectorMesh.getEditMesh()->fn(), 0u);
}

} // namespace

namespace {

// A flat grid of n x n quads split into triangles, vertices (i, j, 0).
editMeshNode grid(int n)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.addVertex(point3f(float(i), float(j), 0));
    // Vertices are numbered row by row with n + 1 per row, while quads have n per row. The quad at
    // (i, j) therefore owns faces 2 * (j * n + i) and the one after it.
    auto id = [n](int i, int j) { return NUX::ulong32(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            m.addTriFace(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            m.addTriFace(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    m.computeEVEF();
    return node;
}

TEST(connectorCreation, facesInsideALoopOfPaths)
{
    editMeshNode g = grid(6);
    auto id = [](int i, int j) { return std::uint32_t(j * 7 + i); };
    // The square from (2,2) to (4,4) in two paths.
    const std::vector<std::vector<std::uint32_t>> paths = {{id(2, 2), id(3, 2), id(4, 2), id(4, 3), id(4, 4)},
                                                           {id(4, 4), id(3, 4), id(2, 4), id(2, 3), id(2, 2)}};
    std::vector<std::uint32_t> loop, faces;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    const std::uint32_t seed = 2 * (2 * 6 + 2); // first face of the quad at (2,2)
    facesInsideLoop(g, paths, seed, loop, faces, pairs);
    // The square spans two by two quads, hence eight triangles. The paths list ten vertices, but
    // the two shared corners count once, leaving eight in the loop.
    EXPECT_EQ(faces.size(), 8u);
    EXPECT_EQ(loop.size(), 8u);
    // The loop begins with the vertex just before the closing corner, not with the first vertex
    // listed.
    EXPECT_EQ(loop.front(), id(2, 3));
    EXPECT_EQ(pairs.size(), 8u);
    for (std::uint32_t f : faces) EXPECT_TRUE(g.getEditMesh()->isFaceSelected(f));

    // A gap in the chain lets the flood reach the whole grid.
    const std::vector<std::vector<std::uint32_t>> open = {{id(2, 2), id(3, 2), id(4, 2), id(4, 3), id(4, 4)}};
    facesInsideLoop(g, open, seed, loop, faces, pairs);
    // All 6 * 6 * 2 triangles are reached. The count is 72 and not 80 because the output lists are
    // replaced on each call, not extended.
    EXPECT_EQ(faces.size(), 72u);
}

} // namespace

// Outlines from small to wider and taller than the incisors' facing sides
// and gaps from nearly touching to wide: the tube never crosses itself.
TEST(connectorCreation, tubesOfEverySizeAreSound)
{
    circularConnectorShape shape(4, 0.0f);
    // Each combination gets fresh crowns and a fresh record, so no state carries over. The trace
    // names the gap and half sizes, because the ASSERT lines stop the whole test at the first bad
    // combination.
    for (const float gap : {0.2f, 1.5f})
        for (const auto& [halfWidth, halfHeight] :
             std::vector<std::pair<float, float>>{{1.0f, 1.0f}, {1.5f, 3.5f}, {3.0f, 3.0f}, {4.0f, 6.0f}}) {
            SCOPED_TRACE("gap " + std::to_string(gap) + " half sizes " + std::to_string(halfWidth) + " x " +
                         std::to_string(halfHeight));
            crownPair pair = neighbouringCrowns(1.0f, gap);
            connectorCreationDescriptor creation = creationFor(1.0f);
            creation.halfWidth = halfWidth;
            creation.halfHeight = halfHeight;
            ASSERT_TRUE(computeConnectorContactPoints(pair.crowns[0], pair.crowns[1], 1.0f, creation));
            connectorGeometryRequest request;
            request.creation = &creation;
            request.shape = &shape;
            // The console output is captured only to keep the test log quiet. The capture must be
            // ended before the next round starts another one.
            testing::internal::CaptureStdout();
            makeConnectorGeometry(request);
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(request.status, 0);
            const auto r = NUX::fixtures::exactCheck(restorationFixtures::toFixture(request.geometry.connectorMesh));
            EXPECT_TRUE(r.sound()) << r;
        }
}
