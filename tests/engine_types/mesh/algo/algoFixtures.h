// Meshes for the mesh-algorithm tests: an icosphere, the synthetic arches as
// editMesh, and the topology audit of an editMesh.
#pragma once

#include "engine_types/mesh/editMesh.h"
#include "tests/engine_types/mesh/meshFixtures.h"
#include "testing/archGenerator.h"
#include "testing/editMeshFixture.h"
#include "testing/meshAudit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace algoFixtures {

using NUX::ulong32;
using NUX::MESH::editMesh;
using NUX::MESH::point3f;

// Faces refer to vertices by number, so the vertices go in first and in their stored order. The
// adjacency is computed last, as adding a face makes it stale.
inline editMesh fromFixture(const NUX::fixtures::fixtureMesh& f)
{
    editMesh m;
    for (const auto& v : f.vertices) m.addVertex({v.x, v.y, v.z});
    for (const auto& t : f.faces) m.addTriFace(t[0], t[1], t[2]);
    m.computeEVEF();
    return m;
}

// Live triangles only (polygons fanned) over the vertices they use.
inline NUX::fixtures::fixtureMesh toFixture(const editMesh& m) { return NUX::fixtures::asWritten(m); }

inline NUX::fixtures::meshAudit audit(const editMesh& m) { return NUX::fixtures::meshAudit::of(toFixture(m)); }

// Unit sphere from an icosahedron subdivided `levels` times (20 * 4^levels faces).
inline editMesh icosphere(int levels, float radius = 1.0f)
{
    // The golden ratio: the twelve corners (0, 1, t), with their signs and cyclic orders, form a
    // regular icosahedron. They aren't of unit length yet.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<point3f> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    // Corners run counterclockwise seen from outside, so normals point outward; the subdivision
    // below has to keep that order.
    std::vector<std::array<ulong32, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int l = 0; l < levels; ++l) {
        // Shared by the faces of one level, so two neighbours get the same midpoint vertex.
        // Without it the mesh would come apart along its edges. One level turns 12 vertices into
        // 42, one more for each of the 30 edges.
        std::map<std::pair<ulong32, ulong32>, ulong32> mid;
        auto midpoint = [&](ulong32 a, ulong32 b) {
            // Neighbouring faces run along their shared edge in opposite directions; sorting the
            // ends gives both the same key.
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back((v[a] + v[b]) * 0.5f);
            return mid[key] = ulong32(v.size() - 1);
        };
        std::vector<std::array<ulong32, 3>> g;
        for (const auto& tri : f) {
            const ulong32 ab = midpoint(tri[0], tri[1]), bc = midpoint(tri[1], tri[2]), ca = midpoint(tri[2], tri[0]);
            // Three corner triangles and one in the middle, each wound like the parent.
            g.push_back({tri[0], ab, ca});
            g.push_back({tri[1], bc, ab});
            g.push_back({tri[2], ca, bc});
            g.push_back({ab, bc, ca});
        }
        f.swap(g);
    }
    editMesh m;
    // Points are moved onto the sphere only here, after the flat faces have been divided, so
    // triangles near the middle of an original face end up larger than those at its corners.
    for (auto p : v) m.addVertex(p * (radius / p.length()));
    for (const auto& tri : f) m.addTriFace(tri[0], tri[1], tri[2]);
    m.computeEVEF();
    return m;
}

using meshFixtures::grid;

// A closed model arch with `holes` small holes cut into its gingiva.
inline editMesh archWithHoles(int holes, int triangles = 6000, NUX::fixtures::archKind kind = NUX::fixtures::archKind::model)
{
    // The seed is fixed, so callers vary only the kind, the triangle target and the number of
    // holes.
    NUX::fixtures::archParams p;
    p.seed = 7;
    p.kind = kind;
    p.targetTriangles = triangles;
    p.holes = holes;
    NUX::fixtures::archGenerator gen(p);
    return fromFixture(gen.arch(NUX::fixtures::jaw::lower).mesh);
}

} // namespace algoFixtures
