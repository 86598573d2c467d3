// Further operations of boundingKeyComputation on meshes along Y: cuts into
// bands, decimation, edge flips, long-edge splits, sphere queries, the ball
// cover trim, the centre and the translation.
#include "cadengine/boundingKeyComputation.h"

#include "cadengine/adjacencyModifiers.h"
#include "cadengine/edgeFlipOptimizeValence.h"
#include "cadengine/levelCut.h"
#include "cadengine/pullOutsideFunctor.h"
#include "cadengine/retriangulation.h"
#include "cadengine/shortEdgeCollapse.h"
#include "cadengine/valenceCleanup.h"
#include "engine_types/mesh/algo/decimation.h"

#include <algorithm>
#include <cmath>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::ballMesh;
using MESH::EDITING::editMeshNode;

namespace {

// Walks the vertex's edge list, so vertex-edge adjacency has to be current when this is called. A
// vertex without edges counts as interior.
bool isBorderVertex(const editMesh& m, ulong32 v)
{
    for (ulong32 i = 0; i < m.V2ENUM(v); ++i)
        if (m.isEdgeBorder(m.V2E(v, i))) return true;
    return false;
}

// Needs current edges, since only the vertex-edge lists are rebuilt here. The mask of ones opens
// every vertex to the collapse, and the predicate then rejects edges that join two levels, so
// cleaning up slivers up to 0.02 long cannot pull a cut off its level.
void collapseSameY(editMesh& m)
{
    boundingKeyComputation::btk_sameYOnlyEdgeCollapseFunctor sameY;
    m.computeVE(true);
    collapseShortEdges(sameY, m, std::vector<std::uint8_t>(m.vn(), 1), 0.02f, false);
}

} // namespace

void cutAcrossY(editMeshNode& node, const std::vector<float>& levels, float step, ulong32 passes)
{
    // Besides saving work, this keeps sorted.back() below from reading an empty vector.
    if (levels.empty()) return;
    editMesh& m = *node.getEditMesh();
    const ulong32 before = m.vn();
    std::vector<std::uint8_t> flags;
    // cutAcrossAxis divides the tolerance by the step.
    cutAcrossAxis(node, std::vector<std::uint8_t>(before, 1), point3f(0, 1, 0), step, levels, flags, passes, true,
                  0.001 * std::abs(double(step)));
    // The cut points are interpolated along their edges: put them exactly on
    // their level, so that same-level tests hold.
    std::vector<float> sorted(levels);
    std::sort(sorted.begin(), sorted.end());
    // Vertices from `before` on are the ones the cut appended. The original vertices keep their Y,
    // even where it lies close to a level.
    for (ulong32 v = before; v < m.vn(); ++v) {
        float& y = m.vPos(v).y;
        // The nearest level is either the first one not below y or the one before it. With levels
        // 1 and 3 and y = 1.9, the search finds 3 at distance 1.1, then prefers 1 at distance 0.9.
        // Above the last level the last one is taken, and a tie keeps the upper level.
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), y);
        float best = it == sorted.end() ? sorted.back() : *it;
        if (it != sorted.begin() && std::abs(*(it - 1) - y) < std::abs(best - y)) best = *(it - 1);
        y = best;
    }
}

void boundingKeyComputation::genRefPlanesQuotes(float from, float to, float step, std::vector<float>& quotes) const
{
    quotes.clear();
    const float ratio = std::abs(to - from) / std::abs(step);
    // A zero step gives infinity or NaN here. The 1e7 cap also bounds the number of levels and
    // keeps the conversion to long in range.
    if (!std::isfinite(ratio) || ratio > 1e7f) return;
    // From 0 to 5 with step 1, the count is 6 and the levels are 1, 3 and 5. The sign of `step`
    // alone decides the direction, so it has to point from `from` towards `to`.
    const long count = long(ratio) + 1;
    for (long i = 1; i < count; i += 2) quotes.push_back(from + float(i) * step);
}

void boundingKeyComputation::split(editMeshNode& mesh, float from, float to, float step, const wstring&) const
{
    const float ratio = std::abs(to - from) / std::abs(step);
    if (!std::isfinite(ratio) || ratio > 1e7f) return;
    const long n = long(ratio);
    editMesh& m = *mesh.getEditMesh();
    // The last plane is included: from 0 to 1 with step 0.25 gives n = 4 and five cuts. Each level
    // is cut and cleaned before the next, so later cuts work on the collapsed mesh.
    for (long i = 0; i <= n; ++i) {
        cutAcrossY(mesh, {from + float(i) * step}, step, 0);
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
    // One cut takes all the levels and one collapse follows, whereas split repeats both for each
    // plane.
    cutAcrossY(mesh, quotes, step, 0);
    m.computeEdges(false);
    collapseSameY(m);
}

bool boundingKeyComputation::reduceTriCount(const editMeshNode& in, ulong32 target, editMeshNode& out) const
{
    if (target == 0) return false;
    editMeshNode work(in);
    editMesh& w = *work.getEditMesh();
    // A decimation can succeed and still stop above the target, so the live face count is checked
    // as well. The work is done on a copy, and `out` is assigned only after both tests pass.
    if (!MESH::ALGO::REMESHING::decimate(w, target) || w.liveFn() > target) return false;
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
        // The face index sits in the low 26 bits of an adjacency entry, so the upper bits are
        // masked off before it is used.
        const ulong32 f0 = m.E2F(e, 0) & 0x3FFFFFFu, f1 = m.E2F(e, 1) & 0x3FFFFFFu;
        const ulong32 c = getOppositeVertFromTriFace(m, f0, e), d = getOppositeVertFromTriFace(m, f1, e);
        if (c == editMesh::invalid || d == editMesh::invalid) continue;
        const float L2 = sqrElen(m, e), D2 = m.vPos(c).distanceSquared(m.vPos(d));
        // An edge of length 4 whose opposite corners are 1.5 apart qualifies, as 1.5 is below half
        // of 4. The comparison of squares comes first and spares most other edges the square
        // roots.
        if (L2 > D2 && std::sqrt(D2) < 0.5f * std::sqrt(L2)) candidates.push_back(e);
    }
    if (candidates.empty()) return;
    // The flip kernel without valence limits: the candidates are chosen by
    // their shape alone.
    edgeFlipOptimizeValence flipper;
    flipper.minValenceP0 = flipper.minValenceP1 = flipper.minValenceSum = 0;
    flipper.maxValenceOppositeA = flipper.maxValenceOppositeB = editMesh::invalid;
    editMeshNode clone(mesh);
    // The flips run on a clone, so when none succeeds the caller's mesh keeps its faces and
    // positions.
    if (flipper.my_doEdgeFlip(*clone.getEditMesh(), candidates, 1) == 0) return;
    mesh = clone;
    editMesh& r = *mesh.getEditMesh();
    // Flips change which edges meet at a vertex, so edges and then vertex-edge lists are rebuilt
    // before valences and borders are read from them.
    r.computeEdges(false);
    r.computeVE(true);
    std::vector<ulong32> valence4;
    collectValence4Vertices(mesh, valence4);
    // Border vertices stay where they are to preserve the outline. The others are moved one at a
    // time in place, so a vertex next to one already moved is averaged with the new position.
    for (ulong32 v : valence4)
        if (!isBorderVertex(r, v)) computeOneRingCentroid(mesh, v, r.vPos(v));
}

void boundingKeyComputation::split_V5_vert_Edges(editMeshNode& mesh, float length) const
{
    editMesh& m = *mesh.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    // The edge count, border flags and valences are a snapshot from before the first split. The
    // loop stays within it, and edges created by splits are not visited.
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
            // `v` has to be an interior end of valence 5 and `w` must have another valence, so at
            // most one end of an edge can qualify.
            if (border[v] || valence[v] != 5 || valence[w] == 5) continue;
            // The colour marks every qualifying end, including those whose edge is not split
            // afterwards.
            m.vCol(v, m.getVertexColorLayer()) = colorFromCode(0x00FF00FFu);
            // A face takes part in one split at most, because the adjacency read here is not
            // refreshed until the loop is over.
            if (used[f0] || used[f1]) continue;
            const ulong32 n0 = m.F2VNUM(f0), n1 = m.F2VNUM(f1);
            // The new vertex adds a corner to both faces: the triangle becomes a quad and the quad
            // a pentagon, which is cut up after the loop.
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
                    // Only edges of `v` that also bound one of the two faces contribute their far
                    // end. With one such edge in each face, ends at (0, 0, 0) and (2, 0, 0) put
                    // the new vertex at (1, 0, 0), which need not lie on the split edge.
                    if (!bounds) continue;
                    p += m.vPos(m.getOppositeVertexFromEdge(v, e));
                    ++count;
                }
                if (count > 0) {
                    const ulong32 nv = m.splitEdgeNoUpdate(i, p / float(count));
                    if (nv != editMesh::invalid) {
                        m.vCol(nv, m.getVertexColorLayer()) = colorFromCode(0x0000FFFFu);
                        // Set only after a successful split, so a refused one leaves both faces
                        // available to other edges.
                        used[f0] = used[f1] = 1;
                    }
                }
            }
            break;
        }
    }
    m.computeEdges(false);
    std::vector<ulong32> pentagons;
    // This gathers every live five-corner face, including pentagons that were in the mesh before
    // the call.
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
    // The test is against leaf boxes, not triangles, so a returned face may itself miss the
    // sphere. The node pointers refer into `tree` and must not outlive it.
    collectSphereLeafNodes(tree.getFABBTree().getRoot(), q, nodes);
    gatherLeafFaces(tree.getFABBTree(), mesh, nodes, faces);
    return !faces.empty();
}

void boundingKeyComputation::removeExcessGeom(const editMeshNode& ref, editMeshNode& mesh) const
{
    ballMesh balls;
    MESH::EDITING::ballApproximation().makeBallApproximationSplitEdge(ref, 0.04f, 0.04f, balls);
    // The spatial index has to be built before the ray queries in the loop.
    balls.initSpatial(4);
    editMesh& m = *mesh.getEditMesh();
    // Normals are computed once, before any deletion, so removing a vertex does not affect the
    // rays of later ones.
    m.computeNormalizedFaceNormals();
    m.computeNormalizedVertexNormals();
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        point3f n = m.vNor(v);
        n.y = 0;
        // This sign change and the one in the ray cancel out: the ray leaves the vertex along its
        // own normal, flattened to the horizontal. Any hit will do, as neither the point nor the
        // ball is used.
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
            // The counter saturates, since wrapping after 65536 uses would return it to 0 and drop
            // a used vertex from the mean.
            if (u < 0xFFFF) ++u;
        }
    }
    double s[3] = {0, 0, 0};
    ulong32 n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v) || uses[v] == 0) continue;
        // Sums are kept in double to limit rounding on large meshes. Each used vertex counts once
        // however many faces share it, so densely meshed regions pull the centre towards them.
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
