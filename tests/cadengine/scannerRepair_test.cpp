// The mesh check on scans that carry scanner defects, one at a time and all
// together: the result is judged by the properties a user relies on.
#include "cadengine/checkFunctor.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/selfIntersections.h"
#include "tests/cadengine/cadTestMeshes.h"
#include "testing/exactMeshCheck.h"
#include "testing/meshAudit.h"
#include "testing/scannerDefects.h"

#include <gtest/gtest.h>

#include <cstdlib>

using NUX::ulong32;
using NUX::CADENGINE::checkFunctor;
using NUX::CADENGINE::checkReport;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
namespace fx = NUX::fixtures;

namespace {

const fx::scannerDefectScan& defectScan(unsigned defects)
{
    static std::map<unsigned, fx::scannerDefectScan> cache;
    auto it = cache.find(defects);
    if (it == cache.end()) {
        fx::scannerDefectsParams p;
        p.seed = 5;
        p.targetTriangles = 30000;
        p.defects = defects;
        it = cache.emplace(defects, fx::scannerDefectsScan(p)).first;
    }
    return it->second;
}

// Sum of area-weighted face normals: which way the scan faces overall.
fx::vec3 facing(const fx::fixtureMesh& m)
{
    fx::vec3 s;
    for (std::size_t f = 0; f < m.faces.size(); ++f) s += m.faceNormal(f);
    return s;
}

struct defectCase {
    const char* name;
    unsigned defects;
};

class scannerRepair : public ::testing::TestWithParam<defectCase> {};

} // namespace

TEST_P(scannerRepair, repairedScanIsManifoldOrientedAndHolesBelowTheLimitAreClosed)
{
    const auto& scan = defectScan(GetParam().defects);
    const auto& truth = scan.truth;
    const auto before = fx::meshAudit::of(scan.mesh);
    if (truth.finFaces) {
        EXPECT_GT(before.nonManifoldEdges, 0u);
    }
    if (truth.flippedFaces) {
        EXPECT_GT(before.misorientedEdges, 0u);
    }
    if (truth.nonManifoldVertices) {
        EXPECT_GT(before.nonManifoldVertices, 0u);
    }

    editMeshNode node = cadTestMeshes::fromFixture(scan.mesh);
    if (!truth.foldVertices.empty()) {
        editMesh input = *node.getEditMesh();
        EXPECT_FALSE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(input).empty()) << "the folds cross";
    }
    checkFunctor check;
    check.maxHoleSize = 10;
    check.minComponentFaces = ulong32(truth.minPieceFaces);
    checkReport report;
    const bool clean = check(node, report);
    const editMesh& m = *node.getEditMesh();
    const auto after = fx::meshAudit::of(cadTestMeshes::toFixture(m));

    EXPECT_TRUE(clean);
    EXPECT_TRUE(report.clean);
    EXPECT_EQ(after.nonManifoldEdges, 0u) << "every edge on at most two faces";
    EXPECT_EQ(after.misorientedEdges, 0u) << "consistently oriented";
    EXPECT_EQ(after.nonManifoldVertices, 0u);
    EXPECT_EQ(after.components, 1u) << "small pieces dropped";
    EXPECT_EQ(after.borderLoops, truth.openLoopsAfterRepair(check.maxHoleSize)) << "holes below the limit closed";
    EXPECT_GT(fx::dot(facing(cadTestMeshes::toFixture(m)), facing(scan.mesh)), 0.0) << "the scan's own orientation kept";

    // Nothing is reported filled that is not: the closed holes are the small
    // ones the truth has, and the open ones are what the mesh shows.
    std::size_t small = truth.hasDiagonalHole ? 1 : 0;
    for (const auto& h : truth.holes) small += h.edges < check.maxHoleSize ? 1 : 0;
    for (const auto& p : truth.pinchedHoles) small += (p[0] < check.maxHoleSize) + (p[1] < check.maxHoleSize);
    EXPECT_EQ(report.filledHoles, small);
    EXPECT_EQ(report.refusedHoles, 0u);
    EXPECT_EQ(report.openHoles, after.borderLoops);
    EXPECT_EQ(report.repair.smallPieces, truth.floatingPieceFaces.size());
    EXPECT_EQ(report.repair.nonManifoldFaces, truth.finFaces);
    if (truth.flippedFaces) {
        EXPECT_GE(report.repair.flippedFaces, truth.flippedFaces);
    }
    EXPECT_EQ(report.repair.nonOrientablePieces, 0u);
    EXPECT_TRUE(m.checkMeshState());

    // Folds: nothing crosses any more, and each fold's faces were replaced by a closed patch.
    editMesh repaired = m;
    EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(repaired).empty()) << "no face crosses another";
    EXPECT_EQ(report.folds.intersectingFacesLeft, 0u);
    EXPECT_EQ(report.folds.openHoles, 0u);
    if (truth.foldVertices.empty()) {
        EXPECT_EQ(report.folds.removedFaces, 0u);
    } else {
        EXPECT_GE(report.folds.refilledHoles, 1u);
        EXPECT_GT(report.folds.removedFaces, 0u);
        // Where each fold was, the surface is back near the clean scan: the
        // unfolded position of its vertex lies within an edge length or so
        // of the repaired surface's vertices.
        const fx::fixtureMesh& clean = defectScan(0).mesh;
        double step = 0;
        for (const auto& t : clean.faces) step += fx::distance(clean.vertex(t[0]), clean.vertex(t[1]));
        step /= double(clean.faces.size());
        for (std::uint32_t v : truth.foldVertices) {
            const fx::vec3 home = clean.vertex(v);
            double nearest = 1e30;
            for (ulong32 w = 0; w < m.vn(); ++w)
                if (!m.isVertDeleted(w) && m.V2ENUM(w) > 0)
                    nearest = std::min(nearest, fx::distance(home, fx::vec3(m.vPos(w).x, m.vPos(w).y, m.vPos(w).z)));
            EXPECT_LT(nearest, 1.5 * step) << "fold vertex " << v;
        }
    }

    // The larger holes the check leaves, closed by the engine's hole filling
    // up to a size limit: those within it are filled, manifold and crossing
    // nothing, those above it (and the scan's border) stay open and are
    // reported skipped, and the report holds what the mesh shows.
    namespace HF = NUX::MESH::ALGO::HOLEFILLING;
    constexpr std::size_t limit = 64;
    HF::computeHoleFillingParams hp;
    hp.maxHoleDiameter = 0;
    hp.maxHoleEdges = std::int32_t(limit);
    hp.fair = true;
    EXPECT_EQ(HF::computeTriangulateHole(repaired, hp), HF::HOLE_FILLING_OK) << "every hole within the limit filled";
    std::size_t above = truth.scanBorderLoops;
    for (const auto& h : truth.holes) above += h.edges > limit ? 1 : 0;
    std::size_t filled = 0, skipped = 0;
    for (const auto& h : hp.holes) {
        filled += h.result == HF::HOLE_FILLING_OK;
        skipped += h.result == HF::HOLE_FILLING_SKIPPED;
        if (h.result == HF::HOLE_FILLING_SKIPPED) {
            EXPECT_GT(h.loop.size(), limit);
        }
    }
    EXPECT_EQ(skipped, above);
    EXPECT_EQ(filled, hp.filledHoles.size());
    EXPECT_EQ(filled + skipped, hp.holes.size());
    const auto closed = fx::meshAudit::of(cadTestMeshes::toFixture(repaired));
    EXPECT_TRUE(closed.isCleanManifold());
    EXPECT_EQ(closed.borderLoops, above);
    EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(repaired).empty()) << "no patch crosses the scan";
    EXPECT_EQ(fx::crossingFacePairs(cadTestMeshes::toFixture(repaired)), 0u) << "exactly: no patch crosses the scan";
}

INSTANTIATE_TEST_SUITE_P(scannerDefects, scannerRepair,
                         ::testing::Values(defectCase{"nonManifoldEdges", fx::defectNonManifoldEdges},
                                           defectCase{"nonManifoldVertices", fx::defectNonManifoldVertices},
                                           defectCase{"flippedPatches", fx::defectFlippedPatches},
                                           defectCase{"pinchedLoops", fx::defectPinchedLoops},
                                           defectCase{"existingDiagonal", fx::defectExistingDiagonal},
                                           defectCase{"floatingPieces", fx::defectFloatingPieces},
                                           defectCase{"folds", fx::defectFolds},
                                           defectCase{"holes", fx::defectHoles},
                                           defectCase{"all", fx::defectAll}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(scannerRepair, withoutRepairLimitsSmallPiecesStayAndTheCheckStillSucceeds)
{
    // minComponentFaces 0 keeps every piece; the pieces are closed or get
    // their small border closed, so the mesh is still clean.
    const auto& scan = defectScan(fx::defectFloatingPieces);
    editMeshNode node = cadTestMeshes::fromFixture(scan.mesh);
    if (std::getenv("REPAIR_VERBOSE")) {
        editMesh probe = *node.getEditMesh();
        for (ulong32 f : NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(probe)) {
            std::printf("crossing %u of %zu:", f, scan.mesh.faces.size());
            for (int k = 0; k < 3; ++k) std::printf(" %u", scan.mesh.faces[f][k]);
            std::printf("\n");
        }
    }
    checkReport report;
    checkFunctor check;
    check.verbose = std::getenv("REPAIR_VERBOSE") != nullptr;
    EXPECT_TRUE(check(node, report));
    EXPECT_EQ(report.repair.smallPieces, 0u);
    const auto after = fx::meshAudit::of(cadTestMeshes::toFixture(*node.getEditMesh()));
    EXPECT_EQ(after.components, 1 + scan.truth.floatingPieceFaces.size());
}

TEST(scannerRepair, holeFillingOfTheDefectiveScanReportsEveryHole)
{
    // The engine's hole filling on the scan once its pieces and fins are
    // repaired: every hole within the limits is filled, the scan border is
    // skipped, and nothing in the report is filled that is still open.
    const auto& scan = defectScan(fx::defectAll);
    editMeshNode node = cadTestMeshes::fromFixture(scan.mesh);
    editMesh& m = *node.getEditMesh();
    NUX::MESH::ALGO::CLEANING::repairMesh(m, ulong32(scan.truth.minPieceFaces), false);
    namespace HF = NUX::MESH::ALGO::HOLEFILLING;
    HF::computeHoleFillingParams p;
    p.maxHoleDiameter = 0;
    p.maxHoleEdges = 300;
    const HF::HOLE_FILLING_ERROR code = HF::computeTriangulateHole(m, p);
    std::size_t filled = 0, skipped = 0, failed = 0;
    for (const auto& h : p.holes) (h.result == HF::HOLE_FILLING_OK ? filled : h.result == HF::HOLE_FILLING_SKIPPED ? skipped : failed)++;
    EXPECT_EQ(code == HF::HOLE_FILLING_OK, failed == 0);
    EXPECT_EQ(filled, p.filledHoles.size());
    EXPECT_GE(skipped, 1u) << "the scan's border";
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(m, loops);
    EXPECT_EQ(loops.size(), skipped + failed);
    NUX::MESH::ALGO::CLEANING::splitNonManifoldVertices(m);
    const auto after = fx::meshAudit::of(cadTestMeshes::toFixture(m));
    EXPECT_EQ(after.nonManifoldEdges, 0u);
    EXPECT_EQ(after.misorientedEdges, 0u);
    EXPECT_EQ(after.nonManifoldVertices, 0u);
}
