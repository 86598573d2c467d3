/*
 * Remeshes a mesh, or the region around listed vertices, in rounds, and carries the caller's
 * per-vertex data through the renumbering each round causes. A round copies the mesh, selects the
 * region's faces, remeshes the selection, matches new vertices to old ones by position, and then
 * flips edges if asked. The shorter overloads forward to the longest one, which does all the work.
 * Protected pairs and the vertex list are kept as local copies and rewritten after each round, so
 * the next round reads them in the current numbering.
 */
#include "cadengine/isotropicRefinementFunctor.h"

#include "cadengine/adjacencyModifiers.h"
#include "cadengine/edgeFlipOptimizeValence.h"
#include "cadengine/runtimeTypeName.h"
#include "engine_types/math/kdTree.h"
#include "engine_types/mesh/algo/remeshing.h"
#include "engine_types/mesh/meshFunctors.h"

#include <cstdio>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::editMeshNode;

namespace {

// Positions are laid out x, y, z per vertex with deleted vertices included, so entry i of the
// search tree built on them is vertex i of the mesh.
std::vector<float> coordinates(const editMesh& m)
{
    std::vector<float> xyz;
    xyz.reserve(std::size_t(m.vn()) * 3);
    for (ulong32 v = 0; v < m.vn(); ++v)
        for (int c = 0; c < 3; ++c) xyz.push_back(m.vPos(v)[c]);
    return xyz;
}

} // namespace

void isotropicRefinementFunctor::operator()(editMeshNode& node, const std::vector<ulong32>& vertices, int iterations,
                                            float minEdgeLength, float maxEdgeLength, ulong32 relaxationSteps) const
{
    (*this)(node, vertices, iterations, minEdgeLength, maxEdgeLength, relaxationSteps, false, false, false);
}

void isotropicRefinementFunctor::operator()(editMeshNode& node, const std::vector<ulong32>& vertices, int iterations,
                                            float minEdgeLength, float maxEdgeLength, ulong32 relaxationSteps,
                                            bool protectBorders, bool optimizeValence, bool logManifold) const
{
    // An empty attribute list does not match the vertex count of a mesh that has vertices, so
    // nothing is carried for it.
    std::vector<std::array<float, 4>> attributes;
    const std::vector<std::pair<ulong32, ulong32>> protectedEdges;
    (*this)(node, attributes, vertices, protectedEdges, iterations, minEdgeLength, maxEdgeLength, relaxationSteps,
            protectBorders, optimizeValence, logManifold);
}

void isotropicRefinementFunctor::operator()(editMeshNode& node, std::vector<std::array<float, 4>>& attributes,
                                            const std::vector<ulong32>& vertices,
                                            const std::vector<std::pair<ulong32, ulong32>>& protectedEdges,
                                            int iterations, float minEdgeLength, float maxEdgeLength,
                                            ulong32 relaxationSteps, bool protectBorders, bool optimizeValence,
                                            bool logManifold) const
{
    editMesh& m = *node.getEditMesh();
    std::vector<std::pair<ulong32, ulong32>> pairs = protectedEdges;
    std::vector<ulong32> listed = vertices;
    bool remeshed = false;
    for (int it = 0; it < iterations; ++it) {
        m.computeVE(true);
        // The copy serves twice: it restores the mesh if remeshing fails, and it supplies the old
        // positions for matching vertices afterwards. It is taken before the selection below is
        // written, so a restored mesh does not keep this round's region.
        const editMesh before = m;
        // The region: faces on a listed vertex, minus faces along a protected edge.
        std::vector<std::uint8_t> inRegion(m.vn(), listed.empty() ? 1 : 0);
        for (const ulong32 v : listed)
            if (v < m.vn()) inRegion[v] = 1;
        std::vector<std::uint8_t> keepFace(m.fn(), 0);
        // Every face on a protected edge is held out of the region, which keeps the remesher from
        // splitting or collapsing that edge. A pair that shares no edge protects nothing in this
        // round.
        for (const auto& [a, b] : pairs) {
            const ulong32 e = MESH::findSharedEdgeFromVertices(m, a, b);
            if (e == editMesh::invalid) continue;
            for (ulong32 i = 0; i < m.E2FNUM(e); ++i) keepFace[m.eF(e, i)] = 1;
        }
        // The flag is written for every face, not only those in the region, so a selection left by
        // the caller or by the previous round cannot widen the region.
        for (ulong32 f = 0; f < m.fn(); ++f) {
            bool on = false;
            for (ulong32 i = 0; i < m.F2VNUM(f) && !on; ++i) on = inRegion[m.F2V(f, i)] != 0;
            m.selectFace(f, on && !keepFace[f] && !m.isFaceDeleted(f));
        }
        MESH::ALGO::REMESHING::isotropicMeshParams params;
        params.minEdgeLength = minEdgeLength;
        params.maxEdgeLength = maxEdgeLength;
        // One pass per call, because the region, the protected pairs and the attributes have to be
        // brought into the new numbering before the next pass can use them.
        params.iterations = 1;
        params.relaxationSteps = std::uint16_t(relaxationSteps);
        params.selectedOnly = 1;
        params.protectBorders = protectBorders;
        // Attributes, pairs and the vertex list have not been touched yet in this round, so after
        // the restore they still fit the mesh.
        if (!MESH::ALGO::REMESHING::computeIsotropicMeshRefinement(m, params)) {
            m = before;
            std::printf("isotropicRefinementFunctor::operator(): remeshing failed in iteration %d\n", it);
            break;
        }
        remeshed = true;
        logManifoldness(m, logManifold, ulong32(it), " refine", 0);

        // The old vertices' new places carry the attributes, the protected
        // pairs and the listed vertices; with none of them there is nothing
        // to carry.
        if (attributes.size() != before.vn() && pairs.empty() && listed.empty()) {
            if (optimizeValence) {
                optimizeVertexValence567(node, pairs);
                logManifoldness(m, logManifold, ulong32(it), " flip", 1);
            }
            continue;
        }
        // Follow vertices into the new numbering by position: kept vertices
        // are found exactly, new ones take their nearest old vertex's data.
        const std::vector<float> oldXyz = coordinates(before);
        MATH::SPATIAL::kdTree<float> oldTree(oldXyz.data(), before.vn());
        // The two maps differ in strictness. nearestOld accepts the closest old vertex at any
        // distance, while newOf is filled only at distance zero, so an old vertex that moved or
        // vanished stays invalid there. If several new vertices sit exactly on one old vertex, the
        // last one wins.
        std::vector<ulong32> nearestOld(m.vn(), editMesh::invalid);
        std::vector<ulong32> newOf(before.vn(), editMesh::invalid);
        for (ulong32 v = 0; v < m.vn(); ++v) {
            std::uint32_t index = 0;
            float d2 = 0;
            if (!oldTree.getClosestPoint(m.vPos(v), index, d2)) continue;
            nearestOld[v] = index;
            if (d2 == 0.0f) newOf[index] = v;
        }
        if (attributes.size() == before.vn()) {
            // The list is rebuilt at the new vertex count, so its length fits the mesh again when
            // the next round compares them. A vertex without a nearest old one gets zeros.
            std::vector<std::array<float, 4>> carried(m.vn(), {0, 0, 0, 0});
            for (ulong32 v = 0; v < m.vn(); ++v)
                if (nearestOld[v] != editMesh::invalid) carried[v] = attributes[nearestOld[v]];
            attributes.swap(carried);
        }
        std::vector<std::pair<ulong32, ulong32>> moved;
        // A pair survives only if both ends were found exactly: with newOf[3] = 5 and newOf[8] =
        // 6, the pair (3, 8) becomes (5, 6). Otherwise it is dropped and no longer protected.
        for (const auto& [a, b] : pairs)
            if (a < newOf.size() && b < newOf.size() && newOf[a] != editMesh::invalid && newOf[b] != editMesh::invalid)
                moved.emplace_back(newOf[a], newOf[b]);
        pairs.swap(moved);
        std::vector<ulong32> movedList;
        if (!listed.empty()) {
            // The remeshed region keeps growing from where it was: every new
            // vertex whose nearest old vertex was listed is listed.
            std::vector<std::uint8_t> was(before.vn(), 0);
            for (const ulong32 v : listed)
                if (v < was.size()) was[v] = 1;
            for (ulong32 v = 0; v < m.vn(); ++v)
                if (nearestOld[v] != editMesh::invalid && was[nearestOld[v]]) movedList.push_back(v);
            listed.swap(movedList);
            // An empty list stands for the whole mesh at the top of the loop, so going on here
            // would spread the remeshing from a vanished region to every face.
            if (listed.empty()) break;
        }
        // The flips come after the pairs are renumbered, since they are given the protected edges
        // as vertex numbers of the current mesh.
        if (optimizeValence) {
            optimizeVertexValence567(node, pairs);
            logManifoldness(m, logManifold, ulong32(it), " flip", 1);
        }
    }
    // The region selection was ours; the remeshed mesh keeps none.
    if (remeshed)
        for (ulong32 f = 0; f < m.fn(); ++f) m.selectFace(f, false);
}

// The manifold test runs only when logging is on. The label brings its own leading space, so round
// 0 after remeshing prints "it 0 refine stage 0isMeshManifold(1)" behind the type name for a
// manifold mesh.
void isotropicRefinementFunctor::logManifoldness(editMesh& mesh, bool enabled, ulong32 iteration,
                                                 const std::string& label, ulong32 stage) const
{
    if (!enabled) return;
    std::vector<ulong32> nonManifold;
    const bool manifold = MESH::ALGO::SURFACE::isMeshManifoldFunctor()(mesh, nonManifold);
    std::printf("%s it %u%s stage %uisMeshManifold(%d)\n", runtimeTypeName(*this).c_str(), unsigned(iteration),
                label.c_str(), unsigned(stage), manifold ? 1 : 0);
}

void isotropicRefinementFunctor::optimizeVertexValence567(
    editMeshNode& node, const std::vector<std::pair<ulong32, ulong32>>& protectedEdges) const
{
    // A flip takes one edge from each of its two ends and gives one to each opposite corner, hence
    // lower limits for the ends and upper limits for the corners.
    edgeFlipOptimizeValence flips;
    flips.recomputeEdges = false;
    flips.minValenceP0 = 5;
    flips.minValenceP1 = 5;
    flips.maxValenceOppositeA = 7;
    flips.maxValenceOppositeB = 7;
    flips.minValenceSum = 13;
    flips.reserved = 0;
    flips.optimizeValence(node, protectedEdges);
}

} // namespace NUX::CADENGINE
