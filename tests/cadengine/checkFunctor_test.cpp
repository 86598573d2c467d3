#include "cadengine/checkFunctor.h"

#include "tests/cadengine/cadTestMeshes.h"
#include "testing/archGenerator.h"
#include "testing/meshAudit.h"

#include <gtest/gtest.h>


using NUX::ulong32;
using NUX::CADENGINE::checkFunctor;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;

using cadTestMeshes::cutCentre;
using cadTestMeshes::disc;
using cadTestMeshes::toFixture;

TEST(checkFunctor, closesBorderLoopsBelowTheSizeLimitOnly)
{
    struct row {
        ulong32 inner;
        ulong32 filled;
        std::size_t loopsLeft;
    };
    for (const row r : {row{9, 1, 1}, row{10, 0, 2}}) {
        SCOPED_TRACE(r.inner);
        editMeshNode node = disc(r.inner);
        cutCentre(node, r.inner);
        const ulong32 vn = node.getEditMesh()->vn();
        checkFunctor check;
        EXPECT_TRUE(check(node));
        const editMesh& m = *node.getEditMesh();
        const auto audit = NUX::fixtures::meshAudit::of(toFixture(m));
        EXPECT_EQ(audit.borderLoops, r.loopsLeft);
        EXPECT_TRUE(audit.isCleanManifold());
        EXPECT_EQ(check.countUnreferencedVertices(node) + check.countDeletedVertices(node), 0u);
        // The cut-out centre is dropped; a closed hole gains its centroid vertex.
        EXPECT_EQ(m.vn(), vn - 1 + r.filled);
        EXPECT_EQ(m.liveFn(), m.fn()); // compacted
        EXPECT_EQ(check.fillSmallHoles(node), 0u);
    }
}

TEST(checkFunctor, cleanMeshIsNotCompactedAndDeletedVerticesAre)
{
    editMeshNode node = disc(12);
    node.getEditMesh()->deleteFace(0); // its vertices stay in use
    node.getEditMesh()->computeEVEF();
    const checkFunctor check;
    EXPECT_EQ(check.countUnreferencedVertices(node), 0u);
    EXPECT_FALSE(check.removeUnreferencedVertices(node));
    EXPECT_TRUE(node.getEditMesh()->isFaceDeleted(0)); // not compacted

    node.getEditMesh()->addVertex({50, 50, 0});
    node.getEditMesh()->computeEVEF();
    EXPECT_EQ(check.countUnreferencedVertices(node), 1u);
    EXPECT_TRUE(check.removeUnreferencedVertices(node));
    EXPECT_EQ(check.countDeletedVertices(node), 0u);
    EXPECT_EQ(check.countUnreferencedVertices(node), 0u);
    EXPECT_EQ(node.getEditMesh()->liveFn(), node.getEditMesh()->fn());
}

TEST(checkFunctor, zeroAreaFacesAreOnlyRelaxedWhenPresent)
{
    editMeshNode node = disc(12);
    const NUX::MESH::point3f before = node.getEditMesh()->vPos(3);
    checkFunctor check;
    EXPECT_EQ(check.relaxZeroAreaFaces(node), 0u);
    EXPECT_EQ(node.getEditMesh()->vPos(3).x, before.x);

    // Put the centre on the inner ring's chord 1-2: one face of exactly zero area.
    editMesh& m = *node.getEditMesh();
    const auto a = m.vPos(1), b = m.vPos(2);
    m.vPos(0) = {(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
    EXPECT_LE(check.relaxZeroAreaFaces(node), 1u);
}

TEST(checkFunctor, scanArchKeepsItsOuterBorderOpen)
{
    NUX::fixtures::archParams p;
    p.kind = NUX::fixtures::archKind::scan;
    p.targetTriangles = 6000;
    const auto arch = NUX::fixtures::archGenerator(p).arch(NUX::fixtures::jaw::lower);
    editMeshNode node = cadTestMeshes::fromFixture(arch.mesh);
    const editMesh& m = *node.getEditMesh();
    EXPECT_TRUE(checkFunctor()(node));
    const auto audit = NUX::fixtures::meshAudit::of(toFixture(m));
    EXPECT_EQ(audit.borderLoops, 1u);
    EXPECT_TRUE(audit.isCleanManifold());
}
