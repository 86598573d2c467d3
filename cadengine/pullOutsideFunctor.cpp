/*
 * Moves the free vertices of a mesh onto a target along one ray per vertex and records each
 * outcome in a byte list. The normal-direction pulls prepare and smooth the vertex normals first,
 * then find a hit per vertex, measure its signed distance along the normal and let classify choose
 * status and movement. For a mesh target, intersectOpt collects candidate faces and hitRule picks
 * among them; a ball mesh does its own intersection. The pulls along one direction skip smoothing,
 * classification and colouring. Outcomes gather in local lists handed over at the end, and verbose
 * is the only state the object holds.
 */
#include "cadengine/pullOutsideFunctor.h"

#include "cadengine/smoothVertexNormalsFunctor.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace NUX::CADENGINE {

using MESH::point3f;
using MESH::editMesh;
using MESH::EDITING::ballMesh;
using MESH::EDITING::editMeshNode;

// The narrowing casts keep the low eight bits of each shifted value, so 0xFF7000FF becomes (255,
// 112, 0, 255).
MESH::vertexColor colorFromCode(std::uint32_t code)
{
    return {std::uint8_t(code >> 24), std::uint8_t(code >> 16), std::uint8_t(code >> 8), std::uint8_t(code)};
}

// Writes the vertex colour layer that is current at the time of the call. The update flag is set
// once, after all the writes.
void setUniformVertexColor(editMeshNode& node, std::uint32_t code)
{
    editMesh& m = *node.getEditMesh();
    const MESH::vertexColor c = colorFromCode(code);
    for (ulong32 v = 0; v < m.vn(); ++v) m.vCol(v, m.getVertexColorLayer()) = c;
    m.setVertexColorsAreUpdatedFlag(true);
}

// Status 0 and unknown values give 0, a colour with zero alpha. The pulls paint only what classify
// returned, which is 1 to 5, so an unprocessed vertex keeps the colour it had.
std::uint32_t pullOutsideFunctor::meshStatusColour(std::uint8_t status)
{
    switch (status) {
    case 1: return 0x80FF80FFu;
    case 2: return 0xFFFF80FFu;
    case 3: return 0x8080FFFFu;
    case 4: return 0xFF7000FFu;
    case 5: return 0xFF0000FFu;
    default: return 0;
    }
}

// Replaces only the colours of statuses 4 and 5 and takes the others from meshStatusColour, so a
// change there also shows in the ball pulls.
std::uint32_t pullOutsideFunctor::ballStatusColour(std::uint8_t status)
{
    switch (status) {
    case 4: return 0xB0B0B0FFu;
    case 5: return 0x00FF00FFu;
    default: return meshStatusColour(status);
    }
}

namespace {

// The size test comes first, so a list shorter than the mesh, even an empty one, leaves the
// remaining vertices free.
bool isFixed(const std::vector<std::uint8_t>& fixed, ulong32 v) { return v < fixed.size() && fixed[v] != 0; }

// Status of a hit at signed distance f along the pull direction.
std::uint8_t classify(float f, float tolerance, float maxDistance, bool& move)
{
    move = false;
    // With tolerance 0.01 and maxDistance 10, f = 0.5 moves with status 1, 0.005 stays with 2,
    // -0.5 moves with 3, -12 stays with 4 and 10 stays with 5. Both limits are exclusive for a
    // forward move.
    if (tolerance < f && f < maxDistance) {
        move = true;
        return 1;
    }
    if (-tolerance <= f && f <= tolerance) return 2;
    if (f < -tolerance) {
        if (f > -maxDistance) {
            move = true;
            return 3;
        }
        return 4;
    }
    // Reached when f is at or beyond maxDistance. A NaN also ends here, since every comparison
    // above is false for it, and move is still false.
    return 5;
}

void paint(editMesh& m, ulong32 v, std::uint32_t code)
{
    m.vCol(v, m.getVertexColorLayer()) = colorFromCode(code);
}

} // namespace

bool pullOutsideFunctor::ray3Triangle(const MATH::ray3<float>& ray, const point3f& p0, const point3f& p1,
                                      const point3f& p2, point3f& hit) const
{
    intrSt st;
    return ray3Triangle(ray, p0, p1, p2, st, hit);
}

// Solves for the hit as p0 + e1 * (u / det) + e2 * (v / det). Both weights stay scaled by det
// until the triangle is accepted, so a miss costs no division. The intermediate vectors remain in
// st for the caller, but after an early return only those computed so far are set.
bool pullOutsideFunctor::ray3Triangle(const MATH::ray3<float>& ray, const point3f& p0, const point3f& p1,
                                      const point3f& p2, intrSt& st, point3f& hit) const
{
    constexpr float eps = 1e-8f;
    st.e1 = p1 - p0;
    st.e2 = p2 - p0;
    st.pvec = ray.direction.cross(st.e2);
    const float det = st.e1.dot(st.pvec);
    // det goes to zero when the ray runs parallel to the triangle's plane or the triangle has no
    // area; the division by det further down would then be meaningless.
    if (std::abs(det) < eps) return false;
    st.tvec = ray.origin - p0;
    const float u = st.tvec.dot(st.pvec);
    // The bounds also reject every negative det, which is what makes the test one-sided. With det
    // = -2, u would have to be slightly above zero and at the same time no more than about -2,
    // which no value satisfies. Swapping p1 and p2 flips the sign of det.
    if (u < -det * eps || u > det + det * eps) return false;
    st.qvec = st.tvec.cross(st.e1);
    const float v = ray.direction.dot(st.qvec);
    if (v < -det * eps || u + v > det + det * eps) return false;
    hit = p0 + st.e1 * (u / det) + st.e2 * (v / det);
    return true;
}

bool pullOutsideFunctor::hitRule(rule r, const editMesh& mesh, const std::vector<ulong32>& faces,
                                 const MATH::ray3<float>& ray, float maxDistance, point3f& hit, ulong32& face) const
{
    constexpr float big = std::numeric_limits<float>::max();
    point3f best(big, big, big);
    face = 0;
    bool found = false;
    // The start value doubles as a limit. For last it is 0, so hits behind the origin never
    // qualify; for the other two rules it is maxDistance. Given hits at e = -1, 2 and 5 with
    // maxDistance 10, first takes 2, firstAbs takes -1 and last takes 5.
    float bestE = r == rule::last ? 0.0f : maxDistance;
    const float max2 = maxDistance * maxDistance;
    for (ulong32 f : faces) {
        if (f >= mesh.fn() || mesh.F2VNUM(f) < 3) continue;
        const point3f& p0 = mesh.vPos(mesh.F2V(f, 0));
        const point3f& p1 = mesh.vPos(mesh.F2V(f, 1));
        const point3f& p2 = mesh.vPos(mesh.F2V(f, 2));
        point3f h;
        // The second call swaps two corners to accept the opposite winding, so faces count
        // whichever way they are turned. The point computed is on the same triangle either way.
        if (!ray3Triangle(ray, p0, p1, p2, h) && !ray3Triangle(ray, p0, p2, p1, h)) continue;
        const point3f d = h - ray.origin;
        // Compares squares to avoid a root. The negated form also drops a hit whose distance is
        // NaN, which a plain greater-or-equal test would let through.
        if (!(max2 > d.lengthSquared())) continue;
        const float e = d.dot(ray.direction);
        bool take = false;
        switch (r) {
        case rule::first: take = e >= 0 && e <= bestE; break;
        case rule::last: take = e >= bestE; break;
        case rule::firstAbs: take = std::abs(e) <= bestE; break;
        }
        if (!take) continue;
        // firstAbs has to keep the magnitude: a stored -1 would make the test abs(e) <= bestE fail
        // for every later face, including nearer ones.
        bestE = r == rule::firstAbs ? std::abs(e) : e;
        best = h;
        face = f;
        found = true;
    }
    hit = best;
    return found;
}

bool pullOutsideFunctor::getFirstP(const editMesh& mesh, const std::vector<ulong32>& faces,
                                   const MATH::ray3<float>& ray, float maxDistance, point3f& hit, ulong32& face) const
{
    return hitRule(rule::first, mesh, faces, ray, maxDistance, hit, face);
}

bool pullOutsideFunctor::getFirstPAbs(const editMesh& mesh, const std::vector<ulong32>& faces,
                                      const MATH::ray3<float>& ray, float maxDistance, point3f& hit,
                                      ulong32& face) const
{
    return hitRule(rule::firstAbs, mesh, faces, ray, maxDistance, hit, face);
}

bool pullOutsideFunctor::getLastP(const editMesh& mesh, const std::vector<ulong32>& faces,
                                  const MATH::ray3<float>& ray, float maxDistance, point3f& hit, ulong32& face) const
{
    return hitRule(rule::last, mesh, faces, ray, maxDistance, hit, face);
}

// Both lists are cleared here and then refilled, so a caller can pass the same two vectors for ray
// after ray and reuse their capacity. A false result means no candidate face, not merely no hit.
bool pullOutsideFunctor::intersectOpt(const meshFaceTree& tree, editMesh& mesh, const MATH::ray3<float>& ray,
                                      float maxDistance, std::vector<const faceTreeNode*>& nodes,
                                      std::vector<ulong32>& faces) const
{
    nodes.clear();
    faces.clear();
    rayNodeQuery q;
    makeRayNodeQuery(q, ray);
    q.radius = maxDistance;
    collectRayLeafNodes(tree.getFABBTree().getRoot(), q, nodes);
    gatherLeafFaces(tree.getFABBTree(), mesh, nodes, faces);
    return !faces.empty();
}

void pullOutsideFunctor::operator()(editMeshNode& target, const std::vector<std::uint8_t>& fixed, float tolerance,
                                    unsigned smoothingPasses, editMeshNode& mesh, std::vector<std::uint8_t>& status,
                                    float maxDistance, intr_t mode, bool recomputeNormals) const
{
    // The tree lives only for this call and holds the target's geometry as it is now. Repeated
    // pulls onto an unchanged target avoid the rebuild through the overload that takes a tree.
    meshFaceTree tree;
    target.getEditMesh()->computeVE(true);
    tree.computeFABBTree(*target.getEditMesh(), 4);
    (*this)(target, tree, fixed, tolerance, smoothingPasses, mesh, status, maxDistance, mode, recomputeNormals);
}

void pullOutsideFunctor::operator()(editMeshNode& target, const meshFaceTree& tree,
                                    const std::vector<std::uint8_t>& fixed, float tolerance, unsigned smoothingPasses,
                                    editMeshNode& mesh, std::vector<std::uint8_t>& status, float maxDistance,
                                    intr_t mode, bool recomputeNormals) const
{
    if (verbose) std::printf("pullOutsideFunctor begin() \n");
    editMesh& m = *mesh.getEditMesh();
    editMesh& t = *target.getEditMesh();
    std::vector<std::uint8_t> st(m.vn(), 0);
    if (recomputeNormals) {
        m.computeNormalizedFaceNormals();
        m.computeNormalizedVertexNormals();
    } else {
        m.checkMeshState();
    }
    smoothVertexNormalsFunctor smooth;
    // Smoothing finishes before the first vertex moves, so the pull direction of a vertex does not
    // depend on the order of the loop. Normals are not recomputed after the moves.
    smooth(mesh, smoothingPasses);
    std::vector<const faceTreeNode*> nodes;
    std::vector<ulong32> faces;
    nodes.reserve(1024);
    faces.reserve(1024);
    std::size_t candidates = 0;
    // Detects that both nodes share one edit mesh. Statuses 1 and 3 are then still reported and
    // painted, although no vertex is moved.
    const bool sameMesh = &t == &m;
    for (ulong32 i = 0; i < m.vn(); ++i) {
        if (isFixed(fixed, i)) continue;
        point3f n = m.vNor(i);
        const float len2 = n.lengthSquared();
        // Compares squared lengths, so tolerance 0.01 needs more than 0.0001. The strict, negated
        // test also skips zero and NaN normals, which could not be normalised into a direction.
        if (!(len2 > tolerance * tolerance)) continue;
        n.normalize();
        const MATH::ray3<float> ray(m.vPos(i), n);
        if (!intersectOpt(tree, t, ray, maxDistance, nodes, faces)) continue;
        // Sums the candidates over all vertices, so a face near several rays counts several times.
        // The total is used only in the closing message.
        candidates += faces.size();
        point3f hit;
        ulong32 face = 0;
        bool found = false;
        switch (mode) {
        case INTR_FIRST: found = getFirstP(t, faces, ray, maxDistance, hit, face); break;
        case INTR_FIRST_ABS: found = getFirstPAbs(t, faces, ray, maxDistance, hit, face); break;
        case INTR_LAST: found = getLastP(t, faces, ray, maxDistance, hit, face); break;
        }
        if (!found) continue;
        // A negative f arises only with INTR_FIRST_ABS, because the other two rules accept no hit
        // behind the origin. hitRule has already dropped hits at or beyond maxDistance, so apart
        // from rounding the result here is status 1, 2 or 3.
        const float f = (hit - ray.origin).dot(n);
        bool move = false;
        st[i] = classify(f, tolerance, maxDistance, move);
        if (st[i] == 2 && verbose)
            std::printf(" %g <= %g && %g >= -%g, dSquaredLength %g\n", f, tolerance, f, tolerance, len2);
        // Moving a vertex of the target itself would stale the tree's boxes.
        if (move && !sameMesh) m.vPos(i) = hit;
        paint(m, i, meshStatusColour(st[i]));
    }
    m.setVertexColorsAreUpdatedFlag(true);
    if (verbose) std::printf("pullOutsideFunctor  end(),  #intr bbtree leaf cells %zu\n", candidates);
    // status is replaced only after the last read of fixed, so the same vector may be passed for
    // both.
    status = std::move(st);
}

void pullOutsideFunctor::operator()(ballMesh& target, const std::vector<std::uint8_t>& fixed, float tolerance,
                                    unsigned smoothingPasses, editMeshNode& mesh, std::vector<std::uint8_t>& status,
                                    float maxDistance) const
{
    editMesh& m = *mesh.getEditMesh();
    std::vector<std::uint8_t> st(m.vn(), 0);
    m.computeNormalizedFaceNormals();
    m.computeNormalizedVertexNormals();
    smoothVertexNormalsFunctor smooth;
    smooth(mesh, smoothingPasses);
    for (ulong32 i = 0; i < m.vn(); ++i) {
        if (isFixed(fixed, i)) continue;
        point3f n = m.vNor(i);
        if (!(n.lengthSquared() > tolerance * tolerance)) continue;
        n.normalize();
        const MATH::ray3<float> ray(m.vPos(i), n);
        point3f hit;
        ulong32 ball = 0;
        if (!target.intersect(ray, hit, ball, ballMesh::INTERSECT_NEAREST)) continue;
        // The intersection was not limited by maxDistance, so classify applies the limit here:
        // with maxDistance 10, a ball entered 12 ahead gives status 5 and the vertex stays.
        const float f = (hit - ray.origin).dot(n);
        bool move = false;
        st[i] = classify(f, tolerance, maxDistance, move);
        if (move) m.vPos(i) = hit;
        paint(m, i, ballStatusColour(st[i]));
    }
    m.setVertexColorsAreUpdatedFlag(true);
    status = std::move(st);
}

void pullOutsideFunctor::operator()(editMeshNode& target, point3f& direction, const std::vector<std::uint8_t>& fixed,
                                    float tolerance, editMeshNode& mesh, std::vector<std::uint8_t>& moved) const
{
    editMesh& m = *mesh.getEditMesh();
    std::vector<std::uint8_t> mv(m.vn(), 0);
    m.computeNormalizedFaceNormals();
    m.computeNormalizedVertexNormals();
    direction.normalize();
    // Works on a copy, so the direction stays constant through the loop even if the argument
    // refers to a value inside the mesh being moved. The argument must not be the zero vector,
    // which has no direction to normalise.
    const point3f d = direction;
    for (ulong32 i = 0; i < m.vn(); ++i) {
        if (isFixed(fixed, i)) continue;
        point3f hit;
        ulong32 face = 0;
        float t = 0;
        if (!target.getRayIntersect(m.vPos(i), d, hit, face, t)) continue;
        // With tolerance 0.01, a surface 0.005 ahead leaves the vertex in place and its moved
        // entry at 0, the same as a miss.
        if ((hit - m.vPos(i)).dot(d) > tolerance) {
            mv[i] = 1;
            m.vPos(i) = hit;
        }
    }
    moved = std::move(mv);
}

void pullOutsideFunctor::operator()(ballMesh& target, point3f& direction, const std::vector<std::uint8_t>& fixed,
                                    float tolerance, editMeshNode& mesh, std::vector<std::uint8_t>& moved) const
{
    std::vector<ulong32> hitBalls;
    (*this)(target, direction, fixed, tolerance, mesh, moved, hitBalls);
}

void pullOutsideFunctor::operator()(ballMesh& target, point3f& direction, const std::vector<std::uint8_t>& fixed,
                                    float /*tolerance*/, editMeshNode& mesh, std::vector<std::uint8_t>& moved,
                                    std::vector<ulong32>& hitBalls) const
{
    editMesh& m = *mesh.getEditMesh();
    std::vector<std::uint8_t> mv(m.vn(), 0);
    m.computeNormalizedFaceNormals();
    m.computeNormalizedVertexNormals();
    direction.normalize();
    const point3f d = direction;
    // One flag per ball, indexed by ball number, removes duplicates without a search. Vertices
    // hitting balls 7, 2 and 7 set two flags, and the scan at the end lists 2, then 7.
    std::vector<std::uint8_t> ballHit(target.balls.size(), 0);
    bool any = false;
    for (ulong32 i = 0; i < m.vn(); ++i) {
        if (isFixed(fixed, i)) continue;
        point3f hit;
        ulong32 ball = 0;
        if (!target.intersect(MATH::ray3<float>(m.vPos(i), d), hit, ball, ballMesh::INTERSECT_NEAREST)) continue;
        m.vPos(i) = hit;
        // Set for every hit, including that of a vertex already inside a ball, whose hit point is
        // its own position.
        mv[i] = 1;
        ballHit[ball] = 1;
        any = true;
    }
    moved = std::move(mv);
    // Cleared before the test, so a call without hits returns an empty list and not the entries of
    // an earlier call.
    hitBalls.clear();
    if (any) {
        ulong32 count = 0;
        // The flags are 0 or 1, so their sum is the number of distinct balls and the reserve is
        // exact.
        for (std::uint8_t b : ballHit) count += b;
        hitBalls.reserve(count);
        for (ulong32 b = 0; b < ballHit.size(); ++b)
            if (ballHit[b]) hitBalls.push_back(b);
    }
}

} // namespace NUX::CADENGINE
