/*
 * Turns a trimmed die into the shell of an offset crown. The steps on the record in mOffsetCrown
 * build on each other and need this order: execCrownBottomPreparation makes the inner surface,
 * computeBorder the band at its rim, and computeOffsetAndStitch grows the outer surface and joins
 * it to that band. Two further computations shift a mesh by a fixed offset and derive an insertion
 * direction from the border of a surface. The shifts follow normals smoothed over neighbouring
 * faces, so that adjacent vertices move almost in parallel. The vertex selection of the
 * preparation mesh carries the margin band from one step to the next.
 */
#include "restoration/dentalengine/makeOffsetCrownComputation.h"

#include "framework_types/cad/borderModifier.h"
#include "framework_types/cad/millCompensation.h"
#include "framework_types/cad/undercutRemoval.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "engine_types/mesh/algo/smoothing.h"
#include "engine_types/mesh/localSmoothingFunctor.h"
#include "platform/os/osEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <typeinfo>

namespace NUX::DENTALENGINE {

using MATH::point3;
using MESH::editMesh;
using MESH::EDITING::editMeshNode;

namespace {

float dot(const point3<float>& a, const point3<float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void normalize(point3<float>& p)
{
    // A zero vector stays zero instead of being divided by its length, so a vertex or face without
    // a usable normal is simply not moved by the shifts below.
    const float l = std::sqrt(dot(p, p));
    if (l > 0.0f)
        p = p * (1.0f / l);
}

void signal(void* event)
{
    // The event is optional: a computation run without a waiter leaves it null.
    if (event != nullptr)
        static_cast<OS::event*>(event)->set();
}

std::vector<std::vector<ulong32>> borderLoops(editMesh& mesh)
{
    std::vector<std::vector<ulong32>> loops;
    // The loops come as a by-product of the hole filler, which is why the mesh is taken non-const.
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(mesh, loops);
    return loops;
}

// Vertex normals from the current face normals (which may have been
// smoothed), normalised: the sum of the normals of the live faces around.
void vertexNormalsFromFaces(editMesh& m)
{
    // Each face counts equally, whatever its area, as long as the face normals have unit length. A
    // vertex without live faces ends up with a zero normal and stays where it is when inflated.
    std::vector<point3<float>> sum(m.vn(), point3<float>(0, 0, 0));
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
            sum[m.F2V(f, i)] = sum[m.F2V(f, i)] + m.fNor(f);
    }
    for (ulong32 v = 0; v < m.vn(); ++v) {
        normalize(sum[v]);
        m.vNor(v) = sum[v];
    }
}

// Face normals from the geometry (normalised), vertex normals untouched.
void faceNormals(editMesh& m)
{
    for (ulong32 f = 0; f < m.fn(); ++f) {
        // Skipped faces keep the normal they had.
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3)
            continue;
        point3<float> n(0, 0, 0);
        const point3<float>& a = m.vPos(m.F2V(f, 0));
        // A polygon is split into a fan around corner 0 and the cross products are added, so
        // larger triangles weigh more. The unit square (0,0) (1,0) (1,1) (0,1) gives (0,0,1)
        // twice, and their sum (0,0,2) normalises to (0,0,1). The corner order decides the sign.
        for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
            const point3<float> b = m.vPos(m.F2V(f, i)) - a, c = m.vPos(m.F2V(f, i + 1)) - a;
            n = n + point3<float>(b.y * c.z - b.z * c.y, b.z * c.x - b.x * c.z, b.x * c.y - b.y * c.x);
        }
        normalize(n);
        m.fNor(f) = n;
    }
}

// Moves vertices along their current normals: the selected ones only when
// selectedOnly, else every live vertex.
void inflate(editMeshNode& node, float distance, bool selectedOnly)
{
    editMesh& m = *node.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v) && (!selectedOnly || m.isVertSelected(v)))
            m.vPos(v) = m.vPos(v) + m.vNor(v) * distance;
    // The cached boxes describe the old positions and must go whenever vertices move.
    node.clearAxisAlignedBoundingBoxRef();
    node.clearAxisAlignedBoundingBoxVert();
}

void deselectAll(editMeshNode& node)
{
    node.deselectAllFaces();
    node.deselectAllVertices();
    node.getEditMesh()->deselectAllEdges();
}

// The vertices adjacent to `seeds` along live edges.
std::vector<ulong32> oneRing(const editMesh& m, const std::vector<ulong32>& seeds)
{
    std::vector<ulong32> ring;
    for (ulong32 v : seeds)
        for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
            const ulong32 e = m.V2E(v, i);
            if (m.isEdgeDeleted(e))
                continue;
            ring.push_back(m.E2V(e, 0) == v ? m.E2V(e, 1) : m.E2V(e, 0));
        }
    // Sorted and without duplicates: cementGap passes the ring to std::set_difference, which needs
    // sorted ranges. Seeds that are neighbours of each other appear in the ring too.
    std::sort(ring.begin(), ring.end());
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    return ring;
}

std::vector<ulong32> selectedVertices(const editMesh& m)
{
    // Walking by index yields ascending order, which the set difference in cementGap relies on.
    std::vector<ulong32> s;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v) && m.isVertSelected(v))
            s.push_back(v);
    return s;
}

// The smoothed positions and normals bring the offset surface closer to its
// source than the distance asked in curved places; a wall thinner than the
// material's minimum thickness would break, so such vertices move further
// out along their normals until they keep the distance (three passes).
void keepDistance(editMeshNode& node, const editMesh& source, float distance)
{
    // A zero or negative distance leaves nothing to keep, and an empty source leaves nothing to
    // measure against.
    if (!(distance > 0.0f) || source.liveFn() == 0)
        return;
    const MESH::ALGO::DISTANCE::meshDistance tree(source);
    editMesh& m = *node.getEditMesh();
    std::vector<ulong32> pending;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v) && m.isVertSelected(v))
            pending.push_back(v);
    // Only the vertices a pass moved are measured again.
    // Only nearness within the distance matters: the ranged query rules
    // farther vertices out without a tree search, from the previous
    // vertex's triangle.
    std::uint32_t seed = 0;
    for (int pass = 0; pass < 3 && !pending.empty(); ++pass) {
        std::vector<ulong32> moved;
        for (ulong32 v : pending) {
            // The absolute value makes the check independent of which side of the source the
            // vertex lies on.
            const float d = std::fabs(tree.signedDistanceWithin(m.vPos(v), distance, false, &seed));
            // The small tolerance stops rounding from causing endless tiny moves. With distance
            // 0.5, a vertex at 0.4 moves out by 0.1, while one at 0.4996 counts as far enough. The
            // move follows the vertex normal, which need not point straight away from the nearest
            // triangle, hence the repeated passes.
            if (d < distance * 0.999f) {
                m.vPos(v) = m.vPos(v) + m.vNor(v) * (distance - d);
                moved.push_back(v);
            }
        }
        pending = std::move(moved);
    }
}

void finishSurface(editMeshNode& node)
{
    editMesh& m = *node.getEditMesh();
    // The search tree and the box are built from the current positions, so this belongs after the
    // last vertex move of a step.
    m.computeFABBTree(40);
    node.computedBoundingBoxVert(true);
    m.invalidateAllRenderFlags();
}

} // namespace

// ---- shared operations

void smoothFaceNormals(editMesh& mesh, ulong32 iterations)
{
    // Replaces each face normal by the sum of itself and its neighbours across edges, over and
    // over. Only normals change; positions stay. The edge-to-face tables are needed to find the
    // neighbours.
    if (!mesh.hasEVEF())
        mesh.computeEVEF();
    for (ulong32 f = 0; f < mesh.fn(); ++f)
        normalize(mesh.fNor(f));
    std::vector<std::pair<ulong32, ulong32>> pairs;
    std::vector<std::uint8_t> marked(mesh.fn(), 0);
    for (ulong32 e = 0; e < mesh.en(); ++e) {
        // Border edges have a single face and so no pair to average; on an edge with more than two
        // faces only the first two are used.
        if (mesh.isEdgeDeleted(e) || mesh.eFNum(e) < 2)
            continue;
        const ulong32 a = mesh.eF(e, 0), b = mesh.eF(e, 1);
        if (a >= mesh.fn() || b >= mesh.fn() || mesh.isFaceDeleted(a) || mesh.isFaceDeleted(b))
            continue;
        pairs.emplace_back(a, b);
        marked[a] = marked[b] = 1;
    }
    std::vector<point3<float>> acc(mesh.fn());
    for (ulong32 i = 0; i < iterations; ++i) {
        // Sums are gathered apart from the normals, so every face in a pass sees its neighbours'
        // values from the previous pass and the result does not depend on edge order.
        std::fill(acc.begin(), acc.end(), point3<float>(0, 0, 0));
        // Without rescaling the sums grow with each pass, up to fourfold for a triangle with three
        // neighbours. Twenty passes reach about 1e12, whose square still fits a float; fifty would
        // reach about 1e30, and the squared length in normalize would overflow.
        if (i % 20 == 0)
            for (ulong32 f = 0; f < mesh.fn(); ++f)
                normalize(mesh.fNor(f));
        for (const auto& [a, b] : pairs) {
            acc[a] = acc[a] + mesh.fNor(b);
            acc[b] = acc[b] + mesh.fNor(a);
        }
        for (ulong32 f = 0; f < mesh.fn(); ++f)
            if (marked[f])
                mesh.fNor(f) = mesh.fNor(f) + acc[f];
    }
    for (ulong32 f = 0; f < mesh.fn(); ++f)
        normalize(mesh.fNor(f));
}

void computeOffsetSurface(const editMeshNode& mesh, CADENGINE::offsetDescriptor& offset)
{
    // The source must not be offset.OffsetMesh itself, because that mesh is cleared before the
    // source is copied.
    editMeshNode& out = offset.OffsetMesh;
    out.clear();
    *out.getEditMesh() = *mesh.getEditMesh();
    // Turning the faces over flips the normals derived from them, so a positive distance grows the
    // copy on the side opposite to the source's own normals.
    out.reverseFaceOrder(true);
    editMesh& m = *out.getEditMesh();
    m.computeEVEF();
    borderLoops(m);
    // Every live face, and so every vertex of one, is taken.
    out.deselectAllVertices();
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        out.selectFace(f);
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
            m.selectVert(m.F2V(f, i), true);
    }
    out.computeVertexFaceNormalizedNormals(true);

    // A lightly smoothed copy gives positions and normals without the scan's noise.
    editMeshNode smooth(out);
    MESH::ALGO::SMOOTHING::computeLaplacianSmooth(smooth, 1, false, nullptr);
    editMesh& t = *smooth.getEditMesh();
    faceNormals(t);
    // Order matters here: face normals come from the smoothed geometry, are then smoothed
    // themselves, and only after that are gathered at the vertices.
    smoothFaceNormals(t, 50);
    vertexNormalsFromFaces(t);

    out.computeVertexFaceNormalizedNormals(true);
    // Vertices are matched by index. This works because t is a copy of this mesh and neither has
    // been compacted since.
    for (ulong32 v = 0; v < m.vn() && v < t.vn(); ++v) {
        if (m.isVertSelected(v))
            m.vPos(v) = t.vPos(v);
        m.vNor(v) = t.vNor(v);
    }
    inflate(out, offset.Distance.cV(), true);
    // Measured against the untouched source rather than the smoothed copy, since the wall
    // thickness counts from the real surface.
    keepDistance(out, *mesh.getEditMesh(), offset.Distance.cV());

    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && !m.isFaceSelected(f))
            m.deleteFace(f);
    out.deselectAllFaces();
    // Renumbering waits until the index matching with t is finished; the edge tables and normals
    // are rebuilt afterwards.
    m.removeUnReferenceVertex();
    m.compact();
    m.computeEVEF();
    out.computeVertexFaceNormalizedNormals(true);
    m.checkMeshState();
    m.invalidateAllRenderFlags();
}

// ---- finalize trim

void makeFinalizeTrimComputation::exec()
{
    // Status is 2 while running, 1 without input and 0 when done.
    Status = 2;
    if (Input == nullptr) {
        Status = 1;
    } else {
        // The work is done on a copy, so Input keeps its shape.
        Result = *Input;
        trim(Result);
        Status = 0;
    }
    // Set last, so whoever waits on the event finds the final status and result.
    signal(doneEvent);
}

void makeFinalizeTrimComputation::trim(editMeshNode& mesh)
{
    editMesh& m = *mesh.getEditMesh();
    m.removeUnReferenceVertex();
    m.compact();
    // Compacting renumbers faces and vertices, so the edge tables are marked stale and rebuilt
    // before smoothFaceNormals walks the edges.
    m.setNeedUpdateEVEF(true);
    m.checkMeshState();
    m.computeEVEF();
    mesh.selectAllFaces();
    faceNormals(m);

    std::printf("makeFinalizeTrimComputation::trim(), begin normal smoothing (%d) iters\n", 50);
    smoothFaceNormals(m, 50);
    std::printf("makeFinalizeTrimComputation::trim(), end   normal smoothing (%d) iters\n", 50);

    vertexNormalsFromFaces(m);
    // Shifts along the smoothed normals; a negative NormalOffset moves the surface against them.
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v))
            m.vPos(v) = m.vPos(v) + m.vNor(v) * NormalOffset;
    finishSurface(mesh);
    mesh.deselectAllFaces();
    mesh.deselectAllVertices();
}

// ---- insertion direction

void makeInsertionDirectionComputation::exec()
{
    Status = 2;
    if (Input == nullptr) {
        Status = 1;
        signal(doneEvent);
        return;
    }
    // The direction is found by growing a trial offset surface and looking at where its border
    // moved. The size of the offset drops out when the sum is normalised.
    CADENGINE::offsetDescriptor offset;
    offset.Distance = 0.5f;
    computeOffsetSurface(*Input, offset);
    editMesh& m = *offset.OffsetMesh.getEditMesh();
    const auto loops = borderLoops(m);
    if (!loops.empty()) {
        const std::vector<ulong32>* longest = &loops.front();
        // Longest means most vertices, not greatest length; among equals the first loop wins.
        for (const auto& l : loops)
            if (l.size() > longest->size())
                longest = &l;
        point3<float> sum(0, 0, 0);
        const editMesh& in = *Input->getEditMesh();
        // Around a closed rim the sideways parts of the shifts cancel and the common part remains:
        // (1,-1,0) and (-1,-1,0) add up to (0,-2,0), which normalises to (0,-1,0).
        for (ulong32 v : *longest)
            if (v < in.vn())
                sum = sum + (m.vPos(v) - in.vPos(v));
        normalize(sum);
        Direction = sum;
        Status = 0;
    }
    signal(doneEvent);
}

// ---- offset crown

void makeOffsetCrownComputation::cementGap(interfaceDescriptor& I)
{
    // Selects the margin band on the preparation mesh and leaves that selection in place for
    // execCrownBottomPreparation. The inner surface is a moved copy; the positions of the die
    // itself stay.
    editMeshNode& prep = I.PreparationMesh;
    editMesh& p = *prep.getEditMesh();
    p.computeEVEF();
    deselectAll(prep);
    // The margin is the open rim of the die: both ends of every live border edge.
    std::vector<std::uint8_t> border(p.vn(), 0);
    for (ulong32 e = 0; e < p.en(); ++e)
        if (!p.isEdgeDeleted(e) && p.isEdgeBorder(e))
            border[p.E2V(e, 0)] = border[p.E2V(e, 1)] = 1;

    faceNormals(p);
    smoothFaceNormals(p, 50);
    vertexNormalsFromFaces(p);
    std::vector<point3<float>> normals(p.vn());
    for (ulong32 v = 0; v < p.vn(); ++v)
        normals[v] = p.vNor(v);

    // The margin band: grown from the margin while within CementGapStart of it.
    prep.deselectAllFaces();
    prep.deselectAllVertices();
    std::vector<ulong32> margin;
    if (p.liveFn() > 0) {
        for (ulong32 v = 0; v < p.vn(); ++v)
            if (border[v] && !p.isVertDeleted(v)) {
                p.selectVert(v, true);
                margin.push_back(v);
            }
        const float radius = I.CementGapStart.cV();
        const float r2 = radius * radius;
        // The band grows ring by ring from the margin, so a vertex is reached only through others
        // already in the band. A spot that is close in space but lies across a gap in the surface
        // stays out. Each vertex joins at most once, which ends the loop.
        std::vector<ulong32> front = margin;
        while (!front.empty()) {
            std::vector<ulong32> next;
            for (ulong32 v : oneRing(p, front)) {
                if (p.isVertSelected(v))
                    continue;
                const bool near = std::any_of(margin.begin(), margin.end(), [&](ulong32 b) {
                    const point3<float> d = p.vPos(b) - p.vPos(v);
                    // Compared as squares and strictly: with a width of 1.0 a vertex at 0.8 (0.64)
                    // is in and one at exactly 1.0 is out. A width of 0 leaves just the margin
                    // itself.
                    return dot(d, d) < r2;
                });
                if (near) {
                    p.selectVert(v, true);
                    next.push_back(v);
                }
            }
            front = std::move(next);
        }
    }
    std::printf("%s m.getSelVn() %u\n", typeid(*this).name(), p.getSelVn());

    std::vector<ulong32> pivots;
    if (SmoothPivots) {
        const std::vector<ulong32> selected = selectedVertices(p);
        const std::vector<ulong32> ring = oneRing(p, selected);
        // The pivots are the first vertices beyond the band, where the cement gap sets in.
        std::set_difference(ring.begin(), ring.end(), selected.begin(), selected.end(), std::back_inserter(pivots));
    }

    // Inner surface: outside the band the die moves out by the cement gap.
    editMeshNode& inner = I.InterfaceMesh;
    inner.clear();
    *inner.getEditMesh() = p;
    editMesh& m = *inner.getEditMesh();
    if (I.ExtraCement.cV() != 0.0f)
        inflate(inner, I.ExtraCement.cV(), false);
    for (ulong32 v = 0; v < m.vn(); ++v)
        m.vNor(v) = normals[v];
    // The copy brought the band selection along; inverted, it marks the vertices that receive the
    // gap. It is turned back below before the colours are set.
    inner.invertVertexSelection();
    const float ramp = I.CementGapEnd.cV();
    if (ramp > 0.0f && !margin.empty()) {
        // The gap grows from 0 at the band to its full thickness over the
        // ramp, measured as the band is: straight to the nearest margin point.
        const float start = I.CementGapStart.cV();
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (m.isVertDeleted(v) || !m.isVertSelected(v))
                continue;
            // Distances are taken on the die, because the copy is being moved in this loop and may
            // already have been shifted by ExtraCement.
            float d2 = std::numeric_limits<float>::max();
            for (ulong32 b : margin) {
                const point3<float> d = p.vPos(b) - p.vPos(v);
                d2 = std::min(d2, dot(d, d));
            }
            // With band 1.0, ramp 0.5 and thickness 0.2, a vertex 1.25 from the margin gets share
            // 0.5 and moves by 0.1; from 1.5 on it moves the full 0.2. The clamp also holds
            // vertices at 0 that are nearer than the band width but were not reached by its
            // growth.
            const float share = std::clamp((std::sqrt(d2) - start) / ramp, 0.0f, 1.0f);
            m.vPos(v) = m.vPos(v) + m.vNor(v) * (I.CementGapThickness.cV() * share);
        }
        inner.clearAxisAlignedBoundingBoxRef();
        inner.clearAxisAlignedBoundingBoxVert();
    } else {
        // Without a ramp the full gap starts right at the band. A closed die has no margin and
        // therefore no band, so all of it moves.
        inflate(inner, I.CementGapThickness.cV(), true);
    }
    inner.invertVertexSelection();
    // Band and remainder share one colour and differ in alpha: 255 in the band, 0 elsewhere.
    for (ulong32 v = 0; v < m.vn(); ++v)
        m.vCol(v, m.getVertexColorLayer()) = m.isVertSelected(v) ? MESH::vertexColor{255, 255, 128, 255}
                                                                   : MESH::vertexColor{255, 255, 128, 0};
    m.setVertexColorsAreUpdatedFlag(true);
    inner.computedBoundingBoxRef(true);
    inner.computeVertexFaceNormalizedNormals(true);

    // Evens out the step at the edge of the band, which is sharpest without a ramp. It has to
    // precede the compacting below because the pivots are indices in the die's numbering.
    if (SmoothPivots && !pivots.empty()) {
        m.computeEVEF();
        std::vector<std::uint8_t> mask(m.vn(), 1), moved;
        MESH::ALGO::SMOOTHING::localSmoothingFunctor(20).localSmoothing(m, mask, pivots, I.CementGapThickness.cV(),
                                                                        moved);
        std::printf("%s pivot.size() %zu smoothedV: %zu\n", typeid(*this).name(), pivots.size(),
                    std::size_t(std::count(moved.begin(), moved.end(), 1)));
    }
    m.removeUnReferenceVertex();
    m.compact();
    m.computeEVEF();
    m.checkMeshState();
    finishSurface(inner);
}

void makeOffsetCrownComputation::execCrownBottomPreparation()
{
    // Starts with the cement gap, then optionally applies drill compensation and undercut removal,
    // each working on the result of the one before. Both can disturb the fit at the margin, so
    // band positions are remembered first and put back where needed.
    Status = 2;
    if (mOffsetCrown == nullptr) {
        Status = 1;
        return;
    }
    interfaceDescriptor& I = mOffsetCrown->Interface;
    cementGap(I);

    const editMesh& prep = *I.PreparationMesh.getEditMesh();
    editMesh& inner = *I.InterfaceMesh.getEditMesh();
    std::vector<ulong32> band = selectedVertices(prep);
    band.erase(std::remove_if(band.begin(), band.end(), [&](ulong32 v) { return v >= inner.vn(); }), band.end());
    // Taken after the cement gap and before either correction; these are the positions that
    // flagged band vertices return to.
    std::vector<point3<float>> bandPositions;
    for (ulong32 v : band)
        bandPositions.push_back(inner.vPos(v));
    point3<float> d = I.InsertionDirection;
    normalize(d);
    std::printf("%s execCrownBottomPreparation() %g %g %g\n", typeid(*this).name(), d.x, d.y, d.z);

    bool worked = false;
    editMeshNode current;
    if (I.DrillDiameter.cV() != 0.0f) {
        std::printf("%s execCrownBottomPreparation(), mOffsetCrown->Interface.DrillDiameter.cV() %g\n",
                    typeid(*this).name(), I.DrillDiameter.cV());
        editMeshNode W(I.InterfaceMesh);
        std::vector<point3<float>> positions;
        std::vector<std::uint8_t> flags;
        if (CADENGINE::millCompensation().compensate(W, I.DrillDiameter.cV(), positions, flags)) {
            editMesh& w = *W.getEditMesh();
            const auto loops = borderLoops(w);
            // The open rim returns to its place whatever the compensation did, so the margin line
            // is kept exactly.
            std::vector<point3<float>> before(w.vn());
            for (ulong32 v = 0; v < w.vn(); ++v) {
                before[v] = w.vPos(v);
                w.vPos(v) = positions[v];
            }
            for (const auto& loop : loops)
                for (ulong32 v : loop)
                    w.vPos(v) = before[v];
            // Band vertices flagged by the compensation go back as well, while unflagged ones keep
            // their compensated position.
            for (std::size_t i = 0; i < band.size(); ++i)
                if (flags[band[i]] != 0)
                    w.vPos(band[i]) = bandPositions[i];
        }
        current = W;
        worked = true;
    }
    if (I.RemoveUndercuts.cV()) {
        editMeshNode U(worked ? current : I.InterfaceMesh);
        editMesh& u = *U.getEditMesh();
        std::vector<std::uint8_t> flags;
        // The undercut functions receive the direction opposite to insertion: for insertion
        // (0,-1,0) that is (0,1,0).
        const point3<float> up = d * -1.0f;
        // Marked before the removal moves anything, because the flags decide afterwards which band
        // vertices are put back.
        CADENGINE::undercutRemoval::markVertexInUdercut(U, up, flags);
        if (ColorUndercuts && flags.size() == u.vn()) {
            for (ulong32 v = 0; v < u.vn(); ++v)
                u.vCol(v, u.getVertexColorLayer()) =
                    flags[v] ? MESH::vertexColor{255, 0, 255, 0} : MESH::vertexColor{128, 0, 128, 255};
            u.setVertexColorsAreUpdatedFlag(true);
        }
        std::vector<point3<float>> positions;
        if (CADENGINE::undercutRemoval::removeUndercuts(U, up, positions)) {
            for (ulong32 v = 0; v < u.vn(); ++v)
                u.vPos(v) = positions[v];
            // Unless undercuts may also be removed near the margin, flagged band vertices return
            // to their remembered position, which also undoes any drill compensation there.
            if (!I.RemoveUndercutsNearMargin.cV() && flags.size() == u.vn())
                for (std::size_t i = 0; i < band.size(); ++i)
                    if (flags[band[i]] != 0)
                        u.vPos(band[i]) = bandPositions[i];
        }
        current = U;
        worked = true;
    }
    if (worked)
        I.InterfaceMesh = current;
    // The inner surface of the crown faces the other way from the die it was copied from.
    // computeOffsetSurface turns its own copy back again so that it grows outwards.
    I.InterfaceMesh.reverseFaceOrder(true);
    Status = 0;
}

void makeOffsetCrownComputation::computeBorder()
{
    if (mOffsetCrown == nullptr)
        return;
    // Reads the inner surface, so execCrownBottomPreparation has to run first.
    CADENGINE::borderModifier::computeBorder(mOffsetCrown->Interface.InterfaceMesh, mOffsetCrown->Border);
}

void makeOffsetCrownComputation::computeOffsetAndStitch()
{
    if (mOffsetCrown == nullptr)
        return;
    // Rebuilds the offset mesh from the inner surface; the stitch then needs the band from
    // computeBorder to be in place.
    computeOffsetSurface(mOffsetCrown->Interface.InterfaceMesh, mOffsetCrown->Offset);
    computeStitchBorderToOffsetSurface();
}

void makeOffsetCrownComputation::computeStitchBorderToOffsetSurface()
{
    if (mOffsetCrown == nullptr)
        return;
    std::printf("makeCrownComputation::computeStitchBorderToOffsetSurface()\n");
    editMesh& band = *mOffsetCrown->Border.BorderMesh.getEditMesh();
    const auto loops = borderLoops(band);
    // With no border loop on the band there is nothing to stitch to, and the offset surface stays
    // as it is.
    if (loops.empty() || loops.front().empty())
        return;
    // Of the first two loops the outer one: the band builds it last.
    const std::vector<ulong32>* outer = &loops[0];
    // The highest vertex index tells which loop was built later: with maxima of 40 and 120, the
    // loop reaching 120 is taken.
    if (loops.size() > 1 && !loops[1].empty() &&
        *std::max_element(loops[1].begin(), loops[1].end()) > *std::max_element(loops[0].begin(), loops[0].end()))
        outer = &loops[1];
    std::vector<point3<float>> positions;
    for (ulong32 v : *outer)
        positions.push_back(band.vPos(v));

    editMeshNode S;
    std::vector<ulong32> stitched;
    // The result goes into a separate mesh, and the ring of joined vertices is reported as indices
    // into it.
    CADENGINE::borderStitching(mOffsetCrown->Offset.OffsetMesh, positions, 0.0f, S, stitched, 6.25f, 1, 1, 1, 1,
                               0xFFFFFFFFu, 0);
    editMesh& s = *S.getEditMesh();
    s.checkMeshState();

    // Relax the offset surface next to the stitch; the stitched ring stays.
    s.computeEVEF();
    S.deselectAllVertices();
    std::vector<std::pair<ulong32, point3<float>>> kept;
    std::vector<ulong32> grown;
    for (ulong32 v : stitched)
        if (v < s.vn()) {
            s.selectVert(v, true);
            // Ring positions are saved so they can be restored exactly after the relaxation.
            kept.emplace_back(v, s.vPos(v));
            grown.push_back(v);
        }
    // Five rounds widen the selection by one ring of neighbours each, limiting the relaxation to a
    // strip beside the stitch.
    for (int ring = 0; ring < 5; ++ring) {
        grown = oneRing(s, grown);
        for (ulong32 v : grown)
            s.selectVert(v, true);
        grown = selectedVertices(s);
    }
    // The ring itself leaves the selection, so the smoothing works on its surroundings.
    for (const auto& [v, p] : kept)
        s.selectVert(v, false);
    CADENGINE::smoothSelectedVert(S, 100);
    S.computeVertexFaceNormalizedNormals(true);
    for (const auto& [v, p] : kept)
        s.vPos(v) = p;

    // A second, local smoothing centred on the stitched ring. Border vertices get mask 0 and all
    // others 1.
    if (SmoothPivots && !stitched.empty()) {
        std::vector<std::uint8_t> mask(s.vn(), 1), moved;
        for (ulong32 e = 0; e < s.en(); ++e)
            if (s.isEdgeBorder(e))
                mask[s.E2V(e, 0)] = mask[s.E2V(e, 1)] = 0;
        MESH::ALGO::SMOOTHING::localSmoothingFunctor(30).localSmoothing(s, mask, stitched, 2.5f, moved);
    }
    S.deselectAllVertices();
    finishSurface(S);
    S.computeVertexFaceNormalizedNormals(true);
    S.setVisible(true);
    S.setActive(true);
    borderLoops(s);
    // Replaces the plain offset surface only at the end, since the stitching reads it. From here
    // on getCrown of an offset crown returns the stitched mesh.
    mOffsetCrown->Offset.OffsetMesh = S;
}

} // namespace NUX::DENTALENGINE
