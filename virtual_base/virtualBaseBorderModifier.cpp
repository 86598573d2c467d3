// The border editor's own editing: point drags and picking on the wall, the
// trim course and the double click (the class is declared with the
// computation it belongs to).
#include "virtual_base/sketchGeometry.h"
#include "virtual_base/virtualBaseComputation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NUX::ORTHOENGINE {

namespace {

using controlPoint = polylineDescriptor::polylineControlPoint;

point3f origin(const ray3f& r)
{
    return {r.origin[0], r.origin[1], r.origin[2]};
}
// Normalised so that ray parameters are distances, which hitWall compares and startPicking uses to
// project points onto the ray.
point3f direction(const ray3f& r)
{
    return point3f(r.direction[0], r.direction[1], r.direction[2]).normalized();
}

// Möller–Trumbore: the ray parameter where it meets triangle (a, b, c).
bool rayTriangle(const point3f& o, const point3f& d, const point3f& a, const point3f& b, const point3f& c,
                 float& t)
{
    const point3f e1 = b - a, e2 = c - a, p = d.cross(e2);
    const float det = e1.dot(p);
    // A tiny determinant means that the ray runs along the triangle's plane or that the triangle
    // has no area. Its sign is not tested, so faces are hit from either side.
    if (std::fabs(det) < 1e-12f)
        return false;
    const float inv = 1.0f / det;
    const point3f s = o - a;
    const float u = s.dot(p) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    const point3f q = s.cross(e1);
    const float v = d.dot(q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    t = e2.dot(q) * inv;
    // A negative t lies behind the ray's origin and does not count as a hit.
    return t >= 0.0f;
}

point3f faceNormal(const MESH::editMesh& m, std::uint32_t f)
{
    // Newell's normal: sound for the wall's quads and the cap's polygon.
    point3f n(0, 0, 0);
    const ulong32 k = m.fVNum(f);
    for (ulong32 i = 0; i < k; ++i) {
        const point3f& a = m.vPos(m.fV(f, i));
        const point3f& b = m.vPos(m.fV(f, (i + 1) % k));
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    // A face without area gives the zero vector instead of a division by zero, so callers must
    // allow for a normal that is not unit.
    return n.length() > 0 ? n.normalized() : n;
}

point3f faceCentre(const MESH::editMesh& m, std::uint32_t f)
{
    point3f c(0, 0, 0);
    const ulong32 k = m.fVNum(f);
    for (ulong32 i = 0; i < k; ++i)
        c = c + m.vPos(m.fV(f, i));
    return k > 0 ? c * (1.0f / float(k)) : c;
}

float distanceToLine(const virtualBaseBorderModifier::line& l, const point3f& p)
{
    const point3f v = p - l.point;
    return (v - l.direction * v.dot(l.direction)).length();
}

// Unlike distanceToLine, this clamps the foot to the segment, so beyond an end the distance to
// that end counts. Coinciding ends are treated as a single point.
float segmentDistance(const point3f& a, const point3f& b, const point3f& p)
{
    const point3f ab = b - a;
    const float len2 = ab.lengthSquared();
    const float t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
    return (a + ab * t - p).length();
}

} // namespace

// Entry i is the line where the planes of faces[i] and its successor meet, and the last face pairs
// with the first. The result has one entry per face even when an index is out of range or two
// planes are parallel; such an entry keeps its default value, so positions still match.
void virtualBaseBorderModifier::computeEdgeLines(const editMeshNode& mesh,
                                                 const std::vector<std::uint32_t>& faces,
                                                 std::vector<line>& lines)
{
    lines.assign(faces.size(), line{});
    const MESH::editMesh& m = *mesh.getEditMesh();
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::uint32_t a = faces[i], b = faces[(i + 1) % faces.size()];
        if (a >= m.fn() || b >= m.fn())
            continue;
        const auto pa = MATH::plane3<float>::fromPointNormal(faceCentre(m, a), faceNormal(m, a));
        const auto pb = MATH::plane3<float>::fromPointNormal(faceCentre(m, b), faceNormal(m, b));
        point3f p, d;
        std::uint32_t kind = 0;
        if (MATH::UTILS::planePlaneIntersection(pa, pb, p, d, kind) && kind == 1)
            lines[i] = {p, d};
    }
}

// Finds the nearest accepted hit on the side walls. hit and face are left untouched when it
// returns false.
bool virtualBaseBorderModifier::hitWall(const ray3f& ray, point3f& hit, std::uint32_t& face) const
{
    if (pickMesh == nullptr || pickMesh->fn() < 2)
        return false;
    const MESH::editMesh& m = *pickMesh->getEditMesh();
    const point3f o = origin(ray), d = direction(ray);
    float best = std::numeric_limits<float>::max();
    // The last face is the cap, which carries no border points, so the loop stops before it.
    // insertTrimPoint counts the walls the same way.
    for (std::uint32_t f = 0; f + 1 < m.fn(); ++f) {
        const ulong32 k = m.fVNum(f);
        // Each face is split into a fan from its first corner: a quad gives the triangles 0-1-2
        // and 0-2-3.
        for (ulong32 i = 1; i + 1 < k; ++i) {
            float t = 0;
            if (!rayTriangle(o, d, m.vPos(m.fV(f, 0)), m.vPos(m.fV(f, i)), m.vPos(m.fV(f, i + 1)), t) ||
                t >= best)
                continue;
            // The prism reaches far past the other jaw; its border lives on
            // the base's side of the occlusal plane only.
            if ((o + d * t).dot(arrowDirection) > 0.0f)
                continue;
            // best is lowered only after the side test, so a nearer hit beyond the occlusal plane
            // cannot hide a valid one behind it.
            best = t;
            face = f;
        }
    }
    if (best == std::numeric_limits<float>::max())
        return false;
    hit = o + d * best;
    return true;
}

// Selects the control point nearest to the pointer's line, not the one nearest to the viewer. On
// failure selectedPoint keeps its former value.
bool virtualBaseBorderModifier::startPicking(const ray3f& ray)
{
    if (edited == nullptr)
        return false;
    const point3f o = origin(ray), d = direction(ray);
    // Within one and a half handle sizes of the pointer's line.
    float best = 1.5f * controlPointSize;
    int found = -1;
    for (std::size_t i = 0; i < edited->controlPoints.size(); ++i) {
        const point3f v = edited->controlPoints[i].position - o;
        const float t = v.dot(d);
        // Points behind the ray's origin are skipped, since the distance to the infinite line
        // alone would accept them.
        if (t < 0.0f)
            continue;
        const float dist = (v - d * t).length();
        if (dist <= best) {
            best = dist;
            found = int(i);
        }
    }
    if (found < 0)
        return false;
    selectedPoint = found;
    return true;
}

// Expects a and b to be neighbours in the closed loop and edited to be set. Positions from the
// insertion point on move up by one, so indexes taken before the call may no longer fit. The new
// point becomes the selected one, which trimStep relies on.
void virtualBaseBorderModifier::insertBetween(std::size_t a, std::size_t b, const point3f& p,
                                              std::uint32_t face)
{
    auto& cps = edited->controlPoints;
    const std::size_t n = cps.size();
    // Neighbours a, b: the new point goes between them (after the last one
    // when they are the ends of the loop).
    std::size_t at = std::max(a, b);
    // With five points and the pair 4 and 0, the larger index would put the point between 3 and 4;
    // appending at 5 places it in the closing gap instead.
    if ((a == 0 && b + 1 == n) || (b == 0 && a + 1 == n))
        at = n;
    cps.insert(cps.begin() + std::ptrdiff_t(at), controlPoint(p, face, 0u));
    // The flags stay one per point (a new point moves freely).
    if (at <= pointFlags.size())
        pointFlags.insert(pointFlags.begin() + std::ptrdiff_t(at), SYSTEM::flags<int>());
    selectedPoint = int(at);
}

// Looks for the gap of the loop where p belongs, in three stages: between two points of wall w
// that lie on either side of p, next to the nearest point on w, or, when w has no point, from the
// walls before it. Returns false without changing the points when no stage finds a gap.
bool virtualBaseBorderModifier::insertTrimPoint(std::uint32_t w, const point3f& p)
{
    if (edited == nullptr || pickMesh == nullptr || pickMesh->fn() < 3)
        return false;
    const MESH::editMesh& m = *pickMesh->getEditMesh();
    // The cap is the last face and is left out, so wall indexes run from 0 to wallCount - 1 and
    // wrap round the prism.
    const std::uint32_t wallCount = std::uint32_t(m.fn() - 1);
    if (w >= wallCount)
        return false;
    std::vector<std::uint32_t> walls(wallCount);
    for (std::uint32_t i = 0; i < wallCount; ++i)
        walls[i] = i;
    std::vector<line> edges;
    computeEdgeLines(*pickMesh, walls, edges);
    IsTrimming = 1;
    // D across the wall, from the trim's start towards p.
    point3f D = faceNormal(m, w).cross(arrowDirection);
    D = D.length() > 0 ? D.normalized() : D;
    const float s = D.dot(p - trimStart);
    if (s != 0.0f)
        D = (D * s).normalized();
    auto& cps = edited->controlPoints;
    // Signed offset of a control point from p across the wall. Two neighbours with opposite signs
    // have p between them.
    auto proj = [&](std::size_t i) { return D.dot(cps[i].position - p); };
    auto face = [&](long i) {
        const long n = long(cps.size());
        // The remainder of a negative number is negative in C++, hence the second step: for i = -1
        // and n = 5 it gives 4.
        return cps[std::size_t(((i % n) + n) % n)].faceIndex;
    };
    auto wrap = [&](long i) {
        const long n = long(cps.size());
        return std::size_t(((i % n) + n) % n);
    };
    bool inserted = false;
    long f = -1;
    float fBest = std::numeric_limits<float>::max();
    for (long g = 0; g < long(cps.size()); ++g) {
        if (cps[std::size_t(g)].faceIndex != w)
            continue;
        const float pg = proj(std::size_t(g));
        // Remembers the wall's point closest to p across the wall, for the case that no pair
        // encloses p.
        if (std::fabs(pg) < fBest) {
            fBest = std::fabs(pg);
            f = g;
        }
        if (cps.size() < 2)
            continue;
        const std::size_t next = wrap(g + 1), prev = wrap(g - 1);
        // Offsets of -2 and 3 multiply to -6, so p goes between them. The new point's own offset
        // is 0, so as the loop goes on its products are not negative and the same gap is not
        // filled twice.
        if (face(g + 1) == w && pg * proj(next) < 0.0f) {
            insertBetween(std::size_t(g), next, p, w);
            inserted = true;
        } else if (face(g - 1) == w && pg * proj(prev) < 0.0f) {
            insertBetween(std::size_t(g), prev, p, w);
            inserted = true;
        }
    }
    if (inserted)
        return true;
    const std::uint32_t prevWall = (w + wallCount - 1) % wallCount, nextWall = (w + 1) % wallCount;
    auto isPrev = [&](std::uint32_t fc) {
        // Two walls on each side are accepted, so a neighbouring wall without a point can be
        // stepped over. With six walls and w = 0, the previous ones are 5 and 4 and the next ones
        // 1 and 2.
        return fc == prevWall || fc == (prevWall + wallCount - 1) % wallCount;
    };
    auto isNext = [&](std::uint32_t fc) { return fc == nextWall || fc == (nextWall + 1) % wallCount; };
    if (f >= 0) {
        const point3f E = cps[std::size_t(f)].position;
        const std::size_t N = wrap(f - 1), M = wrap(f + 1);
        // edges[w] is the line shared by wall w and the next one. If p is farther from it than E,
        // p lies towards the previous wall and needs a neighbour there; otherwise it needs one
        // towards the next wall. Both neighbours of E are tried because the points may run either
        // way round.
        if (distanceToLine(edges[w], p) > distanceToLine(edges[w], E)) {
            if (isPrev(cps[N].faceIndex))
                insertBetween(std::size_t(f), N, p, w), inserted = true;
            else if (isPrev(cps[M].faceIndex))
                insertBetween(std::size_t(f), M, p, w), inserted = true;
        } else {
            if (isNext(cps[M].faceIndex))
                insertBetween(std::size_t(f), M, p, w), inserted = true;
            else if (isNext(cps[N].faceIndex))
                insertBetween(std::size_t(f), N, p, w), inserted = true;
        }
        return inserted;
    }
    // No point on this face: from the faces before it, the first point whose
    // neighbour lies on the far side.
    const bool noWrap = nextWall >= (w + wallCount - 1) % wallCount;
    // Walks backwards round the walls, starting with the one just before w. Both loops stop at the
    // first insertion, since it shifts the positions they run over.
    for (std::uint32_t k = 1; k < wallCount && !inserted; ++k) {
        const std::uint32_t fc = (w + wallCount - k) % wallCount;
        for (long c = 0; c < long(cps.size()) && !inserted; ++c) {
            if (cps[std::size_t(c)].faceIndex != fc)
                continue;
            const std::uint32_t before = face(c - 1), after = face(c + 1);
            // The comparison turns round where the wall numbers wrap. With six walls and w = 2, a
            // neighbour is far from index 3 up; with w = 5 the next wall is 0, so only index 0
            // qualifies.
            const bool beforeFar = noWrap ? before >= nextWall : before <= nextWall;
            const bool afterFar = noWrap ? after >= nextWall : after <= nextWall;
            if (beforeFar)
                insertBetween(std::size_t(c), wrap(c - 1), p, w), inserted = true;
            else if (afterFar)
                insertBetween(std::size_t(c), wrap(c + 1), p, w), inserted = true;
        }
    }
    return inserted;
}

// Extends the trim course by one point under the pointer and removes the part of the border that
// it cuts off. edited must be set before the call.
void virtualBaseBorderModifier::trimStep(const ray3f& ray)
{
    auto& cps = edited->controlPoints;
    const int c = selectedPoint;
    point3f hit;
    std::uint32_t w = 0;
    if (c < 0 || std::size_t(c) >= cps.size() || !hitWall(ray, hit, w))
        return;
    // The pointer has to move at least mergeDistance from the current point before another is
    // added, which keeps the course from filling up with nearly equal points.
    if ((cps[std::size_t(c)].position - hit).length() < mergeDistance.cV())
        return;
    // Marker tags: A the previous course point, B the points cut off.
    const unsigned A = 1u, B = 2u;
    const unsigned kept = cps[std::size_t(c)].tag;
    // The insertion may shift positions, so the current point is marked by tag and looked up again
    // afterwards.
    cps[std::size_t(c)].tag = A;
    if (!insertTrimPoint(w, hit)) {
        // Nothing was inserted, so putting the tag back leaves the border as it was.
        cps[std::size_t(c)].tag = kept;
        return;
    }
    const auto tagged = [&](unsigned tag) {
        for (std::size_t i = 0; i < cps.size(); ++i)
            if (cps[i].tag == tag)
                return int(i);
        return -1;
    };
    const int p = tagged(A);
    // insertBetween has just set selectedPoint to the new point.
    const int q = selectedPoint;
    if (p < 0)
        return;
    cps[std::size_t(p)].tag = kept;
    cps[std::size_t(q)].tag = A;
    const int n = int(cps.size());
    int lo = std::min(p, q), hi = std::max(p, q);
    // The arcs are weighed by squared segment lengths, so one segment of 4 (16) outweighs four
    // segments of 1 (4 together).
    float total = 0, part = 0;
    for (int i = 0; i < n; ++i)
        total += (cps[std::size_t((i + 1) % n)].position - cps[std::size_t(i)].position).lengthSquared();
    for (int i = lo; i < hi; ++i)
        part += (cps[std::size_t(i + 1)].position - cps[std::size_t(i)].position).lengthSquared();
    // After the swap, walking forward from lo to hi, across the end of the list if needed, covers
    // the arc with the smaller sum.
    if (part > total - part)
        std::swap(lo, hi);
    // The points strictly inside the shorter arc from lo forward to hi go.
    if (std::abs(p - q) > 1 && lo >= 0) {
        // With ten points, lo = 8 and hi = 1, this marks 0 and 9 and stops at 8. Adjacent indexes
        // must not get here: if they were swapped, the walk would go round the whole loop and mark
        // every other point.
        for (int i = (hi - 1 + n) % n; i != lo; i = (i - 1 + n) % n)
            cps[std::size_t(i)].tag = B;
        // Erasing from the back keeps the positions still to be visited valid. The flag at the
        // same position goes too, so flags and points stay paired.
        for (int i = n - 1; i >= 0; --i)
            if (cps[std::size_t(i)].tag == B) {
                cps.erase(cps.begin() + i);
                if (std::size_t(i) < pointFlags.size())
                    pointFlags.erase(pointFlags.begin() + i);
            }
    }
    // Erasing may have moved the points, so p and q no longer serve as positions and the tag is
    // used instead.
    selectedPoint = std::max(tagged(A), 0);
    edited->currentControlPoint = ulong32(selectedPoint);
}

// A double click on a control point removes it, and one elsewhere on the wall adds a point there.
// Handles are tested first, so a click close to an existing point does not add another beside it.
// A locked editor ignores the click.
void virtualBaseBorderModifier::onMouseDoubleClick(int, int, ray3f& ray)
{
    if (locked || edited == nullptr)
        return;
    auto& cps = edited->controlPoints;
    const int before = int(cps.size());
    if (startPicking(ray)) {
        // A border of fewer than four points would not close a curve.
        if (before > 4) {
            // startPicking has just set selectedPoint to the point under the pointer.
            cps.erase(cps.begin() + selectedPoint);
            if (std::size_t(selectedPoint) < pointFlags.size())
                pointFlags.erase(pointFlags.begin() + selectedPoint);
            // Keeps the selection in range when the last point goes: removing index 4 of five
            // points selects index 3.
            selectedPoint = std::min(selectedPoint, int(cps.size()) - 1);
        }
    } else {
        point3f hit;
        std::uint32_t w = 0;
        if (hitWall(ray, hit, w) && before >= 2) {
            // Between the two neighbours whose segment passes nearest.
            std::size_t best = 0;
            float bestD = std::numeric_limits<float>::max();
            for (std::size_t i = 0; i < cps.size(); ++i) {
                // The segment from the last point back to the first is tested as well, and
                // insertBetween appends for that pair.
                const float d = segmentDistance(cps[i].position, cps[(i + 1) % cps.size()].position, hit);
                if (d < bestD) {
                    bestD = d;
                    best = i;
                }
            }
            insertBetween(best, (best + 1) % cps.size(), hit, w);
        }
    }
    // The count differs only if a point was added or removed, so a click that misses, or one on a
    // border already at its minimum, leaves the trim state alone.
    if (int(cps.size()) != before) {
        trimming = false;
        IsTrimming = -1;
        // The count from before the edit is stored: going from 6 to 7 points stores 6. When it
        // already holds that number, touch() is called instead of assigning an equal value.
        if (PreviousPointCount.cV() != before)
            PreviousPointCount = before;
        else
            PreviousPointCount.touch();
    }
}

} // namespace NUX::ORTHOENGINE
