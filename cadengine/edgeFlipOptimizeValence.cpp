/*
 * Evens out vertex valences by listing candidate edges and handing them to one shared flip kernel.
 * Both public operations rebuild the adjacency, pick edges by the valences around them, run the
 * kernel for one pass and rebuild again only if something flipped. The kernel does not update
 * vertex-edge lists as it goes. Instead it locks the four vertices of every flip, so the valences
 * it still reads stay correct.
 */
#include "cadengine/edgeFlipOptimizeValence.h"

#include "cadengine/adjacencyModifiers.h"
#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::EDITING::editMeshNode;

namespace {

constexpr ulong32 none = editMesh::invalid;

// The range test comes first, so the deleted flag is read only for an index inside the vertex
// table.
bool liveVertex(const editMesh& m, ulong32 v) { return v < m.vn() && !m.isVertDeleted(v); }

// The flags are indexed by the current edge numbering, so build them after the edge table is
// rebuilt. Pairs that share no edge are ignored.
std::vector<std::uint8_t> protectedFlags(const editMesh& m, const std::vector<std::pair<ulong32, ulong32>>& pairs)
{
    std::vector<std::uint8_t> flags(m.en(), 0);
    for (const auto& [a, b] : pairs) {
        const ulong32 e = MESH::findSharedEdgeFromVertices(m, a, b);
        if (e != none) flags[e] = 1;
    }
    return flags;
}

} // namespace

// The vertex-edge lists refer to edges by index, so the edge table has to be settled before them.
void edgeFlipOptimizeValence::rebuild(editMesh& mesh) const
{
    if (recomputeEdges) mesh.computeEdges(false);
    mesh.computeVE(true);
}

void edgeFlipOptimizeValence::markEdgeEStar(const editMesh& mesh, ulong32 edge, std::vector<std::uint8_t>& flags,
                                            std::uint8_t value) const
{
    for (ulong32 end = 0; end < 2; ++end) {
        const ulong32 v = mesh.E2V(edge, end);
        for (ulong32 i = 0; i < mesh.V2ENUM(v); ++i) {
            const ulong32 e = mesh.V2E(v, i);
            if (e < flags.size()) flags[e] = value;
        }
    }
}

ulong32 edgeFlipOptimizeValence::my_doEdgeFlip(editMesh& mesh, const std::vector<ulong32>& edges,
                                               ulong32 maxPasses) const
{
    if (mesh.getNeedUpdateEVEF()) return 0;
    std::vector<std::uint8_t> touched(mesh.vn(), 0), candidate(mesh.en(), 1);
    // The kernel reads two faces per edge, so border and non-manifold edges drop out here.
    for (const ulong32 e : edges)
        if (e < mesh.en() && mesh.E2FNUM(e) != 2) candidate[e] = 0;
    auto valence = [&](ulong32 v) { return mesh.V2ENUM(v); };
    ulong32 flips = 0;
    for (ulong32 pass = 1; !edges.empty(); ++pass) {
        bool changed = false;
        for (const ulong32 e : edges) {
            if (e >= mesh.en() || !candidate[e] || mesh.isEdgeDeleted(e)) continue;
            const ulong32 p0 = mesh.E2V(e, 0), p1 = mesh.E2V(e, 1);
            const ulong32 fA = mesh.eF(e, 0), fB = mesh.eF(e, 1);
            // A flip leaves the face records of the four surrounding edges stale, but both ends of
            // each are touched, so this test keeps them from being read.
            if (touched[p0] || touched[p1]) continue;
            // With the default limits, ends of valence 6 and 7 stay (13 is not above 13), while 7
            // and 7 pass and drop to 6 and 6.
            if (!(valence(p0) > minValenceP0 && valence(p1) > minValenceP1 &&
                  valence(p0) + valence(p1) > minValenceSum))
                continue;
            if (mesh.F2VNUM(fA) != 3 || mesh.F2VNUM(fB) != 3) continue;
            const ulong32 u = getOppositeVertFromTriFace(mesh, fA, e), t = getOppositeVertFromTriFace(mesh, fB, e);
            if (!liveVertex(mesh, u) || !liveVertex(mesh, t) || u == t || touched[u] || touched[t]) continue;
            // Flipping would otherwise create a second edge between u and t.
            if (MESH::findSharedEdgeFromVertices(mesh, u, t) != none) continue;
            if (!(valence(u) < maxValenceOppositeA && valence(t) < maxValenceOppositeB)) continue;
            const ulong32 cA = getVFIdxFromTriFace(mesh, fA, p0), cB = getVFIdxFromTriFace(mesh, fB, p1);
            if (cA == none || cB == none) continue;

            candidate[e] = 0;
            markEdgeEStar(mesh, e, candidate, 0);
            // Face (p0, p1, u) becomes (t, p1, u) and (p1, p0, t) becomes (u, p0, t), so both keep
            // their winding.
            mesh.F2V(fA, cA) = t;
            mesh.F2V(fB, cB) = u;
            mesh.E2V(e, 0) = std::min(u, t);
            mesh.E2V(e, 1) = std::max(u, t);
            touched[u] = touched[t] = touched[p0] = touched[p1] = 1;
            ++flips;
            changed = true;
        }
        if (!changed || pass >= maxPasses) break;
    }
    // Edge-face records and vertex-edge lists are stale now; the caller's
    // computeVE rebuilds them.
    if (flips > 0) mesh.setNeedUpdateEVEF(true);
    return flips;
}

void edgeFlipOptimizeValence::optimizeValenceLt5(editMeshNode& node)
{
    editMesh& m = *node.getEditMesh();
    rebuild(m);
    std::vector<ulong32> list;
    list.reserve(m.en());
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e)) continue;
        bool low = false;
        // Corners opposite the edge count too, since those are the ones that gain an edge: a
        // valence 4 corner becomes 5.
        for (ulong32 i = 0; i < m.E2FNUM(e) && !low; ++i) {
            const ulong32 f = m.eF(e, i);
            for (ulong32 c = 0; c < m.F2VNUM(f) && !low; ++c) low = m.V2ENUM(m.F2V(f, c)) < 5;
        }
        if (low) list.push_back(e);
    }
    if (my_doEdgeFlip(m, list, 1) > 0) rebuild(m);
}

void edgeFlipOptimizeValence::optimizeValence(editMeshNode& node,
                                              const std::vector<std::pair<ulong32, ulong32>>& protectedEdges)
{
    editMesh& m = *node.getEditMesh();
    rebuild(m);
    const std::vector<std::uint8_t> isProtected = protectedFlags(m, protectedEdges);
    std::vector<ulong32> list;
    list.reserve(m.en());
    // Listing is only a first filter; the kernel's own limits still decide.
    auto outside = [&](ulong32 v) { return m.V2ENUM(v) > 7 || m.V2ENUM(v) < 5; };
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && !isProtected[e] && (outside(m.E2V(e, 0)) || outside(m.E2V(e, 1))))
            list.push_back(e);
    if (my_doEdgeFlip(m, list, 1) > 0) rebuild(m);
}

} // namespace NUX::CADENGINE
