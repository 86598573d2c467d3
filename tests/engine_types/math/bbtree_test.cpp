/*
 * Builds bounding-box trees over plain lists of balls and checks the nodes and the index list that
 * come out. The balls adapter answers the tree's queries, randomBalls supplies seeded input, and
 * checkTree walks a built tree and compares links, depths, boxes and leaf ranges with the source
 * list. The list handed to checkTree has to be the one the tree was built from, since leaves hold
 * positions in the index list, which in turn hold ball numbers. The other tests pin down shared
 * centres, ties, too large counts, empty input and NaN.
 */
#include "engine_types/math/bbtree.h"
#include "engine_types/math/boundingVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace NUX::MATH;
using namespace NUX::MATH::SPATIAL;

// The ball-mesh side of the contract, over a plain list of balls.
struct balls {
    std::vector<sphere3<float>> b;
    // The bound lets a build be asked for more elements than exist: with four balls and a count of
    // 10, numbers 4 to 9 are refused here.
    bool isIndexElemValid(unsigned i) const { return i < b.size(); }
    const point3<float>& getPosition(unsigned i) const { return b[i].center; }
    void addToBBox(unsigned i, axisAlignedBox3<float>& box) const { box.add(b[i]); }
};

using tree = bbtree<balls>;
using node = tree::node;

balls randomBalls(unsigned n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-50, 50), r(0.1f, 2);
    balls m;
    // C++ leaves the order of these generator calls open, so one seed may give other balls under
    // another compiler. Tests should rely on invariants, not on particular coordinates.
    for (unsigned i = 0; i < n; ++i) m.b.emplace_back(point3<float>(u(rng), u(rng), u(rng) * 0.2f), r(rng));
    return m;
}

bool boxContains(const node& outer, const point3<float>& lo, const point3<float>& hi)
{
    // Touching counts as inside, because a parent's face often coincides with its child's.
    for (int a = 0; a < 3; ++a)
        if (lo[a] < outer.lower[a] || hi[a] > outer.upper[a]) return false;
    return true;
}

// Checks the invariants every build must give; returns the leaf count.
int checkTree(const tree& t, const balls& m, unsigned leafSize)
{
    int leaves = 0;
    // Counted by ball number, not by place in the index list, so both a lost ball (0) and a
    // doubled one (2) show up.
    std::vector<int> seen(m.b.size(), 0);
    t.traverse([&](const node& n) {
        for (const node* c : {n.left, n.right}) {
            if (!c) continue;
            EXPECT_EQ(c->parent, &n);
            EXPECT_EQ(c->depth, n.depth + 1);
            EXPECT_TRUE(boxContains(n, c->lower, c->upper)) << "box holds its subtree";
        }
        if (!n.isLeaf()) {
            EXPECT_EQ(n.first, -1);
            EXPECT_EQ(n.last, -1);
            return true;
        }
        ++leaves;
        // A leaf size of 0 acts as 1. Depth 64 excuses an oversized leaf, as balls with equal
        // centres can't be separated by further splits.
        EXPECT_TRUE(n.last - n.first + 1 <= std::int32_t(std::max(leafSize, 1u)) || n.depth >= 64);
        // The range is inclusive, so an empty leaf (first 0, last -1) skips the loop.
        for (std::int32_t p = n.first; p <= n.last; ++p) {
            const auto& s = m.b[t.getIndices()[p]];
            ++seen[t.getIndices()[p]];
            const point3<float> r(s.radius, s.radius, s.radius);
            EXPECT_TRUE(boxContains(n, s.center - r, s.center + r)) << "leaf box holds its balls";
        }
        return true;
    });
    for (int s : seen) EXPECT_EQ(s, 1) << "every ball in exactly one leaf";
    return leaves;
}

TEST(bbtree, splitsRandomBallsIntoValidLeaves)
{
    for (unsigned leaf : {0u, 1u, 4u, 30u}) {
        const balls m = randomBalls(500, leaf + 1);
        tree t;
        t.build(m, unsigned(m.b.size()), unsigned(m.b.size()), leaf);
        const int leaves = checkTree(t, m, leaf);
        // One ball per leaf is certain only for sizes 0 and 1; with larger sizes the leaf count
        // depends on where the splits fall.
        if (leaf <= 1) {
            EXPECT_EQ(leaves, 500);
        }
    }
}

TEST(bbtree, fourBallsWithLeafFourMakeOneLeaf)
{
    balls m;
    m.b = {{{0, 0, 0}, 1}, {{2, 0, 0}, 0.5f}, {{0, 3, 0}, 0.25f}, {{0, 0, 4}, 2}};
    tree t;
    t.build(m, 4, 4, 4);
    const node* r = t.getRoot();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isLeaf());
    EXPECT_EQ(r->first, 0);
    EXPECT_EQ(r->last, 3);
    // Centres' box widened by 1e-6, joined with the balls' box.
    EXPECT_FLOAT_EQ(r->lower.x, -2);
    // Ball 1 reaches 2 + 0.5 here, while the lower x bound of -2 comes from the ball of radius 2
    // centred at x = 0.
    EXPECT_FLOAT_EQ(r->upper.x, 2.5f);
    EXPECT_FLOAT_EQ(r->lower.y, -2);
    EXPECT_FLOAT_EQ(r->upper.y, 3.25f);
    EXPECT_FLOAT_EQ(r->lower.z, -1);
    EXPECT_FLOAT_EQ(r->upper.z, 6);
}

TEST(bbtree, sharedCentresStopAtDepth64)
{
    balls m;
    for (int i = 0; i < 10; ++i) m.b.emplace_back(point3<float>(1, 2, 3), 0.5f);
    tree t;
    // No split separates equal centres, so each level passes the ten balls on to a single child
    // until the depth limit ends the chain.
    t.build(m, 10, 10, 1);
    int maxDepth = 0, leaves = 0;
    t.traverse([&](const node& n) {
        if (n.isLeaf()) {
            ++leaves;
            maxDepth = n.depth;
            EXPECT_EQ(n.last - n.first + 1, 10);
        } else {
            EXPECT_TRUE((n.left == nullptr) != (n.right == nullptr)) << "one non-empty child per level";
        }
        return true;
    });
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(maxDepth, 64);
}

TEST(bbtree, countsPastTheEndAndTiesGoLeft)
{
    balls m;
    m.b = {{{0, 0, 0}, 0.1f}, {{2, 0, 0}, 0.1f}, {{1, 0, 0}, 0.1f}, {{1, 0, 0}, 0.1f}};
    tree t;
    t.build(m, 10, 10, 2);
    EXPECT_EQ(t.getIndices().size(), 4u);
    // Root box x from -1e-6 to 2+1e-6: the split lies at 1, so both balls at
    // x = 1 go to the left half with the ball at 0.
    const node* r = t.getRoot();
    ASSERT_NE(r->left, nullptr);
    ASSERT_NE(r->right, nullptr);
    std::vector<std::uint32_t> rightRun;
    std::vector<const node*> stack{r->right};
    while (!stack.empty()) {
        const node* n = stack.back();
        stack.pop_back();
        // Inner nodes hold -1 in both ends; without the test on first, the loop would run once and
        // read index -1.
        for (auto p = n->first; p <= n->last && n->first >= 0; ++p) rightRun.push_back(t.getIndices()[p]);
        for (const node* c : {n->left, n->right}) {
            if (c) stack.push_back(c);
        }
    }
    EXPECT_EQ(rightRun, std::vector<std::uint32_t>{1});
    checkTree(t, m, 2);
}

TEST(bbtree, emptyAndRebuild)
{
    balls none;
    tree t;
    t.build(none, 0, 0, 4);
    ASSERT_NE(t.getRoot(), nullptr);
    EXPECT_TRUE(t.getRoot()->isLeaf());
    EXPECT_EQ(t.getRoot()->first, 0);
    EXPECT_EQ(t.getRoot()->last, -1);
    const balls m = randomBalls(100, 9);
    // Building again on the same tree has to replace the empty root, which checkTree would
    // otherwise report as 100 missing balls.
    t.build(m, 100, 100, 4);
    checkTree(t, m, 4);
    t.clear();
    EXPECT_TRUE(t.isEmpty());
    // Clearing drops the nodes but leaves the index list at its old length.
    EXPECT_EQ(t.getIndices().size(), 100u);
}

TEST(bbtree, nanCentreCountsAsAbove)
{
    balls m;
    m.b = {{{0, 0, 0}, 0.1f}, {{4, 0, 0}, 0.1f}, {{std::nanf(""), 0, 0}, 0.1f}, {{1, 0, 0}, 0.1f}};
    tree t;
    t.build(m, 4, 4, 1);
    size_t listed = 0;
    t.traverse([&](const node& n) {
        // Range lengths are added up, so an empty leaf gives 0 and the NaN ball must still sit in
        // some leaf to reach 4.
        if (n.isLeaf()) listed += size_t(n.last - n.first + 1);
        return true;
    });
    EXPECT_EQ(listed, 4u);
}

} // namespace
