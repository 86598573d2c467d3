#include "clear_aligner/jigMeshOperations.h"

#include "cadengine/retriangulation.h"
#include "cadengine/smoothVertexNormalsFunctor.h"
#include "clear_aligner/pointOps.h"
#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <thread>

namespace NUX::ORTHOENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::ballMesh;
using MESH::EDITING::editMeshNode;

namespace {

using namespace ORTHOENGINE::pointOps;

bool upwardHit(const ballMesh& balls, const point3f& p, point3f& hit)
{
    MESH::EDITING::ray3f ray;
    ray.origin[0] = p.x, ray.origin[1] = p.y, ray.origin[2] = p.z;
    ray.direction[0] = 0, ray.direction[1] = 1, ray.direction[2] = 0;
    std::uint32_t ball = 0;
    return balls.intersect(ray, hit, ball, ballMesh::INTERSECT_NEAREST);
}

bool blocked(ballMesh& blockers, const point3f& p, float r)
{
    std::vector<std::uint32_t> hits;
    blockers.intersectWithSphere(MATH::sphere3<float>(p, r), hits);
    return !hits.empty();
}

} // namespace

void smoothVertexNormalsInParallel(editMeshNode& node, unsigned passes, unsigned threads)
{
    editMesh& m = *node.getEditMesh();
    const ulong32 n = m.vn();
    if (passes == 0 || n == 0)
        return;
    m.computeVE(true);
    std::vector<ulong32> offset(n + 1, 0), neighbours;
    neighbours.reserve(m.getVE().size());
    for (ulong32 v = 0; v < n; ++v) {
        offset[v] = ulong32(neighbours.size());
        if (!m.isVertDeleted(v))
            for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
                const ulong32 e = m.V2E(v, i);
                if (e < m.en() && !m.isEdgeDeleted(e))
                    neighbours.push_back(m.getOppositeVertexFromEdge(v, e));
            }
    }
    offset[n] = ulong32(neighbours.size());
    std::vector<point3f> a(n), b(n);
    for (ulong32 v = 0; v < n; ++v)
        a[v] = m.vNor(v);
    b = a;
    std::vector<point3f>*from = &a, *to = &b;
    auto pass = [&](ulong32 lo, ulong32 hi) {
        const std::vector<point3f>& src = *from;
        std::vector<point3f>& dst = *to;
        for (ulong32 v = lo; v < hi; ++v) {
            const ulong32 count = offset[v + 1] - offset[v];
            if (count == 0) {
                dst[v] = src[v];
                continue;
            }
            point3f sum(0, 0, 0);
            for (ulong32 k = offset[v]; k < offset[v + 1]; ++k)
                sum += src[neighbours[k]];
            dst[v] = sum * (1.0f / float(count));
        }
    };
    // Below some thousands of vertices a pass is shorter than the meeting.
    threads = std::clamp(std::min(threads, std::thread::hardware_concurrency()), 1u, 16u);
    if (threads < 2 || n < 8192) {
        for (unsigned p = 0; p < passes; ++p) {
            pass(0, n);
            std::swap(from, to);
        }
    } else {
        std::barrier meet(std::ptrdiff_t(threads), [&]() noexcept { std::swap(from, to); });
        auto work = [&](unsigned t) {
            const ulong32 lo = ulong32(std::uint64_t(n) * t / threads), hi = ulong32(std::uint64_t(n) * (t + 1) / threads);
            for (unsigned p = 0; p < passes; ++p) {
                pass(lo, hi);
                meet.arrive_and_wait();
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back(work, t);
        work(0);
        for (auto& t : pool)
            t.join();
    }
    for (ulong32 v = 0; v < n; ++v)
        m.vNor(v) = (*from)[v];
}

bool myBallMesh::lastIntersect(const MATH::ray3<float>& ray, const std::vector<unsigned>& candidates,
                               MATH::point3<float>& hit, unsigned& ball) const
{
    const point3f d = normalised(ray.direction);
    bool found = false;
    float farthest = -1;
    for (unsigned k : candidates) {
        if (k >= balls.size())
            continue;
        const point3f oc = ray.origin - balls[k].center;
        const float b = dot(oc, d), c = dot(oc, oc) - balls[k].radius * balls[k].radius;
        const float disc = b * b - c;
        if (disc < 0)
            continue;
        const float t = -b + std::sqrt(disc); // the farther crossing
        if (t < 0)
            continue;
        if (t > farthest)
            farthest = t, ball = k, hit = ray.origin + scaled(d, t), found = true;
    }
    return found;
}

lastBallAlongRay::lastBallAlongRay(const myBallMesh& balls) : balls_(balls), seen_(balls.balls.size(), 0)
{
    for (const auto& b : balls.balls)
        if (!b.isNull())
            reach_ = std::max(reach_, b.radius);
    cell_ = std::max(2.0f * reach_, 1e-3f);
    for (unsigned k = 0; k < balls.balls.size(); ++k)
        if (!balls.balls[k].isNull()) {
            const point3f& c = balls.balls[k].center;
            cubes_[key(coord(c.x), coord(c.y), coord(c.z))].push_back(k);
        }
}

long long lastBallAlongRay::coord(float a) const { return static_cast<long long>(std::floor(a / cell_)); }

long long lastBallAlongRay::key(long long x, long long y, long long z) const
{
    return ((x & 0x1FFFFF) << 42) | ((y & 0x1FFFFF) << 21) | (z & 0x1FFFFF);
}

bool lastBallAlongRay::find(const MATH::ray3<float>& ray, float radius, MATH::point3<float>& hit,
                            unsigned& ball) const
{
    const MATH::sphere3<float> reachable(ray.origin, radius);
    if (reachable.isNull())
        return false;
    const point3f d = normalised(ray.direction);
    if (!(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z)))
        return false;
    // A ball meeting the sphere lies within radius + r of the origin; its
    // farther crossing is within radius + 2r along the ray, and its centre
    // within r of that point, so within cell_ of a sample of the ray taken
    // every cell_ / 2: the cubes round the samples hold every candidate.
    ++stamp_;
    if (stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
    candidates_.clear();
    const float length = radius + 2.0f * reach_, step = 0.5f * cell_;
    const int samples = int(std::ceil(length / step)) + 1;
    long long last[3] = {0, 0, 0};
    for (int i = 0; i < samples; ++i) {
        const point3f q = ray.origin + scaled(d, std::min(float(i) * step, length));
        const long long cx = coord(q.x), cy = coord(q.y), cz = coord(q.z);
        if (i > 0 && cx == last[0] && cy == last[1] && cz == last[2])
            continue;
        last[0] = cx, last[1] = cy, last[2] = cz;
        for (long long x = cx - 1; x <= cx + 1; ++x)
            for (long long y = cy - 1; y <= cy + 1; ++y)
                for (long long z = cz - 1; z <= cz + 1; ++z) {
                    const auto it = cubes_.find(key(x, y, z));
                    if (it == cubes_.end())
                        continue;
                    for (unsigned k : it->second)
                        if (seen_[k] != stamp_) {
                            seen_[k] = stamp_;
                            if (balls_.balls[k].intersects(reachable))
                                candidates_.push_back(k);
                        }
                }
    }
    if (candidates_.empty())
        return false;
    // lastIntersect keeps the first of equally far balls in index order.
    std::sort(candidates_.begin(), candidates_.end());
    return balls_.lastIntersect(ray, candidates_, hit, ball);
}

void computeLaplacianTargets(const editMeshNode& node, std::vector<MATH::point3<float>>& targets)
{
    editMesh m = *node.getEditMesh();
    m.computeVE(true);
    targets.assign(m.vn(), MATH::point3<float>(0, 0, 0));
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v))
            continue;
        point3f s(0, 0, 0);
        const ulong32 n = m.V2ENUM(v);
        for (ulong32 k = 0; k < n; ++k) {
            const ulong32 e = m.V2E(v, k);
            const ulong32 w = m.E2V(e, 0) == v ? m.E2V(e, 1) : m.E2V(e, 0);
            s = s + (m.vPos(w) - m.vPos(v));
        }
        targets[v] = n > 0 ? m.vPos(v) + scaled(s, 1.0f / float(n)) : m.vPos(v);
    }
}

void splitLongEdges(const std::vector<unsigned>& edges, editMeshNode& node, float minLength)
{
    editMesh& m = *node.getEditMesh();
    m.computeNormals(true);
    const ulong32 entryVertices = m.vn();
    struct midpoint {
        point3f p;
        MESH::vertexColor c;
    };
    std::vector<midpoint> mids;
    const auto layer = m.getVertexColorLayer();
    for (unsigned e : edges) {
        midpoint mp{};
        if (e < m.en()) {
            const point3f &a = m.vPos(m.E2V(e, 0)), &b = m.vPos(m.E2V(e, 1));
            mp.p = scaled(a + b, 0.5f);
            const auto &ca = m.vCol(m.E2V(e, 0), layer), &cb = m.vCol(m.E2V(e, 1), layer);
            auto half = [](std::uint8_t x, std::uint8_t y) {
                return std::uint8_t((unsigned(x) + unsigned(y) + 1) / 2);
            };
            mp.c = {half(ca.r, cb.r), half(ca.g, cb.g), half(ca.b, cb.b), half(ca.a, cb.a)};
        }
        mids.push_back(mp);
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const unsigned e = edges[i];
        if (e >= m.en())
            continue;
        const point3f d = m.vPos(m.E2V(e, 1)) - m.vPos(m.E2V(e, 0));
        if (dot(d, d) < minLength * minLength)
            continue;
        // Faces keep their indices; the stale edge table still names each
        // original edge's ends and faces, so several edges of one face split.
        const ulong32 v = m.splitEdgeNoUpdate(e, mids[i].p);
        if (v == editMesh::invalid)
            continue;
        m.vCol(v, layer) = mids[i].c;
    }
    if (edges.empty())
        return;
    m.compactEdges();
    m.computeVE(true);
    std::vector<ulong32> quads, pentagons, hexagons;
    bool larger = false;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        switch (m.F2VNUM(f)) {
        case 4:
            quads.push_back(f);
            break;
        case 5:
            pentagons.push_back(f);
            break;
        case 6:
            hexagons.push_back(f);
            break;
        default:
            larger = larger || m.F2VNUM(f) >= 7;
            break;
        }
    }
    bool repaired = false;
    if (!quads.empty())
        CADENGINE::triangulateQuadFaces(node, quads), repaired = true;
    if (!hexagons.empty())
        CADENGINE::triangulateHexagonFaces(node, hexagons), repaired = true;
    if (!pentagons.empty())
        CADENGINE::triangulatePentagonFaces(node, pentagons, entryVertices), repaired = true;
    if (larger)
        m.midpointTriangulate(false, false), repaired = true;
    if (repaired) {
        m.computeEdges(false);
        m.computeVE(true);
    }
}

void flagsToIndices(unsigned count, const std::vector<unsigned char>& flags, std::vector<unsigned>& indices)
{
    (void)count;
    indices.clear();
    indices.reserve(std::size_t(std::count(flags.begin(), flags.end(), 1)));
    for (unsigned i = 0; i < flags.size(); ++i)
        if (flags[i] == 1)
            indices.push_back(i);
}

void pushVerticesUnderBalls(editMeshNode& node, ballMesh& targetBalls, ballMesh& blockerBalls, float step,
                            float scale)
{
    editMesh& m = *node.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    m.computeNormals(true);
    CADENGINE::smoothVertexNormalsFunctor()(node, 30);
    const float r = step / 5;
    std::vector<ulong32> candidates;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v) || m.V2ENUM(v) == 0)
            continue;
        bool border = false;
        for (ulong32 k = 0; k < m.V2ENUM(v) && !border; ++k)
            border = m.E2FNUM(m.V2E(v, k)) == 1;
        if (border || blocked(blockerBalls, m.vPos(v), r))
            continue;
        point3f hit;
        if (upwardHit(targetBalls, m.vPos(v), hit))
            candidates.push_back(v);
    }
    for (ulong32 v : candidates) {
        point3f& n = m.vNor(v);
        if (n.y < 0)
            n.y = 0, n = normalised(n);
        const point3f d = scaled(n, scale);
        for (int k = 0; k < 6; ++k) {
            point3f hit;
            const point3f p = m.vPos(v);
            if (!upwardHit(targetBalls, p, hit) || !(hit.y > p.y))
                break;
            if (blocked(blockerBalls, p, r))
                break;
            m.vPos(v) = p + scaled(d, r);
        }
    }
}

float angleBetweenDirections(const MATH::point3<float>& a, const MATH::point3<float>& b, float& angle)
{
    const point3f an = normalised(a), bn = normalised(b);
    const point3f c = normalised(cross(an, bn));
    angle = std::atan2(dot(cross(bn, an), c), dot(an, bn));
    return angle;
}

void computeVertexNormalAngles(const editMeshNode& node, const MATH::point3<float>& direction,
                               std::vector<float>& angles)
{
    const editMesh& m = *node.getEditMesh();
    angles.assign(m.vn(), 0.0f);
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v))
            angleBetweenDirections(m.vNor(v), direction, angles[v]);
}

void appendStackedBalls(const ballMesh& source, float level, const std::vector<unsigned>& selected,
                        ballMesh& target)
{
    std::vector<unsigned> copies;
    std::size_t total = 0;
    for (unsigned k : selected) {
        unsigned n = 0;
        if (k < source.balls.size()) {
            const auto& b = source.balls[k];
            const float h = std::min(level - b.center.y - 2 * b.radius, 1.5f);
            if (h > 0 && b.radius > 0)
                n = unsigned(h / b.radius);
        }
        copies.push_back(n);
        total += n;
    }
    target.balls.reserve(target.balls.size() + total);
    target.ballSource.reserve(target.ballSource.size() + total);
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (copies[i] == 0)
            continue;
        const auto& b = source.balls[selected[i]];
        const std::uint32_t src = selected[i] < source.ballSource.size() ? source.ballSource[selected[i]] : 0;
        for (unsigned c = 1; c <= copies[i]; ++c) {
            auto copy = b;
            copy.center.y += b.radius * float(c);
            target.balls.push_back(copy);
            target.ballSource.push_back(src);
        }
    }
}

void stackBallsAboveSelection(const ballMesh& source, const std::vector<unsigned>& selected, float level,
                              ballMesh& target)
{
    ballMesh work;
    work.balls = source.balls;
    work.ballSource = source.ballSource;
    target.balls.clear();
    target.ballSource.clear();
    target.spatial.clear();
    appendStackedBalls(work, level, selected, target);
    target.initSpatial(30);
}

} // namespace NUX::ORTHOENGINE
