/*
 * Cuts the open rim of a base prism along a line of border points and rebuilds the prism as a wall
 * and a cap between that rim and the base plane. Points are grouped by side face and sorted along
 * the rim edge, the rim corners are moved, and new vertices are spliced into copied corner lists.
 * Those lists form a temporary mesh from which boundaryVertexLoop reads the rim, and the final
 * mesh is built from that loop. Vertex numbers stay the same through these stages. The boundary
 * walk needs current adjacency, so computeEVEF has to come before it.
 */
#include "virtual_base/baseJoin.h"

#include "engine_types/mesh/editMeshNode.h"
#include "virtual_base/baseMesh.h"
#include "virtual_base/sketchGeometry.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace NUX::ORTHOENGINE {

using MATH::point3;
using MESH::editMesh;
using MESH::EDITING::editMeshNode;

namespace {

// A border point while it is sorted along a rim edge. input is its index in the caller's list,
// kept because sorting loses the order that vertexOfPoint is written in; t is its distance along
// the edge from the edge's vertex 0.
struct facePoint {
    point3<float> pos;
    std::size_t input = 0;
    float t = 0;
};

// Keeps a point at least 5 units from the base plane at |z| = h.
point3<float> clampToBase(point3<float> p, float h)
{
    // The sign of z is kept, so one test serves bases on either side of zero: with h = 17.5 the
    // limit is 12.5, and z = -16 becomes -12.5 while z = 16 becomes 12.5.
    if (std::fabs(p.z) > h - 5.0f) p.z = p.z < 0 ? 5.0f - h : h - 5.0f;
    return p;
}

// The corner index of `v` in face f, or count when absent.
ulong32 cornerOf(const editMesh& m, ulong32 f, ulong32 v)
{
    for (ulong32 i = 0; i < m.fVNum(f); ++i)
        if (m.fV(f, i) == v) return i;
    return m.fVNum(f);
}

// Least-squares plane of a face's corners: centroid and Newell normal.
void facePlane(const editMesh& m, ulong32 f, point3<float>& centre, point3<float>& normal)
{
    const ulong32 n = m.fVNum(f);
    centre = {0, 0, 0};
    normal = {0, 0, 0};
    for (ulong32 i = 0; i < n; ++i) {
        const point3<float>& a = m.vPos(m.fV(f, i));
        const point3<float>& b = m.vPos(m.fV(f, (i + 1) % n));
        // Summing over the edges gives a usable normal even when the corners are not quite
        // coplanar, where a cross product of three chosen corners would depend on the choice. Its
        // direction follows the corner order.
        normal += point3<float>((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        centre += a;
    }
    centre /= float(n);
    normal.normalize();
}

// Where the line o1 + s d1 passes closest to the line o2 + t d2 (the point
// on the first line); false for parallel lines. Decided in 3D as a whole, so
// a direction that lies in a coordinate plane up to rounding is still met.
bool meetLines(const point3<float>& o1, const point3<float>& d1, const point3<float>& o2, const point3<float>& d2,
               point3<float>& out)
{
    const double a = d1.dot(d1), b = d1.dot(d2), c = d2.dot(d2);
    const point3<float> w = o1 - o2;
    const double d = d1.dot(w), e = d2.dot(w);
    const double den = a * c - b * b;
    // den equals a * c times the squared sine of the angle between the lines, so the limit is
    // relative and does not depend on the lengths of d1 and d2. A zero direction also ends here,
    // before the division.
    if (den <= 1e-12 * a * c || a == 0 || c == 0) return false;
    // For o1 = (0,0,0), d1 = (1,0,0), o2 = (3,0,-2), d2 = (0,0,1): a = c = 1, b = 0, d = -3, e =
    // 2, so s = 3 and the result is (3,0,0).
    const double s = (b * e - c * d) / den;
    out = o1 + d1 * float(s);
    return true;
}

// Drops p perpendicularly onto the plane. The normal must have unit length; which way it faces
// makes no difference.
point3<float> onPlane(const point3<float>& p, const point3<float>& centre, const point3<float>& normal)
{
    return p - normal * (p - centre).dot(normal);
}

} // namespace

// Gives each edge that has a single face a direction taken from that face, stores it as a from-to
// link, and follows the links from the first one found. A mesh without border edges gives an empty
// loop.
std::vector<std::uint32_t> boundaryVertexLoop(const editMeshNode& node)
{
    const editMesh& m = *node.getEditMesh();
    // next[v]: the vertex after v along the boundary, the way v's border face walks it.
    std::map<ulong32, ulong32> next;
    ulong32 start = editMesh::invalid;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e) || m.eFNum(e) != 1) continue;
        const ulong32 f = m.eF(e, 0);
        const ulong32 a = m.eV(e, 0), b = m.eV(e, 1);
        const ulong32 ca = cornerOf(m, f, a);
        // The stored order of an edge's ends says nothing about the face's winding, so the face
        // decides. For corners (4, 7, 9, 2) and an edge stored as (9, 7), the corner after 9 is 2,
        // not 7, and the link becomes 7 -> 9.
        const bool forward = m.fV(f, (ca + 1) % m.fVNum(f)) == b;
        const ulong32 from = forward ? a : b, to = forward ? b : a;
        next[from] = to;
        if (start == editMesh::invalid) start = from;
    }
    std::vector<std::uint32_t> loop;
    if (start == editMesh::invalid) return loop;
    ulong32 v = start;
    // A vertex without a successor ends the walk early with an open chain. The size limit ends a
    // walk that has run into a cycle not containing the start, which would otherwise go on
    // forever.
    do {
        loop.push_back(v);
        const auto it = next.find(v);
        if (it == next.end()) break;
        v = it->second;
    } while (v != start && loop.size() <= next.size());
    return loop;
}

void joinBaseToBorder(editMeshNode& node, const std::vector<point3<float>>& borderPoints,
                      const std::vector<std::uint32_t>& faces, const point3<float>& direction,
                      std::vector<point3<float>>& rimPoints, std::vector<std::uint32_t>& rimFaces,
                      std::vector<std::uint32_t>& rimLoop, std::vector<std::int32_t>& vertexOfPoint)
{
    if (borderPoints.empty()) return;
    // Filled before the early returns below, so a caller with a non-empty border can read the list
    // whichever way the function ends.
    vertexOfPoint.assign(borderPoints.size(), -1);
    editMesh& m = *node.getEditMesh();
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    const ulong32 F = m.fn();
    if (F < 4) return;
    const ulong32 bottom = F - 1;
    const ulong32 sides = F - 1;
    // The mesh that holds this normal is replaced further down; the copy is given to the new cap
    // at the end.
    const point3<float> savedNormal = m.fNor(bottom);
    const float zBase = m.vPos(m.fV(bottom, 0)).z;
    const float H = std::fabs(zBase);

    // Points grouped by side face, in input order.
    std::map<ulong32, std::vector<facePoint>> onFace;
    for (std::size_t i = 0; i < borderPoints.size() && i < faces.size(); ++i) {
        // Besides the bottom this drops a -1 stored as unsigned, since it turns into the largest
        // index. Such points keep -1 in vertexOfPoint.
        if (faces[i] >= sides) continue;
        onFace[faces[i]].push_back({borderPoints[i], i, 0});
    }
    if (onFace.size() < 2) return;

    // Border edges and their faces.
    std::map<ulong32, ulong32> faceOfEdge, edgeOfFace;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e) || m.eFNum(e) != 1) continue;
        const ulong32 f = m.eF(e, 0);
        faceOfEdge[e] = f;
        edgeOfFace[f] = e;
    }
    // Each face's points by decreasing parameter along its rim edge.
    for (const auto& [e, f] : faceOfEdge) {
        auto it = onFace.find(f);
        if (it == onFace.end()) continue;
        const point3<float> a = m.vPos(m.eV(e, 0));
        const point3<float> dir = (m.vPos(m.eV(e, 1)) - a).normalized();
        for (facePoint& p : it->second) p.t = (p.pos - a).dot(dir);
        // From here on front() is the point nearest the edge's vertex 1 and back() the one nearest
        // its vertex 0; the corner search and the splicing both depend on this order. The stable
        // sort keeps points with equal t in input order.
        std::stable_sort(it->second.begin(), it->second.end(),
                         [](const facePoint& x, const facePoint& y) { return x.t > y.t; });
    }

    // Corners onto the lines between neighbouring border points.
    const auto carries = [&](ulong32 f) { return onFace.count(f) != 0 && edgeOfFace.count(f) != 0; };
    // j is the nearest face at or before mf that carries points, k the nearest one after it, both
    // wrapping around. With 7 sides and points on faces 1 and 4, mf = 3 gives j = 1 and k = 4, and
    // the corner between 3 and 4 moves. mf = 2 finds the same pair, but its rim edge shares no
    // corner with that of face 4, so nothing moves.
    for (ulong32 mf = 0; mf < sides; ++mf) {
        ulong32 j = mf;
        for (ulong32 s = 0; s < sides && !carries(j); ++s) j = (j + sides - 1) % sides;
        ulong32 k = (mf + 1) % sides;
        for (ulong32 s = 0; s < sides && !carries(k); ++s) k = (k + 1) % sides;
        // Past this test the keys used below exist, so the operator[] lookups do not add empty
        // entries to the maps.
        if (!carries(j) || !carries(k) || k == mf || edgeOfFace.count(mf) == 0) continue;
        const ulong32 em = edgeOfFace[mf], ek = edgeOfFace[k];
        const ulong32 a0 = m.eV(em, 0), a1 = m.eV(em, 1), b0 = m.eV(ek, 0), b1 = m.eV(ek, 1);
        const std::vector<facePoint>& pj = onFace[j];
        const std::vector<facePoint>& pk = onFace[k];
        ulong32 corner = editMesh::invalid;
        point3<float> A, B;
        // The shared corner decides which end of each list is taken: an edge's vertex 0 calls for
        // back(), its vertex 1 for front(). For points at t = 8, 5 and 1 and a corner at vertex 1,
        // that is the point at 8.
        if (a0 == b0) corner = a0, A = pj.back().pos, B = pk.back().pos;
        if (a1 == b0) corner = a1, A = pj.front().pos, B = pk.back().pos;
        if (a0 == b1) corner = a0, A = pj.back().pos, B = pk.front().pos;
        if (a1 == b1) corner = a1, A = pj.front().pos, B = pk.front().pos;
        if (corner == editMesh::invalid) continue;
        point3<float> centre, normal;
        facePlane(m, mf, centre, normal);
        // The second point comes from another face and generally lies off this one. Projecting
        // both keeps the line between them in the plane of face mf, so the corner does not leave
        // its side face.
        const point3<float> Ap = onPlane(A, centre, normal), Bp = onPlane(B, centre, normal);
        point3<float> meet;
        if (meetLines(Ap, Bp - Ap, m.vPos(corner), direction, meet)) m.vPos(corner) = clampToBase(meet, H);
    }

    // Rim points into the rim edges, farthest from the edge's first vertex
    // first; each new vertex is appended to the vertex list.
    std::vector<point3<float>> positions(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v) positions[v] = m.vPos(v);
    std::vector<std::vector<ulong32>> corners(F);
    for (ulong32 f = 0; f < F; ++f)
        for (ulong32 i = 0; i < m.fVNum(f); ++i) corners[f].push_back(m.fV(f, i));
    for (const auto& [e, f] : faceOfEdge) {
        auto it = onFace.find(f);
        if (it == onFace.end()) continue;
        const ulong32 a = m.eV(e, 0), b = m.eV(e, 1);
        // Along the edge from a to b the new vertices run in increasing t.
        std::vector<ulong32> chain;
        for (const facePoint& p : it->second) {
            const ulong32 v = ulong32(positions.size());
            positions.push_back(clampToBase(p.pos, H));
            vertexOfPoint[p.input] = std::int32_t(v);
            // Points arrive by decreasing t, so inserting at the front leaves the chain increasing
            // from a to b.
            chain.insert(chain.begin(), v);
        }
        std::vector<ulong32>& c = corners[f];
        const std::size_t n = c.size();
        const std::size_t ca = std::size_t(std::find(c.begin(), c.end(), a) - c.begin());
        const bool forward = c[(ca + 1) % n] == b;
        if (!forward) std::reverse(chain.begin(), chain.end());
        // With corners (0, 1, 8, 7), a = 1 and b = 0, the face walks b -> a: the chain is
        // reversed, after = (1 + 4 - 1) % 4 = 0, and the face becomes (0, chain, 1, 8, 7). With a
        // at corner 0 the chain goes to the end of the list, between the last corner and the
        // first.
        const std::size_t after = forward ? ca : (ca + n - 1) % n; // insert after this corner
        c.insert(c.begin() + std::ptrdiff_t(after + 1), chain.begin(), chain.end());
    }
    editMesh cut;
    for (const point3<float>& p : positions) cut.addVertex(p);
    // Faces are added in the prism's order, so the face numbers read from this mesh into rimFaces
    // are those of the original prism.
    for (const auto& c : corners) cut.addFace(c.data(), ulong32(c.size()));
    cut.computeEVEF();
    editMeshNode scratch;
    *scratch.getEditMesh() = cut;

    // The rim loop, walked the way the side faces walk it, and its faces.
    const std::vector<std::uint32_t> loop = boundaryVertexLoop(scratch);
    rimPoints.clear();
    rimFaces.clear();
    for (std::uint32_t v : loop) {
        rimPoints.push_back(cut.vPos(v));
        for (ulong32 i = 0; i < cut.vENum(v); ++i) {
            const ulong32 e = cut.vE(v, i);
            if (cut.eFNum(e) == 1) {
                rimFaces.push_back(cut.eF(e, 0));
                break;
            }
        }
    }

    // Wall from the rim to the base plane, then the cap; the wall takes each
    // rim edge the way its side face took it, so the base keeps the prism's
    // orientation.
    editMesh joined;
    // Unused positions are added as well, because loop and vertexOfPoint index this list; leaving
    // some out would shift the numbers. They are deleted once the faces exist.
    for (const point3<float>& p : positions) joined.addVertex(p);
    std::vector<ulong32> lowered(loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
        point3<float> p = positions[loop[i]];
        p.z = zBase;
        lowered[i] = joined.addVertex(p);
    }
    const std::size_t L = loop.size();
    for (std::size_t i = 0; i < L; ++i) {
        const std::size_t i1 = (i + 1) % L;
        joined.addQuadFace(loop[i], loop[i1], lowered[i1], lowered[i]);
    }
    // Walls walk lowered[i1] -> lowered[i]; the cap walks the other way.
    joined.addFace(lowered.data(), ulong32(L));
    std::vector<bool> used(joined.vn(), false);
    for (ulong32 f = 0; f < joined.fn(); ++f)
        for (ulong32 i = 0; i < joined.fVNum(f); ++i) used[joined.fV(f, i)] = true;
    for (ulong32 v = 0; v < joined.vn(); ++v)
        if (!used[v]) joined.deleteVertex(v);
    joined.computeEVEF();
    joined.computeNormals(true);
    *node.getEditMesh() = std::move(joined);
    node.deselectAllFaces();
    node.setFaceNormalsAreUpdated(true);
    node.setVertexNormalsAreUpdated(true);
    editMesh& out = *node.getEditMesh();
    // Has to follow computeNormals, which would overwrite it. The cap was added last, hence fn() -
    // 1.
    out.fNor(out.fn() - 1) = savedNormal;
    out.checkMeshState();
    rimLoop.assign(lowered.begin(), lowered.end());
}

void joinDownBaseToBorder(editMeshNode& node, const std::vector<point3<float>>& borderPoints,
                          const std::vector<std::uint32_t>& faces, std::vector<point3<float>>& rimPoints,
                          std::vector<std::uint32_t>& rimFaces, std::vector<std::uint32_t>& rimLoop,
                          std::vector<std::int32_t>& vertexOfPoint)
{
    joinBaseToBorder(node, borderPoints, faces, {0, 0, 1}, rimPoints, rimFaces, rimLoop, vertexOfPoint);
}

void joinUpBaseToBorder(editMeshNode& node, const std::vector<point3<float>>& borderPoints,
                        const std::vector<std::uint32_t>& faces, std::vector<point3<float>>& rimPoints,
                        std::vector<std::uint32_t>& rimFaces, std::vector<std::uint32_t>& rimLoop,
                        std::vector<std::int32_t>& vertexOfPoint)
{
    // direction is used only in meetLines, which treats it as a full line, so its sign does not
    // change where the corners land.
    joinBaseToBorder(node, borderPoints, faces, {0, 0, -1}, rimPoints, rimFaces, rimLoop, vertexOfPoint);
}

void flattenBaseRim(editMeshNode& node, float height, std::vector<point3<float>>& points,
                    std::vector<std::uint32_t>& faces)
{
    editMesh& m = *node.getEditMesh();
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    const std::vector<std::uint32_t> loop = boundaryVertexLoop(node);
    points.assign(loop.size(), point3<float>(0, 0, height));
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const ulong32 v = loop[i];
        points[i].x = m.vPos(v).x;
        points[i].y = m.vPos(v).y;
        // Only z changes, so the adjacency and the loop stay valid while the vertices are being
        // moved.
        m.vPos(v).z = height;
        // Takes the first edge of the vertex whether or not it is a border edge, unlike rimFaces
        // in joinBaseToBorder. A vertex without such a face adds nothing, so faces can grow by
        // fewer entries than points holds.
        if (m.vENum(v) > 0 && m.eFNum(m.vE(v, 0)) > 0) faces.push_back(m.eF(m.vE(v, 0), 0));
    }
}

void mapPointsBetweenMeshes(const editMeshNode& source, const editMeshNode& target,
                            const std::vector<point3<float>>& points, const std::vector<std::uint32_t>& faces,
                            std::vector<point3<float>>& out)
{
    out.assign(points.size(), point3<float>{});
    const editMesh& s = *source.getEditMesh();
    const editMesh& t = *target.getEditMesh();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Written first, so a point with no face entry, or on a face that cannot be carried, keeps
        // its position.
        out[i] = points[i];
        if (i >= faces.size()) continue;
        const ulong32 f = faces[i];
        if (f < s.fn() && f < t.fn() && s.fVNum(f) >= 4 && t.fVNum(f) >= 4)
            out[i] = carryPointBetweenFaces(source, target, f, points[i]);
    }
}

} // namespace NUX::ORTHOENGINE
