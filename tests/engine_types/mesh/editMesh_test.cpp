/*
 * Tests editMesh mainly through its adjacency: which edges a face has, which faces an edge has and
 * which edges meet at a vertex. expectConsistent works out the expected edges from the faces'
 * corners alone and compares them with what the mesh stores. The tests call it after building,
 * deleting, splitting, compacting and copying, beside counts that can be worked out by hand. The
 * remaining tests cover small inline members and the independence of copies.
 */
#include "engine_types/mesh/editMesh.h"

#include "tests/engine_types/mesh/meshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace meshFixtures;

namespace {

// Checks every relation against the live faces: each live face edge exists
// once, lists the face, and sits in both ends' vertex-edge slots.
void expectConsistent(const editMesh& m)
{
    // Keyed by the vertex pair in ascending order, so both directions of an edge meet in one
    // entry. The faces form a multiset because a degenerate face can use an edge twice: face (2,
    // 2, 3) runs 2-3 and then 3-2, and has to be listed two times.
    std::map<std::pair<ulong32, ulong32>, std::multiset<ulong32>> expected;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < m.fVNum(f); ++i) {
            // The modulo joins the last corner to the first, and the per-face corner count lets
            // triangles and quads share this loop.
            ulong32 a = m.fV(f, i), b = m.fV(f, (i + 1) % m.fVNum(f));
            if (a == b) { // a collapsed corner starts no edge
                EXPECT_EQ(m.F2E(f, i), editMesh::invalid);
                continue;
            }
            expected[{std::min(a, b), std::max(a, b)}].insert(f);
            const ulong32 e = m.F2E(f, i);
            ASSERT_NE(e, editMesh::invalid);
            EXPECT_EQ(std::min(m.eV(e, 0), m.eV(e, 1)), std::min(a, b));
            EXPECT_EQ(std::max(m.eV(e, 0), m.eV(e, 1)), std::max(a, b));
        }
    }
    std::size_t live = 0;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e)) {
            // A deleted edge keeps its index but may no longer list a face.
            EXPECT_EQ(m.eFNum(e), 0u);
            continue;
        }
        ++live;
        const auto key = std::make_pair(std::min(m.eV(e, 0), m.eV(e, 1)), std::max(m.eV(e, 0), m.eV(e, 1)));
        // Asserted before expected[key] is used: looking up an unknown key would insert an empty
        // entry and alter the size compared after the loop.
        ASSERT_TRUE(expected.count(key));
        std::multiset<ulong32> faces;
        for (ulong32 i = 0; i < m.eFNum(e); ++i) faces.insert(m.eF(e, i));
        EXPECT_EQ(faces, expected[key]);
        EXPECT_EQ(m.isEdgeBorder(e), faces.size() == 1);
        for (ulong32 k = 0; k < 2; ++k) {
            const ulong32 v = m.eV(e, k);
            bool found = false;
            for (ulong32 i = 0; i < m.vENum(v); ++i) found = found || m.vE(v, i) == e;
            EXPECT_TRUE(found) << "edge " << e << " missing around vertex " << v;
        }
    }
    // Two live edges over the same vertex pair would both find their key above, but would make
    // this count too large.
    EXPECT_EQ(live, expected.size());
    std::size_t slots = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) slots += m.vENum(v);
    // An edge takes one slot at each of its two ends. A deleted edge left behind in a vertex's
    // list would push the sum above 2 * live.
    EXPECT_EQ(slots, 2 * live);
}

} // namespace

TEST(editMesh, adjacencyOfTetrahedronAndGrid)
{
    const editMesh t = tetrahedron();
    // Four triangles have 12 sides and each edge takes two of them, which gives 6 edges.
    EXPECT_EQ(t.en(), 6u);
    for (ulong32 e = 0; e < 6; ++e) EXPECT_EQ(t.eFNum(e), 2u);
    for (ulong32 v = 0; v < 4; ++v) EXPECT_EQ(t.vENum(v), 3u);
    expectConsistent(t);

    const editMesh g = grid(4); // 25 vertices, 32 faces
    EXPECT_EQ(g.en(), 25u + 32u - 1u); // Euler: V - E + F = 1 for a disc
    ulong32 border = 0;
    for (ulong32 e = 0; e < g.en(); ++e) border += g.isEdgeBorder(e);
    // Four sides of four cells each.
    EXPECT_EQ(border, 16u);
    expectConsistent(g);
}

// A hub vertex with many edges, a fin on a grid edge (three faces on one
// edge), a degenerate face, a quad and a rebuild on the same mesh.
TEST(editMesh, adjacencyOfFanFinAndDegenerateFaces)
{
    editMesh m;
    const ulong32 hub = m.addVertex({0, 0, 0});
    const ulong32 spokes = 40;
    for (ulong32 i = 0; i < spokes; ++i) {
        const float a = 6.2831853f * float(i) / float(spokes);
        m.addVertex({std::cos(a), std::sin(a), 0});
    }
    // The modulo closes the fan: the last face is (0, 40, 1). The fan takes face numbers 0 to 39,
    // so the fin added next is face 40, which is the number spokes.
    for (ulong32 i = 0; i < spokes; ++i) m.addTriFace(hub, 1 + i, 1 + (i + 1) % spokes);
    const ulong32 fin = m.addVertex({0.5f, 0.5f, 1});
    m.addTriFace(hub, 1, fin);      // third face on edge hub-1
    m.addTriFace(2, 2, 3);          // degenerate: one corner edge skipped
    const ulong32 q = m.addVertex({3, 3, 0});
    m.addQuadFace(q, 1, fin, 2);
    m.computeEVEF();
    expectConsistent(m);
    // The 40 spokes plus the edge from the hub to the fin's tip.
    EXPECT_EQ(m.vENum(hub), spokes + 1);
    ulong32 hub1 = editMesh::invalid;
    for (ulong32 i = 0; i < m.vENum(hub); ++i)
        if (m.getOppositeVertexFromEdge(hub, m.vE(hub, i)) == 1) hub1 = m.vE(hub, i);
    ASSERT_NE(hub1, editMesh::invalid);
    // Edge hub-1 belongs to the first fan face (0, 1, 2), the last one (0, 40, 1) and the fin.
    EXPECT_EQ(m.eFNum(hub1), 3u);
    EXPECT_TRUE(m.getEdgeFlag()[hub1] & editMesh::edge::EDGE_NOT_MANIFOLD);
    EXPECT_TRUE(m.vertFlags()[hub] & editMesh::vert::VERT_NOT_MANIFOLD);

    // Rebuilding (scratch reused) after deleting and adding gives the same checks.
    m.deleteFace(spokes); // the fin
    m.addTriFace(fin, 3, 4);
    m.computeEVEF();
    expectConsistent(m);
    EXPECT_EQ(m.eFNum(hub1), 2u);
    // With the fin gone the hub is an ordinary fan centre again, so the rebuild has to clear flags
    // set by the earlier one, not only add new ones.
    EXPECT_FALSE(m.vertFlags()[hub] & editMesh::vert::VERT_NOT_MANIFOLD);
}

TEST(editMesh, adjacencyAfterFaceDeletion)
{
    editMesh t = tetrahedron();
    t.deleteFace(3);
    expectConsistent(t);
    ulong32 border = 0;
    for (ulong32 e = 0; e < t.en(); ++e) border += !t.isEdgeDeleted(e) && t.isEdgeBorder(e);
    // The three edges of the removed face keep one face each; the other three still have two.
    EXPECT_EQ(border, 3u);
    t.deleteFace(0);
    t.deleteFace(1);
    t.deleteFace(2);
    expectConsistent(t);
    for (ulong32 v = 0; v < 4; ++v) EXPECT_EQ(t.vENum(v), 0u);
    EXPECT_EQ(t.removeUnReferenceVertex(), 4u);
    EXPECT_EQ(t.vn(), 4u) << "indices stay until compact";

    editMesh g = grid(3);
    // Removes 6 of the 18 faces, spread over the grid. The adjacency is checked first as deletion
    // left it and then after a full rebuild of a copy, so both ways have to satisfy the same
    // rules.
    for (ulong32 f = 0; f < g.fn(); f += 3) g.deleteFace(f);
    expectConsistent(g);
    editMesh rebuilt = g;
    rebuilt.computeEVEF();
    expectConsistent(rebuilt);
}

TEST(editMesh, adjacencyAfterEdgeSplit)
{
    editMesh t = tetrahedron();
    const ulong32 m = t.splitEdge(0, (t.vPos(t.eV(0, 0)) + t.vPos(t.eV(0, 1))) * 0.5f);
    ASSERT_EQ(m, 4u);
    EXPECT_EQ(t.fn(), 6u);
    // The split edge becomes two and each of its two faces gains an edge to the opposite corner: 6
    // + 1 + 2 = 9. Those two halves and two new edges are the 4 that meet at the new vertex.
    EXPECT_EQ(t.en(), 9u);
    EXPECT_EQ(t.vENum(m), 4u);
    for (ulong32 e = 0; e < t.en(); ++e) EXPECT_EQ(t.eFNum(e), 2u) << "still closed";
    expectConsistent(t);

    editMesh g = grid(2);
    ulong32 borderEdge = 0;
    while (!g.isEdgeBorder(borderEdge)) ++borderEdge;
    const ulong32 faces = g.fn();
    ASSERT_NE(g.splitEdge(borderEdge, {0.5f, -0.0f, 0}), editMesh::invalid);
    // A border edge has one face, so the split adds one face instead of two. Where the new vertex
    // lies is not checked, only the relations.
    EXPECT_EQ(g.fn(), faces + 1);
    expectConsistent(g);
}

TEST(editMesh, compactRenumbersLiveElements)
{
    editMesh g = grid(2);
    g.addVertex({9, 9, 9}); // unused
    g.deleteFace(0);
    g.compact();
    EXPECT_EQ(g.fn(), 7u);
    // The unused tenth vertex is dropped. The corners of face 0 stay because other faces still use
    // them, so 9 remain.
    EXPECT_EQ(g.vn(), 9u);
    expectConsistent(g);
}

TEST(editMesh, inlineMembers)
{
    editMesh q;
    for (int i = 0; i < 4; ++i) q.addVertex({float(i), 0, 0});
    q.addTriFace(0, 1, 2);
    q.addQuadFace(0, 1, 2, 3);
    // The corner order is reversed in place, once for a triangle and once for a quad. The vertices
    // lie on one line, which does not matter because only indices are compared.
    editMesh::reverseFaceOrder(q, 0);
    editMesh::reverseFaceOrder(q, 1);
    EXPECT_EQ((std::vector<ulong32>{q.f2vi(0, 0), q.f2vi(0, 1), q.f2vi(0, 2)}), (std::vector<ulong32>{2, 1, 0}));
    EXPECT_EQ((std::vector<ulong32>{q.fV(1, 0), q.fV(1, 1), q.fV(1, 2), q.fV(1, 3)}),
              (std::vector<ulong32>{3, 2, 1, 0}));

    point3f zero(0, 0, 0), v(3, 4, 0);
    // A zero vector has to come back as zero rather than be divided by its length. The vector (3,
    // 4, 0) has length 5, hence 0.6 and 0.8.
    editMesh::normalizeFast(zero);
    editMesh::normalizeFast(v);
    EXPECT_EQ(zero, point3f(0, 0, 0));
    EXPECT_NEAR(v.x, 0.6f, 1e-5f);
    EXPECT_NEAR(v.y, 0.8f, 1e-5f);

    editMesh t = tetrahedron();
    // Six edges with two faces each need 12 records. The vector must have that size, as the mesh
    // holds it between the two swaps.
    std::vector<editMesh::edgeFaceRecord> ef(12);
    t.swapEF(ef); // take the records out, set the high bits, put them back
    for (auto& r : ef) r.word |= 0xFC000000u;
    ef[0].word = 0xFC000005u;
    t.swapEF(ef);
    // The face number is the low 26 bits of the word, so 0xFC000005 reads as 5 whatever the upper
    // six bits hold.
    EXPECT_EQ(t.eF(0, 0), 5u);
    for (ulong32 e = 0; e < t.en(); ++e) EXPECT_LE(t.eF(e, 1), 0x3FFFFFFu);

    editMesh s = tetrahedron();
    const auto before = s.getE().size();
    // Swaps the edge array with itself, which must not empty it.
    s.swapE(const_cast<std::vector<editMesh::edge>&>(s.getE()));
    EXPECT_EQ(s.getE().size(), before);
}

TEST(editMesh, copyIsDeep)
{
    editMesh a = grid(2);
    a.addVertexChannel("curvature", 1).values[3] = 2.0f;
    editMesh b = a;
    b.vPos(0) = {7, 7, 7};
    b.deleteFace(1);
    b.findVertexChannel("curvature")->values[3] = 5.0f;
    // Writes straight into the copy's vertex-edge storage. 99 is no edge of this mesh, which has 9
    // + 8 - 1 = 16, so it would stand out in a if the storage were shared.
    b.vE(4, 0) = 99;
    EXPECT_EQ(a.vPos(0), point3f(0, 0, 0));
    EXPECT_FALSE(a.isFaceDeleted(1));
    EXPECT_EQ(a.findVertexChannel("curvature")->values[3], 2.0f);
    EXPECT_NE(a.vE(4, 0), 99u);
    expectConsistent(a);
}

TEST(editMesh, largeCopiesAndAssignmentsAreExact)
{
    // Arrays of megabytes are copied with room to grow: the copy must still
    // hold exactly the original's elements and adjacency, whether made new,
    // assigned over a smaller or a larger mesh, or assigned to itself.
    editMesh a = grid(200);
    // Adjacency is brought up to date before copying, since expectSame requires copies that do not
    // ask for a rebuild.
    a.computeEVEF();
    auto expectSame = [&](const editMesh& b) {
        EXPECT_TRUE(b.sameContent(a));
        ASSERT_EQ(b.getE().size(), a.getE().size());
        EXPECT_EQ(b.getVE(), a.getVE());
        EXPECT_FALSE(b.getNeedUpdateEVEF());
        // Looks at every 97th of the 120400 edges, which samples the whole range without a check
        // per edge.
        for (ulong32 e = 0; e < a.en(); e += 97) {
            EXPECT_EQ(b.E2V(e, 0), a.E2V(e, 0));
            EXPECT_EQ(b.E2V(e, 1), a.E2V(e, 1));
            EXPECT_EQ(b.E2FNUM(e), a.E2FNUM(e));
        }
    };
    const editMesh copied = a;
    expectSame(copied);
    editMesh small = grid(2), large = grid(300);
    small = a;
    // The larger target has to shrink: nothing of its former elements may remain after the new
    // ones.
    large = a;
    expectSame(small);
    expectSame(large);
    editMesh self = a;
    self = *&self;
    expectSame(self);
    // Faces added to a copy stay in the copy.
    editMesh edited = a;
    // In rows of 201 vertices, number 202 is the point (1, 1), so the new face uses existing
    // vertices. Only the face count of the edited copy may change.
    edited.addTriFace(0, 1, 202);
    EXPECT_EQ(edited.fn(), a.fn() + 1);
    EXPECT_TRUE(copied.sameContent(a));
    expectConsistent(a);
}
