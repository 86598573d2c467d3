/*
 * Edits finished connectors by hand, as a user dragging points would, and checks that outline, cap
 * vertices, middle ring and contact points stay in step. A fixture builds two crowns and a
 * connector, then gives the editor pointers to the creation record and the geometry, so each edit
 * shows directly in the fixture's own data. Targets are first projected onto the crown, since a
 * move takes both a surface point and its face. The tests cover a single outline point, a whole
 * end, a refused move that must leave no trace, and dragged points on a complete bridge.
 */
#include "restoration/dentalengine/connectorModifier.h"

#include "tests/restoration/dentalengine/bridgeFixture.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

using namespace NUX::DENTALENGINE;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::point3f;

namespace {

// A connector between two neighbouring incisors of the upper-jaw test
// frame (occlusal +y, side by side along x, 1.5 mm apart).
struct editedConnector {
    // The request, the editor and the creation record keep addresses of this object's own members,
    // so it must not be copied or moved. Fatal assertions cannot be used in a constructor; the
    // outcome goes into `built` instead, and each test has to assert it before touching the
    // geometry.
    editedConnector()
    {
        using namespace NUX::fixtures;
        const mat3 axes = mat3::fromColumns({1, 0, 0}, {0, 0, -1}, {0, 1, 0});
        const int teeth[2] = {11, 21};
        for (int j = 0; j < 2; ++j) {
            const auto crown = buildCrownFixture(toothShape::forTooth(teeth[j]), [](double) { return 0.0; }, axes,
                                                 {0, 0, 0}, 0.5);
            crowns[j] = restorationFixtures::fromFixture(crown.mesh);
            auto& m = *crowns[j].getEditMesh();
            const auto box = m.computeBoundingBox();
            // Crown 0 ends at x = 0 and crown 1 begins at x = 1.5, which puts end 0 of the
            // connector on the left.
            const float shift = j == 0 ? -box.max.x : 1.5f - box.min.x;
            for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                m.vPos(v).x += shift;
            m.computeEVEF();
        }
        creation.upDirection = point3f(0, 1, 0);
        creation.halfWidth = 1.5f;
        creation.halfHeight = 3.5f;
        creation.sampleCount = 8;
        built = computeConnectorContactPoints(crowns[0], crowns[1], 1.0f, creation);
        request.creation = &creation;
        request.shape = &shape;
        if (built)
            makeConnectorGeometry(request);
        built = built && request.status == 0;
        editor.set(&creation, &request.geometry, 4, 0);
    }
    // Goes from the outline index to a corner of the cap face and from there to the vertex, so it
    // reads the mesh itself and not the stored outline. It needs a built connector: an unset link
    // face of -1 would become a huge index in the cast.
    point3f capVertex(unsigned end, std::size_t i) const
    {
        const auto& g = request.geometry;
        const auto& m = *g.connectorMesh.getEditMesh();
        return m.vPos(m.F2V(NUX::ulong32(g.linkFaces[end]), g.controlPointConnVertIDs[end][i]));
    }
    // The crown point nearest `p`, with its face.
    bool onCrown(unsigned end, const point3f& p, point3f& nearest, NUX::ulong32& face)
    {
        float d = 0;
        return crowns[end].getClosestPoint(p, 50.0f, d, nearest, face);
    }
    void expectMiddleRingCentred() const
    {
        const auto& g = request.geometry;
        const auto& m = *g.connectorMesh.getEditMesh();
        for (std::size_t i = 0; i < g.middleCtrlPoints.size(); ++i) {
            // Uses the cap vertices as they are now, so it holds after any edit. Corner i of face
            // 1 faces corner (8 - i) % 8 of face 0 because the two caps are wound in opposite
            // senses: 3 pairs with 5, and 0 with 0.
            const point3f expected = (m.vPos(m.F2V(1, NUX::ulong32(i))) + m.vPos(m.F2V(0, NUX::ulong32((8 - i) % 8)))) * 0.5f;
            EXPECT_LT((m.vPos(g.middleCtrlPoints[i]) - expected).length(), 1e-5f) << "middle ring vertex " << i;
        }
    }

    editMeshNode crowns[2];
    circularConnectorShape shape{4, 0.0f};
    connectorCreationDescriptor creation;
    connectorGeometryRequest request;
    connectorModifier editor;
    bool built = false;
};

} // namespace

TEST(connectorModifier, anOutlinePointMovesItsCapVertexAndTheMiddleRingFollows)
{
    editedConnector c;
    ASSERT_TRUE(c.built);
    const point3f end0Before = c.capVertex(0, 0);
    const point3f end0Contact = c.creation.contactPoints[0];
    // This is a reference into the live outline, so the position is used for the target before the
    // move overwrites it.
    const auto& p = c.request.geometry.controlPolylines[1].controlPoints[3];
    point3f target;
    NUX::ulong32 face = 0;
    ASSERT_TRUE(c.onCrown(1, p.position + point3f(0, 0.4f, 0.2f), target, face));
    ASSERT_TRUE(c.editor.moveOutlinePoint(1, 3, target, std::uint32_t(face)));
    // Exact equality is intended: the vertex takes the given target as it is, with no further
    // projection.
    EXPECT_EQ(c.capVertex(1, 3), target);
    EXPECT_EQ(c.request.geometry.controlPolylines[1].controlPoints[3].faceIndex, face);
    EXPECT_EQ(c.capVertex(0, 0), end0Before) << "the other end stays";
    c.expectMiddleRingCentred();
    // The end's contact point moved to the crown point nearest the middle
    // of its outline; the other end's stays.
    point3f middle(0, 0, 0);
    // The factor 0.125 averages the eight outline points. That mean usually lies off the surface,
    // so it is projected onto the crown before being compared with the contact point.
    for (const auto& cp : c.request.geometry.controlPolylines[1].controlPoints)
        middle = middle + cp.position * 0.125f;
    point3f nearest;
    NUX::ulong32 nearestFace = 0;
    ASSERT_TRUE(c.onCrown(1, middle, nearest, nearestFace));
    EXPECT_LT((c.creation.contactPoints[1] - nearest).length(), 1e-5f);
    EXPECT_EQ(c.creation.contactFaces[1], nearestFace);
    EXPECT_EQ(c.creation.contactPoints[0], end0Contact);
    // Out of range: nothing changes.
    EXPECT_FALSE(c.editor.moveOutlinePoint(1, 8, target, std::uint32_t(face)));
    EXPECT_FALSE(c.editor.moveOutlinePoint(2, 0, target, std::uint32_t(face)));
    EXPECT_FALSE(c.editor.moveOutlinePoint(1, 0, target, 0xFFFFFFFFu));
}

TEST(connectorModifier, aContactPointSlidesItsOutlineOntoTheCrown)
{
    editedConnector c;
    ASSERT_TRUE(c.built);
    // Taken as a copy, because the move rewrites the outline in place; `after` below can be a
    // reference.
    const auto before = c.request.geometry.controlPolylines[0].controlPoints;
    const point3f other = c.creation.contactPoints[1];
    point3f target;
    NUX::ulong32 face = 0;
    ASSERT_TRUE(c.onCrown(0, c.creation.contactPoints[0] + point3f(0, 0.5f, 0), target, face));
    // Must be computed before the move, which replaces the contact point with the target and would
    // make the shift zero.
    const point3f shift = target - c.creation.contactPoints[0];
    ASSERT_TRUE(c.editor.moveEndPoint(0, target, std::uint32_t(face))) << c.editor.lastHits << " of 8 met the crown";
    EXPECT_EQ(c.creation.contactPoints[0], target);
    EXPECT_EQ(c.creation.contactFaces[0], face);
    EXPECT_EQ(c.creation.contactPoints[1], other) << "the other end stays";
    const point3f axis = (target - other).normalized();
    const auto& after = c.request.geometry.controlPolylines[0].controlPoints;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Moved by the shift across the axis, and lying on the crown.
        const point3f moved = after[i].position - before[i].position - shift;
        EXPECT_LT((moved - axis * moved.dot(axis)).length(), 0.05f) << "outline point " << i;
        point3f nearest;
        NUX::ulong32 f = 0;
        ASSERT_TRUE(c.onCrown(0, after[i].position, nearest, f));
        EXPECT_LT((nearest - after[i].position).length(), 1e-3f) << "outline point " << i << " off the crown";
        EXPECT_EQ(c.capVertex(0, i), after[i].position);
    }
    c.expectMiddleRingCentred();
}

TEST(connectorModifier, aContactPointMovedOffTheCrownPatchIsRefusedWhole)
{
    editedConnector c;
    ASSERT_TRUE(c.built);
    // These four values are copies taken beforehand; together they cover the contact, the outline
    // and the mesh, so a move applied in part would show up in one of them.
    const auto outline = c.request.geometry.controlPolylines[0].controlPoints;
    const point3f contact = c.creation.contactPoints[0];
    const std::uint32_t contactFace = c.creation.contactFaces[0];
    const point3f cap = c.capVertex(0, 2);
    // Far above the crown: its outline would leave the crown.
    point3f target;
    NUX::ulong32 face = 0;
    // The target itself is a valid crown point near the upper edge. The refusal comes from the
    // outline, which reaches about 3.5 above its contact point and so runs past the crown.
    ASSERT_TRUE(c.onCrown(0, contact + point3f(0, 30.0f, 0), target, face));
    EXPECT_FALSE(c.editor.moveEndPoint(0, target, std::uint32_t(face)));
    // The editor still reports how many outline points met the crown, even though the ones that
    // did are not written.
    EXPECT_LT(c.editor.lastHits, 8u);
    EXPECT_EQ(c.creation.contactPoints[0], contact);
    EXPECT_EQ(c.creation.contactFaces[0], contactFace);
    EXPECT_EQ(c.request.geometry.controlPolylines[0].controlPoints, outline);
    EXPECT_EQ(c.capVertex(0, 2), cap);
}

// Every outline point of either end dragged along its crown, outward and
// inward, on fine and on coarse crowns (where a point dragged out of the
// line of its neighbours is reached and left over one crown edge): the
// bridge still stitches into one sound mesh.
TEST(connectorModifier, aBridgeWithADraggedOutlinePointStitchesSound)
{
    using namespace bridgeFixtures;
    struct dragCase {
        double edge;
        float step;
    };
    // Four drags, two ends and eight points make 64 cases. A negative step pulls the point toward
    // the middle of the outline, and the larger steps are kept for the coarse crowns with an edge
    // of 1.2.
    for (const dragCase& d : {dragCase{0.5, 0.3f}, dragCase{0.5, -0.3f}, dragCase{1.2, 1.0f}, dragCase{1.2, -0.6f}})
        for (unsigned end = 0; end < 2; ++end)
            for (std::size_t i = 0; i < 8; ++i) {
                SCOPED_TRACE("edge " + std::to_string(d.edge) + " step " + std::to_string(d.step) + " end " +
                             std::to_string(end) + " point " + std::to_string(i));
                // Built anew for each case, since edits would otherwise add up. Only the connector
                // between the first two crowns is edited; the second one stays as made and takes
                // part in the final stitch.
                bridgeFixture f({14, 15, 16}, {{0, 1}, {1, 2}}, 1.5f, true, 3.5f, true, d.edge);
                connectorModifier editor;
                auto& creation = *f.creations[0];
                auto& geometry = f.requests[0]->geometry;
                editor.set(&creation, &geometry, 0, 0);
                const auto& outline = geometry.controlPolylines[end].controlPoints;
                point3f centre(0, 0, 0);
                for (const auto& cp : outline)
                    centre = centre + cp.position * (1.0f / float(outline.size()));
                const point3f axis = (creation.contactPoints[1] - creation.contactPoints[0]).normalized();
                point3f outward = outline[i].position - centre;
                // Removing the part along the axis keeps the drag across the tube, so the step
                // widens or narrows the outline instead of pushing the point into or away from the
                // crown. The sign of the axis does not matter for this.
                outward = (outward - axis * outward.dot(axis)).normalized();
                float distance = 0;
                point3f target;
                NUX::ulong32 face = 0;
                // The stepped position generally leaves the curved surface, so the nearest crown
                // point within 5 becomes the target and supplies the face the editor needs.
                ASSERT_TRUE(creation.crownMeshes[end]->getClosestPoint(outline[i].position + outward * d.step, 5.0f,
                                                                         distance, target, face));
                ASSERT_TRUE(editor.moveOutlinePoint(end, i, target, std::uint32_t(face)));
                expectOneSoundBridge(f, 2);
            }
}
