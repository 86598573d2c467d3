/*
 * Joins an arch mesh and a base mesh into one triangle mesh by filling the ring-shaped gap between
 * their open borders. The vertices of both go into one shared point list, and the faces, the gap's
 * strip included, are triangles of indices into that list, so the strip meets both meshes at their
 * own border points. The gap becomes a single polygon when a doubled bridge edge links the two
 * loops, and ear clipping then cuts it up as seen along z. Vertices must be appended before faces,
 * because the maps made in the first step translate the indices in the second.
 */
#include "virtual_base/closedBaseModel.h"

#include "engine_types/mesh/editMeshNode.h"
#include "virtual_base/baseJoin.h"
#include "virtual_base/baseMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace NUX::ORTHOENGINE {

using MATH::point3;
using MESH::editMesh;
using MESH::EDITING::editMeshNode;

namespace {

struct v2 {
    double x, y;
};
using tri = std::array<std::uint32_t, 3>;

// Twice the signed area of abc: positive for a left turn, zero when flat. (0,0), (1,0), (0,1)
// gives 1.
double orient(const v2& a, const v2& b, const v2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }
// Exact comparison is enough, because the two ends of a bridge come from the same point index.
bool samePlace(const v2& a, const v2& b) { return a.x == b.x && a.y == b.y; }

// Shoelace sum, positive for a counter-clockwise ring: the unit square gives 1, and the same
// square run backwards gives -1.
double signedArea(const std::vector<v2>& pts, const std::vector<std::uint32_t>& ring)
{
    double a = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const v2& p = pts[ring[i]];
        const v2& q = pts[ring[(i + 1) % ring.size()]];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Ear clipping of a simple counter-clockwise polygon (indices into pts).
// Only strictly convex corners are cut, so no triangle is flat; a vertex at
// the same place as a corner (the two ends of a hole's bridge) does not
// block an ear.
bool earClip(const std::vector<v2>& pts, const std::vector<std::uint32_t>& ring, std::vector<tri>& out)
{
    const std::size_t n = ring.size();
    if (n < 3) return false;
    // The links hold positions in the ring, not point indices: a bridged ring names two points
    // twice, and each occurrence needs its own neighbours.
    std::vector<std::size_t> prev(n), next(n);
    for (std::size_t i = 0; i < n; ++i) prev[i] = (i + n - 1) % n, next[i] = (i + 1) % n;
    auto isEar = [&](std::size_t p, std::size_t i, std::size_t q) {
        const v2 &a = pts[ring[p]], &b = pts[ring[i]], &c = pts[ring[q]];
        if (orient(a, b, c) <= 0) return false;
        // Visits the vertices still in the ring outside the corner. One lying exactly on an edge
        // of the triangle blocks it too.
        for (std::size_t r = next[q]; r != p; r = next[r]) {
            const v2& x = pts[ring[r]];
            if (samePlace(x, a) || samePlace(x, b) || samePlace(x, c)) continue;
            if (orient(a, b, x) >= 0 && orient(b, c, x) >= 0 && orient(c, a, x) >= 0) return false;
        }
        return true;
    };
    std::size_t remaining = n, i = 0, misses = 0;
    while (remaining > 3) {
        const std::size_t p = prev[i], q = next[i];
        if (isEar(p, i, q)) {
            out.push_back({ring[p], ring[i], ring[q]});
            next[p] = q, prev[q] = p;
            --remaining;
            // Cutting i changed the corner at p, which may now be an ear, so the search steps back
            // to it.
            i = p;
            misses = 0;
            continue;
        }
        i = q;
        // A full lap without a cut means no ear is left, so the loop ends here instead of circling
        // for ever. Triangles already pushed stay in out, and the callers drop them.
        if (++misses > remaining) return false;
    }
    const std::size_t p = prev[i], q = next[i];
    if (orient(pts[ring[p]], pts[ring[i]], pts[ring[q]]) <= 0) return false;
    out.push_back({ring[p], ring[i], ring[q]});
    return true;
}

// One polygon from a counter-clockwise outer ring and a clockwise hole inside
// it, joined by a bridge from the hole's rightmost vertex to an outer vertex
// it sees.
std::vector<std::uint32_t> bridgeHole(const std::vector<v2>& pts, const std::vector<std::uint32_t>& outer,
                                      const std::vector<std::uint32_t>& hole)
{
    std::size_t m = 0;
    for (std::size_t i = 1; i < hole.size(); ++i)
        if (pts[hole[i]].x > pts[hole[m]].x) m = i;
    const v2 M = pts[hole[m]];
    double best = std::numeric_limits<double>::infinity();
    std::size_t k = outer.size();
    for (std::size_t i = 0; i < outer.size(); ++i) {
        const v2 &a = pts[outer[i]], &b = pts[outer[(i + 1) % outer.size()]];
        // Skips edges wholly above or below the ray running from M towards +x. Horizontal edges
        // are skipped as well, as they would divide by zero in the next step.
        if ((a.y - M.y) * (b.y - M.y) > 0 || a.y == b.y) continue;
        // Where the edge crosses the ray: with M at (0,0), the edge (4,-2) to (6,2) gives 4 + 2 *
        // 2 / 4 = 5. The end with the larger x, here (6,2), becomes the candidate k.
        const double x = a.x + (M.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x < M.x || x >= best) continue;
        best = x;
        k = a.x > b.x ? i : (i + 1) % outer.size();
    }
    if (k == outer.size()) return {};
    // An outer vertex inside the triangle (M, hit, P) would hide P: take the
    // one nearest the ray's direction instead.
    const v2 I{best, M.y};
    v2 P = pts[outer[k]];
    // P may lie on either side of the ray, which flips the turn of the triangle, so the inside
    // test below needs to know the side.
    const bool up = orient(M, I, P) > 0;
    double bestCos = -2;
    std::size_t hidden = outer.size();
    for (std::size_t i = 0; i < outer.size(); ++i) {
        const v2& r = pts[outer[i]];
        if (i == k || samePlace(r, P)) continue;
        const bool inside = up ? (orient(M, I, r) >= 0 && orient(I, P, r) >= 0 && orient(P, M, r) >= 0)
                               : (orient(M, I, r) <= 0 && orient(I, P, r) <= 0 && orient(P, M, r) <= 0);
        if (!inside || (r.x == M.x && r.y == M.y)) continue;
        const double len = std::hypot(r.x - M.x, r.y - M.y);
        const double c = len > 0 ? (r.x - M.x) / len : -2;
        // The largest cosine is the smallest angle to the ray. The start value -2 lies below every
        // cosine.
        if (c > bestCos) bestCos = c, hidden = i;
    }
    if (hidden != outer.size()) k = hidden;
    std::vector<std::uint32_t> ring(outer.begin(), outer.begin() + std::ptrdiff_t(k) + 1);
    // Runs one step past the hole's size to come back to m, and the outer part resumes at k. With
    // k = 1, m = 0, four outer and three hole vertices the ring is o0 o1 h0 h1 h2 h0 o1 o2 o3.
    for (std::size_t i = 0; i <= hole.size(); ++i) ring.push_back(hole[(m + i) % hole.size()]);
    ring.insert(ring.end(), outer.begin() + std::ptrdiff_t(k), outer.end());
    return ring;
}

// Column-major matrix with the translation in m[12] to m[14]; the bottom row is ignored.
point3<float> placed(const std::array<float, 16>& m, const point3<float>& p)
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Live vertices of a node in world coordinates, appended; map[v] their new index.
void appendVertices(const editMeshNode& node, std::vector<point3<float>>& points, std::vector<std::uint32_t>& map)
{
    const editMesh& m = *node.getEditMesh();
    // Deleted vertices keep the maximum value as a mark that they have no new index.
    map.assign(m.vn(), std::numeric_limits<std::uint32_t>::max());
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        map[v] = std::uint32_t(points.size());
        points.push_back(placed(node.matrix(), m.vPos(v)));
    }
}

// The node's faces as triangles of the new indices: small faces as fans,
// larger ones (a base's cap, flat in the base plane) by ear clipping.
bool appendTriangles(const editMeshNode& node, const std::vector<std::uint32_t>& map,
                     const std::vector<point3<float>>& points, std::vector<tri>& out)
{
    const editMesh& m = *node.getEditMesh();
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.fVNum(f);
        std::vector<std::uint32_t> ring;
        for (ulong32 i = 0; i < n; ++i) ring.push_back(map[m.fV(f, i)]);
        if (n <= 4) {
            for (ulong32 i = 1; i + 1 < n; ++i) out.push_back({ring[0], ring[i], ring[i + 1]});
            continue;
        }
        // As long as the whole point list, so that ring indices work unchanged; only the ring's
        // own entries are filled.
        std::vector<v2> flat(points.size());
        for (std::uint32_t v : ring) flat[v] = {points[v].x, points[v].y};
        const bool ccw = signedArea(flat, ring) > 0;
        // earClip needs a counter-clockwise ring. A face that runs clockwise seen along z is
        // reversed for it, and its triangles are turned back afterwards to keep the face's
        // orientation.
        if (!ccw) std::reverse(ring.begin(), ring.end());
        std::vector<tri> pieces;
        if (!earClip(flat, ring, pieces)) return false;
        for (tri t : pieces) out.push_back(ccw ? t : tri{t[0], t[2], t[1]});
    }
    return true;
}

bool singleBorder(const editMeshNode& node, editMeshNode& copy, std::vector<std::uint32_t>& loop)
{
    copy = node;
    copy.getEditMesh()->computeEVEF();
    loop = boundaryVertexLoop(copy);
    const editMesh& m = *copy.getEditMesh();
    std::size_t borderEdges = 0;
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.eFNum(e) == 1) ++borderEdges;
    // A closed loop has as many vertices as edges, so any further border shows as a surplus: a
    // loop of 40 beside a hole of 3 edges gives 43 border edges and is refused.
    return loop.size() >= 3 && loop.size() == borderEdges;
}

} // namespace

bool buildClosedArchWithBase(const editMeshNode& arch, const editMeshNode& base, editMeshNode& out, std::string* why)
{
    auto fail = [&](const char* text) {
        out.clear();
        if (why != nullptr) *why = text;
        return false;
    };
    editMeshNode archCopy, baseCopy;
    std::vector<std::uint32_t> archLoop, baseLoop;
    if (!singleBorder(arch, archCopy, archLoop)) return fail("the arch has no single open border");
    if (!singleBorder(base, baseCopy, baseLoop)) return fail("the base has no single open rim");

    std::vector<point3<float>> points;
    std::vector<std::uint32_t> archMap, baseMap;
    appendVertices(archCopy, points, archMap);
    appendVertices(baseCopy, points, baseMap);
    std::vector<tri> triangles;
    if (!appendTriangles(archCopy, archMap, points, triangles) || !appendTriangles(baseCopy, baseMap, points, triangles))
        return fail("a face of the base could not be triangulated");

    std::vector<v2> flat(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) flat[i] = {points[i].x, points[i].y};
    std::vector<std::uint32_t> inner, outer;
    for (std::uint32_t v : archLoop) inner.push_back(archMap[v]);
    for (std::uint32_t v : baseLoop) outer.push_back(baseMap[v]);
    const double innerArea = signedArea(flat, inner), outerArea = signedArea(flat, outer);
    // Sizes are compared without sign, because the direction of either loop is not settled yet.
    if (std::fabs(innerArea) >= std::fabs(outerArea)) return fail("the arch's border is not inside the base's rim");
    // bridgeHole wants the hole clockwise and the outer ring counter-clockwise. Only these copies
    // are turned; archLoop keeps its direction for the check below.
    if (innerArea > 0) std::reverse(inner.begin(), inner.end());
    if (outerArea < 0) std::reverse(outer.begin(), outer.end());
    const std::vector<std::uint32_t> ring = bridgeHole(flat, outer, inner);
    std::vector<tri> strip;
    if (ring.empty() || !earClip(flat, ring, strip)) return fail("the floor between arch and base could not be triangulated");

    // The strip runs each border edge against the arch face beside it.
    const std::uint32_t from = archMap[archLoop[0]], to = archMap[archLoop[1]];
    // Neighbouring faces must run their common edge in opposite directions. If the strip runs the
    // arch loop's first edge the same way as the loop, the whole strip is turned over; one edge
    // decides, since ear clipping gives every triangle the same turn.
    bool along = false;
    for (const tri& t : strip)
        for (int i = 0; i < 3; ++i)
            if (t[i] == from && t[(i + 1) % 3] == to) along = true;
    for (tri& t : strip) {
        if (along) std::swap(t[1], t[2]);
        triangles.push_back(t);
    }

    prismFaces faces;
    faces.reserve(triangles.size());
    for (const tri& t : triangles) faces.push_back({t[0], t[1], t[2]});
    loadMeshFromPointsAndPolygons(out, points, faces);
    return true;
}

} // namespace NUX::ORTHOENGINE
