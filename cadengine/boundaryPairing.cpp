/*
 * Finds the open borders of a mesh, pairs loops that lie close together and welds the pairs by
 * making faces share vertices. processBoundariesFunctor fills a descriptor with loops, partners
 * and vertex matches, and joinDuplicateBoundariesFunctor then applies it. The descriptor refers to
 * vertices by index, so it must be used on the same mesh before its vertices are renumbered. Two
 * separate helpers mark or list the border vertices.
 */
#include "cadengine/boundaryPairing.h"

#include "cadengine/distanceMapFunctor.h"
#include "cadengine/runtimeTypeName.h"
#include "engine_types/mesh/algo/holeFilling.h"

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
        // A live edge with exactly one face is a border; edges with two or more faces are passed
        // over.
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
    // Marks are 0 or 1, so their sum is the number of border vertices and the reserve is exact.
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
    // The value n, one past the last loop index, stands for "no partner"; later tests compare
    // against it.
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
        // Loop i was marked as processed just above, so the mask covers it as well as the loops
        // already paired.
        std::vector<unsigned char> mask(d.Processed.begin(), d.Processed.end());
        const std::uint32_t partner = nearest(p, mesh, d.Loops, mask, Tolerance, matched, indices, distances);
        d.MatchCounts[i] = matched;
        d.LoopMap[i] = partner;
        // Pairs are stored only when there is one for each vertex of the loop, so that entry k
        // belongs to vertex k.
        if (partner < n && matched != 0 && indices.size() == p.size()) {
            auto& pairs = d.VertexPairs[i];
            pairs.reserve(p.size());
            for (std::size_t k = 0; k < p.size(); ++k) pairs.emplace_back(indices[k], distances[k]);
        }
        // The link is entered both ways and the partner is marked as processed, so it is not
        // searched again. It receives the count but no pairs, which makes loop i the side that
        // drives the weld.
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
        // Maps a vertex of the partner loop to the vertex of loop i that replaces it; invalid
        // means unchanged.
        std::vector<ulong32> remap(m.vn(), editMesh::invalid);
        const auto& other = d.Loops[partner];
        // A pair holds a position in the partner loop, not a vertex index. If loop[2] is 57,
        // pairs[2].first is 5 and other[5] is 91, then corners using 91 are changed to 57.
        for (std::size_t j = 0; j < loop.size(); ++j)
            if (pairs[j].first < other.size()) remap[other[pairs[j].first]] = loop[j];
        ++count;
        if (m.fn() == 0) continue;
        // Goes over the whole mesh because a border vertex can also belong to faces that have no
        // edge on the border.
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
                const ulong32 to = remap[m.F2V(f, k)];
                if (to != editMesh::invalid) m.F2V(f, k) = to;
            }
        }
        // The faces now name other vertices, so the edge tables no longer fit. They are flagged
        // here and rebuilt once after the last weld, since the loop itself reads only the face
        // table.
        m.setNeedUpdateEVEF(true);
    }
    if (count) m.computeEVEF();
    return count;
}

} // namespace NUX::CADENGINE
