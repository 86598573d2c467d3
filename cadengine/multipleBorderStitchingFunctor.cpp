/*
 * Stitches refined outline curves into the border loops of an arch mesh and closes the holes this
 * leaves with smoothed patches. The results are the filled gum, the same gum with its holes open,
 * the patches alone and the positions of the stitched borders. Control runs from the public calls
 * into gumHoleFillingFunctorImpl, which has gumBorderStitchingImpl stitch the outlines and then
 * sends the holes one at a time through fillOnPatch to gumHoleFillingImpl. The steps are tied
 * together by vertex and face numbers, so meshes are extended by appending and by marking faces
 * deleted, and the lists of new faces are applied to a copy taken before the gum is triangulated.
 */
#include "cadengine/multipleBorderStitchingFunctor.h"

#include "engine_types/mesh/algo/smoothing.h"
#include "cadengine/distanceMapFunctor.h"
#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/mesh/algo/selfIntersections.h"
#include "engine_types/system/timer.h"
#include "framework_types/cad/borderStitchingFunctor.h"
#include "framework_types/cad/borderStrip.h"
#include "framework_types/cad/refineBorderToStitch.h"
#include "framework_types/cad/relaxStitchedBorder.h"
#include "platform/os/osText.h"

#include <deque>
#include <filesystem>
#include <system_error>
#include <typeinfo>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace NUX::CADENGINE {

namespace {

using point = MATH::point3<float>;
using MESH::editMesh;
namespace HF = MESH::ALGO::HOLEFILLING;

// Left squared so that comparisons need no root; whatever it is compared with has to be squared as
// well, as d2 and squaredGap are below.
float squaredDistance(const point& a, const point& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A vector without length gives the zero vector instead of a division by zero, so a caller that
// scales the result simply gets no movement. The negated comparison also catches a length that is
// not a number.
point normalised(const point& p)
{
    const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (!(l > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {p.x / l, p.y / l, p.z / l};
}

point toPoint(const MESH::point3f& p) { return {p.x, p.y, p.z}; }

// Umbrella smoothing of the vertices of the selected live faces; every
// vertex moves to the mean of its neighbours (all its face neighbours).
void smoothSelectedVertices(editMesh& m, const std::vector<char>& selected, int passes)
{
    // The mask is per vertex while the selection is per face: a vertex moves as soon as one
    // selected face uses it, even if its other faces are not selected. Faces beyond the end of
    // `selected` count as not selected.
    std::vector<std::uint8_t> moving(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn() && f < selected.size(); ++f) {
        if (m.isFaceDeleted(f) || !selected[f]) continue;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) moving[m.F2V(f, i)] = 1;
    }
    // The test also keeps a negative count from turning into a huge unsigned one in the cast.
    if (passes > 0) MESH::ALGO::SMOOTHING::smoothMaskedVertices(m, moving, ulong32(passes));
}

// Extrudes polygon face h: its corners become a new ring (same positions)
// joined to the old ring by side triangles; the face keeps its index.
void extrudePolygon(editMesh& m, ulong32 h)
{
    // For n corners this adds n vertices and 2n triangles. The old ring is remembered first
    // because the corners of h are overwritten before the sides are built.
    const ulong32 n = m.F2VNUM(h);
    std::vector<ulong32> oldRing(n), newRing(n);
    for (ulong32 k = 0; k < n; ++k) {
        oldRing[k] = m.F2V(h, k);
        // The position is copied out before addVertex extends the vertex storage, so nothing
        // refers into that storage during the call.
        const MESH::point3f at = m.vPos(oldRing[k]);
        newRing[k] = m.addVertex(at);
    }
    for (ulong32 k = 0; k < n; ++k) m.F2V(h, k) = newRing[k];
    for (ulong32 k = 0; k < n; ++k) {
        const ulong32 k1 = (k + 1) % n;
        // The side runs along the old edge from k to k1 as the polygon did, so the faces outside
        // still meet a neighbour of matching orientation. The second triangle runs along the new
        // edge from k1 to k, against the direction in which h now uses it.
        m.addTriFace(oldRing[k], oldRing[k1], newRing[k1]);
        m.addTriFace(oldRing[k], newRing[k1], newRing[k]);
    }
    // The corners of h were rewritten directly, so the adjacency no longer fits the faces until it
    // is rebuilt.
    m.computeEVEF();
}

// Triangles between chain a (forward) and chain b (walked backward), oriented
// like the polygon whose ring both chains belong to.
void zipChains(editMesh& m, const std::vector<ulong32>& a, const std::vector<ulong32>& b)
{
    // Each step uses up one edge of one chain and adds one triangle, so chains of p and q vertices
    // give (p - 1) + (q - 1) triangles: 3 and 2 vertices give 3. Two chains of one vertex each
    // give none.
    if (a.empty() || b.empty()) return;
    std::size_t i = 0, j = b.size() - 1;
    while (i + 1 < a.size() || j > 0) {
        // Of the two possible new cross edges, a[i + 1] to b[j] and a[i] to b[j - 1], the shorter
        // is taken, which keeps the triangles from becoming slivers. Once one chain is used up,
        // the other has to advance; with j at 0 the loop condition guarantees that a still has an
        // edge left.
        const bool advanceA =
            j == 0 || (i + 1 < a.size() && squaredDistance(toPoint(m.vPos(a[i + 1])), toPoint(m.vPos(b[j]))) <
                                               squaredDistance(toPoint(m.vPos(a[i])), toPoint(m.vPos(b[j - 1]))));
        if (advanceA) {
            m.addTriFace(a[i], a[i + 1], b[j]);
            ++i;
        } else {
            m.addTriFace(b[j - 1], b[j], a[i]);
            --j;
        }
    }
}

} // namespace

// Finds, for each curve and the next one in the list, the run of points they share, and replaces
// it in both by the same evenly spaced points on the straight line between its ends. pairs
// receives the two curve numbers and runs the first and last point of the run on the earlier
// curve, at the same position in both lists.
void multipleBorderStitchingFunctor::preprocessAdiacentBorderFunctor::operator()(std::vector<pointList>& curves,
                                                                                 indexPairs& pairs,
                                                                                 indexPairs& runs) const
{
    // With fewer than two curves there is nothing to pair, and the return comes before the
    // clearing, so pairs and runs keep what the caller had in them.
    if (curves.size() < 2) return;
    pairs.clear();
    runs.clear();
    pairs.reserve(curves.size());
    runs.reserve(curves.size());
    const distanceMapFunctor map;
    // The pairs are handled in order and change the curves in place, so curve a + 1 enters its own
    // comparison with a + 2 already straightened by this step.
    for (std::uint32_t a = 0; a + 1 < curves.size(); ++a) {
        pointList& ca = curves[a];
        pointList& cb = curves[a + 1];
        std::vector<std::uint32_t> idx;
        std::vector<float> dist;
        map(ca, cb, 1e-4f, idx, dist);
        const std::uint32_t size = std::uint32_t(ca.size());
        auto shared = [&](std::uint32_t k) { return dist[k] < 1.1920929e-7f; };
        // b becomes the first shared point and c the last; b still equal to size afterwards means
        // that none was found.
        std::uint32_t b = size, c = 0;
        for (std::uint32_t k = 0; k < size; ++k)
            if (shared(k)) {
                b = std::min(b, k);
                c = k;
            }
        if (b == size) continue;
        if (b != size - 1 && !shared(b + 1)) {
            // The run wraps past the end: it starts where the trailing block
            // of shared points starts and ends at the first point.
            if (shared(size - 1)) {
                // Example with 10 points of which 0, 7, 8 and 9 are shared: b starts as 0 and c as
                // 9, point 1 is not shared but point 9 is, so c becomes 0 and b walks back from 9
                // to 7. The run is then 7, 8, 9, 0.
                c = b;
                b = size - 1;
                while (b > 0 && shared(b - 1)) --b;
            } else {
                std::swap(b, c);
            }
        }
        const point start = ca[b];
        const point chord = ca[c] - start;
        const float length = std::sqrt(chord.x * chord.x + chord.y * chord.y + chord.z * chord.z);
        const point d = normalised(chord);
        if (b == c) continue;
        // The number of forward steps from b to c around the closed curve; adding size first keeps
        // the unsigned difference from going below zero. For b = 7, c = 0 and size 10 it is 3.
        const std::uint32_t steps = (c + size - b) % size;
        // Short runs are left as they are and not reported. This also keeps the divisor steps - 1
        // in the loop below at 2 or more.
        if (steps <= 2) continue;
        pairs.emplace_back(a, a + 1);
        runs.emplace_back(b, c);
        std::uint32_t l = 0;
        for (std::uint32_t k = b; k != c; k = (k + 1) % size, ++l) {
            const point q = start + d * (float(l) * length / float(steps - 1));
            // A point without a counterpart on the other curve stays unchanged on both. Otherwise
            // both curves get the identical value q, so that the later stitches of the two
            // outlines meet on the same positions.
            if (idx[k] < cb.size()) {
                cb[idx[k]] = q;
                ca[k] = q;
            }
        }
    }
}

void multipleBorderStitchingFunctor::preprocessAdiacentBorderFunctor::operator()(std::vector<pointList>& curves,
                                                                                 indexPairs& pairs) const
{
    indexPairs runs;
    (*this)(curves, pairs, runs);
}

// Halves every gap between consecutive origins that is longer than `distance` until none is left;
// the given origins stay in the curve. A gap of 10 with distance 3 becomes two of 5 and then four
// of 2.5, so three rays are added. The curve is open: no gap is measured from the last ray to the
// first. `distance` has to be positive, since the loop ends only when no gap exceeds it.
void multipleBorderStitchingFunctor::refineReferenceCurve(const rayList& rays, float distance, rayList& out) const
{
    out = rays;
    if (out.size() <= 1) return;
    const float d2 = distance * distance;
    bool inserted = true;
    while (inserted) {
        inserted = false;
        rayList next;
        next.reserve(out.size() * 2);
        for (std::size_t i = 0; i + 1 < out.size(); ++i) {
            next.push_back(out[i]);
            if (squaredDistance(out[i].origin, out[i + 1].origin) > d2) {
                ray3f mid;
                mid.origin = (out[i].origin + out[i + 1].origin) * 0.5f;
                mid.direction = normalised(out[i].direction - out[i + 1].direction);
                next.push_back(mid);
                inserted = true;
            }
        }
        // The loop pushes only the first ray of each gap, so the last ray has to be added
        // separately.
        next.push_back(out.back());
        out.swap(next);
    }
}

// Replaces p by the nearest ray origin and returns the index of that ray; of equally near rays the
// lowest index wins. `rays` must not be empty because rays[0] is read unconditionally;
// gumHoleFillingImpl turns away an empty curve for this reason.
std::uint32_t multipleBorderStitchingFunctor::snapToClosest(const rayList& rays, point& p) const
{
    std::uint32_t best = 0;
    float bestD = squaredDistance(rays[0].origin, p);
    for (std::size_t i = 1; i < rays.size(); ++i) {
        const float d = squaredDistance(rays[i].origin, p);
        if (d < bestD) {
            bestD = d;
            best = std::uint32_t(i);
        }
    }
    p = rays[best].origin;
    return best;
}

// Draws neighbouring points of a closed ring together until no squared gap exceeds squaredGap. The
// result is the number of the pass that found nothing to move, or passes + 1 when the passes ran
// out first: with 10 passes, 11 means that the last pass still moved points. An empty list gives
// 0.
std::uint32_t multipleBorderStitchingFunctor::relaxSnap(const rayList&, const std::vector<std::uint32_t>&,
                                                        float squaredGap, pointList& points,
                                                        std::uint32_t passes) const
{
    std::uint32_t pass = 0;
    if (points.empty()) return pass;
    const std::size_t n = points.size();
    while (pass < passes) {
        ++pass;
        bool moved = false;
        std::size_t j = 0;
        while (j < n) {
            // The neighbour of the last point is the first, so the closing gap of the ring is
            // shortened too.
            const std::size_t k = (j + 1) % n;
            const point diff = points[k] - points[j];
            const float g2 = squaredDistance(points[k], points[j]);
            if (g2 > squaredGap) {
                const float g = std::sqrt(g2);
                // Both ends move by a third of the gap, which leaves 0.34 of it. With squaredGap
                // 5, a gap of 3 is too long (9 > 5); each end moves 0.99 and 1.02 remains.
                const point step = normalised(diff) * (g * 0.33f);
                points[j] = points[j] + step;
                points[k] = points[k] - step;
                moved = true;
                // Skips the pair that starts at the point just moved, so the gap behind it is
                // judged in the next pass.
                j += 2;
            } else {
                ++j;
            }
        }
        if (!moved) return pass;
    }
    return pass + 1;
}

// Moves each ray origin to the mean of the points that are nearest to it; a ray that attracts no
// point keeps its origin, and directions are not changed. Two points at x = 0 and x = 2 nearest to
// the same ray put its origin at x = 1.
void multipleBorderStitchingFunctor::adaptReferenceCurve(const rayList& rays, const pointList& points,
                                                         rayList& out) const
{
    // All points are assigned against the unmoved rays first, so the outcome does not depend on
    // the order of the points.
    std::vector<std::uint32_t> indices(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        point p = points[i];
        indices[i] = snapToClosest(rays, p);
    }
    out = rays;
    std::vector<point> sum(rays.size(), point{0, 0, 0});
    std::vector<std::uint32_t> cnt(rays.size(), 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        sum[indices[i]] = sum[indices[i]] + points[i];
        ++cnt[indices[i]];
    }
    for (std::size_t r = 0; r < rays.size(); ++r)
        if (cnt[r] > 0) out[r].origin = sum[r] * (1.0f / float(cnt[r]));
}

// The same averaging, with the assignment of points to rays supplied by the caller instead of
// searched for.
void multipleBorderStitchingFunctor::adaptReferenceCurve(const rayList& rays, const pointList& points,
                                                         const std::vector<std::uint32_t>& indices,
                                                         rayList& out) const
{
    out = rays;
    std::vector<point> sum(rays.size(), point{0, 0, 0});
    std::vector<std::uint32_t> cnt(rays.size(), 0);
    // Points without an index, and indices that name no ray, are left out of the means, so the two
    // lists may differ in length.
    for (std::size_t i = 0; i < points.size() && i < indices.size(); ++i) {
        if (indices[i] >= rays.size()) continue;
        sum[indices[i]] = sum[indices[i]] + points[i];
        ++cnt[indices[i]];
    }
    for (std::size_t r = 0; r < rays.size(); ++r) {
        std::cout << "cnt[" << r << "] " << cnt[r] << "\n";
        if (cnt[r] > 0) out[r].origin = sum[r] * (1.0f / float(cnt[r]));
    }
}

// Finds the last position carrying `label`, the first one from position 1 onward, and half the
// cyclic distance from first to last. If no position after 0 carries the label, first is n and
// last is 0, which gives a count of 0.
void multipleBorderStitchingFunctor::compute_vipp_vimm_numTri(const std::vector<std::uint32_t>& loop,
                                                              const std::vector<std::uint32_t>& labels,
                                                              std::uint32_t label, std::uint32_t& last,
                                                              std::uint32_t& first, std::uint32_t& count) const
{
    const std::uint32_t n = std::uint32_t(std::min(loop.size(), labels.size()));
    last = 0;
    first = n;
    for (std::uint32_t i = 0; i < n; ++i)
        if (labels[i] == label) last = i;
    for (std::uint32_t i = 1; i < n; ++i)
        if (labels[i] == label) {
            first = i;
            break;
        }
    // For labels 5, 5, 3, 3, 5 and label 5, last is 4 and first is 1, so the distance is 3 and the
    // count 1. first % n turns the "not found" value n into 0, and n == 0 is caught before the
    // modulo.
    count = n == 0 ? 0 : ((last + n - first % n) % n) / 2;
}

// Runs the in-place fill on a copy with a single extrusion round, so `mesh` keeps its hole.
// newFaces holds face numbers of `out` and is empty when the fill fails.
multipleBorderStitchingFunctor::HOLE_FILLING_ERROR
multipleBorderStitchingFunctor::gumHoleFillingImpl(const MESH::EDITING::editMeshNode& mesh,
                                                   std::vector<std::uint32_t>& loop, const rayList& rays,
                                                   MESH::EDITING::editMeshNode& out,
                                                   std::vector<std::uint32_t>& newFaces, bool flag) const
{
    multipleBorderStitchingParams params;
    params.tuningFlag = flag;
    params.iterations = 1;
    params.referenceRays = rays;
    out = mesh;
    out.computedBoundingBoxRef(false);
    const HOLE_FILLING_ERROR r = gumHoleFillingImpl(out, loop, params);
    newFaces = params.newFaces;
    return r;
}

// Fills one hole in place. A polygon is laid over the hole and extruded onto the reference curve,
// the resulting ring is zipped along the curve, remaining gaps are closed by fans and the interior
// is smoothed. On success params.newFaces lists the faces added after the hole polygon. `loop` may
// come back reversed, because it is first oriented to fit the mesh.
multipleBorderStitchingFunctor::HOLE_FILLING_ERROR
multipleBorderStitchingFunctor::gumHoleFillingImpl(MESH::EDITING::editMeshNode& node,
                                                   std::vector<std::uint32_t>& loop,
                                                   multipleBorderStitchingParams& params) const
{
    editMesh& m = *node.getEditMesh();
    // Adjacency only when stale: the fill of the previous hole leaves it current.
    m.computeVE(true);
    // The face count before the fill. The hole polygon takes this number, so the faces that make
    // up the patch begin at f0 + 1.
    const ulong32 f0 = m.fn();
    node.computedBoundingBoxRef(false);
    params.newFaces.clear();
    if (loop.size() < 2) return HF::HOLE_FILLING_NOT_MANIFOLD;
    // Every snap needs a reference point: an empty curve cannot guide the fill.
    if (params.referenceRays.empty()) {
        std::cout << "multipleBorderStitchingFunctor::gumHoleFillingImpl no reference ray\n";
        return HF::HOLE_FILLING_TRIANGULATION_FAILED;
    }
    if (!borderStrip::orientBorderLoop(m, loop)) return HF::HOLE_FILLING_TRIANGULATION_FAILED;
    node.computeVertexFaceNormalizedNormals(true);

    // Polygon over the hole.
    const ulong32 h = m.fn();
    // h is the number this face receives. It stays usable until the face is deleted, since
    // extrudePolygon moves the polygon's corners but keeps its index.
    m.addPolyFace(std::vector<ulong32>(loop.begin(), loop.end()));
    m.computeEVEF();
    const ulong32 f1 = m.fn();
    // The loop and its positions are set aside so that the border can be put back exactly after
    // the smoothing; the steps in between also measure against these unmoved positions.
    const std::vector<std::uint32_t> savedLoop = loop;
    const std::size_t n = loop.size();
    pointList saved(n);
    for (std::size_t k = 0; k < n; ++k) saved[k] = toPoint(m.vPos(loop[k]));
    pointList directions(n), relaxed(n);
    std::vector<std::uint32_t> index(n);

    // Shape the reference curve onto the hole border.
    rayList curve, refined;
    // The curve first takes the shape of the border. With a single reference ray every border
    // point is assigned to it, so its origin becomes the mean of the border.
    adaptReferenceCurve(params.referenceRays, saved, curve);
    // Runs for d = 6 and d = 3 and stops at 1.5: the curve is shaped coarsely first and then with
    // a finer spacing.
    for (float d = 6.0f; d > 2.0f; d /= 2.0f) {
        refineReferenceCurve(curve, d, refined);
        for (std::size_t k = 0; k < n; ++k) {
            relaxed[k] = saved[k];
            index[k] = snapToClosest(refined, relaxed[k]);
        }
        // The limit on the squared gap tightens from 5 down to 0.5, that is from a length of about
        // 2.24 to about 0.71, so large gaps are evened out before small ones. relaxed carries its
        // state from one round to the next.
        for (int s = 1; s <= 10; ++s) relaxSnap(refined, index, 5.0f / float(s), relaxed, 10);
        adaptReferenceCurve(refined, relaxed, curve);
    }
    // The fine spacing lets the ring corners pick their rays precisely, and the ray indices then
    // serve as positions along the curve.
    refineReferenceCurve(curve, 0.3f, refined);
    for (std::size_t k = 0; k < n; ++k) {
        point snapped = saved[k];
        snapToClosest(refined, snapped);
        // The direction from border point k to the curve; it is zero where the point already lies
        // on a ray origin.
        directions[k] = normalised(snapped - saved[k]);
    }

    // Extrusion toward the curve.
    for (std::uint32_t it = 0; it < params.iterations; ++it) {
        // In the first round no face lies beyond f1 yet, so the selection is empty. Later rounds
        // smooth the side triangles of the rounds before.
        std::vector<char> sel(m.fn(), 0);
        for (ulong32 f = f1; f < m.fn(); ++f) sel[f] = 1;
        sel[h] = 0;
        smoothSelectedVertices(m, sel, 8);
        extrudePolygon(m, h);
        for (std::size_t k = 0; k < n; ++k) {
            // Corner k of h stems from border point k, in this and every later round, because the
            // extrusion keeps the corner order. That is why directions[k] can be used here.
            const ulong32 v = m.F2V(h, ulong32(k));
            point p = toPoint(m.vPos(v)) + directions[k] * 0.3f;
            // The small step toward the curve only influences which ray is nearest: snapToClosest
            // then replaces p by the origin of that ray. With one ray the whole ring therefore
            // lands on a single point, and the final smoothing opens it up again.
            index[k] = snapToClosest(refined, p);
            relaxed[k] = p;
        }
        for (int s = 1; s <= 10; ++s) relaxSnap(refined, index, 5.0f / float(s), relaxed, 10);
        for (std::size_t k = 0; k < n; ++k) m.vPos(m.F2V(h, ulong32(k))) = {relaxed[k].x, relaxed[k].y, relaxed[k].z};
    }

    // Zip the ring along the curve between the extreme rays it reached.
    const std::uint32_t lo = *std::min_element(index.begin(), index.end());
    const std::uint32_t hi = *std::max_element(index.begin(), index.end());
    // The length of curve the ring covers. Below 3 the ring counts as gathered in one place: it is
    // not zipped, and the fan below closes it as a whole.
    const float spread = std::sqrt(squaredDistance(refined[lo].origin, refined[hi].origin));
    const std::uint32_t nn = std::uint32_t(n);
    auto lastOf = [&](std::uint32_t r) {
        std::uint32_t l = 0;
        for (std::uint32_t p = 0; p < nn; ++p)
            if (index[p] == r) l = p;
        return l;
    };
    // The search starts at position 1, and nn means that no position after 0 lies on ray r.
    auto firstOf = [&](std::uint32_t r) {
        for (std::uint32_t p = 1; p < nn; ++p)
            if (index[p] == r) return p;
        return nn;
    };
    // Where the ray holds a single position, the one after it is taken, so that the start and end
    // differ. A ray held by position 0 alone gives 0, which together with firstOf returning nn is
    // the combination tested for below.
    auto endOf = [&](std::uint32_t r) {
        const std::uint32_t f = firstOf(r), l = lastOf(r);
        return f == l ? (f + 1) % nn : l;
    };
    std::uint32_t I = endOf(lo), J = firstOf(lo), G = 0, E = 0;
    if (J == nn && I == 0) {
        J = 0;
        I = nn - 1;
    }
    if (spread < 3.0f) {
        J = 0;
        I = nn - 1;
    }
    if (I == 0 || J == nn || spread < 3.0f) {
        G = J;
        E = I;
    } else {
        G = firstOf(hi);
        E = endOf(hi);
    }
    if (G == E) E = (G + 1) % nn;
    if (G == nn && E == 0) {
        G = 0;
        E = nn - 1;
    }
    std::vector<ulong32> ring(n);
    for (std::size_t k = 0; k < n; ++k) ring[k] = m.F2V(h, ulong32(k));
    // The chains walk modulo nn, so an end position of nn would never be reached and the loops
    // would not stop; this test keeps such values out.
    if (J != nn && G != nn && spread >= 3.0f) {
        std::vector<ulong32> a, b;
        // Example with a ring of 8, the low end at positions 1 and 2 and the high end at 5 and 6:
        // I = 2, J = 1, G = 5, E = 6. Chain a is 2, 3, 4 and chain b is 6, 7, 0, giving four
        // triangles. The corners 0, 1, 2 and 4, 5, 6 remain as two small holes for the fans.
        for (std::uint32_t p = I; p != G; p = (p + 1) % nn) a.push_back(ring[p]);
        for (std::uint32_t p = E; p != J; p = (p + 1) % nn) b.push_back(ring[p]);
        zipChains(m, a, b);
    }

    // Fan whatever hole the ring still leaves.
    m.deleteFace(h);
    // The polygon has to be gone and the adjacency rebuilt before the border loops are collected,
    // otherwise the ring would not appear as an open border.
    m.computeEVEF();
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(m, loops);
    for (const auto& l : loops) {
        // A loop that shares no vertex with the ring is some other border and must stay open. This
        // matters when the fill runs on the cut-out made by fillOnPatch, whose outer rim is a
        // border as well.
        if (l.empty() || std::none_of(l.begin(), l.end(), [&](ulong32 v) {
                return std::find(ring.begin(), ring.end(), v) != ring.end();
            }))
            continue;
        point c{0, 0, 0};
        for (ulong32 v : l) c = c + toPoint(m.vPos(v));
        c = c * (1.0f / float(l.size()));
        // The fan adds one vertex at the mean of the loop and one triangle per loop edge.
        const ulong32 centre = m.addVertex({c.x, c.y, c.z});
        for (std::size_t k = 0; k < l.size(); ++k) m.addTriFace(centre, l[k], l[(k + 1) % l.size()]);
    }
    m.computeEVEF();

    // Smooth the patch interior: the new faces minus those touching the old surface.
    std::vector<char> sel(m.fn(), 0), grown(m.fn(), 0), nearOld(m.vn(), 0);
    for (ulong32 f = (f1 >= 3 ? f1 - 3 : 0); f < m.fn(); ++f) sel[f] = 1;
    // Marks the vertices used by any live face outside the selection; the patch must not pull on
    // these.
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && !sel[f])
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) nearOld[m.F2V(f, i)] = 1;
    // A face with even one marked vertex is dropped, because smoothing moves all corners of the
    // faces it is given. The row of faces along the border thus stays out, while the ring and the
    // fan centres are free to move.
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || !sel[f]) continue;
        bool touches = false;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) touches = touches || nearOld[m.F2V(f, i)];
        grown[f] = touches ? 0 : 1;
    }
    node.computeVertexFaceNormalizedNormals(true);
    smoothSelectedVertices(m, grown, 1000);

    // Puts back any border vertex that smoothing has moved, so that the patch still meets the
    // surrounding surface exactly.
    for (std::size_t k = 0; k < n; ++k) m.vPos(savedLoop[k]) = {saved[k].x, saved[k].y, saved[k].z};
    // Starts one past f0 because f0 itself is the deleted hole polygon.
    for (ulong32 f = f0 + 1; f < m.fn(); ++f) params.newFaces.push_back(f);
    node.computeVertexFaceNormalizedNormals(true);
    return HF::HOLE_FILLING_OK;
}

namespace {

using node = MESH::EDITING::editMeshNode;

constexpr const char* className = "multipleBorderStitchingFunctor";

// The colour of the first live vertex stands for the whole mesh; a mesh without live vertices
// gives opaque white.
MESH::vertexColor gumColourOf(const node& arch)
{
    const editMesh& m = *arch.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) return arch.vCol(v);
    return MESH::vertexColor{255, 255, 255, 255};
}

// The range is tested before the deleted flag, so a face number outside the mesh is rejected
// without being looked up.
bool isFaceValid(const editMesh& m, std::uint32_t f) { return f < m.fn() && !m.isFaceDeleted(f); }

// to = from, for a node not used afterwards: the node is copied without its
// mesh data, which then moves over.
void takeOver(node& to, node& from)
{
    // Clearing after the move gives the source mesh a defined, empty state, so the node assignment
    // that follows has no mesh data to copy.
    editMesh data = std::move(*from.getEditMesh());
    from.getEditMesh()->clear();
    to = from;
    *to.getEditMesh() = std::move(data);
}

// The mean of the corners, not weighted by area; a face without corners gives the origin.
point faceBarycenter(const editMesh& m, ulong32 f)
{
    point c{0, 0, 0};
    const ulong32 n = m.F2VNUM(f);
    for (ulong32 i = 0; i < n; ++i) c = c + toPoint(m.vPos(m.F2V(f, i)));
    return n > 0 ? c * (1.0f / float(n)) : c;
}

// Settling the stitched borders onto the arch moves hole-border vertices by
// a few micrometres: where a hole's border runs out into a narrow slit
// (between two teeth in tight contact), such a move can make the faces on
// either side of the slit cross, faces that crossed nothing before. Those
// moves are taken back: each corner of a face that crosses after the moves
// and did not before returns to its place in `before` (the positions ahead
// of the moves), pass after pass until no new crossing is left. Returns the
// number of moves taken back.
std::size_t keepFoldFreeMoves(editMesh& m, const std::vector<point>& before)
{
    std::vector<ulong32> changed;
    // The comparison is exact, so even the smallest shift counts as a move. Vertices beyond the
    // end of `before` count as unmoved because they have no place to return to.
    auto movedAt = [&](ulong32 v) { return v < before.size() && !(m.vPos(v) == before[v]); };
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
            if (movedAt(m.F2V(f, i))) {
                changed.push_back(f);
                break;
            }
    }
    if (changed.empty()) return 0;
    std::vector<ulong32> now = MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(m, changed);
    if (now.empty()) return 0;
    // What of that crossed before the moves stays as it is.
    std::vector<point> after(before.size());
    // The old positions are put in for a moment so that the same search can tell which faces
    // crossed before; the moved ones are restored right after. `before` must not be longer than
    // the mesh's vertex list.
    for (ulong32 v = 0; v < before.size(); ++v) {
        after[v] = m.vPos(v);
        m.vPos(v) = before[v];
    }
    const std::vector<ulong32> crossed = MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(m, now);
    for (ulong32 v = 0; v < before.size(); ++v) m.vPos(v) = after[v];
    std::size_t takenBack = 0;
    // Returning one face's corners can make a neighbour cross that did not before, hence the new
    // search after each pass. There are at most 8 passes.
    for (int pass = 0; pass < 8 && !now.empty(); ++pass) {
        std::size_t back = 0;
        for (ulong32 f : now) {
            // The binary search relies on `crossed` being in ascending order.
            if (std::binary_search(crossed.begin(), crossed.end(), f)) continue;
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 v = m.F2V(f, i);
                if (!movedAt(v)) continue;
                m.vPos(v) = before[v];
                // Once returned, a vertex no longer counts as moved, so it is counted once even if
                // several crossing faces share it.
                ++back;
            }
        }
        // What still crosses either did so before the moves or has no moved corner left, so
        // further passes would change nothing.
        if (back == 0) break;
        takenBack += back;
        now = MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(m, changed);
    }
    return takenBack;
}

// Debug dumps go to one folder under the system's temporary folder.
wstring debugPath(const std::string& name)
{
    // The variants taking an error code do not throw, so trouble with the debug folder does not
    // break off the stitching.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "multipleBorderStitching";
    std::filesystem::create_directories(folder, ec);
    return OS::fromUtf8((folder / name).string());
}

// Only vertices from `from` on are coloured: 0 covers the whole mesh, while an earlier vertex
// count covers just what was appended since.
void setColour(node& mesh, ulong32 from, const MESH::vertexColor& c)
{
    for (ulong32 v = from; v < mesh.getEditMesh()->vn(); ++v) mesh.vCol(v) = c;
}

} // namespace

// Deletes the listed faces in a copy and writes that, so the mesh being worked on is not affected.
// An empty list writes the mesh as it is.
bool multipleBorderStitchingFunctor::debugMeshFunctor::operator()(const node& mesh,
                                                                  const std::vector<std::uint32_t>& faces,
                                                                  const wstring& path) const
{
    node copy = mesh;
    editMesh& m = *copy.getEditMesh();
    for (std::uint32_t f : faces)
        if (isFaceValid(m, f)) m.deleteFace(f);
    return copy.writePlyToFile(path, false, true);
}

bool multipleBorderStitchingFunctor::debugMeshFunctor::operator()(const node& mesh,
                                                                  const std::vector<std::vector<std::uint32_t>>& faces,
                                                                  const wstring& path) const
{
    node copy = mesh;
    editMesh& m = *copy.getEditMesh();
    for (const auto& list : faces)
        for (std::uint32_t f : list)
            if (f < m.fn()) m.deleteFace(f);
    return copy.writePlyToFile(path, false, true);
}

multipleBorderStitchingFunctor::HOLE_FILLING_ERROR
multipleBorderStitchingFunctor::operator()(const node& arch, const std::vector<pointList>& curves,
                                           const point& direction, const node& reference, node& gum,
                                           node& gumWithHoles, std::vector<node>& patches,
                                           std::vector<pointList>& borders, float refineStep,
                                           SYSTEM::callBack* progress) const
{
    return gumHoleFillingFunctorImpl(arch, curves, direction, reference, gum, gumWithHoles, patches, borders,
                                     refineStep, progress);
}

// The same run for callers that need only the filled gum and the borders; the open gum and the
// patches are built and then dropped.
multipleBorderStitchingFunctor::HOLE_FILLING_ERROR
multipleBorderStitchingFunctor::operator()(const node& arch, const std::vector<pointList>& curves,
                                           const point& direction, const node& reference, node& gum,
                                           std::vector<pointList>& borders, float refineStep,
                                           SYSTEM::callBack* progress) const
{
    node gumWithHoles;
    std::vector<node> patches;
    return gumHoleFillingFunctorImpl(arch, curves, direction, reference, gum, gumWithHoles, patches, borders,
                                     refineStep, progress);
}

// Every point of the chosen curve is marked 1; an index beyond the curves leaves the mask empty.
void multipleBorderStitchingFunctor::setBorderMask(const std::vector<pointList>& curves, std::uint32_t index,
                                                   const indexPairs&, indexPairs,
                                                   std::vector<unsigned char>& mask) const
{
    mask.clear();
    if (index < curves.size()) mask.assign(curves[index].size(), 1);
}

void multipleBorderStitchingFunctor::myRefineBorderToStitch(const std::vector<pointList>& curves, float step,
                                                            std::vector<pointList>& refined) const
{
    refined.resize(curves.size());
    for (std::size_t i = 0; i < curves.size(); ++i) refineBorderToStitch(curves[i], step, refined[i]);
}

// Adds to the selection without clearing what was selected before, and returns how many face
// numbers were covered, deleted faces included.
std::uint32_t multipleBorderStitchingFunctor::selectFacesStartingFrom(node& mesh, std::uint32_t first) const
{
    editMesh& m = *mesh.getEditMesh();
    if (first >= m.fn()) return 0;
    for (ulong32 f = first; f < m.fn(); ++f) m.selectFace(f, true);
    return m.fn() - first;
}

std::uint32_t multipleBorderStitchingFunctor::selectFacesUpTo(node& mesh, std::uint32_t count) const
{
    editMesh& m = *mesh.getEditMesh();
    // Clamped to the face count, so the returned number can be smaller than the one asked for.
    count = std::min<std::uint32_t>(count, m.fn());
    for (ulong32 f = 0; f < count; ++f) m.selectFace(f, true);
    return count;
}

// Stitches one outline to one border loop. The status is not returned: the caller presets `cap` to
// an invalid face and checks afterwards whether it names a live one.
void multipleBorderStitchingFunctor::borderStitchingIter(std::uint32_t id, const node& mesh,
                                                         const std::vector<std::uint32_t>& loop,
                                                         const pointList& curve,
                                                         const std::vector<unsigned char>& curveMask, node& out,
                                                         std::vector<std::uint32_t>& border, std::uint32_t& cap,
                                                         float squaredTolerance, std::uint32_t o0, std::uint32_t o1,
                                                         std::uint32_t o2, std::uint32_t o3, std::uint32_t o4,
                                                         std::uint32_t o5) const
{
    // `mesh` and `out` may be the same node, in which case the copy and the full edge computation
    // are skipped.
    if (&out != &mesh) {
        out = mesh;
        out.getEditMesh()->computeEdges(false);
    }
    // In place the adjacency is rebuilt only when stale: the stitcher leaves
    // it current after each stitch.
    out.getEditMesh()->computeVE(true);
    borderStitchingFunctor stitch(borderStitchingFunctor::HOLE_FILLING_METHOD_POLYGON);
    stitch.factor = 0.9f;
    stitch.optionFlag = false;
    stitch.debugFolder = OS::fromUtf8("c:/temp/");
    stitch.debugId = id;
    const auto r = stitch(out, loop, curve, curveMask, border, cap, squaredTolerance, o0, o1, o2, o3, o4, o5);
    if (verbose && r != borderStitchingFunctor::BORDER_STITCHING_OK)
        std::cout << className << "::borderStitchingIter curve " << id << " not stitched (" << std::uint32_t(r)
                  << ")\n";
}

// Stitches each outline to its nearest border loop in a copy of the arch, settles the new borders
// on the reference and finally removes the cap faces, which leaves one open hole per live cap.
// `centres` and `borderVertices` are what the later fill uses to guide the patches and to find the
// holes again.
void multipleBorderStitchingFunctor::gumBorderStitchingImpl(const node& arch, const std::vector<pointList>& curves,
                                                            const point&, const node& reference, node& work,
                                                            pointList& centres,
                                                            std::vector<std::uint32_t>& centreCurves,
                                                            std::vector<std::vector<std::uint32_t>>& borderVertices,
                                                            float refineStep) const
{
    const float t = tolerance * tolerance;
    work = arch;
    work.getEditMesh()->computeEdges(false);
    work.getEditMesh()->computeVE(true);
    work.deselectAllVertices();

    std::vector<pointList> refined;
    myRefineBorderToStitch(curves, refineStep, refined);
    borderVertices.clear();
    borderVertices.reserve(refined.size());
    {
        indexPairs pairs, runs;
        // Stretches shared by consecutive outlines are made identical before anything is stitched;
        // the lists of pairs are not needed here.
        preprocessAdiacentBorderFunctor()(refined, pairs, runs);
    }

    std::vector<std::uint32_t> caps;
    std::vector<std::uint32_t> allBorder;
    const getNearestLoopFunctor nearest;
    const distanceMapFunctor map;
    for (std::uint32_t j = 0; j < refined.size(); ++j) {
        std::vector<std::vector<ulong32>> loops;
        // The loops are collected anew for each outline, because the stitch before it changed the
        // borders and the vertices on them.
        HF::trivialHoleFilling(work, loops);
        // Every outline gets its entry before any of the exits below, so that j remains a valid
        // index into caps and borderVertices even for outlines that are skipped.
        caps.push_back(editMesh::invalid);
        borderVertices.emplace_back();
        // An outline whose hole is not among the gum's borders (there is
        // none left) is skipped rather than stitched to a loop that is not there.
        if (loops.empty() || refined[j].size() < 3) {
            if (verbose) std::cout << className << " id " << j << " no border loop, skipped\n";
            continue;
        }
        const std::vector<unsigned char> loopMask(loops.size(), 0);
        std::vector<unsigned char> curveMask;
        setBorderMask(refined, j, {}, {}, curveMask);
        std::uint32_t matched = 0;
        const std::uint32_t u = nearest(refined[j], work, loops, loopMask, t, matched);
        if (u >= loops.size()) continue;
        std::vector<std::uint32_t> idx;
        std::vector<float> dist;
        const std::uint32_t good = map(work, loops[u], refined[j], t, idx, dist);
        // Nine tenths of the loop vertices without a match, cut to a whole number, held at 300 at
        // most and set to 100 when the result is 0. A loop of 100 with 45 matches gives 55 * 0.9 =
        // 49. The min keeps the unsigned difference from wrapping when there are more matches than
        // loop vertices.
        std::uint32_t maxHoleSize = std::uint32_t(float(loops[u].size() - std::min<std::size_t>(good, loops[u].size())) * 0.9f);
        if (maxHoleSize >= 300) maxHoleSize = 300;
        if (maxHoleSize == 0) maxHoleSize = 100;
        if (verbose)
            std::cout << className << " id " << j << " loopID " << u << " NumGood " << good << ", expected remaining "
                      << loops[u].size() - std::min<std::size_t>(good, loops[u].size()) << " expected _maxHoleSize "
                      << maxHoleSize << "\n";
        // In place: the gum is not copied per outline.
        borderStitchingIter(j, work, loops[u], refined[j], curveMask, work, borderVertices[j], caps[j], t, 1, 1, 0,
                            0, maxHoleSize, 0);
        allBorder.insert(allBorder.end(), borderVertices[j].begin(), borderVertices[j].end());
    }

    editMesh& m = *work.getEditMesh();
    centres.clear();
    centreCurves.clear();
    // Outlines without a live cap give no centre, so centreCurves records which outline each
    // centre belongs to. If outline 1 of 0, 1, 2 was skipped, there are two centres and
    // centreCurves is 0, 2.
    for (std::uint32_t j = 0; j < caps.size(); ++j)
        if (isFaceValid(m, caps[j])) {
            centres.push_back(faceBarycenter(m, caps[j]));
            centreCurves.push_back(j);
        }
    m.checkMeshState();
    {
        // The positions are saved while the caps are still in place and just before the borders
        // settle, since keepFoldFreeMoves needs the state directly ahead of the moves.
        std::vector<point> unrelaxed(m.vn());
        for (ulong32 v = 0; v < m.vn(); ++v) unrelaxed[v] = m.vPos(v);
        relaxStitchedBorder(reference, allBorder, work);
        const std::size_t takenBack = keepFoldFreeMoves(m, unrelaxed);
        if (verbose) std::cout << className << " relaxed border moves taken back " << takenBack << "\n";
    }
    // The caps go last: their barycentres have been read by now, and deleting them opens the holes
    // that the fill will close.
    for (std::uint32_t c : caps)
        if (isFaceValid(m, c)) m.deleteFace(c);
    m.computeEdges(false);
    m.computeVE(true);
    if (verbose) work.writePlyToFile(debugPath("stitchedGum.ply"), false, true);
}

// Fills one hole on a small cut-out made of the faces around the loop and appends the outcome to
// the gum, so the work depends on the hole rather than on the whole gum. The gum and the loop are
// changed only after the fill has succeeded, and existing gum vertices are not moved. Adjacency
// and normals of the gum are left for the caller to rebuild after the last hole.
multipleBorderStitchingFunctor::HOLE_FILLING_ERROR
multipleBorderStitchingFunctor::fillOnPatch(node& gum, std::vector<std::uint32_t>& loop,
                                            multipleBorderStitchingParams& params,
                                            const std::vector<std::uint32_t>& incidenceStart,
                                            const std::vector<std::uint32_t>& incidence,
                                            std::uint32_t incidenceFaces) const
{
    editMesh& g = *gum.getEditMesh();
    params.newFaces.clear();
    // Checked up front because the loop vertices index the arrays below directly.
    for (std::uint32_t v : loop)
        if (v >= g.vn()) return HF::HOLE_FILLING_TRIANGULATION_FAILED;
    // The faces at the loop's vertices, in the gum's order.
    std::vector<std::uint8_t> onLoop(g.vn(), 0);
    for (std::uint32_t v : loop) onLoop[v] = 1;
    std::vector<ulong32> faces;
    // The faces of vertex v lie in incidence from incidenceStart[v] up to incidenceStart[v + 1].
    // Vertices added after that table was built have no entry; their faces are found by the scan
    // that follows.
    for (std::uint32_t v : loop)
        if (v + 1 < incidenceStart.size())
            for (std::uint32_t k = incidenceStart[v]; k < incidenceStart[v + 1]; ++k) faces.push_back(incidence[k]);
    // Faces appended by earlier fills are not in the table, so these few are searched one by one.
    for (ulong32 f = incidenceFaces; f < g.fn(); ++f)
        for (ulong32 i = 0; i < g.F2VNUM(f); ++i)
            if (onLoop[g.F2V(f, i)]) {
                faces.push_back(f);
                break;
            }
    // A face with two corners on the loop is collected twice, hence the removal of duplicates.
    // Deleted faces are dropped too, since they must not take part in the fill.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    faces.erase(std::remove_if(faces.begin(), faces.end(), [&](ulong32 f) { return g.isFaceDeleted(f); }),
                faces.end());
    // Their vertices keep their order, so that the fill meets them (and the
    // vertices and faces it adds) in the order it would on the whole gum.
    std::vector<ulong32> vertices;
    for (ulong32 f : faces)
        for (ulong32 i = 0; i < g.F2VNUM(f); ++i) vertices.push_back(g.F2V(f, i));
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    node patch;
    editMesh& p = *patch.getEditMesh();
    // Maps gum vertices to patch vertices; `invalid` marks those that are not in the cut-out.
    std::vector<ulong32> toPatch(g.vn(), editMesh::invalid);
    for (ulong32 v : vertices) {
        toPatch[v] = p.addVertex(g.vPos(v));
        p.vNor(toPatch[v]) = g.vNor(v);
    }
    std::vector<ulong32> corners;
    for (ulong32 f : faces) {
        corners.clear();
        for (ulong32 i = 0; i < g.F2VNUM(f); ++i) corners.push_back(toPatch[g.F2V(f, i)]);
        p.addFace(corners.data(), ulong32(corners.size()));
    }
    p.computeEVEF();
    std::vector<std::uint32_t> patchLoop(loop.size());
    for (std::size_t k = 0; k < loop.size(); ++k) {
        // A loop vertex that no live face uses was never copied, so the loop cannot be rebuilt on
        // the patch.
        if (toPatch[loop[k]] == editMesh::invalid) return HF::HOLE_FILLING_TRIANGULATION_FAILED;
        patchLoop[k] = toPatch[loop[k]];
    }
    // Whatever is numbered from these counts on was added by the fill and has to go back into the
    // gum.
    const ulong32 patchVertices = p.vn(), patchFaces = p.fn();
    const HOLE_FILLING_ERROR r = gumHoleFillingImpl(patch, patchLoop, params);
    if (r != HF::HOLE_FILLING_OK) return r;
    // Back into the gum: the loop (the fill may have reversed it), the new
    // vertices and the new faces, deleted ones included.
    std::vector<ulong32> toGum(p.vn(), editMesh::invalid);
    for (ulong32 v : vertices) toGum[toPatch[v]] = v;
    for (std::size_t k = 0; k < loop.size(); ++k) loop[k] = toGum[patchLoop[k]];
    // Only the added vertices are appended; the loop and its surroundings map to the gum vertices
    // they came from, which joins the new faces to the existing surface.
    for (ulong32 v = patchVertices; v < p.vn(); ++v) toGum[v] = g.addVertex(p.vPos(v));
    const ulong32 gumFaces = g.fn();
    // Deleted faces are appended and deleted again to keep the numbering in step. With patchFaces
    // 40 and gumFaces 1000, the deleted hole polygon 40 becomes 1000 and the first new face 41
    // becomes 1001, as the conversion of newFaces below expects.
    for (ulong32 f = patchFaces; f < p.fn(); ++f) {
        corners.clear();
        for (ulong32 i = 0; i < p.F2VNUM(f); ++i) corners.push_back(toGum[p.F2V(f, i)]);
        g.addFace(corners.data(), ulong32(corners.size()));
        if (p.isFaceDeleted(f)) g.deleteFace(g.fn() - 1);
    }
    for (std::uint32_t& f : params.newFaces) f = gumFaces + (f - patchFaces);
    return r;
}

// Runs the whole job: stitching, filling hole by hole, then splitting the outcome into the filled
// gum, the open gum, the patches and the borders. An outline that could not be stitched has no
// centre and is therefore not filled.
multipleBorderStitchingFunctor::HOLE_FILLING_ERROR
multipleBorderStitchingFunctor::gumHoleFillingFunctorImpl(const node& arch, const std::vector<pointList>& curves,
                                                          const point& direction, const node& reference, node& gum,
                                                          node& gumWithHoles, std::vector<node>& patches,
                                                          std::vector<pointList>& borders, float refineStep,
                                                          SYSTEM::callBack*) const
{
    // B. Preparing the fill.
    const MESH::vertexColor gumColour = gumColourOf(arch);
    // Taken before the stitching so that vertices added later can be told from those of the arch
    // when colours are set.
    const ulong32 archVertices = arch.getEditMesh()->vn();
    node holed;
    pointList centres;
    std::vector<std::uint32_t> centreCurves;
    std::vector<std::vector<std::uint32_t>> borderVertices;
    gumBorderStitchingImpl(arch, curves, direction, reference, holed, centres, centreCurves, borderVertices,
                           refineStep);

    std::vector<pointList> refined;
    // The outlines are refined and aligned once more with the same inputs, because
    // gumBorderStitchingImpl keeps its refined curves to itself and the search for each hole needs
    // them.
    myRefineBorderToStitch(curves, refineStep, refined);
    {
        indexPairs pairs, runs;
        preprocessAdiacentBorderFunctor()(refined, pairs, runs);
        if (verbose)
            for (const auto& p : pairs) std::cout << className << " pair " << p.first << " " << p.second << "\n";
    }
    std::vector<std::vector<std::uint32_t>> chains;
    // Each centre forms a chain of its own, followed by one empty chain: 3 centres give 0, 1, 2
    // and an empty one. The empty chain fills nothing and ends after one pass.
    for (std::uint32_t k = 0; k < centres.size(); ++k) chains.push_back({k});
    chains.emplace_back();
    takeOver(gum, holed);

    // C. Filling the holes.
    const point dir = normalised(direction);
    // Stays OK while no fill has run; each attempt then sets it, so the value returned is that of
    // the last hole tried.
    HOLE_FILLING_ERROR result = HF::HOLE_FILLING_OK;
    std::vector<std::vector<std::uint32_t>> faceLists;
    std::uint32_t passes = 0;
    const getNearestLoopFunctor nearest;
    // The gum's border loops and its faces per vertex, found once: each fill
    // closes its own hole and touches no other border, so after a fill its
    // loop leaves the list and the rest stays as it was.
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(gum, loops);
    const editMesh& gm = *gum.getEditMesh();
    const std::uint32_t incidenceFaces = gm.fn();
    // Counts are stored one place further on, so that the running sum turns them into start
    // positions: vertices with 2, 3 and 1 faces give 0, 2, 5, 6, and the last value is the total.
    std::vector<std::uint32_t> incidenceStart(std::size_t(gm.vn()) + 1, 0), incidence;
    for (ulong32 f = 0; f < incidenceFaces; ++f)
        if (!gm.isFaceDeleted(f))
            for (ulong32 i = 0; i < gm.F2VNUM(f); ++i) ++incidenceStart[gm.F2V(f, i) + 1];
    for (std::size_t v = 0; v < gm.vn(); ++v) incidenceStart[v + 1] += incidenceStart[v];
    incidence.resize(incidenceStart.back());
    {
        // A separate copy serves as the write positions, because advancing incidenceStart itself
        // would destroy the start positions.
        std::vector<std::uint32_t> fill(incidenceStart.begin(), incidenceStart.end() - 1);
        for (ulong32 f = 0; f < incidenceFaces; ++f)
            if (!gm.isFaceDeleted(f))
                for (ulong32 i = 0; i < gm.F2VNUM(f); ++i) incidence[fill[gm.F2V(f, i)]++] = f;
    }
    for (const auto& segment : chains) {
        rayList rays;
        for (std::uint32_t k : segment) {
            ray3f r;
            r.origin = centres[k];
            r.direction = dir;
            rays.push_back(r);
        }
        if (verbose) std::cout << className << " segment size " << segment.size() << "\n";
        std::deque<std::uint32_t> chain(segment.begin(), segment.end());
        for (;;) {
            if (loops.empty()) break;
            // Made anew in each pass, as the number of loops shrinks after a successful fill.
            const std::vector<unsigned char> mask(loops.size(), 0);
            bool filled = false;
            if (!chain.empty()) {
                const std::uint32_t k = chain.front();
                chain.pop_front();
                const std::uint32_t curve = centreCurves[k];
                if (verbose) std::cout << className << " chain " << k << " size: " << chain.size() << "\n";
                std::uint32_t matched = 0;
                std::uint32_t J = nearest(refined[curve], gum, loops, mask, 1e-4f, matched);
                // The settled border may have left the outline's points: the
                // hole is then the loop made of the outline's stitched vertices.
                if (J >= loops.size() || matched == 0) {
                    // The loop holding the most stitched vertices of this outline wins, the first
                    // one on a tie. If no loop holds any, J keeps the loop count and the hole is
                    // not filled.
                    J = std::uint32_t(loops.size());
                    std::size_t best = 0;
                    for (std::size_t l = 0; l < loops.size(); ++l) {
                        std::size_t hits = 0;
                        for (ulong32 v : loops[l])
                            hits += std::count(borderVertices[curve].begin(), borderVertices[curve].end(), v);
                        if (hits > best) {
                            best = hits;
                            J = std::uint32_t(l);
                        }
                    }
                }
                if (J < loops.size() && !loops[J].empty()) {
                    SYSTEM::timer clock;
                    clock.start();
                    // The fill works on the gum itself: it changes nothing
                    // but adjacency and normals before it can no longer fail.
                    std::vector<std::uint32_t> loop(loops[J].begin(), loops[J].end());
                    multipleBorderStitchingParams params;
                    params.tuningFlag = true;
                    params.iterations = 1;
                    params.referenceRays = rays;
                    gum.computedBoundingBoxRef(false);
                    result = fillOnPatch(gum, loop, params, incidenceStart, incidence, incidenceFaces);
                    std::vector<std::uint32_t> newFaces = std::move(params.newFaces);
                    // A failed fill leaves the hole open and makes no patch.
                    if (result == HF::HOLE_FILLING_OK) {
                        faceLists.push_back(std::move(newFaces));
                        // J is looked up afresh for each hole, so the shift of the later loops
                        // does no harm.
                        loops.erase(loops.begin() + std::ptrdiff_t(J));
                    }
                    filled = true;
                    if (verbose) {
                        std::cout << className << " gumHoleFilling step done in " << clock.elapsed() << " msecs\n";
                        if (result == HF::HOLE_FILLING_OK) {
                            debugMeshFunctor()(gum, std::vector<std::uint32_t>{}, debugPath("hole" + std::to_string(k) + ".ply"));
                            std::cout << className << " saved\n";
                        }
                    }
                }
            }
            // For a chain of one centre, the first pass fills the hole, and the second finds the
            // chain empty and ends the loop. `passes` counts over all chains and bounds the total.
            const bool again = filled && passes < curves.size() + 100;
            ++passes;
            if (!again) break;
        }
    }

    // The adjacency and normals the fills left stale.
    gum.getEditMesh()->computeEVEF();
    gum.computeVertexFaceNormalizedNormals(true);

    // D. Finishing.
    node A = gum;
    // A was copied just before this because faceLists holds face numbers of the untriangulated
    // gum; the patches and the open gum are cut from A by these numbers.
    gum.getEditMesh()->midpointTriangulate(false, false);
    gum.getEditMesh()->computeEdges(false);
    gum.checkState();
    node B = gum;
    if (verbose) B.writePlyToFile(debugPath("gumBeforeZeroArea.ply"), false, true);
    MESH::ALGO::CLEANING::ZERO_AREA::smoothZeroAreaFaces(B, 100.0f, 1);
    if (verbose) B.writePlyToFile(debugPath("gumAfterZeroArea.ply"), false, true);

    const editMesh& bm = *B.getEditMesh();
    // One entry per input curve, empty for outlines that were not stitched. The positions are read
    // from B after its zero-area faces have been smoothed, so they match the returned gum.
    borders.assign(curves.size(), {});
    for (std::size_t i = 0; i < borderVertices.size() && i < borders.size(); ++i)
        for (std::uint32_t v : borderVertices[i])
            if (v < bm.vn()) borders[i].push_back(toPoint(bm.vPos(v)));

    setColour(B, archVertices, gumColour);
    editMesh& am = *A.getEditMesh();
    // Smoothing moved vertices in B only. Vertices with the same number are the same vertex in
    // both meshes, so copying the positions makes the open gum and the patches fit the filled gum.
    for (ulong32 v = 0; v < am.vn() && v < bm.vn(); ++v) {
        am.vPos(v) = bm.vPos(v);
        B.vCol(v) = gumColour;
    }

    patches.clear();
    for (const auto& faces : faceLists) {
        node patch;
        // The patches have to be cut out before the loop below deletes the same faces from A.
        am.subset(*patch.getEditMesh(), std::vector<ulong32>(faces.begin(), faces.end()));
        patch.getEditMesh()->midpointTriangulate(false, false);
        patch.getEditMesh()->computeEdges(false);
        setColour(patch, 0, gumColour);
        patches.push_back(std::move(patch));
        if (verbose) patches.back().writePlyToFile(debugPath("patch" + std::to_string(patches.size() - 1) + ".ply"), false, true);
    }
    // With the patch faces gone A is the gum with open holes. It is triangulated only afterwards,
    // while the face numbers are no longer needed.
    for (const auto& faces : faceLists)
        for (std::uint32_t f : faces)
            if (isFaceValid(am, f)) am.deleteFace(f);
    am.midpointTriangulate(false, false);
    am.computeEdges(false);

    takeOver(gumWithHoles, A);
    // The gum's own data is released before B moves in; A and B are not used after being taken
    // over.
    gum.clear();
    takeOver(gum, B);
    if (verbose) {
        gumWithHoles.writePlyToFile(debugPath("gumWithHoles.ply"), false, true);
        gum.writePlyToFile(debugPath("gum.ply"), false, true);
    }
    return result;
}

} // namespace NUX::CADENGINE
