/*
 * Reads border loops, neighbours, normals and edge distances from the live faces of a mesh, and
 * answers two queries: where a ray from a centre leaves a projected loop, and where a line along a
 * fixed direction meets a surface. vertexNeighbours has to run first, as the normal smoothing and
 * the edge distances walk its lists. Both query classes project onto two vectors across an axis:
 * the caster builds them with frameAround, loopProfile takes them from its caller. Each copies the
 * points or triangles it needs, so later changes to the mesh do not reach it.
 */
#include "framework_types/cad/restorationGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

namespace NUX::CADENGINE::RESTORATION_GEOMETRY {

MESH::editMesh worldMesh(const MESH::EDITING::editMeshNode& node)
{
    MESH::editMesh m = *node.getEditMesh();
    const MATH::matrix4<float> t = node.getTransformMatrix();
    // Skipping the identity keeps the positions bit for bit as stored.
    if (t != MATH::matrix4<float>::identity())
        for (ulong32 v = 0; v < m.vn(); ++v)
            m.vPos(v) = t.transformPoint(m.vPos(v));
    return m;
}

namespace {

// The smaller index goes into the upper half, so both directions of an edge share one key: key(7,
// 3) and key(3, 7) are both 3 << 32 | 7.
std::uint64_t key(ulong32 a, ulong32 b)
{
    return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
}

// Calls f(a, b) for each side of each live face in corner order. An edge between two faces is
// reported twice, in opposite directions when the faces are oriented alike.
template <typename F> void forEachFaceEdge(const MESH::editMesh& m, F&& f)
{
    for (ulong32 face = 0; face < m.fn(); ++face) {
        if (m.isFaceDeleted(face))
            continue;
        const ulong32 n = m.F2VNUM(face);
        for (ulong32 i = 0; i < n; ++i)
            f(m.F2V(face, i), m.F2V(face, (i + 1) % n));
    }
}

} // namespace

// An edge used by exactly one live face is border. Each start vertex stores the end of its border
// edge, and following these links gives the loops: faces (0, 1, 2) and (0, 2, 3) use 0-2 twice,
// which leaves 0, 1, 2, 3.
std::vector<std::vector<ulong32>> borderLoops(const MESH::editMesh& m)
{
    std::unordered_map<std::uint64_t, int> uses;
    forEachFaceEdge(m, [&](ulong32 a, ulong32 b) { ++uses[key(a, b)]; });
    std::vector<ulong32> next(m.vn(), MESH::editMesh::invalid);
    forEachFaceEdge(m, [&](ulong32 a, ulong32 b) {
        if (uses[key(a, b)] == 1 && next[a] == MESH::editMesh::invalid)
            next[a] = b;
    });
    std::vector<std::vector<ulong32>> loops;
    std::vector<char> seen(m.vn(), 0);
    for (ulong32 start = 0; start < m.vn(); ++start) {
        if (next[start] == MESH::editMesh::invalid || seen[start])
            continue;
        std::vector<ulong32> loop;
        ulong32 v = start;
        // The seen test closes the loop at its start and also stops a walk that runs into an
        // earlier one.
        while (v != MESH::editMesh::invalid && !seen[v]) {
            seen[v] = 1;
            loop.push_back(v);
            v = next[v];
        }
        if (loop.size() >= 3)
            loops.push_back(std::move(loop));
    }
    std::stable_sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return loops;
}

std::vector<std::vector<ulong32>> vertexNeighbours(const MESH::editMesh& m)
{
    std::vector<std::vector<ulong32>> n(m.vn());
    forEachFaceEdge(m, [&](ulong32 a, ulong32 b) {
        // Both faces at an inner edge report it; a neighbour entered twice would weigh double in
        // the smoothing.
        if (std::find(n[a].begin(), n[a].end(), b) == n[a].end())
            n[a].push_back(b);
        if (std::find(n[b].begin(), n[b].end(), a) == n[b].end())
            n[b].push_back(a);
    });
    return n;
}

std::vector<point3f> vertexNormals(const MESH::editMesh& m, const std::vector<std::vector<ulong32>>& neighbours,
                                   int passes)
{
    std::vector<point3f> n(m.vn(), point3f(0, 0, 0));
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 k = m.F2VNUM(f);
        const point3f o = m.vPos(m.F2V(f, 0));
        point3f area(0, 0, 0);
        // The cross product is twice as long as the fan triangle's area, so adding it unnormalised
        // weights each face by its size.
        for (ulong32 i = 1; i + 1 < k; ++i)
            area += (m.vPos(m.F2V(f, i)) - o).cross(m.vPos(m.F2V(f, i + 1)) - o);
        for (ulong32 i = 0; i < k; ++i)
            n[m.F2V(f, i)] += area;
    }
    for (auto& v : n)
        v.normalize();
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads n and writes s, so the result does not depend on the vertex order.
        std::vector<point3f> s = n;
        for (ulong32 v = 0; v < m.vn(); ++v) {
            for (ulong32 w : neighbours[v])
                s[v] += n[w];
            s[v].normalize();
        }
        n.swap(s);
    }
    return n;
}

// Dijkstra's algorithm over the neighbour lists. Seeds beyond the vertex count are ignored;
// without a valid seed all distances stay infinite.
std::vector<float> edgePathDistance(const MESH::editMesh& m, const std::vector<std::vector<ulong32>>& neighbours,
                                    const std::vector<ulong32>& seeds)
{
    std::vector<float> d(m.vn(), std::numeric_limits<float>::infinity());
    using item = std::pair<float, ulong32>;
    std::priority_queue<item, std::vector<item>, std::greater<>> queue;
    for (ulong32 s : seeds)
        if (s < m.vn()) {
            d[s] = 0;
            queue.push({0.0f, s});
        }
    while (!queue.empty()) {
        const auto [dist, v] = queue.top();
        queue.pop();
        // A vertex is queued again whenever its distance drops, so an entry longer than the stored
        // distance is outdated.
        if (dist > d[v])
            continue;
        for (ulong32 w : neighbours[v]) {
            const float nd = dist + m.vPos(v).distance(m.vPos(w));
            if (nd < d[w]) {
                d[w] = nd;
                queue.push({nd, w});
            }
        }
    }
    return d;
}

// The slope is zero at both ends, so a fade starts and stops without a crease. smoothStep(0.25) is
// 0.0625 * 2.5 = 0.15625.
float smoothStep(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

void frameAround(const point3f& axis, point3f& e1, point3f& e2)
{
    // A helper close to the axis would give a cross product near zero, so within about 26 degrees
    // of x the y axis takes over. Axis (0, 0, 1) gives e1 (0, -1, 0) and e2 (1, 0, 0).
    const point3f helper = std::fabs(axis.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    e1 = helper.cross(axis).normalized();
    e2 = axis.cross(e1);
}

loopProfile::loopProfile(std::vector<point3f> points, const point3f& centre, const point3f& e1, const point3f& e2)
    : points_(std::move(points)), centre_(centre), e1_(e1), e2_(e2)
{
    for (const point3f& p : points_) {
        u_.push_back((p - centre_).dot(e1_));
        v_.push_back((p - centre_).dot(e2_));
    }
}

float loopProfile::azimuth(const point3f& p) const
{
    return std::atan2((p - centre_).dot(e2_), (p - centre_).dot(e1_));
}

// Tests each loop edge, the closing one included, and keeps the outermost crossing. The loop must
// not be empty. For the square (1, -1), (1, 1), (-1, 1), (-1, -1) and phi 0, the first edge is met
// at s 0.5 and t 1, which gives (1, 0).
point3f loopProfile::at(float phi) const
{
    const float ru = std::cos(phi), rv = std::sin(phi);
    float bestT = -1, bestS = 0;
    std::size_t bestI = 0;
    const std::size_t n = points_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        // centre + t r = a + s (b - a)
        const float du = u_[j] - u_[i], dv = v_[j] - v_[i];
        const float det = du * rv - dv * ru;
        if (std::fabs(det) < 1e-12f)
            continue;
        const float s = (u_[i] * rv - v_[i] * ru) / -det;
        if (s < 0.0f || s > 1.0f)
            continue;
        // The ray vector has length one, so this is the distance from the centre; a crossing
        // behind the centre comes out negative and loses to one ahead.
        const float t = (u_[i] + s * du) * ru + (v_[i] + s * dv) * rv;
        if (t > bestT) {
            bestT = t;
            bestS = s;
            bestI = i;
        }
    }
    if (bestT < 0) {
        // No crossing (a loop not around its centre): the point nearest in azimuth.
        float best = 1e30f;
        for (std::size_t i = 0; i < n; ++i) {
            // remainder wraps the difference into -pi to pi, so azimuths 3.1 and -3.1 count as
            // 0.08 apart.
            float d = std::fabs(std::remainder(std::atan2(v_[i], u_[i]) - phi, 6.28318530718f));
            if (d < best) {
                best = d;
                bestI = i;
            }
        }
        return points_[bestI];
    }
    return point3f::interpolate(points_[bestI], points_[(bestI + 1) % n], bestS);
}

directionalCaster::directionalCaster(const MESH::editMesh& target, const point3f& direction,
                                     const std::vector<point3f>& region, float margin)
    : dir_(direction.normalized())
{
    frameAround(dir_, e1_, e2_);
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (const point3f& p : region) {
        const float c[2] = {p.dot(e1_), p.dot(e2_)};
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], c[k] - margin);
            hi[k] = std::max(hi[k], c[k] + margin);
        }
    }
    // Without points lo and hi stay inverted and would reject every triangle.
    const bool all = region.empty();
    for (ulong32 f = 0; f < target.fn(); ++f) {
        if (target.isFaceDeleted(f))
            continue;
        const point3f a = target.vPos(target.F2V(f, 0));
        for (ulong32 i = 1; i + 1 < target.F2VNUM(f); ++i) {
            const tri t{a, target.vPos(target.F2V(f, i)), target.vPos(target.F2V(f, i + 1))};
            if ((t.b - t.a).cross(t.c - t.a).dot(dir_) >= 0.0f)
                continue; // faces along the direction: not met from this side
            // Compares bounding ranges per axis, which may keep a triangle too many near a corner
            // of the region.
            if (!all) {
                bool inside = true;
                for (int k = 0; k < 2 && inside; ++k) {
                    const point3f axis = k == 0 ? e1_ : e2_;
                    const float x0 = t.a.dot(axis), x1 = t.b.dot(axis), x2 = t.c.dot(axis);
                    inside = std::max({x0, x1, x2}) >= lo[k] && std::min({x0, x1, x2}) <= hi[k];
                }
                if (!inside)
                    continue;
            }
            tris_.push_back(t);
        }
    }
    if (tris_.empty())
        return;
    float tlo[2] = {1e30f, 1e30f}, thi[2] = {-1e30f, -1e30f};
    double edge = 0;
    for (const tri& t : tris_) {
        for (const point3f* p : {&t.a, &t.b, &t.c}) {
            const float c[2] = {p->dot(e1_), p->dot(e2_)};
            for (int k = 0; k < 2; ++k) {
                tlo[k] = std::min(tlo[k], c[k]);
                thi[k] = std::max(thi[k], c[k]);
            }
        }
        edge += t.a.distance(t.b);
    }
    minU_ = tlo[0];
    minV_ = tlo[1];
    const float span = std::max(thi[0] - tlo[0], thi[1] - tlo[1]);
    // Twice the mean length of the first triangle edges. The second term limits the grid to about
    // 513 cells per axis, the third keeps the size above zero when the projection has almost no
    // extent.
    cell_ = std::max({float(edge / double(tris_.size())) * 2.0f, span / 512.0f, 1e-3f});
    nu_ = int((thi[0] - tlo[0]) / cell_) + 1;
    nv_ = int((thi[1] - tlo[1]) / cell_) + 1;
    cells_.assign(std::size_t(nu_) * std::size_t(nv_), {});
    for (ulong32 i = 0; i < tris_.size(); ++i) {
        const tri& t = tris_[i];
        const float us[3] = {t.a.dot(e1_), t.b.dot(e1_), t.c.dot(e1_)};
        const float vs[3] = {t.a.dot(e2_), t.b.dot(e2_), t.c.dot(e2_)};
        // A triangle is entered in each cell its bounding range touches, so hit() needs to read
        // one cell only. With cell size 0.5, offsets 1.2 to 2.1 cover cells 2 to 4.
        const int u0 = int((*std::min_element(us, us + 3) - minU_) / cell_);
        const int u1 = int((*std::max_element(us, us + 3) - minU_) / cell_);
        const int v0 = int((*std::min_element(vs, vs + 3) - minV_) / cell_);
        const int v1 = int((*std::max_element(vs, vs + 3) - minV_) / cell_);
        for (int u = std::max(u0, 0); u <= std::min(u1, nu_ - 1); ++u)
            for (int v = std::max(v0, 0); v <= std::min(v1, nv_ - 1); ++v)
                cells_[std::size_t(v) * std::size_t(nu_) + std::size_t(u)].push_back(i);
    }
}

bool directionalCaster::hit(const point3f& p, float& t) const
{
    if (tris_.empty())
        return false;
    // A plain cast would turn -0.3 into cell 0 and accept a point outside the grid.
    const int u = int(std::floor((p.dot(e1_) - minU_) / cell_));
    const int v = int(std::floor((p.dot(e2_) - minV_) / cell_));
    if (u < 0 || v < 0 || u >= nu_ || v >= nv_)
        return false;
    bool found = false;
    for (ulong32 i : cells_[std::size_t(v) * std::size_t(nu_) + std::size_t(u)]) {
        const tri& tr = tris_[i];
        // Moeller-Trumbore on the whole line through p.
        const point3f ab = tr.b - tr.a, ac = tr.c - tr.a;
        const point3f pv = dir_.cross(ac);
        const float det = ab.dot(pv);
        if (std::fabs(det) < 1e-12f)
            continue;
        const point3f tv = p - tr.a;
        const float bu = tv.dot(pv) / det;
        // The slack keeps a line through a shared edge from slipping between its two triangles.
        if (bu < -1e-6f || bu > 1.0f + 1e-6f)
            continue;
        const point3f qv = tv.cross(ab);
        const float bv = dir_.dot(qv) / det;
        if (bv < -1e-6f || bu + bv > 1.0f + 1e-6f)
            continue;
        const float d = ac.dot(qv) / det;
        // The nearest face on either side wins and keeps its sign: of -0.4 and 1.1, t becomes
        // -0.4. Without a hit t is left as it was.
        if (!found || std::fabs(d) < std::fabs(t)) {
            t = d;
            found = true;
        }
    }
    return found;
}

} // namespace NUX::CADENGINE::RESTORATION_GEOMETRY
