// Remeshing and decimation of a scan with non-manifold vertices (pinch
// points, a piece touching at one vertex): neither adds non-manifold elements.
#include "engine_types/mesh/algo/decimation.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/mesh/algo/remeshing.h"
#include "engine_types/mesh/algo/selfIntersections.h"

#include "algoFixtures.h"
#include "testing/scannerDefects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace algoFixtures;
namespace fx = NUX::fixtures;

namespace {

// The scan both the remeshing and the repair test start from: pinches, non-manifold vertices and
// small holes together, with a fixed seed.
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
    // Without defects in the input the zero counts below would prove nothing.
    ASSERT_GE(audit(input).nonManifoldVertices, 2u);
    {
        // Remeshing and decimation both work in place, so each starts from its own copy of the
        // damaged input and not from the other's result.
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
        // The target is a quarter of the live faces, few enough to force many collapses around the
        // pinch points.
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
    // Adjacency is rebuilt after the face's corners were reversed, so that the repair starts from
    // the mesh as it now is.
    m.computeEVEF();
    const auto r = NUX::MESH::ALGO::CLEANING::repairMesh(m, 0);
    // Exactly one: the repair must turn back the planted face and leave the orientation of its
    // neighbours alone.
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
        // Makes sure that the folds really cross something, or the repair would pass with nothing
        // to do.
        ASSERT_FALSE(CL::findSelfIntersectingFaces(m).empty());
        const auto r = CL::repairFolds(m);
        EXPECT_GT(r.intersectingFaces, 0u);
        EXPECT_EQ(r.intersectingFacesLeft, 0u);
        EXPECT_TRUE(CL::findSelfIntersectingFaces(m).empty());
        EXPECT_GE(r.refilledHoles, 1u);
        EXPECT_EQ(r.openHoles, 0u);
        const auto a = audit(m);
        EXPECT_TRUE(a.isCleanManifold());
        // Compared with the scan's own border count: a fold hole left open would raise it, a
        // closed scan border would lower it.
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
        // Takes the first edge with a single face, hence on the border: f is that face, a one end
        // of the edge and c the corner opposite it. The search ends as soon as f is set.
        for (ulong32 e = 0; e < m.en() && f == editMesh::invalid; ++e)
            if (m.E2FNUM(e) == 1) {
                f = m.eF(e, 0);
                a = m.E2V(e, 0);
                for (ulong32 k = 0; k < 3; ++k)
                    if (m.F2V(f, k) != m.E2V(e, 0) && m.F2V(f, k) != m.E2V(e, 1)) c = m.F2V(f, k);
            }
        ASSERT_NE(f, editMesh::invalid);
        // Moves a along its line to c by 2.5 times their distance, so it ends 1.5 times that
        // distance beyond c. This turns the face over onto the surface behind it.
        m.vPos(a) = m.vPos(a) + (m.vPos(c) - m.vPos(a)) * 2.5f;
        if (CL::findSelfIntersectingFaces(m).empty()) GTEST_SKIP() << "the moved border vertex crosses nothing";
        const auto r = CL::repairFolds(m);
        EXPECT_GT(r.removedFaces, 0u);
        // The faces removed here touch the border, so the gap they leave belongs to it; filling it
        // would close the scan.
        EXPECT_EQ(r.refilledHoles, 0u);
        EXPECT_GE(r.openHoles, 1u);
        EXPECT_TRUE(audit(m).isCleanManifold());
        EXPECT_EQ(audit(m).borderLoops, r.openHoles) << "the open holes are the border the mesh shows";
    }
}

namespace {

// Smallest corner angle of a face in degrees, found from the cosine between the two sides that
// leave each corner.
double minAngleDegrees(const editMesh& m, ulong32 f)
{
    double least = 180;
    for (ulong32 k = 0; k < 3; ++k) {
        const auto a = m.vPos(m.F2V(f, k)), b = m.vPos(m.F2V(f, (k + 1) % 3)), c = m.vPos(m.F2V(f, (k + 2) % 3));
        const auto u = b - a, w = c - a;
        // The tiny addend avoids 0 / 0 when a side has no length. If two corners coincide, both of
        // them give 90 degrees, but the third still gives about 0, so the face counts as skinny.
        const double cosine = double(u.dot(w)) / (double(u.length()) * double(w.length()) + 1e-30);
        // Rounding can push the cosine just past 1, where acos would return NaN; hence the clamp.
        least = std::min(least, std::acos(std::clamp(cosine, -1.0, 1.0)) * 57.29578);
    }
    return least;
}

} // namespace

TEST(scannerDefectsAlgo, largeHolesCloseWithEvenTrianglesNearTheCutSurface)
{
    namespace HF = NUX::MESH::ALGO::HOLEFILLING;
    fx::scannerDefectsParams p;
    p.seed = 21;
    p.targetTriangles = 200000;
    p.defects = fx::defectHoles;
    p.holeEdges = {100, 240, 400};
    p.largeHolesFirst = true;
    const fx::scannerDefectScan scan = fx::scannerDefectsScan(p);
    ASSERT_EQ(scan.truth.holes.size(), 3u);
    ASSERT_GE(scan.truth.holes.back().edges, 400u);
    const std::size_t scanVertices = scan.mesh.vertices.size(); // a patch's own vertices come after

    // The scan's border has to be longer than the larger limit of 1000, or it would be filled like
    // a hole.
    ASSERT_GT(scan.truth.scanBorderEdges, 1000u);
    // A limit above every hole (not the scan's border), and one between the
    // two larger holes: a hole above it stays open, is reported skipped, and
    // is no failure.
    for (const std::int32_t limit : {1000, 300}) {
        std::size_t closed = 0;
        // Expected number of fills, taken from the fixture's own edge counts: a hole with exactly
        // the limit's number of edges still counts as closed.
        for (const auto& h : scan.truth.holes) closed += h.edges <= std::size_t(limit) ? 1 : 0;
        SCOPED_TRACE(limit);
        editMesh m = fromFixture(scan.mesh);
        HF::computeHoleFillingParams hp;
        // Holes are expected to be filled with the diameter at zero, so the edge count alone
        // decides here.
        hp.maxHoleDiameter = 0;
        hp.maxHoleEdges = limit;
        hp.fair = true;
        const HF::HOLE_FILLING_ERROR code = HF::computeTriangulateHole(m, hp);
        EXPECT_EQ(code, HF::HOLE_FILLING_OK) << "skipped holes are no failure";
        std::size_t filled = 0;
        for (const auto& h : hp.holes) {
            const bool small = h.loop.size() <= std::size_t(limit);
            EXPECT_EQ(h.result, small ? HF::HOLE_FILLING_OK : HF::HOLE_FILLING_SKIPPED) << h.loop.size();
            if (h.result != HF::HOLE_FILLING_OK) continue;
            ++filled;
            // Reported filled: each edge of its loop now has two faces.
            for (std::size_t i = 0; i < h.loop.size(); ++i) {
                ulong32 faces = 0;
                const ulong32 a = h.loop[i], b = h.loop[(i + 1) % h.loop.size()];
                // Looks through the edges at a for the one that leads to b. If there is none,
                // faces stays 0 and the check below fails.
                for (ulong32 k = 0; k < m.V2ENUM(a); ++k)
                    if (m.getOppositeVertexFromEdge(a, m.V2E(a, k)) == b) faces = m.E2FNUM(m.V2E(a, k));
                EXPECT_EQ(faces, 2u);
            }
        }
        EXPECT_EQ(filled, closed);
        EXPECT_EQ(hp.filledHoles.size(), closed);
        const auto a = audit(m);
        EXPECT_TRUE(a.isCleanManifold());
        // Each hole left open adds one loop to the scan's own: with two of the three closed, one
        // more than the scan border has.
        EXPECT_EQ(a.borderLoops, scan.truth.scanBorderLoops + 3 - closed);
        EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m).empty()) << "no patch crosses the surface";

        // Even triangles away from the border (which keeps the scan's own,
        // often skinny ones), and the patch stays near the surface that was cut.
        std::size_t inner = 0;
        double worstDrift = 0;
        for (ulong32 f : hp.newFaces) {
            bool allNew = true;
            // Patch vertices are appended after the scan's, so an index from scanVertices on marks
            // a new one. A face with even one older corner is left out of the angle check.
            for (ulong32 k = 0; k < 3; ++k) allNew = allNew && m.F2V(f, k) >= scanVertices;
            if (!allNew) continue;
            ++inner;
            EXPECT_GT(minAngleDegrees(m, f), 15.0) << "face " << f;
        }
        // Guards the angle check, which would pass unseen if no face had three new corners.
        EXPECT_GT(inner, 0u);
        for (std::size_t k = 0; k < hp.filledHoles.size(); ++k) {
            const auto [lo, hi] = hp.filledHoles[k];
            const double diameter = double((hi - lo).length());
            // The cut surface near the hole: its vertices stay in the fixture.
            std::vector<NUX::MESH::point3f> cut;
            // The box is widened by a fifth of its diagonal on each side, so that surface just
            // outside the hole is there to compare with.
            const float pad = float(0.2 * diameter);
            for (const auto& v : scan.mesh.vertices) {
                const NUX::MESH::point3f q(float(v.x), float(v.y), float(v.z));
                if (q.x > lo.x - pad && q.y > lo.y - pad && q.z > lo.z - pad && q.x < hi.x + pad && q.y < hi.y + pad &&
                    q.z < hi.z + pad)
                    cut.push_back(q);
            }
            for (ulong32 f : hp.newFaces)
                for (ulong32 i = 0; i < 3; ++i) {
                    const auto q = m.vPos(m.F2V(f, i));
                    // The new faces of all patches are in one list; the hole's box picks out the
                    // vertices to measure for this hole.
                    if (q.x < lo.x || q.y < lo.y || q.z < lo.z || q.x > hi.x || q.y > hi.y || q.z > hi.z) continue;
                    double best = 1e30;
                    // Measured to the nearest vertex and not to the surface itself, so the drift
                    // can come out too large but not too small. If no vertex was gathered, best
                    // stays at 1e30 and the limit below fails.
                    for (const auto& c : cut) best = std::min(best, double((q - c).length()));
                    worstDrift = std::max(worstDrift, best / diameter);
                }
        }
        std::printf("largest drift from the cut surface: %.3f of the hole diameter\n", worstDrift);
        EXPECT_LT(worstDrift, 0.1);
    }
}

TEST(scannerDefectsAlgo, theCrossingsFoundInSlabsAreThoseOfOneSearch)
{
    // A large mesh is searched in slabs side by side: whatever the number of
    // slabs, the crossing faces are those one search over the whole mesh finds.
    namespace CL = NUX::MESH::ALGO::CLEANING;
    fx::scannerDefectsParams p;
    p.seed = 4;
    p.targetTriangles = 60000;
    p.defects = fx::defectFolds;
    editMesh m = fromFixture(fx::scannerDefectsScan(p).mesh);
    // The last argument is the number of slabs: one gives the reference.
    const std::vector<ulong32> whole = CL::findSelfIntersectingFaces(m, nullptr, 1);
    ASSERT_FALSE(whole.empty());
    // The vectors are compared whole, so the faces must also come in the same order, and a face
    // found in two slabs must be listed once. Zero slabs has to give the same answer too.
    for (const unsigned slabs : {2u, 3u, 8u, 0u}) EXPECT_EQ(CL::findSelfIntersectingFaces(m, nullptr, slabs), whole) << slabs;
}
