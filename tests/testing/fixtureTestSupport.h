// Shared helpers for the fixture tests: cached arches and small mesh queries.
#pragma once

#include "testing/archGenerator.h"
#include "testing/meshAudit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace fixtureTest {

using namespace NUX::fixtures;

// Faces with one label as a mesh of their own.
inline fixtureMesh withLabel(const fixtureMesh& mesh, int label)
{
    fixtureMesh out;
    out.vertices = mesh.vertices;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (mesh.labels[f] == label) {
            out.faces.push_back(mesh.faces[f]);
            out.labels.push_back(label);
        }
    }
    out.removeUnusedVertices();
    return out;
}

// Distance from p to the nearest vertex (optionally only vertices of faces with `label`).
inline double nearestVertex(const fixtureMesh& mesh, const vec3& p, int label = -1)
{
    double best = 1e300;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (label >= 0 && mesh.labels[f] != label) {
            continue;
        }
        for (auto v : mesh.faces[f]) {
            best = std::min(best, distance(mesh.vertex(v), p));
        }
    }
    return best;
}

// Vertices of faces (optionally with one label) bucketed for near-point queries.
class vertexGrid {
public:
    vertexGrid(const fixtureMesh& mesh, double cell, int label = -1) : m_cell(cell)
    {
        std::vector<char> seen(mesh.vertices.size(), 0);
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            if (label >= 0 && mesh.labels[f] != label) {
                continue;
            }
            for (auto v : mesh.faces[f]) {
                if (!seen[v]) {
                    seen[v] = 1;
                    const vec3 p = mesh.vertex(v);
                    m_cells[key(p)].push_back(p);
                }
            }
        }
    }
    // Distance to the nearest vertex when closer than the cell size, else a large value.
    double nearest(const vec3& p) const
    {
        double best = 1e300;
        const auto c = cellOf(p);
        for (long dx = -1; dx <= 1; ++dx) {
            for (long dy = -1; dy <= 1; ++dy) {
                for (long dz = -1; dz <= 1; ++dz) {
                    auto it = m_cells.find(pack(c[0] + dx, c[1] + dy, c[2] + dz));
                    if (it != m_cells.end()) {
                        for (const auto& q : it->second) {
                            best = std::min(best, distance(p, q));
                        }
                    }
                }
            }
        }
        return best;
    }

private:
    std::array<long, 3> cellOf(const vec3& p) const
    {
        return {static_cast<long>(std::floor(p.x / m_cell)), static_cast<long>(std::floor(p.y / m_cell)),
                static_cast<long>(std::floor(p.z / m_cell))};
    }
    static long long pack(long x, long y, long z) { return ((x + 100000) * 200000LL + (y + 100000)) * 200000LL + z; }
    long long key(const vec3& p) const
    {
        const auto c = cellOf(p);
        return pack(c[0], c[1], c[2]);
    }
    double m_cell;
    std::map<long long, std::vector<vec3>> m_cells;
};

inline double rotationAngle(const mat3& r)
{
    const double c = std::clamp((r(0, 0) + r(1, 1) + r(2, 2) - 1) / 2, -1.0, 1.0);
    return std::acos(c);
}

inline double determinant(const mat3& r)
{
    return dot(r.column(0), cross(r.column(1), r.column(2)));
}

} // namespace fixtureTest
