#include "engine_types/mesh/algo/adjacencyPatch.h"
#include "engine_types/mesh/algo/holeFilling.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace NUX::MESH::ALGO;
using namespace algoFixtures;

namespace {

using edgeKey = std::pair<ulong32, ulong32>;

// The adjacency in index-free form: per edge (by its ends) its face records
// and flags, per vertex its edges, per face its corner edges; plus the
// element flags.
struct topology {
    std::map<edgeKey, std::pair<std::vector<ulong32>, std::uint8_t>> edges;
    std::map<ulong32, std::set<edgeKey>> vertexEdges;
    std::vector<std::vector<edgeKey>> cornerEdges;
    std::vector<std::uint8_t> vertFlags, faceFlags;
    bool operator==(const topology&) const = default;
};

topology topologyOf(const editMesh& m)
{
    topology t;
    auto key = [&](ulong32 e) { return edgeKey(m.E2V(e, 0), m.E2V(e, 1)); };
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e)) continue;
        auto& rec = t.edges[key(e)];
        for (ulong32 k = 0; k < m.E2FNUM(e); ++k) rec.first.push_back(m.E2F(e, k));
        rec.second = m.getEdgeFlag()[e];
    }
    for (ulong32 v = 0; v < m.vn(); ++v)
        for (ulong32 k = 0; k < m.V2ENUM(v); ++k) t.vertexEdges[v].insert(key(m.V2E(v, k)));
    for (ulong32 f = 0; f < m.fn(); ++f) {
        t.cornerEdges.emplace_back();
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            const ulong32 e = m.F2E(f, i);
            t.cornerEdges.back().push_back(e == editMesh::invalid ? edgeKey(editMesh::invalid, 0) : key(e));
        }
    }
    t.vertFlags = m.vertFlags();
    t.faceFlags = m.faceFlags();
    return t;
}

} // namespace

TEST(adjacencyPatch, matchesAFullRebuild)
{
    editMesh m = archWithHoles(4, 3000);
    m.deleteFace(10); // a hole the patch does not close, and a deleted face
    std::vector<std::vector<ulong32>> loops;
    ASSERT_EQ(HOLEFILLING::trivialHoleFilling(m, loops), HOLEFILLING::HOLE_FILLING_OK);
    ASSERT_GE(loops.size(), 4u);
    std::vector<std::array<ulong32, 3>> tris;
    for (std::size_t l = 1; l < loops.size(); ++l) {
        const ulong32 centre = m.addVertex(m.vPos(loops[l][0]));
        for (std::size_t i = 0; i < loops[l].size(); ++i)
            tris.push_back({loops[l][i], loops[l][(i + 1) % loops[l].size()], centre});
    }
    tris.push_back({0, 1, 1});            // repeated corner: no edge for that corner
    tris.push_back({m.F2V(0, 1), m.F2V(0, 0), m.addVertex({0, 0, 50})}); // third face on an edge
    tris.push_back({0, 1, m.vn() + 5});   // refused: corner out of range

    editMesh rebuilt = m;
    for (const auto& t : tris) rebuilt.addTriFace(t[0], t[1], t[2]);
    rebuilt.computeEVEF();

    std::vector<ulong32> added;
    addTriFacesKeepAdjacency(m, tris, &added);
    EXPECT_EQ(added.size(), tris.size() - 1);
    EXPECT_EQ(added.front(), rebuilt.fn() - ulong32(tris.size() - 1));
    ASSERT_FALSE(m.getNeedUpdateEVEF());
    EXPECT_TRUE(m.checkMeshState());
    EXPECT_TRUE(topologyOf(m) == topologyOf(rebuilt));

    // Deleting a patched face keeps working on the patched tables.
    m.deleteFace(added[0]);
    rebuilt.deleteFace(added[0]);
    EXPECT_TRUE(topologyOf(m) == topologyOf(rebuilt));
}

TEST(adjacencyPatch, staleAdjacencyStaysStale)
{
    editMesh m = grid(2);
    m.addTriFace(0, 1, 4); // marks the adjacency stale
    std::vector<ulong32> added;
    addTriFacesKeepAdjacency(m, {{0, 4, 3}}, &added);
    EXPECT_TRUE(m.getNeedUpdateEVEF());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(m.F2V(added[0], 2), 3u);
}
