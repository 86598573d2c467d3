// Meshes and checks for the key and pull tests: a mushroom-shaped crown
// (a stem under an overhanging cap), flat patches, and the crossings of a
// mesh by lines along a direction.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace boundingKeyMeshes {

using NUX::ulong32;
using NUX::MESH::editMesh;
using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;

// Closed surface of revolution about Y, outward oriented: a stem of radius 2
// from y = 0 to 3 under a cap whose rim (radius 4.2) overhangs it, domed up
// to y = 6.
inline editMeshNode mushroom(int segments = 48)
{
    constexpr float pi = 3.14159265358979f;
    std::vector<std::pair<float, float>> profile; // (r, y), bottom pole to top pole
    profile.push_back({0, 0});
    for (float r = 0.5f; r < 2.0f; r += 0.5f) profile.push_back({r, 0});
    for (float y = 0; y <= 3.0f + 1e-4f; y += 0.3f) profile.push_back({2, y});
    for (float r = 2.4f; r < 4.2f; r += 0.4f) profile.push_back({r, 3.0f + 0.1f * (r - 2.0f)});
    for (int k = 0; k <= 16; ++k) {
        const float t = -0.1f + (0.5f * pi + 0.1f) * float(k) / 16.0f;
        const float r = 4.2f * std::cos(t);
        if (r < 0.3f) break;
        profile.push_back({r, 3.4f + 2.6f * std::sin(t)});
    }
    profile.push_back({0, 6.0f});
    editMeshNode node;
    editMesh& m = *node.getEditMesh();
    const ulong32 bottom = m.addVertex(point3f(0, 0, 0));
    std::vector<ulong32> ringStart;
    for (std::size_t k = 1; k + 1 < profile.size(); ++k) {
        ringStart.push_back(m.vn());
        for (int s = 0; s < segments; ++s) {
            const float a = 2 * pi * float(s) / float(segments);
            m.addVertex(point3f(profile[k].first * std::cos(a), profile[k].second, profile[k].first * std::sin(a)));
        }
    }
    const ulong32 top = m.addVertex(point3f(0, 6.0f, 0));
    auto id = [&](std::size_t ring, int s) { return ringStart[ring] + ulong32(s % segments); };
    // Seen from outside (below for the bottom): counter-clockwise.
    for (int s = 0; s < segments; ++s) m.addTriFace(bottom, id(0, s), id(0, s + 1));
    for (std::size_t k = 0; k + 1 < ringStart.size(); ++k)
        for (int s = 0; s < segments; ++s) {
            m.addTriFace(id(k, s), id(k + 1, s), id(k + 1, s + 1));
            m.addTriFace(id(k, s), id(k + 1, s + 1), id(k, s + 1));
        }
    const std::size_t last = ringStart.size() - 1;
    for (int s = 0; s < segments; ++s) m.addTriFace(top, id(last, s + 1), id(last, s));
    m.computeEVEF();
    return node;
}

// Square patch [x0, x0 + size] x [z0, z0 + size] at height y, n x n cells,
// facing +Y.
inline void addPatch(editMesh& m, float x0, float z0, float size, float y, int n)
{
    const ulong32 base = m.vn();
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            m.addVertex(point3f(x0 + size * float(i) / float(n), y, z0 + size * float(j) / float(n)));
    auto id = [&](int i, int j) { return base + ulong32(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            m.addTriFace(id(i, j), id(i, j + 1), id(i + 1, j + 1));
            m.addTriFace(id(i, j), id(i + 1, j + 1), id(i + 1, j));
        }
}

// Where the line p + t * d meets triangle (a, b, c): appends its t.
inline void crossTriangle(const point3f& a, const point3f& b, const point3f& c, const point3f& p, const point3f& d,
                          std::vector<double>& ts)
{
    const point3f e1 = b - a, e2 = c - a, h = d.cross(e2);
    const double det = e1.dot(h);
    if (std::abs(det) < 1e-12) return;
    const point3f s = p - a;
    const double u = s.dot(h) / det;
    if (u < 0 || u > 1) return;
    const point3f q = s.cross(e1);
    const double v = d.dot(q) / det;
    if (v < 0 || u + v > 1) return;
    ts.push_back(e2.dot(q) / det);
}

// The crossing parameters sorted, with repeats closer than 1e-5 (a line
// through a shared edge) merged.
inline std::vector<double> mergedCrossings(std::vector<double> ts)
{
    std::sort(ts.begin(), ts.end());
    std::vector<double> out;
    for (double t : ts)
        if (out.empty() || t - out.back() > 1e-5) out.push_back(t);
    return out;
}

// Parameters t of the crossings of the line p + t * d (unit d) with the live
// triangles (polygons as fans) of m, merged as above.
inline std::vector<double> crossings(const editMesh& m, const point3f& p, const point3f& d)
{
    std::vector<double> ts;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i)
            crossTriangle(m.vPos(m.F2V(f, 0)), m.vPos(m.F2V(f, i)), m.vPos(m.F2V(f, i + 1)), p, d, ts);
    }
    return mergedCrossings(std::move(ts));
}

} // namespace boundingKeyMeshes
