#include "engine_types/mesh/ballMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <array>
#include <map>

namespace NUX::MESH::EDITING {

namespace {

using point = ballMesh::point;

// Entry parameter of the ray into a node's box (slab test); false on a miss.
template <typename Node>
bool rayBox(const Node& n, const point& o, const point& inv, float& tEnter)
{
    float t0 = 0.0f, t1 = std::numeric_limits<float>::max();
    for (int a = 0; a < 3; ++a) {
        float lo = (n.lower[a] - o[a]) * inv[a], hi = (n.upper[a] - o[a]) * inv[a];
        if (std::isnan(lo) || std::isnan(hi)) { // zero direction on this axis, origin on a slab face
            if (o[a] < n.lower[a] || o[a] > n.upper[a]) return false;
            continue;
        }
        if (lo > hi) std::swap(lo, hi);
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
        if (t0 > t1) return false;
    }
    tEnter = t0;
    return true;
}

// Parameter where the unit ray o + t d enters the sphere; 0 from inside.
bool raySphere(const MATH::sphere3<float>& s, const point& o, const point& d, float& t)
{
    const point oc = o - s.center;
    const float b = oc.dot(d), c = oc.dot(oc) - s.radius * s.radius;
    if (c <= 0) {
        t = 0;
        return true;
    }
    const float disc = b * b - c;
    if (disc < 0 || b > 0) return false;
    t = -b - std::sqrt(disc);
    return t >= 0;
}

} // namespace

ballMesh::ballMesh(const ballMesh& o)
    : balls(o.balls), ballSource(o.ballSource), marks(o.marks), markCount(o.markCount), nodeWork(o.nodeWork),
      ballWork(o.ballWork)
{
    std::copy(std::begin(o.values), std::end(o.values), values);
}

ballMesh& ballMesh::operator=(const ballMesh& o)
{
    if (this == &o) return *this;
    balls = o.balls;
    ballSource = o.ballSource;
    std::copy(std::begin(o.values), std::end(o.values), values);
    spatial.clear(); // the old tree was built over the old balls
    marks = o.marks;
    markCount = o.markCount;
    nodeWork = o.nodeWork;
    ballWork = o.ballWork;
    return *this;
}

bool ballMesh::initSpatial(std::uint32_t leafSize)
{
    spatial.clear();
    marks.assign(balls.size(), 0);
    const auto n = std::uint32_t(balls.size());
    spatial.build(*this, n, n, leafSize);
    ballWork.clear();
    ballWork.reserve(4096);
    nodeWork.clear();
    nodeWork.reserve(4096);
    return true;
}

bool ballMesh::intersectAABB(const ray3f& ray, point& hit, std::uint32_t& ball, intersect_type_t type) const
{
    const point o(ray.origin[0], ray.origin[1], ray.origin[2]);
    point d(ray.direction[0], ray.direction[1], ray.direction[2]);
    if (d.normalize() == 0 || spatial.isEmpty()) return false;
    const point inv(1.0f / d.x, 1.0f / d.y, 1.0f / d.z);
    const auto& idx = spatial.getIndices();
    float best = std::numeric_limits<float>::max();
    std::uint32_t bestBall = 0;
    bool found = false;
    spatial.traverse([&](const tree::node& n) {
        if (found && type == INTERSECT_ANY) return false;
        float tEnter;
        if (n.isBoxEmpty() || !rayBox(n, o, inv, tEnter) || tEnter > best) return false;
        if (n.first >= 0)
            for (std::int32_t p = n.first; p <= n.last; ++p) {
                float t;
                if (raySphere(balls[idx[p]], o, d, t) && t < best) {
                    best = t;
                    bestBall = idx[p];
                    found = true;
                    if (type == INTERSECT_ANY) break;
                }
            }
        return true;
    });
    if (!found) return false;
    hit = o + d * best;
    ball = bestBall;
    return true;
}

bool ballMesh::closestPoint_(const point& p, float maxDistance, point& out, std::uint32_t& ball, bool inside,
                             bool useMarks) const
{
    if (spatial.isEmpty()) return false;
    const auto& idx = spatial.getIndices();
    float best = maxDistance > 0 ? maxDistance : std::numeric_limits<float>::max();
    bool found = false;
    spatial.traverse([&](const tree::node& n) {
        if (n.isBoxEmpty() || n.box().distanceSquared(p) > best * best) return false;
        if (n.first >= 0)
            for (std::int32_t k = n.first; k <= n.last; ++k) {
                const std::uint32_t i = idx[k];
                if (useMarks && i < marks.size() && marks[i]) continue;
                const point v = p - balls[i].center;
                const float len = v.length();
                const float dist = len - balls[i].radius;
                float d = std::abs(dist);
                point q = len > 0 ? balls[i].center + v * (balls[i].radius / len)
                                  : balls[i].center + point(balls[i].radius, 0, 0);
                if (dist < 0 && inside) {
                    d = 0;
                    q = p;
                }
                if (d <= best) {
                    best = d;
                    out = q;
                    ball = i;
                    found = true;
                }
            }
        return true;
    });
    return found;
}

void ballMesh::intersect_with_sphere(const sphere& s, std::vector<std::uint32_t>& out)
{
    out.clear();
    if (s.isNull()) return;
    const auto& idx = spatial.getIndices();
    spatial.traverse([&](const tree::node& n) {
        if (n.isBoxEmpty() || n.box().distanceSquared(s.center) > s.radius * s.radius) return false;
        if (n.first >= 0)
            for (std::int32_t k = n.first; k <= n.last; ++k)
                if (balls[idx[k]].intersects(s)) out.push_back(idx[k]);
        return true;
    });
    std::sort(out.begin(), out.end());
}

bool ballApproximation::makeBallApproximationSplitEdge(const editMeshNode& node, float maxEdge, float radius,
                                                       std::vector<MATH::sphere3<float>>& balls,
                                                       std::vector<std::uint32_t>& vertices) const
{
    balls.clear();
    vertices.clear();
    const editMesh& m = *node.getEditMesh();
    if (!(maxEdge > 0) || !(radius > 0) || m.liveFn() == 0) return false;
    // Every face is subdivided evenly until no edge is longer than maxEdge.
    // The samples are indexed by the mesh element they lie on, so that
    // neighbouring faces share them without a search: one per used vertex,
    // the inner points of an edge once for the edge (the same count from
    // both of its faces, from its own length), and the inner points of each
    // face.
    constexpr std::uint32_t none = 0xFFFFFFFFu;
    std::vector<std::uint32_t> vertexBall(m.vn(), none);
    auto addBall = [&](const point& p, std::uint32_t source) {
        balls.emplace_back(p, radius);
        vertices.push_back(source);
    };
    auto segments = [&](const point& a, const point& b) {
        return std::max(1, int(std::ceil(a.distance(b) / maxEdge)));
    };
    // Edges by their lower end: the higher end and whether it was sampled.
    std::vector<std::vector<ulong32>> edgesFrom(m.vn());
    auto edgeSeen = [&](ulong32 a, ulong32 b) {
        if (a > b) std::swap(a, b);
        std::vector<ulong32>& list = edgesFrom[a];
        if (std::find(list.begin(), list.end(), b) != list.end()) return true;
        list.push_back(b);
        return false;
    };
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 v = m.F2V(f, i);
            if (vertexBall[v] == none) {
                vertexBall[v] = std::uint32_t(balls.size());
                addBall(m.vPos(v), v);
            }
            const ulong32 w = m.F2V(f, (i + 1) % n);
            if (edgeSeen(v, w)) continue;
            const point a = m.vPos(std::min(v, w)), b = m.vPos(std::max(v, w));
            const int k = segments(a, b);
            for (int s = 1; s < k; ++s) {
                const float t = float(s) / float(k);
                addBall(a + (b - a) * t, t <= 0.5f ? std::min(v, w) : std::max(v, w));
            }
        }
        const ulong32 v0 = m.F2V(f, 0);
        for (ulong32 t = 1; t + 1 < n; ++t) {
            const ulong32 c[3] = {v0, m.F2V(f, t), m.F2V(f, t + 1)};
            const point a = m.vPos(c[0]), b = m.vPos(c[1]), d = m.vPos(c[2]);
            const int k = std::max({segments(a, b), segments(b, d), segments(d, a)});
            // Points off the border of the fan triangle, plus those inside
            // its side from a to d when that side is a fan diagonal (the
            // polygon's edges are done above; a diagonal once, by the
            // triangle before it).
            const bool adIsDiagonal = t + 2 < n;
            for (int i = 0; i <= k; ++i)
                for (int j = 0; i + j <= k; ++j) {
                    if (j == 0 || i + j == k) continue; // on ab or bd
                    if (i == 0 && !adIsDiagonal) continue;
                    const float u = float(i) / float(k), w = float(j) / float(k);
                    const float wa = 1 - u - w;
                    addBall(a + (b - a) * u + (d - a) * w, wa >= u && wa >= w ? c[0] : (u >= w ? c[1] : c[2]));
                }
        }
    }
    return true;
}

bool ballApproximation::makeBallApproximationSplitEdge(const editMeshNode& mesh, float maxEdge, float radius,
                                                       ballMesh& out) const
{
    std::vector<MATH::sphere3<float>> balls;
    std::vector<std::uint32_t> source;
    if (!makeBallApproximationSplitEdge(mesh, maxEdge, radius, balls, source)) return false;
    out.balls = std::move(balls);
    out.ballSource = std::move(source);
    out.spatial.clear(); // built over the old balls
    out.marks.clear();
    out.markCount = 0;
    out.nodeWork.clear();
    out.ballWork.clear();
    return true;
}

} // namespace NUX::MESH::EDITING
