/*
 * Checks trees over the faces and the vertices of a mesh against brute force. A soup supplies
 * random triangles, a tree is built over wraps of its data, and the ids from a query are compared
 * as a set with those accepted by testing one element at a time; ray and nearest queries are also
 * checked for order or distance. Small hand-made meshes cover projection with a face behind the
 * eye, empty input, a corner index out of range and rays that can hit nothing. Each test calls
 * build before its first query.
 */
#include "engine_types/math/aabbtreeElemWrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace {

using namespace NUX::MATH;
using namespace NUX::MATH::SPATIAL;
using ids = std::vector<std::uint32_t>;

// A soup of small random triangles in a 20-unit cube, some sharing corners.
struct soup {
    std::vector<point3<float>> pos;
    std::vector<std::uint32_t> tri;
    // Holds plain pointers into pos and tri, so it is valid only while neither vector is resized,
    // and a copied soup would still point into the vectors of the first.
    triMeshData data;

    explicit soup(unsigned seed, unsigned triangles)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-10, 10), s(-1, 1);
        for (unsigned t = 0; t < triangles; ++t) {
            // C++ does not fix the order in which these arguments are evaluated, so coordinates
            // can differ between compilers; the tests compare with brute force over the same soup
            // and not with stored results.
            const point3<float> c(u(rng), u(rng), u(rng));
            const auto base = std::uint32_t(pos.size());
            for (int k = 0; k < 3; ++k)
                pos.push_back(c + point3<float>(s(rng), s(rng), s(rng)));
            // Every fifth triangle reuses a corner of the one before.
            tri.insert(tri.end(), {t % 5 == 4 ? base - 1 : base, base + 1, base + 2});
        }
        // Set after the loop, since push_back can move the arrays while they grow.
        data = {pos.data(), std::uint32_t(pos.size()), tri.data(), std::uint32_t(tri.size() / 3)};
    }
};

std::set<std::uint32_t> asSet(const ids& v)
{
    // A set drops repeats silently, so a smaller size than the list's is the sign that a query
    // returned some element twice.
    std::set<std::uint32_t> s(v.begin(), v.end());
    EXPECT_EQ(s.size(), v.size()) << "an element came back twice";
    return s;
}

// Runs the query once, asks brute about each id from 0 to count - 1, and compares the two as sets,
// so the order of the results does not matter here. query must fill the list it is given; brute
// takes one id and returns whether it belongs.
template <typename Tree, typename Brute, typename Query>
void expectSame(const Tree& tree, std::uint32_t count, Brute&& brute, Query&& query)
{
    ids got;
    query(got);
    std::set<std::uint32_t> want;
    for (std::uint32_t e = 0; e < count; ++e)
        if (brute(e))
            want.insert(e);
    EXPECT_EQ(asSet(got), want);
    (void)tree;
}

// The parameter is passed to build and also seeds the soup and the query positions, so each value
// runs on a different mesh.
class faceTreeTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(faceTreeTest, queriesEqualBruteForce)
{
    soup m(GetParam(), 400);
    aabbtreeTriMeshFaceWrap<float> tree{triMeshVertWrap(&m.data), triMeshFaceWrap(&m.data)};
    tree.build(GetParam());
    // A wrap of its own over the same data lets the brute-force side reach the corners without
    // going through the tree.
    const triMeshFaceWrap w(&m.data);
    const std::uint32_t nf = m.data.triangleCount;
    EXPECT_EQ(tree.getNumElements(), nf);

    // Leaves partition the elements.
    std::vector<int> seen(nf, 0);
    for (std::uint32_t l = 0; l < tree.getNumLeaves(); ++l) {
        ids e;
        tree.getLeafElements(l, e);
        EXPECT_EQ(e.size(), tree.getNumLeafElements(l));
        for (auto f : e) {
            ++seen[f];
            for (std::uint32_t i = 0; i < 3; ++i)
                EXPECT_TRUE(tree.getLeafBBox(l).contains(w.corner(f, i)));
        }
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int c) { return c == 1; }));
    // One past the last leaf: the answer is the all-ones id and not some element.
    EXPECT_EQ(tree.getLeafElement(tree.getNumLeaves(), 0), 0xFFFFFFFFu);

    std::mt19937 rng(GetParam() + 100);
    // The soup reaches at most 11 from the origin on each axis, so a range of 12 also places some
    // query centres outside it.
    std::uniform_real_distribution<float> u(-12, 12);
    for (int q = 0; q < 20; ++q) {
        const point3<float> c(u(rng), u(rng), u(rng));
        const float r = 2.5f;
        expectSame(
            tree, nf,
            [&](std::uint32_t f) { return faceSphereIntersectionFunctor<triMeshFaceWrap>::test(w, f, c, r); },
            [&](ids& v) { tree.getElementsInSphere(c, r, v); });
        EXPECT_EQ(tree.getNumElementsInSphere(sphere3<float>(c, r)), tree.getNumElementsInSphere(c, r));

        const axisAlignedBox3<float> box(c - point3<float>(2, 3, 1), c + point3<float>(2, 1, 3));
        expectSame(
            tree, nf,
            [&](std::uint32_t f) { return faceBoxIntersectionFunctor<triMeshFaceWrap>::test(w, f, box); },
            [&](ids& v) { tree.getElementsInBox(box, v); });

        point3<float> n(u(rng), u(rng), u(rng));
        n.normalize();
        const plane3<float> plane = plane3<float>::fromPointNormal(c, n);
        expectSame(
            tree, nf,
            [&](std::uint32_t f) {
                return facePlaneIntersectionFunctor<triMeshFaceWrap>::test(w, f, plane, 0.1f);
            },
            [&](ids& v) { tree.getElementsIntersectedFromPlane(plane, 0.1f, v); });

        // The query takes no matrix, so it is compared with the rectangle test under the identity,
        // where x and y are used as they stand.
        const point2<float> lo(c.x - 3, c.y - 2), hi(c.x + 1, c.y + 2);
        expectSame(
            tree, nf,
            [&](std::uint32_t f) {
                return faceRectIntersectionFunctor<triMeshFaceWrap>::test(w, f, matrix4<float>(true), lo, hi);
            },
            [&](ids& v) { tree.getElementsInBox2D(lo, hi, v); });
        const point2<float> cc(c.x, c.y);
        expectSame(
            tree, nf,
            [&](std::uint32_t f) {
                return faceCircleIntersectionFunctor<triMeshFaceWrap>::test(w, f, matrix4<float>(true), cc,
                                                                            2.0f);
            },
            [&](ids& v) { tree.getElementsInCircle(matrix4<float>(true), cc, 2.0f, v); });

        // Rays from outside towards the cloud: hits nearest first.
        const point3<float> o(u(rng), u(rng), -30.0f), d = (c - o);
        ids hits;
        std::vector<float> t;
        tree.getElementsIntersectedFromRay(o, d, hits, t);
        // The ray query has already run, because its distances are needed too; the lambda only
        // hands its ids over for the comparison.
        expectSame(
            tree, nf,
            [&](std::uint32_t f) {
                float tf = 0;
                return faceRayIntersectionFunctor<triMeshFaceWrap>::test(w, f, o, d, tf);
            },
            [&](ids& v) { v = hits; });
        // Has to be checked before the thick query below, which reuses t for its own distances.
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
        ids thick;
        tree.getElementsIntersectedFromRayWithTickness(o, d, 0.5f, thick, t);
        const auto thin = asSet(hits), wide = asSet(thick);
        // Widening the ray may add faces but must not lose one that the thin ray hits.
        // std::includes needs sorted ranges, which a set gives.
        EXPECT_TRUE(std::includes(wide.begin(), wide.end(), thin.begin(), thin.end()));
        for (std::uint32_t f = 0; f < nf; ++f) {
            float s = 0;
            // Far end beyond the cloud: the segment stands for the ray.
            const bool near =
                faceCapsuleIntersectionFunctor<triMeshFaceWrap>::test(w, f, o, o + d * 10.0f, 0.5f, s);
            EXPECT_EQ(near, wide.count(f) == 1) << "face " << f;
        }

        // Nearest faces equal the brute-force order.
        std::vector<std::pair<float, std::uint32_t>> all;
        for (std::uint32_t f = 0; f < nf; ++f) {
            point3<float> qp(0, 0, 0);
            // closest returns the squared distance, so the root is taken to compare with the
            // tree's distances.
            all.emplace_back(std::sqrt(faceMinDistanceFunctor<triMeshFaceWrap>::closest(w, f, c, qp)), f);
        }
        std::sort(all.begin(), all.end());
        ids near;
        std::vector<float> dist;
        tree.getNClosestPoints(c, 6, near, dist);
        ASSERT_EQ(near.size(), 6u);
        // Only distances are compared, not ids: faces that share a corner can be equally near, and
        // either may come first.
        for (size_t k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(dist[k], all[k].first);
        point3<float> closest(0, 0, 0);
        std::uint32_t f = 0;
        float d0 = 0;
        ASSERT_TRUE(tree.getClosestPoint(c, closest, f, d0));
        EXPECT_FLOAT_EQ(d0, all[0].first);
        EXPECT_NEAR((closest - c).length(), d0, 1e-4f);
    }
}
INSTANTIATE_TEST_SUITE_P(leafSizes, faceTreeTest, ::testing::Values(0u, 1u, 4u, 30u));

TEST(vertTree, queriesEqualBruteForce)
{
    soup m(7, 300);
    aabbtreeTriMeshVertWrap<float> tree{triMeshVertWrap(&m.data), triMeshFaceWrap(&m.data)};
    tree.build(8);
    // Counts all 900 vertices, including those that no triangle uses, so the tree is expected to
    // find these too.
    const std::uint32_t nv = m.data.vertexCount;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-10, 10);
    for (int q = 0; q < 20; ++q) {
        const point3<float> c(u(rng), u(rng), u(rng));
        expectSame(
            tree, nv, [&](std::uint32_t v) { return (m.pos[v] - c).length() <= 3.0f; },
            [&](ids& v) { tree.getElementsInSphere(c, 3.0f, v); });
        const axisAlignedBox3<float> box(c - point3<float>(3, 3, 3), c + point3<float>(1, 2, 3));
        expectSame(
            tree, nv, [&](std::uint32_t v) { return box.contains(m.pos[v]); },
            [&](ids& v) { tree.getElementsInBox(box, v); });
        // A thick ray along z through c.
        const point3<float> o(c.x, c.y, -20), d(0, 0, 2);
        ids hits;
        std::vector<float> t;
        tree.getElementsIntersectedFromRayWithTickness(o, d, 1.5f, hits, t);
        // Every vertex has z of -11 or more and so lies ahead of the origin at -20; the distance
        // from the axis in x and y decides alone.
        expectSame(
            tree, nv,
            [&](std::uint32_t v) {
                const float dx = m.pos[v].x - c.x, dy = m.pos[v].y - c.y;
                return dx * dx + dy * dy <= 1.5f * 1.5f;
            },
            [&](ids& v) { v = hits; });
        for (size_t k = 0; k < hits.size(); ++k)
            EXPECT_NEAR(o.z + t[k] * d.z, m.pos[hits[k]].z, 1e-3f);

        std::uint32_t best = 0;
        float dist = 0;
        point3<float> at(0, 0, 0);
        ASSERT_TRUE(tree.getClosestPoint(c, at, best, dist));
        // No vertex may be nearer than the one returned; the small allowance covers rounding in
        // the two distance computations.
        for (std::uint32_t v = 0; v < nv; ++v)
            EXPECT_LE(dist, (m.pos[v] - c).length() + 1e-5f);
        EXPECT_EQ(at, m.pos[best]);
    }
    // A plain ray picks a vertex it passes through.
    const point3<float> target = m.pos[17];
    ids hits;
    std::vector<float> t;
    // Starts 5 below the vertex and runs along z, so x and y match it exactly. Other vertices may
    // be hit as well, so only the presence of 17 is checked.
    tree.getElementsIntersectedFromRay(target - point3<float>(0, 0, 5), point3<float>(0, 0, 1), hits, t);
    ASSERT_FALSE(hits.empty());
    EXPECT_TRUE(std::find(hits.begin(), hits.end(), 17u) != hits.end());
}

TEST(faceTree, projectedQueriesLeaveOutWhatIsBehindTheEye)
{
    // Two triangles facing the eye at z = -5 and one behind it at z = +5; a
    // perspective matrix looking down -z (row-vector convention, w = -z).
    std::vector<point3<float>> pos{{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}, {2, 2, -5}, {3, 2, -5},
                                   {2, 3, -5},   {-1, -1, 5}, {1, -1, 5}, {0, 1, 5}};
    std::vector<std::uint32_t> tri{0, 1, 2, 3, 4, 5, 6, 7, 8};
    triMeshData data{pos.data(), 9, tri.data(), 3};
    aabbtreeTriMeshFaceWrap<float> tree{triMeshVertWrap(&data), triMeshFaceWrap(&data)};
    tree.build(1);
    matrix4<float> proj(false);
    proj(0, 0) = 1;
    proj(1, 1) = 1;
    proj(2, 2) = -1;
    proj(2, 3) = -1; // w = -z
    ids got;
    // At z = -5 w is 5, so triangle 0 projects to (-0.2, -0.2), (0.2, -0.2) and (0, 0.2), around
    // this rectangle. Triangle 2 has w = -5; dividing by it regardless would mirror its image onto
    // the same place and return it too.
    tree.getElementsInRect(proj, {-0.1f, -0.1f}, {0.1f, 0.1f}, got);
    EXPECT_EQ(got, ids{0});
    // Triangle 1 projects to (0.4, 0.4), (0.6, 0.4) and (0.4, 0.6), and the circle's centre is the
    // middle of its long edge.
    tree.getElementsInCircle(proj, {0.5f, 0.5f}, 0.05f, got);
    EXPECT_EQ(got, ids{1}); // (0.5, 0.5) lies on the edge of triangle 1's image
    EXPECT_EQ(tree.getNumElementsInRect(proj, {-10, -10}, {10, 10}), 2u);
    EXPECT_GE(tree.getNumLeavesInRect(proj, {-10, -10}, {10, 10}), 2u);
}

TEST(faceTree, emptyAndDegenerateInputs)
{
    triMeshData none;
    aabbtreeTriMeshFaceWrap<float> tree{triMeshVertWrap(&none), triMeshFaceWrap(&none)};
    tree.build(4);
    EXPECT_EQ(tree.getNumLeaves(), 0u);
    // Filled beforehand, so the check shows that a query with no result clears both lists and does
    // not leave old entries in them.
    ids v{5};
    std::vector<float> d{1};
    tree.getNClosestPoints({0, 0, 0}, 3, v, d);
    EXPECT_TRUE(v.empty() && d.empty());
    point3<float> c(0, 0, 0);
    // An id that must still be 9 after the call: a failed search does not write to it.
    std::uint32_t e = 9;
    float dist = 0;
    EXPECT_FALSE(tree.getClosestPoint({0, 0, 0}, c, e, dist));
    EXPECT_EQ(e, 9u);
    tree.getElementsIntersectedFromRay({0, 0, 0}, {0, 0, 0}, v, d);
    EXPECT_TRUE(v.empty());

    // A triangle whose corner is out of range is not indexed.
    std::vector<point3<float>> pos{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three vertices exist, so index 7 in the second triangle points past the array. The first
    // triangle is good and must stay.
    std::vector<std::uint32_t> tri{0, 1, 2, 0, 1, 7};
    triMeshData bad{pos.data(), 3, tri.data(), 2};
    aabbtreeTriMeshFaceWrap<float> t2{triMeshVertWrap(&bad), triMeshFaceWrap(&bad)};
    t2.build(1);
    EXPECT_EQ(t2.getNumElements(), 1u);
    EXPECT_EQ(t2.getNumElementsInSphere({0, 0, 0}, 100.0f), 1u);
    // Zero direction and negative thickness find nothing.
    t2.getElementsIntersectedFromRayWithTickness({0, 0, 1}, {0, 0, 0}, 1.0f, v, d);
    EXPECT_TRUE(v.empty());
    // The thickness alone must cause the empty result, since the same ray without one hits the
    // triangle in the next query.
    t2.getElementsIntersectedFromRayWithTickness({0.2f, 0.2f, 1}, {0, 0, -1}, -1.0f, v, d);
    EXPECT_TRUE(v.empty());
    // The ray goes down from z = 1 to the plane z = 0 and meets it at (0.2, 0.2), inside the
    // triangle as 0.2 + 0.2 is below 1, so the distance is 1.
    t2.getElementsIntersectedFromRay({0.2f, 0.2f, 1}, {0, 0, -1}, v, d);
    ASSERT_EQ(v, ids{0});
    EXPECT_FLOAT_EQ(d[0], 1.0f);
}

} // namespace
