// A closed, outward-facing box mesh with shared vertices and the checks the
// cut tests make on meshes: open edges, consistent orientation, extent.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <tuple>
#include <utility>

namespace cuttest {

using point3f = NUX::MATH::point3<float>;
using NUX::MESH::EDITING::editMeshNode;

// Box from lo to hi, each side split into n x n squares (two triangles each).
inline editMeshNode closedBox(const point3f& lo, const point3f& hi, int n = 4)
{
    editMeshNode mesh;
    // Keyed by integer grid position, so squares that meet on a box edge or corner get the same
    // vertex without comparing floats; separate vertices there would make openEdges count the
    // seams.
    std::map<std::tuple<int, int, int>, NUX::ulong32> index;
    auto vertex = [&](int i, int j, int k) {
        const auto key = std::make_tuple(i, j, k);
        const auto found = index.find(key);
        if (found != index.end())
            return found->second;
        // For example lo.x = -2, hi.x = 2, n = 5 and i = 2 give x = -2 + 4 * 2 / 5 = -0.4. n must
        // be at least 1; with 0 no square is made and the mesh comes back empty.
        const point3f p{lo.x + (hi.x - lo.x) * float(i) / float(n), lo.y + (hi.y - lo.y) * float(j) / float(n),
                        lo.z + (hi.z - lo.z) * float(k) / float(n)};
        const NUX::ulong32 v = mesh.addVertex(p);
        index.emplace(key, v);
        return v;
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side <= 1; ++side) {
            // Cyclic order keeps the frame right-handed: axis 0 gives (1, 2), axis 1 gives (2, 0),
            // axis 2 gives (0, 1).
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    auto at = [&](int da, int db) {
                        int c[3];
                        c[axis] = side * n;
                        c[u] = a + da;
                        c[w] = b + db;
                        return vertex(c[0], c[1], c[2]);
                    };
                    // The corners run round the square, and both triangles share the diagonal
                    // p0-p2 in opposite directions.
                    const NUX::ulong32 p0 = at(0, 0), p1 = at(1, 0), p2 = at(1, 1), p3 = at(0, 1);
                    // (u, w, axis) is right-handed: the +axis side runs u then w.
                    if (side == 1) {
                        mesh.addTriFace(p0, p1, p2);
                        mesh.addTriFace(p0, p2, p3);
                    } else {
                        mesh.addTriFace(p0, p2, p1);
                        mesh.addTriFace(p0, p3, p2);
                    }
                }
        }
    }
    return mesh;
}

// Directed edges used once without their reverse (open or badly oriented).
inline int openEdges(const editMeshNode& mesh)
{
    std::map<std::pair<NUX::ulong32, NUX::ulong32>, int> directed;
    for (NUX::ulong32 f = 0; f < mesh.fn(); ++f) {
        const NUX::ulong32 k = mesh.f2vNum(f);
        for (NUX::ulong32 i = 0; i < k; ++i)
            ++directed[{mesh.fV(f, i), mesh.fV(f, (i + 1) % k)}];
    }
    int open = 0;
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        // A border edge counts once, as its reverse is absent. Where three faces meet, one
        // direction has count 2 and the other 1, so both entries count.
        if (count != 1 || back == directed.end() || back->second != 1)
            ++open;
    }
    return open;
}

// Enclosed volume (divergence theorem); positive for outward faces.
inline double signedVolume(const editMeshNode& mesh)
{
    double volume = 0.0;
    for (NUX::ulong32 f = 0; f < mesh.fn(); ++f) {
        const NUX::ulong32 k = mesh.f2vNum(f);
        const point3f& a = mesh.vPos(mesh.fV(f, 0));
        // A fan from corner 0 handles polygons as well as triangles. Writing i + 1 < k avoids the
        // unsigned wrap of k - 1 when k is 0.
        for (NUX::ulong32 i = 1; i + 1 < k; ++i) {
            const point3f& b = mesh.vPos(mesh.fV(f, i));
            const point3f& c = mesh.vPos(mesh.fV(f, i + 1));
            // a . (b x c) is six times the signed volume of the tetrahedron from the origin. The
            // sum is independent of the origin only for a closed mesh.
            volume += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                      double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                      double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
        }
    }
    return volume / 6.0;
}

inline std::pair<point3f, point3f> extent(const editMeshNode& mesh)
{
    // With no vertices these values are returned as they are, so lo is above hi.
    point3f lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (NUX::ulong32 v = 0; v < mesh.vn(); ++v) {
        const point3f& p = mesh.vPos(v);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    return {lo, hi};
}

} // namespace cuttest
