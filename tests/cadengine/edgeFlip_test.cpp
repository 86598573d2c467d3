/*
 * Exercises edge flipping driven by vertex valence, and the isotropic remeshing offered beside it.
 * Small grids with known vertex numbers pin down single flips and their limits, while alternating
 * grids, spheres and a dental arch check whole passes. After a change the tests mostly ask the
 * same things: consistent adjacency, a manifold and oriented surface, and an unchanged border or
 * fewer vertices of high valence.
 */
#include "cadengine/adjacencyModifiers.h"
#include "cadengine/edgeFlipOptimizeValence.h"
#include "cadengine/isotropicRefinementFunctor.h"
#include "cadengine/localOptimizationFunctor.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

using namespace surgery_test;
using namespace NUX::CADENGINE;

namespace {

// Grid whose cell diagonals alternate: vertices with x + y even have
// valence 8 inside, the others 4.
editMesh unionJack(int n)
{
    editMesh m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) m.addVertex(point3f(float(x), float(y), 0));
    auto id = [&](int x, int y) { return ulong32(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Both splits join corners whose x + y is even. An inner even vertex thus has four
            // grid edges and four diagonals, valence 8, and an odd one only its four grid edges.
            if ((x + y) % 2 == 0) {
                m.addTriFace(id(x, y), id(x + 1, y), id(x + 1, y + 1));
                m.addTriFace(id(x, y), id(x + 1, y + 1), id(x, y + 1));
            } else {
                m.addTriFace(id(x, y), id(x + 1, y), id(x, y + 1));
                m.addTriFace(id(x + 1, y), id(x + 1, y + 1), id(x, y + 1));
            }
        }
    m.computeEVEF();
    return m;
}

// Border vertices are counted too, but in unionJack they reach at most valence 5, so a count of 8
// finds inner vertices only.
int countValence(const editMesh& m, ulong32 valence)
{
    int n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) n += m.V2ENUM(v) == valence;
    return n;
}

ulong32 edgeOf(const editMesh& m, ulong32 a, ulong32 b) { return NUX::MESH::findSharedEdgeFromVertices(m, a, b); }

// Makes two inherited members callable from the tests. The type's name is part of the log line
// expected below, so renaming it breaks that test.
struct exposedRefinement : isotropicRefinementFunctor {
    using isotropicRefinementFunctor::logManifoldness;
    using isotropicRefinementFunctor::optimizeVertexValence567;
};

} // namespace

TEST(EdgeFlip, KernelLimits)
{
    // Interior diagonal of a regular grid: ends and opposite corners all of valence 6.
    struct limitCase {
        ulong32 p0, p1, oppA, oppB, sum;
        bool flips;
    };
    // Limits are strict. With all valences 6, the first row passes since 6 > 5, 6 < 7 and 6 + 6 =
    // 12 > 11. Each other row moves one limit onto the actual value, which must stop the flip.
    const limitCase cases[] = {
        {5, 5, 7, 7, 11, true},  {5, 5, 7, 7, 12, false}, {6, 5, 7, 7, 11, false},
        {5, 6, 7, 7, 11, false}, {5, 5, 6, 7, 11, false}, {5, 5, 7, 6, 11, false},
    };
    for (const limitCase& c : cases) {
        editMesh m = gridMesh(4, 4);
        // A row has 5 vertices, so vertex 12 is (2,2) and 18 is (3,3); the corners opposite this
        // diagonal are 13 and 17.
        const ulong32 e = edgeOf(m, 12, 18); // (2,2)-(3,3)
        ASSERT_NE(e, editMesh::invalid);
        edgeFlipOptimizeValence flip;
        flip.minValenceP0 = c.p0;
        flip.minValenceP1 = c.p1;
        flip.maxValenceOppositeA = c.oppA;
        flip.maxValenceOppositeB = c.oppB;
        flip.minValenceSum = c.sum;
        EXPECT_EQ(flip.my_doEdgeFlip(m, {e}, 1), c.flips ? 1u : 0u) << c.p0 << c.p1 << c.oppA << c.oppB << c.sum;
        if (!c.flips) continue;
        // The flipped edge keeps its index and gets new ends, whose order is left open here.
        EXPECT_EQ(std::min(m.E2V(e, 0), m.E2V(e, 1)), 13u); // now (3,2)-(2,3)
        EXPECT_EQ(std::max(m.E2V(e, 0), m.E2V(e, 1)), 17u);
        // After a direct my_doEdgeFlip call the test rebuilds the vertex-edge lists before
        // checking adjacency; the optimizeValence tests check without a rebuild of their own.
        m.computeVE(true);
        EXPECT_EQ(adjacencyFault(m), "");
        EXPECT_TRUE(manifoldOriented(m));
    }
}

TEST(EdgeFlip, JoinedOppositeCornersAndNeighbouringCandidates)
{
    edgeFlipOptimizeValence loose;
    // With these limits no valence here can prevent a flip, so a refusal on the tetrahedron comes
    // from its connectivity: flipping 0-1 would create a second edge 2-3.
    loose.minValenceP0 = loose.minValenceP1 = loose.minValenceSum = 0;
    loose.maxValenceOppositeA = loose.maxValenceOppositeB = 100;
    // Closed tetrahedron: the corners opposite any edge are joined already.
    editMesh tet;
    for (const point3f& p : {point3f(0, 0, 0), point3f(1, 0, 0), point3f(0, 1, 0), point3f(0, 0, 1)}) tet.addVertex(p);
    tet.addTriFace(0, 2, 1);
    tet.addTriFace(0, 1, 3);
    tet.addTriFace(1, 2, 3);
    tet.addTriFace(0, 3, 2);
    tet.computeEVEF();
    EXPECT_EQ(loose.my_doEdgeFlip(tet, {edgeOf(tet, 0, 1)}, 1), 0u);
    // A refused flip must not mark the adjacency as out of date.
    EXPECT_FALSE(tet.getNeedUpdateEVEF());

    // Two diagonals meeting at (3,3): only the first listed flips.
    editMesh m = gridMesh(5, 5);
    const ulong32 first = edgeOf(m, 21, 14), second = edgeOf(m, 21, 28);
    // At first 6 + 6 = 12 exceeds 11. The first flip lowers vertex 21 to valence 5, and 5 + 6 = 11
    // no longer passes for the second edge.
    loose.minValenceSum = 11;
    EXPECT_EQ(loose.my_doEdgeFlip(m, {first, second}, 5), 1u);
    EXPECT_EQ(m.E2V(second, 0) + m.E2V(second, 1), 21u + 28u);
    EXPECT_EQ(m.E2V(first, 0), 15u); // now (3,2)-(2,3)
    EXPECT_EQ(m.E2V(first, 1), 20u);
}

TEST(EdgeFlip, OptimizeValenceFlipsHighValencesAndKeepsProtectedEdges)
{
    editMeshNode node = nodeOf(unionJack(6));
    // The 6 by 6 pattern starts with 13 inner vertices of valence 8.
    const int high = countValence(*node.getEditMesh(), 8);
    edgeFlipOptimizeValence flip;
    flip.optimizeValence(node, {});
    const editMesh& m = *node.getEditMesh();
    EXPECT_LT(countValence(m, 8), high);
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));

    // Every diagonal protected: nothing can flip.
    editMeshNode kept = nodeOf(unionJack(6));
    std::vector<std::pair<ulong32, ulong32>> diagonals;
    const editMesh& k = *kept.getEditMesh();
    for (ulong32 e = 0; e < k.en(); ++e) {
        const point3f d = k.vPos(k.E2V(e, 0)) - k.vPos(k.E2V(e, 1));
        // Only diagonals differ in both x and y. The ends are stored in reverse order, so
        // protection has to work whichever way round a pair is given.
        if (d.x != 0 && d.y != 0) diagonals.emplace_back(k.E2V(e, 1), k.E2V(e, 0));
    }
    // A real copy is needed, since k refers to the mesh that the next call works on.
    const editMesh before = k;
    flip.optimizeValence(kept, diagonals);
    EXPECT_TRUE(kept.getEditMesh()->sameContent(before));

    editMeshNode low = nodeOf(unionJack(6));
    flip.optimizeValenceLt5(low);
    EXPECT_LT(countValence(*low.getEditMesh(), 8), high);
    EXPECT_EQ(adjacencyFault(*low.getEditMesh()), "");
}

TEST(EdgeFlip, RandomMeshesKeepAdjacencyAfterRebuild)
{
    for (unsigned seed = 1; seed <= 10; ++seed) {
        editMeshNode node = nodeOf(seed % 2 ? gridMesh(7, 6, 0.2f, seed) : sphereMesh(7, 9, 2, 0.05f, seed));
        editMesh& m = *node.getEditMesh();
        edgeFlipOptimizeValence loose;
        loose.minValenceP0 = loose.minValenceP1 = 3;
        loose.minValenceSum = 7;
        loose.maxValenceOppositeA = loose.maxValenceOppositeB = 9;
        std::vector<ulong32> all;
        // The seed varies start and stride: seed 3 lists every edge, seed 1 every second from edge
        // 1, seed 2 every third from edge 2. Lists therefore range from neighbouring candidates to
        // scattered ones.
        for (ulong32 e = seed % 3; e < m.en(); e += 1 + seed % 3) all.push_back(e);
        const ulong32 flips = loose.my_doEdgeFlip(m, all, 3);
        EXPECT_GT(flips, 0u) << seed;
        m.computeVE(true);
        EXPECT_EQ(adjacencyFault(m), "") << seed;
        EXPECT_TRUE(manifoldOriented(m)) << seed;
    }
}

TEST(EdgeFlip, FlippingFunctorReportsItsFlips)
{
    editMeshNode node = nodeOf(unionJack(6));
    flippingFunctor flipping;
    // Runs through the base reference, as a caller that knows only the common interface would.
    localOptimizationFunctor& base = flipping;
    ulong32 count = 0;
    EXPECT_TRUE(base.exec(node, count));
    EXPECT_GT(count, 0u);
    EXPECT_EQ(adjacencyFault(*node.getEditMesh()), "");
    EXPECT_TRUE(manifoldOriented(*node.getEditMesh()));
}

TEST(IsotropicRefinement, RemeshesTowardTheTargetLength)
{
    editMeshNode node = nodeOf(sphereMesh(8, 10, 2.0f));
    isotropicRefinementFunctor refine;
    refine(node, {}, 2, 0.3f, 0.3f, 1, false, true, false);
    const editMesh& m = *node.getEditMesh();
    double sum = 0;
    int n = 0;
    for (ulong32 e = 0; e < m.en(); ++e) {
        // Deleted edges keep their slot in the table and would distort the mean length.
        if (m.isEdgeDeleted(e)) continue;
        sum += (m.vPos(m.E2V(e, 0)) - m.vPos(m.E2V(e, 1))).length();
        ++n;
    }
    EXPECT_NEAR(sum / n, 0.3, 0.1);
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    EXPECT_EQ(borderEdges(m), 0);

    // A length that is not positive leaves the mesh as it was.
    const editMesh before = m;
    // Captures whatever the call prints, to keep it out of the test output.
    testing::internal::CaptureStdout();
    refine(node, {}, 1, 0.0f, 0.0f, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(node.getEditMesh()->sameContent(before));
}

TEST(IsotropicRefinement, ManifoldnessLogAndValencePass)
{
    exposedRefinement refine;
    editMeshNode node = nodeOf(unionJack(4));
    testing::internal::CaptureStdout();
    refine.logManifoldness(*node.getEditMesh(), false, 3, " lbl", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    refine.logManifoldness(*node.getEditMesh(), true, 3, " lbl", 1);
    const std::string line = testing::internal::GetCapturedStdout();
    const std::string tail = "exposedRefinement it 3 lbl stage 1isMeshManifold(1)\n";
    // Without this check a shorter line would make the unsigned subtraction below wrap around.
    ASSERT_GE(line.size(), tail.size());
    // Only the end of the line is compared, so anything printed before it is free to vary.
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);

    const int high = countValence(*node.getEditMesh(), 8);
    refine.optimizeVertexValence567(node, {});
    EXPECT_LT(countValence(*node.getEditMesh(), 8), high);
    EXPECT_EQ(adjacencyFault(*node.getEditMesh()), "");
}

TEST(EdgeFlip, FixtureArchStaysManifoldAndOriented)
{
    editMeshNode node = nodeOf(archMesh(4000));
    // Flips replace inner edges only, so the number of border edges must come out the same.
    const int border = borderEdges(*node.getEditMesh());
    edgeFlipOptimizeValence flip;
    flip.optimizeValenceLt5(node);
    flip.optimizeValence(node, {});
    const editMesh& m = *node.getEditMesh();
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    EXPECT_EQ(borderEdges(m), border);
}

TEST(IsotropicRefinement, ListedRegionAndProtectedEdgesAndAttributes)
{
    editMeshNode node = nodeOf(gridMesh(10, 10));
    const editMesh& g = *node.getEditMesh();
    std::vector<ulong32> region;
    for (ulong32 v = 0; v < g.vn(); ++v)
        if (g.vPos(v).x <= 3) region.push_back(v);
    // A row has 11 vertices, so a is 23 and b is 24.
    const ulong32 a = 2 * 11 + 1, b = 2 * 11 + 2; // (1,2)-(2,2), inside the region
    // Positions are kept because refinement may renumber vertices; the protected edge is later
    // looked up by its end points, in either direction.
    const point3f pa = g.vPos(a), pb = g.vPos(b);
    std::vector<std::array<float, 4>> attributes(g.vn());
    // The first component repeats x, so after refinement it shows whether attributes still follow
    // their vertices.
    for (ulong32 v = 0; v < g.vn(); ++v) attributes[v] = {g.vPos(v).x, 0, 0, 1};
    isotropicRefinementFunctor()(node, attributes, region, {{a, b}}, 1, 0.35f, 0.35f, 1, true, false, false);
    const editMesh& m = *node.getEditMesh();
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    ASSERT_EQ(attributes.size(), m.vn());
    bool protectedKept = false;
    for (ulong32 e = 0; e < m.en(); ++e) {
        const point3f p = m.vPos(m.E2V(e, 0)), q = m.vPos(m.E2V(e, 1));
        protectedKept = protectedKept || (p == pa && q == pb) || (p == pb && q == pa);
    }
    EXPECT_TRUE(protectedKept);
    int farMoved = 0, nearNew = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const point3f p = m.vPos(v);
        // The grid started on whole coordinates, so a vertex off them was created or moved by the
        // refinement.
        const bool onGrid = p.x == std::round(p.x) && p.y == std::round(p.y);
        // The region ends at x = 3; the strip from 3 to 5 is left out of both counts, and beyond
        // it nothing may change.
        farMoved += p.x > 5 && !onGrid;
        nearNew += p.x < 3 && !onGrid;
        EXPECT_NEAR(attributes[v][0], p.x, 0.5f);
    }
    EXPECT_EQ(farMoved, 0);
    EXPECT_GT(nearNew, 0);
}
