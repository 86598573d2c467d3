// aabbtreeElemWrap: the spatial index over the faces or the vertices of a
// mesh, a bbtree of the elements answering every query of
// spatialIndexingInterface. The mesh is reached through two wraps, one for
// its vertices and one for its faces; the element wrap (one of the two)
// decides what is indexed, the functors how an element meets each query
// shape (spatialFunctors.h).
//
// A wrap is a small value naming its mesh, with
//   size(), isIndexElemValid(i) (indexed at build), isLive(i) (reported by
//   queries), getPosition(i) (a vertex, or a face's centroid),
//   addToBBox(i, box)
// and, for a face wrap, cornerCount(f) and corner(f, i).
// The index keeps the boxes of its build: after the mesh's geometry changes
// it must be built again. Liveness is asked at query time, so deleting or
// restoring elements needs no new build.
//
// Also here: the wraps over a plain triangle mesh (triMeshData) and the two
// named trees over it, aabbtreeTriMeshFaceWrap and aabbtreeTriMeshVertWrap.
#pragma once

#include "engine_types/math/bbtree.h"
#include "engine_types/math/spatialFunctors.h"
#include "engine_types/math/spatialIndexingInterface.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <type_traits>
#include <utility>
#include <vector>

namespace NUX::MATH::SPATIAL {

// Every query has two stages: a cheap test on node boxes prunes the tree, then a functor decides
// for each live element in the leaves that remain. The box test may accept too much but must never
// reject a node holding a real hit, since the functor cannot recover what was pruned. After
// construction the index is empty, and queries return no results until build has run.
template <typename T, typename VertWrap, typename FaceWrap, typename ElemWrap, typename RayF,
          typename CapsuleF, typename BoxF, typename SphereF, typename PlaneF, typename RectF,
          typename CircleF, typename MinDistF>
class aabbtreeElemWrap : public spatialIndexingInterface<T> {
    static_assert(std::is_same_v<T, float>, "the element trees are built in float");
    static_assert(std::is_same_v<ElemWrap, VertWrap> || std::is_same_v<ElemWrap, FaceWrap>,
                  "the element wrap is the vertex or the face wrap");

  public:
    using index = std::uint32_t;
    using tree = bbtree<ElemWrap>;
    using node = typename tree::node;
    using box = axisAlignedBox3<float>;
    using p3 = point3<float>;
    using p2 = point2<float>;
    // Marks "no leaf" in leafOfPosition_ and is the answer of getLeafElement for an invalid
    // request, so it can never serve as an element index.
    static constexpr index none = 0xFFFFFFFFu;

    // The wraps are copied into the tree. Each copy still refers to the caller's mesh, which must
    // therefore outlive this object.
    aabbtreeElemWrap(const VertWrap& vertices, const FaceWrap& faces) : vertWrap_(vertices), faceWrap_(faces)
    {
    }
    // One owner per set of nodes.
    aabbtreeElemWrap(const aabbtreeElemWrap&) = delete;
    // leaves_ holds pointers to nodes of tree_. A memberwise copy would leave the new object
    // pointing at the nodes of the old one.
    aabbtreeElemWrap& operator=(const aabbtreeElemWrap&) = delete;
    ~aabbtreeElemWrap() override = default;

    // (Re)builds over every valid element, at most leafSize per leaf.
    void build(unsigned leafSize)
    {
        const ElemWrap& w = elemWrap();
        tree_.build(w, w.size(), w.size(), leafSize);
        // The leaf tables describe the previous nodes, so they are refilled straight after the
        // tree is rebuilt. Leaf numbers handed out before a rebuild do not carry over.
        leaves_.clear();
        leafOfPosition_.assign(tree_.getIndices().size(), none);
        tree_.traverse([&](const node& n) {
            // first and last are inclusive positions in the index list. Only leaves with a valid
            // range get a number. If the first leaf covers positions 0..3 and the second 4..6,
            // entries 0..3 of leafOfPosition_ become 0 and entries 4..6 become 1.
            if (n.isLeaf() && n.first >= 0 && n.last >= n.first) {
                for (std::int32_t p = n.first; p <= n.last; ++p)
                    leafOfPosition_[std::size_t(p)] = index(leaves_.size());
                leaves_.push_back(&n);
            }
            // Returning true lets the traversal continue, so the whole tree is visited and leaves
            // are numbered in traversal order.
            return true;
        });
    }
    // Clears the pointers together with the nodes they refer to. The wraps are kept, so build can
    // be called again.
    void clear()
    {
        tree_.clear();
        leaves_.clear();
        leafOfPosition_.clear();
    }
    // Emptiness is judged by the numbered leaves. An index whose elements have all been deleted
    // since the build is therefore not empty, although its queries find nothing.
    bool isEmpty() const { return leaves_.empty(); }
    const tree& getTree() const { return tree_; }
    const VertWrap& getVertWrap() const { return vertWrap_; }
    const FaceWrap& getFaceWrap() const { return faceWrap_; }

    // --- nearest ---------------------------------------------------------------
    bool getClosestPoint(const p3& p, p3& closest, index& element, T& distance) const override
    {
        // Runs the general search with n = 1. The three outputs are written only on success, so
        // the caller's values survive when no live element is found.
        std::vector<index> e;
        std::vector<T> d;
        std::vector<p3> q;
        nearest(p, 1, e, d, &q);
        if (e.empty())
            return false;
        closest = q[0];
        element = e[0];
        distance = d[0];
        return true;
    }
    // Results come nearest first and may number fewer than n when there are not enough live
    // elements. The distances are true distances, not squared ones.
    void getNClosestPoints(const p3& p, index n, std::vector<index>& elements,
                           std::vector<T>& distances) const override
    {
        nearest(p, n, elements, distances, nullptr);
    }

    // --- rays ------------------------------------------------------------------
    void getLeavesIntersectedFromRay(const p3& o, const p3& d, std::vector<index>& leaves) const override
    {
        // A grow of 0 tests the boxes at their built size. This gives the leaves whose box the
        // half-line meets, which does not mean that an element inside is hit.
        collectLeaves(leaves, [&](const node& n) { return rayMeetsBox(o, d, 0, n); });
    }
    void getElementsIntersectedFromRay(const p3& o, const p3& d, std::vector<index>& elements,
                                       std::vector<T>& t) const override
    {
        // Hits are gathered in tree order, which says nothing about distance, so they are sorted
        // before being split into the two output arrays. Both outputs are replaced, and entry i of
        // one belongs to entry i of the other.
        std::vector<std::pair<T, index>> hits;
        forLeafElements([&](const node& n) { return rayMeetsBox(o, d, 0, n); },
                        [&](index e) {
                            T te = 0;
                            if (RayF::test(elemWrap(), e, o, d, te))
                                hits.emplace_back(te, e);
                        });
        sortHits(hits, elements, t);
    }
    void getLeavesIntersectedFromRayWithTickness(const p3& o, const p3& d, T thickness,
                                                 std::vector<index>& leaves) const override
    {
        collectLeaves(leaves, [&](const node& n) { return rayMeetsBox(o, d, thickness, n); });
    }
    void getElementsIntersectedFromRayWithTickness(const p3& o, const p3& d, T thickness,
                                                   std::vector<index>& elements,
                                                   std::vector<T>& t) const override
    {
        // The outputs are cleared up front because the early return below skips sortHits, which
        // would otherwise do it.
        elements.clear();
        t.clear();
        p3 a, b;
        T t0 = 0, t1 = 0;
        // Written as !(thickness >= 0) so that NaN is rejected along with negative values. The
        // capsule test needs a finite segment, so the half-line is first cut to the part inside
        // the grown root box.
        if (!(thickness >= 0) || !raySegment(o, d, thickness, a, b, t0, t1))
            return;
        std::vector<std::pair<T, index>> hits;
        forLeafElements([&](const node& n) { return rayMeetsBox(o, d, thickness, n); },
                        [&](index e) {
                            T s = 0;
                            // The functor reports s as a fraction along a..b, and the next line
                            // turns it back into a ray parameter. With t0 = 2, t1 = 10 and s =
                            // 0.25 the stored value is 2 + 0.25 * 8 = 4, comparable with the
                            // values from the thin-ray query.
                            if (CapsuleF::test(elemWrap(), e, a, b, thickness, s))
                                hits.emplace_back(t0 + s * (t1 - t0), e);
                        });
        sortHits(hits, elements, t);
    }

    // --- 2D --------------------------------------------------------------------
    void getLeavesInBox2D(const p2& lo, const p2& hi, std::vector<index>& leaves) const override
    {
        // Goes through the rectangle query so that both forms share one node test.
        getLeavesInRect(matrix4<float>(true), lo, hi, leaves);
    }
    void getLeavesInRect(const matrix4<float>& m, const p2& lo, const p2& hi,
                         std::vector<index>& leaves) const override
    {
        collectLeaves(leaves, [&](const node& n) {
            return projectedBoxMeets(m, n, [&](const p2& a, const p2& b) {
                // Closed interval overlap on both axes, so touching counts. A node spanning x 2..5
                // against a rectangle spanning 5..8 passes, since 2 <= 8 and 5 >= 5.
                return a.x <= hi.x && b.x >= lo.x && a.y <= hi.y && b.y >= lo.y;
            });
        });
    }
    void getElementsInBox2D(const p2& lo, const p2& hi, std::vector<index>& elements) const override
    {
        getElementsInRect(matrix4<float>(true), lo, hi, elements);
    }
    void getElementsInRect(const matrix4<float>& m, const p2& lo, const p2& hi,
                           std::vector<index>& elements) const override
    {
        collectElements(
            elements,
            [&](const node& n) {
                // Same node test as getLeavesInRect. It works on the rectangle around the
                // projected corners, which can be larger than the box's outline, so RectF still
                // has to check each element.
                return projectedBoxMeets(m, n, [&](const p2& a, const p2& b) {
                    return a.x <= hi.x && b.x >= lo.x && a.y <= hi.y && b.y >= lo.y;
                });
            },
            [&](index e) { return RectF::test(elemWrap(), e, m, lo, hi); });
    }
    void getLeavesInCircle(const matrix4<float>& m, const p2& c, T r,
                           std::vector<index>& leaves) const override
    {
        collectLeaves(leaves, [&](const node& n) { return circleMeets(m, n, c, r); });
    }
    void getElementsInCircle(const matrix4<float>& m, const p2& c, T r,
                             std::vector<index>& elements) const override
    {
        // circleMeets prunes the nodes, and CircleF decides on the element itself using the same
        // matrix, centre and radius.
        collectElements(
            elements, [&](const node& n) { return circleMeets(m, n, c, r); },
            [&](index e) { return CircleF::test(elemWrap(), e, m, c, r); });
    }

    // --- 3D volumes --------------------------------------------------------------
    void getLeavesInSphere(const p3& c, T r, std::vector<index>& leaves) const override
    {
        // Compares squares to avoid a root per node. A box that just touches the sphere is kept.
        collectLeaves(leaves, [&](const node& n) { return n.box().distanceSquared(c) <= r * r; });
    }
    void getLeavesInSphere(const sphere3<T>& s, std::vector<index>& leaves) const override
    {
        // A null sphere yields an empty result. The output still has to be cleared, or the caller
        // would read what an earlier query left there.
        if (s.isNull())
            return leaves.clear();
        getLeavesInSphere(s.center, s.radius, leaves);
    }
    void getElementsInSphere(const p3& c, T r, std::vector<index>& elements) const override
    {
        collectElements(
            elements, [&](const node& n) { return n.box().distanceSquared(c) <= r * r; },
            [&](index e) { return SphereF::test(elemWrap(), e, c, r); });
    }
    void getElementsInSphere(const sphere3<T>& s, std::vector<index>& elements) const override
    {
        if (s.isNull())
            return elements.clear();
        getElementsInSphere(s.center, s.radius, elements);
    }
    void getLeavesIntersectedFromPlane(const plane3<T>& plane, T tolerance,
                                       std::vector<index>& leaves) const override
    {
        // The tolerance widens the plane into a slab, so boxes lying close to it on either side
        // are kept too.
        collectLeaves(leaves, [&](const node& n) { return planeMeets(plane, tolerance, n); });
    }
    void getElementsIntersectedFromPlane(const plane3<T>& plane, T tolerance,
                                         std::vector<index>& elements) const override
    {
        collectElements(
            elements, [&](const node& n) { return planeMeets(plane, tolerance, n); },
            [&](index e) { return PlaneF::test(elemWrap(), e, plane, tolerance); });
    }
    void getLeavesInBox(const box& b, std::vector<index>& leaves) const override
    {
        // A null query box rejects the root at once, so the result is empty and no leaf is
        // visited.
        collectLeaves(leaves, [&](const node& n) { return !b.isNull() && n.box().intersects(b); });
    }
    void getElementsInBox(const box& b, std::vector<index>& elements) const override
    {
        collectElements(
            elements, [&](const node& n) { return !b.isNull() && n.box().intersects(b); },
            [&](index e) { return BoxF::test(elemWrap(), e, b); });
    }

    // --- counts ------------------------------------------------------------------
    index getNumLeavesIntersectedFromRay(const p3& o, const p3& d) const override
    {
        // The count methods run the full query into a temporary list and return its size. A caller
        // that needs the elements as well should run the query once and use the size of its
        // result.
        return countOf([&](auto& v) { getLeavesIntersectedFromRay(o, d, v); });
    }
    index getNumLeavesIntersectedFromRayWithTickness(const p3& o, const p3& d, T thickness) const override
    {
        return countOf([&](auto& v) { getLeavesIntersectedFromRayWithTickness(o, d, thickness, v); });
    }
    index getNumLeavesInBox2D(const p2& lo, const p2& hi) const override
    {
        return countOf([&](auto& v) { getLeavesInBox2D(lo, hi, v); });
    }
    index getNumLeavesInRect(const matrix4<float>& m, const p2& lo, const p2& hi) const override
    {
        return countOf([&](auto& v) { getLeavesInRect(m, lo, hi, v); });
    }
    index getNumLeavesInCircle(const matrix4<float>& m, const p2& c, T r) const override
    {
        return countOf([&](auto& v) { getLeavesInCircle(m, c, r, v); });
    }
    index getNumLeavesInSphere(const p3& c, T r) const override
    {
        return countOf([&](auto& v) { getLeavesInSphere(c, r, v); });
    }
    index getNumLeavesInSphere(const sphere3<T>& s) const override
    {
        return countOf([&](auto& v) { getLeavesInSphere(s, v); });
    }
    index getNumLeavesInBox(const box& b) const override
    {
        return countOf([&](auto& v) { getLeavesInBox(b, v); });
    }
    index getNumElementsIntersectedFromRay(const p3& o, const p3& d) const override
    {
        // The ray queries also return parameters, which are collected here only to satisfy the
        // signature and are then dropped.
        std::vector<T> t;
        return countOf([&](auto& v) { getElementsIntersectedFromRay(o, d, v, t); });
    }
    index getNumElementsIntersectedFromRayWithTickness(const p3& o, const p3& d, T thickness) const override
    {
        std::vector<T> t;
        return countOf([&](auto& v) { getElementsIntersectedFromRayWithTickness(o, d, thickness, v, t); });
    }
    index getNumElementsInBox2D(const p2& lo, const p2& hi) const override
    {
        return countOf([&](auto& v) { getElementsInBox2D(lo, hi, v); });
    }
    index getNumElementsInRect(const matrix4<float>& m, const p2& lo, const p2& hi) const override
    {
        return countOf([&](auto& v) { getElementsInRect(m, lo, hi, v); });
    }
    index getNumElementsInCircle(const matrix4<float>& m, const p2& c, T r) const override
    {
        return countOf([&](auto& v) { getElementsInCircle(m, c, r, v); });
    }
    index getNumElementsInSphere(const p3& c, T r) const override
    {
        return countOf([&](auto& v) { getElementsInSphere(c, r, v); });
    }
    index getNumElementsInSphere(const sphere3<T>& s) const override
    {
        return countOf([&](auto& v) { getElementsInSphere(s, v); });
    }
    index getNumElementsInBox(const box& b) const override
    {
        return countOf([&](auto& v) { getElementsInBox(b, v); });
    }

    // --- leaves ------------------------------------------------------------------
    void getLeaves(std::vector<index>& leaves) const override
    {
        // Leaf numbers are dense, from 0 to getNumLeaves() - 1, so the list is just that sequence.
        leaves.resize(leaves_.size());
        for (index i = 0; i < index(leaves_.size()); ++i)
            leaves[i] = i;
    }
    index getNumLeaves() const override { return index(leaves_.size()); }
    // Counts the elements indexed by the last build, including those that are no longer live.
    index getNumElements() const override { return index(tree_.getIndices().size()); }
    index getNumLeafElements(index leaf) const override
    {
        // The range is inclusive, hence the + 1: first = 4 and last = 6 give 3 elements. An
        // unknown leaf counts as 0.
        return leaf < leaves_.size() ? index(leaves_[leaf]->last - leaves_[leaf]->first + 1) : 0;
    }
    index getLeafElement(index leaf, index i) const override
    {
        // This one check covers both arguments, because an unknown leaf has 0 elements and then
        // every i is out of range.
        if (i >= getNumLeafElements(leaf))
            return none;
        return tree_.getIndices()[std::size_t(leaves_[leaf]->first) + i];
    }
    void getLeafElements(index leaf, std::vector<index>& elements) const override
    {
        // Lists the leaf as it was built. Unlike the shape queries, it does not filter by isLive,
        // so a caller that cares must ask the wrap.
        elements.clear();
        for (index i = 0; i < getNumLeafElements(leaf); ++i)
            elements.push_back(getLeafElement(leaf, i));
    }
    box getLeafBBox(index leaf) const override
    {
        // An unknown leaf gets a default-constructed box.
        return leaf < leaves_.size() ? leaves_[leaf]->box() : box();
    }

  private:
    const ElemWrap& elemWrap() const
    {
        // Chosen at compile time. Since VertWrap and FaceWrap may be different types, a plain if
        // would not compile: both returns would have to convert to ElemWrap.
        if constexpr (std::is_same_v<ElemWrap, FaceWrap>)
            return faceWrap_;
        else
            return vertWrap_;
    }

    // Depth-first walk of the nodes whose box passes `test`, calling
    // `leaf(node)` for each such leaf.
    template <typename Test, typename Leaf> void walk(Test&& test, Leaf&& leaf) const
    {
        // Without numbered leaves there is no position range to follow, so the tree is not entered
        // before the first build or after clear().
        if (leaves_.empty())
            return;
        tree_.traverse([&](const node& n) {
            // Returning false prunes the subtree. This is sound only because a parent's box
            // encloses the boxes below it.
            if (!test(n))
                return false;
            if (n.isLeaf()) {
                leaf(n);
                return false;
            }
            return true;
        });
    }
    template <typename Test> void collectLeaves(std::vector<index>& out, Test&& test) const
    {
        out.clear();
        // The first position of a leaf is enough to find its number, as build gave the same number
        // to all positions in its range.
        walk(test, [&](const node& n) { out.push_back(leafOfPosition_[std::size_t(n.first)]); });
    }
    template <typename Test, typename Visit> void forLeafElements(Test&& test, Visit&& visit) const
    {
        const ElemWrap& w = elemWrap();
        const auto& ids = tree_.getIndices();
        walk(test, [&](const node& n) {
            for (std::int32_t p = n.first; p <= n.last; ++p) {
                const index e = ids[std::size_t(p)];
                // Liveness is checked here, once for all shape queries, so the functors are only
                // called with live elements.
                if (w.isLive(e))
                    visit(e);
            }
        });
    }
    // Test receives nodes and Keep receives element indices. The output follows the order of the
    // walk and is not sorted.
    template <typename Test, typename Keep>
    void collectElements(std::vector<index>& out, Test&& test, Keep&& keep) const
    {
        out.clear();
        forLeafElements(test, [&](index e) {
            if (keep(e))
                out.push_back(e);
        });
    }
    template <typename Fill> static index countOf(Fill&& fill)
    {
        std::vector<index> v;
        fill(v);
        return index(v.size());
    }
    static void sortHits(std::vector<std::pair<T, index>>& hits, std::vector<index>& elements,
                         std::vector<T>& t)
    {
        // Pairs compare by parameter first and then by element index, so hits at equal parameters
        // come out in a repeatable order.
        std::sort(hits.begin(), hits.end());
        elements.clear();
        t.clear();
        for (const auto& h : hits) {
            elements.push_back(h.second);
            t.push_back(h.first);
        }
    }

    // Slab test of the half-line against a node's box grown by `grow`.
    static bool rayMeetsBox(const p3& o, const p3& d, T grow, const node& n)
    {
        // Starting t0 at 0 is what makes this a half-line: a box entirely behind the origin ends
        // with t1 < 0 and is rejected.
        T t0 = 0, t1 = std::numeric_limits<T>::infinity();
        return slab(o, d, n.lower, n.upper, grow, t0, t1);
    }
    // Narrows t0..t1 axis by axis to the stretch inside the box, and leaves it in the caller's
    // variables. On one axis with o = 0, d = 2, lo = 4, hi = 6 and grow = 1, the slab is 3..7 and
    // the stretch is 1.5..3.5.
    static bool slab(const p3& o, const p3& d, const p3& lo, const p3& hi, T grow, T& t0, T& t1)
    {
        for (int a = 0; a < 3; ++a) {
            const T l = lo[a] - grow, h = hi[a] + grow;
            // A ray parallel to the slab never crosses its sides, so the origin alone decides.
            // Handling this apart also avoids 0 / 0 when the origin lies exactly on a side.
            if (d[a] == 0) {
                if (o[a] < l || o[a] > h)
                    return false;
                continue;
            }
            T ta = (l - o[a]) / d[a], tb = (h - o[a]) / d[a];
            // With a negative direction component the ray meets the upper side first, so the two
            // parameters are put in order.
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            // Equality passes, so a ray that only grazes an edge or a corner counts as a hit.
            if (t0 > t1)
                return false;
        }
        return true;
    }
    // The part of the half-line inside the root box grown by `grow`, as a
    // segment a..b with its ray parameters.
    bool raySegment(const p3& o, const p3& d, T grow, p3& a, p3& b, T& t0, T& t1) const
    {
        const node* root = tree_.getRoot();
        // A direction of zero length is refused, as is one whose length is NaN. For a usable
        // direction at least one axis bounds t1, which would otherwise stay infinite and make b
        // useless.
        if (root == nullptr || leaves_.empty() || !(d.lengthSquared() > 0))
            return false;
        t0 = 0;
        t1 = std::numeric_limits<T>::infinity();
        if (!slab(o, d, root->lower, root->upper, grow, t0, t1))
            return false;
        // The parameters are in units of d, not of length: when d has length 2, a parameter of 3
        // lies 6 units from the origin.
        a = o + d * t0;
        b = o + d * t1;
        return true;
    }
    // Maps the box's corners; a corner behind the eye keeps the node (the
    // elements decide).
    template <typename Meets>
    static bool projectedBoxMeets(const matrix4<float>& m, const node& n, Meets&& meets)
    {
        // Starts as an inverted rectangle so that the first projected corner sets all four limits.
        p2 lo(std::numeric_limits<T>::max(), std::numeric_limits<T>::max());
        p2 hi(std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest());
        for (int c = 0; c < 8; ++c) {
            // The three low bits of c choose lower or upper for x, y and z. c = 5 is binary 101
            // and gives upper x, lower y, upper z.
            const p3 corner((c & 1) ? n.upper.x : n.lower.x, (c & 2) ? n.upper.y : n.lower.y,
                            (c & 4) ? n.upper.z : n.lower.z);
            p2 q(0, 0);
            if (!GEOMETRY::project(m, corner, q))
                return true;
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
        return meets(lo, hi);
    }
    static bool circleMeets(const matrix4<float>& m, const node& n, const p2& c, T r)
    {
        // Measures from the circle's centre to the nearest point of the rectangle, with 0 on an
        // axis where the centre lies within its span. For centre (0, 0) and a rectangle starting
        // at (3, 4), dx = 3 and dy = 4, so a radius of 5 just passes with 25 <= 25.
        return projectedBoxMeets(m, n, [&](const p2& lo, const p2& hi) {
            const T dx = c.x < lo.x ? lo.x - c.x : (c.x > hi.x ? c.x - hi.x : T(0));
            const T dy = c.y < lo.y ? lo.y - c.y : (c.y > hi.y ? c.y - hi.y : T(0));
            return dx * dx + dy * dy <= r * r;
        });
    }
    static bool planeMeets(const plane3<T>& plane, T tolerance, const node& n)
    {
        const p3 centre = (n.lower + n.upper) * 0.5f, half = (n.upper - n.lower) * 0.5f;
        // reach is how far the box extends from its centre along the normal. With half sizes (1,
        // 2, 3) and normal (0, 0, 1) it is 3, so a centre 3.5 from the plane passes with a
        // tolerance of 0.5. The absolute values pick the farthest corner whatever the signs of the
        // normal.
        const T reach = std::fabs(plane.normal.x) * half.x + std::fabs(plane.normal.y) * half.y +
                        std::fabs(plane.normal.z) * half.z;
        return std::fabs(plane.signedDistance(centre)) <= reach + tolerance;
    }

    // Best-first search of the n nearest elements.
    void nearest(const p3& p, index n, std::vector<index>& out, std::vector<T>& dist,
                 std::vector<p3>* points) const
    {
        // The outputs are cleared before the early return, so n = 0 or an empty index gives empty
        // lists. points is optional and is null when the caller wants no positions.
        out.clear();
        dist.clear();
        if (points)
            points->clear();
        if (n == 0 || leaves_.empty())
            return;
        struct found {
            T d2;
            index e;
            p3 q;
            // Orders by squared distance and then by element index, so among equally near elements
            // the lower index wins whatever order the leaves are opened in.
            bool operator<(const found& o) const { return d2 < o.d2 || (d2 == o.d2 && e < o.e); }
        };
        std::priority_queue<found> best; // the worst kept on top
        using entry = std::pair<T, const node*>;
        // A min-heap on the squared distance from p to each node's box, so the nearest unopened
        // box comes next.
        std::priority_queue<entry, std::vector<entry>, std::greater<entry>> open;
        open.emplace(tree_.getRoot()->box().distanceSquared(p), tree_.getRoot());
        const ElemWrap& w = elemWrap();
        const auto& ids = tree_.getIndices();
        while (!open.empty()) {
            const auto [d2, nd] = open.top();
            open.pop();
            // A box's distance is a lower bound for everything inside it, and the rest of the
            // queue is at least as far, so the search can end here. With n = 2 and kept squared
            // distances 1 and 4, a box at 9 stops it. A box at exactly 4 is still opened, because
            // it may hold a lower index at the same distance.
            if (best.size() == n && d2 > best.top().d2)
                break;
            if (nd->isLeaf()) {
                for (std::int32_t pos = nd->first; pos <= nd->last; ++pos) {
                    const index e = ids[std::size_t(pos)];
                    if (!w.isLive(e))
                        continue;
                    p3 q(0, 0, 0);
                    const T de = MinDistF::closest(w, e, p, q);
                    // Drops elements for which the functor gives a negative value, and NaN too,
                    // since a NaN in the heap would break its ordering.
                    if (!(de >= 0))
                        continue;
                    const found f{de, e, q};
                    if (best.size() < n) {
                        // With n already held, a candidate must beat the worst one kept, which is
                        // then removed, so best never grows beyond n.
                        best.push(f);
                    } else if (f < best.top()) {
                        best.pop();
                        best.push(f);
                    }
                }
                continue;
            }
            for (const node* c : {nd->left, nd->right})
                if (c)
                    open.emplace(c->box().distanceSquared(p), c);
        }
        std::vector<found> sorted;
        // The heap yields the farthest first, so the list is read backwards below to give nearest
        // first.
        while (!best.empty()) {
            sorted.push_back(best.top());
            best.pop();
        }
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
            out.push_back(it->e);
            // The search works in squared distances throughout, and the root is taken only for the
            // results returned.
            dist.push_back(std::sqrt(it->d2));
            if (points)
                points->push_back(it->q);
        }
    }

    tree tree_;
    VertWrap vertWrap_;
    FaceWrap faceWrap_;
    // Leaf number to node. The pointers go into tree_ and are valid until the next build or clear.
    std::vector<const node*> leaves_;
    std::vector<index> leafOfPosition_; // leaf of each position of the index list
};

// --- a plain triangle mesh ----------------------------------------------------

// Positions and triangles (three vertex indices each) held by the caller.
struct triMeshData {
    // The arrays are not owned. triangles must hold 3 * triangleCount entries, and both arrays
    // must stay alive as long as a wrap or tree uses them.
    const point3<float>* positions = nullptr;
    std::uint32_t vertexCount = 0;
    const std::uint32_t* triangles = nullptr;
    std::uint32_t triangleCount = 0;
};

class triMeshVertWrap {
  public:
    explicit triMeshVertWrap(const triMeshData* mesh = nullptr) : mesh_(mesh) {}
    // A wrap without a mesh reports size 0, so building over it indexes no elements.
    std::uint32_t size() const { return mesh_ ? mesh_->vertexCount : 0; }
    bool isIndexElemValid(std::uint32_t v) const { return v < size(); }
    bool isLive(std::uint32_t v) const { return v < size(); }
    // Does no range check. Callers must pass an index that isIndexElemValid accepts.
    point3<float> getPosition(std::uint32_t v) const { return mesh_->positions[v]; }
    void addToBBox(std::uint32_t v, axisAlignedBox3<float>& b) const { b.add(mesh_->positions[v]); }

  private:
    const triMeshData* mesh_;
};

// Triangles whose corner indices are out of range are not indexed.
class triMeshFaceWrap {
  public:
    explicit triMeshFaceWrap(const triMeshData* mesh = nullptr) : mesh_(mesh) {}
    std::uint32_t size() const { return mesh_ ? mesh_->triangleCount : 0; }
    bool isIndexElemValid(std::uint32_t f) const
    {
        // The face number is checked before its corners are read, since the pointer below would
        // otherwise lead past the triangle array.
        if (f >= size())
            return false;
        // The product is formed in size_t, because 3 * f can exceed 32 bits: f = 2,000,000,000
        // would need 6,000,000,000.
        const std::uint32_t* t = mesh_->triangles + 3 * std::size_t(f);
        return t[0] < mesh_->vertexCount && t[1] < mesh_->vertexCount && t[2] < mesh_->vertexCount;
    }
    // A plain mesh has no deleted flag, so live means valid. It is evaluated anew at each query,
    // against the current counts and indices.
    bool isLive(std::uint32_t f) const { return isIndexElemValid(f); }
    std::uint32_t cornerCount(std::uint32_t) const { return 3; }
    point3<float> corner(std::uint32_t f, std::uint32_t i) const
    {
        // Two lookups: corner 1 of triangle 2 is entry 3 * 2 + 1 = 7 of the triangle array, and
        // that entry selects the position. Only call it for a valid face, as neither step checks
        // its range.
        return mesh_->positions[mesh_->triangles[3 * std::size_t(f) + i]];
    }
    point3<float> getPosition(std::uint32_t f) const
    {
        return (corner(f, 0) + corner(f, 1) + corner(f, 2)) / 3.0f;
    }
    void addToBBox(std::uint32_t f, axisAlignedBox3<float>& b) const
    {
        // The box takes in all three corners rather than the centroid, so it encloses the whole
        // triangle and pruning cannot lose part of it.
        for (std::uint32_t i = 0; i < 3; ++i)
            b.add(corner(f, i));
    }

  private:
    const triMeshData* mesh_;
};

// Binds the face functors for an element wrap E that offers corners. The functors are passed by
// position, so their order must follow the template parameters of aabbtreeElemWrap: ray, capsule,
// box, sphere, plane, rect, circle, minimum distance.
template <typename V, typename F, typename E>
using faceTreeOf =
    aabbtreeElemWrap<float, V, F, E, faceRayIntersectionFunctor<E>, faceCapsuleIntersectionFunctor<E>,
                     faceBoxIntersectionFunctor<E>, faceSphereIntersectionFunctor<E>,
                     facePlaneIntersectionFunctor<E>, faceRectIntersectionFunctor<E>,
                     faceCircleIntersectionFunctor<E>, faceMinDistanceFunctor<E>>;
// The vertex counterpart, with the functors in the same order. Here E is the vertex wrap, which
// has no corner access.
template <typename V, typename F, typename E>
using vertTreeOf =
    aabbtreeElemWrap<float, V, F, E, vertRayIntersectionFunctor<E>, vertCapsuleIntersectionFunctor<E>,
                     vertBoxIntersectionFunctor<E>, vertSphereIntersectionFunctor<E>,
                     vertPlaneIntersectionFunctor<E>, vertRectIntersectionFunctor<E>,
                     vertCircleIntersectionFunctor<E>, vertMinDistanceFunctor<E>>;

// Indexes the triangles: the face wrap is given both as F and as the element wrap. The base is
// built in float whatever T is. Construction only stores the wraps, so call build before querying.
template <typename T>
class aabbtreeTriMeshFaceWrap : public faceTreeOf<triMeshVertWrap, triMeshFaceWrap, triMeshFaceWrap> {
  public:
    aabbtreeTriMeshFaceWrap(const triMeshVertWrap& v, const triMeshFaceWrap& f)
        : faceTreeOf<triMeshVertWrap, triMeshFaceWrap, triMeshFaceWrap>(v, f)
    {
    }
    ~aabbtreeTriMeshFaceWrap() override = default;
};

// Indexes the vertices of the same kind of mesh, so element numbers in its results are vertex
// indices. Vertices that no triangle uses are indexed too, because the vertex wrap looks only at
// the vertex count.
template <typename T>
class aabbtreeTriMeshVertWrap : public vertTreeOf<triMeshVertWrap, triMeshFaceWrap, triMeshVertWrap> {
  public:
    aabbtreeTriMeshVertWrap(const triMeshVertWrap& v, const triMeshFaceWrap& f)
        : vertTreeOf<triMeshVertWrap, triMeshFaceWrap, triMeshVertWrap>(v, f)
    {
    }
    ~aabbtreeTriMeshVertWrap() override = default;
};

} // namespace NUX::MATH::SPATIAL
