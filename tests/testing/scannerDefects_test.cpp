/*
 * Generates one scan from a fixed seed and holds the defects listed in its truth against what
 * meshAudit counts in the mesh itself. Defects the audit does not count are checked against fixed
 * numbers or limits. A second run with the same parameters must repeat the mesh exactly, faces and
 * vertices alike.
 */
#include "testing/scannerDefects.h"

#include "testing/meshAudit.h"

#include <gtest/gtest.h>

using namespace NUX::fixtures;

TEST(scannerDefects, eachDefectIsPresentAsTheTruthSays)
{
    scannerDefectsParams p;
    p.seed = 5;
    p.targetTriangles = 30000;
    const scannerDefectScan scan = scannerDefectsScan(p);
    const auto& t = scan.truth;
    const meshAudit a = meshAudit::of(scan.mesh);
    EXPECT_EQ(a.nonManifoldEdges, t.nonManifoldEdges);
    EXPECT_GE(t.nonManifoldEdges, 3u);
    EXPECT_EQ(t.finFaces, t.nonManifoldEdges + 1) << "one edge carries four faces";
    // A lower bound only: the audit may find more such vertices than the truth lists.
    EXPECT_GE(a.nonManifoldVertices, t.nonManifoldVertices);
    EXPECT_GE(t.pinchedHoles.size(), 1u);
    EXPECT_TRUE(t.hasDiagonalHole);
    EXPECT_GT(a.misorientedEdges, 0u);
    EXPECT_GT(t.flippedFaces, 10u);
    EXPECT_EQ(t.floatingPieceFaces.size(), 4u);
    EXPECT_EQ(t.foldVertices.size(), 2u);
    // The entries are face counts, one for each piece, not face numbers.
    for (std::size_t f : t.floatingPieceFaces) EXPECT_LT(f, t.minPieceFaces);
    // Holes from 3 edges up; each is a simple loop of the size recorded.
    ASSERT_GE(t.holes.size(), 8u);
    std::size_t smallest = 1000, largest = 0;
    for (const auto& h : t.holes) {
        smallest = std::min(smallest, h.edges);
        largest = std::max(largest, h.edges);
    }
    EXPECT_EQ(smallest, 3u);
    EXPECT_GE(largest, 40u); // larger ones where the scan is denser
    EXPECT_EQ(t.scanBorderLoops, 1u);

    const scannerDefectScan again = scannerDefectsScan(p);
    EXPECT_EQ(again.mesh.faces, scan.mesh.faces);
    EXPECT_EQ(again.mesh.vertices, scan.mesh.vertices);
}
