// Element tests of the spatial indexes: for a face or a vertex of a mesh,
// whether it meets a ray, a thick ray (capsule), a box, a sphere, a plane, a
// projected rectangle or circle, and its point nearest to a point. The face
// functors take any face wrap W with cornerCount(f) and corner(f, i) (the
// position of corner i); polygons are tested as fans of triangles. The vertex
// functors take any vertex wrap W with getPosition(v).
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace NUX::MATH::SPATIAL {

namespace GEOMETRY {

using p3 = point3<float>;
using p2 = point2<float>;

// Point of triangle abc nearest to p (regions of the triangle's Voronoi
// diagram, after Ericson).
inline p3 closestPointOnTriangle(const p3& p, const p3& a, const p3& b, const p3& c)
{
    // The six dot products d1 to d6 project the vectors from a, b and c to p onto the edges ab and
    // ac. Their signs decide which corner, edge or the interior is nearest, and each test returns
    // at once. With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,3), d1 = 4, d3 = -12 and
    // vc = -128, so edge ab answers with 4 / 16, the point (1,0,0).
    const p3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const p3 bp = p - b;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // vc, vb and va are the unscaled barycentric weights of c, b and a. A weight that is zero or
    // negative puts p on or beyond the edge opposite that corner.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const p3 cp = p - c;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    // d4 - d3 is the projection of p - b on the edge from b to c, and d5 - d6 that of p - c on the
    // reverse edge. Their sum is the squared length of bc, so the quotient is the position along
    // it.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = va + vb + vc;
    if (!(denom != 0))
        return a; // degenerate: every corner is as good
    // The weight of a is implied by the other two. For the triangle above and p = (1,1,3), va =
    // 128 and vb = vc = 64, so the result is a + ab / 4 + ac / 4 = (1,1,0).
    return a + ab * (vb / denom) + ac * (vc / denom);
}

// Squared distance between segments p1q1 and p2q2; s and t are the
// parameters of the nearest points on each.
inline float segmentSegment(const p3& p1, const p3& q1, const p3& p2, const p3& q2, float& s, float& t)
{
    const p3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    constexpr float eps = 1e-20f;
    // a and e are squared lengths, so eps treats a segment shorter than about 1e-10 as a point.
    // These cases come first because the general solution divides by both a and e.
    if (a <= eps && e <= eps) {
        s = t = 0;
        return r.lengthSquared();
    }
    if (a <= eps) {
        s = 0;
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = d1.dot(r);
        if (e <= eps) {
            t = 0;
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            // denom is zero for parallel segments. Any s would then do as a start, so 0 is taken
            // and the clamping of t below corrects it.
            const float b = d1.dot(d2), denom = a * e - b * b;
            s = denom > 0 ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            // This is the point of the second line nearest to the point at s. If it falls off the
            // segment, t is pinned to that end and s must be computed again for it, or the pair
            // would no longer be the nearest one.
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    return ((p1 + d1 * s) - (p2 + d2 * t)).lengthSquared();
}

// Two-sided ray-triangle hit (Moller-Trumbore): the parameter t of the hit.
inline bool rayTriangle(const p3& o, const p3& d, const p3& a, const p3& b, const p3& c, float& t)
{
    // Solves o + t * d = a + u * e1 + v * e2 by Cramer's rule. t counts in lengths of d and may be
    // negative, so callers check its range themselves; it is written only when the function
    // returns true.
    const p3 e1 = b - a, e2 = c - a, p = d.cross(e2);
    const float det = e1.dot(p);
    // The determinant vanishes when the ray runs parallel to the triangle's plane or the triangle
    // has no area. Taking its magnitude accepts hits from both sides, and the negated comparison
    // also rejects NaN.
    if (!(std::fabs(det) > 1e-30f))
        return false;
    const float inv = 1.0f / det;
    const p3 s = o - a;
    const float u = s.dot(p) * inv;
    if (u < 0 || u > 1)
        return false;
    const p3 q = s.cross(e1);
    const float v = d.dot(q) * inv;
    // Together with the test of u this keeps the hit inside the triangle; points exactly on an
    // edge count as hits.
    if (v < 0 || u + v > 1)
        return false;
    t = e2.dot(q) * inv;
    return true;
}

// Squared distance between segment ab and triangle tri; s is the parameter
// on ab of a nearest point.
inline float segmentTriangle(const p3& a, const p3& b, const p3& t0, const p3& t1, const p3& t2, float& s)
{
    float hit = 0;
    // Passing b - a as the direction makes hit values 0 to 1 cover exactly the segment. A segment
    // lying in the triangle's plane gives no hit here and is settled by the end point and edge
    // distances below.
    if (rayTriangle(a, b - a, t0, t1, t2, hit) && hit >= 0 && hit <= 1) {
        s = hit;
        return 0;
    }
    // Without a crossing, the smallest distance involves either an end of the segment or an edge
    // of the triangle, so two end point tests and three edge tests are enough. Ties keep the
    // earlier candidate because the comparisons are strict.
    float best = (closestPointOnTriangle(a, t0, t1, t2) - a).lengthSquared();
    s = 0;
    const float db = (closestPointOnTriangle(b, t0, t1, t2) - b).lengthSquared();
    if (db < best) {
        best = db;
        s = 1;
    }
    const p3* corners[3] = {&t0, &t1, &t2};
    for (int i = 0; i < 3; ++i) {
        float si = 0, ti = 0;
        const float d = segmentSegment(a, b, *corners[i], *corners[(i + 1) % 3], si, ti);
        if (d < best) {
            best = d;
            s = si;
        }
    }
    return best;
}

// Triangle-box overlap by separating axes (the box's three, the triangle's
// normal and the nine edge cross products).
inline bool triangleBox(const p3& a, const p3& b, const p3& c, const axisAlignedBox3<float>& box)
{
    if (box.isNull())
        return false;
    // Moving the box centre to the origin makes the box symmetric, so its extent on an axis is a
    // single radius instead of an interval.
    const p3 centre = box.getCenter(), half = (box.pMax - box.pMin) * 0.5f;
    const p3 v[3] = {a - centre, b - centre, c - centre};
    for (int i = 0; i < 3; ++i) {
        const float lo = std::min({v[0][i], v[1][i], v[2][i]}), hi = std::max({v[0][i], v[1][i], v[2][i]});
        // The comparison is strict, so a triangle that just touches the box overlaps it.
        if (lo > half[i] || hi < -half[i])
            return false;
    }
    const p3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    auto separated = [&](const p3& axis) {
        // r is the box's half extent projected on the axis: half = (1,2,3) and axis = (1,1,0) give
        // 3. The axis needs no unit length because both sides of the comparison scale with it. A
        // zero axis, from parallel edges, gives 0 on both sides and separates nothing.
        const float r = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
        const float p0 = v[0].dot(axis), p1 = v[1].dot(axis), p2 = v[2].dot(axis);
        return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
    };
    if (separated(e[0].cross(e[1])))
        return false;
    const p3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const p3& u : unit)
        for (const p3& ed : e)
            if (separated(u.cross(ed)))
                return false;
    return true;
}

// (p, 1) * m divided by w; false when w <= 0 (behind the eye).
inline bool project(const matrix4<float>& m, const p3& p, p2& out)
{
    // Points are row vectors, so each result uses every fourth element and the translation sits in
    // elements 12 to 15. Depth is not computed because only the position in the projected plane is
    // needed.
    const float x = p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12];
    const float y = p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13];
    const float w = p.x * m.m[3] + p.y * m.m[7] + p.z * m.m[11] + m.m[15];
    if (!(w > 0))
        return false;
    out = {x / w, y / w};
    return true;
}

// Z component of the 3D cross product: twice the signed area of the triangle spanned by a and b,
// positive when b lies counter-clockwise of a.
inline float cross2(const p2& a, const p2& b)
{
    return a.x * b.y - a.y * b.x;
}

// The point is inside when it is not on different sides of different edges. Mixed signs are what
// rejects it, so both windings work and a point on an edge, with a zero, counts as inside.
inline bool pointInTriangle2(const p2& p, const p2& a, const p2& b, const p2& c)
{
    const float d1 = cross2(b - a, p - a), d2 = cross2(c - b, p - b), d3 = cross2(a - c, p - c);
    const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// Overlap of a 2D triangle and the rectangle lo..hi (separating axes).
inline bool triangleRect2(const p2& a, const p2& b, const p2& c, const p2& lo, const p2& hi)
{
    if (std::max({a.x, b.x, c.x}) < lo.x || std::min({a.x, b.x, c.x}) > hi.x)
        return false;
    if (std::max({a.y, b.y, c.y}) < lo.y || std::min({a.y, b.y, c.y}) > hi.y)
        return false;
    const p2 t[3] = {a, b, c};
    const p2 r[4] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    for (int i = 0; i < 3; ++i) {
        const p2 e = t[(i + 1) % 3] - t[i];
        // The normal of the edge is left unscaled, since triangle and rectangle are projected on
        // the same axis. The rectangle's own two axes were handled by the min and max tests above.
        const p2 n(-e.y, e.x);
        float tmin = n.dot(t[0]), tmax = tmin;
        for (const p2& q : t) {
            tmin = std::min(tmin, n.dot(q));
            tmax = std::max(tmax, n.dot(q));
        }
        float rmin = n.dot(r[0]), rmax = rmin;
        for (const p2& q : r) {
            rmin = std::min(rmin, n.dot(q));
            rmax = std::max(rmax, n.dot(q));
        }
        if (rmax < tmin || rmin > tmax)
            return false;
    }
    return true;
}

// Squared distance from p to segment ab; a segment of zero length counts as the point a. For a =
// (0,0), b = (2,0) and p = (5,4) the parameter 2.5 is clamped to 1 and the result is 9 + 16 = 25.
inline float pointSegment2(const p2& p, const p2& a, const p2& b)
{
    const p2 d = b - a;
    const float len2 = d.dot(d);
    const float t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0f, 1.0f) : 0.0f;
    const p2 q = a + d * t - p;
    return q.dot(q);
}

// Overlap of a 2D triangle and the circle (centre, radius).
inline bool triangleCircle2(const p2& a, const p2& b, const p2& c, const p2& centre, float radius)
{
    // A circle well inside a large triangle may reach none of the edges, so the centre has to be
    // tested before the edge distances.
    if (pointInTriangle2(centre, a, b, c))
        return true;
    const float r2 = radius * radius;
    return pointSegment2(centre, a, b) <= r2 || pointSegment2(centre, b, c) <= r2 ||
           pointSegment2(centre, c, a) <= r2;
}

} // namespace GEOMETRY

// --- face functors ------------------------------------------------------------

// Nearest hit (t >= 0) of the ray with the face.
template <typename W> struct faceRayIntersectionFunctor {
    static bool test(const W& w, std::uint32_t f, const point3<float>& o, const point3<float>& d, float& t)
    {
        bool hit = false;
        const std::uint32_t n = w.cornerCount(f);
        const point3<float> a = w.corner(f, 0);
        // The fan joins corner 0 with each pair i, i + 1, so a quad gives (0,1,2) and (0,2,3).
        // Writing i + 1 < n avoids an unsigned wrap for small n, and a face with fewer than three
        // corners is never hit.
        for (std::uint32_t i = 1; i + 1 < n; ++i) {
            float ti = 0;
            // t is read only after a first hit, so the caller need not initialise it, and it keeps
            // its value on a miss.
            if (GEOMETRY::rayTriangle(o, d, a, w.corner(f, i), w.corner(f, i + 1), ti) && ti >= 0 &&
                (!hit || ti < t)) {
                t = ti;
                hit = true;
            }
        }
        return hit;
    }
};

// Whether the face comes within radius of segment ab; s is the parameter on
// ab of the nearest point.
template <typename W> struct faceCapsuleIntersectionFunctor {
    static bool test(const W& w, std::uint32_t f, const point3<float>& a, const point3<float>& b,
                     float radius, float& s)
    {
        bool hit = false;
        const std::uint32_t n = w.cornerCount(f);
        const point3<float> c0 = w.corner(f, 0);
        float best = 0;
        for (std::uint32_t i = 1; i + 1 < n; ++i) {
            float si = 0;
            const float d = GEOMETRY::segmentTriangle(a, b, c0, w.corner(f, i), w.corner(f, i + 1), si);
            // d and best are squared distances, hence the squared radius. All triangles are
            // visited, because a later one may be nearer and s must belong to the nearest; s is
            // left alone on a miss.
            if (d <= radius * radius && (!hit || d < best)) {
                best = d;
                s = si;
                hit = true;
            }
        }
        return hit;
    }
};

// The first overlapping triangle decides, and a null box meets no face.
template <typename W> struct faceBoxIntersectionFunctor {
    static bool test(const W& w, std::uint32_t f, const axisAlignedBox3<float>& box)
    {
        const std::uint32_t n = w.cornerCount(f);
        const point3<float> a = w.corner(f, 0);
        for (std::uint32_t i = 1; i + 1 < n; ++i)
            if (GEOMETRY::triangleBox(a, w.corner(f, i), w.corner(f, i + 1), box))
                return true;
        return false;
    }
};

template <typename W> struct faceMinDistanceFunctor {
    // Squared distance from p to the face; q the face's nearest point.
    static float closest(const W& w, std::uint32_t f, const point3<float>& p, point3<float>& q)
    {
        const std::uint32_t n = w.cornerCount(f);
        const point3<float> a = w.corner(f, 0);
        // A negative value marks that no triangle has been measured yet, which a squared distance
        // cannot be. It is also the result for a face with fewer than three corners, and q is then
        // not written.
        float best = -1;
        for (std::uint32_t i = 1; i + 1 < n; ++i) {
            const point3<float> c =
                GEOMETRY::closestPointOnTriangle(p, a, w.corner(f, i), w.corner(f, i + 1));
            const float d = (c - p).lengthSquared();
            if (best < 0 || d < best) {
                best = d;
                q = c;
            }
        }
        return best;
    }
};

template <typename W> struct faceSphereIntersectionFunctor {
    static bool test(const W& w, std::uint32_t f, const point3<float>& centre, float radius)
    {
        point3<float> q;
        const float d = faceMinDistanceFunctor<W>::closest(w, f, centre, q);
        // The first condition rejects the negative result of a face without triangles, which would
        // otherwise pass as being within the radius.
        return d >= 0 && d <= radius * radius;
    }
};

// Faces with corners on both sides of the plane or within tolerance of it.
template <typename W> struct facePlaneIntersectionFunctor {
    static bool test(const W& w, std::uint32_t f, const plane3<float>& plane, float tolerance)
    {
        bool below = false, above = false;
        // Corners alone are enough here and no fan is needed: a polygon crosses the plane exactly
        // when its corners lie on both sides. The tolerance is a true distance only if the plane's
        // normal has unit length.
        for (std::uint32_t i = 0; i < w.cornerCount(f); ++i) {
            const float d = plane.signedDistance(w.corner(f, i));
            if (std::fabs(d) <= tolerance)
                return true;
            below = below || d < 0;
            above = above || d > 0;
        }
        return below && above;
    }
};

// Faces whose projection meets the rectangle; a corner behind the eye
// leaves the face out.
template <typename W> struct faceRectIntersectionFunctor {
    // lo and hi are in projected coordinates, after the division by w.
    static bool test(const W& w, std::uint32_t f, const matrix4<float>& m, const point2<float>& lo,
                     const point2<float>& hi)
    {
        const std::uint32_t n = w.cornerCount(f);
        point2<float> a, b, c;
        if (!GEOMETRY::project(m, w.corner(f, 0), a))
            return false;
        if (!GEOMETRY::project(m, w.corner(f, 1), b))
            return false;
        for (std::uint32_t i = 2; i < n; ++i) {
            if (!GEOMETRY::project(m, w.corner(f, i), c))
                return false;
            if (GEOMETRY::triangleRect2(a, b, c, lo, hi))
                return true;
            // The last corner becomes the second corner of the next triangle, so each corner is
            // projected only once.
            b = c;
        }
        return false;
    }
};

// Works like the rectangle test, with centre and radius in projected coordinates.
template <typename W> struct faceCircleIntersectionFunctor {
    static bool test(const W& w, std::uint32_t f, const matrix4<float>& m, const point2<float>& centre,
                     float radius)
    {
        const std::uint32_t n = w.cornerCount(f);
        point2<float> a, b, c;
        if (!GEOMETRY::project(m, w.corner(f, 0), a))
            return false;
        if (!GEOMETRY::project(m, w.corner(f, 1), b))
            return false;
        for (std::uint32_t i = 2; i < n; ++i) {
            if (!GEOMETRY::project(m, w.corner(f, i), c))
                return false;
            if (GEOMETRY::triangleCircle2(a, b, c, centre, radius))
                return true;
            b = c;
        }
        return false;
    }
};

// --- vertex functors ----------------------------------------------------------

// A vertex counts as hit by a plain ray within this distance of it.
inline constexpr float vertexRayTolerance = 1e-5f;

template <typename W> struct vertRayIntersectionFunctor {
    static bool test(const W& w, std::uint32_t v, const point3<float>& o, const point3<float>& d, float& t)
    {
        const float len2 = d.lengthSquared();
        if (!(len2 > 0))
            return false;
        const point3<float> p = w.getPosition(v);
        // Parameter of the ray point nearest to the vertex, in lengths of d: d = (0,0,2) and a
        // vertex 6 along z give 12 / 4 = 3. Clamping at 0 measures a vertex behind the ray from
        // the origin instead.
        const float tp = std::max(0.0f, (p - o).dot(d) / len2);
        if ((o + d * tp - p).lengthSquared() > vertexRayTolerance * vertexRayTolerance)
            return false;
        t = tp;
        return true;
    }
};

template <typename W> struct vertCapsuleIntersectionFunctor {
    static bool test(const W& w, std::uint32_t v, const point3<float>& a, const point3<float>& b,
                     float radius, float& s)
    {
        const point3<float> p = w.getPosition(v), d = b - a;
        const float len2 = d.lengthSquared();
        // Unlike the face version, s is written even when the test fails. If a and b coincide, s
        // is 0 and the capsule is a sphere around a.
        s = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0f, 1.0f) : 0.0f;
        return (a + d * s - p).lengthSquared() <= radius * radius;
    }
};

template <typename W> struct vertBoxIntersectionFunctor {
    static bool test(const W& w, std::uint32_t v, const axisAlignedBox3<float>& box)
    {
        return box.contains(w.getPosition(v));
    }
};

// A vertex is its own nearest point, so q is set on every call and the result is never negative,
// in contrast to the face version.
template <typename W> struct vertMinDistanceFunctor {
    static float closest(const W& w, std::uint32_t v, const point3<float>& p, point3<float>& q)
    {
        q = w.getPosition(v);
        return (q - p).lengthSquared();
    }
};

template <typename W> struct vertSphereIntersectionFunctor {
    static bool test(const W& w, std::uint32_t v, const point3<float>& centre, float radius)
    {
        return (w.getPosition(v) - centre).lengthSquared() <= radius * radius;
    }
};

// A single point cannot straddle the plane, so only the tolerance counts; with a tolerance of 0
// the vertex must lie exactly on it.
template <typename W> struct vertPlaneIntersectionFunctor {
    static bool test(const W& w, std::uint32_t v, const plane3<float>& plane, float tolerance)
    {
        return std::fabs(plane.signedDistance(w.getPosition(v))) <= tolerance;
    }
};

template <typename W> struct vertRectIntersectionFunctor {
    static bool test(const W& w, std::uint32_t v, const matrix4<float>& m, const point2<float>& lo,
                     const point2<float>& hi)
    {
        point2<float> q;
        // The projection has to come first: q has no value until it succeeds, and a vertex with w
        // <= 0 stops the evaluation there. The rectangle's borders are included.
        return GEOMETRY::project(m, w.getPosition(v), q) && q.x >= lo.x && q.x <= hi.x && q.y >= lo.y &&
               q.y <= hi.y;
    }
};

template <typename W> struct vertCircleIntersectionFunctor {
    static bool test(const W& w, std::uint32_t v, const matrix4<float>& m, const point2<float>& centre,
                     float radius)
    {
        point2<float> q;
        return GEOMETRY::project(m, w.getPosition(v), q) && (q - centre).lengthSquared() <= radius * radius;
    }
};

} // namespace NUX::MATH::SPATIAL
