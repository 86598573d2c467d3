// The mesh steps of the key pipeline of boundingKeyComputation.
#include "cadengine/boundingKeyComputation.h"

#include "cadengine/faceExtrusion.h"
#include "cadengine/pullOutsideFunctor.h"
#include "cadengine/retriangulation.h"
#include "engine_types/math/line3.h"
#include "engine_types/math/plane3.h"

#include <cmath>
#include <limits>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::ballMesh;
using MESH::EDITING::editMeshNode;

namespace {

constexpr float pi = 3.14159265358979f;

// Only sets the flag: the slot and its corner indices stay, so face numbers hold until the mesh is
// compacted. Adjacency has to be rebuilt afterwards, by computeEdges or compact.
void deleteFaceSlot(editMesh& m, ulong32 f) { m.faceFlags()[f] |= editMesh::face::FACE_DELETED; }

} // namespace

// The list is emptied first, so one vector can serve several meshes in turn, as in
// removeUndercutInputMesh.
void boundingKeyComputation::getQuadFaces(const editMeshNode& mesh, std::vector<ulong32>& faces) const
{
    const editMesh& m = *mesh.getEditMesh();
    faces.clear();
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) == 4) faces.push_back(f);
}

void boundingKeyComputation::cleanMesh(editMeshNode& mesh) const
{
    editMesh& m = *mesh.getEditMesh();
    m.removeUnReferenceVertex();
    m.compact(); // rebuilds the adjacency
}

// Builds the two rotations separately, dir onto +Y and +Y onto dir, so a mesh can be turned for
// work on plain y coordinates and then turned back.
bool boundingKeyComputation::computeAlignToYTranform(const point3f& dir, MATH::quaternion<float>& toY,
                                                     MATH::quaternion<float>& fromY) const
{
    const point3f Y(0, 1, 0);
    toY = MATH::quaternion<float>::align(dir, Y);
    fromY = MATH::quaternion<float>::align(Y, dir);
    return true;
}

void boundingKeyComputation::applyRotationTransform(editMeshNode& mesh, const MATH::quaternion<float>& q) const
{
    editMesh& m = *mesh.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) m.vPos(v) = q.rotate(m.vPos(v));
}

// Rotates deleted slots as well, unlike the in-place overload, which skips them.
void boundingKeyComputation::applyRotationTransform(const editMeshNode& in, const MATH::quaternion<float>& q,
                                                    editMeshNode& out) const
{
    out = in;
    editMesh& m = *out.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v) = q.rotate(m.vPos(v));
}

void boundingKeyComputation::applyRotationTransform(ballMesh& balls, const MATH::quaternion<float>& q) const
{
    for (MATH::sphere3<float>& b : balls.balls) b.center = q.rotate(b.center);
}

// Compares dot products with the unit direction, so the largest one belongs to the farthest vertex
// along dir. On a tie the lowest index wins. A mesh without vertex slots returns false and leaves
// p as it was.
bool boundingKeyComputation::findMaxP(const editMeshNode& mesh, const point3f& dir, point3f& p) const
{
    const editMesh& m = *mesh.getEditMesh();
    if (m.vn() == 0) return false;
    const point3f d = dir.normalized();
    ulong32 best = 0;
    float bestD = m.vPos(0).dot(d);
    for (ulong32 v = 1; v < m.vn(); ++v) {
        const float t = m.vPos(v).dot(d);
        if (t > bestD) {
            bestD = t;
            best = v;
        }
    }
    p = m.vPos(best);
    return true;
}

// Extrudes the whole surface and flattens the input's own vertices at the lowest level along dir.
// closed keeps the input faces together with the extruded ones, while open lacks the input faces.
// The work is done with dir turned onto +Y, where flattening means setting one coordinate.
void boundingKeyComputation::removeUndercutInputMesh(const editMeshNode& in, const point3f& dir, float /*unused*/,
                                                     editMeshNode& open, editMeshNode& closed)
{
    closed = in;
    editMesh& c = *closed.getEditMesh();
    c.computeEdges(false);
    std::vector<ulong32> faces;
    for (ulong32 f = 0; f < c.fn(); ++f)
        if (!c.isFaceDeleted(f)) faces.push_back(f);
    MATH::quaternion<float> q, qBack;
    computeAlignToYTranform(dir, q, qBack);
    applyRotationTransform(closed, q);
    float minY = std::numeric_limits<float>::max();
    for (ulong32 v = 0; v < c.vn(); ++v)
        if (!c.isVertDeleted(v) && c.vPos(v).y < minY) minY = c.vPos(v).y;
    // Must be read before the extrusion adds vertices, because only slots below n are flattened.
    // With minY at -2, an input vertex at y = 3 ends at -2.
    const ulong32 n = c.vn();
    extrudeFaces(c, faces);
    for (ulong32 v = 0; v < n; ++v) c.vPos(v).y = minY;
    applyRotationTransform(closed, qBack);

    // Copied before closed is triangulated and cleaned: the numbers in faces name the input faces
    // only until compaction renumbers the slots.
    editMeshNode walls(closed);
    editMesh& w = *walls.getEditMesh();
    for (ulong32 f : faces)
        if (f < w.fn()) deleteFaceSlot(w, f);
    w.computeEdges(false);
    std::vector<ulong32> quads;
    getQuadFaces(walls, quads);
    triangulateQuadFaces(walls, quads);
    cleanMesh(walls);
    open = walls;

    c.computeEdges(false);
    getQuadFaces(closed, quads);
    triangulateQuadFaces(closed, quads);
    cleanMesh(closed);
}

// Cuts a quad in two only if some corner has both its edges longer than length. With length 1, a 3
// x 2 rectangle becomes (c0, c1, c2) and (c2, c3, c0), while a 3 x 0.5 strip has a short edge at
// every corner and stays a quad.
void boundingKeyComputation::splitSkinnyEdges(editMeshNode& mesh, float length) const
{
    editMesh& m = *mesh.getEditMesh();
    m.computeEdges(false);
    // Fixed before the loop, so the triangles appended below are not visited.
    const ulong32 count = m.fn();
    const float l2 = length * length;
    bool changed = false;
    for (ulong32 f = 0; f < count; ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) != 4) continue;
        ulong32 c[4];
        for (ulong32 i = 0; i < 4; ++i) c[i] = m.F2V(f, i);
        for (ulong32 k = 0; k < 4; ++k) {
            const ulong32 b = c[k], cc = c[(k + 1) % 4], e = c[(k + 2) % 4], o = c[(k + 3) % 4];
            if (m.vPos(b).distanceSquared(m.vPos(cc)) > l2 && m.vPos(e).distanceSquared(m.vPos(cc)) > l2) {
                // Split along b-e: the face keeps (b, c, e), (e, o, b) is appended.
                deleteFaceSlot(m, f);
                // Both triangles take new slots and walk the corners in the quad's order, so they
                // face the way the quad did.
                m.addTriFace(b, cc, e);
                m.addTriFace(e, o, b);
                changed = true;
                break;
            }
        }
    }
    if (changed)
        m.compact(); // rebuilds the adjacency
    else
        m.computeVE(true);
}

// Keeps the input faces that stand steeply to dir and have the flattened approx ahead of them.
// approx loses its faces turned towards dir, is pressed onto the plane through the farthest input
// point and becomes a set of balls, at which each input vertex shoots a ray. The result is not
// compacted, so its deleted slots remain.
void boundingKeyComputation::computeApproxBracketWindow_Bracket_difference(const editMeshNode& approx,
                                                                           const editMeshNode& input,
                                                                           const point3f& dir,
                                                                           editMeshNode& result) const
{
    const point3f d = dir.normalized();
    editMeshNode P(approx);
    editMesh& pm = *P.getEditMesh();
    // The normals have to be taken before the flattening, which would line up every remaining face
    // with d. The 0.3 limit removes faces whose normal is within about 72.5 degrees of d.
    pm.computeNormalizedFaceNormals();
    for (ulong32 f = 0; f < pm.fn(); ++f)
        if (!pm.isFaceDeleted(f) && double(pm.fNor(f).dot(d)) >= 0.3) deleteFaceSlot(pm, f);
    point3f top;
    const editMesh& im = *input.getEditMesh();
    if (im.vn() == 0) {
        result = input;
        return;
    }
    {
        const MATH::line3<float> axis(point3f(0, 0, 0), d);
        float best = -std::numeric_limits<float>::max();
        for (ulong32 v = 0; v < im.vn(); ++v) {
            const float t = axis.project(im.vPos(v)).dot(d);
            if (v == 0 || t > best) {
                best = t;
                top = im.vPos(v);
            }
        }
    }
    const auto plane = MATH::plane3<float>::fromPointNormal(top, d);
    cleanMesh(P);
    // Subtracts the signed distance to the plane: with d = (0, 1, 0) and top at y = 5, a vertex at
    // y = 2 has distance -3 and moves to y = 5.
    for (ulong32 v = 0; v < pm.vn(); ++v)
        if (!pm.isVertDeleted(v)) pm.vPos(v) = pm.vPos(v) - d * (pm.vPos(v).dot(plane.normal) + plane.constant);
    ballMesh balls;
    MESH::EDITING::ballApproximation().makeBallApproximationSplitEdge(P, 0.04f, 0.04f, balls);
    balls.initSpatial(4);

    result = input;
    editMesh& r = *result.getEditMesh();
    r.computeNormalizedFaceNormals();
    r.computeNormalizedVertexNormals();
    for (ulong32 f = 0; f < r.fn(); ++f) {
        if (r.isFaceDeleted(f)) continue;
        // Rounding can push the dot product of two unit vectors just past 1, where acos is
        // undefined.
        const float c = std::clamp(r.fNor(f).dot(d), -1.0f, 1.0f);
        const float angle = std::acos(c) * 180.0f / pi;
        if (!(angle > 45.0f && angle < 110.0f)) deleteFaceSlot(r, f);
    }
    std::vector<std::uint8_t> miss(r.vn(), 1);
    for (ulong32 v = 0; v < r.vn(); ++v) {
        point3f hit;
        ulong32 ball = 0;
        // The ray starts 0.04 behind the vertex, so a vertex already lying in the plane can still
        // meet the balls there.
        if (balls.intersect(MATH::ray3<float>(r.vPos(v) - d * 0.04f, d), hit, ball, ballMesh::INTERSECT_ANY))
            miss[v] = 0;
    }
    for (ulong32 f = 0; f < r.fn(); ++f) {
        if (r.isFaceDeleted(f)) continue;
        bool allMiss = true;
        for (ulong32 i = 0; i < r.F2VNUM(f) && allMiss; ++i) allMiss = miss[r.F2V(f, i)] != 0;
        // One corner with a hit is enough to keep a face, so the kept patch can reach one face
        // past the covered vertices.
        if (allMiss) deleteFaceSlot(r, f);
    }
    r.computeEdges(false);
}

// Shows contact by colour alone and moves no vertex. Both meshes first get one common colour, then
// a hit paints the key vertex and all corners of the struck ref face.
void boundingKeyComputation::checkTriTriIntr(editMeshNode& key, const point3f& dir, editMeshNode& ref)
{
    setUniformVertexColor(key, 0x00FF00FFu);
    setUniformVertexColor(ref, 0x00FF00FFu);
    editMesh& r = *ref.getEditMesh();
    editMesh& k = *key.getEditMesh();
    r.computeVE(true);
    meshFaceTree tree;
    tree.computeFABBTree(r, 40);
    pullOutsideFunctor pull;
    std::vector<const faceTreeNode*> nodes;
    std::vector<ulong32> faces;
    const MESH::vertexColor red = colorFromCode(0xFF0000FFu);
    for (ulong32 v = 0; v < k.vn(); ++v) {
        // The offset runs the same way as the ray, so a surface less than 0.005 away lies behind
        // the start. dir is used as passed, which makes 0.005 a true distance only for a unit
        // vector.
        const MATH::ray3<float> ray(k.vPos(v) - dir * 0.005f, dir * -1.0f);
        if (!pull.intersectOpt(tree, r, ray, 1.0f, nodes, faces)) continue;
        point3f hit;
        ulong32 face = 0;
        if (!pull.getLastP(r, faces, ray, 1.0f, hit, face)) continue;
        for (ulong32 i = 0; i < r.F2VNUM(face); ++i) r.vCol(r.F2V(face, i), r.getVertexColorLayer()) = red;
        k.vCol(v, k.getVertexColorLayer()) = red;
    }
}

} // namespace NUX::CADENGINE
