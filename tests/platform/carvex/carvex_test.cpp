/*
 * Builds meshes in code and checks mesh subtraction, the search for crossing triangles and the
 * exchange mesh types against known answers. The subtraction tests cut boxes whose remaining
 * volume can be worked out by hand and measure the result with volume and closedManifold; refused
 * operands are compared with sameMesh instead. The crossing tests give crossingTriangles a sheet,
 * cones, an octahedron or a sphere and look at the indices it returns; a stray triangle is added
 * last, so its index is known.
 */
#include "platform/carvex/carvex.h"

#include "platform/carvex/dataExchange.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

using dataExchange::editMeshNode;
using NUX::MESH::EDITING::MODIFIER::Carvex_impl;
using NUX::MESH::EDITING::MODIFIER::carvexStatus;

// Axis-aligned box as six quads (outward), or inward when flipped.
editMeshNode box(std::array<float, 3> lo, std::array<float, 3> hi, bool inward = false)
{
    editMeshNode m;
    // Bits 0, 1 and 2 of i pick the high x, y and z, so corner 5 (binary 101) is high x, low y,
    // high z. The quads below rely on this numbering.
    for (int i = 0; i < 8; ++i)
        m.m.addVertex((i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]);
    unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (auto& f : q) {
        // Reverses the winding but keeps the first corner: {0, 2, 3, 1} becomes {0, 1, 3, 2}.
        if (inward) std::swap(f[1], f[3]);
        m.m.addFace(f, 4, false);
    }
    return m;
}

// Sums signed tetrahedra from the origin, each face split as a fan from its corner 0. The sum is
// the enclosed volume only for a closed mesh; inward faces make it negative, and no faces give 0.
double volume(const editMeshNode& m)
{
    double v = 0;
    for (unsigned f = 0; f < m.fn(); ++f) {
        const auto& a = m.vPos(m.fV(f, 0));
        for (unsigned k = 1; k + 1 < m.f2vNum(f); ++k) {
            const auto& b = m.vPos(m.fV(f, k));
            const auto& c = m.vPos(m.fV(f, k + 1));
            v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                  double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6.0;
        }
    }
    return v;
}

// Closed 2-manifold: every directed edge appears once and its reverse once.
bool closedManifold(const editMeshNode& m)
{
    std::map<std::pair<unsigned, unsigned>, int> directed;
    for (unsigned f = 0; f < m.fn(); ++f)
        for (unsigned k = 0; k < m.f2vNum(f); ++k) {
            unsigned a = m.fV(f, k), b = m.fV(f, (k + 1) % m.f2vNum(f));
            if (a >= m.vn() || b >= m.vn() || a == b) return false;
            // A second face running the same way along an edge means a surplus face or neighbours
            // with opposed windings.
            if (++directed[{a, b}] > 1) return false;
        }
    for (const auto& [e, n] : directed)
        if (!directed.count({e.second, e.first})) return false;
    // An empty mesh has no unmatched edge and would otherwise pass.
    return m.fn() > 0;
}

// Exact and in storage order: the same shape with renumbered vertices, or a face started at
// another corner, counts as different.
bool sameMesh(const editMeshNode& a, const editMeshNode& b)
{
    if (a.vn() != b.vn() || a.fn() != b.fn() || a.fvn() != b.fvn()) return false;
    for (unsigned i = 0; i < a.vn(); ++i)
        if (a.vPos(i).x != b.vPos(i).x || a.vPos(i).y != b.vPos(i).y || a.vPos(i).z != b.vPos(i).z) return false;
    for (unsigned f = 0; f < a.fn(); ++f) {
        if (a.f2vNum(f) != b.f2vNum(f)) return false;
        for (unsigned k = 0; k < a.f2vNum(f); ++k)
            if (a.fV(f, k) != b.fV(f, k)) return false;
    }
    return true;
}

TEST(carvex, boxMinusBoxHasTheExactVolumeAndIsClosed)
{
    struct cutCase {
        const char* name;
        editMeshNode second;
        double expected;
    };
    // The corner cut removes 5 x 5 x 5 = 125, and the inward box must remove the same. The pocket
    // removes 4 x 4 x 10 = 160, as its ends at z = -1 and 11 stick out. The shared-face cutter
    // lies flush with five sides of the first box.
    std::vector<cutCase> cases = {
        {"corner", box({5, 5, 5}, {15, 15, 15}), 1000.0 - 125.0},
        {"disjoint", box({20, 20, 20}, {21, 21, 21}), 1000.0},
        {"inward second", box({5, 5, 5}, {15, 15, 15}, true), 875.0},
        {"shared face", box({0, 0, 5}, {10, 10, 10}), 500.0},
        {"pocket through both walls", box({3, 3, -1}, {7, 7, 11}), 1000.0 - 160.0},
    };
    const editMeshNode first = box({0, 0, 0}, {10, 10, 10});
    for (auto& c : cases) {
        editMeshNode out;
        carvexStatus status;
        EXPECT_TRUE(Carvex_impl<editMeshNode>().diff(first, c.second, out, status)) << c.name;
        EXPECT_EQ(status, carvexStatus::done) << c.name;
        EXPECT_TRUE(closedManifold(out)) << c.name;
        EXPECT_NEAR(volume(out), c.expected, 1e-3) << c.name;
    }
}

TEST(carvex, fiveChainedDifferencesStayClosed)
{
    editMeshNode part = box({0, 0, 0}, {10, 10, 4});
    double expected = 400;
    for (int i = 0; i < 5; ++i) {
        // Slanted notches that cross the previous ones, so new cuts meet old
        // intersection vertices.
        editMeshNode cutter = box({-1.f + 2.1f * i, 1.3f + 0.37f * i, 2.0f + 0.11f * i},
                                  {0.7f + 2.1f * i, 12.f, 5.f});
        editMeshNode out;
        // ASSERT rather than EXPECT, because out is the next round's operand and a bad one would
        // make later rounds meaningless.
        ASSERT_TRUE(Carvex_impl<editMeshNode>().diff(part, cutter, out)) << i;
        ASSERT_TRUE(closedManifold(out)) << i;
        // Every cutter must remove something: the first overlaps the part in 0.7 x 8.7 x 2, about
        // 12.2 of the 400.
        EXPECT_LT(volume(out), expected) << i;
        expected = volume(out);
        part = out;
    }
    // The five notches take about 104 together, leaving near 296; the bound catches a cut that
    // swallows far more.
    EXPECT_GT(expected, 200);
}

TEST(carvex, refusedOperandLeavesFirstAndReportsIt)
{
    const editMeshNode first = box({0, 0, 0}, {10, 10, 10});
    editMeshNode open = box({5, 5, 5}, {15, 15, 15});
    editMeshNode openCopy;
    // Drop the last face: open box.
    for (unsigned i = 0; i < open.vn(); ++i) openCopy.m.addVertex(open.vPos(i).x, open.vPos(i).y, open.vPos(i).z);
    for (unsigned f = 0; f + 1 < open.fn(); ++f) {
        unsigned c[4] = {open.fV(f, 0), open.fV(f, 1), open.fV(f, 2), open.fV(f, 3)};
        openCopy.m.addFace(c, 4, false);
    }
    // Two boxes crossing each other in one mesh: self-intersecting.
    editMeshNode crossing = box({4, 4, 4}, {12, 6, 6});
    editMeshNode other = box({5, 3, 3}, {7, 13, 7});
    for (unsigned i = 0; i < other.vn(); ++i) crossing.m.addVertex(other.vPos(i).x, other.vPos(i).y, other.vPos(i).z);
    for (unsigned f = 0; f < other.fn(); ++f) {
        unsigned c[4];
        // box adds 8 vertices, so the second box's corner 0 is vertex 8 here; unshifted, its faces
        // would reuse the first box's corners.
        for (unsigned k = 0; k < 4; ++k) c[k] = other.fV(f, k) + 8;
        crossing.m.addFace(c, 4, false);
    }
    struct refusal {
        const char* name;
        const editMeshNode* a;
        const editMeshNode* b;
        carvexStatus expected;
    };
    const refusal cases[] = {
        {"open second", &first, &openCopy, carvexStatus::secondRefused},
        {"open first", &openCopy, &first, carvexStatus::firstRefused},
        {"self-intersecting second", &first, &crossing, carvexStatus::secondRefused},
    };
    for (const auto& c : cases) {
        // The far-off box and the done status are deliberately wrong answers, so diff must
        // overwrite both.
        editMeshNode out = box({100, 100, 100}, {101, 101, 101});
        carvexStatus status = carvexStatus::done;
        EXPECT_FALSE(Carvex_impl<editMeshNode>().diff(*c.a, *c.b, out, status)) << c.name;
        EXPECT_EQ(status, c.expected) << c.name;
        // On refusal the result is the first operand, even when that operand is the one refused.
        EXPECT_TRUE(sameMesh(out, *c.a)) << c.name;
    }
}

TEST(carvex, emptyOperands)
{
    const editMeshNode first = box({0, 0, 0}, {1, 1, 1});
    editMeshNode out;
    EXPECT_TRUE(Carvex_impl<editMeshNode>().diff(first, editMeshNode(), out));
    EXPECT_NEAR(volume(out), 1.0, 1e-6);
    // out still holds the previous cube, so the zero count below also shows that old content is
    // cleared.
    EXPECT_TRUE(Carvex_impl<editMeshNode>().diff(editMeshNode(), first, out));
    EXPECT_EQ(out.fn(), 0u);
}

TEST(carvex, severalThreadsAtOnce)
{
    // Sized before the threads start and not resized, so each thread writes its own element
    // without a lock; the values are read only after the joins.
    std::vector<double> volumes(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &volumes] {
            editMeshNode out;
            // The cutter overshoots the box in y and z and so removes a full 10 x 10 x s slab: for
            // t = 2, s is 3 and 700 is left.
            float s = 1.0f + float(t);
            Carvex_impl<editMeshNode>().diff(box({0, 0, 0}, {10, 10, 10}), box({-1, -1, -1}, {s, 11, 11}), out);
            volumes[t] = volume(out);
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_NEAR(volumes[t], 1000.0 - 100.0 * (1 + t), 1e-3) << t;
}

// A flat sheet of n x n unit squares in z = 0, two triangles each, and one
// stray triangle given by its corners.
struct sheetWithStray {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<unsigned, 3>> triangles;
    // Index of the stray triangle and also the number of sheet triangles, 2 * n * n: 128 for n =
    // 8.
    unsigned stray = 0;

    sheetWithStray(unsigned n, const std::array<std::array<float, 3>, 3>& corners)
    {
        for (unsigned j = 0; j <= n; ++j)
            for (unsigned i = 0; i <= n; ++i) points.push_back({float(i), float(j), 0});
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i) {
                // A row holds n + 1 points. For n = 8, i = 2, j = 1 the corners are a = 11, b =
                // 12, c = 20, d = 21.
                const unsigned a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                triangles.push_back({a, b, d});
                triangles.push_back({a, d, c});
            }
        stray = unsigned(triangles.size());
        // The stray gets its own points even where a corner coincides with a grid point, so it
        // meets the sheet by position and not by index.
        const unsigned first = unsigned(points.size());
        for (const auto& c : corners) points.push_back(c);
        triangles.push_back({first, first + 1, first + 2});
    }
};

TEST(carvex, crossingTrianglesAreFoundExactlyOnSmallAndLargeMeshes)
{
    using NUX::MESH::EDITING::MODIFIER::crossingTriangles;
    struct row {
        const char* what;
        unsigned n;
        std::array<std::array<float, 3>, 3> stray;
        // Also true for mere contact, for overlap within the plane and for a triangle whose
        // corners lie on one line. The row just above the sheet clears it by only 1e-6 and must
        // stay false.
        bool crosses;
    };
    // 160 x 160 squares are tested in slabs; x = 120 lies on a slab border
    // (of four or eight slabs).
    const row rows[] = {
        {"piercing", 8, {{{2.5f, 2.5f, -1}, {3.5f, 2.5f, 1}, {2.5f, 3.5f, 1}}}, true},
        {"touching at a corner it does not share", 8, {{{3, 3, 0}, {3, 4, 1}, {4, 3, 1}}}, true},
        {"lying in the sheet", 8, {{{1.2f, 1.2f, 0}, {1.6f, 1.2f, 0}, {1.2f, 1.6f, 0}}}, true},
        {"above it", 8, {{{2, 2, 1e-6f}, {3, 2, 1}, {2, 3, 1}}}, false},
        {"without area", 8, {{{2, 2, 1}, {3, 3, 1}, {4, 4, 1}}}, true},
        {"piercing a large sheet", 160, {{{150.5f, 7.5f, -1}, {151.5f, 7.5f, 1}, {150.5f, 8.5f, 1}}}, true},
        {"piercing a large sheet at a slab border", 160, {{{119.5f, 40.5f, -1}, {120.5f, 40.5f, 1}, {119.5f, 41.5f, 1}}}, true},
        {"above a large sheet", 160, {{{119.5f, 40.5f, 0.5f}, {120.5f, 40.5f, 1}, {119.5f, 41.5f, 1}}}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const sheetWithStray m(r.n, r.stray);
        const auto found = crossingTriangles(m.points, m.triangles);
        if (!r.crosses) {
            EXPECT_TRUE(found.empty()) << found.size();
            continue;
        }
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.back(), m.stray);
        // The sheet's triangles it meets lie under it.
        for (unsigned t : found)
            for (unsigned v : m.triangles[t])
                for (int k = 0; k < 2; ++k) EXPECT_NEAR(m.points[v][k], r.stray[0][k], 2.0f) << t;
        // Tested among the sheet alone, nothing crosses.
        std::vector<unsigned> sheet(m.stray);
        for (unsigned i = 0; i < m.stray; ++i) sheet[i] = i;
        EXPECT_TRUE(crossingTriangles(m.points, m.triangles, &sheet).empty());
    }
}

// Triangles that share a corner but no fan round it touch there as
// strangers; sound fans and a face turned the other way cross nothing.
TEST(carvex, crossingTrianglesSeeCornersSharedByTwoFansAsTouching)
{
    using NUX::MESH::EDITING::MODIFIER::crossingTriangles;
    using pts = std::vector<std::array<float, 3>>;
    using tris = std::vector<std::array<unsigned, 3>>;
    // Apex 0, a cone of three faces above it (corners 1-3) and one below
    // (corners 4-6); an octahedron of corners 1-6 round the origin.
    const pts cones = {{0, 0, 0}, {1, 0, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, 0, -1}, {-1, 1, -1}, {-1, -1, -1}};
    const pts octahedron = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    struct row {
        const char* what;
        pts points;
        tris triangles;
        // Counts triangles, not pairs: with two closed cones on one apex all six faces are
        // returned, since each touches the other cone there.
        std::size_t crossing;
    };
    const row rows[] = {
        {"two faces meeting at one corner", cones, {{0, 1, 2}, {0, 5, 4}}, 2},
        {"an open fan and a lone face at its corner", cones, {{0, 1, 2}, {0, 2, 3}, {0, 5, 4}}, 3},
        {"two closed cones on one apex", cones, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {0, 5, 4}, {0, 6, 5}, {0, 4, 6}}, 6},
        {"one closed cone", cones, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}}, 0},
        {"a closed octahedron", octahedron,
         {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}}, 0},
        {"a face turned against its neighbour", octahedron, {{0, 2, 4}, {1, 2, 4}}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(crossingTriangles(r.points, r.triangles).size(), r.crossing);
    }
}

// A sphere of radius 10 round the origin, `rings` bands of `segments` faces
// between two poles, facing out.
struct sphereMesh {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<unsigned, 3>> triangles;

    // Needs at least two rings, or at(rings - 1) would name no ring. Gives 2 * segments * (rings -
    // 1) triangles: 51,200 for 161 rings and 160 segments.
    sphereMesh(unsigned rings, unsigned segments)
    {
        points.push_back({0, 0, 10});
        for (unsigned r = 1; r < rings; ++r)
            for (unsigned s = 0; s < segments; ++s) {
                const double t = M_PI * r / rings, a = 2 * M_PI * s / segments + 0.37 * r;
                points.push_back({float(10 * std::sin(t) * std::cos(a)), float(10 * std::sin(t) * std::sin(a)),
                                  float(10 * std::cos(t))});
            }
        points.push_back({0, 0, -10});
        const unsigned south = unsigned(points.size() - 1);
        // Ring r starts at point 1 + (r - 1) * segments, after the north pole. The remainder
        // closes the ring: with 160 segments, at(1, 160) is point 1 again.
        auto at = [&](unsigned r, unsigned s) { return 1 + (r - 1) * segments + s % segments; };
        for (unsigned s = 0; s < segments; ++s) triangles.push_back({0, at(1, s), at(1, s + 1)});
        for (unsigned r = 1; r + 1 < rings; ++r)
            for (unsigned s = 0; s < segments; ++s) {
                triangles.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
                triangles.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
            }
        // The corners run opposite to the north cap's, which keeps these faces pointing out.
        for (unsigned s = 0; s < segments; ++s) triangles.push_back({south, at(rings - 1, s + 1), at(rings - 1, s)});
    }
};

// Judged among part of the triangles (a large mesh's slabs, the faces near a
// change), triangles round a corner whose fan the part cuts apart still meet
// only there as neighbours: a sound sphere crosses nothing however it is
// split, while a face piercing it is found.
TEST(carvex, crossingTrianglesSeeNoCrossingWhereAPartCutsACornersFanApart)
{
    using NUX::MESH::EDITING::MODIFIER::crossingTriangles;
    sphereMesh sphere(161, 160);
    ASSERT_GE(sphere.triangles.size(), 50000u);
    const unsigned n = unsigned(sphere.triangles.size());
    std::vector<unsigned> all(n), twoOfThree, scattered;
    for (unsigned i = 0; i < n; ++i) {
        all[i] = i;
        if (i % 3 != 0) twoOfThree.push_back(i);
        // The unsigned product wraps, which scatters the picks: 0 is taken, 1 is not (2654435761 %
        // 7 = 5). About three sevenths are kept, some 21,900, which must cover the 20,000 copied
        // below.
        if ((i * 2654435761u) % 7 < 3) scattered.push_back(i);
    }
    // Just above and below the size tested in slabs: the same parts.
    std::vector<unsigned> some(scattered.begin(), scattered.begin() + 20000),
        few(scattered.begin(), scattered.begin() + 10000);
    // A null list means every triangle, so the first two entries ask the same question in two
    // ways.
    const std::pair<const char*, const std::vector<unsigned>*> parts[] = {
        {"the whole sphere", nullptr},     {"every face listed", &all}, {"two faces of three", &twoOfThree},
        {"a scattered three of seven", &scattered}, {"20,000 of them", &some}, {"10,000 of them", &few}};
    for (const auto& [what, among] : parts) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(crossingTriangles(sphere.points, sphere.triangles, among).empty());
    }
    // A face through the sphere's wall near a slab border (x = 0) crosses
    // the faces it pierces, also judged among a part that holds them.
    const unsigned first = unsigned(sphere.points.size());
    // One corner lies inside the sphere and two outside, so the triangle passes through the wall
    // close to the pole.
    sphere.points.push_back({0.2f, 0.3f, 9.0f});
    sphere.points.push_back({0.1f, -0.3f, 11.0f});
    sphere.points.push_back({-0.3f, 0.1f, 11.0f});
    sphere.triangles.push_back({first, first + 1, first + 2});
    std::vector<unsigned> withStray = twoOfThree;
    // twoOfThree left out the multiples of 3, so stepping by 3 completes the cap without listing a
    // face twice.
    for (unsigned i = 0; i < n; i += 3)
        if (sphere.points[sphere.triangles[i][0]][2] > 9.5f) withStray.push_back(i); // the cap round the pole
    withStray.push_back(n);
    const std::vector<unsigned>* strayParts[] = {nullptr, &withStray};
    for (const std::vector<unsigned>* among : strayParts) {
        const auto found = crossingTriangles(sphere.points, sphere.triangles, among);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.back(), n);
        // Sphere faces reported with the stray must belong to the cap it passes through.
        for (unsigned t : found)
            if (t != n)
                for (unsigned v : sphere.triangles[t]) EXPECT_GT(sphere.points[v][2], 9.5f) << t;
    }
}

TEST(dataExchange, exchangeMeshesKeepTheirListsAcrossCopies)
{
    dataExchange::triMesh t;
    // Only two corners are given and t has no vertices: the third reads as 0, the face still
    // counts three corners, and checkMeshState returns 0.
    unsigned two[2] = {4, 5};
    t.addFace(two, 2, false);
    EXPECT_EQ(t.fV(0, 2), 0u);
    EXPECT_EQ(t.fvn(), 3u);
    EXPECT_EQ(t.checkMeshState(), 0);

    // On the heap so that the original can be destroyed before the copy is read; lists borrowed
    // from it would be gone by then.
    auto* a = new editMeshNode(box({0, 0, 0}, {1, 1, 1}));
    editMeshNode copy(*a);
    delete a;
    EXPECT_EQ(copy.vn(), 8u);
    EXPECT_EQ(copy.fn(), 6u);
    EXPECT_EQ(copy.fV(5, 3), 5u);
    EXPECT_FALSE(copy.m.isFaceDeleted(0));
    // The copy must also be able to grow after the original is gone.
    copy.m.addVertex(1, 2, 3);
    EXPECT_EQ(copy.vn(), 9u);
}

} // namespace
