// Remeshing and decimation of a scan with non-manifold vertices (pinch
// points, a piece touching at one vertex): neither adds non-manifold elements.
#include "engine_types/mesh/algo/decimation.h"
#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/mesh/algo/remeshing.h"

#include "algoFixtures.h"
#include "testing/scannerDefects.h"

#include <gtest/gtest.h>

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
