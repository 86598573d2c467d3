/*
 * Edits an editMesh's vertex-to-edge lists and edge-to-face records directly, so that local
 * surgery needs no rebuild of the tables. Lists are shortened by moving their last entry into the
 * gap, or replaced by appending a new run to the shared array. Edge-to-face edits swap the tables
 * out of the mesh, change them and swap them back, so no early exit may come between the swaps.
 */
#include "cadengine/adjacencyModifiers.h"

#include <algorithm>

namespace NUX::MESH {

ulong32 findSharedEdgeFromVertices(const editMesh& mesh, ulong32 a, ulong32 b)
{
    // Stale tables count as "no edge", which also turns replaceFaceInEFFunctor into a no-op.
    if (a >= mesh.vn() || b >= mesh.vn() || mesh.getNeedUpdateEVEF()) return editMesh::invalid;
    for (ulong32 i = 0; i < mesh.V2ENUM(a); ++i) {
        const ulong32 e = mesh.V2E(a, i);
        if (e >= mesh.en() || mesh.isEdgeDeleted(e)) continue;
        if (mesh.getOppositeVertexFromEdge(a, e) == b) return e;
    }
    return editMesh::invalid;
}

void removeEdgeFromVEFunctor::operator()(editMesh& mesh, ulong32 vertex, ulong32 edge) const
{
    const ulong32 n = mesh.V2ENUM(vertex);
    if (n == 0) return;
    for (ulong32 i = 0; i < n; ++i) {
        if (mesh.V2E(vertex, i) != edge) continue;
        mesh.V2E(vertex, i) = mesh.V2E(vertex, n - 1);
        std::uint64_t& slot = mesh.V(vertex).edgeSlot;
        // The low 32 bits hold the list's start and the high 32 its length, so only the length
        // drops, for example from 5 to 4.
        slot = (slot & 0xFFFFFFFFull) | (std::uint64_t(n - 1) << 32);
        return;
    }
}

void setVEFunctor::operator()(editMesh& mesh, ulong32 vertex, const std::vector<ulong32>& edges, ulong32 count) const
{
    count = std::min<ulong32>(count, ulong32(edges.size()));
    if (count == 0) return;
    std::vector<ulong32>& ve = mesh.veArray();
    const ulong32 start = ulong32(ve.size());
    ve.insert(ve.end(), edges.begin(), edges.begin() + count);
    mesh.V(vertex).edgeSlot = std::uint64_t(start) | (std::uint64_t(count) << 32);
}

void setVEModifier::operator()(ulong32 vertex, ulong32 count) const
{
    setVEFunctor()(*mesh_, vertex, buffer, count);
}

void replaceFaceInEFFunctor::operator()(editMesh& mesh, ulong32 a, ulong32 b, ulong32 oldFace, ulong32 newFace) const
{
    const ulong32 e = findSharedEdgeFromVertices(mesh, a, b);
    if (e == editMesh::invalid) return;
    std::vector<editMesh::edgeFaceRecord> ef;
    mesh.swapEF(ef);
    const ulong32 start = mesh.E(e).faceStart();
    for (ulong32 i = 0; i < mesh.E(e).faceCount(); ++i) {
        // The low 26 bits name the face; the upper 6 are carried over.
        ulong32& w = ef[start + i].word;
        if ((w & 0x3FFFFFFu) == oldFace) w = (w & ~0x3FFFFFFu) | (newFace & 0x3FFFFFFu);
    }
    mesh.swapEF(ef);
}

void removeFaceFromEdge(editMesh& mesh, ulong32 e, ulong32 face)
{
    if (e >= mesh.en()) return;
    std::vector<editMesh::edge> edges;
    std::vector<editMesh::edgeFaceRecord> ef;
    mesh.swapE(edges);
    mesh.swapEF(ef);
    editMesh::edge& ed = edges[e];
    ulong32 n = ed.faceCount();
    const ulong32 start = ed.faceStart();
    // After a removal i stays put, because the record moved into its place has not been tested
    // yet.
    for (ulong32 i = 0; i < n;) {
        if ((ef[start + i].word & 0x3FFFFFFu) == face) {
            ef[start + i] = ef[start + n - 1];
            --n;
        } else {
            ++i;
        }
    }
    // Packs the start into the low 26 bits and the remaining count above them.
    ed.faceWord = start | (n << 26);
    mesh.swapE(edges);
    mesh.swapEF(ef);
    std::uint8_t& flag = mesh.edgeFlags()[e];
    if (n == 1) flag |= editMesh::edge::EDGE_BORDER;
    if (n == 0) flag |= editMesh::edge::EDGE_DELETED;
}

} // namespace NUX::MESH
