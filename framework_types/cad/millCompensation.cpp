#include "framework_types/cad/millCompensation.h"

#include "framework_types/cad/triangleGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <atomic>
#include <memory>
#include <thread>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace NUX::CADENGINE {

namespace {

using GRID::toVec;
using GRID::triangleGrid;
using GRID::vec;

double squaredDistanceToSegment(const vec& p, const vec& a, const vec& b)
{
    const vec ab = b - a;
    const double len2 = ab.dot(ab);
    const double t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
    const vec d = p - (a + ab * t);
    return d.dot(d);
}

long long packCell(long long x, long long y, long long z)
{
    return ((x & 0x1FFFFF) << 42) | ((y & 0x1FFFFF) << 21) | (z & 0x1FFFFF);
}

// Points hashed into cubes of the given size, with the question whether one
// lies nearer than the cube size to a segment.
class pointGrid {
public:
    explicit pointGrid(double cell) : cell_(cell) {}
    void add(const vec& p)
    {
        cells_[packCell(coord(p.x), coord(p.y), coord(p.z))].push_back(p);
        lo_ = {std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)};
        hi_ = {std::max(hi_.x, p.x), std::max(hi_.y, p.y), std::max(hi_.z, p.z)};
    }
    bool empty() const { return cells_.empty(); }
    bool nearSegment(const vec& a, const vec& b) const
    {
        const vec lo{std::min(a.x, b.x) - cell_, std::min(a.y, b.y) - cell_, std::min(a.z, b.z) - cell_};
        const vec hi{std::max(a.x, b.x) + cell_, std::max(a.y, b.y) + cell_, std::max(a.z, b.z) + cell_};
        if (hi.x < lo_.x || hi.y < lo_.y || hi.z < lo_.z || lo.x > hi_.x || lo.y > hi_.y || lo.z > hi_.z)
            return false;
        const double reach2 = cell_ * cell_;
        for (long long x = coord(lo.x); x <= coord(hi.x); ++x)
            for (long long y = coord(lo.y); y <= coord(hi.y); ++y)
                for (long long z = coord(lo.z); z <= coord(hi.z); ++z) {
                    const auto it = cells_.find(packCell(x, y, z));
                    if (it == cells_.end())
                        continue;
                    for (const vec& p : it->second)
                        if (squaredDistanceToSegment(p, a, b) < reach2)
                            return true;
                }
        return false;
    }

private:
    long long coord(double a) const { return static_cast<long long>(std::floor(a / cell_)); }
    double cell_;
    std::unordered_map<long long, std::vector<vec>> cells_;
    vec lo_{1e300, 1e300, 1e300}, hi_{-1e300, -1e300, -1e300};
};

// Points hashed into cubes of the given size, visited round a place.
class pointIndex {
public:
    pointIndex(const std::vector<vec>& points, double cell) : cell_(cell)
    {
        for (const vec& p : points)
            cells_[packCell(coord(p.x), coord(p.y), coord(p.z))].push_back(p);
    }
    // Every point within a cube size of p (and some farther).
    template <typename F>
    void around(const vec& p, F&& f) const
    {
        const long long cx = coord(p.x), cy = coord(p.y), cz = coord(p.z);
        for (long long x = cx - 1; x <= cx + 1; ++x)
            for (long long y = cy - 1; y <= cy + 1; ++y)
                for (long long z = cz - 1; z <= cz + 1; ++z)
                    if (auto it = cells_.find(packCell(x, y, z)); it != cells_.end())
                        for (const vec& q : it->second)
                            f(q);
    }

private:
    long long coord(double a) const { return static_cast<long long>(std::floor(a / cell_)); }
    double cell_;
    std::unordered_map<long long, std::vector<vec>> cells_;
};

} // namespace

bool millCompensation::compensate(const MESH::EDITING::editMeshNode& mesh, float toolSize,
                                  std::vector<MATH::point3<float>>& positions, std::vector<std::uint8_t>& flags) const
{
    positions.clear();
    flags.clear();
    if (!(toolSize > 0.0f) || !std::isfinite(toolSize) || mesh.getEditMesh()->liveFn() == 0)
        return false;
    const MESH::editMesh& in = *mesh.getEditMesh();
    const ulong32 vn = in.vn();
    const double r = 0.5 * double(toolSize);
    // A ball cutting the die by less than this touches it; moves below eps
    // are none.
    const double tolerance = 0.025 * r, eps = 1e-4 * r;
    flags.assign(vn, 0);

    std::vector<vec> position(vn), normal(vn);
    for (ulong32 v = 0; v < vn; ++v)
        position[v] = toVec(in.vPos(v));
    std::vector<std::array<ulong32, 3>> tris; // the live faces, fanned
    std::vector<std::vector<ulong32>> around(vn); // vertex -> its triangles
    std::unordered_map<std::uint64_t, int> edgeUses;
    auto key = [](ulong32 a, ulong32 b) { return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a; };
    for (ulong32 f = 0; f < in.fn(); ++f) {
        if (in.isFaceDeleted(f) || in.F2VNUM(f) < 3)
            continue;
        const ulong32 k = in.F2VNUM(f);
        for (ulong32 i = 0; i < k; ++i)
            ++edgeUses[key(in.F2V(f, i), in.F2V(f, (i + 1) % k))];
        for (ulong32 i = 1; i + 1 < k; ++i) {
            const std::array<ulong32, 3> t{in.F2V(f, 0), in.F2V(f, i), in.F2V(f, i + 1)};
            for (ulong32 c : t)
                around[c].push_back(ulong32(tris.size()));
            tris.push_back(t);
        }
    }
    // The open border: where the die is cut off, the side of the tool is
    // not known, so no ball reaching the border moves anything.
    std::vector<std::array<vec, 3>> border;
    for (const auto& [k, uses] : edgeUses)
        if (uses == 1) {
            const vec a = position[k >> 32], b = position[k & 0xFFFFFFFFu];
            border.push_back({a, b, (a + b) * 0.5});
        }
    std::unique_ptr<triangleGrid> borderGrid;
    if (!border.empty())
        borderGrid = std::make_unique<triangleGrid>(std::move(border), r);

    {
        MESH::EDITING::editMeshNode copy;
        const MESH::editMesh* withNormals = &in;
        if (!mesh.hasVN()) {
            copy = mesh;
            copy.computeVertexFaceNormalizedNormals(true);
            withNormals = copy.getEditMesh();
        }
        for (ulong32 v = 0; v < vn; ++v) {
            const vec n = toVec(withNormals->vNor(v));
            const double len = n.norm();
            if (!in.isVertDeleted(v) && !around[v].empty() && len > 1e-12)
                normal[v] = n * (1.0 / len);
        }
    }
    auto faceNormal = [&](ulong32 t) {
        const vec n = (position[tris[t][1]] - position[tris[t][0]]).cross(position[tris[t][2]] - position[tris[t][0]]);
        const double len = n.norm();
        return len > 0 ? n * (1.0 / len) : vec{};
    };

    // The compensated die is the die with the tool balls added that touch
    // it where no ball inside it can: a milled cavity of that shape holds
    // the tool everywhere and clears the die. Each vertex the ball cannot
    // touch from inside gets the touching ball that cuts the die least (the
    // smallest widening that lets the tool reach it); each vertex inside
    // such balls moves out onto their spheres. Further passes over the
    // moved surface take what the discrete surface between the moved
    // vertices left.
    const std::vector<vec> first = normal;
    std::vector<double> moved(vn, 0.0);
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<std::array<vec, 3>> surface(tris.size());
        for (std::size_t t = 0; t < tris.size(); ++t)
            surface[t] = {position[tris[t][0]], position[tris[t][1]], position[tris[t][2]]};
        triangleGrid die(std::move(surface), 0.5 * r);

        // The ball of each vertex, on several threads (each vertex only
        // writes its own entry).
        std::vector<vec> ballOf(vn);
        std::vector<std::uint8_t> hasBall(vn, 0);
        auto findBall = [&](ulong32 v, triangleGrid::scratch& work, triangleGrid::scratch& borderWork) {
            // The clearance of a ball centred at c from the die, negative
            // when the centre lies in front of the die (the ball outside).
            auto clearance = [&](const vec& c, double enough) { return die.signedClearance(c, r, enough, work); };
            const vec n = normal[v];
            // After the first pass only the moved vertices get balls: a ball
            // of a vertex that stayed is cut by another part's widening.
            if (n.dot(n) < 0.5 || (pass > 0 && !flags[v]))
                return;
            const vec& p = position[v];
            if (!around[v].empty())
                work.hint = around[v].front();
            double best = clearance(p - n * r, 0.0);
            if (best >= r - tolerance)
                return;
            vec bestDir = n;
            auto attempt = [&](const vec& d) {
                const double c = clearance(p - d * r, best);
                if (c > best)
                    best = c, bestDir = d;
            };
            for (ulong32 t : around[v]) {
                const vec fn = faceNormal(t);
                if (fn.dot(fn) > 0.5)
                    attempt(fn);
            }
            // Cones of directions round the normal, up to 46 degrees.
            auto cone = [&](const vec& axis, double step, int rings, int count) {
                const vec u0 = axis.cross(std::fabs(axis.x) < 0.9 ? vec{1, 0, 0} : vec{0, 1, 0});
                const vec u = u0 * (1.0 / u0.norm()), w = axis.cross(u);
                for (int ring = 1; ring <= rings; ++ring)
                    for (int k = 0; k < count; ++k) {
                        const double tilt = step * ring, phi = 6.283185307179586 * k / count;
                        attempt(axis * std::cos(tilt) + (u * std::cos(phi) + w * std::sin(phi)) * std::sin(tilt));
                    }
            };
            cone(n, 0.2, 4, 12);
            // Then downhill from the best one, in ever finer steps.
            int climbs = 0;
            for (double step = 0.1; step > 0.01 && best < r - tolerance && climbs < 16; ++climbs) {
                const double was = best;
                cone(vec(bestDir), step, 1, 8);
                if (best <= was)
                    step *= 0.5;
            }
            // A ball whose centre lies outside the die fits nowhere. After
            // the first pass only what the surface between the moved
            // vertices left is taken up: a deep cut then comes from moved
            // parts meeting, which no ball mends.
            if (best >= r - tolerance || best <= 0 || (pass > 0 && best < 0.75 * r))
                return;
            const vec centre = p - bestDir * r;
            if (borderGrid && borderGrid->nearer(centre, 1.05 * r, borderWork))
                return;
            ballOf[v] = centre;
            hasBall[v] = 1;
        };
        {
            constexpr ulong32 block = 256;
            std::atomic<ulong32> nextBlock{0};
            auto worker = [&] {
                triangleGrid::scratch work, borderWork;
                for (ulong32 b = nextBlock++; std::uint64_t(b) * block < vn; b = nextBlock++)
                    for (ulong32 v = b * block; v < std::min(vn, (b + 1) * block); ++v)
                        findBall(v, work, borderWork);
            };
            const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u,
                                                          std::max<ulong32>(1u, vn / (4 * block)));
            std::vector<std::thread> pool;
            for (unsigned t = 1; t < std::min(threads, 8u); ++t)
                pool.emplace_back(worker);
            worker();
            for (std::thread& t : pool)
                t.join();
        }
        std::vector<vec> balls;
        for (ulong32 v = 0; v < vn; ++v)
            if (hasBall[v])
                balls.push_back(ballOf[v]);
        if (balls.empty())
            break;

        pointIndex index(balls, 2 * r);
        bool any = false;
        std::vector<vec> next = position;
        for (ulong32 q = 0; q < vn; ++q) {
            const vec n = normal[q];
            if (n.dot(n) < 0.5)
                continue;
            // Out of the balls it lies in, each time onto the sphere of the
            // one it is deepest in, from the ball's centre: the nearest
            // point of the sphere, which spreads a flat patch evenly over
            // the ball's cap. Only balls whose centre lies behind the vertex
            // count: a ball in front of it, or off to its side, belongs to
            // a part of the die facing it across a gap or round a fold, and
            // moving the vertex would close the gap or tangle the fold.
            vec at = position[q];
            for (int step = 0; step < 8; ++step) {
                double deepest = 2 * eps;
                vec ball{};
                index.around(at, [&](const vec& c) {
                    const vec d = at - c;
                    const double depth = r - d.norm();
                    if (depth > deepest && d.dot(n) > 0.3 * d.norm())
                        deepest = depth, ball = c;
                });
                if (deepest <= 2 * eps)
                    break;
                const vec d = at - ball;
                at = ball + d * (r / d.norm());
            }
            double s = (at - position[q]).norm();
            // Never farther than the tool's diameter from where it was.
            if (s > 2 * r - moved[q])
                at = position[q] + (at - position[q]) * ((2 * r - moved[q]) / s), s = 2 * r - moved[q];
            if (s > eps) {
                next[q] = at;
                moved[q] += s;
                flags[q] = 1;
                any = true;
            }
        }
        if (!any)
            break;
        position = std::move(next);
        // The moved surface's normals, area-weighted.
        std::vector<vec> sum(vn);
        for (std::size_t t = 0; t < tris.size(); ++t) {
            const vec fn = (position[tris[t][1]] - position[tris[t][0]]).cross(position[tris[t][2]] - position[tris[t][0]]);
            for (ulong32 c : tris[t])
                sum[c] = sum[c] + fn;
        }
        for (ulong32 v = 0; v < vn; ++v) {
            const double len = sum[v].norm();
            if (normal[v].dot(normal[v]) > 0.5 && len > 1e-12)
                normal[v] = sum[v] * (1.0 / len);
        }
    }
    // Outward only: what a later pass's normal or a ball's centre turned
    // inward against the vertex's own normal is dropped.
    for (ulong32 v = 0; v < vn; ++v)
        if (flags[v]) {
            vec d = position[v] - toVec(in.vPos(v));
            const double inward = d.dot(first[v]);
            if (inward < 0)
                d = d - first[v] * inward;
            position[v] = toVec(in.vPos(v)) + d;
            flags[v] = d.norm() > eps;
        }
    positions.resize(vn);
    for (ulong32 v = 0; v < vn; ++v)
        positions[v] = flags[v] ? MATH::point3<float>(float(position[v].x), float(position[v].y), float(position[v].z))
                                : in.vPos(v);
    return true;
}

ulong32 millCompensation::refine(MESH::EDITING::editMeshNode& node, float toolSize,
                                 const std::vector<std::uint8_t>& keptFaces) const
{
    MESH::editMesh& m = *node.getEditMesh();
    if (!(toolSize > 0.0f) || !std::isfinite(toolSize) || m.liveFn() == 0)
        return 0;
    const double r = 0.5 * double(toolSize);
    // A ball cutting the surface by less than this counts as touching, and
    // edges up to this length are short enough to carry the rounding.
    const double tolerance = 0.05 * r, longest = r / 4.0;
    const ulong32 firstNew = m.vn(), faceCount = m.fn();
    // Far more new vertices than a tool's rounding of the whole die needs
    // means a degenerate input: the refinement stops there.
    const std::size_t budget = std::max<std::size_t>(200000, 8 * std::size_t(firstNew));

    std::vector<vec> position(firstNew), normal(firstNew);
    {
        MESH::EDITING::editMeshNode copy;
        const MESH::editMesh* withNormals = &m;
        if (!node.hasVN()) {
            copy = node;
            copy.computeVertexFaceNormalizedNormals(true);
            withNormals = copy.getEditMesh();
        }
        for (ulong32 v = 0; v < firstNew; ++v) {
            position[v] = toVec(m.vPos(v));
            const vec n = toVec(withNormals->vNor(v));
            const double len = n.norm();
            if (!m.isVertDeleted(v) && len > 1e-12)
                normal[v] = n * (1.0 / len);
        }
    }
    // The working triangles: slot f for face f (polygons and deleted faces
    // take no part in splits), new ones after them with the face they came
    // from.
    std::vector<std::array<ulong32, 3>> tri(faceCount);
    std::vector<std::uint8_t> splittable(faceCount, 0);
    std::vector<ulong32> origin(faceCount);
    std::vector<std::array<vec, 3>> surface;
    for (ulong32 f = 0; f < faceCount; ++f) {
        origin[f] = f;
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3)
            continue;
        for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
            surface.push_back({position[m.F2V(f, 0)], position[m.F2V(f, k)], position[m.F2V(f, k + 1)]});
        tri[f] = {m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)};
        splittable[f] = m.F2VNUM(f) == 3 && tri[f][0] != tri[f][1] && tri[f][1] != tri[f][2] &&
                        tri[f][2] != tri[f][0] && !(f < keptFaces.size() && keptFaces[f] != 0);
    }
    triangleGrid die(std::move(surface), r);
    // The ball cannot touch v when, along its normal and along the cones of
    // directions round it (where the normals of a coarse fan disagree, the
    // ball that fits may lean), it cuts the die deeper than the tolerance.
    auto sticksOut = [&](ulong32 v) {
        const vec n = normal[v];
        if (n.dot(n) < 0.5)
            return false;
        const vec& p = position[v];
        if (!die.anyNearer(p - n * r, r - tolerance))
            return false;
        const vec u0 = n.cross(std::fabs(n.x) < 0.9 ? vec{1, 0, 0} : vec{0, 1, 0});
        const vec u = u0 * (1.0 / u0.norm()), w = n.cross(u);
        for (int ring = 1; ring <= 4; ++ring) {
            const double tilt = 0.2 * ring;
            for (int k = 0; k < 12; ++k) {
                const double phi = k * 0.5235987755982988;
                const vec d = n * std::cos(tilt) + (u * std::cos(phi) + w * std::sin(phi)) * std::sin(tilt);
                if (!die.anyNearer(p - d * r, r - tolerance))
                    return false;
            }
        }
        return true;
    };

    // Edges of the splittable triangles and the (at most two) triangles on
    // each; a third marks the edge as not splittable.
    struct onEdge {
        ulong32 t[2] = {0, 0};
        int count = 0;
    };
    constexpr int shared = 1000; // more than two faces seen: never split
    auto key = [](ulong32 a, ulong32 b) { return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a; };
    std::unordered_map<std::uint64_t, onEdge> edges;
    auto link = [&](ulong32 t) {
        for (int k = 0; k < 3; ++k) {
            onEdge& e = edges[key(tri[t][k], tri[t][(k + 1) % 3])];
            if (e.count < 2)
                e.t[e.count++] = t;
            else
                e.count = shared;
        }
    };
    auto unlink = [&](ulong32 t) {
        for (int k = 0; k < 3; ++k) {
            const auto it = edges.find(key(tri[t][k], tri[t][(k + 1) % 3]));
            if (it == edges.end())
                continue;
            onEdge& e = it->second;
            if (e.count == shared)
                continue;
            if (e.count == 2 && e.t[0] == t)
                e.t[0] = e.t[1];
            if (--e.count <= 0)
                edges.erase(it);
        }
    };
    for (ulong32 f = 0; f < faceCount; ++f)
        if (splittable[f])
            link(f);
    // The edges of faces that take no part may not be split either.
    for (ulong32 f = 0; f < faceCount; ++f)
        if (!splittable[f] && !m.isFaceDeleted(f))
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
                const auto it = edges.find(key(m.F2V(f, k), m.F2V(f, (k + 1) % m.F2VNUM(f))));
                if (it != edges.end())
                    it->second.count = shared;
            }

    // Balls sticking out: all edges they reach get split, longest first,
    // until none is longer than `longest`; the split points' own balls may
    // stick out farther along a ridge, so their reach is added and the
    // splitting goes on from there.
    pointGrid reach(r);
    for (ulong32 v = 0; v < firstNew; ++v)
        if (sticksOut(v))
            reach.add(position[v] - normal[v] * r);
    std::vector<std::pair<ulong32, ulong32>> parents; // of the new vertices
    using candidate = std::tuple<double, ulong32, ulong32>;
    std::priority_queue<candidate> queue;
    auto offer = [&](ulong32 a, ulong32 b, const pointGrid& near) {
        const double len = (position[a] - position[b]).norm();
        if (len > longest && near.nearSegment(position[a], position[b]))
            queue.push({len, a, b});
    };
    for (const auto& [k, e] : edges)
        if (e.count != shared)
            offer(ulong32(k >> 32), ulong32(k & 0xFFFFFFFFu), reach);
    std::size_t checked = firstNew;
    // Edges that cannot be split because a longer edge of theirs cannot.
    std::unordered_set<std::uint64_t> stuck;
    // A guard against a queue that never drains.
    std::size_t pops = 0;
    const std::size_t popLimit = 64 * (budget + edges.size());
    while (!queue.empty() && position.size() - firstNew < budget && pops <= popLimit) {
        while (!queue.empty() && position.size() - firstNew < budget) {
            const auto [len, a, b] = queue.top();
            queue.pop();
            if (++pops > popLimit)
                break;
            const auto it = edges.find(key(a, b));
            if (it == edges.end() || it->second.count == shared ||
                (it->second.count == 2 && it->second.t[0] == it->second.t[1]))
                continue;
            const onEdge e = it->second;
            // A triangle is only split across its longest edge (so that no
            // slivers pile up): a longer edge of a triangle on this one goes
            // first, and an edge that may not be split keeps the triangle.
            bool blocked = false, deferred = false;
            for (int i = 0; i < e.count; ++i) {
                const auto& c = tri[e.t[i]];
                for (int k = 0; k < 3; ++k) {
                    const ulong32 p = c[k], q = c[(k + 1) % 3];
                    const double other = (position[p] - position[q]).norm();
                    if (other <= len * (1 + 1e-9))
                        continue;
                    const auto o = edges.find(key(p, q));
                    if (o == edges.end() || o->second.count == shared || stuck.count(key(p, q)))
                        blocked = true;
                    else
                        queue.push({other, p, q}), deferred = true;
                }
            }
            if (blocked) {
                stuck.insert(key(a, b));
                continue;
            }
            if (deferred) {
                queue.push({len, a, b});
                continue;
            }
            const ulong32 mid = ulong32(position.size());
            position.push_back((position[a] + position[b]) * 0.5);
            vec n{};
            for (int i = 0; i < e.count; ++i) {
                const ulong32 t = e.t[i];
                const vec fn = (position[tri[t][1]] - position[tri[t][0]]).cross(position[tri[t][2]] - position[tri[t][0]]);
                const double fl = fn.norm();
                if (fl > 0)
                    n = n + fn * (1.0 / fl);
            }
            const double nl = n.norm();
            normal.push_back(nl > 1e-12 ? n * (1.0 / nl) : vec{});
            parents.push_back({a, b});
            std::vector<ulong32> touched;
            for (int i = 0; i < e.count; ++i) {
                const ulong32 t = e.t[i];
                // (x, y, o) with x -> y the edge in t's order becomes
                // (x, mid, o) in its slot and (mid, y, o) appended.
                int k = 0;
                while (!((tri[t][k] == a && tri[t][(k + 1) % 3] == b) || (tri[t][k] == b && tri[t][(k + 1) % 3] == a)))
                    ++k;
                const ulong32 x = tri[t][k], y = tri[t][(k + 1) % 3], o = tri[t][(k + 2) % 3];
                unlink(t);
                tri[t] = {x, mid, o};
                tri.push_back({mid, y, o});
                origin.push_back(origin[t]);
                splittable.push_back(1);
                link(t);
                link(ulong32(tri.size() - 1));
                touched.push_back(o);
            }
            for (ulong32 q : {a, b})
                offer(q, mid, reach);
            for (ulong32 q : touched)
                offer(q, mid, reach);
        }
        // The new vertices' balls.
        pointGrid more(r);
        for (; checked < position.size(); ++checked)
            if (sticksOut(ulong32(checked))) {
                more.add(position[checked] - normal[checked] * r);
                reach.add(position[checked] - normal[checked] * r);
            }
        if (more.empty())
            break;
        for (const auto& [k, e] : edges)
            if (e.count != shared)
                offer(ulong32(k >> 32), ulong32(k & 0xFFFFFFFFu), more);
    }
    const ulong32 added = ulong32(position.size() - firstNew);
    if (added == 0)
        return 0;

    // Into the mesh: new vertices with the mean of their edge's colours and
    // channels, faces in their slots, new faces with their origin's flags.
    for (ulong32 i = 0; i < added; ++i) {
        const vec& p = position[firstNew + i];
        const ulong32 v = m.addVertex({float(p.x), float(p.y), float(p.z)});
        const vec& n = normal[v];
        m.vNor(v) = {float(n.x), float(n.y), float(n.z)};
        const auto [a, b] = parents[i];
        for (ulong32 l = 0; l < 2; ++l) {
            const auto ca = m.vCol(a, l), cb = m.vCol(b, l);
            m.vCol(v, l) = {std::uint8_t((ca.r + cb.r) / 2), std::uint8_t((ca.g + cb.g) / 2),
                            std::uint8_t((ca.b + cb.b) / 2), std::uint8_t((ca.a + cb.a) / 2)};
        }
        for (auto& c : m.vertexChannels())
            for (ulong32 k = 0; k < c.components; ++k)
                c.values[std::size_t(v) * c.components + k] =
                    0.5f * (c.values[std::size_t(a) * c.components + k] + c.values[std::size_t(b) * c.components + k]);
    }
    for (ulong32 f = 0; f < faceCount; ++f)
        if (splittable[f])
            for (ulong32 k = 0; k < 3; ++k)
                if (m.F2V(f, k) != tri[f][k])
                    m.F2V(f, k) = tri[f][k];
    for (std::size_t t = faceCount; t < tri.size(); ++t) {
        m.addTriFace(tri[t][0], tri[t][1], tri[t][2]);
        const ulong32 f = m.fn() - 1, from = origin[t];
        m.faceFlags()[f] = m.faceFlags()[from];
        m.fNor(f) = m.fNor(from);
        for (auto& c : m.faceChannels())
            for (ulong32 k = 0; k < c.components; ++k)
                c.values[std::size_t(f) * c.components + k] = c.values[std::size_t(from) * c.components + k];
    }
    m.computeEVEF();
    return added;
}

} // namespace NUX::CADENGINE
