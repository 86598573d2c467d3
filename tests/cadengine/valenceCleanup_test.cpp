/*
 * Checks the removal of interior valence-3 vertices, the centring of valence-4 ones, and the
 * queries behind both. Most meshes get their valence-3 vertices from addSpikes, which replaces a
 * face by three around a raised vertex, so a correct removal gives back one face for three. A
 * removed vertex keeps its index and merely loses its edges, which lets the tests look it up
 * afterwards. Border vertices must stay even when their valence is 3.
 */
#include "cadengine/valenceCleanup.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

#include <random>

using namespace surgery_test;
using namespace NUX::CADENGINE;

namespace {

// One entry per vertex, where nonzero allows removal and zero keeps the vertex.
std::vector<std::uint8_t> allSet(const editMesh& m) { return std::vector<std::uint8_t>(m.vn(), 1); }

// Square of four border corners fanned around an interior centre vertex 4
// (valence 4) placed off-centre.
editMeshNode pinwheel()
{
    editMesh m;
    for (const point3f& p : {point3f(0, 0, 0), point3f(2, 0, 0), point3f(2, 2, 0), point3f(0, 2, 0), point3f(0.5f, 0.4f, 0)})
        m.addVertex(p);
    for (ulong32 i = 0; i < 4; ++i) m.addTriFace(i, (i + 1) % 4, 4);
    return nodeOf(m);
}

// Goes through the corners of live faces instead of the vertex array, because a removed vertex
// still has its slot and old position there.
bool noLiveVertexAbove(const editMesh& m, float z)
{
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
            if (m.vPos(m.F2V(f, i)).z > z) return false;
    }
    return true;
}

} // namespace

TEST(ValenceCleanup, SpikeIsRemovedWithPatchedAdjacency)
{
    editMesh grid = gridMesh(4, 4);
    const ulong32 faces = grid.liveFn();
    addSpikes(grid, {9}, 0.5f);
    editMeshNode node = nodeOf(grid);
    editMesh& m = *node.getEditMesh();
    // addSpikes appends its vertices, so the single spike is the last one.
    const ulong32 spike = m.vn() - 1;
    ASSERT_EQ(m.V2ENUM(spike), 3u);
    ASSERT_TRUE(removeValence3Vertex(node, spike));
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_EQ(m.V2ENUM(spike), 0u);
    // The 32 grid faces became 34 with the spike, and replacing its three faces by one brings back
    // 32.
    EXPECT_EQ(m.liveFn(), faces);
    EXPECT_TRUE(noLiveVertexAbove(m, 0));
    EXPECT_TRUE(manifoldOriented(m));
    int deletedEdges = 0;
    for (ulong32 e = 0; e < m.en(); ++e) deletedEdges += m.isEdgeDeleted(e);
    // These are the three spokes of the spike; the edges of the surrounding triangle stay in use.
    EXPECT_EQ(deletedEdges, 3);
}

TEST(ValenceCleanup, VertexThatIsNotAnInteriorFanLeavesTheMeshUnchanged)
{
    // Grid corner 0 has valence 3 but lies on the border: its first edge has
    // one face, so there is no third face or outer corner to use.
    editMeshNode node = nodeOf(gridMesh(3, 3));
    const editMesh before = *node.getEditMesh();
    ASSERT_EQ(node.getEditMesh()->V2ENUM(0), 3u);
    EXPECT_FALSE(removeValence3Vertex(node, 0));
    EXPECT_TRUE(node.getEditMesh()->sameContent(before));
    EXPECT_EQ(adjacencyFault(*node.getEditMesh()), "");
    EXPECT_FALSE(removeValence3Vertex(node, 5)); // valence 6
    EXPECT_TRUE(node.getEditMesh()->sameContent(before));
}

TEST(ValenceCleanup, MaskAndBorderKeepVertices)
{
    editMesh grid = gridMesh(4, 4);
    addSpikes(grid, {9, 20}, 0.5f);
    // Spike vertices are added in the order of the face list, so s1 belongs to face 9 and s2 to
    // face 20.
    const ulong32 s1 = grid.vn() - 2, s2 = grid.vn() - 1;
    editMeshNode node = nodeOf(grid);
    std::vector<std::uint8_t> mask = allSet(grid);
    mask[s1] = 0;
    removeValence3Vertices(node, mask);
    const editMesh& m = *node.getEditMesh();
    EXPECT_EQ(m.V2ENUM(s1), 3u);
    EXPECT_EQ(m.V2ENUM(s2), 0u);
    // Grid corners (valence 3, border) stay.
    EXPECT_EQ(m.V2ENUM(0), 3u);
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
}

TEST(ValenceCleanup, InteriorValence4VertexMovesToCentroidWithoutRemoval)
{
    editMeshNode node = pinwheel();
    std::vector<ulong32> list;
    EXPECT_EQ(collectValence4Vertices(node, list), 1u);
    EXPECT_EQ(list, std::vector<ulong32>{4});
    // The same call that removes valence-3 vertices also moves the valence-4 centre, from (0.5,
    // 0.4) to the mean of the four corners, (1, 1).
    removeValence3Vertices(node, allSet(*node.getEditMesh()));
    const editMesh& m = *node.getEditMesh();
    EXPECT_EQ(m.liveFn(), 4u); // corners are border vertices: never removed
    EXPECT_NEAR((m.vPos(4) - point3f(1, 1, 0)).length(), 0, 1e-6);
    EXPECT_EQ(m.vPos(0), point3f(0, 0, 0));

    editMeshNode grid = nodeOf(gridMesh(2, 2));
    // The list now holds two stale entries. A count of 4 below shows that collecting starts afresh
    // instead of adding to what is there.
    list.push_back(7);
    EXPECT_EQ(collectValence4Vertices(grid, list), 4u); // the four border midpoints
    editMeshNode sphere = nodeOf(sphereMesh(6, 7));
    // In this sphere the poles have valence 7, the rings next to them 5 and the others 6, so
    // nothing qualifies.
    EXPECT_EQ(collectValence4Vertices(sphere, list), 0u);
    EXPECT_TRUE(list.empty());
}

TEST(ValenceCleanup, QueriesOnAFan)
{
    editMeshNode node = pinwheel();
    point3f c;
    // The centroid takes in the neighbours but not the vertex itself, which would pull the result
    // to (0.9, 0.88).
    computeOneRingCentroid(node, 4, c);
    EXPECT_NEAR((c - point3f(1, 1, 0)).length(), 0, 1e-6);
    // Face 0 has corners 0, 1 and 4, and the two given corners decide which one is left.
    EXPECT_EQ(thirdCornerOfFace(*node.getEditMesh(), 0, 0, 1), 4u);
    EXPECT_EQ(thirdCornerOfFace(*node.getEditMesh(), 0, 0, 4), 1u);
}

// Random small meshes with random spikes: every spike goes, the adjacency
// stays what a rebuild gives, and the surface stays manifold and oriented.
TEST(ValenceCleanup, RandomMeshesWithSpikes)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        // Odd seeds give an open grid with a border, even seeds a closed sphere without one.
        editMesh m = seed % 2 ? gridMesh(6, 5, 0.2f, seed) : sphereMesh(6, 8, 2, 0.05f, seed);
        std::vector<ulong32> faces;
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (rng() % 5 == 0) faces.push_back(f);
        addSpikes(m, faces, 0.3f);
        editMeshNode node = nodeOf(m);
        removeValence3Vertices(node, allSet(m));
        const editMesh& r = *node.getEditMesh();
        EXPECT_EQ(adjacencyFault(r), "") << "seed " << seed;
        EXPECT_TRUE(manifoldOriented(r)) << "seed " << seed;
        std::vector<ulong32> left;
        collectValence3Vertices(node, left);
        // A valence-3 vertex may remain just where one of its edges is on the border. On the
        // spheres this means the list must be empty.
        for (const ulong32 v : left) {
            bool border = false;
            for (ulong32 i = 0; i < r.V2ENUM(v); ++i) border = border || r.isEdgeBorder(r.V2E(v, i));
            EXPECT_TRUE(border) << "seed " << seed << " vertex " << v;
        }
    }
}

TEST(ValenceCleanup, ArchWithSpikesStaysManifoldAndOriented)
{
    editMesh arch = archMesh(3000);
    std::vector<ulong32> faces;
    for (ulong32 f = 0; f < arch.fn(); f += 37) faces.push_back(f);
    addSpikes(arch, faces, 0.2f);
    editMeshNode node = nodeOf(arch);
    const int border = borderEdges(arch);
    removeValence3Vertices(node, allSet(arch));
    const editMesh& m = *node.getEditMesh();
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    EXPECT_EQ(borderEdges(m), border);
    // Each spike removed takes away two faces. The bound is not an equality because the arch may
    // have other interior valence-3 vertices that go too.
    EXPECT_LE(m.liveFn(), arch.liveFn() - 2 * ulong32(faces.size()));
}
