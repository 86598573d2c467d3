#include "cadengine/checkFunctor.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/mesh/meshFunctors.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <vector>

namespace NUX::CADENGINE {

namespace {

// Drops the unreferenced vertices when there are any and compacts when
// anything is unreferenced or deleted; true when it compacted.
bool cleanAndCompact(MESH::editMesh& m, std::uint32_t unreferenced, std::uint32_t deleted, bool verbose)
{
    if (unreferenced > 0) m.removeUnReferenceVertex();
    if (unreferenced == 0 && deleted == 0) return false;
    m.compactVertices();
    m.compactFaces();
    m.computeEdges(false);
    m.computeVE(true);
    if (verbose) {
        std::cout << " vn: " << m.vn() << "\n";
        std::cout << " fn: " << m.fn() << "\n";
    }
    return true;
}

// A border loop can take a polygon cap triangulated around its centroid:
// every step is a border edge whose one face walks it the other way (so the
// cap is oriented like its neighbours and each edge ends on two faces), and
// a triangle does not lie over the corners of an existing face.
bool capIsSound(const MESH::editMesh& m, const std::vector<ulong32>& loop)
{
    const std::size_t n = loop.size();
    if (n < 3) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const ulong32 a = loop[i], b = loop[(i + 1) % n];
        ulong32 e = MESH::editMesh::invalid;
        for (ulong32 k = 0; k < m.V2ENUM(a) && e == MESH::editMesh::invalid; ++k)
            if (!m.isEdgeDeleted(m.V2E(a, k)) && m.getOppositeVertexFromEdge(a, m.V2E(a, k)) == b) e = m.V2E(a, k);
        if (e == MESH::editMesh::invalid || m.E2FNUM(e) != 1) return false;
        const ulong32 f = m.eF(e, 0), c = m.F2VNUM(f);
        bool against = false;
        for (ulong32 k = 0; k < c; ++k) against = against || (m.F2V(f, k) == b && m.F2V(f, (k + 1) % c) == a);
        if (!against) return false;
        if (n == 3 && c == 3) {
            std::array<ulong32, 3> x{m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)}, y{loop[0], loop[1], loop[2]};
            std::sort(x.begin(), x.end());
            std::sort(y.begin(), y.end());
            if (x == y) return false; // the border of a lone triangle
        }
    }
    return true;
}

} // namespace

bool checkFunctor::operator()(MESH::EDITING::editMeshNode& mesh) const
{
    checkReport report;
    return (*this)(mesh, report);
}

bool checkFunctor::operator()(MESH::EDITING::editMeshNode& mesh, checkReport& report) const
{
    report = checkReport();
    MESH::editMesh& m = *mesh.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    report.zeroAreaFaces = MESH::ALGO::CLEANING::countZeroAreaFacesFunctor()(m, 0.0f);
    report.unreferencedVertices = countUnreferencedVertices(mesh);
    report.deletedVertices = countDeletedVertices(mesh);
    if (verbose) {
        std::cout << " hasZeroArea: " << report.zeroAreaFaces << "\n";
        std::cout << " hasUnrefenced: " << report.unreferencedVertices << "\n";
        std::cout << " hasDeleted: " << report.deletedVertices << "\n";
    }
    if (cleanAndCompact(m, report.unreferencedVertices, report.deletedVertices, verbose)) mesh.computeFABBTree(40);
    // Non-manifold vertices are split only after the holes are filled: a
    // pinched hole is closed through its shared vertex, which then is manifold.
    report.repair = MESH::ALGO::CLEANING::repairMesh(m, minComponentFaces, false);
    const auto& r = report.repair;
    if (verbose)
        std::cout << "checkFunctor repair, degenerate: " << r.degenerateFaces << " duplicate: " << r.duplicateFaces
                  << " nonManifold: " << r.nonManifoldFaces << " flipped: " << r.flippedFaces
                  << " nonOrientable: " << r.nonOrientablePieces << " smallPieces: " << r.smallPieces << "\n";
    // Folds: the crossing faces and their neighbours make way for a faired patch.
    report.folds = MESH::ALGO::CLEANING::repairFolds(m);
    const auto& fr = report.folds;
    if (verbose && fr.intersectingFaces)
        std::cout << "checkFunctor folds, crossing faces: " << fr.intersectingFaces << " removed: " << fr.removedFaces
                  << " refilled: " << fr.refilledHoles << " open: " << fr.openHoles
                  << " crossing left: " << fr.intersectingFacesLeft << "\n";
    // A fold's patch can join pieces the orientation above saw apart (a
    // flipped patch cut off by the fold): oriented again before the small
    // holes, whose caps follow the orientation of their borders.
    if (fr.removedFaces > 0)
        report.repair.flippedFaces += MESH::ALGO::CLEANING::orientConsistently(m, &report.repair.nonOrientablePieces);
    if (r.degenerateFaces + r.duplicateFaces + r.nonManifoldFaces + r.smallPieceFaces + fr.removedFaces > 0)
        removeUnreferencedVertices(mesh);
    // The mesh as the fold repair left it: what changes from here on is
    // searched for crossings at the end.
    const ulong32 facesBefore = m.fn(), vertsBefore = m.vn();
    std::vector<MESH::point3f> positionsBefore(vertsBefore);
    for (ulong32 v = 0; v < vertsBefore; ++v) positionsBefore[v] = m.vPos(v);
    std::vector<std::array<ulong32, 3>> cornersBefore(facesBefore, {MESH::editMesh::invalid, 0, 0});
    for (ulong32 f = 0; f < facesBefore; ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) == 3) cornersBefore[f] = {m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)};
    report.filledHoles = fillSmallHoles(mesh, &report.refusedHoles);
    if (verbose) std::cout << "checkFunctor num filled holes: " << report.filledHoles << "\n";
    report.repair.splitVertices = MESH::ALGO::CLEANING::splitNonManifoldVertices(m);
    if (verbose && report.repair.splitVertices)
        std::cout << "checkFunctor split non-manifold vertices: " << report.repair.splitVertices << "\n";
    report.zeroAreaFacesLeft = relaxZeroAreaFaces(mesh);
    if (verbose) std::cout << "checkFunctor relaxZeroAreaFaces, #zeroArea: " << report.zeroAreaFacesLeft << "\n";
    // The folds' patches and the small caps join pieces the first
    // orientation saw apart: the whole is oriented once more.
    const ulong32 reoriented = MESH::ALGO::CLEANING::orientConsistently(m, &report.repair.nonOrientablePieces);
    report.repair.flippedFaces += reoriented;
    if (verbose && reoriented) std::cout << "checkFunctor reoriented faces: " << reoriented << "\n";
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(mesh, loops);
    report.openHoles = std::uint32_t(loops.size());
    // Judged on the mesh as it is returned: the caps, the relaxation and the
    // split vertices (whose faces the fold search could not take) may cross
    // what the fold repair never saw. Only what changed since is searched,
    // (a face counts as changed unless it has the same corners, each where
    // it was, so a compaction meanwhile makes the search wider, never blind).
    std::vector<ulong32> changed;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        bool moved = f >= facesBefore || m.F2VNUM(f) != 3 || cornersBefore[f][0] == MESH::editMesh::invalid;
        for (ulong32 i = 0; i < 3 && !moved; ++i) {
            const ulong32 v = m.F2V(f, i);
            moved = v != cornersBefore[f][i] || v >= vertsBefore || !(m.vPos(v) == positionsBefore[v]);
        }
        if (moved) changed.push_back(f);
    }
    report.crossingFacesLeft = std::uint32_t(MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(m, changed).size());
    report.clean = MESH::ALGO::CLEANING::isCleanManifold(m) && fr.intersectingFacesLeft == 0 &&
                   report.crossingFacesLeft == 0;
    if (verbose && !report.clean) std::cout << "checkFunctor: the mesh is still not manifold and oriented\n";
    return report.clean;
}

bool checkFunctor::removeUnreferencedVertices(MESH::EDITING::editMeshNode& mesh) const
{
    const std::uint32_t u = countUnreferencedVertices(mesh);
    const std::uint32_t d = countDeletedVertices(mesh);
    return cleanAndCompact(*mesh.getEditMesh(), u, d, verbose);
}

std::uint32_t checkFunctor::fillSmallHoles(MESH::EDITING::editMeshNode& mesh) const
{
    return fillSmallHoles(mesh, nullptr);
}

std::uint32_t checkFunctor::fillSmallHoles(MESH::EDITING::editMeshNode& mesh, std::uint32_t* refused) const
{
    MESH::editMesh& m = *mesh.getEditMesh();
    std::vector<std::vector<ulong32>> loops, chosen;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(mesh, loops);
    std::uint32_t bad = 0;
    for (const auto& pinched : loops)
        for (auto& loop : MESH::ALGO::HOLEFILLING::splitPinchedLoop(pinched)) {
            if (loop.size() >= maxHoleSize) continue;
            if (capIsSound(m, loop))
                chosen.push_back(std::move(loop));
            else
                ++bad;
        }
    // A fan that would cross the surface (a hole whose border bends round
    // its centroid) gives way to the least-area triangulation, which is
    // checked the same way; one that crosses too leaves the hole open.
    namespace HF = MESH::ALGO::HOLEFILLING;
    const std::vector<char> crossing = HF::capsCrossSurface(m, chosen);
    std::vector<std::vector<ulong32>> fans, plain;
    for (std::size_t i = 0; i < chosen.size(); ++i) (crossing[i] ? plain : fans).push_back(std::move(chosen[i]));
    std::uint32_t count = 0;
    if (!plain.empty()) {
        HF::computeHoleFillingParams p;
        p.fair = false;
        p.refineMinBorderEdges = std::int32_t(std::max<std::uint32_t>(maxHoleSize, 3));
        HF::fillLoops(m, std::move(plain), p);
        for (const auto& h : p.holes) (h.result == HF::HOLE_FILLING_OK ? count : bad)++;
    }
    if (refused) *refused = bad;
    count += std::uint32_t(fans.size());
    if (count == 0) return 0;
    MESH::ALGO::HOLEFILLING::addPolyFaces(mesh, fans);
    m.midpointTriangulate(false, false);
    m.computeEdges(false);
    removeUnreferencedVertices(mesh);
    return count;
}

std::uint32_t checkFunctor::relaxZeroAreaFaces(MESH::EDITING::editMeshNode& mesh) const
{
    const MESH::ALGO::CLEANING::countZeroAreaFacesFunctor count;
    if (count(mesh, zeroAreaThreshold) == 0) return 0;
    MESH::ALGO::CLEANING::ZERO_AREA::smoothZeroAreaFaces(mesh, 1e-4f, 1);
    return count(mesh, zeroAreaThreshold);
}

std::uint32_t checkFunctor::countUnreferencedVertices(MESH::EDITING::editMeshNode& mesh) const
{
    MESH::editMesh& m = *mesh.getEditMesh();
    m.computeVE(true);
    std::uint32_t n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v) && m.V2ENUM(v) == 0) ++n;
    return n;
}

std::uint32_t checkFunctor::countDeletedVertices(const MESH::EDITING::editMeshNode& mesh) const
{
    const MESH::editMesh& m = *mesh.getEditMesh();
    std::uint32_t n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (m.isVertDeleted(v)) ++n;
    return n;
}

} // namespace NUX::CADENGINE
