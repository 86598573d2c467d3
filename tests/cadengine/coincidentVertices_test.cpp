/*
 * Checks a search for vertices at exactly equal positions and a functor that pulls them apart.
 * Triangles that share a corner position at the origin supply a known set of duplicates. The
 * search writes a map from each duplicate to its representative, and the perturbation tests use
 * that map to tell which vertices had to move and which had to stay.
 */
#include "cadengine/coincidentVertices.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace surgery_test;
using namespace NUX::CADENGINE;

namespace {

// Map value of a vertex with no representative: it is unique, is the representative itself, or was
// left out of the search.
constexpr ulong32 none = 0xFFFFFFFFu;

// `count` separate triangles that all have their first corner at the origin.
editMeshNode triangles(int count)
{
    editMesh m;
    for (int i = 0; i < count; ++i) {
        // Triangle i owns vertices 3i to 3i + 2, so the shared corners are 0, 3, 6 and so on. The
        // height 0.2 * i keeps the outer corners of different triangles apart.
        const float a = float(i) * 2.0f;
        const ulong32 o = m.addVertex(point3f(0, 0, 0));
        const ulong32 b = m.addVertex(point3f(std::cos(a), std::sin(a), 0.2f * float(i)));
        const ulong32 c = m.addVertex(point3f(std::cos(a + 0.5f), std::sin(a + 0.5f), 0.2f * float(i)));
        m.addTriFace(o, b, c);
    }
    return nodeOf(m);
}

} // namespace

TEST(CoincidentVertices, DuplicatesNameOneRepresentative)
{
    editMeshNode two = triangles(2);
    std::vector<ulong32> map;
    EXPECT_EQ(detectCoincidentVerticesFunctor()(two, map), 1u);
    ASSERT_EQ(map.size(), 6u);
    // Either vertex may be the representative, but the other must name it: an entry never names a
    // vertex that is itself mapped.
    EXPECT_TRUE((map[0] == 3 && map[3] == none) || (map[3] == 0 && map[0] == none));

    editMeshNode three = triangles(3);
    EXPECT_EQ(detectCoincidentVerticesFunctor()(three, map), 2u);
    std::vector<ulong32> reps;
    for (ulong32 v : {0u, 3u, 6u})
        if (map[v] != none) reps.push_back(map[v]);
    ASSERT_EQ(reps.size(), 2u);
    EXPECT_EQ(reps[0], reps[1]);
    EXPECT_EQ(map[reps[0]], none);
}

TEST(CoincidentVertices, OnlyLiveVerticesWithEdgesAndExactEquality)
{
    editMeshNode node = triangles(2);
    editMesh& m = *node.getEditMesh();
    const ulong32 lone = m.addVertex(point3f(0, 0, 0));                              // no edge
    m.vPos(4) = point3f(std::nextafter(m.vPos(1).x, 2.0f), m.vPos(1).y, m.vPos(1).z); // one bit apart
    std::vector<ulong32> map;
    EXPECT_EQ(detectCoincidentVerticesFunctor()(node, map), 1u);
    EXPECT_EQ(map[lone], none);
    EXPECT_EQ(map[1], none);
    EXPECT_EQ(map[4], none);
    // Vertex 0 now shares the origin only with the vertex that has no edge, so no duplicate is
    // left.
    m.deleteVertex(3);
    EXPECT_EQ(detectCoincidentVerticesFunctor()(node, map), 0u);

    editMeshNode empty;
    // A mesh without vertices must leave the map as it was, neither cleared nor resized; the two
    // sevens show that.
    map.assign(2, 7);
    EXPECT_EQ(detectCoincidentVerticesFunctor()(empty, map), 0u);
    EXPECT_EQ(map, (std::vector<ulong32>{7, 7}));
}

TEST(CoincidentVertices, PerturbationMovesDuplicatesWithinRange)
{
    perturbateCoincidentVerticesFunctor move;
    EXPECT_FLOAT_EQ(move.maxPerturbation(), 2.5f * 0.005f);
    for (int count : {2, 3, 5}) {
        editMeshNode node = triangles(count);
        // The move works in place, so both the copy and the map have to be taken before it.
        const editMesh before = *node.getEditMesh();
        std::vector<ulong32> map;
        detectCoincidentVerticesFunctor()(node, map);
        // The result is 1 for one, two or four duplicates alike, so it is not the number of
        // vertices moved.
        EXPECT_EQ(move(node), 1u);
        const editMesh& m = *node.getEditMesh();
        for (ulong32 v = 0; v < m.vn(); ++v) {
            const float d = (m.vPos(v) - before.vPos(v)).length();
            if (map[v] == none) {
                EXPECT_EQ(d, 0.0f);
            } else {
                // The factors 0.999 and 1.001 leave room for float rounding in the measured
                // length.
                EXPECT_GE(d, 0.5f * move.amount * 0.999f);
                EXPECT_LE(d, move.maxPerturbation() * 1.001f);
            }
        }
        EXPECT_EQ(detectCoincidentVerticesFunctor()(node, map), 0u);
    }
    editMeshNode clean = nodeOf(gridMesh(3, 3));
    const editMesh before = *clean.getEditMesh();
    EXPECT_EQ(move(clean), 0u);
    EXPECT_TRUE(clean.getEditMesh()->sameContent(before));
}

TEST(CoincidentVertices, ZeroNormalMovesAlongAPositiveDirection)
{
    // A triangle collapsed to a point: zero normals, two duplicates.
    editMesh m;
    for (int i = 0; i < 3; ++i) m.addVertex(point3f(1, 1, 1));
    m.addTriFace(0, 1, 2);
    editMeshNode node = nodeOf(m);
    EXPECT_EQ(perturbateCoincidentVerticesFunctor()(node), 1u);
    int moved = 0;
    for (ulong32 v = 0; v < 3; ++v) {
        const point3f d = node.getEditMesh()->vPos(v) - point3f(1, 1, 1);
        if (d == point3f(0, 0, 0)) continue;
        ++moved;
        EXPECT_GT(d.x, 0);
        EXPECT_GT(d.y, 0);
        EXPECT_GT(d.z, 0);
    }
    // One of the three corners stays as the representative; which one is left open.
    EXPECT_EQ(moved, 2);
}

TEST(CoincidentVertices, SeparationIsRepeatableAcrossThreads)
{
    // Each thread gets its own mesh, so equal results mean the displacement does not depend on the
    // thread or on timing.
    editMeshNode a = triangles(4), b = triangles(4);
    std::thread ta([&] { perturbateCoincidentVerticesFunctor()(a); });
    std::thread tb([&] { perturbateCoincidentVerticesFunctor()(b); });
    ta.join();
    tb.join();
    EXPECT_TRUE(a.getEditMesh()->sameContent(*b.getEditMesh()));
}
