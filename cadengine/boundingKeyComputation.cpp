#include "cadengine/boundingKeyComputation.h"

#include "cadengine/adjacencyModifiers.h"
#include "cadengine/gridProjection.h"
#include "cadengine/pullOutsideFunctor.h"
#include "cadengine/retriangulation.h"
#include "cadengine/shortEdgeCollapse.h"
#include "cadengine/valenceCleanup.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::ballMesh;
using MESH::EDITING::editMeshNode;

namespace {

using clock = std::chrono::steady_clock;
double msSince(clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(clock::now() - t).count();
}

std::vector<std::uint8_t> allSet(const editMesh& m) { return std::vector<std::uint8_t>(m.vn(), 1); }

// Deleted faces and vertices removed (vertex channels follow), edge tables
// rebuilt.
void cleanEdgeBuffers(editMesh& m)
{
    m.compact(); // rebuilds the adjacency
}

// Marks the vertices of the grid approximation, which the pulls keep fixed;
// the mark survives compaction and is 0 on every vertex added later.
const char* const gridVertexChannel = "keyGridVertex";

// Cuts across Y at start + k * step for every k whose level lies within the
// mesh.
void cutAtSteps(editMeshNode& node, float step, float start)
{
    const editMesh& m = *node.getEditMesh();
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        lo = std::min(lo, m.vPos(v).y);
        hi = std::max(hi, m.vPos(v).y);
    }
    if (!(lo <= hi)) return;
    std::vector<float> levels;
    const double k0 = std::ceil((double(lo) - start) / step), k1 = std::floor((double(hi) - start) / step);
    for (double k = k0; k <= k1; ++k) levels.push_back(float(start + k * step));
    cutAcrossY(node, levels, step, 63);
}

int collapse(editMesh& m, float threshold, bool allowBorder)
{
    MESH::ALGO::CLEANING::edgeCollapseFunctor any;
    m.computeVE(true);
    return collapseShortEdges(any, m, allSet(m), threshold, allowBorder);
}

void triangulateQuads(const boundingKeyComputation& k, editMeshNode& node)
{
    std::vector<ulong32> quads;
    k.getQuadFaces(node, quads);
    if (quads.empty()) return;
    node.getEditMesh()->computeVE(true);
    triangulateQuadFaces(node, quads);
    node.getEditMesh()->computeEdges(false);
}

bool usable(const editMesh& m)
{
    bool any = false;
    for (ulong32 f = 0; f < m.fn() && !any; ++f) any = !m.isFaceDeleted(f);
    if (!any) return false;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        const point3f& p = m.vPos(v);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
}

// Y component of a face's area normal: positive while the face, seen along
// Y, keeps the orientation of an undercut-free surface.
double upArea(const editMesh& m, ulong32 f)
{
    const point3f& a = m.vPos(m.F2V(f, 0));
    double s = 0;
    for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
        const point3f b = m.vPos(m.F2V(f, i)) - a, c = m.vPos(m.F2V(f, i + 1)) - a;
        s += double(b.z) * c.x - double(b.x) * c.z;
    }
    return s;
}

// Takes back the moves since `before` of every vertex of a face that they
// turned over (seen along Y), until no face is turned: a pull must not fold
// the key into an undercut. Returns the number of vertices put back.
ulong32 unfold(editMesh& m, const std::vector<point3f>& before)
{
    std::vector<std::uint8_t> upBefore(m.fn(), 0);
    {
        std::vector<point3f> now(before.size());
        for (ulong32 v = 0; v < before.size(); ++v) {
            now[v] = m.vPos(v);
            m.vPos(v) = before[v];
        }
        for (ulong32 f = 0; f < m.fn(); ++f) upBefore[f] = !m.isFaceDeleted(f) && upArea(m, f) > 0;
        for (ulong32 v = 0; v < before.size(); ++v) m.vPos(v) = now[v];
    }
    ulong32 reverted = 0;
    for (int round = 0; round < 100; ++round) {
        bool changed = false;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (!upBefore[f] || upArea(m, f) > 0) continue;
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 v = m.F2V(f, i);
                if (v < before.size() && m.vPos(v) != before[v]) {
                    m.vPos(v) = before[v];
                    ++reverted;
                    changed = true;
                }
            }
        }
        if (!changed) break;
    }
    return reverted;
}

// Appends every vertex of `from` and its live faces to `to`.
void appendMesh(editMesh& to, const editMesh& from)
{
    const ulong32 base = to.vn();
    for (ulong32 v = 0; v < from.vn(); ++v) to.addVertex(from.vPos(v));
    std::vector<ulong32> corners;
    for (ulong32 f = 0; f < from.fn(); ++f) {
        if (from.isFaceDeleted(f)) continue;
        corners.clear();
        for (ulong32 i = 0; i < from.F2VNUM(f); ++i) corners.push_back(base + from.F2V(f, i));
        to.addPolyFace(corners);
    }
}

std::vector<point3f> positions(const editMesh& m)
{
    std::vector<point3f> p(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v) p[v] = m.vPos(v);
    return p;
}

void scaleNormals(editMesh& m, float s)
{
    for (ulong32 v = 0; v < m.vn(); ++v) m.vNor(v) *= s;
}

} // namespace

bool boundingKeyComputation::btk_sameYOnlyEdgeCollapseFunctor::canCollapse(editMesh& mesh, ulong32 edge) const
{
    return tolerance > std::abs(mesh.vPos(mesh.E2V(edge, 0)).y - mesh.vPos(mesh.E2V(edge, 1)).y);
}

bool boundingKeyComputation::dump(const editMeshNode& mesh, const char* name, bool obj) const
{
    if (!verbose() || debugDirectory.empty()) return false;
    const wstring path = debugDirectory + u"/" + OS::fromUtf8(name);
    return obj ? mesh.writeObjToFile(path, false) : mesh.writePlyToFile(path, true, true);
}

bool boundingKeyComputation::compute(const editMeshNode& in, const point3f& dir, editMeshNode& out)
{
    const char* me = "boundingKeyComputation::compute";
    const auto tAll = clock::now();
    if (!usable(*in.getEditMesh()) || !std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z) ||
        dir.lengthSquared() == 0) {
        std::printf("%s: no input surface or no direction\n", me);
        return false;
    }
    // 1. working copies
    editMeshNode work(in), closed, open, key;
    point3f d = dir;
    // 2. undercut removal of the input
    auto t = clock::now();
    removeUndercutInputMesh(work, d, 0.02f, open, closed);
    dump(closed, "in_closed.obj", true);
    // 3. grid approximation
    if (!projectGridOnMesh(closed, d, 0.02f, key, nullptr)) {
        std::printf("%s: the grid approximation found no surface\n", me);
        return false;
    }
    key.getEditMesh()->computeEdges(false);
    dump(key, "grid.obj", true);
    // 4., 5. skinny quads split, the rest cut into triangles
    splitSkinnyEdges(key, 0.2f);
    triangulateQuads(*this, key);
    // 6. into the frame where the direction is Y
    MATH::quaternion<float> q, qBack;
    computeAlignToYTranform(d, q, qBack);
    applyRotationTransform(key, q);
    applyRotationTransform(work, q);
    d = point3f(0, 1, 0);
    // 7.
    triangulateQuads(*this, key);
    if (verbose()) std::printf("%s grid took %g\n", me, msSince(t));
    // 8.
    editMesh& k = *key.getEditMesh();
    float minY = std::numeric_limits<float>::max();
    for (ulong32 v = 0; v < k.vn(); ++v)
        if (k.vPos(v).y < minY) minY = k.vPos(v).y;
    if (verbose()) std::printf("%s minY %g\n", me, minY);
    // 9. coarse-to-fine cuts across Y, each followed by a short-edge collapse
    t = clock::now();
    k.addVertexChannel(gridVertexChannel, 1).values.assign(k.vn(), 1.0f);
    double collapseMs = 0;
    for (float step : {1.6f, 0.8f, 0.4f, 0.2f})
        for (int round = 0; round < 2; ++round) {
            cutAtSteps(key, step, minY);
            const auto tc = clock::now();
            collapse(k, 0.005f, false);
            cleanEdgeBuffers(k);
            collapseMs += msSince(tc);
        }
    if (verbose()) std::printf("%s slice time (ecol time) %g (%g)\n", me, msSince(t), collapseMs);
    dump(key, "sliced.ply", false);
    // 10. the input's steep faces under the approximation's walls
    t = clock::now();
    editMeshNode diff;
    computeApproxBracketWindow_Bracket_difference(key, work, d, diff);
    if (verbose()) std::printf("%s window took %g\n", me, msSince(t));
    // 11. occluder: the aligned input plus walls under the window faces
    removeUndercutInputMesh(diff, d, 0.02f, open, closed);
    closed = work;
    appendMesh(*closed.getEditMesh(), *open.getEditMesh());
    cleanMesh(closed);
    dump(closed, "occluder.ply", false);
    // 12. pull the cut vertices onto the occluder, outward then inward
    t = clock::now();
    pullOutsideFunctor pull;
    std::vector<std::uint8_t> fixed(k.vn(), 0), status;
    if (const editMesh::channel* grid = k.findVertexChannel(gridVertexChannel))
        for (ulong32 v = 0; v < k.vn(); ++v)
            fixed[v] = (grid->values[v] > 0.5f || k.isVertDeleted(v)) ? 1 : 0;
    meshFaceTree occluderTree;
    occluderTree.computeFABBTree(*closed.getEditMesh(), 4);
    const std::vector<point3f> beforePull = positions(k);
    setUniformVertexColor(key, 0x401000FFu);
    pull(closed, occluderTree, fixed, 0.0001f, 10, key, status, 0.1f, pullOutsideFunctor::INTR_LAST, true);
    if (verbose()) std::printf("%s pull outside 1/3 took %g\n", me, msSince(t));
    setUniformVertexColor(key, 0x401000FFu);
    scaleNormals(k, -1.0f);
    pull(closed, occluderTree, fixed, 0.0001f, 0, key, status, 0.1f, pullOutsideFunctor::INTR_FIRST, false);
    scaleNormals(k, -1.0f);
    for (ulong32 v = 0; v < k.vn(); ++v) k.vPos(v) += k.vNor(v) * 0.2f * 0.05f;
    const ulong32 unfolded = unfold(k, beforePull);
    if (verbose()) std::printf("%s unfolded %u\n", me, unsigned(unfolded));
    if (verbose()) std::printf("%s pull outside 3/3 took %g\n", me, msSince(t));
    dump(key, "pulled.ply", false);
    // 13. decimation
    t = clock::now();
    collapse(k, 0.01f, true);
    collapse(k, 0.02f, true);
    cleanEdgeBuffers(k);
    if (verbose()) std::printf("%s deci took %g\n", me, msSince(t));
    // 14. marking pass (colours only)
    if (verbose()) {
        editMeshNode tmp(work);
        point3f down = d * -1.0f;
        checkTriTriIntr(tmp, down, key);
    }
    // 15. refinement
    t = clock::now();
    for (int round = 0; round < 2; ++round) {
        cutAtSteps(key, 0.1f, minY);
        collapse(k, 0.0025f, false);
        cleanEdgeBuffers(k);
    }
    if (verbose()) std::printf("%s refinement took %g\n", me, msSince(t));
    // 16. interior valence-3 vertices merged away, valence-4 ones relaxed
    removeValence3Vertices(key, allSet(k));
    cleanEdgeBuffers(k);
    // 17. final pull onto the input
    t = clock::now();
    editMeshNode check(work);
    if (verbose()) checkTriTriIntr(key, d * -1.0f, check);
    std::vector<std::uint8_t> none(k.vn(), 0);
    const std::vector<point3f> beforeFinal = positions(k);
    pull(check, none, 0.0001f, 10, key, status, 0.1f, pullOutsideFunctor::INTR_LAST, true);
    unfold(k, beforeFinal);
    if (verbose()) std::printf("%s pullOutside time %g\n", me, msSince(t));
    dump(key, "final.ply", false);
    // 18. compacted, back in the frame of the input
    cleanMesh(key);
    std::erase_if(k.vertexChannels(), [](const editMesh::channel& c) { return c.name == gridVertexChannel; });
    applyRotationTransform(key, qBack);
    if (!usable(k)) {
        std::printf("%s: the key has no usable surface\n", me);
        return false;
    }
    k.computeNormalizedFaceNormals();
    k.computeNormalizedVertexNormals();
    dump(key, "key.ply", false);
    if (verbose()) std::printf("%s took %g\n", me, msSince(tAll));
    out = key;
    return true;
}

bool boundingKeyComputation::compute2(const editMeshNode& in, const MATH::matrix4<float>& frame,
                                      const ballMesh& obstacles, const point3f& dir, editMeshNode& out)
{
    editMeshNode moved(in);
    editMesh& m = *moved.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v) = frame.transformPoint(m.vPos(v));
    editMeshNode key;
    if (!compute(moved, dir, key)) return false;
    editMesh& k = *key.getEditMesh();
    for (const MATH::sphere3<float>& b : obstacles.balls) {
        const point3f c = frame.transformPoint(b.center);
        for (ulong32 v = 0; v < k.vn(); ++v) {
            const point3f r = k.vPos(v) - c;
            const float len = r.length();
            if (len < b.radius && len > 0) k.vPos(v) = c + r * (b.radius / len);
        }
    }
    if (keyFlag && keyOffset != 0) {
        k.computeNormalizedFaceNormals();
        k.computeNormalizedVertexNormals();
        for (ulong32 v = 0; v < k.vn(); ++v) k.vPos(v) += k.vNor(v) * keyOffset;
    }
    k.computeNormalizedFaceNormals();
    k.computeNormalizedVertexNormals();
    if (!usable(k)) return false;
    out = key;
    return true;
}

bool boundingKeyComputation::compute2(const editMeshNode& in, const MATH::matrix4<float>& frame,
                                      const editMeshNode& other, const point3f& dir, editMeshNode& out)
{
    editMeshNode both(in);
    editMesh& b = *both.getEditMesh();
    appendMesh(b, *other.getEditMesh());
    b.computeEdges(false);
    return compute2(both, frame, ballMesh(), dir, out);
}

bool boundingKeyComputation::compute2(const editMeshNode& in, const point3f& dir, editMeshNode& out)
{
    const ballMesh none;
    return compute2(in, MATH::matrix4<float>::identity(), none, dir, out);
}

} // namespace NUX::CADENGINE
