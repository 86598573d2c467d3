#include "cadengine/checkFunctor.h"

#include "tests/cadengine/cadTestMeshes.h"
#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"
#include "testing/meshAudit.h"
#include "testing/scannerDefects.h"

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

TEST(checkFunctor, cleanIsJudgedOnTheMeshAsReturned)
{
    // A loose sliver standing on the centre of a disc and dipping through
    // it: the crossing only shows once its corner is split off the disc's,
    // after the folds were looked for. The check must not call that clean.
    editMeshNode node = disc(12);
    editMesh& m = *node.getEditMesh();
    const ulong32 p = m.addVertex({1.0f, 0.3f, 1.0f}), q = m.addVertex({1.0f, 0.35f, -1.0f});
    m.addTriFace(0, p, q);
    m.computeEVEF();
    checkFunctor check;
    NUX::CADENGINE::checkReport report;
    EXPECT_FALSE(check(node, report));
    EXPECT_FALSE(report.clean);
    EXPECT_GT(report.crossingFacesLeft, 0u);
    EXPECT_GT(NUX::fixtures::crossingFacePairs(toFixture(m)), 0u) << "the exact check sees the crossing too";
}

TEST(checkFunctor, flippedPatchAroundAFoldIsOrientedInOneCall)
{
    // A scan with folds, whose faces near the first fold are turned over:
    // the flipped patch holds the fold, so the fold's repair cuts into it.
    NUX::fixtures::scannerDefectsParams params;
    params.seed = 5;
    params.targetTriangles = 8000;
    params.defects = NUX::fixtures::defectFolds;
    NUX::fixtures::scannerDefectScan scan = NUX::fixtures::scannerDefectsScan(params);
    ASSERT_FALSE(scan.truth.foldVertices.empty());
    NUX::fixtures::fixtureMesh& f = scan.mesh;
    const NUX::fixtures::vec3 fold = f.vertex(scan.truth.foldVertices[0]);
    double edge = 0;
    for (const auto& t : f.faces) edge += NUX::fixtures::distance(f.vertex(t[0]), f.vertex(t[1]));
    edge /= double(f.faces.size());
    std::size_t flipped = 0;
    for (std::size_t k = 0; k < f.faces.size(); ++k)
        if (NUX::fixtures::distance(f.faceCentroid(k), fold) < 6 * edge) {
            std::swap(f.faces[k][1], f.faces[k][2]);
            ++flipped;
        }
    ASSERT_GT(flipped, 20u);
    const NUX::fixtures::exactMeshReport defective = NUX::fixtures::exactCheck(f);
    ASSERT_GT(defective.misorientedEdges, 0u);
    ASSERT_GT(defective.crossingPairs, 0u);

    editMeshNode node = cadTestMeshes::fromFixture(f);
    checkFunctor check;
    NUX::CADENGINE::checkReport report;
    EXPECT_TRUE(check(node, report)) << "one call";
    EXPECT_TRUE(report.clean);
    const NUX::fixtures::exactMeshReport after = NUX::fixtures::exactCheck(toFixture(*node.getEditMesh()));
    EXPECT_EQ(after.misorientedEdges, 0u);
    EXPECT_EQ(after.crossingPairs, 0u);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
    EXPECT_GE(report.repair.flippedFaces, flipped);
}
