#include "cadengine/boundingKeyComputation.h"

#include "cadengine/envelopeGrid.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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
    // The key is the upper envelope of the input along the direction on a
    // grid about as fine as the input (about as many faces as the input
    // has) and never coarser than 0.1, so that it follows the envelope
    // closely; lifted to cover the input between its nodes, offset by 0.01,
    // with a skirt that drops to the input's lowest level; then decimated to
    // at most 1.9 times the input's faces where that keeps it within a
    // quarter step (at least 0.08) of the grid, and lifted over the input
    // again.
    const float step = envelopeGridStep(in, dir, 0.9f, 0.03f, 0.1f);
    const ulong32 inputFaces = in.getEditMesh()->liveFn();
    editMeshNode key;
    envelopeGridStats stats;
    if (!envelopeGrid(in, dir, step, 0.01f, key, &stats, std::max<ulong32>(1, inputFaces / 10 * 19))) {
        std::printf("%s: the grid approximation found no surface\n", me);
        return false;
    }
    const editMesh& k = *key.getEditMesh();
    if (verbose())
        std::printf("%s grid step %g, %u x %u nodes, %u on the input, %u lifted, %u faces decimated to %u, took %g\n",
                    me, step, unsigned(stats.nodesX), unsigned(stats.nodesZ), unsigned(stats.nodesOnMesh),
                    unsigned(stats.nodesLifted), unsigned(stats.gridFaces), unsigned(k.liveFn()), msSince(tAll));
    if (!usable(k)) {
        std::printf("%s: the key has no usable surface\n", me);
        return false;
    }
    dump(key, "grid.obj", true);
    dump(key, "key.ply", false);
    out = std::move(key);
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
