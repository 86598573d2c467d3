/*
 * Smooths meshes by moving vertices towards the mean of their neighbours. The Laplacian, Taubin
 * and tangential functions share one path: prepare checks for live faces and refreshes the
 * adjacency, movable builds a mask once, pass runs repeatedly, and finish renews the normals. The
 * masked smoothing at the end takes its neighbours from vertexRings instead, so it does not need
 * the edge adjacency. In both paths new positions go to a buffer first, so the result does not
 * depend on vertex order.
 */
#include "engine_types/mesh/algo/smoothing.h"

#include "engine_types/system/callBack.h"

#include <algorithm>
#include <vector>

namespace NUX::MESH::ALGO::SMOOTHING {

namespace {

enum class step { laplacian, tangential };

// Interior live vertices on live faces that may move.
std::vector<std::uint8_t> movable(const editMesh& m, bool selectedOnly)
{
    // Vertices start fixed, so one that no live face uses stays at 0.
    std::vector<std::uint8_t> mov(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) mov[m.F2V(f, i)] = 1;
    }
    // An edge without exactly two faces lies on a border or a non-manifold junction, so both its
    // ends are pinned. This has to follow the face loop, which would otherwise set them back to 1.
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.E2FNUM(e) != 2) mov[m.E2V(e, 0)] = mov[m.E2V(e, 1)] = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (m.isVertDeleted(v) || (selectedOnly && !m.isVertSelected(v))) mov[v] = 0;
    return mov;
}

// One pass: every movable vertex moves by factor * (neighbour mean - position),
// without its normal component for the tangential step.
void pass(editMesh& m, const std::vector<std::uint8_t>& mov, float factor, step kind)
{
    // The previous pass moved the surface, so the normals are renewed before each tangential pass.
    if (kind == step::tangential) m.computeNormals(true);
    std::vector<point3f> next(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v) {
        next[v] = m.vPos(v);
        // The count test also keeps the division below away from zero.
        if (!mov[v] || m.V2ENUM(v) == 0) continue;
        point3f mean(0, 0, 0);
        for (ulong32 i = 0; i < m.V2ENUM(v); ++i) mean += m.vPos(m.getOppositeVertexFromEdge(v, m.V2E(v, i)));
        mean = mean * (1.0f / float(m.V2ENUM(v)));
        point3f d = mean - m.vPos(v);
        if (kind == step::tangential) {
            const point3f& n = m.vNor(v);
            // Subtracts the part of d along n, which is exact only for a unit normal: d = (1, 0,
            // 2) with n = (0, 0, 1) leaves (1, 0, 0).
            d = d - n * d.dot(n);
        }
        next[v] = m.vPos(v) + d * factor;
    }
    for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v) = next[v];
}

bool prepare(editMesh& m)
{
    // This test comes first so that a refused mesh is left untouched.
    if (m.liveFn() == 0) return false;
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    return true;
}

void finish(editMesh& m, bool hadNormals)
{
    if (hadNormals) m.computeNormals(true);
}

} // namespace

bool computeLaplacianSmooth(editMesh& m, ulong32 iterations, bool selectedOnly, SYSTEM::callBack* progress)
{
    if (!prepare(m)) return false;
    // Read before the passes, because the tangential one computes normals itself and would hide
    // whether the mesh had them.
    const bool hadNormals = m.hasVN();
    const auto mov = movable(m, selectedOnly);
    for (ulong32 it = 0; it < iterations; ++it) {
        pass(m, mov, 0.5f, step::laplacian);
        // Reports percent: four iterations give 25, 50, 75 and 100. With zero iterations the loop
        // body, and so the division, is not reached.
        if (progress) progress->setValue(100.0f * float(it + 1) / float(iterations));
    }
    finish(m, hadNormals);
    return true;
}

bool computeLaplacianSmooth(EDITING::editMeshNode& node, ulong32 iterations, bool selectedOnly,
                            SYSTEM::callBack* progress)
{
    const bool ok = computeLaplacianSmooth(*node.getEditMesh(), iterations, selectedOnly, progress);
    // The positions changed, so the node's vertex box no longer fits; after a failure nothing
    // moved and it is kept.
    if (ok) node.clearAxisAlignedBoundingBoxVert();
    return ok;
}

bool computeTaubinSmooth(editMesh& m, ulong32 iterations, float lambda, float mu)
{
    // Written as negated comparisons so that NaN factors are refused too. For example 0.5 with
    // -0.53 passes, while 0.5 with -0.5 does not.
    if (!(lambda > 0) || !(mu < -lambda)) return false;
    if (!prepare(m)) return false;
    const bool hadNormals = m.hasVN();
    const auto mov = movable(m, false);
    for (ulong32 it = 0; it < iterations; ++it) {
        pass(m, mov, lambda, step::laplacian);
        // The negative factor pushes vertices away from the mean, which makes up for the shrinking
        // of the first pass. One iteration is therefore two passes.
        pass(m, mov, mu, step::laplacian);
    }
    finish(m, hadNormals);
    return true;
}

bool computeCurvatureTangentialSmooth(editMesh& m, ulong32 iterations, bool selectedOnly)
{
    if (!prepare(m)) return false;
    const bool hadNormals = m.hasVN();
    const auto mov = movable(m, selectedOnly);
    for (ulong32 it = 0; it < iterations; ++it) pass(m, mov, 0.5f, step::tangential);
    finish(m, hadNormals);
    return true;
}

bool computeCurvatureTangentialSmooth(EDITING::editMeshNode& node, ulong32 iterations, bool selectedOnly)
{
    const bool ok = computeCurvatureTangentialSmooth(*node.getEditMesh(), iterations, selectedOnly);
    if (ok) node.clearAxisAlignedBoundingBoxVert();
    return ok;
}

std::vector<std::vector<ulong32>> vertexRings(const editMesh& m)
{
    std::vector<std::vector<ulong32>> ring(m.vn());
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            // The modulo closes the polygon: face (4, 7, 9) gives the pairs 4-7, 7-9 and 9-4.
            const ulong32 a = m.F2V(f, i), b = m.F2V(f, (i + 1) % n);
            ring[a].push_back(b);
            ring[b].push_back(a);
        }
    }
    // An interior edge is met from both of its faces: keep each neighbour once.
    for (auto& r : ring) {
        // std::unique removes only adjacent repeats, so the sort must come first.
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
    }
    return ring;
}

void smoothMaskedVertices(editMesh& m, const std::vector<std::uint8_t>& moving, ulong32 passes)
{
    if (passes == 0)
        return;
    const std::vector<std::vector<ulong32>> ring = vertexRings(m);
    std::vector<ulong32> verts;
    // A mask shorter than the vertex array leaves the remaining vertices in place. Skipping empty
    // rings keeps the mean below from dividing by zero.
    for (ulong32 v = 0; v < m.vn() && v < moving.size(); ++v)
        if (moving[v] && !ring[v].empty())
            verts.push_back(v);
    std::vector<point3f> next(verts.size());
    for (ulong32 pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < verts.size(); ++i) {
            point3f sum(0.0f, 0.0f, 0.0f);
            for (ulong32 w : ring[verts[i]])
                sum += m.vPos(w);
            next[i] = sum / float(ring[verts[i]].size());
        }
        // Written back only after all means are known, so the loop above reads positions of the
        // previous pass alone.
        for (std::size_t i = 0; i < verts.size(); ++i)
            m.vPos(verts[i]) = next[i];
    }
}

} // namespace NUX::MESH::ALGO::SMOOTHING
