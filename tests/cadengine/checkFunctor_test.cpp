#include "cadengine/checkFunctor.h"

#include "tests/cadengine/cadTestMeshes.h"
#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"
#include "testing/meshAudit.h"
#include "testing/scannerDefects.h"

#include <gtest/gtest.h>

#include <array>

#include <map>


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

TEST(checkFunctor, cleanAgreesWithTheExactCheckOfTheMeshAsReturned)
{
    // A loose sliver standing on the centre of a disc and dipping through
    // it: its corner is shared with the disc's fan, so the surface cannot
    // take it until that vertex is split, after the folds were looked for.
    // Either it is repaired or the check does not call the mesh clean.
    editMeshNode node = disc(12);
    editMesh& m = *node.getEditMesh();
    const ulong32 p = m.addVertex({1.0f, 0.3f, 1.0f}), q = m.addVertex({1.0f, 0.35f, -1.0f});
    m.addTriFace(0, p, q);
    m.computeEVEF();
    ASSERT_GT(NUX::fixtures::crossingFacePairs(toFixture(m)), 0u);
    checkFunctor check;
    NUX::CADENGINE::checkReport report;
    const bool clean = check(node, report);
    EXPECT_EQ(clean, report.clean);
    const std::size_t crossings = NUX::fixtures::crossingFacePairs(toFixture(m));
    EXPECT_EQ(report.crossingFacesLeft == 0, crossings == 0);
    EXPECT_TRUE(clean) << "the sliver is found and cut out";
    EXPECT_EQ(crossings, 0u);
}

TEST(checkFunctor, flippedPatchOnAScanWhoseFoldCannotBeOrientedIsOrientedInOneCall)
{
    // A scan whose faces around one vertex of five are replaced by the
    // five-vertex Moebius band over the same ring: a fold that crosses
    // itself and makes the surface non-orientable until it is cut out. A
    // patch elsewhere is turned over.
    NUX::fixtures::scannerDefectsParams params;
    params.seed = 5;
    params.targetTriangles = 8000;
    params.defects = 0;
    NUX::fixtures::fixtureMesh f = NUX::fixtures::scannerDefectsScan(params).mesh;
    const auto clean = NUX::fixtures::meshAudit::of(f);
    ASSERT_EQ(clean.misorientedEdges, 0u);
    // Faces around each vertex, and a vertex of five whose ring is a simple loop.
    std::vector<std::vector<std::size_t>> around(f.vertices.size());
    for (std::size_t k = 0; k < f.faces.size(); ++k)
        for (std::uint32_t v : f.faces[k]) around[v].push_back(k);
    std::vector<std::uint32_t> ring;
    std::uint32_t centre = 0;
    for (std::uint32_t v = 0; v < f.vertices.size() && ring.empty(); ++v) {
        if (around[v].size() != 5) continue;
        // Walk the fan: each face (v, a, b) leads from a to b.
        std::map<std::uint32_t, std::uint32_t> next;
        for (std::size_t k : around[v]) {
            const auto& t = f.faces[k];
            const int i = t[0] == v ? 0 : t[1] == v ? 1 : 2;
            next[t[(i + 1) % 3]] = t[(i + 2) % 3];
        }
        if (next.size() != 5) continue;
        std::vector<std::uint32_t> loop{next.begin()->first};
        while (loop.size() < 6 && next.count(loop.back())) loop.push_back(next[loop.back()]);
        if (loop.size() == 6 && loop.back() == loop.front()) {
            loop.pop_back();
            ring = loop;
            centre = v;
        }
    }
    ASSERT_EQ(ring.size(), 5u);
    std::vector<char> drop(f.faces.size(), 0);
    for (std::size_t k : around[centre]) drop[k] = 1;
    // Turned over: the faces within 5 edge lengths of a point away from the ring.
    const NUX::fixtures::vec3 c = f.vertex(centre);
    double edge = 0;
    for (const auto& t : f.faces) edge += NUX::fixtures::distance(f.vertex(t[0]), f.vertex(t[1]));
    edge /= double(f.faces.size());
    std::size_t farthest = 0;
    double best = 0;
    for (std::size_t k = 0; k < f.faces.size(); ++k) {
        const double d = NUX::fixtures::distance(f.faceCentroid(k), c);
        if (d > best && d < 25 * edge) {
            best = d;
            farthest = k;
        }
    }
    const NUX::fixtures::vec3 patchCentre = f.faceCentroid(farthest);
    std::size_t flipped = 0;
    NUX::fixtures::fixtureMesh g;
    g.vertices = f.vertices;
    for (std::size_t k = 0; k < f.faces.size(); ++k) {
        if (drop[k]) continue;
        auto t = f.faces[k];
        if (NUX::fixtures::distance(f.faceCentroid(k), patchCentre) < 5 * edge) {
            std::swap(t[1], t[2]);
            ++flipped;
        }
        g.faces.push_back(t);
    }
    // The band's border 0-2-4-1-3 runs along the ring.
    std::array<std::uint32_t, 5> band{};
    const int order[5] = {0, 2, 4, 1, 3};
    for (int i = 0; i < 5; ++i) band[std::size_t(order[i])] = ring[std::size_t(i)];
    for (int i = 0; i < 5; ++i) g.faces.push_back({band[std::size_t(i)], band[std::size_t((i + 1) % 5)], band[std::size_t((i + 2) % 5)]});
    ASSERT_GT(flipped, 10u);
    ASSERT_GT(NUX::fixtures::meshAudit::of(g).misorientedEdges, 0u);

    editMeshNode node = cadTestMeshes::fromFixture(g);
    checkFunctor check;
    NUX::CADENGINE::checkReport report;
    EXPECT_TRUE(check(node, report)) << "one call";
    const NUX::fixtures::exactMeshReport after = NUX::fixtures::exactCheck(toFixture(*node.getEditMesh()));
    EXPECT_EQ(after.misorientedEdges, 0u);
    EXPECT_EQ(after.crossingPairs, 0u);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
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
