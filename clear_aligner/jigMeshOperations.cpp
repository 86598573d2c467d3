#include "clear_aligner/jigMeshOperations.h"

#include "cadengine/retriangulation.h"
#include "cadengine/smoothVertexNormalsFunctor.h"
#include "clear_aligner/pointOps.h"
#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <atomic>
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

// The faces as the adjacency is built from them: counts, corners, deletion.
std::uint64_t facePrint(const editMesh& m)
{
    // Four chains, face f in chain f % 4, so that the multiplications of
    // neighbouring faces overlap; they are mixed into one at the end.
    std::uint64_t h[4] = {0x9E3779B97F4A7C15ULL ^ (std::uint64_t(m.vn()) << 32 | m.fn()), 1, 2, 3};
    auto mix = [](std::uint64_t& c, std::uint64_t x) {
        c ^= x + 0x9E3779B97F4A7C15ULL + (c << 6) + (c >> 2);
        c *= 0xFF51AFD7ED558CCDULL;
    };
    for (ulong32 f = 0; f < m.fn(); ++f) {
        std::uint64_t& c = h[f & 3];
        if (m.isFaceDeleted(f)) {
            mix(c, ~std::uint64_t(f));
            continue;
        }
        const ulong32 n = m.F2VNUM(f);
        mix(c, n);
        for (ulong32 k = 0; k < n; ++k)
            mix(c, m.F2V(f, k));
    }
    for (int k = 1; k < 4; ++k)
        mix(h[0], h[k]);
    return h[0];
}

// Edges, vertex-edge lists and edge-face records from the faces. The
// shaping steps rebuild them on entry, most often after a step that only
// moved vertices or that built them itself: a rebuild from the same faces
// gives the same adjacency, so it is skipped (keyed by the mesh and its
// faces' print, per thread as jobs run side by side).
namespace {

struct builtEdges {
    const editMesh* mesh = nullptr;
    std::uint64_t print = 0;
};
thread_local builtEdges lastBuilt;

} // namespace

void edgesBuiltFromFaces(const editMesh& m)
{
    lastBuilt = {&m, facePrint(m)};
}

void rebuildEdgeTables(editMesh& m)
{
    const std::uint64_t print = facePrint(m);
    if (!m.getNeedUpdateEVEF() && lastBuilt.mesh == &m && lastBuilt.print == print)
        return;
    m.computeEdges(false);
    m.computeVE(true);
    lastBuilt = {&m, print};
}

void runInSlices(std::size_t n, unsigned threads, const std::function<void(std::size_t, std::size_t)>& work)
{
    // Below some thousands of items a slice is shorter than starting a thread.
    threads = std::clamp(std::min(threads, std::thread::hardware_concurrency()), 1u, 16u);
    if (threads < 2 || n < 8192) {
        work(0, n);
        return;
    }
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back([&, t] { work(n * t / threads, n * (t + 1) / threads); });
    work(0, n / threads);
    for (auto& t : pool)
        t.join();
}

void smoothVertexNormalsInParallel(editMeshNode& node, unsigned passes, unsigned threads)
{
    editMesh& m = *node.getEditMesh();
    const ulong32 n = m.vn();
    if (passes == 0 || n == 0)
        return;
    m.computeVE(true);
    // Below some thousands of vertices a pass is shorter than a meeting of
    // the threads.
    threads = std::clamp(std::min(threads, std::thread::hardware_concurrency()), 1u, 16u);
    if (n < 8192)
        threads = 1;
    // Each thread takes a slab of equal vertex count across the longest side
    // of the box; within a slab the vertices follow their cells along a
    // space-filling curve, so that a vertex's neighbours lie near it in
    // memory. Each vertex still sums its neighbours in its own edge order.
    std::vector<ulong32> order(n), slot(n);
    ulong32 active = 0;
    {
        const MESH::meshBox box = m.computeBoundingBox();
        const point3f size = box.max - box.min;
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
        const float cell = std::max({size.x, size.y, size.z, 1e-3f}) / 1024.0f;
        auto spread = [](std::uint64_t a) {
            a &= 0x3FF;
            a = (a | (a << 16)) & 0x30000FF;
            a = (a | (a << 8)) & 0x300F00F;
            a = (a | (a << 4)) & 0x30C30C3;
            a = (a | (a << 2)) & 0x9249249;
            return a;
        };
        auto cellOf = [&](float x, float lo) {
            const float c = (x - lo) / cell;
            return c >= 0.0f ? std::uint64_t(std::min(c, 1023.0f)) : 0; // NaN to 0
        };
        auto along = [&](ulong32 v) {
            const point3f& p = m.vPos(v);
            return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
        };
        // Vertices without neighbours (deleted slots among them) keep their
        // normals: they go last and are left out of the passes.
        auto hasNeighbours = [&](ulong32 v) {
            if (m.isVertDeleted(v))
                return false;
            for (ulong32 k = 0; k < m.V2ENUM(v); ++k)
                if (m.V2E(v, k) < m.en() && !m.isEdgeDeleted(m.V2E(v, k)))
                    return true;
            return false;
        };
        std::vector<std::pair<float, ulong32>> byAxis;
        byAxis.reserve(n);
        for (ulong32 v = 0; v < n; ++v)
            if (hasNeighbours(v))
                byAxis.emplace_back(std::isfinite(along(v)) ? along(v) : 0.0f, v);
        active = ulong32(byAxis.size());
        std::sort(byAxis.begin(), byAxis.end());
        std::vector<std::uint64_t> key(n, ~std::uint64_t(0));
        for (std::size_t r = 0; r < byAxis.size(); ++r) {
            const ulong32 v = byAxis[r].second;
            const point3f& p = m.vPos(v);
            const std::uint64_t slab = r * threads / byAxis.size();
            key[v] = slab << 32 | spread(cellOf(p.x, box.min.x)) | spread(cellOf(p.y, box.min.y)) << 1 |
                     spread(cellOf(p.z, box.min.z)) << 2;
        }
        for (ulong32 v = 0; v < n; ++v)
            order[v] = v;
        std::sort(order.begin(), order.end(), [&](ulong32 a, ulong32 b) {
            return key[a] != key[b] ? key[a] < key[b] : a < b;
        });
        for (ulong32 i = 0; i < n; ++i)
            slot[order[i]] = i;
    }
    std::vector<ulong32> offset(n + 1, 0), neighbours;
    neighbours.reserve(m.getVE().size());
    for (ulong32 i = 0; i < n; ++i) {
        const ulong32 v = order[i];
        offset[i] = ulong32(neighbours.size());
        if (!m.isVertDeleted(v))
            for (ulong32 k = 0; k < m.V2ENUM(v); ++k) {
                const ulong32 e = m.V2E(v, k);
                if (e < m.en() && !m.isEdgeDeleted(e))
                    neighbours.push_back(slot[m.getOppositeVertexFromEdge(v, e)]);
            }
    }
    offset[n] = ulong32(neighbours.size());
    // Four floats per normal: a sum is one vector add per neighbour, each
    // lane summed in neighbour order as the one-thread functor sums.
    typedef float normal4 __attribute__((vector_size(16)));
    std::vector<normal4> a(n), b(n);
    for (ulong32 i = 0; i < n; ++i)
        a[i] = normal4{m.vNor(order[i]).x, m.vNor(order[i]).y, m.vNor(order[i]).z, 0.0f};
    b = a;
    std::vector<normal4>*from = &a, *to = &b;
    if (threads < 2) {
        for (unsigned p = 0; p < passes; ++p) {
            const normal4* src = from->data();
            normal4* dst = to->data();
            for (ulong32 v = 0; v < active; ++v) {
                const ulong32 count = offset[v + 1] - offset[v];
                if (count == 0) {
                    dst[v] = src[v];
                    continue;
                }
                normal4 sum = {0, 0, 0, 0};
                for (ulong32 k = offset[v]; k < offset[v + 1]; ++k)
                    sum += src[neighbours[k]];
                dst[v] = sum * (1.0f / float(count));
            }
            std::swap(from, to);
        }
    } else {
        // The threads meet only after every `block` passes: each works the
        // passes of a block on its own copy of its slab and of the `block`
        // rings round it, one ring fewer after each pass (what the next pass
        // of its slab still needs), and then writes its slab's normals.
        // They wait spinning, as a block lasts some milliseconds (yielding
        // after a while, on a busy machine).
        constexpr unsigned block = 16;
        std::atomic<unsigned> arrived{0}, generation{0};
        auto meet = [&] {
            const unsigned g = generation.load(std::memory_order_acquire);
            if (arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == threads) {
                arrived.store(0, std::memory_order_relaxed);
                std::swap(from, to);
                generation.store(g + 1, std::memory_order_release);
                return;
            }
            for (unsigned spin = 0; generation.load(std::memory_order_acquire) == g; ++spin)
                if (spin > 2000)
                    std::this_thread::yield();
        };
        auto work = [&](unsigned t) {
            const ulong32 lo = ulong32(std::uint64_t(active) * t / threads),
                          hi = ulong32(std::uint64_t(active) * (t + 1) / threads);
            // The slab, then the rings round it, ring by ring; within[d] is
            // how many of them lie within d rings.
            std::vector<ulong32> local, localOf(n, editMesh::invalid);
            for (ulong32 v = lo; v < hi; ++v)
                localOf[v] = ulong32(local.size()), local.push_back(v);
            std::vector<ulong32> within{ulong32(local.size())};
            for (unsigned d = 1; d <= block; ++d) {
                const ulong32 from0 = d == 1 ? 0 : within[d - 2], to0 = within[d - 1];
                for (ulong32 i = from0; i < to0; ++i)
                    for (ulong32 k = offset[local[i]]; k < offset[local[i] + 1]; ++k)
                        if (localOf[neighbours[k]] == editMesh::invalid)
                            localOf[neighbours[k]] = ulong32(local.size()), local.push_back(neighbours[k]);
                within.push_back(ulong32(local.size()));
            }
            // Neighbours in local numbers, for all but the outermost ring.
            std::vector<ulong32> localFirst(within[block - 1] + 1, 0), localAround;
            for (ulong32 i = 0; i < within[block - 1]; ++i) {
                for (ulong32 k = offset[local[i]]; k < offset[local[i] + 1]; ++k)
                    localAround.push_back(localOf[neighbours[k]]);
                localFirst[i + 1] = ulong32(localAround.size());
            }
            std::vector<normal4> x(local.size()), y(local.size());
            for (unsigned p = 0; p < passes; p += block) {
                const unsigned steps = std::min(block, passes - p);
                const normal4* src = from->data();
                for (ulong32 i = 0; i < within[steps]; ++i)
                    x[i] = src[local[i]];
                for (unsigned s = 1; s <= steps; ++s) {
                    for (ulong32 i = 0; i < within[steps - s]; ++i) {
                        const ulong32 count = localFirst[i + 1] - localFirst[i];
                        if (count == 0) {
                            y[i] = x[i];
                            continue;
                        }
                        normal4 sum = {0, 0, 0, 0};
                        for (ulong32 k = localFirst[i]; k < localFirst[i + 1]; ++k)
                            sum += x[localAround[k]];
                        y[i] = sum * (1.0f / float(count));
                    }
                    x.swap(y);
                }
                normal4* dst = to->data();
                for (ulong32 i = 0; i < within[0]; ++i)
                    dst[local[i]] = x[i];
                meet();
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back(work, t);
        work(0);
        for (auto& t : pool)
            t.join();
    }
    for (ulong32 i = 0; i < n; ++i)
        m.vNor(order[i]) = point3f((*from)[i][0], (*from)[i][1], (*from)[i][2]);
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
    // The vertex-edge lists are read where they are current; a stale mesh
    // is copied to build them.
    const editMesh& given = *node.getEditMesh();
    editMesh rebuilt;
    if (given.getNeedUpdateEVEF()) {
        rebuilt = given;
        rebuilt.computeVE(true);
    }
    const editMesh& m = given.getNeedUpdateEVEF() ? rebuilt : given;
    targets.assign(m.vn(), MATH::point3<float>(0, 0, 0));
    runInSlices(m.vn(), 4, [&](std::size_t lo, std::size_t hi) {
        for (ulong32 v = ulong32(lo); v < ulong32(hi); ++v) {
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
    });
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
        edgesBuiltFromFaces(m);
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
    rebuildEdgeTables(m);
    m.computeNormals(true);
    smoothVertexNormalsInParallel(node, 30);
    const float r = step / 5;
    // Each vertex is tested and pushed on its own (the balls are only
    // read), so the vertices are split among four threads; the candidates
    // keep vertex order.
    std::vector<std::vector<ulong32>> found(4);
    std::vector<std::thread> pool;
    const ulong32 n = m.vn();
    const unsigned slices = n < 8192 ? 1u : 4u;
    auto search = [&](unsigned t) {
        const ulong32 lo = ulong32(std::uint64_t(n) * t / slices), hi = ulong32(std::uint64_t(n) * (t + 1) / slices);
        for (ulong32 v = lo; v < hi; ++v) {
            if (m.isVertDeleted(v) || m.V2ENUM(v) == 0)
                continue;
            bool border = false;
            for (ulong32 k = 0; k < m.V2ENUM(v) && !border; ++k)
                border = m.E2FNUM(m.V2E(v, k)) == 1;
            if (border || blocked(blockerBalls, m.vPos(v), r))
                continue;
            point3f hit;
            if (upwardHit(targetBalls, m.vPos(v), hit))
                found[t].push_back(v);
        }
    };
    for (unsigned t = 1; t < slices; ++t)
        pool.emplace_back(search, t);
    search(0);
    for (auto& t : pool)
        t.join();
    std::vector<ulong32> candidates;
    for (const auto& f : found)
        candidates.insert(candidates.end(), f.begin(), f.end());
    runInSlices(candidates.size(), 4, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t c = lo; c < hi; ++c) {
            const ulong32 v = candidates[c];
            point3f& nv = m.vNor(v);
            if (nv.y < 0)
                nv.y = 0, nv = normalised(nv);
            const point3f d = scaled(nv, scale);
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
    });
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
