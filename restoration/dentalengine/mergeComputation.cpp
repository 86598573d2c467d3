#include "restoration/dentalengine/mergeComputation.h"

#include "cadengine/coincidentVertices.h"
#include "cadengine/distanceMapFunctor.h"
#include "cadengine/runtimeTypeName.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/smoothing.h"

#include <iostream>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::editMeshNode;

void markBorderVertices(editMeshNode& node, std::vector<std::uint8_t>& marks)
{
    editMesh& m = *node.getEditMesh();
    if (!m.hasEVEF()) m.computeEVEF();
    marks.assign(m.vn(), 0);
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) != 1) continue;
        for (int k = 0; k < 2; ++k)
            if (!m.isVertDeleted(m.E2V(e, k))) marks[m.E2V(e, k)] = 1;
    }
}

void collectBorderVertices(editMeshNode& node, std::vector<std::uint32_t>& vertices)
{
    std::vector<std::uint8_t> marks;
    markBorderVertices(node, marks);
    vertices.clear();
    std::size_t count = 0;
    for (std::uint8_t b : marks) count += b;
    vertices.reserve(count);
    for (std::uint32_t v = 0; v < marks.size(); ++v)
        if (marks[v]) vertices.push_back(v);
}

void processBoundariesFunctor::operator()(editMeshNode& mesh, processBoundariesDescriptor& d) const
{
    d.clear();
    editMesh& m = *mesh.getEditMesh();
    m.computeEVEF();
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(m, loops);
    for (const auto& l : loops) d.Loops.emplace_back(l.begin(), l.end());
    const std::uint32_t n = std::uint32_t(d.Loops.size());
    d.LoopMap.assign(n, n);
    d.Processed.assign(n, 0);
    d.MatchCounts.assign(n, 0);
    d.VertexPairs.assign(n, {});
    const std::string name = runtimeTypeName(*this);
    if (Verbose)
        for (std::uint32_t i = 0; i < n; ++i)
            std::cout << name << " loop[" << i << "#(" << d.Loops[i].size() << ")]" << std::endl;

    getNearestLoopFunctor nearest;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (d.Processed[i] || d.Loops[i].empty()) continue;
        d.Processed[i] = 1;
        std::vector<point3f> p;
        p.reserve(d.Loops[i].size());
        for (std::uint32_t v : d.Loops[i]) p.push_back(m.vPos(v));
        std::uint32_t matched = 0;
        std::vector<std::uint32_t> indices;
        std::vector<float> distances;
        std::vector<unsigned char> mask(d.Processed.begin(), d.Processed.end());
        const std::uint32_t partner = nearest(p, mesh, d.Loops, mask, Tolerance, matched, indices, distances);
        d.MatchCounts[i] = matched;
        d.LoopMap[i] = partner;
        if (partner < n && matched != 0 && indices.size() == p.size()) {
            auto& pairs = d.VertexPairs[i];
            pairs.reserve(p.size());
            for (std::size_t k = 0; k < p.size(); ++k) pairs.emplace_back(indices[k], distances[k]);
        }
        if (partner < n) {
            d.LoopMap[partner] = i;
            d.Processed[partner] = 1;
            d.MatchCounts[partner] = d.MatchCounts[i];
        }
        if (Verbose) {
            if (d.LoopMap[i] < n)
                std::cout << name << " loop_map [" << i << "#(" << d.Loops[i].size() << ") -> " << d.LoopMap[i] << "#("
                          << d.Loops[d.LoopMap[i]].size() << ") #below(" << Tolerance << ")->"
                          << d.MatchCounts[d.LoopMap[i]] << "]" << std::endl;
            else
                std::cout << name << " cannot find a map for " << i << std::endl;
        }
    }
}

unsigned joinDuplicateBoundariesFunctor::operator()(
    editMeshNode& mesh, const processBoundariesFunctor::processBoundariesDescriptor& d) const
{
    editMesh& m = *mesh.getEditMesh();
    const std::size_t n = d.Loops.size();
    unsigned count = 0;
    for (std::size_t i = 0; i < n && i < d.LoopMap.size(); ++i) {
        const std::uint32_t partner = d.LoopMap[i];
        if (partner >= n) continue;
        const auto& loop = d.Loops[i];
        const auto& pairs = d.VertexPairs[i];
        // Only a loop whose every vertex found a partner is welded; the
        // partner has no pairs of its own and is not welded again.
        if (d.MatchCounts[i] != loop.size() || pairs.size() != loop.size()) continue;
        std::vector<ulong32> remap(m.vn(), editMesh::invalid);
        const auto& other = d.Loops[partner];
        for (std::size_t j = 0; j < loop.size(); ++j)
            if (pairs[j].first < other.size()) remap[other[pairs[j].first]] = loop[j];
        ++count;
        if (m.fn() == 0) continue;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
                const ulong32 to = remap[m.F2V(f, k)];
                if (to != editMesh::invalid) m.F2V(f, k) = to;
            }
        }
        m.setNeedUpdateEVEF(true);
    }
    if (count) m.computeEVEF();
    return count;
}

} // namespace NUX::CADENGINE

namespace NUX::DENTALENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::editMeshNode;

namespace {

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
        for (ulong32 v = 0; v < twin.size() && v < m.vn(); ++v)
            if (twin[v] != editMesh::invalid && twin[v] < m.vn()) hasTwin[v] = hasTwin[twin[v]] = 1;
        ulong32 total = 0, onBoundary = 0;
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (hasTwin[v]) ++total, onBoundary += onBorder[v];
        if (Verbose)
            std::cout << name << " numDupli: " << duplicates << " numTot " << total << " numBdry " << onBoundary
                      << std::endl;
        if (total == onBoundary) {
            if (Verbose) std::cout << " skipping at iter " << pass << std::endl;
            break;
        }
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (hasTwin[v] && !onBorder[v]) m.selectVert(v, true);
        // One ring of neighbours.
        std::vector<ulong32> ring;
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (!m.isVertSelected(v)) continue;
            for (ulong32 e = 0; e < m.vENum(v); ++e) ring.push_back(m.getOppositeVertexFromEdge(v, m.vE(v, e)));
        }
        for (ulong32 v : ring) m.selectVert(v, true);
        MESH::ALGO::SMOOTHING::computeCurvatureTangentialSmooth(m, 2, true);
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
