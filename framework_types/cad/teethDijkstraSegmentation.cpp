/*
 * Cuts a triangle mesh in two along border polylines. The borders are turned into closed loops of
 * mesh edges, which act as walls for a flood over the faces. One entry point returns a face mask
 * of the pieces cut off and leaves the mesh untouched; the other floods from a seed and copies
 * both sides into separate meshes. Both share the loop building step and fail when it yields no
 * loop.
 */
#include "framework_types/cad/teethDijkstraSegmentation.h"

#include "framework_types/cad/cycleOutlines.h"
#include "framework_types/cad/surfaceRegions.h"


#include <iostream>

namespace NUX::CADENGINE {

using MESH::editMesh;
namespace R = REGIONS;

namespace {

// The loops of the borders as edge loops of the mesh: a single closed
// border, or each closed piece on its own and the open ones chained.
std::vector<std::vector<ulong32>>
dijkstraLoops(const editMesh& m,
              const std::vector<const cadEngine::teethDijkstraSegmentationParam::polylineDescriptor*>& borders,
              const std::vector<bool>& closedBorders, std::vector<std::uint32_t>& cutLoop)
{
    cutLoop.clear();
    std::vector<std::vector<MATH::point3<float>>> loops;
    // Only a lone border flagged closed skips the chaining; its control points already form the
    // loop in order.
    const bool single = borders.size() == 1 && !closedBorders.empty() && closedBorders[0];
    if (single && borders[0]) {
        loops.emplace_back();
        for (const auto& cp : borders[0]->controlPoints) loops.back().push_back(cp.position);
    } else {
        loops = cycleLoops(borders, 1e-4f);
    }
    const R::vertexLocator locator(m);
    std::vector<std::vector<ulong32>> cut;
    for (const auto& points : loops) {
        std::vector<ulong32> loop = R::edgeLoopThrough(m, locator, points, true);
        // A border that collapses to fewer than two distinct vertices, or whose vertices are not
        // connected, is dropped while the others still cut.
        if (loop.empty()) continue;
        // Loops are appended without separators: loops of 5 and 3 vertices give 8 entries.
        cutLoop.insert(cutLoop.end(), loop.begin(), loop.end());
        cut.push_back(std::move(loop));
    }
    return cut;
}

} // namespace

// Needs current adjacency, since the const mesh cannot be updated here. On false both outputs are
// empty; on true the mask may still be all zero, when the loops do not separate the surface.
bool teethDijkstraCutOff(const editMesh& m,
                         const std::vector<const cadEngine::teethDijkstraSegmentationParam::polylineDescriptor*>& borders,
                         const std::vector<bool>& closedBorders, std::vector<std::uint8_t>& toothFaces,
                         std::vector<std::uint32_t>& cutLoop)
{
    toothFaces.clear();
    const std::vector<std::vector<ulong32>> cut = dijkstraLoops(m, borders, closedBorders, cutLoop);
    if (cut.empty()) return false;
    toothFaces = R::cutOffPieces(m, cut);
    return true;
}

bool cadEngine::teethDijkstraSegmentation(teethDijkstraSegmentationParam& p)
{
    p.cutLoop.clear();
    // The outputs are cleared next, so an output that is also the input would lose the mesh before
    // it is read.
    if (!p.mesh || !p.tooth || !p.rest || p.tooth == p.mesh || p.rest == p.mesh) return false;
    p.tooth->clear();
    p.rest->clear();
    editMesh& m = *p.mesh->getEditMesh();
    if (m.getNeedUpdateEVEF()) m.computeEVEF();

    // The seed's face.
    ulong32 seedFace = editMesh::invalid;
    // A negative or out-of-range seed vertex, or one without a live face, falls back to the first
    // live face below.
    if (p.seedVertex >= 0 && ulong32(p.seedVertex) < m.vn()) {
        const ulong32 v = ulong32(p.seedVertex);
        for (ulong32 i = 0; i < m.vENum(v) && seedFace == editMesh::invalid; ++i) {
            const ulong32 e = m.vE(v, i);
            for (ulong32 k = 0; k < m.eFNum(e); ++k)
                if (!m.isFaceDeleted(m.eF(e, k))) {
                    seedFace = m.eF(e, k);
                    break;
                }
        }
    }
    for (ulong32 f = 0; f < m.fn() && seedFace == editMesh::invalid; ++f)
        if (!m.isFaceDeleted(f)) seedFace = f;

    const std::vector<std::vector<ulong32>> cut = dijkstraLoops(m, p.borders, p.closedBorders, p.cutLoop);
    if (cut.empty()) return false;
    const std::vector<std::uint8_t> side = R::splitByLoops(m, cut, seedFace);
    double area[3] = {0, 0, 0};
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (side[f]) area[side[f]] += R::faceArea(m, f);
    // Faces no flood reached join the larger side: with areas 40 for side 1 and 60 for side 2 they
    // go to the tooth, as they do on a tie.
    const std::uint8_t larger = area[2] >= area[1] ? 2 : 1;
    std::vector<std::uint8_t> toothMask(m.fn(), 0), restMask(m.fn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const std::uint8_t s = side[f] != 0 ? side[f] : larger;
        (s == 2 ? toothMask : restMask)[f] = 1;
    }
    R::extractFaces(m, toothMask, *p.tooth->getEditMesh());
    R::extractFaces(m, restMask, *p.rest->getEditMesh());
    if (p.debug) {
        std::cout << "cadEngine::teethDijkstraSegmentation loop " << p.cutLoop.size() << " tooth "
                  << p.tooth->getEditMesh()->fn() << " rest " << p.rest->getEditMesh()->fn() << "\n";
        p.tooth->writePlyToFile(p.debugFolder + u"tooth.ply", true, true);
        p.rest->writePlyToFile(p.debugFolder + u"rest.ply", true, true);
    }
    return true;
}

} // namespace NUX::CADENGINE
