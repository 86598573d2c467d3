/*
 * Answers ray queries against a set of balls through a bounding-box tree, and covers a mesh
 * surface with such balls. The usual path is to fill the balls, build the tree with initSpatial,
 * then call intersectAABB, which skips boxes the ray misses or enters beyond the best hit so far.
 * The tree stores indices into balls, so it must be rebuilt when they change.
 */
#include "cadengine/ballMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NUX::MESH::EDITING {

// Adds two opposite corners of the cube around the ball, so that tree boxes enclose whole balls
// and not just their centres.
void ballMesh::addToBBox(unsigned i, MATH::axisAlignedBox3<float>& box) const
{
    const ball& b = balls[i];
    const point3f r(b.radius, b.radius, b.radius);
    box.add(b.center - r);
    box.add(b.center + r);
}

void ballMesh::initSpatial(unsigned leafSize)
{
    tree_ = std::make_unique<tree>();
    tree_->build(*this, size(), size(), leafSize);
}

namespace {

// Entry and exit of the ray in a box, t >= 0 clipped; false when it misses.
bool slab(const MATH::ray3<float>& ray, const point3f& lo, const point3f& hi, double& tMin)
{
    double entry = 0, exit = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        const double o = ray.origin[a], d = ray.direction[a];
        // A ray parallel to this pair of planes would divide by zero; it either lies between them,
        // which sets no limit, or misses the box.
        if (d == 0) {
            if (o < lo[a] || o > hi[a]) return false;
            continue;
        }
        double t1 = (lo[a] - o) / d, t2 = (hi[a] - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        entry = std::max(entry, t1);
        exit = std::min(exit, t2);
        if (exit < entry) return false;
    }
    tMin = entry;
    return true;
}

} // namespace

bool ballMesh::intersectAABB(const MATH::ray3<float>& ray, point3f& hit, ulong32& index, int type) const
{
    if (!tree_ || tree_->isEmpty()) return false;
    const double dd = double(ray.direction.lengthSquared());
    // Rejects a zero direction, which would be a divisor below, and also NaN, for which the
    // comparison is false.
    if (!(dd > 0)) return false;
    double best = std::numeric_limits<double>::infinity();
    ulong32 bestIndex = 0;
    const auto& idx = tree_->getIndices();
    tree_->traverse([&](const tree::node& n) {
        double t0 = 0;
        // Returning false prunes the subtree: nothing in a box entered after best can be nearer.
        if (!slab(ray, n.lower, n.upper, t0) || t0 > best) return false;
        for (std::int32_t p = n.first; p >= 0 && p <= n.last; ++p) {
            const ulong32 i = idx[std::size_t(p)];
            const ball& b = balls[i];
            // |o + t d - c|^2 = r^2
            const point3f oc = ray.origin - b.center;
            // Solves dd t^2 + 2 bq t + cq = 0. With origin 0, direction (2,0,0), centre (10,0,0)
            // and radius 1: bq = -20, dd = 4, cq = 99, disc = 4, so t is 4.5 on entry and 5.5 on
            // exit, and the hit lies at x = 9.
            const double bq = double(oc.dot(ray.direction));
            const double cq = double(oc.lengthSquared()) - double(b.radius) * b.radius;
            const double disc = bq * bq - dd * cq;
            if (disc < 0) continue;
            const double s = std::sqrt(disc);
            const double tIn = (-bq - s) / dd, tOut = (-bq + s) / dd;
            double t;
            // cq is negative inside the ball and zero on its surface.
            if (cq <= 0)
                t = type == 0 ? 0.0 : tOut; // origin inside
            else if (tIn >= 0)
                t = tIn;
            else
                continue; // behind
            if (t < best) {
                best = t;
                bestIndex = i;
            }
        }
        return true;
    });
    if (!std::isfinite(best)) return false;
    hit = ray.at(float(best));
    index = bestIndex;
    return true;
}

namespace ballApproximation {

void makeBallApproximationSplitEdge(const editMeshNode& node, float radius, float splitLength, ballMesh& balls,
                                    std::vector<ulong32>& faceOfBall)
{
    const editMesh& m = *node.getEditMesh();
    // A splitLength of zero or less falls back to the radius as spacing.
    const float step = splitLength > 0 ? splitLength : radius;
    if (!(step > 0)) return;
    auto add = [&](const point3f& c, ulong32 f) {
        balls.balls.push_back({c, radius});
        faceOfBall.push_back(f);
    };
    // Gives a vertex shared by several faces one ball, credited to the first live face that
    // reaches it.
    std::vector<std::uint8_t> seen(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 v = m.F2V(f, i);
            if (!seen[v]) {
                seen[v] = 1;
                add(m.vPos(v), f);
            }
        }
        // Shared edges are sampled from both faces; the repeats cost little.
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 a = m.F2V(f, i), b = m.F2V(f, (i + 1) % n);
            const point3f pa = m.vPos(a), pb = m.vPos(b);
            const float len = pa.distance(pb);
            if (!(len > step)) continue;
            // Rounding up keeps the gaps at or below step: length 2.5 with step 1 gives 3 parts
            // and 2 inner balls. The ends are left out because the vertices have balls already.
            const int k = int(std::ceil(len / step));
            for (int s = 1; s < k; ++s) add(pa + (pb - pa) * (float(s) / float(k)), f);
        }
        for (ulong32 i = 1; i + 1 < n; ++i) {
            const point3f p0 = m.vPos(m.F2V(f, 0)), p1 = m.vPos(m.F2V(f, i)), p2 = m.vPos(m.F2V(f, i + 1));
            const float l1 = p0.distance(p1), l2 = p0.distance(p2);
            // A sliver no wider than the spacing is covered by its edge balls.
            const float longest = std::max({l1, l2, p1.distance(p2)});
            // Twice the area over the longest side is the triangle's smallest height. Sides 3, 4
            // and 5 give 12 / 5 = 2.4, so at step 1 the inside is filled.
            if (!(longest > 0) || (p1 - p0).cross(p2 - p0).length() / longest <= step) continue;
            const int k = int(std::ceil(std::max(l1, l2) / step));
            if (k < 2) continue;
            // Both indices start at 1 and a + b stays below k, which leaves out points on the
            // triangle's sides. For k = 4 that gives (1,1), (1,2) and (2,1).
            for (int a = 1; a < k; ++a)
                for (int b = 1; a + b < k; ++b)
                    add(p0 + (p1 - p0) * (float(a) / float(k)) + (p2 - p0) * (float(b) / float(k)), f);
        }
    }
}

} // namespace ballApproximation

} // namespace NUX::MESH::EDITING
