// The longest closed chain where a horizontal plane cuts a mesh: the trim
// line the aligner tests and benchmarks draw on a fixture arch.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace NUX::testing {

using MESH::point3f;
using MESH::EDITING::editMeshNode;

// Ordered chain where the plane z = level cuts the mesh (the longest one).
inline std::vector<point3f> sliceLoop(const editMeshNode& n, float level)
{
    const auto& m = *n.getEditMesh();
    using edge = std::pair<unsigned, unsigned>;
    auto key = [](unsigned a, unsigned b) { return a < b ? edge(a, b) : edge(b, a); };
    std::map<edge, std::vector<edge>> link;
    std::map<edge, point3f> point;
    for (unsigned f = 0; f < m.fn(); ++f) {
        std::vector<edge> hits;
        for (unsigned k = 0; k < 3; ++k) {
            unsigned a = m.F2V(f, k), b = m.F2V(f, (k + 1) % 3);
            float za = m.vPos(a).z - level, zb = m.vPos(b).z - level;
            if ((za < 0) != (zb < 0)) {
                hits.push_back(key(a, b));
                point[key(a, b)] = m.vPos(a) + (m.vPos(b) - m.vPos(a)) * (za / (za - zb));
            }
        }
        if (hits.size() == 2)
            link[hits[0]].push_back(hits[1]), link[hits[1]].push_back(hits[0]);
    }
    std::set<edge> used;
    std::vector<point3f> best;
    for (const auto& [start, _] : link) {
        if (used.count(start))
            continue;
        std::vector<point3f> loop;
        edge cur = start;
        for (bool moved = true; moved;) {
            used.insert(cur);
            loop.push_back(point[cur]);
            moved = false;
            for (const auto& next : link[cur])
                if (!used.count(next)) {
                    cur = next, moved = true;
                    break;
                }
        }
        if (loop.size() > best.size())
            best = loop;
    }
    std::vector<point3f> thinned;
    for (std::size_t i = 0; i < best.size(); i += 3)
        thinned.push_back(best[i]);
    return thinned;
}

} // namespace NUX::testing
