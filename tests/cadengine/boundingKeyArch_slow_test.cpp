// The key of whole fixture arches: the same properties as for single
// crowns, checked through bins across the direction.
#include "cadengine/boundingKeyComputation.h"
#include "boundingKeyMeshes.h"
#include "cadTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_map>

using namespace boundingKeyMeshes;
using NUX::CADENGINE::boundingKeyComputation;

namespace {

struct bins {
    point3f u, w;
    float size;
    std::unordered_map<long long, std::vector<ulong32>> cells;
    long long key(int i, int j) const { return (long long)(i) * 1000003LL + j; }
    int at(float x) const { return int(std::floor(x / size)); }
    const std::vector<ulong32>* find(int i, int j) const
    {
        auto it = cells.find(key(i, j));
        return it == cells.end() ? nullptr : &it->second;
    }
};

// Crossings of the line through p along d with the key's faces listed in p's bin.
std::vector<double> crossingsAt(const editMesh& key, const bins& b, const point3f& p, const point3f& d)
{
    std::vector<double> ts;
    const auto* list = b.find(b.at(p.dot(b.u)), b.at(p.dot(b.w)));
    if (!list) return ts;
    for (ulong32 f : *list)
        crossTriangle(key.vPos(key.F2V(f, 0)), key.vPos(key.F2V(f, 1)), key.vPos(key.F2V(f, 2)), p, d, ts);
    return mergedCrossings(std::move(ts));
}

} // namespace

TEST(BoundingKeyArch, WholeArchKeysEncloseWithoutUndercut)
{
    NUX::fixtures::archParams params;
    params.seed = 5;
    params.targetTriangles = 6000;
    NUX::fixtures::archGenerator gen(params);
    for (auto [which, dir] : {std::pair{NUX::fixtures::jaw::lower, point3f(0, 0, 1)},
                              std::pair{NUX::fixtures::jaw::upper, point3f(0, 0, -1)}}) {
        const editMeshNode in = cadTestMeshes::fromFixture(gen.arch(which).mesh);
        editMeshNode out;
        boundingKeyComputation k;
        ASSERT_TRUE(k.compute(in, dir, out));
        const editMesh& key = *out.getEditMesh();
        const editMesh& im = *in.getEditMesh();
        bins b{point3f(1, 0, 0), point3f(0, 1, 0), 0.5f, {}};
        for (ulong32 f = 0; f < key.fn(); ++f) {
            if (key.isFaceDeleted(f)) continue;
            ASSERT_EQ(key.F2VNUM(f), 3u);
            float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
            for (ulong32 i = 0; i < 3; ++i) {
                const point3f p = key.vPos(key.F2V(f, i));
                lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
                lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
            }
            for (int i = b.at(lo[0]); i <= b.at(hi[0]); ++i)
                for (int j = b.at(lo[1]); j <= b.at(hi[1]); ++j) b.cells[b.key(i, j)].push_back(f);
        }
        float floor = std::numeric_limits<float>::max();
        for (ulong32 v = 0; v < im.vn(); ++v) floor = std::min(floor, im.vPos(v).dot(dir));
        int twice = 0, uncovered = 0, above = 0;
        for (ulong32 v = 0; v < im.vn(); ++v) {
            const point3f p = im.vPos(v) + point3f(1.37e-3f, 0.91e-3f, 0);
            const point3f origin = p + dir * (floor - 10.0f - p.dot(dir));
            const auto ts = crossingsAt(key, b, origin, dir);
            if (ts.size() > 1) ++twice;
            if (ts.empty()) {
                ++uncovered;
                continue;
            }
            if (im.vPos(v).dot(dir) - (origin.dot(dir) + ts.back()) > 1e-3) ++above;
        }
        EXPECT_EQ(twice, 0);
        EXPECT_EQ(uncovered, 0);
        EXPECT_EQ(above, 0);
    }
}
