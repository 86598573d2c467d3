#include "cadengine/checkFunctor.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/mesh/meshFunctors.h"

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

} // namespace

bool checkFunctor::operator()(MESH::EDITING::editMeshNode& mesh) const
{
    MESH::editMesh& m = *mesh.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    const std::uint32_t z = MESH::ALGO::CLEANING::countZeroAreaFacesFunctor()(m, 0.0f);
    const std::uint32_t u = countUnreferencedVertices(mesh);
    const std::uint32_t d = countDeletedVertices(mesh);
    if (verbose) {
        std::cout << " hasZeroArea: " << z << "\n";
        std::cout << " hasUnrefenced: " << u << "\n";
        std::cout << " hasDeleted: " << d << "\n";
    }
    cleanAndCompact(m, u, d, verbose);
    const std::uint32_t filled = fillSmallHoles(mesh);
    if (verbose) std::cout << "checkFunctor num filled holes: " << filled << "\n";
    const std::uint32_t left = relaxZeroAreaFaces(mesh);
    if (verbose) std::cout << "checkFunctor relaxZeroAreaFaces, #zeroArea: " << left << "\n";
    return true;
}

bool checkFunctor::removeUnreferencedVertices(MESH::EDITING::editMeshNode& mesh) const
{
    const std::uint32_t u = countUnreferencedVertices(mesh);
    const std::uint32_t d = countDeletedVertices(mesh);
    return cleanAndCompact(*mesh.getEditMesh(), u, d, verbose);
}

std::uint32_t checkFunctor::fillSmallHoles(MESH::EDITING::editMeshNode& mesh) const
{
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(mesh, loops);
    std::uint32_t count = 0;
    for (auto& loop : loops) {
        if (loop.size() >= maxHoleSize)
            loop.clear();
        else
            ++count;
    }
    if (count == 0) return 0;
    MESH::ALGO::HOLEFILLING::addPolyFaces(mesh, loops);
    mesh.getEditMesh()->midpointTriangulate(false, false);
    mesh.getEditMesh()->computeEdges(false);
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
