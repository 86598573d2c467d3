/*
 * Builds one triangulated mesh out of several part meshes. exec first copies the parts into
 * MergedMesh as unconnected pieces, then smooths the places where vertices coincide away from a
 * border, then pairs and joins the border loops that lie on each other, and last cleans up and
 * rebuilds normals, face tree and bounding box. Border indices and positions are gathered once
 * before the smoothing and reused in each pass, so the passes must not add, remove or renumber
 * vertices. Adjacency is recomputed between the later steps because joining and removing change
 * the topology.
 */
#include "restoration/dentalengine/mergeComputation.h"

#include "cadengine/coincidentVertices.h"
#include "cadengine/distanceMapFunctor.h"
#include "cadengine/runtimeTypeName.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/smoothing.h"

#include <iostream>

namespace NUX::DENTALENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::editMeshNode;

namespace {

// Copies a vertex when the first live face uses it, so vertices held only by deleted faces stay
// behind. The map covers a single part: equal positions in two parts remain two vertices until the
// border loops are joined.
void appendMesh(editMesh& target, const editMesh& part)
{
    std::vector<ulong32> map(part.vn(), editMesh::invalid);
    for (ulong32 f = 0; f < part.fn(); ++f) {
        if (part.isFaceDeleted(f)) continue;
        std::vector<ulong32> corners(part.F2VNUM(f));
        for (ulong32 k = 0; k < corners.size(); ++k) {
            const ulong32 v = part.F2V(f, k);
            if (map[v] == editMesh::invalid) map[v] = target.addVertex(part.vPos(v));
            corners[k] = map[v];
        }
        target.addPolyFace(corners);
    }
}

void deselectAll(editMesh& m)
{
    for (auto& b : m.vertFlags()) b = std::uint8_t(b & ~editMesh::vert::VERT_SELECTED);
    for (auto& b : m.faceFlags()) b = std::uint8_t(b & ~editMesh::face::FACE_SELECTED);
    m.deselectAllEdges();
}

} // namespace

void mergeComputation::clear()
{
    MergeState = 2;
    Inputs.clear();
    MergedMesh.clear();
}

void mergeComputation::exec()
{
    MergedMesh.clear();
    editMesh& m = *MergedMesh.getEditMesh();
    for (editMeshNode* part : Inputs)
        if (part) appendMesh(m, *part->getEditMesh());
    // An input without faces also ends in state 1, so a caller has to test the merged mesh for
    // faces as well as the state.
    if (m.fn() == 0) {
        MergeState = 1;
        return;
    }
    m.computeEVEF();

    // Border vertices keep their positions through the relaxation.
    std::vector<std::uint32_t> border;
    CADENGINE::collectBorderVertices(MergedMesh, border);
    std::vector<std::uint8_t> onBorder;
    CADENGINE::markBorderVertices(MergedMesh, onBorder);
    std::vector<point3f> borderPositions;
    for (std::uint32_t v : border) borderPositions.push_back(m.vPos(v));

    const std::string name = CADENGINE::runtimeTypeName(*this);
    CADENGINE::detectCoincidentVerticesFunctor detect;
    for (int pass = 0; pass < 10; ++pass) {
        std::vector<ulong32> twin;
        const ulong32 duplicates = detect(MergedMesh, twin);
        deselectAll(m);
        if (duplicates == 0) break;
        // A vertex has a twin when it maps to another or another maps to it.
        std::vector<char> hasTwin(m.vn(), 0);
        // The twin list may name a pair from one side only, so both ends are marked: twin[5] = 3
        // marks 5 and 3.
        for (ulong32 v = 0; v < twin.size() && v < m.vn(); ++v)
            if (twin[v] != editMesh::invalid && twin[v] < m.vn()) hasTwin[v] = hasTwin[twin[v]] = 1;
        ulong32 total = 0, onBoundary = 0;
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (hasTwin[v]) ++total, onBoundary += onBorder[v];
        if (Verbose)
            std::cout << name << " numDupli: " << duplicates << " numTot " << total << " numBdry " << onBoundary
                      << std::endl;
        // When all remaining twins lie on a border, further passes gain nothing: border positions
        // are restored after each smoothing, and these are the twins the loop pairing below works
        // on.
        if (total == onBoundary) {
            if (Verbose) std::cout << " skipping at iter " << pass << std::endl;
            break;
        }
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (hasTwin[v] && !onBorder[v]) m.selectVert(v, true);
        // One ring of neighbours.
        std::vector<ulong32> ring;
        // The neighbours are collected before any is selected; selecting inside this loop would
        // let later vertices spread the selection beyond one ring.
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (!m.isVertSelected(v)) continue;
            for (ulong32 e = 0; e < m.vENum(v); ++e) ring.push_back(m.getOppositeVertexFromEdge(v, m.vE(v, e)));
        }
        for (ulong32 v : ring) m.selectVert(v, true);
        MESH::ALGO::SMOOTHING::computeCurvatureTangentialSmooth(m, 2, true);
        // The ring can reach border vertices, and the smoothing may move them. Restoring the exact
        // positions keeps matching loops within the small pairing tolerance used below.
        for (std::size_t k = 0; k < border.size(); ++k) m.vPos(border[k]) = borderPositions[k];
        deselectAll(m);
    }

    CADENGINE::processBoundariesFunctor::processBoundariesDescriptor loops;
    CADENGINE::processBoundariesFunctor pair;
    pair.Tolerance = 5e-6f;
    pair(MergedMesh, loops);
    CADENGINE::joinDuplicateBoundariesFunctor()(MergedMesh, loops);

    m.removeUnReferenceVertex();
    m.computeEVEF();
    m.computeNormals(true);
    CADENGINE::perturbateCoincidentVerticesFunctor perturb;
    perturb(MergedMesh);
    MergedMesh.removeDegenerateFace();
    m.computeEVEF();
    m.removeUnReferenceVertex();
    m.computeEVEF();
    m.midpointTriangulate(false, false);
    m.compact();
    m.computeEVEF();
    m.invalidateAllRenderFlags();
    m.computeFABBTree(40);
    MergedMesh.computedBoundingBoxRef(true);
    MergedMesh.computeVertexFaceNormalizedNormals(false);
    MergeState = 1;
}

} // namespace NUX::DENTALENGINE
