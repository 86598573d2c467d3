#include "framework_types/cad/crossingSearch.h"

#include "engine_types/mesh/algo/selfIntersections.h"
#include "tests/framework_types/cad/closedBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using NUX::CADENGINE::crossingSearch;
using NUX::MESH::editMesh;
using cuttest::point3f;

namespace {

// The faces of `part`, turned by `degrees` about `axis` through the origin
// and moved by `by`, added to `into` as a piece of their own.
void addPlaced(editMesh& into, const cuttest::editMeshNode& part, const point3f& axis, float degrees,
               const point3f& by)
{
    const auto turn = NUX::MATH::matrix4<float>::rotation(axis / axis.length(), degrees * 3.14159265f / 180.0f);
    const auto& src = *part.getEditMesh();
    const NUX::ulong32 base = into.vn();
    for (NUX::ulong32 v = 0; v < src.vn(); ++v) into.addVertex(turn.transformPoint(src.vPos(v)) + by);
    for (NUX::ulong32 f = 0; f < src.fn(); ++f)
        into.addTriFace(base + src.F2V(f, 0), base + src.F2V(f, 1), base + src.F2V(f, 2));
}

struct shape {
    const char* name;
    editMesh mesh;
};

// Meshes whose crossing faces lie at many places along their extent: boxes
// through boxes at angles, a fold of two neighbours over their shared edge,
// a mesh without crossings, an empty one.
std::vector<shape> shapes()
{
    std::vector<shape> out;
    const auto box = cuttest::closedBox({-1, -1, -1}, {1, 1, 1}, 6);
    {
        shape s{"a row of boxes through each other at angles", {}};
        for (int k = 0; k < 7; ++k)
            addPlaced(s.mesh, box, {0.3f, 1.0f, float(k % 3)}, 17.0f * float(k), {1.3f * float(k), 0.1f * float(k), 0});
        out.push_back(std::move(s));
    }
    {
        shape s{"boxes apart, no crossing", {}};
        for (int k = 0; k < 4; ++k) addPlaced(s.mesh, box, {0, 0, 1}, 10.0f * float(k), {3.0f * float(k), 0, 0});
        out.push_back(std::move(s));
    }
    {
        // Two neighbours over their shared edge, the second folded back
        // onto the first (they overlap in one plane), beside a box crossing
        // a box.
        shape s{"a fold over a shared edge and two boxes", {}};
        const NUX::ulong32 a = s.mesh.addVertex({0, 0, 0}), b = s.mesh.addVertex({1, 0, 0});
        const NUX::ulong32 c = s.mesh.addVertex({0.5f, 1, 0}), d = s.mesh.addVertex({0.6f, 0.8f, 0});
        s.mesh.addTriFace(a, b, c);
        s.mesh.addTriFace(b, a, d);
        addPlaced(s.mesh, box, {1, 1, 0}, 30.0f, {4, 0, 0});
        addPlaced(s.mesh, box, {0, 1, 1}, 50.0f, {4.9f, 0.4f, 0.3f});
        out.push_back(std::move(s));
    }
    out.push_back(shape{"no faces", {}});
    return out;
}

} // namespace

// Searched in slabs, the crossing faces are those one search of the whole
// mesh finds, for any number of slabs; a count bounded by a limit is exact
// up to it and above it otherwise.
TEST(crossingSearch, findsWhatTheWholeMeshSearchFindsAndStopsAboveALimit)
{
    for (shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        editMesh& m = s.mesh;
        m.computeEVEF();
        const std::vector<NUX::ulong32> whole =
            m.fn() ? NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m) : std::vector<NUX::ulong32>{};
        if (std::string(s.name).find("no crossing") == std::string::npos && m.fn() > 0) {
            EXPECT_GT(whole.size(), 4u); // the fixture has crossings to find
        }
        for (const unsigned slabs : {1u, 2u, 6u, 13u}) {
            SCOPED_TRACE("slabs " + std::to_string(slabs));
            EXPECT_EQ(crossingSearch(m, slabs).faces(), whole);
            for (const std::size_t limit :
                 {std::size_t(0), std::size_t(3), whole.size() / 2, whole.size(), std::numeric_limits<std::size_t>::max()}) {
                crossingSearch search(m, slabs);
                const std::size_t n = search.countUpTo(limit);
                if (whole.size() <= limit)
                    EXPECT_EQ(n, whole.size()) << "limit " << limit;
                else
                    EXPECT_GT(n, limit);
                // What was left unsearched is searched on asking for all.
                EXPECT_EQ(search.count(), whole.size());
                EXPECT_TRUE(search.complete());
            }
        }
    }
}
