/*
 * Compares the answers of the point tree and the box tree with a plain scan over the same random
 * data. Each query runs on both sides, and the results are matched by distance or as sorted index
 * lists, so the tests don't depend on how a tree is arranged inside. Output vectors are reused
 * between queries, which also checks that a query replaces old content. Both tests end with an
 * empty tree.
 */
#include "engine_types/math/axisAlignedBox3Tree.h"
#include "engine_types/math/kdTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace NUX::MATH;
using namespace NUX::MATH::SPATIAL;

TEST(kdTree, queriesEqualBruteForce)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-10, 10);
    // Size 1 is smaller than the five neighbours asked for below, so the short answer is covered
    // too.
    for (size_t n : {1u, 7u, 500u}) {
        std::vector<double> xyz(3 * n);
        for (double& v : xyz) v = u(rng);
        kdTree<double> tree(xyz.data(), n);
        ASSERT_FALSE(tree.isEmpty());
        for (int q = 0; q < 50; ++q) {
            const point3<double> p(u(rng), u(rng), u(rng));
            std::vector<double> d(n);
            // Squared distances are kept throughout, because the tree reports them squared as
            // well.
            for (size_t i = 0; i < n; ++i)
                d[i] = point3<double>(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]).distanceSquared(p);
            std::vector<double> sorted = d;
            std::sort(sorted.begin(), sorted.end());

            std::uint32_t idx = 0;
            double best = 0;
            ASSERT_TRUE(tree.getClosestPoint(p, idx, best));
            EXPECT_DOUBLE_EQ(best, sorted[0]);
            // The index is judged by its distance, so two equally near points can't fail the test.
            EXPECT_DOUBLE_EQ(d[idx], sorted[0]);

            std::vector<std::uint32_t> ids;
            std::vector<double> dist;
            tree.getNClosestPoints(p, 5, ids, dist);
            ASSERT_EQ(ids.size(), std::min<size_t>(5, n));
            // Neighbours must come nearest first, as they are compared place by place with the
            // sorted list.
            for (size_t k = 0; k < ids.size(); ++k) EXPECT_DOUBLE_EQ(dist[k], sorted[k]);

            const double r = 4;
            // The radius goes in unsquared, and points exactly on the surface count: a squared
            // distance of 16 is still inside for r = 4.
            tree.getPointsInSphere(p, r, ids);
            const auto inside = size_t(std::count_if(d.begin(), d.end(), [&](double v) { return v <= r * r; }));
            EXPECT_EQ(ids.size(), inside);
            for (auto i : ids) EXPECT_LE(d[i], r * r);
        }
    }
    kdTree<float> empty;
    EXPECT_TRUE(empty.isEmpty());
    std::uint32_t i = 77;
    float dist = 5;
    EXPECT_FALSE(empty.getClosestPoint({0, 0, 0}, i, dist));
    // A failed query must leave the caller's index alone.
    EXPECT_EQ(i, 77u);
    std::vector<std::uint32_t> ids{1};
    empty.getPointsInSphere({0, 0, 0}, 1, ids);
    EXPECT_TRUE(ids.empty());
}

TEST(axisAlignedBox3Tree, queriesEqualBruteForce)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-20, 20), s(0.1f, 3);
    std::vector<axisAlignedBox3<float>> boxes;
    for (int i = 0; i < 400; ++i) {
        const point3<float> c(u(rng), u(rng), u(rng));
        const point3<float> h(s(rng), s(rng), s(rng));
        boxes.emplace_back(c - h, c + h);
    }
    // The null box keeps its place in the vector, so the numbers of the later boxes don't shift.
    boxes[17].setNull(); // left out
    axisAlignedBox3Tree<float> tree;
    tree.build(boxes);
    for (int q = 0; q < 60; ++q) {
        const point3<float> c(u(rng), u(rng), u(rng));
        const axisAlignedBox3<float> query(c - point3<float>(4, 4, 4), c + point3<float>(4, 4, 4));
        std::vector<std::int32_t> got, want;
        tree.getElementsInBox(query, got);
        for (int i = 0; i < int(boxes.size()); ++i)
            if (!boxes[size_t(i)].isNull() && boxes[size_t(i)].intersects(query)) want.push_back(i);
        // The scan yields rising indices, while the tree's order isn't part of the contract.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);

        tree.getElementsContaining(c, got);
        want.clear();
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[size_t(i)].contains(c)) want.push_back(i);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
    axisAlignedBox3Tree<double> empty;
    empty.build({});
    // Starts with a stale entry, so the test fails if an empty tree returns without clearing the
    // output.
    std::vector<std::int32_t> out{3};
    empty.getElementsInBox(axisAlignedBox3<double>({0, 0, 0}, {1, 1, 1}), out);
    EXPECT_TRUE(out.empty());
}

} // namespace
