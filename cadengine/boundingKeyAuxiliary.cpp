// Further operations of boundingKeyComputation on meshes along Y: cuts into
// bands, decimation, edge flips, long-edge splits, sphere queries, the ball
// cover trim, the centre and the translation.
#include "cadengine/boundingKeyComputation.h"

#include "cadengine/adjacencyModifiers.h"
#include "cadengine/pullOutsideFunctor.h"
#include "cadengine/retriangulation.h"
#include "cadengine/shortEdgeCollapse.h"

#include <cmath>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::ballMesh;
using MESH::EDITING::editMeshNode;

namespace {

bool isBorderVertex(const editMesh& m, ulong32 v)
{
    for (ulong32 i = 0; i < m.V2ENUM(v); ++i)
        if (m.isEdgeBorder(m.V2E(v, i))) return true;
    return false;
}

void collapseSameY(editMesh& m)
{
    boundingKeyComputation::btk_sameYOnlyEdgeCollapseFunctor sameY;
    m.computeVE(true);
    collapseShortEdges(sameY, m, std::vector<std::uint8_t>(m.vn(), 1), 0.02f, false);
}

ulong32 liveTriangles(const editMesh& m)
{
    ulong32 n = 0;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) >= 3) n += m.F2VNUM(f) - 2;
    return n;
}

} // namespace

void boundingKeyComputation::genRefPlanesQuotes(float from, float to, float step, std::vector<float>& quotes) const
{
    quotes.clear();
    const float ratio = std::abs(to - from) / std::abs(step);
    if (!std::isfinite(ratio) || ratio > 1e7f) return;
    const long count = long(ratio) + 1;
    for (long i = 1; i < count; i += 2) quotes.push_back(from + float(i) * step);
}

void boundingKeyComputation::split(editMeshNode& mesh, float from, float to, float step, const wstring&) const
{
    const float ratio = std::abs(to - from) / std::abs(step);
    if (!std::isfinite(ratio) || ratio > 1e7f) return;
    const long n = long(ratio);
    editMesh& m = *mesh.getEditMesh();
    for (long i = 0; i <= n; ++i) {
        const std::vector<float> level{from + float(i) * step};
        cutAtLevels(mesh, std::vector<std::uint8_t>(m.vn(), 1), level, 1);
        m.computeEdges(false);
        collapseSameY(m);
    }
}

void boundingKeyComputation::splitMulti(editMeshNode& mesh, float from, float to, float step, const wstring&) const
{
    std::vector<float> quotes;
    genRefPlanesQuotes(from, to, step, quotes);
    if (quotes.empty()) return;
    editMesh& m = *mesh.getEditMesh();
    // Each round cuts every edge at the lowest level it still crosses.
    cutAtLevels(mesh, std::vector<std::uint8_t>(m.vn(), 1), quotes, ulong32(quotes.size()) + 1);
    m.computeEdges(false);
    collapseSameY(m);
}

bool boundingKeyComputation::reduceTriCount(const editMeshNode& in, ulong32 target, editMeshNode& out) const
{
    // Triangles only; polygons as the fans of their corners.
    editMeshNode work;
    editMesh& w = *work.getEditMesh();
    const editMesh& m = *in.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v) w.addVertex(m.vPos(v));
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) w.addTriFace(m.F2V(f, 0), m.F2V(f, i), m.F2V(f, i + 1));
    }
    if (target == 0 || w.fn() == 0) return false;
    w.computeEdges(false);
    // Collapse ever longer edges until the count is reached.
    double total = 0;
    for (ulong32 e = 0; e < w.en(); ++e) total += std::sqrt(double(sqrElen(w, e)));
    float threshold = float(total / std::max<ulong32>(1, w.en())) * 0.5f;
    MESH::ALGO::CLEANING::edgeCollapseFunctor any;
    for (int round = 0; round < 60 && liveTriangles(w) > target; ++round) {
        w.computeVE(true);
        collapseShortEdges(any, w, std::vector<std::uint8_t>(w.vn(), 1), threshold, true);
        threshold *= 1.2f;
    }
    if (liveTriangles(w) > target || liveTriangles(w) == 0) return false;
    w.compact();
    w.computeEdges(false);
    out = work;
    return true;
}

float boundingKeyComputation::sqrElen(const editMesh& mesh, ulong32 edge) const
{
    return mesh.vPos(mesh.E2V(edge, 0)).distanceSquared(mesh.vPos(mesh.E2V(edge, 1)));
}

void boundingKeyComputation::computeEdgeFlipEdgeRatio(editMeshNode& mesh)
{
    editMesh& m = *mesh.getEditMesh();
    m.computeVE(true);
    std::vector<ulong32> candidates;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) != 2) continue;
        const ulong32 f0 = m.E2F(e, 0) & 0x3FFFFFFu, f1 = m.E2F(e, 1) & 0x3FFFFFFu;
        const ulong32 c = getOppositeVertFromTriFace(m, f0, e), d = getOppositeVertFromTriFace(m, f1, e);
        if (c == editMesh::invalid || d == editMesh::invalid) continue;
        const float L2 = sqrElen(m, e), D2 = m.vPos(c).distanceSquared(m.vPos(d));
        if (L2 > D2 && std::sqrt(D2) < 0.5f * std::sqrt(L2)) candidates.push_back(e);
    }
    if (candidates.empty()) return;
    editMeshNode clone(mesh);
    editMesh& k = *clone.getEditMesh();
    std::vector<std::uint8_t> used(k.fn(), 0);
    ulong32 flips = 0;
    for (ulong32 e : candidates) {
        const ulong32 f0 = k.E2F(e, 0) & 0x3FFFFFFu, f1 = k.E2F(e, 1) & 0x3FFFFFFu;
        if (used[f0] || used[f1] || k.F2VNUM(f0) != 3 || k.F2VNUM(f1) != 3) continue;
        const ulong32 a = k.E2V(e, 0), b = k.E2V(e, 1);
        // Orient so that f0 runs a -> b.
        ulong32 fa = f0, fb = f1;
        auto runs = [&](ulong32 f, ulong32 x, ulong32 y) {
            for (ulong32 i = 0; i < 3; ++i)
                if (k.F2V(f, i) == x && k.F2V(f, (i + 1) % 3) == y) return true;
            return false;
        };
        if (!runs(fa, a, b)) std::swap(fa, fb);
        if (!runs(fa, a, b) || !runs(fb, b, a)) continue;
        const ulong32 c = getOppositeVertFromTriFace(k, fa, e), d = getOppositeVertFromTriFace(k, fb, e);
        if (c == d || MESH::findSharedEdgeFromVertices(k, c, d) != editMesh::invalid) continue;
        k.F2V(fa, 0) = a;
        k.F2V(fa, 1) = d;
        k.F2V(fa, 2) = c;
        k.F2V(fb, 0) = b;
        k.F2V(fb, 1) = c;
        k.F2V(fb, 2) = d;
        used[f0] = used[f1] = 1;
        ++flips;
    }
    if (flips == 0) return;
    mesh = clone;
    editMesh& r = *mesh.getEditMesh();
    r.computeEdges(false);
    r.computeVE(true);
    for (ulong32 v = 0; v < r.vn(); ++v) {
        if (r.isVertDeleted(v) || r.V2ENUM(v) != 4 || isBorderVertex(r, v)) continue;
        point3f c(0, 0, 0);
        for (ulong32 i = 0; i < 4; ++i) c += r.vPos(r.getOppositeVertexFromEdge(v, r.V2E(v, i)));
        r.vPos(v) = c / 4.0f;
    }
}

void boundingKeyComputation::split_V5_vert_Edges(editMeshNode& mesh, float length) const
{
    editMesh& m = *mesh.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    const ulong32 nE = m.en();
    std::vector<std::uint8_t> border(m.vn(), 0), used(m.fn(), 0);
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) border[v] = isBorderVertex(m, v) ? 1 : 0;
    const std::vector<ulong32> valence = [&] {
        std::vector<ulong32> val(m.vn());
        for (ulong32 v = 0; v < m.vn(); ++v) val[v] = m.V2ENUM(v);
        return val;
    }();
    const float l2 = length * length;
    for (ulong32 i = 0; i < nE; ++i) {
        if (m.isEdgeDeleted(i) || m.E2FNUM(i) != 2 || !(sqrElen(m, i) > l2)) continue;
        const ulong32 f0 = m.E2F(i, 0) & 0x3FFFFFFu, f1 = m.E2F(i, 1) & 0x3FFFFFFu;
        for (int end = 0; end < 2; ++end) {
            const ulong32 v = m.E2V(i, end), w = m.E2V(i, 1 - end);
            if (border[v] || valence[v] != 5 || valence[w] == 5) continue;
            m.vCol(v, m.getVertexColorLayer()) = colorFromCode(0x00FF00FFu);
            if (used[f0] || used[f1]) continue;
            const ulong32 n0 = m.F2VNUM(f0), n1 = m.F2VNUM(f1);
            if ((n0 == 4 && n1 == 3) || (n0 == 3 && n1 == 4)) {
                point3f p(0, 0, 0);
                int count = 0;
                for (ulong32 k = 0; k < m.V2ENUM(v); ++k) {
                    const ulong32 e = m.V2E(v, k);
                    if (e == i) continue;
                    bool bounds = false;
                    for (ulong32 j = 0; j < m.E2FNUM(e); ++j) {
                        const ulong32 g = m.E2F(e, j) & 0x3FFFFFFu;
                        bounds = bounds || g == f0 || g == f1;
                    }
                    if (!bounds) continue;
                    p += m.vPos(m.getOppositeVertexFromEdge(v, e));
                    ++count;
                }
                if (count > 0) {
                    const ulong32 nv = m.splitEdgeNoUpdate(i, p / float(count));
                    if (nv != editMesh::invalid) {
                        m.vCol(nv, m.getVertexColorLayer()) = colorFromCode(0x0000FFFFu);
                        used[f0] = used[f1] = 1;
                    }
                }
            }
            break;
        }
    }
    m.computeEdges(false);
    std::vector<ulong32> pentagons;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) == 5) pentagons.push_back(f);
    if (!pentagons.empty()) {
        triangulatePentagonFaces(mesh, pentagons, 0);
        m.computeEdges(false);
    }
}

bool boundingKeyComputation::intersectsWithSphere(const meshFaceTree& tree, editMesh& mesh,
                                                  const MATH::sphere3<float>& sphere,
                                                  std::vector<const faceTreeNode*>& nodes,
                                                  std::vector<ulong32>& faces) const
{
    nodes.clear();
    faces.clear();
    const sphereNodeQuery q{sphere.center.x, sphere.center.y, sphere.center.z, sphere.radius};
    collectSphereLeafNodes(tree.getFABBTree().getRoot(), q, nodes);
    gatherLeafFaces(tree.getFABBTree(), mesh, nodes, faces);
    return !faces.empty();
}

void boundingKeyComputation::removeExcessGeom(const editMeshNode& ref, editMeshNode& mesh) const
{
    ballMesh balls;
    MESH::EDITING::ballApproximation().makeBallApproximationSplitEdge(ref, 0.04f, 0.04f, balls);
    balls.initSpatial(4);
    editMesh& m = *mesh.getEditMesh();
    m.computeNormalizedFaceNormals();
    m.computeNormalizedVertexNormals();
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        point3f n = m.vNor(v);
        n.y = 0;
        n = n * -1.0f;
        n.normalize();
        point3f hit;
        ulong32 ball = 0;
        if (!balls.intersect(MATH::ray3<float>(m.vPos(v), n * -1.0f), hit, ball, ballMesh::INTERSECT_ANY))
            m.deleteVertex(v);
    }
}

bool boundingKeyComputation::getCenter(const editMeshNode& mesh, point3f& p) const
{
    const editMesh& m = *mesh.getEditMesh();
    p = point3f(0, 0, 0);
    std::vector<std::uint16_t> uses(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            std::uint16_t& u = uses[m.F2V(f, i)];
            if (u < 0xFFFF) ++u;
        }
    }
    double s[3] = {0, 0, 0};
    ulong32 n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v) || uses[v] == 0) continue;
        for (int a = 0; a < 3; ++a) s[a] += m.vPos(v)[a];
        ++n;
    }
    if (n == 0) return false;
    p = point3f(float(s[0] / n), float(s[1] / n), float(s[2] / n));
    return true;
}

void boundingKeyComputation::translate(editMeshNode& mesh, const point3f& t) const
{
    editMesh& m = *mesh.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) m.vPos(v) += t;
}

} // namespace NUX::CADENGINE
