#include "cadengine/shortEdgeCollapse.h"

#include "cadengine/adjacencyModifiers.h"

#include <algorithm>

namespace NUX::CADENGINE {

using MESH::editMesh;

namespace {

constexpr ulong32 none = editMesh::invalid;
constexpr int maxPasses = 50;

// One chosen collapse: `removed` merges into `kept`.
struct choice {
    ulong32 edge;
    ulong32 removed;
    ulong32 kept;
    bool collapsed;
};

bool vertLive(const editMesh& m, ulong32 v) { return v < m.vn() && !m.isVertDeleted(v); }

// The live edge joining a and b found in a's list, skipping `skip`.
ulong32 edgeTo(const editMesh& m, ulong32 a, ulong32 b, ulong32 skip = none)
{
    for (ulong32 i = 0; i < m.V2ENUM(a); ++i) {
        const ulong32 e = m.V2E(a, i);
        if (e == skip || m.isEdgeDeleted(e)) continue;
        if (m.getOppositeVertexFromEdge(a, e) == b) return e;
    }
    return none;
}

// The face record of edge e for face f, or none.
ulong32 recordOf(const editMesh& m, ulong32 e, ulong32 f)
{
    for (ulong32 i = 0; i < m.E2FNUM(e); ++i)
        if ((m.E2F(e, i) & 0x3FFFFFFu) == f) return m.E2F(e, i);
    return none;
}

ulong32 otherFace(const editMesh& m, ulong32 e, ulong32 f)
{
    for (ulong32 i = 0; i < m.E2FNUM(e); ++i) {
        const ulong32 g = m.E2F(e, i) & 0x3FFFFFFu;
        if (g != f) return g;
    }
    return none;
}

// Rewrites the record of edge e naming oldFace to the full record word.
void rewriteRecord(editMesh& m, ulong32 e, ulong32 oldFace, ulong32 word)
{
    std::vector<editMesh::edgeFaceRecord> ef;
    m.swapEF(ef);
    const ulong32 start = m.E(e).faceStart();
    for (ulong32 i = 0; i < m.E(e).faceCount(); ++i)
        if ((ef[start + i].word & 0x3FFFFFFu) == oldFace) ef[start + i].word = word;
    m.swapEF(ef);
}

} // namespace

ulong32 getOppositeVertFromTriFace(const editMesh& mesh, ulong32 f, ulong32 e)
{
    if (f >= mesh.fn() || e >= mesh.en()) return none;
    const ulong32 a = mesh.E2V(e, 0), b = mesh.E2V(e, 1);
    for (ulong32 i = 0; i < mesh.F2VNUM(f); ++i) {
        const ulong32 c = mesh.F2V(f, i);
        if (c != a && c != b) return c;
    }
    return none;
}

int collapseShortEdges(MESH::ALGO::CLEANING::edgeCollapseFunctor& predicate, editMesh& mesh,
                       const std::vector<std::uint8_t>& vertexMask, float threshold, bool allowBorder,
                       bool edgesBuilt)
{
    std::vector<std::array<float, 4>> noAttributes;
    return collapseShortEdgesImpl(predicate, mesh, {}, vertexMask, noAttributes, threshold, allowBorder,
                                  edgesBuilt);
}

int collapseShortEdgesImpl(MESH::ALGO::CLEANING::edgeCollapseFunctor& predicate, editMesh& mesh,
                           const std::vector<std::pair<ulong32, ulong32>>& protectedEdges,
                           const std::vector<std::uint8_t>& vertexMask,
                           std::vector<std::array<float, 4>>& attributes, float threshold, bool allowBorder,
                           bool edgesBuilt)
{
    if (!edgesBuilt || mesh.getNeedUpdateEVEF()) {
        mesh.computeEdges(false);
        mesh.computeVE(true);
    }
    const ulong32 nv = mesh.vn();
    const ulong32 nf = mesh.fn();
    const float threshold2 = threshold * threshold;
    const bool useAttributes = attributes.size() == nv;
    auto masked = [&](ulong32 v) { return v < vertexMask.size() && vertexMask[v] != 0; };

    std::vector<ulong32> target(nv, none);
    std::vector<std::uint8_t> initialBorder(nv, 0), passBorder(nv, 0), touched(nf, 0);
    std::vector<int> faceBorderCount(nf, 0);
    for (ulong32 e = 0; e < mesh.en(); ++e) {
        if (mesh.isEdgeDeleted(e) || !mesh.isEdgeBorder(e)) continue;
        initialBorder[mesh.E2V(e, 0)] = 1;
        initialBorder[mesh.E2V(e, 1)] = 1;
    }
    std::vector<choice> chosen;
    std::vector<std::uint8_t> protectedEdge;
    MESH::setVEModifier modifier(mesh);
    modifier.buffer.reserve(512);
    MESH::removeEdgeFromVEFunctor removeEdge;
    int deletedFaces = 0;
    // After the first pass only the edges that may have become collapsible
    // are tested again: an edge that failed for want of length, the link
    // condition or the predicate fails again unless a collapse changed the
    // faces round its ends, and one that lost to a chosen neighbour lies
    // next to that choice. So the edges with an end within two rings of a
    // choice's vertices are tested, with the border edges (a short border
    // edge freezes its ends for the edges after it), in edge order: the
    // same collapses as testing every edge.
    const bool nearOnly = protectedEdges.empty() && predicate.readsOnlyAroundEdge();
    std::vector<ulong32> scan, borderEdges;
    std::vector<std::uint8_t> nearVertex, nearEdge;

    for (int pass = 1; pass <= maxPasses; ++pass) {
        const ulong32 ne = mesh.en();
        protectedEdge.assign(ne, 0);
        for (const auto& [a, b] : protectedEdges) {
            const ulong32 e = MESH::findSharedEdgeFromVertices(mesh, a, b);
            if (e != none) protectedEdge[e] = 1;
        }

        bool anyBorder = false;
        for (ulong32 e = 0; e < ne; ++e) {
            if (mesh.isEdgeDeleted(e) || !mesh.isEdgeBorder(e)) continue;
            const ulong32 f0 = mesh.E2FNUM(e) > 0 ? mesh.eF(e, 0) : none;
            if (f0 == none || mesh.isFaceDeleted(f0)) {
                mesh.edgeFlags()[e] |= editMesh::edge::EDGE_DELETED;
                continue;
            }
            passBorder[mesh.E2V(e, 0)] = 1;
            passBorder[mesh.E2V(e, 1)] = 1;
            ++faceBorderCount[f0];
            anyBorder = true;
        }
        const bool restrictBorderFaces = anyBorder && !allowBorder;

        if (pass == 1 || !nearOnly) {
            scan.resize(ne);
            for (ulong32 j = 0; j < ne; ++j) scan[j] = j;
            if (nearOnly && !allowBorder)
                for (ulong32 j = 0; j < ne; ++j)
                    if (!mesh.isEdgeDeleted(j) && mesh.isEdgeBorder(j)) borderEdges.push_back(j);
        }
        for (const ulong32 j : scan) {
            if (protectedEdge[j] || mesh.isEdgeDeleted(j)) continue;
            // A local predicate has no state either: it is asked last, once
            // the cheaper tests have passed (border edges are asked first, as
            // their answer freezes their ends).
            const bool border = !allowBorder && mesh.isEdgeBorder(j);
            if ((!nearOnly || border) && !predicate.canCollapse(mesh, j)) continue;
            const ulong32 p0 = mesh.E2V(j, 0), p1 = mesh.E2V(j, 1);
            if ((mesh.vPos(p0) - mesh.vPos(p1)).lengthSquared() >= threshold2) continue;
            if (!masked(p0) && !masked(p1)) continue;
            if (border) {
                target[p0] = p0;
                target[p1] = p1;
                continue;
            }
            if (initialBorder[p0] && initialBorder[p1]) continue;
            if (target[p0] != none || target[p1] != none) continue;
            // Link condition: the ends share exactly the two opposite corners.
            int common = 0;
            for (ulong32 k = 0; k < mesh.V2ENUM(p0); ++k) {
                const ulong32 ek = mesh.V2E(p0, k);
                if (ek == j) continue;
                const ulong32 x = mesh.getOppositeVertexFromEdge(p0, ek);
                if (x == p1) continue;
                for (ulong32 l = 0; l < mesh.V2ENUM(p1); ++l) {
                    const ulong32 el = mesh.V2E(p1, l);
                    if (el == j) continue;
                    const ulong32 y = mesh.getOppositeVertexFromEdge(p1, el);
                    if (y != p0 && y == x) {
                        ++common;
                        break;
                    }
                }
            }
            if (common != 2) continue;
            bool quiet = true;
            for (const ulong32 p : {p0, p1}) {
                for (ulong32 k = 0; quiet && k < mesh.V2ENUM(p); ++k) {
                    const ulong32 ek = mesh.V2E(p, k);
                    if (ek == j) continue;
                    const ulong32 n = mesh.getOppositeVertexFromEdge(p, ek);
                    quiet = target[n] == none || target[n] == n;
                }
            }
            if (!quiet) continue;
            if (restrictBorderFaces) {
                bool clear = true;
                for (ulong32 i = 0; i < mesh.E2FNUM(j); ++i) clear = clear && faceBorderCount[mesh.eF(j, i)] == 0;
                if (!clear) continue;
            }
            if (nearOnly && !predicate.canCollapse(mesh, j)) continue;
            ulong32 removed = p0, kept = p1;
            if (passBorder[p0]) std::swap(removed, kept);
            else if (!passBorder[p1] && !masked(p0)) std::swap(removed, kept);
            target[removed] = kept;
            chosen.push_back({j, removed, kept, true});
        }
        if (chosen.empty()) break;

        std::size_t room = mesh.getVE().size();
        for (const choice& c : chosen) room += mesh.V2ENUM(c.removed) + mesh.V2ENUM(c.kept);
        // Grown by half at least, not to the exact need: a pass of few
        // collapses would otherwise copy the whole list over each time.
        if (room > mesh.veArray().capacity())
            mesh.veArray().reserve(std::max(room, mesh.veArray().capacity() * 3 / 2));

        for (choice& c : chosen) {
            const ulong32 e = c.edge;
            const ulong32 G = c.removed, K = c.kept;
            // The choice stands only while its removed vertex still merges into
            // its kept one (a border edge met later may have frozen it) and
            // both faces are triangles with a live opposite corner.
            bool ok = target[G] == K && mesh.E2FNUM(e) == 2;
            ulong32 fA = none, fB = none, u = none, w = none;
            if (ok) {
                fA = mesh.eF(e, 0);
                fB = mesh.eF(e, 1);
                ok = mesh.F2VNUM(fA) == 3 && mesh.F2VNUM(fB) == 3;
            }
            if (ok) {
                u = getOppositeVertFromTriFace(mesh, fA, e);
                w = getOppositeVertFromTriFace(mesh, fB, e);
                ok = vertLive(mesh, u) && vertLive(mesh, w) && u != w;
            }
            ulong32 eU = none, eW = none, eUK = none, eWK = none;
            if (ok) {
                eU = edgeTo(mesh, u, G);
                eW = edgeTo(mesh, w, G);
                eUK = edgeTo(mesh, u, K);
                eWK = edgeTo(mesh, w, K);
                ok = eU != none && eW != none && eUK != none && eWK != none;
            }
            if (!ok) {
                // Withdraw the pending merge so relabelling leaves G in place.
                if (target[G] == K) target[G] = none;
                c.collapsed = false;
                continue;
            }
            const ulong32 fU = otherFace(mesh, eU, fA), fW = otherFace(mesh, eW, fB);
            const ulong32 recU = fU == none ? none : recordOf(mesh, eU, fU);
            const ulong32 recW = fW == none ? none : recordOf(mesh, eW, fW);

            auto& eflags = mesh.edgeFlags();
            eflags[eU] |= editMesh::edge::EDGE_DELETED;
            eflags[eW] |= editMesh::edge::EDGE_DELETED;
            eflags[e] |= editMesh::edge::EDGE_DELETED;
            removeEdge(mesh, u, eU);
            removeEdge(mesh, w, eW);

            // fU takes fA's place on u-K, at the corner eU held in fU (the
            // corner stays when G is relabelled to K).
            if (fU != none) rewriteRecord(mesh, eUK, fA, recU);
            else MESH::removeFaceFromEdge(mesh, eUK, fA);
            if (fW != none) rewriteRecord(mesh, eWK, fB, recW);
            else MESH::removeFaceFromEdge(mesh, eWK, fB);

            // The merged list grows the buffer as needed.
            modifier.buffer.clear();
            for (ulong32 i = 0; i < mesh.V2ENUM(G); ++i) {
                const ulong32 g = mesh.V2E(G, i);
                if (g == e || g == eU || g == eW || mesh.isEdgeDeleted(g)) continue;
                if (mesh.E2V(g, 0) == G) mesh.E2V(g, 0) = K;
                else if (mesh.E2V(g, 1) == G) mesh.E2V(g, 1) = K;
                modifier.buffer.push_back(g);
            }
            for (ulong32 i = 0; i < mesh.V2ENUM(K); ++i) {
                const ulong32 k = mesh.V2E(K, i);
                if (k == e || k == eU || k == eW || mesh.isEdgeDeleted(k)) continue;
                modifier.buffer.push_back(k);
            }
            modifier(K, ulong32(modifier.buffer.size()));
            if (modifier.buffer.empty()) mesh.V(K).edgeSlot = 0;
            for (const ulong32 k : modifier.buffer)
                for (ulong32 i = 0; i < mesh.E2FNUM(k); ++i) touched[mesh.eF(k, i)] = 1;

            if (!initialBorder[K]) {
                mesh.vPos(K) = (mesh.vPos(K) + mesh.vPos(G)) * 0.5f;
                if (useAttributes)
                    for (int i = 0; i < 4; ++i) attributes[K][i] = (attributes[K][i] + attributes[G][i]) * 0.5f;
            }
            mesh.V(G).edgeSlot = 0;
            mesh.vertFlags()[G] |= editMesh::vert::VERT_DELETED;
        }

        for (const choice& c : chosen) {
            if (!c.collapsed) continue;
            // The edge is deleted, its records still name the two faces.
            for (ulong32 i = 0; i < mesh.E2FNUM(c.edge); ++i) {
                const ulong32 f = mesh.eF(c.edge, i);
                if (mesh.isFaceDeleted(f)) continue;
                mesh.faceFlags()[f] |= editMesh::face::FACE_DELETED;
                touched[f] = 0;
                ++deletedFaces;
            }
        }
        for (ulong32 f = 0; f < nf; ++f) {
            if (!touched[f]) continue;
            touched[f] = 0;
            for (ulong32 i = 0; i < mesh.F2VNUM(f); ++i) {
                ulong32& v = mesh.F2V(f, i);
                if (target[v] != none) v = target[v];
            }
        }
        if (nearOnly) {
            // The vertices within two rings of the choices, then their edges.
            nearVertex.assign(nv, 0);
            nearEdge.assign(ne, 0);
            std::vector<ulong32> ring, grown;
            for (const choice& c : chosen) {
                for (const ulong32 v : {c.kept, c.removed})
                    if (vertLive(mesh, v) && !nearVertex[v]) nearVertex[v] = 1, ring.push_back(v);
            }
            for (int r = 0; r < 2; ++r) {
                grown.clear();
                for (const ulong32 v : ring)
                    for (ulong32 i = 0; i < mesh.V2ENUM(v); ++i) {
                        const ulong32 e = mesh.V2E(v, i);
                        if (mesh.isEdgeDeleted(e)) continue;
                        const ulong32 o = mesh.getOppositeVertexFromEdge(v, e);
                        if (vertLive(mesh, o) && !nearVertex[o]) nearVertex[o] = 1, grown.push_back(o);
                    }
                ring.insert(ring.end(), grown.begin(), grown.end());
            }
            scan.clear();
            for (const ulong32 v : ring)
                for (ulong32 i = 0; i < mesh.V2ENUM(v); ++i) {
                    const ulong32 e = mesh.V2E(v, i);
                    if (e < ne && !nearEdge[e]) nearEdge[e] = 1, scan.push_back(e);
                }
            for (const ulong32 e : borderEdges)
                if (!nearEdge[e]) nearEdge[e] = 1, scan.push_back(e);
            // In edge order: a long list is read off the flags, a short one sorted.
            if (scan.size() > ne / 16) {
                scan.clear();
                for (ulong32 e = 0; e < ne; ++e)
                    if (nearEdge[e]) scan.push_back(e);
            } else {
                std::sort(scan.begin(), scan.end());
            }
        }
        std::fill(target.begin(), target.end(), none);
        std::fill(passBorder.begin(), passBorder.end(), 0);
        std::fill(faceBorderCount.begin(), faceBorderCount.end(), 0);
        chosen.clear();
    }
    return deletedFaces;
}

} // namespace NUX::CADENGINE
