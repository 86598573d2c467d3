#include "engine_types/mesh/algo/adjacencyPatch.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace NUX::MESH::ALGO {

namespace {

using vert = editMesh::vert;
using edge = editMesh::edge;
using face = editMesh::face;

ulong32 slotStart(std::uint64_t slot) { return ulong32(slot); }
ulong32 slotCount(std::uint64_t slot) { return ulong32(slot >> 32); }
std::uint64_t makeSlot(ulong32 start, ulong32 count) { return std::uint64_t(start) | (std::uint64_t(count) << 32); }

// Appends `value` to a contiguous slot [start, start + count) of `array`: in
// place when the slot ends the array, otherwise the slot moves to the end
// (the old cells become unused until the next full rebuild).
template <typename T>
ulong32 appendToSlot(std::vector<T>& array, ulong32 start, ulong32 count, const T& value)
{
    if (std::size_t(start) + count == array.size()) {
        array.push_back(value);
        return start;
    }
    const ulong32 moved = ulong32(array.size());
    array.reserve(array.size() + count + 1);
    for (ulong32 i = 0; i < count; ++i) array.push_back(array[start + i]);
    array.push_back(value);
    return moved;
}

// Grows an array ahead of appends by half its size at least, on huge pages
// where it is large: a copied mesh has no spare room, and faulting in tens
// of megabytes 4 KiB at a time costs more than the edit itself.
template <typename T>
void makeRoom(std::vector<T>& v, std::size_t extra)
{
    if (v.size() + extra <= v.capacity()) return;
    std::vector<T> grown;
    grown.reserve(std::max(v.size() + extra, v.size() + v.size() / 2));
#if defined(MADV_HUGEPAGE)
    // Advised before the elements move in, so that moving them faults in huge pages.
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const std::size_t bytes = grown.capacity() * sizeof(T);
    const auto begin = reinterpret_cast<std::uintptr_t>(grown.data());
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge - 1);
    if (bytes >= 2 * huge && last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    grown.insert(grown.end(), v.begin(), v.end());
    v.swap(grown);
}

} // namespace

void reserveForAppend(editMesh& m, std::size_t vertices, std::size_t faces)
{
    // The flag arrays grow with their elements: their room stands for the
    // room of the element arrays, which the mesh reserves itself.
    const std::size_t vn = m.vn(), fn = m.fn();
    if (vn + vertices > m.vertFlags().capacity()) m.vertexReserve(ulong32(std::max(vn + vertices, vn + vn / 2)));
    if (fn + faces > m.faceFlags().capacity()) m.facesReserve(ulong32(std::max(fn + faces, fn + fn / 2)));
}

void addTriFacesKeepAdjacency(editMesh& m, const std::vector<std::array<ulong32, 3>>& triangles,
                              std::vector<ulong32>* added)
{
    const bool patch = !m.getNeedUpdateEVEF();
    std::vector<edge> edges;
    std::vector<editMesh::edgeFaceRecord> ef;
    if (patch) {
        m.swapE(edges);
        m.swapEF(ef);
    }
    std::vector<ulong32>& ve = m.veArray();
    std::vector<std::uint8_t>& edgeFlags = m.edgeFlags();
    reserveForAppend(m, 0, triangles.size());
    if (patch) {
        // At most three new edges and records per triangle; slots that move
        // take their old length again.
        makeRoom(edges, 3 * triangles.size());
        makeRoom(edgeFlags, 3 * triangles.size());
        makeRoom(ef, 3 * triangles.size() + 64);
        makeRoom(ve, 12 * triangles.size() + 64);
    }
    std::vector<ulong32> touched;
    for (const auto& t : triangles) {
        if (!m.addTriFace(t[0], t[1], t[2])) continue;
        const ulong32 f = m.fn() - 1;
        if (added) added->push_back(f);
        if (!patch) continue;
        for (ulong32 i = 0; i < 3; ++i) {
            const ulong32 u = t[i], w = t[(i + 1) % 3];
            editMesh::faceVertex& corner = m.FV(f, i);
            if (u == w) {
                corner.edge = editMesh::invalid;
                continue;
            }
            ulong32 e = editMesh::invalid;
            const std::uint64_t slot = m.V(u).edgeSlot;
            for (ulong32 k = 0; k < slotCount(slot) && e == editMesh::invalid; ++k) {
                const ulong32 c = ve[slotStart(slot) + k];
                if ((edges[c].v[0] == u && edges[c].v[1] == w) || (edges[c].v[0] == w && edges[c].v[1] == u)) e = c;
            }
            if (e == editMesh::invalid) {
                e = ulong32(edges.size());
                edge n;
                n.v[0] = std::min(u, w);
                n.v[1] = std::max(u, w);
                n.faceWord = ulong32(ef.size()) & 0x3FFFFFFu;
                edges.push_back(n);
                edgeFlags.push_back(0);
                for (ulong32 x : {u, w}) {
                    std::uint64_t& s = m.V(x).edgeSlot;
                    const ulong32 c = slotCount(s);
                    s = makeSlot(appendToSlot(ve, slotStart(s), c, e), c + 1);
                }
            }
            corner.edge = e;
            edge& ed = edges[e];
            const ulong32 count = ed.faceCount();
            if (count < editMesh::maxFacesPerEdge) {
                const editMesh::edgeFaceRecord rec{(f & 0x3FFFFFFu) | ((i & 0x3Fu) << 26)};
                const ulong32 start = appendToSlot(ef, ed.faceStart(), count, rec);
                ed.faceWord = (start & 0x3FFFFFFu) | ((count + 1) << 26);
            }
            touched.push_back(e);
        }
    }
    if (!patch) return;

    // Border and non-manifold flags of the touched edges, their ends and
    // their faces, as the full build sets them.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    std::vector<ulong32> verts, faces;
    for (ulong32 e : touched) {
        std::uint8_t& flag = edgeFlags[e];
        flag &= std::uint8_t(~(edge::EDGE_BORDER | edge::EDGE_NOT_MANIFOLD | edge::EDGE_DELETED));
        const ulong32 count = edges[e].faceCount();
        if (count == 1) flag |= edge::EDGE_BORDER;
        else if (count > 2) flag |= edge::EDGE_NOT_MANIFOLD;
        verts.push_back(edges[e].v[0]);
        verts.push_back(edges[e].v[1]);
        for (ulong32 k = 0; k < count; ++k) faces.push_back(ef[edges[e].faceStart() + k].word & 0x3FFFFFFu);
    }
    auto bitsOf = [&](ulong32 e, std::uint8_t border, std::uint8_t nonManifold) -> std::uint8_t {
        const ulong32 count = edges[e].faceCount();
        return count == 1 ? border : count > 2 ? nonManifold : 0;
    };
    std::vector<std::uint8_t>& vertFlags = m.vertFlags();
    for (ulong32 v : verts) {
        std::uint8_t bits = 0;
        const std::uint64_t slot = m.V(v).edgeSlot;
        for (ulong32 k = 0; k < slotCount(slot); ++k)
            bits |= bitsOf(ve[slotStart(slot) + k], vert::VERT_BORDER, vert::VERT_NOT_MANIFOLD);
        vertFlags[v] = std::uint8_t((vertFlags[v] & ~(vert::VERT_BORDER | vert::VERT_NOT_MANIFOLD)) | bits);
    }
    std::vector<std::uint8_t>& faceFlags = m.faceFlags();
    for (ulong32 f : faces) {
        std::uint8_t bits = 0;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            const ulong32 e = m.FV(f, i).edge;
            if (e != editMesh::invalid) bits |= bitsOf(e, face::FACE_BORDER, face::FACE_NOT_MANIFOLD);
        }
        faceFlags[f] = std::uint8_t((faceFlags[f] & ~(face::FACE_BORDER | face::FACE_NOT_MANIFOLD)) | bits);
    }
    m.swapE(edges);
    m.swapEF(ef);
    m.setNeedUpdateEVEF(false);
}

} // namespace NUX::MESH::ALGO
