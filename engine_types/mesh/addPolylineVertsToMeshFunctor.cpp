/*
 * Puts one mesh vertex on the surface for each given point. Each point is first projected onto the
 * nearest face found by locate; the landing place then decides whether an existing corner is
 * reused, an edge is split or the face is replaced by a fan. Points are handled in order on the
 * same changing mesh, so a later point can land on vertices and faces made for an earlier one. The
 * search and the edge lookup walk the mesh's adjacency, which must be up to date before the first
 * point.
 */
#include "engine_types/mesh/addPolylineVertsToMeshFunctor.h"

#include "engine_types/mesh/algo/adjacencyPatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace NUX::MESH::ALGO::PARTITIONING::TRIMMING {

namespace {

// Closest point of triangle abc to p, with its barycentric weights.
point3f closestOnTriangle(const point3f& p, const point3f& a, const point3f& b, const point3f& c, float w[3])
{
    const point3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    auto set = [&](float x, float y, float z) {
        w[0] = x;
        w[1] = y;
        w[2] = z;
        return a * x + b * y + c * z;
    };
    // The tests run corner a, corner b, edge ab, corner c, edge ac, edge bc, then the interior,
    // and the first region that holds p wins. With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p =
    // (2,-1,5), d1 = 8, d3 = -8 and vc = -64, so edge ab is chosen with v = 0.5 and the result is
    // (2,0,0).
    if (d1 <= 0 && d2 <= 0) return set(1, 0, 0);
    const point3f bp = p - b;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return set(0, 1, 0);
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        // d1 - d3 is the squared length of ab, which makes v the fraction of the way from a to b.
        const float v = d1 / (d1 - d3);
        return set(1 - v, v, 0);
    }
    const point3f cp = p - c;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return set(0, 0, 1);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const float v = d2 / (d2 - d6);
        return set(1 - v, 0, v);
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const float v = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return set(0, 1 - v, v);
    }
    const float denom = va + vb + vc;
    if (!(std::abs(denom) > 0)) return set(1, 0, 0); // degenerate triangle
    // Here v is the weight of b and u that of c. In the same triangle p = (1,1,5) gives va = 128,
    // vb = vc = 64, so weights 0.5, 0.25, 0.25 and the point (1,1,0).
    const float v = vb / denom, u = vc / denom;
    return set(1 - v - u, v, u);
}

// Where a point lands: the face, the triangle of its fan, and the weights w of that triangle's
// three corners in the same order. An invalid face means nothing was found.
struct location {
    ulong32 face = editMesh::invalid;
    ulong32 triangle = 0; // fan triangle (0, t+1, t+2) of the face
    float w[3] = {0, 0, 0};
    point3f point;
    // The squared distance; it is only compared with other squared distances.
    float distance = FLT_MAX;
};

// Tries a face as a fan from its corner 0, a quad being (0,1,2) and (0,2,3), and keeps the nearest
// landing so far. On a tie the earlier candidate stays.
void consider(const editMesh& m, ulong32 f, const point3f& p, location& best)
{
    if (f >= m.fn() || m.isFaceDeleted(f)) return;
    for (ulong32 t = 0; t + 2 < m.F2VNUM(f); ++t) {
        location l;
        l.face = f;
        l.triangle = t;
        l.point = closestOnTriangle(p, m.vPos(m.F2V(f, 0)), m.vPos(m.F2V(f, t + 1)), m.vPos(m.F2V(f, t + 2)), l.w);
        l.distance = p.distanceSquared(l.point);
        if (l.distance < best.distance) best = l;
    }
}

location locate(const editMesh& m, const point3f& p, ulong32 hint)
{
    location best;
    if (hint < m.fn()) {
        // The hint and the faces around its corners: a split hint lives on in those.
        consider(m, hint, p, best);
        // The corners are read even when the hint face itself is deleted, since they lead to the
        // faces that took its place. With a hint the result is the nearest of this neighbourhood,
        // not of the whole mesh.
        for (ulong32 i = 0; i < m.F2VNUM(hint); ++i) {
            const ulong32 v = m.F2V(hint, i);
            for (ulong32 k = 0; k < m.V2ENUM(v); ++k) {
                const ulong32 e = m.V2E(v, k);
                for (ulong32 j = 0; j < m.E2FNUM(e); ++j) consider(m, m.eF(e, j), p, best);
            }
        }
        if (best.face != editMesh::invalid) return best;
    }
    for (ulong32 f = 0; f < m.fn(); ++f) consider(m, f, p, best);
    return best;
}

// The live edge between u and w, or invalid.
ulong32 edgeBetween(const editMesh& m, ulong32 u, ulong32 w)
{
    for (ulong32 k = 0; k < m.V2ENUM(u); ++k) {
        const ulong32 e = m.V2E(u, k);
        if (m.getOppositeVertexFromEdge(u, e) == w) return e;
    }
    return editMesh::invalid;
}

} // namespace

// On success out holds one vertex index per point, in order, with repeats where points share a
// corner. faces is either empty, for a search of the whole mesh, or holds one hint per point.
bool addPolylineVertsToMeshFunctor::addPolylineVertsToMesh(EDITING::editMeshNode* node,
                                                           const std::vector<point3f>& points,
                                                           const std::vector<ulong32>& faces,
                                                           std::vector<ulong32>& out, bool snap) const
{
    out.clear();
    if (node == nullptr || (!faces.empty() && faces.size() != points.size())) return false;
    // Checked for all points before the mesh is touched.
    for (const point3f& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    editMesh& m = *node->getEditMesh();
    if (m.liveFn() == 0) return false;
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const location l = locate(m, points[i], faces.empty() ? editMesh::invalid : faces[i]);
        const ulong32 f = l.face;
        if (f == editMesh::invalid) return false; // only faces without area left: nothing to land on
        // Corners of the fan triangle, in the order of l.w; in a face with more than three corners
        // they are not the whole face.
        const ulong32 c[3] = {m.F2V(f, 0), m.F2V(f, l.triangle + 1), m.F2V(f, l.triangle + 2)};
        float longest = 0;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
            longest = std::max(longest, m.vPos(m.F2V(f, k)).distance(m.vPos(m.F2V(f, (k + 1) % m.F2VNUM(f)))));
        // Snapping reaches 1% of the face's longest edge: 0.02 for an edge of length 2.
        const float snapDistance = snap ? 0.01f * longest : 0.0f;
        // A corner it falls on (or snaps to).
        ulong32 nearest = 0;
        for (ulong32 k = 1; k < 3; ++k)
            if (l.point.distanceSquared(m.vPos(c[k])) < l.point.distanceSquared(m.vPos(c[nearest]))) nearest = k;
        // The weight test catches a landing so near the corner that 1 - v rounds to 1 while the
        // distance is still above zero.
        if (l.point.distance(m.vPos(c[nearest])) <= snapDistance || l.w[nearest] >= 1.0f) {
            out.push_back(c[nearest]);
            continue;
        }
        // On an edge of the face: split the edge (both faces on it).
        const float onEdge = 1e-5f;
        // 3 stands for no weight near zero. A weight near zero puts the point on the side opposite
        // that corner: weights (0.3, 0, 0.7) give zero = 1 and the side between c[2] and c[0].
        ulong32 zero = 3;
        for (ulong32 k = 0; k < 3; ++k)
            if (l.w[k] <= onEdge) zero = k;
        if (zero < 3) {
            const ulong32 u = c[(zero + 1) % 3], w = c[(zero + 2) % 3];
            // In a larger face this side may be a diagonal of the fan, which is no mesh edge; the
            // point then lies inside the face and the fan below handles it.
            const ulong32 e = edgeBetween(m, u, w);
            if (e != editMesh::invalid) {
                const ulong32 v = m.splitEdge(e, l.point);
                if (v != editMesh::invalid) {
                    out.push_back(v);
                    continue;
                }
            }
        }
        // Inside: the face becomes a fan around the new vertex.
        const ulong32 v = m.addVertex(l.point);
        std::vector<std::array<ulong32, 3>> fan;
        const ulong32 n = m.F2VNUM(f);
        // One triangle per side, so a quad gives four, each keeping the face's winding. The
        // corners and the selected flag are read before the face is deleted.
        for (ulong32 k = 0; k < n; ++k) fan.push_back({m.F2V(f, k), m.F2V(f, (k + 1) % n), v});
        const bool selected = m.isFaceSelected(f);
        node->deleteFace(f);
        std::vector<ulong32> added;
        addTriFacesKeepAdjacency(m, fan, &added);
        if (selected)
            for (ulong32 g : added) node->selectFace(g);
        out.push_back(v);
    }
    // Split edges hand their faces' flags to the new halves: the node's list
    // of selected faces follows.
    if (!node->getSelectedFaces().empty()) {
        // Gathered before deselecting, because the scan reads the flags that the selection is
        // rebuilt from.
        std::vector<ulong32> selected;
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (m.isFaceSelected(f) && !m.isFaceDeleted(f)) selected.push_back(f);
        node->deselectAllFaces();
        for (ulong32 f : selected) node->selectFace(f);
    }
    node->clearAxisAlignedBoundingBoxVert();
    node->clearFaceNormal();
    node->clearVertexNormal();
    return true;
}

// Uses each control point's face index as the hint for its position.
bool addPolylineVertsToMeshFunctor::addPolylineVertsToMesh(EDITING::editMeshNode* node,
                                                           const EDITING::MODIFIER::polylineDescriptor& polyline,
                                                           std::vector<ulong32>& out, bool snap) const
{
    std::vector<point3f> points;
    std::vector<ulong32> faces;
    for (const auto& cp : polyline.controlPoints) {
        points.push_back(cp.position);
        faces.push_back(cp.faceIndex);
    }
    return addPolylineVertsToMesh(node, points, faces, out, snap);
}

} // namespace NUX::MESH::ALGO::PARTITIONING::TRIMMING
