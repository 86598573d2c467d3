/*
 * Cuts a mesh with a plane, keeps the side where the signed distance is zero or negative, and caps
 * the openings left in the plane. Vertex distances come first and decide everything after them:
 * each face is clipped into a polygon and fanned into triangles, with new vertices shared between
 * neighbouring faces. Edges left without a partner in the plane are then chained into loops and
 * filled by ear clipping. The result mesh is built last from the collected positions and
 * triangles.
 */
#include "framework_types/cad/iprPlaneCut.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

using NUX::MATH::plane3;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace NUX::CADENGINE {

namespace {

constexpr float onPlane = 1e-5f;
constexpr std::uint32_t none = 0xFFFFFFFFu;

struct point2 {
    double x, y;
};

// Twice the signed area of the triangle o, a, b, positive when it turns counterclockwise: (0,0),
// (1,0), (0,1) gives 1.
double cross2(const point2& o, const point2& a, const point2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool insideTriangle(const point2& p, const point2& a, const point2& b, const point2& c, double sign)
{
    // Points on an edge count as inside, so a corner whose triangle is touched by another vertex
    // is not cut off yet.
    return sign * cross2(a, b, p) >= 0.0 && sign * cross2(b, c, p) >= 0.0 && sign * cross2(c, a, p) >= 0.0;
}

// Triangles of a simple polygon, in the polygon's own orientation.
void earClip(const std::vector<std::uint32_t>& loop, const std::vector<point2>& flat,
             std::vector<std::uint32_t>& triangles)
{
    // These are positions in loop and flat, which run in parallel, not mesh vertex numbers.
    std::vector<std::size_t> rest(loop.size());
    for (std::size_t i = 0; i < rest.size(); ++i)
        rest[i] = i;
    double area = 0.0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const point2& a = flat[i];
        const point2& b = flat[(i + 1) % flat.size()];
        area += a.x * b.y - b.x * a.y;
    }
    // Only the sign of the doubled area is used; it lets the same tests serve loops running either
    // way round.
    const double sign = area >= 0.0 ? 1.0 : -1.0;
    while (rest.size() > 3) {
        bool clipped = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const std::size_t ia = rest[(i + rest.size() - 1) % rest.size()], ib = rest[i],
                              ic = rest[(i + 1) % rest.size()];
            // Reflex and nearly straight corners are passed over, since they cannot give a proper
            // ear.
            if (sign * cross2(flat[ia], flat[ib], flat[ic]) <= 1e-14)
                continue;
            bool empty = true;
            for (std::size_t j : rest) {
                if (j == ia || j == ib || j == ic)
                    continue;
                if (insideTriangle(flat[j], flat[ia], flat[ib], flat[ic], sign)) {
                    empty = false;
                    break;
                }
            }
            if (!empty)
                continue;
            triangles.insert(triangles.end(), {loop[ia], loop[ib], loop[ic]});
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped) {
            // Degenerate remainder (collinear or self-touching): a fan.
            for (std::size_t i = 1; i + 1 < rest.size(); ++i)
                triangles.insert(triangles.end(), {loop[rest[0]], loop[rest[i]], loop[rest[i + 1]]});
            return;
        }
    }
    // The last three corners form the final triangle, so a loop of n corners gives n - 2
    // triangles.
    if (rest.size() == 3)
        triangles.insert(triangles.end(), {loop[rest[0]], loop[rest[1]], loop[rest[2]]});
}

} // namespace

bool computeIPR(const editMeshNode& mesh, const plane3<float>& plane, editMeshNode& result, const wstring& debugPath)
{
    // The result is emptied before the mesh is read, so the two must be different objects.
    result.clear();
    const double length = plane.normal.length();
    // Written as a negation so that a NaN length is refused along with zero.
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    const point3<double> n{plane.normal.x / length, plane.normal.y / length, plane.normal.z / length};
    // The constant is scaled with the normal to make the sums below true distances. Normal (0,0,2)
    // with constant -4 becomes (0,0,1) and -2, so a point at z = 5 lies 3 above the plane and is
    // cut away.
    const double c = plane.constant / length;

    std::vector<double> d(mesh.vn(), 0.0);
    for (ulong32 v = 0; v < mesh.vn(); ++v) {
        const auto& p = mesh.vPos(v);
        const double s = n.x * p.x + n.y * p.y + n.z * p.z + c;
        // Snapping to exactly 0 lets the later sign tests and the comparison with 0.0 be exact,
        // and a vertex almost in the plane is reused instead of gaining a new one right beside it.
        d[v] = std::fabs(s) <= onPlane ? 0.0 : s;
    }

    std::vector<point3<float>> positions;
    std::vector<bool> planar;
    std::vector<std::uint32_t> kept(mesh.vn(), none);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> crossings;
    // Copies a vertex on first use and returns its new index afterwards, so vertices on the
    // removed side are not copied.
    auto keep = [&](std::uint32_t v) {
        if (kept[v] == none) {
            kept[v] = static_cast<std::uint32_t>(positions.size());
            positions.push_back(mesh.vPos(v));
            planar.push_back(d[v] == 0.0);
        }
        return kept[v];
    };
    auto cross = [&](std::uint32_t a, std::uint32_t b) {
        // The ordered key makes both faces at an edge get the same new vertex, whichever way they
        // walk it. Without that the cut would fall apart into unconnected edges.
        const auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        const auto found = crossings.find(key);
        if (found != crossings.end())
            return found->second;
        // Callers pass ends of strictly opposite sign, so the divisor is not zero. Distances -1
        // and 3 give t = 0.25, a quarter of the way from the first end.
        const double t = d[key.first] / (d[key.first] - d[key.second]);
        const auto& p = mesh.vPos(key.first);
        const auto& q = mesh.vPos(key.second);
        const auto index = static_cast<std::uint32_t>(positions.size());
        positions.push_back({static_cast<float>(p.x + (q.x - p.x) * t), static_cast<float>(p.y + (q.y - p.y) * t),
                             static_cast<float>(p.z + (q.z - p.z) * t)});
        planar.push_back(true);
        crossings.emplace(key, index);
        return index;
    };

    std::vector<std::uint32_t> triangles;
    for (ulong32 f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f))
            continue;
        const ulong32 k = mesh.f2vNum(f);
        if (k < 3)
            continue;
        std::vector<std::uint32_t> polygon;
        // Corners at or below the plane are kept and each strict change of side adds a crossing. A
        // triangle with distances -1, -1 and 2 becomes a polygon of four corners, hence two
        // triangles. A face touching the plane from above with one corner or edge keeps fewer than
        // three and adds none.
        for (ulong32 i = 0; i < k; ++i) {
            const std::uint32_t a = mesh.fV(f, i), b = mesh.fV(f, (i + 1) % k);
            if (d[a] <= 0.0)
                polygon.push_back(keep(a));
            if ((d[a] < 0.0 && d[b] > 0.0) || (d[a] > 0.0 && d[b] < 0.0))
                polygon.push_back(cross(a, b));
        }
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
            triangles.insert(triangles.end(), {polygon[0], polygon[i], polygon[i + 1]});
    }
    if (triangles.empty())
        return false;

    // The openings: edges used once, both ends in the plane. The cap runs
    // along them the other way.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (std::size_t t = 0; t < triangles.size(); t += 3)
        for (int i = 0; i < 3; ++i)
            ++directed[{triangles[t + i], triangles[t + (i + 1) % 3]}];
    std::unordered_multimap<std::uint32_t, std::uint32_t> next;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> capEdges;
    for (const auto& [edge, count] : directed) {
        if (count != 1 || directed.count({edge.second, edge.first}) != 0)
            continue;
        // Requiring both ends in the plane keeps holes that the mesh already had elsewhere from
        // being capped.
        if (!planar[edge.first] || !planar[edge.second])
            continue;
        // The edge is stored reversed so that the cap's triangles are oriented like the faces they
        // join.
        next.emplace(edge.second, edge.first);
        capEdges.emplace_back(edge.second, edge.first);
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, bool> used;
    // Several cap edges may leave one vertex where openings touch, so each edge is marked when
    // taken and is walked once.
    auto takeNext = [&](std::uint32_t from, std::uint32_t& to) {
        auto range = next.equal_range(from);
        for (auto it = range.first; it != range.second; ++it) {
            if (!used[{from, it->second}]) {
                used[{from, it->second}] = true;
                to = it->second;
                return true;
            }
        }
        return false;
    };
    // Plane basis with e1 x e2 = n.
    const point3<double> helper = std::fabs(n.x) < 0.9 ? point3<double>{1, 0, 0} : point3<double>{0, 1, 0};
    point3<double> e1 = helper.cross(n);
    e1.normalize();
    const point3<double> e2 = n.cross(e1);
    for (const auto& [a, b] : capEdges) {
        if (used[{a, b}])
            continue;
        used[{a, b}] = true;
        std::vector<std::uint32_t> loop{a, b};
        std::uint32_t to = 0;
        // The walk ends on returning to its start or when no unused edge leads on. The repeated
        // start is then dropped, as earClip joins the last corner to the first itself.
        while (loop.back() != a && takeNext(loop.back(), to))
            loop.push_back(to);
        if (loop.back() == a)
            loop.pop_back();
        if (loop.size() < 3)
            continue;
        std::vector<point2> flat;
        flat.reserve(loop.size());
        for (std::uint32_t v : loop) {
            const auto& p = positions[v];
            const point3<double> q{p.x, p.y, p.z};
            flat.push_back({q.dot(e1), q.dot(e2)});
        }
        earClip(loop, flat, triangles);
    }

    result.vertexReserve(static_cast<ulong32>(positions.size()));
    // Vertices are added in the order of their indices, which the triangles rely on.
    for (const auto& p : positions)
        result.addVertex(p);
    result.facesReserve(static_cast<ulong32>(triangles.size() / 3));
    for (std::size_t t = 0; t < triangles.size(); t += 3)
        result.addTriFace(triangles[t], triangles[t + 1], triangles[t + 2]);
    // Vertices kept for polygons of fewer than three corners may belong to no triangle and are
    // dropped here.
    result.removeUnReferenceVertex();
    result.computeVertexFaceNormalizedNormals(true);
    result.computedBoundingBoxVert(true);
    if (!debugPath.empty())
        result.writePlyToFile(debugPath, true, false);
    return result.fn() > 0;
}

} // namespace NUX::CADENGINE
