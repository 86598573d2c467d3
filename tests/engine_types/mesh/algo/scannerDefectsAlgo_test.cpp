// Remeshing and decimation of a scan with non-manifold vertices (pinch
// points, a piece touching at one vertex): neither adds non-manifold elements.
#include "engine_types/mesh/algo/decimation.h"
#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/mesh/algo/remeshing.h"
#include "engine_types/mesh/algo/selfIntersections.h"

#include "algoFixtures.h"
#include "testing/scannerDefects.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace algoFixtures;
namespace fx = NUX::fixtures;

namespace {

editMesh pinchedScan()
{
    fx::scannerDefectsParams p;
    p.seed = 3;
    p.targetTriangles = 8000;
    p.defects = fx::defectPinchedLoops | fx::defectNonManifoldVertices | fx::defectHoles;
    p.holeEdges = {3, 5, 8, 20};
    return fromFixture(fx::scannerDefectsScan(p).mesh);
}

} // namespace

TEST(scannerDefectsAlgo, remeshingAndDecimationLeaveNoNonManifoldElement)
{
    const editMesh input = pinchedScan();
    ASSERT_GE(audit(input).nonManifoldVertices, 2u);
    {
        editMesh m = input;
        NUX::MESH::ALGO::REMESHING::isotropicMeshParams p;
        p.minEdgeLength = p.maxEdgeLength = 1.2f;
        ASSERT_TRUE(NUX::MESH::ALGO::REMESHING::computeIsotropicMeshRefinement(m, p));
        const auto a = audit(m);
        EXPECT_EQ(a.nonManifoldEdges, 0u);
        EXPECT_EQ(a.nonManifoldVertices, 0u);
        EXPECT_EQ(a.misorientedEdges, 0u);
        EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::isCleanManifold(m));
    }
    {
        editMesh m = input;
        ASSERT_TRUE(NUX::MESH::ALGO::REMESHING::decimate(m, input.liveFn() / 4));
        const auto a = audit(m);
        EXPECT_EQ(a.nonManifoldEdges, 0u);
        EXPECT_EQ(a.nonManifoldVertices, 0u);
        EXPECT_EQ(a.misorientedEdges, 0u);
    }
}

TEST(scannerDefectsAlgo, repairSplitsNonManifoldVerticesAndOrients)
{
    editMesh m = pinchedScan();
    // Flip one face by hand: the repair turns it back.
    NUX::MESH::editMesh::reverseFaceOrder(m, 10);
    m.computeEVEF();
    const auto r = NUX::MESH::ALGO::CLEANING::repairMesh(m, 0);
    EXPECT_EQ(r.flippedFaces, 1u);
    EXPECT_GE(r.splitVertices, 2u);
    EXPECT_EQ(r.nonManifoldFaces, 0u);
    EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::isCleanManifold(m));
    EXPECT_TRUE(audit(m).isCleanManifold());
}

TEST(scannerDefectsAlgo, foldsAreReplacedByClosedPatchesAndNeverCloseTheScanBorder)
{
    namespace CL = NUX::MESH::ALGO::CLEANING;
    fx::scannerDefectsParams p;
    p.seed = 4;
    p.targetTriangles = 8000;
    p.defects = fx::defectFolds;
    const fx::scannerDefectScan scan = fx::scannerDefectsScan(p);
    ASSERT_EQ(scan.truth.foldVertices.size(), 2u);
    {
        editMesh m = fromFixture(scan.mesh);
        ASSERT_FALSE(CL::findSelfIntersectingFaces(m).empty());
        const auto r = CL::repairFolds(m);
        EXPECT_GT(r.intersectingFaces, 0u);
        EXPECT_EQ(r.intersectingFacesLeft, 0u);
        EXPECT_TRUE(CL::findSelfIntersectingFaces(m).empty());
        EXPECT_GE(r.refilledHoles, 1u);
        EXPECT_EQ(r.openHoles, 0u);
        const auto a = audit(m);
        EXPECT_TRUE(a.isCleanManifold());
        EXPECT_EQ(a.borderLoops, scan.truth.scanBorderLoops) << "every fold hole closed";
        EXPECT_EQ(a.components, 1u);
        // The fold vertices are no longer part of the surface.
        for (ulong32 v : scan.truth.foldVertices) EXPECT_EQ(m.V2ENUM(v), 0u);
    }
    {
        // A fold on the scan's border: its faces go, but the hole is the
        // border's and stays open, reported as such.
        editMesh m = fromFixture(fx::scannerDefectsScan({.seed = 4, .targetTriangles = 8000, .defects = 0}).mesh);
        m.computeEVEF();
        ulong32 f = editMesh::invalid, a = 0, c = 0;
        for (ulong32 e = 0; e < m.en() && f == editMesh::invalid; ++e)
            if (m.E2FNUM(e) == 1) {
                f = m.eF(e, 0);
                a = m.E2V(e, 0);
                for (ulong32 k = 0; k < 3; ++k)
                    if (m.F2V(f, k) != m.E2V(e, 0) && m.F2V(f, k) != m.E2V(e, 1)) c = m.F2V(f, k);
            }
        ASSERT_NE(f, editMesh::invalid);
        m.vPos(a) = m.vPos(a) + (m.vPos(c) - m.vPos(a)) * 2.5f;
        if (CL::findSelfIntersectingFaces(m).empty()) GTEST_SKIP() << "the moved border vertex crosses nothing";
        const auto r = CL::repairFolds(m);
        EXPECT_GT(r.removedFaces, 0u);
        EXPECT_EQ(r.refilledHoles, 0u);
        EXPECT_GE(r.openHoles, 1u);
        EXPECT_TRUE(audit(m).isCleanManifold());
        EXPECT_EQ(audit(m).borderLoops, r.openHoles) << "the open holes are the border the mesh shows";
    }
}
