#include "clear_aligner/shrinkWrapping.h"

#include "cadengine/localOptimizationFunctor.h"
#include "cadengine/pullOutsideFunctor.h"
#include "clear_aligner/clearAligner.h"
#include "clear_aligner/shellVolume.h"
#include "engine_types/mesh/ballMesh.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/makeMeshFromSphereFunctor.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/system/callBack.h"
#include "platform/carvex/carvex.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <tuple>
#include <set>
#include <memory>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <queue>
#include <typeinfo>
#include <unordered_map>
#include <thread>
#include <unordered_set>

namespace NUX::CADENGINE {

using namespace CLEAR_ALIGNER::VOLUME;
using MESH::EDITING::editMeshNode;

float shrinkWrappingComputation::smoothStepOpt(float edge, float invEdge, float x) const
{
    if (x <= 0)
        return 0;
    if (x >= edge)
        return 1;
    float t = x * invEdge;
    return t * t * (3 - 2 * t);
}

float shrinkWrappingComputation::smoothStep(float edge, float invEdge, float x) const
{
    float d = edge - x;
    if (d <= 0)
        return 0;
    if (d >= edge)
        return 1;
    float t = d * invEdge;
    return t * t * (3 - 2 * t);
}

void shrinkWrappingComputation::computeBallSubset(const MESH::EDITING::ballMesh& other,
                                                  const shrinkWrappingParams& params,
                                                  MESH::EDITING::ballMesh& balls,
                                                  std::vector<unsigned>& added) const
{
    const auto start = std::chrono::steady_clock::now();
    // The queries keep work lists in the ball mesh; other is read only.
    MESH::EDITING::ballMesh probe(other);
    probe.initSpatial(30);
    std::vector<std::uint32_t> kept, hits;
    kept.reserve(balls.balls.size());
    hits.reserve(512);
    for (std::uint32_t i = 0; i < balls.balls.size(); ++i) {
        hits.clear();
        probe.intersectWithSphere(balls.balls[i], hits);
        if (hits.empty())
            kept.push_back(i);
    }
    if (params.debugOutput)
        std::printf("%s subset  performed in %lld msecs \n", typeid(*this).name(),
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
    if (kept.empty())
        return;
    MESH::EDITING::ballMesh fresh;
    for (std::uint32_t i : kept) {
        fresh.balls.push_back(balls.balls[i]);
        fresh.ballSource.push_back(i < balls.ballSource.size() ? balls.ballSource[i] : 0);
    }
    fresh.initSpatial(30);
    std::vector<unsigned> nearList;
    for (std::uint32_t j = 0; j < other.balls.size(); ++j) {
        auto grown = other.balls[j];
        grown.radius *= 1.5f;
        hits.clear();
        fresh.intersectWithSphere(grown, hits);
        if (!hits.empty())
            nearList.push_back(j);
    }
    if (!nearList.empty()) {
        for (unsigned j : nearList) {
            fresh.balls.push_back(other.balls[j]);
            fresh.ballSource.push_back(j < other.ballSource.size() ? other.ballSource[j] : 0);
        }
        added = nearList;
        if (params.debugOutput) {
            MESH::EDITING::sphereList near;
            for (unsigned j : nearList)
                near.push_back(other.balls[j]);
            float percentage[3] = {0, 100, 100};
            MESH::EDITING::makeMeshFromSphereFunctor()(near, CORE::color(0xb0, 0xb0, 0xb0, 0xff),
                                                       params.debugFolder + u"jig_debug_sphere_aux.ply",
                                                       percentage);
        }
    }
    balls.balls.swap(fresh.balls);
    balls.ballSource.swap(fresh.ballSource);
    balls.initSpatial(30);
}

bool shrinkWrappingComputation::sameYOnlyEdgeCollapseFunctor::canCollapse(MESH::editMesh& mesh,
                                                                          ulong32 edge) const
{
    return std::fabs(mesh.vPos(mesh.E2V(edge, 0)).y - mesh.vPos(mesh.E2V(edge, 1)).y) < epsilon;
}

void shrinkWrappingComputation::extractSurfaceFromVMask(const editMeshNode& node,
                                                        const std::vector<std::uint8_t>& vmask,
                                                        std::uint8_t value,
                                                        std::vector<unsigned>& faces) const
{
    const auto& m = *node.getEditMesh();
    faces.clear();
    faces.reserve(m.fn());
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
            const ulong32 v = m.F2V(f, k);
            if (v < vmask.size() && vmask[v] == value) {
                faces.push_back(f);
                break;
            }
        }
    }
}

void shrinkWrappingComputation::computeBoundaryVMask(editMeshNode& node,
                                                     std::vector<std::uint8_t>& vmask) const
{
    auto& m = *node.getEditMesh();
    vmask.assign(m.vn(), 0);
    m.computeEdges(false);
    m.computeVE(true);
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.E2FNUM(e) == 1)
            vmask[m.E2V(e, 0)] = vmask[m.E2V(e, 1)] = 1;
}

void shrinkWrappingComputation::getDisplacementVector(const MATH::point3<float>& dir, float edge,
                                                      float scaleA, float invEdge, float scaleB, float x,
                                                      float& magnitude,
                                                      MATH::point3<float>& displacement) const
{
    magnitude = scaleA * scaleB * smoothStep(edge, invEdge, x);
    displacement = MATH::point3<float>(dir.x * magnitude, dir.y * magnitude, dir.z * magnitude);
}

bool deleteFacesBeyondPlane(editMeshNode& node, const MATH::plane3<float>& plane)
{
    auto& m = *node.getEditMesh();
    std::vector<std::uint8_t> beyond(m.vn(), 0);
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v))
            beyond[v] = plane.normal.dot(m.vPos(v)) + plane.constant > 0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
            if (beyond[m.F2V(f, k)]) {
                m.deleteFace(f);
                break;
            }
    }
    return true;
}

double shellVoxelSize(float step)
{
    return std::clamp(double(step), 0.5, 5.0) * 0.1;
}

namespace {

vec3 toVec(const MATH::point3<float>& p)
{
    return {p.x, p.y, p.z};
}

// Live faces of a node as triangles (fans), appended to s; vertices mapped
// through the frame. Returns the first point index used.
std::uint32_t appendSoup(const editMeshNode& node, const frame& fr, soup& s,
                         std::vector<std::uint32_t>* faceOf)
{
    const auto& m = *node.getEditMesh();
    std::uint32_t base = std::uint32_t(s.points.size());
    for (ulong32 v = 0; v < m.vn(); ++v)
        s.points.push_back(fr.toLocal(toVec(m.vPos(v))));
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3)
            continue;
        for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k) {
            s.triangles.push_back({base + m.F2V(f, 0), base + m.F2V(f, k), base + m.F2V(f, k + 1)});
            if (faceOf)
                faceOf->push_back(f);
        }
    }
    return base;
}

// The pieces of the model other than its largest (a stage's crowns beside
// its gum), each closed on its own for the inside test: every open edge of
// a piece (a crown's margin along the gum, and the contact line it shared
// with its neighbour in the scan, which opens into a slot when the two part)
// gets a triangle to one apex, the mean of the piece's border corners, so
// that every line crosses the piece an even number of times. `closed` gets
// the open pieces among the first modelTriangles triangles of s with their
// caps (on s's points and the apexes), closedPartOf the part of each.
void closeModelPieces(const soup& s, std::size_t modelTriangles, std::size_t pieces,
                      const std::vector<std::uint16_t>& partOf, soup& closed, std::vector<std::uint16_t>& closedPartOf)
{
    closed = {};
    closedPartOf.clear();
    if (pieces < 2)
        return;
    std::vector<std::size_t> size(pieces, 0);
    for (std::size_t t = 0; t < modelTriangles; ++t)
        ++size[partOf[t]];
    const std::size_t largest = std::size_t(std::max_element(size.begin(), size.end()) - size.begin());
    // Directed edges of the model's triangles, by piece; an edge whose
    // reverse is missing is open.
    std::vector<std::pair<std::uint64_t, std::uint16_t>> edges;
    edges.reserve(3 * modelTriangles);
    for (std::size_t t = 0; t < modelTriangles; ++t)
        for (int k = 0; k < 3; ++k)
            edges.push_back({(std::uint64_t(s.triangles[t][k]) << 32) | s.triangles[t][(k + 1) % 3], partOf[t]});
    std::sort(edges.begin(), edges.end());
    auto present = [&](std::uint64_t e) {
        auto it = std::lower_bound(edges.begin(), edges.end(), std::pair<std::uint64_t, std::uint16_t>{e, 0});
        return it != edges.end() && it->first == e;
    };
    std::vector<std::vector<std::uint64_t>> open(pieces);
    for (const auto& [e, id] : edges)
        if (id != largest && !present((e << 32) | (e >> 32)))
            open[id].push_back(e);
    // The pieces' own triangles, on the soup's points.
    closed.points = s.points;
    for (std::size_t t = 0; t < modelTriangles; ++t)
        if (partOf[t] != largest && !open[partOf[t]].empty())
            closed.triangles.push_back(s.triangles[t]), closedPartOf.push_back(partOf[t]);
    for (std::size_t id = 0; id < pieces; ++id) {
        if (open[id].empty())
            continue;
        vec3 apex{0, 0, 0};
        for (auto e : open[id])
            apex = apex + s.points[std::uint32_t(e >> 32)];
        apex = apex * (1.0 / double(open[id].size()));
        const auto c = std::uint32_t(closed.points.size());
        closed.points.push_back(apex);
        for (auto e : open[id]) {
            closed.triangles.push_back({std::uint32_t(e & 0xFFFFFFFFu), std::uint32_t(e >> 32), c});
            closedPartOf.push_back(std::uint16_t(id));
        }
    }
}

// Part number of each triangle of s (its pieces joined by shared points):
// pieces of at least pieceTriangles triangles are numbered 0, 1, ... in the
// order of their first triangle; smaller ones (a mesh whose triangles share
// no points at all, crumbs) take 0, the part of the first. Returns the
// number of parts.
std::size_t modelPartsOf(const soup& s, std::vector<std::uint16_t>& partOf)
{
    constexpr std::size_t pieceTriangles = 64;
    std::vector<std::uint32_t> parent(s.points.size());
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](std::uint32_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    for (const auto& t : s.triangles)
        for (int k = 1; k < 3; ++k)
            parent[root(t[k])] = root(t[0]);
    std::unordered_map<std::uint32_t, std::size_t> count;
    for (const auto& t : s.triangles)
        ++count[root(t[0])];
    std::unordered_map<std::uint32_t, std::uint16_t> number;
    partOf.assign(s.triangles.size(), 0);
    std::size_t parts = 1;
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        const std::uint32_t r = root(s.triangles[i][0]);
        if (count[r] < pieceTriangles)
            continue;
        auto [it, fresh] = number.try_emplace(r, std::uint16_t(0));
        if (fresh && number.size() > 1)
            it->second = std::uint16_t(std::min<std::size_t>(parts++, 65535));
        partOf[i] = it->second;
    }
    return parts;
}

// The nearest segment of a closed polyline (segment i from point i to point
// i + 1) to a point: a bounding-box tree over the segments, searched nearer
// child first. The distance is computed as a scan over all segments would,
// and of equally near segments the first is kept, so the answer is the
// scan's.
class segmentTree {
  public:
    explicit segmentTree(const std::vector<vec3>& line) : line_(line)
    {
        order_.resize(line.size());
        std::iota(order_.begin(), order_.end(), 0u);
        if (!line.empty())
            build(0, std::uint32_t(line.size()));
    }
    // Where along segment i (0 to 1) its nearest point to p lies.
    double at(std::size_t i, const vec3& p) const
    {
        const vec3& a = line_[i];
        const vec3 ab = line_[(i + 1) % line_.size()] - a;
        const double len2 = ab.dot(ab);
        return len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
    }
    double distance(std::size_t i, const vec3& p) const
    {
        const vec3& a = line_[i];
        const vec3 ab = line_[(i + 1) % line_.size()] - a;
        return (a + ab * at(i, p) - p).norm();
    }
    std::pair<std::size_t, double> nearest(const vec3& p) const
    {
        std::size_t best = 0;
        double bestDistance = std::numeric_limits<double>::max();
        if (!nodes_.empty())
            search(0, p, best, bestDistance);
        return {best, bestDistance};
    }

  private:
    struct node {
        vec3 lo, hi;
        std::uint32_t begin, end; // the node's segments in order_
        std::int32_t left = -1, right = -1;
    };
    std::int32_t build(std::uint32_t begin, std::uint32_t end)
    {
        node n;
        n.begin = begin, n.end = end;
        n.lo = {1e300, 1e300, 1e300}, n.hi = {-1e300, -1e300, -1e300};
        for (std::uint32_t k = begin; k < end; ++k)
            for (const vec3* q : {&line_[order_[k]], &line_[(order_[k] + 1) % line_.size()]}) {
                n.lo = {std::min(n.lo.x, q->x), std::min(n.lo.y, q->y), std::min(n.lo.z, q->z)};
                n.hi = {std::max(n.hi.x, q->x), std::max(n.hi.y, q->y), std::max(n.hi.z, q->z)};
            }
        const std::int32_t self = std::int32_t(nodes_.size());
        nodes_.push_back(n);
        if (end - begin > leafSize) {
            const vec3 e = n.hi - n.lo;
            const int axis = e.x >= e.y && e.x >= e.z ? 0 : e.y >= e.z ? 1 : 2;
            auto key = [&](std::uint32_t i) {
                const vec3 c = line_[i] + line_[(i + 1) % line_.size()];
                return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
            };
            const std::uint32_t mid = begin + (end - begin) / 2;
            std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                             [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
            const std::int32_t l = build(begin, mid), r = build(mid, end);
            nodes_[std::size_t(self)].left = l, nodes_[std::size_t(self)].right = r;
        }
        return self;
    }
    static double boxDistance(const node& n, const vec3& p)
    {
        const double dx = std::max({n.lo.x - p.x, 0.0, p.x - n.hi.x});
        const double dy = std::max({n.lo.y - p.y, 0.0, p.y - n.hi.y});
        const double dz = std::max({n.lo.z - p.z, 0.0, p.z - n.hi.z});
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    void search(std::int32_t at, const vec3& p, std::size_t& best, double& bestDistance) const
    {
        const node& n = nodes_[std::size_t(at)];
        if (n.left < 0) {
            for (std::uint32_t k = n.begin; k < n.end; ++k) {
                const std::size_t i = order_[k];
                const double dist = distance(i, p);
                if (dist < bestDistance || (dist == bestDistance && i < best))
                    best = i, bestDistance = dist;
            }
            return;
        }
        const double dl = boxDistance(nodes_[std::size_t(n.left)], p);
        const double dr = boxDistance(nodes_[std::size_t(n.right)], p);
        // A segment's computed nearest point may round a little outside its
        // box: boxes are skipped only when clearly farther.
        const std::int32_t first = dl <= dr ? n.left : n.right, second = dl <= dr ? n.right : n.left;
        const double d1 = std::min(dl, dr), d2 = std::max(dl, dr);
        if (d1 <= bestDistance + slack)
            search(first, p, best, bestDistance);
        if (d2 <= bestDistance + slack)
            search(second, p, best, bestDistance);
    }
    static constexpr std::uint32_t leafSize = 4;
    static constexpr double slack = 1e-6;
    const std::vector<vec3>& line_;
    std::vector<std::uint32_t> order_;
    std::vector<node> nodes_;
};

// Signed trim value per model vertex: distance to the trim line, positive on
// the seed side. Faces near the line form a barrier; the seed side is what a
// flood from the seed face reaches without crossing it. The line need not lie
// on the surface (a chord between control points cuts through or floats above
// it), so "near" counts from the line's own distance to the surface there.
std::vector<double> trimValues(const editMeshNode& node, const std::vector<vec3>& line, unsigned seedFace)
{
    const auto& m = *node.getEditMesh();
    const double inf = std::numeric_limits<double>::max();
    std::vector<double> d(m.vn(), inf), arc(m.vn(), 0);
    std::vector<vec3> along(m.vn()), foot(m.vn());
    if (line.size() < 2 || seedFace >= m.fn())
        return std::vector<double>(m.vn(), 1e9);
    std::vector<double> arcStart(line.size() + 1, 0);
    for (std::size_t i = 0; i < line.size(); ++i)
        arcStart[i + 1] = arcStart[i] + (line[(i + 1) % line.size()] - line[i]).norm();
    const segmentTree segments(line);
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const auto [i, dist] = segments.nearest(toVec(m.vPos(v)));
        const vec3& a = line[i];
        const vec3 ab = line[(i + 1) % line.size()] - a;
        const double len2 = ab.dot(ab);
        const double t = segments.at(i, toVec(m.vPos(v)));
        d[v] = dist, along[v] = ab, foot[v] = a + ab * t, arc[v] = arcStart[i] + t * std::sqrt(len2);
    }
    std::vector<std::vector<ulong32>> vf(m.vn());
    std::vector<vec3> normal(m.vn());
    std::vector<char> barrier(m.fn(), 0), reached(m.fn(), 0);
    std::vector<double> faceNearest(m.fn(), inf), faceLongest(m.fn(), 0);
    std::vector<ulong32> faceNearestVertex(m.fn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        ulong32 n = m.F2VNUM(f);
        vec3 area{0, 0, 0};
        for (ulong32 k = 1; k + 1 < n; ++k)
            area = area + (toVec(m.vPos(m.F2V(f, k))) - toVec(m.vPos(m.F2V(f, 0))))
                              .cross(toVec(m.vPos(m.F2V(f, k + 1))) - toVec(m.vPos(m.F2V(f, 0))));
        for (ulong32 k = 0; k < n; ++k) {
            ulong32 a = m.F2V(f, k), b = m.F2V(f, (k + 1) % n);
            faceLongest[f] = std::max(faceLongest[f], (toVec(m.vPos(a)) - toVec(m.vPos(b))).norm());
            if (d[a] < faceNearest[f])
                faceNearest[f] = d[a], faceNearestVertex[f] = a;
            vf[a].push_back(f);
            normal[a] = normal[a] + area;
        }
    }
    // The line's distance to the surface along its length, per
    // half-millimetre stretch: the least distance of the faces near it from
    // points a quarter millimetre apart on the stretch or the two beside it.
    // Where that exceeds a millimetre the line does not run over the surface
    // (it closes across an open end) and counts as on it.
    const double stretch = 0.5;
    const std::size_t stretches = std::max<std::size_t>(1, std::size_t(std::ceil(arcStart.back() / stretch)));
    auto stretchAt = [&](double along) { return std::min(stretches - 1, std::size_t(std::max(0.0, along) / stretch)); };
    std::vector<std::vector<vec3>> samples(stretches);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double len = arcStart[i + 1] - arcStart[i];
        const int count = std::max(1, int(std::ceil(len / (0.5 * stretch))));
        for (int k = 0; k < count; ++k) {
            const double t = double(k) / count;
            samples[stretchAt(arcStart[i] + t * len)].push_back(line[i] + (line[(i + 1) % line.size()] - line[i]) * t);
        }
    }
    std::vector<double> stretchGap(stretches, inf);
    const double farthestGap = 1.0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || faceNearest[f] > faceLongest[f] + farthestGap)
            continue;
        const std::size_t k = stretchAt(arc[faceNearestVertex[f]]);
        for (std::size_t o = 0; o < 5; ++o) {
            const std::size_t s = (k + stretches + o - 2) % stretches;
            for (const vec3& q : samples[s])
                for (ulong32 c = 1; c + 1 < m.F2VNUM(f); ++c) {
                    vec3 w;
                    const double dist = (closestOnTriangle(q, toVec(m.vPos(m.F2V(f, 0))), toVec(m.vPos(m.F2V(f, c))),
                                                           toVec(m.vPos(m.F2V(f, c + 1))), w) -
                                         q)
                                            .norm();
                    stretchGap[s] = std::min(stretchGap[s], dist);
                }
        }
    }
    auto gapAt = [&](ulong32 v) {
        const std::size_t k = stretchAt(arc[v]);
        const double gap =
            std::min({stretchGap[k], stretchGap[(k + 1) % stretches], stretchGap[(k + stretches - 1) % stretches]});
        return gap <= farthestGap ? gap : 0.0;
    };
    // Faces within their size of where the line comes nearest the surface
    // form the barrier: counted from the surface, faces smaller than the
    // line's distance to it would otherwise let the flood through.
    for (ulong32 f = 0; f < m.fn(); ++f)
        barrier[f] = m.isFaceDeleted(f) || faceNearest[f] < faceLongest[f] + gapAt(faceNearestVertex[f]);
    std::vector<ulong32> stack;
    auto flood = [&](ulong32 from) {
        if (barrier[from] || reached[from])
            return false;
        stack.push_back(from), reached[from] = 1;
        while (!stack.empty()) {
            ulong32 f = stack.back();
            stack.pop_back();
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                for (ulong32 g : vf[m.F2V(f, k)])
                    if (!reached[g] && !barrier[g])
                        reached[g] = 1, stack.push_back(g);
        }
        return true;
    };
    // A seed on a barrier face (a long face that closes a stage's model
    // between two parted crowns, within its length of the line) floods from
    // the face nearest to it that is clear of the line instead.
    if (!flood(seedFace)) {
        auto centre = [&](ulong32 f) {
            vec3 c{0, 0, 0};
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                c = c + toVec(m.vPos(m.F2V(f, k)));
            return c * (1.0 / std::max<ulong32>(1, m.F2VNUM(f)));
        };
        const vec3 at = centre(seedFace);
        double nearest = inf;
        ulong32 instead = seedFace;
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (!barrier[f] && (centre(f) - at).norm() < nearest)
                nearest = (centre(f) - at).norm(), instead = f;
        flood(instead);
    }
    // Side of the line on the surface: across the line, within the tangent
    // plane. Its sense against the seed side is voted by the flooded vertices
    // near the line, then decides the vertices the flood left undecided.
    auto side = [&](ulong32 v) { return (toVec(m.vPos(v)) - foot[v]).dot(normal[v].cross(along[v])); };
    // The vote of the vertices near the line, of the flooded ones only or
    // of the flooded and the others.
    // Whether a vertex has a flooded face round it, and one neither flooded
    // nor on the line.
    auto facesRound = [&](ulong32 v, bool& inside, bool& outside) {
        inside = outside = false;
        for (ulong32 g : vf[v]) {
            if (reached[g])
                inside = true;
            else if (!barrier[g])
                outside = true;
        }
    };
    auto sideVote = [&](bool floodedOnly) {
        double vote = 0;
        for (ulong32 v = 0; v < m.vn(); ++v) {
            bool inside, outside;
            facesRound(v, inside, outside);
            const double s = side(v);
            if ((inside || (outside && !floodedOnly)) && d[v] < 3.0 && s != 0)
                vote += (inside ? 1.0 : -1.0) * (s > 0 ? 1.0 : -1.0) / (1.0 + d[v]);
        }
        return vote >= 0 ? 1.0 : -1.0;
    };
    double undecidedSense = 1; // the vote on the side of the vertices the flood left undecided
    // A model made of separate parts (the teeth of a stage standing on its
    // gingiva): a part that touches the seed's side there (within half a
    // millimetre) is on that side too, from where it touches; repeated
    // until no part is added.
    {
        const double touch = 0.5;
        auto cellOf = [&](const vec3& p) {
            return std::tuple<long, long, long>(long(std::floor(p.x / touch)), long(std::floor(p.y / touch)),
                                                long(std::floor(p.z / touch)));
        };
        // Parts: faces joined by shared vertices.
        std::vector<ulong32> part(m.vn());
        std::iota(part.begin(), part.end(), 0u);
        auto root = [&](ulong32 x) {
            while (part[x] != x)
                x = part[x] = part[part[x]];
            return x;
        };
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (!m.isFaceDeleted(f))
                for (ulong32 k = 1; k < m.F2VNUM(f); ++k)
                    part[root(m.F2V(f, k))] = root(m.F2V(f, 0));
        auto partOf = [&](ulong32 f) { return root(m.F2V(f, 0)); };
        std::set<ulong32> entered;
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (reached[f])
                entered.insert(partOf(f));
        for (bool grew = true; grew;) {
            grew = false;
            std::set<std::tuple<long, long, long>> side;
            for (ulong32 f = 0; f < m.fn(); ++f)
                if (reached[f])
                    for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                        side.insert(cellOf(toVec(m.vPos(m.F2V(f, k)))));
            for (ulong32 f = 0; f < m.fn(); ++f) {
                if (reached[f] || barrier[f] || entered.count(partOf(f)) != 0)
                    continue;
                bool near = false;
                for (ulong32 k = 0; k < m.F2VNUM(f) && !near; ++k) {
                    const auto [x, y, z] = cellOf(toVec(m.vPos(m.F2V(f, k))));
                    for (long dx = -1; dx <= 1 && !near; ++dx)
                        for (long dy = -1; dy <= 1 && !near; ++dy)
                            for (long dz = -1; dz <= 1 && !near; ++dz)
                                near = side.count({x + dx, y + dy, z + dz}) != 0;
                }
                // Only a part the flood has not entered at all joins.
                if (near && flood(f)) {
                    entered.insert(partOf(f));
                    grew = true;
                }
            }
        }
        // A part that nothing reached (a tooth parted from its neighbours
        // by more than the touch): each of its pieces between barrier faces
        // (the whole part where the line does not run over it) joins when
        // its vertices nearest the line, within 3 mm of the nearest, lie on
        // the line's side that the flooded ones vote for (the others, these
        // pieces among them, may not vote yet).
        const double sense = sideVote(true);
        std::vector<char> seen(m.fn(), 0), counted(m.vn(), 0);
        std::vector<ulong32> piece, corners;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (reached[f] || barrier[f] || seen[f] || entered.count(partOf(f)) != 0)
                continue;
            piece.assign(1, f), seen[f] = 1, corners.clear();
            double nearest = inf;
            for (std::size_t k = 0; k < piece.size(); ++k)
                for (ulong32 c = 0; c < m.F2VNUM(piece[k]); ++c) {
                    const ulong32 v = m.F2V(piece[k], c);
                    if (!counted[v])
                        counted[v] = 1, corners.push_back(v), nearest = std::min(nearest, d[v]);
                    for (ulong32 g : vf[v])
                        if (!reached[g] && !barrier[g] && !seen[g])
                            seen[g] = 1, piece.push_back(g);
                }
            double vote = 0;
            for (ulong32 v : corners) {
                const double sd = side(v);
                if (d[v] < nearest + 3.0 && sd != 0)
                    vote += (sd > 0 ? 1.0 : -1.0) / (1.0 + d[v] - nearest);
            }
            if (vote * sense > 0)
                flood(f);
        }
        // The faces that close a stage's model between two parted crowns
        // belong to the gingiva but stand wholly on the crowns' borders,
        // where no flood over the gingiva reaches them: a face clear of the
        // line whose every corner lies exactly on a corner of a reached face
        // of another part is on that side too. Only such faces join (the
        // gingiva beyond them does not follow).
        struct placeKey {
            std::uint32_t x, y, z;
            bool operator==(const placeKey&) const = default;
        };
        struct placeHash {
            std::size_t operator()(const placeKey& k) const
            {
                return (std::size_t(k.x) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.y) * 0xC2B2AE3D27D4EB4Full) ^
                       (std::size_t(k.z) * 0x165667B19E3779F9ull);
            }
        };
        auto placeOf = [&](ulong32 v) {
            const auto& p = m.vPos(v);
            // +0 and -0 are one place.
            return placeKey{std::bit_cast<std::uint32_t>(p.x + 0.0f), std::bit_cast<std::uint32_t>(p.y + 0.0f),
                            std::bit_cast<std::uint32_t>(p.z + 0.0f)};
        };
        std::unordered_map<placeKey, std::vector<ulong32>, placeHash> reachedAt; // place -> parts reached there
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (reached[f])
                for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
                    auto& parts = reachedAt[placeOf(m.F2V(f, k))];
                    if (std::find(parts.begin(), parts.end(), partOf(f)) == parts.end())
                        parts.push_back(partOf(f));
                }
        std::vector<ulong32> seam;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (reached[f] || barrier[f])
                continue;
            bool onOthers = true;
            for (ulong32 k = 0; k < m.F2VNUM(f) && onOthers; ++k) {
                const auto at = reachedAt.find(placeOf(m.F2V(f, k)));
                onOthers = at != reachedAt.end() &&
                           std::any_of(at->second.begin(), at->second.end(), [&](ulong32 r) { return r != partOf(f); });
            }
            if (onOthers)
                seam.push_back(f);
        }
        // The line's side of the vertices left undecided is voted as it
        // was before these faces joined.
        undecidedSense = sideVote(false);
        for (ulong32 f : seam)
            reached[f] = 1;
    }
    // The value is the distance from where the line runs over the surface,
    // so that it changes sign there even when the line lies off it.
    auto across = [&](ulong32 v) {
        const double gap = gapAt(v);
        return std::sqrt(std::max(0.0, d[v] * d[v] - gap * gap));
    };
    std::vector<double> f(m.vn(), 0);
    std::vector<char> undecided(m.vn(), 0);
    for (ulong32 v = 0; v < m.vn(); ++v) {
        bool in, out;
        facesRound(v, in, out);
        if (in || out)
            f[v] = in ? across(v) : -across(v);
        else if (!vf[v].empty())
            undecided[v] = 1;
    }
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (undecided[v])
            f[v] = side(v) * undecidedSense >= 0 ? across(v) : -across(v);
    return f;
}

// Holes in a part up to twice this wide (mm), which its columns cross
// nowhere, are closed in the inside test.
constexpr double holeReach = 4.0;

// Inside test per voxel from the crossings of the column's vertical line with
// each part: inside the union when inside some part, and inside a part
// below an odd number of its crossings. Going down the column, a part's face
// facing up enters it and one facing down leaves it: a stretch with no face
// of the part above it, or one facing down, and a face below it facing down
// (or faces facing up on both sides) lies under a hole in the part's surface
// (a stage's model torn open between teeth that moved apart), where the
// count is not to be trusted.
// So is a column that crosses nothing of a part round which its columns do
// (a hole in a part open below). There, unless some part holds the voxel
// for sure, the winding number of all parts together tells, voxel by voxel:
// inside past one half, which closes the hole about where its rim runs
// (the gum and crowns standing on it close each other); the distances near
// that closing (a surface through the columns' changes from outside to
// inside) are the lesser of the parts' and the closing's, so the level
// offset from the parts is offset from the closing too. A line through an
// edge or a vertex (a model sampled on a grid meets the columns there)
// crosses exactly one of the faces round it: each edge's side function is
// computed one way for both its faces, and a line on the edge counts for
// the face on one fixed side of it only. With `closed` every part is a
// closed surface (a crown closed on its own): the count is trusted
// everywhere.
void applyColumnSigns(const soup& s, const std::vector<std::uint16_t>& part, float band, grid& g, bool closed = false)
{
    struct crossing {
        float z;
        std::uint16_t part;
        bool up;
    };
    std::vector<std::vector<crossing>> cross(std::size_t(g.nx) * g.ny);
    // Side of (x, y) from the edge p -> q, positive on the left; the same
    // value, negated, from q -> p.
    auto side = [&](std::uint32_t p, std::uint32_t q, double x, double y) {
        const bool flip = q < p;
        const vec3& P = s.points[flip ? q : p];
        const vec3& Q = s.points[flip ? p : q];
        const double e = (Q.x - P.x) * (y - P.y) - (Q.y - P.y) * (x - P.x);
        return flip ? -e : e;
    };
    // A line exactly on edge p -> q counts for the face on its left when the
    // edge runs up (or right, when level).
    auto owns = [&](std::uint32_t p, std::uint32_t q) {
        const double dx = s.points[q].x - s.points[p].x, dy = s.points[q].y - s.points[p].y;
        return dy > 0 || (dy == 0 && dx > 0);
    };
    std::size_t parts = 1;
    for (std::size_t t = 0; t < s.triangles.size(); ++t) {
        const std::size_t id = t < part.size() ? part[t] : 0;
        parts = std::max(parts, id + 1);
        std::uint32_t A = s.triangles[t][0], B = s.triangles[t][1], C = s.triangles[t][2];
        const vec3 *a = &s.points[A], *b = &s.points[B], *c = &s.points[C];
        double det = (b->x - a->x) * (c->y - a->y) - (c->x - a->x) * (b->y - a->y);
        if (det == 0)
            continue;
        const bool up = det > 0;
        if (det < 0) {
            std::swap(B, C);
            std::swap(b, c);
        }
        double x0 = std::min({a->x, b->x, c->x}), x1 = std::max({a->x, b->x, c->x});
        double y0 = std::min({a->y, b->y, c->y}), y1 = std::max({a->y, b->y, c->y});
        int i0 = std::max(0, int(std::ceil((x0 - g.origin.x) / g.h)) - 1);
        int i1 = std::min(g.nx - 1, int(std::floor((x1 - g.origin.x) / g.h)) + 1);
        int j0 = std::max(0, int(std::ceil((y0 - g.origin.y) / g.h)) - 1);
        int j1 = std::min(g.ny - 1, int(std::floor((y1 - g.origin.y) / g.h)) + 1);
        const bool ownAB = owns(A, B), ownBC = owns(B, C), ownCA = owns(C, A);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const double px = g.origin.x + g.h * i, py = g.origin.y + g.h * j;
                const double eAB = side(A, B, px, py), eBC = side(B, C, px, py), eCA = side(C, A, px, py);
                if (eAB < 0 || eBC < 0 || eCA < 0 || (eAB == 0 && !ownAB) || (eBC == 0 && !ownBC) ||
                    (eCA == 0 && !ownCA))
                    continue;
                const double sum = eAB + eBC + eCA;
                if (!(sum > 0))
                    continue;
                const double z = (eBC * a->z + eCA * b->z + eAB * c->z) / sum;
                cross[std::size_t(j) * g.nx + i].push_back({float(z), std::uint16_t(id), up});
            }
    }
    // The winding number of all parts together (a crown stands on the gum
    // open below, the gum may be open under it: together they close),
    // made when first asked.
    std::unique_ptr<windingNumbers> winding;
    auto windingAt = [&](const vec3& p) {
        if (!winding) {
            std::vector<std::uint32_t> all(s.triangles.size());
            std::iota(all.begin(), all.end(), 0u);
            winding = std::make_unique<windingNumbers>(s, std::move(all));
        }
        return winding->at(p);
    };
    enum : std::uint8_t { none = 0, facesUp = 1, facesDown = 2 };
    enum : std::uint8_t { out = 0, in = 1, told = 2 }; // told: by the winding number
    auto stretch = [closed](std::uint8_t above, std::uint8_t below, bool odd) -> std::uint8_t {
        if (!closed && (above == facesUp ? below == facesUp : below == facesDown))
            return told;
        return odd ? in : out;
    };
    std::vector<std::uint8_t> parity(parts, 0);
    std::vector<std::uint8_t> firstFacing(parts, none), state(parts, out), nextFacing;
    std::vector<std::uint16_t> present;
    std::vector<std::int8_t> inside(std::size_t(g.nz)); // per voxel of a column: 1 in, 0 out, -1 to tell
    std::vector<float> wound(std::size_t(g.nz));        // the winding numbers asked, per voxel
    // Per column, the height where its topmost told change lies (NaN: none).
    std::vector<float> closing(std::size_t(g.nx) * g.ny, std::numeric_limits<float>::quiet_NaN());
    bool anyClosing = false;
    // Columns that cross nothing of a part round which its columns do cross
    // it (its footprint closed by a square of holeReach either side): a hole
    // in an open part (a gum open below, torn between teeth) whose column
    // crosses nothing of it at all. There the part is told all along.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> hollow; // (column, part), by column
    if (!closed) {
        const int nx = g.nx, ny = g.ny, r = std::max(1, int(std::ceil(holeReach / g.h)));
        std::vector<std::uint8_t> mask(std::size_t(nx) * ny);
        std::vector<std::uint32_t> sums((std::size_t(nx) + 1) * (ny + 1));
        std::vector<std::uint8_t> grown(mask.size());
        // Whether the square of r either side of (i, j) holds any set entry
        // of m (every entry, with all).
        auto square = [&](const std::vector<std::uint8_t>& m, std::vector<std::uint8_t>& to, bool all) {
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    sums[std::size_t(j + 1) * (nx + 1) + i + 1] = m[std::size_t(j) * nx + i] +
                                                                 sums[std::size_t(j) * (nx + 1) + i + 1] +
                                                                 sums[std::size_t(j + 1) * (nx + 1) + i] -
                                                                 sums[std::size_t(j) * (nx + 1) + i];
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    const int a = std::max(0, i - r), b = std::min(nx, i + r + 1);
                    const int c = std::max(0, j - r), d = std::min(ny, j + r + 1);
                    const std::uint32_t n = sums[std::size_t(d) * (nx + 1) + b] - sums[std::size_t(c) * (nx + 1) + b] -
                                            sums[std::size_t(d) * (nx + 1) + a] + sums[std::size_t(c) * (nx + 1) + a];
                    to[std::size_t(j) * nx + i] = all ? n == std::uint32_t(2 * r + 1) * (2 * r + 1) : n > 0;
                }
        };
        std::vector<std::uint8_t> closed(mask.size());
        std::vector<std::vector<std::uint8_t>> crossed(parts);
        for (std::size_t c = 0; c < cross.size(); ++c)
            for (const auto& x : cross[c]) {
                auto& m = crossed[x.part];
                if (m.empty())
                    m.assign(mask.size(), 0);
                m[c] = 1;
            }
        for (std::size_t id = 0; id < parts; ++id) {
            if (crossed[id].empty())
                continue;
            mask.swap(crossed[id]);
            std::vector<std::uint8_t>().swap(crossed[id]);
            square(mask, grown, false);
            square(grown, closed, true);
            for (std::size_t c = 0; c < mask.size(); ++c)
                if (closed[c] && !mask[c])
                    hollow.push_back({std::uint32_t(c), std::uint16_t(id)});
        }
        std::sort(hollow.begin(), hollow.end());
    }
    std::size_t nextHollow = 0;
    std::vector<std::uint16_t> hollowHere;
    for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i) {
            const std::uint32_t column = std::uint32_t(std::size_t(j) * g.nx + i);
            auto& list = cross[column];
            hollowHere.clear();
            while (nextHollow < hollow.size() && hollow[nextHollow].first == column)
                hollowHere.push_back(hollow[nextHollow++].second);
            if (list.empty() && hollowHere.empty())
                continue;
            std::sort(list.begin(), list.end(), [](auto& p, auto& q) { return p.z > q.z; });
            // The facing of the next crossing of the same part below each one.
            nextFacing.assign(list.size(), none);
            present.clear();
            for (std::size_t q = list.size(); q-- > 0;) {
                const auto id = list[q].part;
                if (firstFacing[id] == none)
                    present.push_back(id);
                nextFacing[q] = firstFacing[id];
                firstFacing[id] = list[q].up ? facesUp : facesDown;
            }
            int inParts = 0, toldParts = 0;
            auto set = [&](std::uint16_t id, std::uint8_t to) {
                inParts += (to == in) - (state[id] == in);
                toldParts += (to == told) - (state[id] == told);
                state[id] = to;
            };
            for (auto id : present)
                set(id, stretch(none, firstFacing[id], false));
            for (auto id : hollowHere)
                set(id, told);
            std::size_t next = 0;
            bool anyTold = false;
            for (int k = g.nz - 1; k >= 0; --k) {
                const double z = g.origin.z + g.h * k;
                while (next < list.size() && list[next].z > z) {
                    const auto id = list[next].part;
                    parity[id] ^= 1;
                    set(id, stretch(list[next].up ? facesUp : facesDown, nextFacing[next], parity[id] != 0));
                    ++next;
                }
                inside[std::size_t(k)] = inParts > 0 ? 1 : toldParts > 0 ? -1 : 0;
                anyTold |= inside[std::size_t(k)] < 0;
            }
            if (anyTold) {
                // Told voxels by runs between crossings: every fourth voxel
                // of a run and its last are asked, and those between two
                // asked ones that disagree.
                auto wind = [&](int k) -> std::int8_t {
                    const double w = windingAt(g.position(i, j, k));
                    wound[std::size_t(k)] = float(w);
                    return w > 0.5 ? 1 : 0;
                };
                std::size_t c = 0;
                for (int k = g.nz - 1; k >= 0;) {
                    const double z = g.origin.z + g.h * k;
                    while (c < list.size() && list[c].z > z)
                        ++c;
                    if (inside[std::size_t(k)] >= 0) {
                        --k;
                        continue;
                    }
                    // The run: down to the next crossing or the grid's bottom.
                    const double zEnd = c < list.size() ? list[c].z : -1e300;
                    int low = k;
                    while (low - 1 >= 0 && g.origin.z + g.h * (low - 1) >= zEnd && inside[std::size_t(low - 1)] < 0)
                        --low;
                    int last = k;
                    std::int8_t lastValue = inside[std::size_t(k)] = wind(k);
                    for (int q = k - 1; q >= low; --q) {
                        if ((k - q) % 4 != 0 && q != low)
                            continue;
                        const std::int8_t v = inside[std::size_t(q)] = wind(q);
                        for (int r = last - 1; r > q; --r)
                            inside[std::size_t(r)] = v == lastValue ? v : wind(r);
                        last = q;
                        lastValue = v;
                    }
                    // The topmost change in the run, where the winding number
                    // passes one half between two neighbouring voxels.
                    for (int q = k; q > low; --q)
                        if (inside[std::size_t(q)] != inside[std::size_t(q - 1)]) {
                            float& at = closing[std::size_t(j) * g.nx + i];
                            if (std::isnan(at)) {
                                const double w0 = wound[std::size_t(q)], w1 = wound[std::size_t(q - 1)];
                                const double t = std::clamp((w0 - 0.5) / (w0 - w1), 0.0, 1.0);
                                at = float(g.origin.z + g.h * (q - t));
                                anyClosing = true;
                            }
                            break;
                        }
                    k = low - 1;
                }
            }
            for (int k = 0; k < g.nz; ++k)
                if (inside[std::size_t(k)] > 0) {
                    float& val = g.value[g.index(i, j, k)];
                    val = -std::fabs(val);
                }
            for (auto id : present)
                firstFacing[id] = none, state[id] = out, parity[id] = 0;
            for (auto id : hollowHere)
                state[id] = out;
        }
    if (!anyClosing)
        return;
    // The closing as triangles between neighbouring columns' changes (of
    // heights within a few voxels of one another), its distances in a grid
    // round it aligned with g's voxels.
    soup plug;
    std::vector<std::uint32_t> pointOf(closing.size(), UINT32_MAX);
    vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    auto pointAt = [&](int i, int j) {
        const std::size_t c = std::size_t(j) * g.nx + i;
        if (pointOf[c] == UINT32_MAX) {
            const vec3 p{g.origin.x + g.h * i, g.origin.y + g.h * j, double(closing[c])};
            pointOf[c] = std::uint32_t(plug.points.size());
            plug.points.push_back(p);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        return pointOf[c];
    };
    for (int j = 0; j + 1 < g.ny; ++j)
        for (int i = 0; i + 1 < g.nx; ++i) {
            const int ci[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
            int have[4], n = 0;
            float zlo = 1e30f, zhi = -1e30f;
            for (int q = 0; q < 4; ++q) {
                const float z = closing[std::size_t(ci[q][1]) * g.nx + ci[q][0]];
                if (!std::isnan(z))
                    have[n++] = q, zlo = std::min(zlo, z), zhi = std::max(zhi, z);
            }
            if (n < 3 || zhi - zlo > 3 * g.h)
                continue;
            std::uint32_t v[4];
            for (int q = 0; q < n; ++q)
                v[q] = pointAt(ci[have[q]][0], ci[have[q]][1]);
            plug.triangles.push_back({v[0], v[1], v[2]});
            if (n == 4)
                plug.triangles.push_back({v[0], v[2], v[3]});
        }
    if (plug.triangles.empty())
        return;
    grid near;
    near.h = g.h;
    const int i0 = std::max(0, int(std::floor((lo.x - band - g.origin.x) / g.h)));
    const int j0 = std::max(0, int(std::floor((lo.y - band - g.origin.y) / g.h)));
    const int k0 = std::max(0, int(std::floor((lo.z - band - g.origin.z) / g.h)));
    const int i1 = std::min(g.nx - 1, int(std::ceil((hi.x + band - g.origin.x) / g.h)));
    const int j1 = std::min(g.ny - 1, int(std::ceil((hi.y + band - g.origin.y) / g.h)));
    const int k1 = std::min(g.nz - 1, int(std::ceil((hi.z + band - g.origin.z) / g.h)));
    if (i1 < i0 || j1 < j0 || k1 < k0)
        return;
    near.origin = g.position(i0, j0, k0);
    near.nx = i1 - i0 + 1, near.ny = j1 - j0 + 1, near.nz = k1 - k0 + 1;
    near.value.assign(std::size_t(near.nx) * near.ny * near.nz, band);
    near.face.assign(near.value.size(), -1);
    closestTriangleTransform(plug, band, near);
    for (int k = 0; k < near.nz; ++k)
        for (int j = 0; j < near.ny; ++j)
            for (int i = 0; i < near.nx; ++i) {
                const float d = near.value[near.index(i, j, k)];
                float& v = g.value[g.index(i0 + i, j0 + j, k0 + k)];
                if (d < std::fabs(v))
                    v = v < 0 ? -d : d;
            }
}

// Which side of the parts a point lies on, told at the exact closest point
// by the normal there: the face's, on an edge the sum of its two faces', at
// a corner the angle-weighted sum of its faces'. Where the closest point
// lies on a border (an edge of one face, or of more than two, or a corner
// on one) no side is told.
class faceSides {
  public:
    faceSides(const soup& s, const nearestTriangles& near) : s_(s), near_(near)
    {
        const auto& P = s.points;
        faceNormal_.resize(s.triangles.size());
        cornerNormal_.assign(P.size(), vec3{0, 0, 0});
        sideNormal_.assign(s.triangles.size(), {vec3{}, vec3{}, vec3{}});
        std::vector<std::pair<std::uint64_t, std::uint32_t>> sides;
        sides.reserve(3 * s.triangles.size());
        for (std::uint32_t i = 0; i < s.triangles.size(); ++i) {
            const auto& t = s.triangles[i];
            faceNormal_[i] = (P[t[1]] - P[t[0]]).cross(P[t[2]] - P[t[0]]).normalized();
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = t[k], b = t[(k + 1) % 3];
                sides.push_back({a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a, 3 * i + k});
                const vec3 e1 = P[b] - P[a], e2 = P[t[(k + 2) % 3]] - P[a];
                const double l = e1.norm() * e2.norm();
                if (l > 0)
                    cornerNormal_[a] =
                        cornerNormal_[a] + faceNormal_[i] * std::acos(std::clamp(e1.dot(e2) / l, -1.0, 1.0));
            }
        }
        std::sort(sides.begin(), sides.end());
        std::vector<char> border(P.size(), 0);
        for (std::size_t i = 0; i < sides.size();) {
            std::size_t j = i;
            while (j < sides.size() && sides[j].first == sides[i].first)
                ++j;
            if (j - i == 2) {
                const vec3 n = faceNormal_[sides[i].second / 3] + faceNormal_[sides[i + 1].second / 3];
                for (std::size_t q = i; q < j; ++q)
                    sideNormal_[sides[q].second / 3][sides[q].second % 3] = n;
            } else
                border[sides[i].first >> 32] = border[sides[i].first & 0xFFFFFFFFu] = 1;
            i = j;
        }
        for (std::size_t v = 0; v < P.size(); ++v)
            if (border[v])
                cornerNormal_[v] = vec3{0, 0, 0};
    }

    // Whether p lies behind the parts' nearest point within reach.
    bool behind(const vec3& p, double reach) const
    {
        vec3 c;
        std::uint32_t t = 0;
        if (near_.distance(p, reach, c, &t) >= reach)
            return false;
        return behindTriangle(p, t);
    }
    // Whether p lies behind triangle t at its closest point to p.
    bool behindTriangle(const vec3& p, std::uint32_t t) const
    {
        vec3 w;
        const auto& P = s_.points;
        const auto& tri = s_.triangles[t];
        const vec3 c = closestOnTriangle(p, P[tri[0]], P[tri[1]], P[tri[2]], w);
        const double wk[3] = {w.x, w.y, w.z};
        constexpr double onFeature = 1e-9;
        const int zeros = (wk[0] < onFeature) + (wk[1] < onFeature) + (wk[2] < onFeature);
        vec3 n = faceNormal_[t];
        if (zeros >= 2) {
            for (int q = 0; q < 3; ++q)
                if (!(wk[q] < onFeature))
                    n = cornerNormal_[tri[q]];
        } else if (zeros == 1) {
            for (int q = 0; q < 3; ++q)
                if (wk[q] < onFeature)
                    n = sideNormal_[t][(q + 1) % 3]; // the side opposite corner q
        }
        return (p - c).dot(n) < 0;
    }

  private:
    const soup& s_;
    const nearestTriangles& near_;
    std::vector<vec3> faceNormal_, cornerNormal_;
    std::vector<std::array<vec3, 3>> sideNormal_;
};

// Voxels near the parts that lie behind their nearest point are inside,
// whatever their column says: under a hole in a part's surface (a stage's
// model torn open between teeth that moved apart) the column through the
// hole crosses nothing there, and the voxels round the part's own faces
// beneath would count as outside, the wrap inside the part round them.
// Only voxels that their column puts outside are asked, first of the
// triangle the distance volume found nearest, then, when behind that, of
// the exact nearest one.
void applyFaceSides(const faceSides& sides, grid& g)
{
    for (int k = 0; k < g.nz; ++k)
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const std::size_t v = g.index(i, j, k);
                if (g.face[v] < 0 || g.value[v] < 0)
                    continue;
                const vec3 p = g.position(i, j, k);
                if (sides.behindTriangle(p, std::uint32_t(g.face[v])) && sides.behind(p, double(g.value[v]) + g.h))
                    g.value[v] = -g.value[v];
            }
}

// Narrow wells of outside in the model's solid: a column through a gap the
// model leaves (between two teeth of a stage that moved apart, with no gum
// under them) crosses nothing and counts as outside down to the base, and
// the wrap would follow it there. In each layer across the columns the
// inside is closed (dilated, then eroded) by a square of `reach` either
// side; voxels farther than the band from every part that the closing
// covers become inside. Near the parts the distances stay as they are.
void closeWells(grid& g, double reach)
{
    const int r = int(std::ceil(reach / g.h));
    if (r <= 0)
        return;
    const int nx = g.nx, ny = g.ny;
    std::vector<std::uint8_t> in(std::size_t(nx) * ny), a(in.size()), b(in.size());
    // One pass of a running max (grow) or min (shrink) along x or y.
    auto pass = [&](const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to, bool alongX, bool grow) {
        const int n = alongX ? nx : ny, lines = alongX ? ny : nx;
        for (int l = 0; l < lines; ++l)
            for (int q = 0; q < n; ++q) {
                std::uint8_t v = grow ? 0 : 1;
                for (int o = std::max(0, q - r); o <= std::min(n - 1, q + r); ++o) {
                    const std::uint8_t x = alongX ? from[std::size_t(l) * nx + o] : from[std::size_t(o) * nx + l];
                    v = grow ? std::max(v, x) : std::min(v, x);
                }
                // Beyond the grid's side counts as outside when shrinking.
                if (!grow && (q - r < 0 || q + r > n - 1))
                    v = 0;
                (alongX ? to[std::size_t(l) * nx + q] : to[std::size_t(q) * nx + l]) = v;
            }
    };
    for (int k = 0; k < g.nz; ++k) {
        bool any = false;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                any |= (in[std::size_t(j) * nx + i] = g.value[g.index(i, j, k)] < 0) != 0;
        if (!any)
            continue;
        pass(in, a, true, true);
        pass(a, b, false, true);
        pass(b, a, true, false);
        pass(a, b, false, false);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const std::size_t c = std::size_t(j) * nx + i, v = g.index(i, j, k);
                if (b[c] && !in[c] && g.face[v] < 0)
                    g.value[v] = -std::fabs(g.value[v]);
            }
    }
}

void clearOuterLayer(grid& g, float value)
{
    for (int k = 0; k < g.nz; ++k)
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i)
                if (i == 0 || j == 0 || k == 0 || i == g.nx - 1 || j == g.ny - 1 || k == g.nz - 1)
                    g.value[g.index(i, j, k)] = value;
}

// Closest triangle to p among those nearest to the voxels around p.
std::int32_t closestTriangleNear(const grid& g, const soup& s, const vec3& p, vec3& closest, vec3& weights)
{
    int i0 = int(std::floor((p.x - g.origin.x) / g.h)), j0 = int(std::floor((p.y - g.origin.y) / g.h));
    int k0 = int(std::floor((p.z - g.origin.z) / g.h));
    double best = std::numeric_limits<double>::max();
    std::int32_t bestFace = -1;
    // Neighbouring voxels mostly share their triangle: each is tried once.
    std::int32_t tried[27];
    int triedCount = 0;
    for (int c = 0; c < 27; ++c) {
        int i = i0 + c % 3 - 1, j = j0 + c / 3 % 3 - 1, k = k0 + c / 9 - 1;
        if (i < 0 || j < 0 || k < 0 || i >= g.nx || j >= g.ny || k >= g.nz)
            continue;
        std::int32_t t = g.face[g.index(i, j, k)];
        if (t < 0 || std::find(tried, tried + triedCount, t) != tried + triedCount)
            continue;
        tried[triedCount++] = t;
        vec3 w;
        const auto& tri = s.triangles[std::size_t(t)];
        vec3 q = closestOnTriangle(p, s.points[tri[0]], s.points[tri[1]], s.points[tri[2]], w);
        double d = (q - p).norm();
        if (d < best)
            best = d, bestFace = t, closest = q, weights = w;
    }
    return bestFace;
}

// Keeps the faces of the largest edge-connected component.
void keepLargestComponent(soup& s)
{
    std::vector<std::uint32_t> parent(s.points.size());
    std::iota(parent.begin(), parent.end(), 0u);
    auto find = [&](std::uint32_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    for (const auto& t : s.triangles)
        for (int k = 1; k < 3; ++k)
            parent[find(t[k])] = find(t[0]);
    std::unordered_map<std::uint32_t, std::size_t> count;
    for (const auto& t : s.triangles)
        ++count[find(t[0])];
    std::uint32_t best = 0;
    std::size_t most = 0;
    for (auto& [root, n] : count)
        if (n > most || (n == most && root < best))
            most = n, best = root;
    std::vector<std::array<std::uint32_t, 3>> kept;
    for (const auto& t : s.triangles)
        if (find(t[0]) == best)
            kept.push_back(t);
    s.triangles.swap(kept);
}

// How far beyond the wall's thickness a bracket template's window reaches
// round each bracket, in millimetres.
constexpr double windowMargin = 0.35;

// Moves each flagged point towards its target: the whole way, or half or a
// quarter of it when the whole way would turn a triangle round it over (by
// more than 60 degrees) or shrink it below a tenth of its area; otherwise it
// stays. Points move one after the other, each against its neighbours'
// current places. With `keepDown`, a face whose corners are all flagged and
// that faces against up (z) must keep facing so: turned up, it would fold
// the inner side, which lines along up then cross three times.
void moveGuarded(soup& s, const std::vector<vec3>& target, const std::vector<char>& moves,
                 const std::vector<char>* keepDown = nullptr)
{
    std::vector<std::uint32_t> first(s.points.size() + 1, 0), around;
    for (const auto& t : s.triangles)
        for (auto v : t)
            ++first[v + 1];
    for (std::size_t v = 0; v < s.points.size(); ++v)
        first[v + 1] += first[v];
    around.resize(first.back());
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::uint32_t i = 0; i < s.triangles.size(); ++i)
            for (auto v : s.triangles[i])
                around[fill[v]++] = i;
    }
    auto normalOf = [&](const std::array<std::uint32_t, 3>& t, std::uint32_t moved, const vec3& at) {
        const vec3 a = t[0] == moved ? at : s.points[t[0]];
        const vec3 b = t[1] == moved ? at : s.points[t[1]];
        const vec3 c = t[2] == moved ? at : s.points[t[2]];
        return (b - a).cross(c - a);
    };
    for (std::uint32_t v = 0; v < s.points.size(); ++v) {
        if (!moves[v])
            continue;
        const vec3 from = s.points[v];
        for (double share : {1.0, 0.5, 0.25}) {
            const vec3 to = from + (target[v] - from) * share;
            bool ok = true;
            for (std::uint32_t i = first[v]; i < first[v + 1] && ok; ++i) {
                const auto& t = s.triangles[around[i]];
                const vec3 before = normalOf(t, v, from), after = normalOf(t, v, to);
                const double nb = before.norm(), na = after.norm();
                ok = na > 0.1 * nb && na > 1e-12 && after.dot(before) > 0.5 * na * nb;
                if (ok && keepDown && before.z < 0 && (*keepDown)[t[0]] && (*keepDown)[t[1]] && (*keepDown)[t[2]])
                    ok = after.z < 0;
            }
            if (ok) {
                s.points[v] = to;
                break;
            }
        }
    }
}

// Keeps the inner side's faces themselves, not only their corners, clear of
// the parts: where a face with all corners on the inner side (`innerSide`),
// sampled at its centre, its edge midpoints and towards its corners, comes
// nearer than `clearance` less `slack` (the chord across a sharp ridge or
// cusp cuts in between corners lying on the offset), the corners spanning
// the sample move into the wall by the shortfall, guarded as moveGuarded
// does; with `keepFacingDown` (a swept shell, whose inner side every line
// along up crosses once) no face of the inner side is turned to face up,
// and such a corner goes along up instead. A few rounds, each
// re-sampling only the faces round what moved. Only faces with their centre
// within `reach` of the parts are sampled; the first pass over them runs on
// up to four threads.
void clearFaceSamples(soup& s, const std::vector<char>& innerSide, const nearestTriangles& near, double clearance,
                      double slack, double reach, bool keepFacingDown)
{
    const std::uint32_t nf = std::uint32_t(s.triangles.size());
    // The centre, the edge midpoints and points towards each corner (where
    // the face bends away from a corner on the offset over a cusp).
    static constexpr double weights[7][3] = {{1 / 3., 1 / 3., 1 / 3.}, {0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5},
                                             {0.8, 0.1, 0.1},         {0.1, 0.8, 0.1}, {0.1, 0.1, 0.8}};
    // How far the face's samples fall short of the clearance (0 when all
    // are clear within the slack); -1 for a face beyond reach.
    auto shortfall = [&](std::uint32_t i, bool checkReach, int* worstSample = nullptr) {
        const auto& t = s.triangles[i];
        vec3 q;
        if (checkReach && !(innerSide[t[0]] && innerSide[t[1]] && innerSide[t[2]]))
            return -1.0;
        if (checkReach) {
            const vec3 c = (s.points[t[0]] + s.points[t[1]] + s.points[t[2]]) * (1.0 / 3);
            if (near.distance(c, reach, q) >= reach)
                return -1.0;
        }
        double worst = 0;
        for (int k = 0; k < 7; ++k) {
            const auto& w = weights[k];
            const vec3 p = s.points[t[0]] * w[0] + s.points[t[1]] * w[1] + s.points[t[2]] * w[2];
            const double gap = clearance - near.distance(p, clearance, q);
            if (gap > worst) {
                worst = gap;
                if (worstSample)
                    *worstSample = k;
            }
        }
        return worst > slack ? worst : 0.0;
    };
    std::vector<double> faceShort(nf, 0);
    std::vector<std::int8_t> faceSample(nf, 0);
    {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        std::vector<std::thread> pool;
        for (unsigned k = 0; k < threads; ++k)
            pool.emplace_back([&, k] {
                for (std::uint32_t i = k; i < nf; i += threads)
                {
                    int k = 0;
                    faceShort[i] = shortfall(i, true, &k);
                    faceSample[i] = std::int8_t(k);
                }
            });
        for (auto& th : pool)
            th.join();
    }
    std::vector<std::uint32_t> first(s.points.size() + 1, 0), around;
    for (std::uint32_t i = 0; i < nf; ++i)
        if (faceShort[i] >= 0)
            for (auto v : s.triangles[i])
                ++first[v + 1];
    for (std::size_t v = 0; v < s.points.size(); ++v)
        first[v + 1] += first[v];
    around.resize(first.back());
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::uint32_t i = 0; i < nf; ++i)
            if (faceShort[i] >= 0)
                for (auto v : s.triangles[i])
                    around[fill[v]++] = i;
    }
    std::vector<std::uint32_t> todo;
    for (std::uint32_t i = 0; i < nf; ++i)
        if (faceShort[i] > 0)
            todo.push_back(i);
    std::vector<double> need(s.points.size(), 0);
    std::vector<vec3> target(s.points.size());
    std::vector<char> moves(s.points.size(), 0), queued(nf, 0);
    for (int round = 0; round < 6 && !todo.empty(); ++round) {
        std::vector<std::uint32_t> pushed;
        for (std::uint32_t i : todo) {
            int k = faceSample[i];
            const double worst = round == 0 ? faceShort[i] : shortfall(i, false, &k);
            if (worst <= 0)
                continue;
            // The corners that span the sample falling short.
            for (int c = 0; c < 3; ++c) {
                if (weights[k][c] == 0)
                    continue;
                const auto v = s.triangles[i][std::size_t(c)];
                if (need[v] == 0)
                    pushed.push_back(v);
                need[v] = std::max(need[v], worst);
            }
        }
        if (pushed.empty())
            break;
        // Into the wall: against the outward normal round the corner, which
        // on the inner side faces the parts (also from a corner that lies
        // just inside them).
        for (auto v : pushed) {
            vec3 n{0, 0, 0};
            for (std::uint32_t k = first[v]; k < first[v + 1]; ++k) {
                const auto& t = s.triangles[around[k]];
                n = n + (s.points[t[1]] - s.points[t[0]]).cross(s.points[t[2]] - s.points[t[0]]);
            }
            if (n.norm() <= 1e-12)
                continue;
            target[v] = s.points[v] - n * (need[v] / n.norm());
            moves[v] = 1;
        }
        std::vector<vec3> from(pushed.size());
        for (std::size_t k = 0; k < pushed.size(); ++k)
            from[k] = s.points[pushed[k]];
        moveGuarded(s, target, moves, keepFacingDown ? &innerSide : nullptr);
        // A corner held back lest a face turn up goes along up instead, into
        // the wall over a side that faces against up: no face turns over in
        // the projection across up. Along up the clearance grows by the
        // normal's part along it per unit, up to four times the shortfall.
        bool again = false;
        for (std::size_t k = 0; k < pushed.size() && keepFacingDown; ++k) {
            const auto v = pushed[k];
            const bool held = moves[v] && s.points[v].x == from[k].x && s.points[v].y == from[k].y &&
                              s.points[v].z == from[k].z;
            moves[v] = 0;
            if (!held)
                continue;
            const vec3 d = target[v] - s.points[v];
            const double length = d.norm();
            if (length <= 1e-12 || d.z <= 0)
                continue;
            target[v] = s.points[v] + vec3{0, 0, need[v] / std::max(0.25, d.z / length)};
            moves[v] = 1, again = true;
        }
        if (again)
            moveGuarded(s, target, moves, &innerSide);
        todo.clear();
        for (auto v : pushed) {
            need[v] = 0, moves[v] = 0;
            for (std::uint32_t k = first[v]; k < first[v + 1]; ++k)
                if (!queued[around[k]])
                    queued[around[k]] = 1, todo.push_back(around[k]);
        }
        for (std::uint32_t i : todo)
            queued[i] = 0;
    }
}

// Undoes the moves that make faces cross: marching tetrahedra never give a
// surface that crosses itself, but moving its vertices onto the shell and
// the thickness can fold it where the shell folds. The corners of crossing
// faces go halfway back to where the volume put them, then all the way, and
// then their neighbours too, until no face crosses another as the surface
// is written (float corners in the world frame, tested exactly); where the
// volume's own surface crosses once rounded, the corners round the crossing
// are moved to their neighbours' centre (a few times at most). After the
// first test of every face, only the faces near what changed are tested
// again. False when crossings remain with every vertex concerned back in place.
bool undoCrossings(soup& s, const std::vector<vec3>& original, const frame& fr)
{
    const std::size_t n = s.points.size();
    std::vector<std::array<float, 3>> world(n);
    auto place = [&](std::size_t v) {
        const vec3 p = fr.toWorld(s.points[v]);
        world[v] = {float(p.x), float(p.y), float(p.z)};
    };
    for (std::size_t v = 0; v < n; ++v)
        place(v);
    std::vector<std::array<unsigned, 3>> tris(s.triangles.begin(), s.triangles.end());
    // A face crossing a changed one has a corner within the two faces'
    // longest edges of a changed vertex: the faces with a corner in a cell of
    // that size next to one holding a changed vertex.
    auto facesNear = [&](const std::vector<std::uint32_t>& changed) {
        double longest = 0;
        for (const auto& t : s.triangles)
            for (int k = 0; k < 3; ++k)
                longest = std::max(longest, (s.points[t[k]] - s.points[t[(k + 1) % 3]]).norm());
        const double reach = 2 * longest + 1e-6;
        auto keyOf = [&](const vec3& p, int dx, int dy, int dz) {
            return (std::uint64_t(std::int64_t(std::floor(p.x / reach)) + dx) * 73856093ULL) ^
                   (std::uint64_t(std::int64_t(std::floor(p.y / reach)) + dy) * 19349663ULL) ^
                   (std::uint64_t(std::int64_t(std::floor(p.z / reach)) + dz) * 83492791ULL);
        };
        std::unordered_set<std::uint64_t> hot;
        for (auto v : changed)
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz)
                        hot.insert(keyOf(s.points[v], dx, dy, dz));
        std::vector<unsigned> near;
        for (std::uint32_t f = 0; f < s.triangles.size(); ++f)
            for (auto v : s.triangles[f])
                if (hot.count(keyOf(s.points[v], 0, 0, 0))) {
                    near.push_back(f);
                    break;
                }
        return near;
    };
    std::vector<unsigned> bad = MESH::EDITING::MODIFIER::crossingTriangles(world, tris);
    if (bad.empty())
        return true;

    std::vector<std::uint32_t> first(n + 1, 0), around;
    for (const auto& t : s.triangles)
        for (auto v : t)
            ++first[v + 1];
    for (std::size_t v = 0; v < n; ++v)
        first[v + 1] += first[v];
    around.resize(first.back());
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::uint32_t i = 0; i < s.triangles.size(); ++i)
            for (auto v : s.triangles[i])
                around[fill[v]++] = i;
    }
    std::vector<std::uint8_t> level(n, 0); // 1 halfway back, 2 back in place
    auto stepBack = [&](std::uint32_t v, std::vector<std::uint32_t>& changed) {
        if (level[v] >= 2)
            return false;
        ++level[v];
        s.points[v] = level[v] == 1 ? (s.points[v] + original[v]) * 0.5 : original[v];
        place(v);
        changed.push_back(v);
        return true;
    };
    int smoothings = 0;
    for (int round = 0; round < 24 && !bad.empty(); ++round) {
        std::vector<std::uint32_t> changed;
        for (unsigned f : bad)
            for (auto v : s.triangles[f])
                if (!stepBack(v, changed))
                    for (std::uint32_t i = first[v]; i < first[v + 1]; ++i)
                        for (auto u : s.triangles[around[i]])
                            while (stepBack(u, changed)) {
                            }
        if (changed.empty()) {
            // Crossings of the volume's own surface, once rounded to float
            // (slivers by a grid corner): the corners of those faces and
            // their neighbours are moved to their neighbours' centre.
            if (++smoothings > 4)
                return false;
            std::vector<std::uint32_t> ring;
            for (unsigned f : bad)
                for (auto v : s.triangles[f])
                    for (std::uint32_t i = first[v]; i < first[v + 1]; ++i)
                        for (auto u : s.triangles[around[i]])
                            ring.push_back(u);
            std::sort(ring.begin(), ring.end());
            ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
            std::vector<vec3> centre(ring.size(), vec3{0, 0, 0});
            for (std::size_t r = 0; r < ring.size(); ++r) {
                const auto v = ring[r];
                double weight = 0;
                for (std::uint32_t i = first[v]; i < first[v + 1]; ++i)
                    for (auto u : s.triangles[around[i]])
                        if (u != v)
                            centre[r] = centre[r] + s.points[u], weight += 1;
                centre[r] = weight > 0 ? centre[r] * (1.0 / weight) : s.points[v];
            }
            for (std::size_t r = 0; r < ring.size(); ++r) {
                s.points[ring[r]] = centre[r];
                place(ring[r]);
            }
            changed = ring;
        }
        const auto near = facesNear(changed);
        bad = MESH::EDITING::MODIFIER::crossingTriangles(world, tris, &near);
    }
    return bad.empty();
}

void toNode(const soup& s, const frame& fr, editMeshNode& out, bool weld)
{
    out.clear();
    auto& m = *out.getEditMesh();
    std::vector<std::uint32_t> used(s.points.size(), UINT32_MAX);
    for (const auto& t : s.triangles)
        for (auto v : t)
            used[v] = 0;
    m.vertexReserve(ulong32(s.points.size()));
    // With `weld`, points that land on one position (a surface through a
    // voxel corner crosses every edge there at that corner) become one
    // vertex, and the triangles they made degenerate are dropped: an open
    // wrap then has one border vertex per position, as welding another
    // surface along its border needs. Each position's first point, in point
    // order, stands for the others.
    std::vector<MESH::point3f> q(s.points.size());
    for (std::size_t v = 0; v < s.points.size(); ++v)
        if (used[v] == 0) {
            vec3 p = fr.toWorld(s.points[v]);
            q[v] = MESH::point3f(float(p.x), float(p.y), float(p.z));
        }
    std::vector<std::uint32_t> standIn(s.points.size());
    std::iota(standIn.begin(), standIn.end(), 0u);
    if (weld) {
        std::vector<std::uint32_t> order;
        order.reserve(s.points.size());
        for (std::uint32_t v = 0; v < s.points.size(); ++v)
            if (used[v] == 0)
                order.push_back(v);
        auto less = [&](std::uint32_t a, std::uint32_t b) {
            if (q[a].x != q[b].x)
                return q[a].x < q[b].x;
            if (q[a].y != q[b].y)
                return q[a].y < q[b].y;
            if (q[a].z != q[b].z)
                return q[a].z < q[b].z;
            return a < b;
        };
        std::sort(order.begin(), order.end(), less);
        for (std::size_t i = 1; i < order.size(); ++i)
            if (q[order[i]] == q[order[i - 1]])
                standIn[order[i]] = standIn[order[i - 1]];
    }
    for (std::size_t v = 0; v < s.points.size(); ++v)
        if (used[v] == 0)
            used[v] = standIn[v] == v ? m.addVertex(q[v]) : used[standIn[v]];
    std::vector<ulong32> corners;
    corners.reserve(s.triangles.size() * 3);
    for (const auto& t : s.triangles) {
        const std::uint32_t a = used[t[0]], b = used[t[1]], c = used[t[2]];
        if (a != b && b != c && a != c)
            corners.insert(corners.end(), {a, b, c});
    }
    m.addTriFaces(corners.data(), ulong32(corners.size() / 3));
    m.computeEVEF();
    m.computeNormals(true);
}

// The least t in [from, lift] at which point + t dir is `target` clear of
// the parts, given that point + from dir is not: bracketed by doubling steps,
// then bisected. Negative when nothing within lift is clear.
double clearAlong(const nearestTriangles& near, const vec3& point, const vec3& dir, double from, double lift,
                  double target)
{
    vec3 c;
    auto clearAt = [&](double t) { return near.distance(point + dir * t, target, c) >= target; };
    double lo = std::min(from, lift), hi = lo, step = 0.25 * target;
    for (;;) {
        hi = std::min(lift, lo + step);
        if (clearAt(hi))
            break;
        if (hi >= lift)
            return -1;
        lo = hi, step *= 2;
    }
    for (int i = 0; i < 30 && hi - lo > 1e-4; ++i) {
        const double mid = 0.5 * (lo + hi);
        (clearAt(mid) ? hi : lo) = mid;
    }
    return hi;
}

// Moves p along up, never down, until its exact distance from the parts is
// at least o; p keeps its projection, so lines along up still cross the wrap
// once. Each step leaves the ball of radius o round the nearest point, which
// never overshoots; where such steps stall (a groove between steep walls)
// the clear height is bracketed and bisected. Beside a wall along up only
// its top is clear, so the height is bounded by `top` alone (above the
// parts). False, with p left where it was, when nothing up to top is clear.
bool clearAlongUp(const nearestTriangles& near, vec3& point, double o, double top)
{
    const double target = o + 1e-6, lift = top - point.z;
    vec3 c;
    auto clearanceAt = [&](double s) { return near.distance(point + vec3{0, 0, s}, target, c); };
    if (clearanceAt(0) >= target)
        return true;
    double s = 0;
    for (int round = 0; round < 8; ++round) {
        const vec3 away = point + vec3{0, 0, s} - c;
        // Upper root of |away + t up| = target; positive, as away is shorter.
        s += std::sqrt(std::max(0.0, target * target - (away.x * away.x + away.y * away.y))) - away.z;
        if (s > lift)
            return false;
        if (clearanceAt(s) >= target) {
            point.z += s;
            return true;
        }
    }
    s = clearAlong(near, point, {0, 0, 1}, s, lift, target);
    if (s < 0)
        return false;
    point.z += s;
    return true;
}

// Beside a wall along up the clearance grows only by the wall's lean per
// unit lifted, and a point short by less than the sampled volume's own
// error (a skirt's steps, a rounded edge) would be lifted to the wall's end:
// a sliver face that long drags the trim cut down the wall into a notch. A
// point at least o - slack clear is lifted only when a lift of `reach`
// clears it, else left where it is; nearer ones are lifted as clearAlongUp
// lifts them.
bool clearAlongUpNearby(const nearestTriangles& near, vec3& point, double o, double top, double slack,
                        double reach)
{
    vec3 c;
    if (near.distance(point, o - slack, c) < o - slack)
        return clearAlongUp(near, point, o, top);
    clearAlongUp(near, point, o, std::min(top, point.z + reach));
    return true;
}

// Brings p along up onto the offset surface: lifted as clearAlongUpNearby
// does when nearer the parts than o, otherwise lowered by at most maxDrop. The
// drop is the one that reaches o from the plane through the nearest point
// across its direction, kept when p is o clear there (so on convex parts),
// else the clearance beyond o, which keeps every point passed o clear; p
// with no part within o + maxDrop stays. The
// sampled wrap lies above the offset (its level is raised where the sweep
// has creases); lowered, its cleared and its other vertices agree where the
// surface is not steep. False as clearAlongUp.
bool toOffsetAlongUp(const nearestTriangles& near, vec3& point, double o, double top, double maxDrop, double slack,
                     double reach)
{
    const double target = o + 1e-6;
    vec3 c;
    const double d = near.distance(point, target + maxDrop, c);
    if (d < target)
        return clearAlongUpNearby(near, point, o, top, slack, reach);
    // Nothing within reach: p lies over no part but over the wrap's closing
    // of a gap in them, whose level the sweep did not raise.
    if (d >= target + maxDrop)
        return true;
    const double safe = std::min(d - target, maxDrop);
    if (safe < 1e-3 * o)
        return true;
    // Along the nearest point's direction the distance falls by its z part
    // per unit dropped; nothing is within reach when c is not set (d is
    // then the reach itself).
    const vec3 away = point - c;
    const double rate = d < target + maxDrop && away.norm() > 0 ? away.z / away.norm() : 1.0;
    const double planar = rate > 0 ? std::min((d - target) / rate, maxDrop) : 0.0;
    if (planar > safe) {
        vec3 c2;
        if (near.distance(point - vec3{0, 0, planar}, target, c2) >= target) {
            point.z -= planar;
            return true;
        }
    }
    point.z -= safe;
    return true;
}

// Moves p across up (keeping its height) away from the nearest point of the
// parts until its exact distance from them is at least o, by at most
// `reach` in all. Beside a part's vertical edge (a bracket's corner swept
// towards the base) that is the way out; lifted instead, p would climb to
// the part's top and fold the wrap over it. False, with p left where it
// was, when that does not clear it.
bool clearAcrossUp(const nearestTriangles& near, vec3& point, double o, double reach)
{
    const double target = o + 1e-6;
    vec3 p = point, c;
    for (int round = 0; round < 8; ++round) {
        const double d = near.distance(p, target, c);
        if (d >= target) {
            if ((p - point).norm() > reach)
                return false;
            point = p;
            return true;
        }
        const vec3 away = p - c;
        const double across = std::hypot(away.x, away.y);
        if (across <= 1e-9)
            return false;
        // The root of |away + s u| = target along the unit u across up.
        const vec3 u{away.x / across, away.y / across, 0};
        p = p + u * (std::sqrt(std::max(0.0, target * target - away.z * away.z)) - across + 1e-9);
    }
    return false;
}

// Moves p away from the nearest point of the parts until its exact distance
// from them is at least o. In a crease that brings another part nearer, so
// the push repeats from there; where that zigzags (a narrow groove) the
// clear point is bracketed and bisected along the way taken so far. Where
// even that falls short, the zigzag goes on: between two walls the shortfall
// shrinks by a steady factor each round. False, with p left where it was,
// when nothing within `lift` is clear.
bool clearAway(const nearestTriangles& near, vec3& point, double o, double lift)
{
    const double target = o + 1e-6;
    vec3 p = point, c;
    int round = 0;
    for (int rounds : {8, 40}) {
        for (; round < rounds; ++round) {
            const double d = near.distance(p, target, c);
            if (d >= target) {
                point = p;
                return true;
            }
            if (d <= 1e-9)
                return false;
            p = c + (p - c) * (target * (1 + 1e-9) / d);
        }
        const vec3 way = p - point;
        const double taken = way.norm();
        if (taken <= 1e-9 || taken > lift)
            continue;
        const double t = clearAlong(near, point, way * (1 / taken), taken, lift, target);
        if (t >= 0) {
            point = point + way * (t / taken);
            return true;
        }
    }
    return false;
}

// How far the wrap's vertices may be pushed away from the parts to clear
// them, in voxels.
constexpr double pushVoxels = 8;

// Gaps in the model up to twice this wide (mm) are closed in the wrap's
// solid where they lie farther than the band from every part.
constexpr double wellReach = 1.0;

// The shelling keeps its solid this much less than the clearance off the
// parts (its inner side lies on the shell, a little farther).
double faceSlackOf(double voxel)
{
    return std::max(0.008, 0.05 * voxel);
}

// How far the level of a swept volume lies above the offset, in voxels: the
// sweep's offset has creases (between crowns, under overhangs) where the
// sampled field cuts corners and vertices may only move along the
// direction. The aligner wrap's vertices come down onto the offset by at
// most twice that (slopes up to 60 degrees).
constexpr double sweptLevelRaise = 0.2;

// Cell of the nearest-triangle index, in millimetres: the queries reach a
// few tenths of a millimetre, and larger cells cost little more than the
// bounding-ball test of a few more triangles each.
constexpr double nearestCell = 0.75;

// Height of the grid's top layer, above the parts and their offset.
double topOf(const grid& g)
{
    return g.origin.z + g.h * (g.nz - 1);
}

// The triangles of `in` on the side where keep >= 0 (one value per point),
// split where an edge crosses 0; split points are shared by both faces.
void cutSoup(const soup& in, const std::vector<double>& keep, soup& out)
{
    out.points = in.points;
    out.triangles.clear();
    std::unordered_map<std::uint64_t, std::uint32_t> split;
    auto splitVertex = [&](std::uint32_t a, std::uint32_t b) {
        std::uint64_t key = a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
        auto [it, fresh] = split.try_emplace(key, std::uint32_t(out.points.size()));
        if (fresh) {
            double t = keep[a] / (keep[a] - keep[b]);
            out.points.push_back(in.points[a] + (in.points[b] - in.points[a]) * t);
        }
        return it->second;
    };
    for (const auto& t : in.triangles) {
        std::uint32_t poly[4];
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            std::uint32_t a = t[k], b = t[(k + 1) % 3];
            bool ina = keep[a] >= 0, inb = keep[b] >= 0;
            if (ina)
                poly[n++] = a;
            // An end exactly on the cut is the crossing itself: splitting
            // there would add a second vertex at its position.
            if (ina != inb && keep[a] != 0 && keep[b] != 0)
                poly[n++] = splitVertex(a, b);
        }
        for (int k = 1; k + 1 < n; ++k)
            out.triangles.push_back({poly[0], poly[k], poly[k + 1]});
    }
}

// --- fairing of the sampled wrap -------------------------------------------

// Score of triangle (a, b, c) that grows with its smallest angle: minus the
// largest cosine of its corners (-1 when degenerate).
double angleScore(const vec3& a, const vec3& b, const vec3& c)
{
    const vec3 e[3] = {b - a, c - b, a - c};
    const double l[3] = {e[0].norm(), e[1].norm(), e[2].norm()};
    if (l[0] == 0 || l[1] == 0 || l[2] == 0)
        return -1;
    double largest = -1;
    for (int k = 0; k < 3; ++k)
        largest = std::max(largest, -e[k].dot(e[(k + 2) % 3]) / (l[k] * l[(k + 2) % 3]));
    return -largest;
}

// Evens out the triangles of a marching-tetrahedra wrap (local frame, z the
// side the wrap faces) without giving up what the wrap guarantees: short
// edges are collapsed, inner vertices moved within their tangent plane
// towards their neighbours' centre and edges flipped where that raises the
// smallest angle. A change is kept only when no face turns against z or
// over, the smallest angle of the faces it touches does not drop, and the
// moved or new points stay as clear of the parts as the wrap was (the
// clearance o, or the point's own clearance where that is less). Border
// vertices stay where they are.
void fairWrap(soup& s, const grid& g, const nearestTriangles& near, double o)
{
    auto& pts = s.points;
    auto& tris = s.triangles;
    // Points at one position become one vertex (a surface through a voxel
    // corner crosses every edge there at that corner).
    {
        std::vector<std::uint32_t> order(pts.size()), standIn(pts.size());
        std::iota(order.begin(), order.end(), 0u);
        std::iota(standIn.begin(), standIn.end(), 0u);
        auto less = [&](std::uint32_t a, std::uint32_t b) {
            const vec3 &p = pts[a], &q = pts[b];
            return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z != q.z ? p.z < q.z : a < b;
        };
        std::sort(order.begin(), order.end(), less);
        for (std::size_t i = 1; i < order.size(); ++i) {
            const vec3 &p = pts[order[i]], &q = pts[order[i - 1]];
            if (p.x == q.x && p.y == q.y && p.z == q.z)
                standIn[order[i]] = standIn[order[i - 1]];
        }
        std::vector<std::array<std::uint32_t, 3>> kept;
        kept.reserve(tris.size());
        for (auto t : tris) {
            for (auto& v : t)
                v = standIn[v];
            if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
                kept.push_back(t);
        }
        tris.swap(kept);
    }
    const std::size_t nv = pts.size();
    std::vector<char> alive(tris.size(), 1);
    std::vector<std::vector<std::uint32_t>> vf(nv);
    for (std::uint32_t f = 0; f < tris.size(); ++f)
        for (auto v : tris[f])
            vf[v].push_back(f);
    // Fixed: border vertices and those on an edge used by more than two faces.
    std::vector<char> fixedVertex(nv, 0);
    {
        std::vector<std::pair<std::uint64_t, int>> edges;
        edges.reserve(tris.size() * 3);
        for (const auto& t : tris)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = std::min(t[k], t[(k + 1) % 3]), b = std::max(t[k], t[(k + 1) % 3]);
                edges.push_back({(std::uint64_t(a) << 32) | b, 0});
            }
        std::sort(edges.begin(), edges.end());
        for (std::size_t i = 0; i < edges.size();) {
            std::size_t j = i;
            while (j < edges.size() && edges[j].first == edges[i].first)
                ++j;
            if (j - i != 2)
                fixedVertex[edges[i].first >> 32] = fixedVertex[edges[i].first & 0xffffffffu] = 1;
            i = j;
        }
    }
    // Exact, as the push that cleared the wrap measures it; distances beyond
    // half a voxel more than o are only known to be that large.
    const double reach = o + 0.5 * g.h;
    auto clearance = [&](const vec3& p) {
        vec3 c;
        return near.distance(p, reach, c);
    };
    auto normalOf = [&](const std::array<std::uint32_t, 3>& t) {
        return (pts[t[1]] - pts[t[0]]).cross(pts[t[2]] - pts[t[0]]);
    };
    auto facingDown = [](const vec3& nf) { return nf.z < -1e-6 * nf.norm(); };
    // True when the faces (given by index, with corners renamed by `rename`)
    // keep their side, no more of them face against z, and their smallest
    // angle is at least `floor`.
    struct faceState {
        vec3 normal;
        bool down;
    };
    std::vector<faceState> before;
    auto record = [&](const std::vector<std::uint32_t>& faces) {
        before.clear();
        for (auto f : faces) {
            const vec3 nf = normalOf(tris[f]);
            before.push_back({nf, facingDown(nf)});
        }
    };
    auto fanMinAngle = [&](const std::vector<std::uint32_t>& faces) {
        double least = 1;
        for (auto f : faces)
            least = std::min(least, angleScore(pts[tris[f][0]], pts[tris[f][1]], pts[tris[f][2]]));
        return least;
    };
    auto stillSound = [&](const std::vector<std::uint32_t>& faces, double floor) {
        int downBefore = 0, downAfter = 0;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const vec3 nf = normalOf(tris[faces[i]]);
            if (nf.dot(before[i].normal) <= 0)
                return false;
            downBefore += before[i].down;
            downAfter += facingDown(nf);
            if (!before[i].down && facingDown(nf))
                return false;
        }
        return downAfter <= downBefore && fanMinAngle(faces) >= floor;
    };
    auto liveFaces = [&](std::uint32_t v, std::vector<std::uint32_t>& out) {
        auto& l = vf[v];
        l.erase(std::remove_if(l.begin(), l.end(), [&](std::uint32_t f) { return !alive[f]; }), l.end());
        out.insert(out.end(), l.begin(), l.end());
    };
    auto neighbours = [&](std::uint32_t v, std::vector<std::uint32_t>& out) {
        out.clear();
        for (auto f : vf[v])
            if (alive[f])
                for (auto w : tris[f])
                    if (w != v && std::find(out.begin(), out.end(), w) == out.end())
                        out.push_back(w);
    };
    const double allowed = o - 1e-4;
    // Each vertex's clearance, or a lower bound of it that is at least o
    // (negative: not known yet). The distance to the parts changes by no
    // more than a point moves, so a small move from a clear point needs no
    // new query.
    std::vector<double> bound(nv, -1.0);
    auto clearanceOf = [&](std::uint32_t v) {
        if (bound[v] < allowed)
            bound[v] = clearance(pts[v]);
        return bound[v];
    };
    // Whether p may replace points whose least clearance is `own` (as
    // clearanceOf gives it), p lying within `reach` of each: p must be o
    // clear, or as clear as they were where that is less. `result` gets a
    // lower bound of p's clearance.
    auto clearEnough = [&](const vec3& p, double own, double reach, double& result) {
        const double need = std::min(allowed, own - 1e-4);
        result = own - reach;
        if (result >= need)
            return true;
        result = clearance(p);
        return result >= need;
    };

    // Short edges go first: marching tetrahedra leave slivers where the
    // surface passes near a voxel corner.
    std::vector<std::uint32_t> fan, na, nb;
    const double shortEdge = 0.3 * g.h;
    for (int round = 0; round < 2; ++round)
        for (std::uint32_t f0 = 0; f0 < tris.size(); ++f0)
            for (int k = 0; k < 3 && alive[f0]; ++k) {
                const std::uint32_t a = tris[f0][k], b = tris[f0][(k + 1) % 3];
                if (fixedVertex[a] || fixedVertex[b] || (pts[a] - pts[b]).norm() >= shortEdge)
                    continue;
                fan.clear();
                liveFaces(a, fan);
                const std::size_t fromA = fan.size();
                liveFaces(b, fan);
                // The edge's two faces, and the link condition: a and b share
                // only the two vertices opposite the edge.
                std::vector<std::uint32_t> shared;
                for (std::size_t i = fromA; i < fan.size(); ++i)
                    if (std::find(fan.begin(), fan.begin() + std::ptrdiff_t(fromA), fan[i]) !=
                        fan.begin() + std::ptrdiff_t(fromA))
                        shared.push_back(fan[i]);
                if (shared.size() != 2)
                    continue;
                neighbours(a, na);
                neighbours(b, nb);
                int common = 0;
                for (auto w : na)
                    common += std::find(nb.begin(), nb.end(), w) != nb.end();
                if (common != 2 || na.size() + nb.size() < 8)
                    continue;
                std::vector<std::uint32_t> kept;
                for (auto f : fan)
                    if (std::find(shared.begin(), shared.end(), f) == shared.end() &&
                        std::find(kept.begin(), kept.end(), f) == kept.end())
                        kept.push_back(f);
                const vec3 mid = (pts[a] + pts[b]) * 0.5;
                double midClearance = 0;
                if (!clearEnough(mid, std::min(clearanceOf(a), clearanceOf(b)),
                                 0.5 * (pts[a] - pts[b]).norm(), midClearance))
                    continue;
                std::vector<std::uint32_t> all = kept;
                all.insert(all.end(), shared.begin(), shared.end());
                const double floor = fanMinAngle(all);
                record(kept);
                const vec3 pa = pts[a], pb = pts[b];
                std::vector<std::pair<std::uint32_t, int>> renamed;
                for (auto f : kept)
                    for (int c = 0; c < 3; ++c)
                        if (tris[f][c] == b)
                            tris[f][c] = a, renamed.push_back({f, c});
                pts[a] = mid;
                if (!stillSound(kept, floor)) {
                    for (auto [f, c] : renamed)
                        tris[f][c] = b;
                    pts[a] = pa;
                    pts[b] = pb;
                    continue;
                }
                for (auto f : shared)
                    alive[f] = 0;
                bound[a] = midClearance;
                for (auto [f, c] : renamed)
                    vf[a].push_back(f);
                vf[b].clear();
            }

    // Tangential relaxation.
    const double wellShaped = -std::cos(35.0 * 3.14159265358979 / 180.0);
    for (int round = 0; round < 4; ++round)
        for (std::uint32_t v = 0; v < nv; ++v) {
            if (fixedVertex[v] || vf[v].empty())
                continue;
            fan.clear();
            liveFaces(v, fan);
            if (fan.size() < 3)
                continue;
            // Fans whose triangles are all well shaped are left alone.
            const double floor = fanMinAngle(fan);
            if (floor >= wellShaped)
                continue;
            neighbours(v, na);
            vec3 centre{0, 0, 0}, normal{0, 0, 0};
            for (auto w : na)
                centre = centre + pts[w] * (1.0 / double(na.size()));
            for (auto f : fan)
                normal = normal + normalOf(tris[f]);
            normal = normal.normalized();
            vec3 delta = centre - pts[v];
            delta = delta - normal * delta.dot(normal);
            if (delta.norm() < 1e-6 * g.h)
                continue;
            record(fan);
            const vec3 old = pts[v];
            const double own = clearanceOf(v);
            bool moved = false;
            for (double step : {0.8, 0.4}) {
                pts[v] = old + delta * step;
                double now = 0;
                if (stillSound(fan, floor) && clearEnough(pts[v], own, step * delta.norm(), now)) {
                    bound[v] = now;
                    moved = true;
                    break;
                }
            }
            if (!moved)
                pts[v] = old;
        }

    // Flips that raise the smallest angle of two nearly coplanar faces.
    {
        const double flat = std::cos(20.0 * 3.14159265358979 / 180.0);
        std::vector<std::uint32_t> pair(2);
        const double poor = -std::cos(30.0 * 3.14159265358979 / 180.0);
        for (int round = 0; round < 3; ++round) {
            int flipped = 0;
            for (std::uint32_t f1 = 0; f1 < tris.size(); ++f1)
                for (int k = 0; k < 3 && alive[f1] &&
                                angleScore(pts[tris[f1][0]], pts[tris[f1][1]], pts[tris[f1][2]]) < poor;
                     ++k) {
                    const std::uint32_t a = tris[f1][k], b = tris[f1][(k + 1) % 3], c = tris[f1][(k + 2) % 3];
                    if (fixedVertex[a] && fixedVertex[b])
                        continue;
                    std::uint32_t f2 = UINT32_MAX, d = 0;
                    int users = 0;
                    for (auto f : vf[a])
                        if (alive[f] && f != f1)
                            for (int m = 0; m < 3; ++m)
                                if (tris[f][m] == b && tris[f][(m + 1) % 3] == a)
                                    f2 = f, d = tris[f][(m + 2) % 3], ++users;
                    if (users != 1 || c == d)
                        continue;
                    const vec3 n1 = normalOf(tris[f1]), n2 = normalOf(tris[f2]);
                    if (n1.dot(n2) < flat * n1.norm() * n2.norm())
                        continue;
                    neighbours(c, na);
                    if (std::find(na.begin(), na.end(), d) != na.end())
                        continue; // c and d already joined
                    pair[0] = f1, pair[1] = f2;
                    const double floor = fanMinAngle(pair) + 1e-4;
                    const auto t1 = tris[f1], t2 = tris[f2];
                    const vec3 mid = (pts[c] + pts[d]) * 0.5;
                    double midClearance = 0;
                    tris[f1] = {a, d, c};
                    tris[f2] = {d, b, c};
                    const vec3 m1 = normalOf(tris[f1]), m2 = normalOf(tris[f2]);
                    const vec3 avg = n1 + n2;
                    const bool sound = m1.dot(avg) > 0 && m2.dot(avg) > 0 &&
                                       (facingDown(m1) + facingDown(m2) <= facingDown(n1) + facingDown(n2)) &&
                                       (facingDown(n1) || !facingDown(m1)) &&
                                       (facingDown(n2) || !facingDown(m2)) && fanMinAngle(pair) >= floor &&
                                       clearEnough(mid, std::min(clearanceOf(c), clearanceOf(d)),
                                                   0.5 * (pts[c] - pts[d]).norm(), midClearance);
                    if (!sound) {
                        tris[f1] = t1, tris[f2] = t2;
                        continue;
                    }
                    // b left f1's corners, a left f2's; c and d gained one.
                    auto drop = [&](std::uint32_t v, std::uint32_t f) {
                        auto& l = vf[v];
                        l.erase(std::remove(l.begin(), l.end(), f), l.end());
                    };
                    drop(b, f1);
                    drop(a, f2);
                    vf[d].push_back(f1);
                    vf[c].push_back(f2);
                    ++flipped;
                }
            if (flipped == 0)
                break;
        }
    }

    std::vector<std::array<std::uint32_t, 3>> kept;
    kept.reserve(tris.size());
    for (std::uint32_t f = 0; f < tris.size(); ++f)
        if (alive[f])
            kept.push_back(tris[f]);
    tris.swap(kept);
}

// The inner side faces the parts, against up: a face of it whose normal has
// a part along up lies in a fold, which lines along up cross three times.
// Where the moves onto the shell turned faces of the volume's inner side so
// (the nearest points of a steep wall lie at heights out of the volume's
// order), the corners of those faces go back to where the volume put them,
// and so on for the faces that this turns in turn.
void unfoldInnerSide(soup& s, const std::vector<vec3>& original, const std::vector<char>& innerSide)
{
    auto upward = [&](const std::array<std::uint32_t, 3>& t, const std::vector<vec3>& at) {
        return (at[t[1]] - at[t[0]]).cross(at[t[2]] - at[t[0]]).z > 0;
    };
    std::vector<std::uint32_t> inner;
    for (std::uint32_t i = 0; i < s.triangles.size(); ++i) {
        const auto& t = s.triangles[i];
        if (innerSide[t[0]] && innerSide[t[1]] && innerSide[t[2]] && !upward(t, original))
            inner.push_back(i);
    }
    for (int round = 0; round < 8; ++round) {
        std::size_t back = 0;
        for (std::uint32_t i : inner) {
            const auto& t = s.triangles[i];
            if (!upward(t, s.points))
                continue;
            for (auto v : t)
                if (s.points[v].x != original[v].x || s.points[v].y != original[v].y || s.points[v].z != original[v].z)
                    s.points[v] = original[v], ++back;
        }
        if (back == 0)
            break;
    }
}

void setProgress(SYSTEM::callBack* p, float v)
{
    if (p)
        p->setValue(v);
}

} // namespace

int shrinkWrapping3Functor::operator()(const std::vector<shrinkWrappingInputDescriptor>& inputs,
                                       const editMeshNode& model,
                                       const MESH::EDITING::MODIFIER::polylineDescriptor& trim,
                                       unsigned seedFace, const MATH::point3<float>& direction,
                                       bool removeUndercuts, float thickness, float offset,
                                       editMeshNode& shell, SYSTEM::callBack* progress) const
{
    (void)thickness;
    shell.clear();
    if (inputs.empty() || model.getEditMesh()->liveFn() == 0)
        return 1;
    vec3 up = toVec(direction) * -1.0;
    if (up.norm() < 1e-12)
        return 2;
    const frame fr(up);
    const double h = shellVoxelSize(step1);
    const double o = double(wrapOffsetOf(offset));

    // The parts in the volume's frame, the model first.
    soup parts;
    std::vector<std::uint16_t> partOf;
    std::vector<std::uint32_t> modelFaceOf;
    appendSoup(model, fr, parts, &modelFaceOf);
    const std::size_t modelTriangles = parts.triangles.size();
    const std::size_t modelPoints = parts.points.size();
    // Each piece of the model is a part of its own: a stage's model is its
    // gingiva and its crowns, open surfaces that overlap where a crown
    // reaches into the gum, and counted as one their crossings cancel there.
    const std::size_t pieces = modelPartsOf(parts, partOf);
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        if (!inputs[i].mesh || inputs[i].mesh == &model)
            continue;
        appendSoup(*inputs[i].mesh, fr, parts, nullptr);
        partOf.resize(parts.triangles.size(), std::uint16_t(std::min<std::size_t>(pieces + i, 65535)));
    }
    std::vector<vec3> line;
    for (const auto& c : trim.controlPoints)
        line.push_back(toVec(c.position));
    std::vector<double> trimValue = trimValues(model, line, seedFace);
    // Auxiliary parts lie on the covered side.
    trimValue.resize(parts.points.size(), 1e9);
    setProgress(progress, 5);

    // The volume spans the covered side with a margin.
    const double margin = o + 4 * h;
    vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (std::size_t v = 0; v < parts.points.size(); ++v) {
        if (v < modelPoints && trimValue[v] < -margin)
            continue;
        const vec3& p = parts.points[v];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    if (lo.x > hi.x)
        return 3;
    lo = lo - vec3{margin, margin, margin};
    hi = hi + vec3{margin, margin, margin};
    const float band = float(o + 2.5 * h);
    grid g;
    g.allocate(lo, hi, h, band);
    closestTriangleTransform(parts, band, g);
    setProgress(progress, 8);
    applyColumnSigns(parts, partOf, band, g);
    {
        // The crowns closed on their own are inside too; the distances stay
        // those of the parts themselves.
        soup closed;
        std::vector<std::uint16_t> closedPartOf;
        closeModelPieces(parts, modelTriangles, pieces, partOf, closed, closedPartOf);
        if (!closed.triangles.empty())
            applyColumnSigns(closed, closedPartOf, band, g, true);
    }
    const nearestTriangles near(parts, nearestCell);
    const faceSides sides(parts, near);
    applyFaceSides(sides, g);
    // Only a model of several pieces has gaps between them to close.
    if (pieces > 1)
        closeWells(g, wellReach);
    if (removeUndercuts)
        // The model swept towards the base: each voxel takes the least value
        // on its upward line.
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i)
                for (int k = g.nz - 2; k >= 0; --k) {
                    float above = g.value[g.index(i, j, k + 1)];
                    float& here = g.value[g.index(i, j, k)];
                    if (above < here)
                        here = above;
                }
    // The sweep's level is raised (sweptLevelRaise) to absorb its creases.
    const float level = float(removeUndercuts ? o + sweptLevelRaise * h : o);
    for (auto& v : g.value)
        v -= level;
    clearOuterLayer(g, band);
    soup wrap;
    marchingTetrahedra(g, wrap);
    setProgress(progress, 9);

    // Trim value of every wrap vertex from its closest model point; vertices
    // nearer the parts than the offset are pushed back onto it: away from the
    // closest point, or with undercut removal straight up (so that lines
    // along the direction still cross the wrap once), where the others come
    // down onto it too.
    std::vector<double> f(wrap.points.size(), 1e9);
    std::vector<char> inBand(wrap.points.size(), 0);
    for (std::size_t v = 0; v < wrap.points.size(); ++v) {
        vec3 c, w;
        std::int32_t t = closestTriangleNear(g, parts, wrap.points[v], c, w);
        if (t < 0)
            continue;
        inBand[v] = 1;
        const auto& tri = parts.triangles[std::size_t(t)];
        if (std::size_t(t) < modelTriangles)
            f[v] = w.x * trimValue[tri[0]] + w.y * trimValue[tri[1]] + w.z * trimValue[tri[2]];
    }
    // Vertices farther than the band from every part (where the wrap closes
    // a gap between parts) take the value of the nearest model point within
    // the gaps' reach. Farther still the wrap covers nothing: it is the
    // volume's closing layer, or the wall of a column that a hole in an open
    // part left outside (the gum's opening between teeth parted apart), and
    // lies beyond the line; on the covered side it would carry the cut up to
    // the volume's end.
    for (std::size_t v = 0; v < wrap.points.size(); ++v) {
        if (inBand[v])
            continue;
        vec3 c, w;
        std::uint32_t t = std::uint32_t(-1);
        const double reach = 2 * wellReach + band;
        if (near.distance(wrap.points[v], reach, c, &t) >= reach) {
            f[v] = -1e9;
            continue;
        }
        if (t >= modelTriangles)
            continue;
        const auto& tri = parts.triangles[t];
        closestOnTriangle(wrap.points[v], parts.points[tri[0]], parts.points[tri[1]], parts.points[tri[2]], w);
        f[v] = w.x * trimValue[tri[0]] + w.y * trimValue[tri[1]] + w.z * trimValue[tri[2]];
    }
    // Islands beyond the trim line inside the covered side (a wall vertex
    // whose closest model point lies below the line) would punch holes:
    // only the largest connected region beyond the line is cut away.
    {
        std::vector<std::uint32_t> parent(wrap.points.size());
        std::iota(parent.begin(), parent.end(), 0u);
        auto find = [&](std::uint32_t x) {
            while (parent[x] != x)
                x = parent[x] = parent[parent[x]];
            return x;
        };
        for (const auto& t : wrap.triangles)
            for (int k = 0; k < 3; ++k)
                if (f[t[k]] < 0 && f[t[(k + 1) % 3]] < 0)
                    parent[find(t[k])] = find(t[(k + 1) % 3]);
        std::unordered_map<std::uint32_t, std::size_t> size;
        for (std::uint32_t v = 0; v < f.size(); ++v)
            if (f[v] < 0)
                ++size[find(v)];
        std::uint32_t largest = UINT32_MAX;
        std::size_t most = 0;
        for (auto& [root, n] : size)
            if (n > most || (n == most && root < largest))
                most = n, largest = root;
        for (std::uint32_t v = 0; v < f.size(); ++v)
            if (f[v] < 0 && find(v) != largest)
                f[v] = -f[v];
    }
    // The covered side's vertices (those beyond are cut away); one left
    // nearer the parts than the offset (less the slack beside walls along
    // up: the sweep's level raise, at most a sixth of the offset) fails the
    // wrap.
    const double push = pushVoxels * h, top = topOf(g), drop = 2 * sweptLevelRaise * h;
    const double slack = std::min(sweptLevelRaise * h, o / 6);
    for (std::size_t v = 0; v < wrap.points.size(); ++v) {
        if (!inBand[v] || f[v] < 0)
            continue;
        // Near the trim line vertices stay where they are: lowered there,
        // the cut would come down beyond the line. Where the push away
        // zigzags without end (the crease where two crowns pressed together
        // overlap: each one's nearest point lies inside the other), the
        // vertex rises along up out of it.
        // A vertex beside an auxiliary part's vertical edge that would be
        // lifted more than a voxel goes across up instead when a push by
        // at most the offset clears it.
        const vec3 from = wrap.points[v];
        const bool cleared =
            removeUndercuts ? toOffsetAlongUp(near, wrap.points[v], o, top, f[v] >= 2 * h ? drop : 0.0, slack, h)
                            : clearAway(near, wrap.points[v], o, push) || clearAlongUp(near, wrap.points[v], o, top);
        if (removeUndercuts && (!cleared || wrap.points[v].z - from.z > h)) {
            vec3 c, across = from;
            std::uint32_t t = 0;
            if (near.distance(from, o, c, &t) < o && t >= modelTriangles && clearAcrossUp(near, across, o, o)) {
                wrap.points[v] = across;
                continue;
            }
        }
        if (!cleared)
            return 4;
    }
    // Cut at trim value 0, keeping the covered side.
    soup cut;
    cutSoup(wrap, f, cut);
    // The cut's own points lie on edges between cleared points, which in a
    // crease may pass nearer the parts.
    for (std::size_t v = wrap.points.size(); v < cut.points.size(); ++v)
        if (!(removeUndercuts ? clearAlongUpNearby(near, cut.points[v], o, top, slack, h)
                              : clearAway(near, cut.points[v], o, push) || clearAlongUp(near, cut.points[v], o, top)))
            return 4;
    keepLargestComponent(cut);
    if (cut.triangles.empty())
        return 3;
    toNode(cut, fr, shell, true);
    setProgress(progress, 11);
    return 0;
}

void shellingComputationFunctor::init()
{
    shellingFlag = false;
    progressTo = 100;
    progress = nullptr;
    progressFrom = 0;
}

void shellingComputationFunctor::translate(std::vector<MATH::point3<float>>& points,
                                           MATH::point3<float>& offset) const
{
    for (auto& p : points)
        p += offset;
}

shellingComputationFunctor::clear_aligner_computation_t
shellingComputationFunctor::operator()(const std::vector<shrinkWrappingInputDescriptor>& inputs, float value,
                                       clear_aligner_quality_t quality, clear_aligner_type_t kind,
                                       editMeshNode& outFirst, editMeshNode& outSecond) const
{
    outSecond.clear();
    const auto& shellMesh = *outFirst.getEditMesh();
    if (shellMesh.liveFn() == 0 || !(value > 0))
        return CA_COMPUTATION_NO_SHELL;
    const float step = quality == CA_QUALITY_GOOD ? 2.0f : quality == CA_QUALITY_BEST ? 1.1f : 2.5f;
    const double h = shellVoxelSize(step), t = value;
    vec3 up{0, 0, 1};
    if (!inputs.empty() && toVec(inputs[0].direction).norm() > 1e-12)
        up = toVec(inputs[0].direction);
    const frame fr(up);
    auto report = [&](float share) {
        if (progress)
            progress->setValue(progressFrom + (progressTo - progressFrom) * share);
    };

    soup s;
    appendSoup(outFirst, fr, s, nullptr);
    // Distance of each shell vertex to the border, along its edges: the
    // edges sorted once, border edges being those used by one triangle.
    std::vector<std::uint64_t> edges;
    edges.reserve(s.triangles.size() * 3);
    for (const auto& tri : s.triangles)
        for (int k = 0; k < 3; ++k) {
            std::uint32_t a = tri[k], b = tri[(k + 1) % 3];
            edges.push_back(a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a);
        }
    std::sort(edges.begin(), edges.end());
    std::vector<double> beta(s.points.size(), 1e30);
    std::vector<std::uint32_t> source(s.points.size(), 0); // nearest border vertex
    std::vector<std::uint32_t> first(s.points.size() + 1, 0), other;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        std::uint32_t a = std::uint32_t(edges[i] >> 32), b = std::uint32_t(edges[i] & 0xFFFFFFFFu);
        ++first[a + 1];
        ++first[b + 1];
        if (j - i == 1)
            beta[a] = beta[b] = 0;
        i = j;
    }
    for (std::size_t v = 0; v < s.points.size(); ++v)
        first[v + 1] += first[v];
    other.resize(first.back());
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < edges.size(); ++i) {
            if (i > 0 && edges[i] == edges[i - 1])
                continue;
            std::uint32_t a = std::uint32_t(edges[i] >> 32), b = std::uint32_t(edges[i] & 0xFFFFFFFFu);
            other[fill[a]++] = b;
            other[fill[b]++] = a;
        }
    }
    std::vector<std::uint64_t>().swap(edges);
    using entry = std::pair<double, std::uint32_t>;
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> front;
    // Shortest edge paths from the border (each vertex settled once).
    for (std::uint32_t v = 0; v < beta.size(); ++v)
        if (beta[v] == 0)
            front.push({0.0, v}), source[v] = v;
    while (!front.empty()) {
        auto [d, v] = front.top();
        front.pop();
        if (d > beta[v])
            continue;
        for (std::uint32_t i = first[v]; i < first[v + 1]; ++i) {
            const std::uint32_t w = other[i];
            const double len = (s.points[v] - s.points[w]).norm();
            if (d + len < beta[w])
                beta[w] = d + len, source[w] = source[v], front.push({beta[w], w});
        }
    }
    report(0.1f);

    vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const auto& p : s.points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const double margin = t + 4 * h;
    const float band = float(t + 2.5 * h);
    grid g;
    g.allocate(lo - vec3{margin, margin, margin}, hi + vec3{margin, margin, margin}, h, band);
    closestTriangleTransform(s, band, g);
    report(0.4f);

    std::vector<vec3> normal(s.triangles.size());
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        const auto& tri = s.triangles[i];
        normal[i] =
            (s.points[tri[1]] - s.points[tri[0]]).cross(s.points[tri[2]] - s.points[tri[0]]).normalized();
    }
    // Which side of the shell a point lies on, when its closest shell point
    // is on an edge or a corner, is told by the angle-weighted normals there
    // (a face's own plane would put points behind a crease in front of it).
    std::vector<vec3> cornerNormal(s.points.size(), vec3{0, 0, 0});
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        const auto& tri = s.triangles[i];
        for (int k = 0; k < 3; ++k) {
            const vec3 e1 = s.points[tri[(k + 1) % 3]] - s.points[tri[k]];
            const vec3 e2 = s.points[tri[(k + 2) % 3]] - s.points[tri[k]];
            const double l = e1.norm() * e2.norm();
            const double angle = l > 0 ? std::acos(std::clamp(e1.dot(e2) / l, -1.0, 1.0)) : 0.0;
            cornerNormal[tri[k]] = cornerNormal[tri[k]] + normal[i] * angle;
        }
    }
    // The normals of the faces on each edge, summed in face order, kept per
    // face side (side k runs from corner k to corner k + 1): the face sides
    // sorted by their edge, each group summed and handed back to its sides.
    std::vector<vec3> edgeNormal(s.triangles.size() * 3);
    {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> sides(edgeNormal.size());
        for (std::size_t i = 0; i < s.triangles.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = s.triangles[i][k], b = s.triangles[i][(k + 1) % 3];
                const std::uint64_t key = a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
                sides[3 * i + k] = {key, std::uint32_t(3 * i + k)};
            }
        std::sort(sides.begin(), sides.end());
        for (std::size_t i = 0; i < sides.size();) {
            std::size_t j = i;
            vec3 n{0, 0, 0};
            for (; j < sides.size() && sides[j].first == sides[i].first; ++j)
                n = n + normal[sides[j].second / 3];
            for (; i < j; ++i)
                edgeNormal[sides[i].second] = n;
        }
    }
    auto sideNormal = [&](std::size_t face, const vec3& w) {
        const auto& tri = s.triangles[face];
        constexpr double onFeature = 1e-7;
        const bool zero[3] = {w.x < onFeature, w.y < onFeature, w.z < onFeature};
        const int zeros = int(zero[0]) + int(zero[1]) + int(zero[2]);
        if (zeros >= 2)
            for (int k = 0; k < 3; ++k)
                if (!zero[k])
                    return cornerNormal[tri[k]];
        if (zeros == 1)
            for (int k = 0; k < 3; ++k)
                if (zero[k])
                    // The side opposite corner k.
                    return edgeNormal[3 * face + std::size_t((k + 1) % 3)];
        return normal[face];
    };
    // Inside the solid: on the front side of the shell and at most t from it,
    // with the closest shell point inside the border (a rim at right angles
    // to the shell there). The distance, not its normal part, bounds the
    // thickness: near creases the closest point is an edge or a corner.
    // Near the border the solid is also cut along the direction at the
    // border's height, so a shell that leans outward at its border gets no
    // lip below the trim line.
    const double rimReach = 2 * t + 2 * h;
    auto terms = [&](const vec3& p, std::int32_t face, vec3& c, double& sd, double& dist, double& rim) {
        vec3 w;
        const auto& tri = s.triangles[std::size_t(face)];
        c = closestOnTriangle(p, s.points[tri[0]], s.points[tri[1]], s.points[tri[2]], w);
        vec3 d = p - c;
        const double plane = d.dot(normal[std::size_t(face)]);
        dist = d.norm();
        sd = std::min({w.x, w.y, w.z}) < 1e-7 ? (d.dot(sideNormal(std::size_t(face), w)) < 0 ? -dist : dist) : plane;
        double b = w.x * beta[tri[0]] + w.y * beta[tri[1]] + w.z * beta[tri[2]];
        double cut = w.x * s.points[source[tri[0]]].z + w.y * s.points[source[tri[1]]].z +
                     w.z * s.points[source[tri[2]]].z;
        double below = std::min(cut - p.z, rimReach - b);
        rim = b > 1e-9 ? std::max(-b, below) : std::max((d - normal[std::size_t(face)] * plane).norm(), below);
    };
    // A bracket template with windows leaves the solid open over each
    // bracket (the auxiliary parts of type 0): nothing of it lies nearer a
    // bracket than the wall's thickness and a little more, so the window
    // goes through the wall all round the bracket.
    soup brackets;
    if (kind == CA_BRACKET_TEMPLATE_WINDOW)
        for (std::size_t i = 1; i < inputs.size(); ++i)
            if (inputs[i].mesh && inputs[i].inputType == 0)
                appendSoup(*inputs[i].mesh, fr, brackets, nullptr);
    // Nothing of the solid may come nearer the parts than the clearance
    // asked of the shell (a fold of the shell could otherwise put solid
    // behind it).
    soup partsSoup;
    if (clearance > 0)
        for (const auto& in : inputs)
            if (in.mesh)
                appendSoup(*in.mesh, fr, partsSoup, nullptr);
    const double keepOff = std::max(0.0, double(clearance) - faceSlackOf(h));
    std::unique_ptr<nearestTriangles> nearParts;
    if (keepOff > 0 && !partsSoup.triangles.empty())
        nearParts = std::make_unique<nearestTriangles>(partsSoup, std::max(0.5, 2 * keepOff));
    auto tooNear = [&](const vec3& p) {
        vec3 c;
        return keepOff - nearParts->distance(p, keepOff + h, c);
    };
    const double windowReach = t + windowMargin;
    // Brackets are looked for this far: beyond it the window's term lies
    // below the wall's own (at least -t inside the wall) and is not taken.
    const double windowLook = windowReach + band;
    std::vector<vec3> bracketLo, bracketHi;
    for (const auto& tri : brackets.triangles) {
        vec3 l = brackets.points[tri[0]], u = l;
        for (int k = 1; k < 3; ++k) {
            const vec3& q = brackets.points[tri[k]];
            l = {std::min(l.x, q.x), std::min(l.y, q.y), std::min(l.z, q.z)};
            u = {std::max(u.x, q.x), std::max(u.y, q.y), std::max(u.z, q.z)};
        }
        bracketLo.push_back(l - vec3{windowLook, windowLook, windowLook});
        bracketHi.push_back(u + vec3{windowLook, windowLook, windowLook});
    }
    // windowReach less the distance to the nearest bracket (negative away
    // from every bracket, down to -band: a term near zero there would count
    // every vertex as on a window's edge, left where the volume put it).
    auto window = [&](const vec3& p) {
        double best = windowLook;
        for (std::size_t i = 0; i < brackets.triangles.size(); ++i) {
            const vec3 &l = bracketLo[i], &u = bracketHi[i];
            if (p.x < l.x || p.y < l.y || p.z < l.z || p.x > u.x || p.y > u.y || p.z > u.z)
                continue;
            const auto& tri = brackets.triangles[i];
            vec3 w;
            best = std::min(best, (closestOnTriangle(p, brackets.points[tri[0]], brackets.points[tri[1]],
                                                     brackets.points[tri[2]], w) -
                                   p)
                                      .norm());
        }
        return windowReach - best - 1e-9;
    };
    // The inner side's own field (behind the shell, or too near the parts)
    // is kept apart from the rest's (the outer side, the rim, the windows):
    // where the wall is a voxel or two thick, a crossing interpolated from
    // both would tilt the inner side towards the outer one's slope and fold
    // it under itself on steep walls.
    std::vector<float> innerTerm(g.size(), band);
    for (int k = 0; k < g.nz; ++k)
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                std::size_t v = g.index(i, j, k);
                if (g.face[v] < 0)
                    continue;
                vec3 c;
                double sd, dist, rim;
                const vec3 p = g.position(i, j, k);
                terms(p, g.face[v], c, sd, dist, rim);
                double rest = std::max(dist - t, rim);
                if (!brackets.triangles.empty())
                    rest = std::max(rest, window(p));
                double inner = -sd;
                if (nearParts && std::max(inner, rest) < h)
                    inner = std::max(inner, tooNear(p));
                innerTerm[v] = float(inner);
                g.value[v] = float(rest);
            }
    clearOuterLayer(g, band);
    soup solid;
    marchingTetrahedra(g, solid, &innerTerm);
    std::vector<float>().swap(innerTerm);
    report(0.8f);

    // Inner vertices onto the shell, outer ones to exactly t from it, as far
    // as no face turns over or shrinks to nothing on the way; the rim and
    // the windows stay as the volume gave them.
    std::vector<vec3> target(solid.points.size());
    std::vector<char> moves(solid.points.size(), 0), innerSide(solid.points.size(), 0);
    for (std::size_t v = 0; v < solid.points.size(); ++v) {
        const vec3 p = solid.points[v];
        vec3 c, w;
        std::int32_t face = closestTriangleNear(g, s, p, c, w);
        if (face < 0)
            continue;
        double sd, dist, rim;
        terms(p, face, c, sd, dist, rim);
        innerSide[v] = std::fabs(sd) < std::fabs(sd - t) && rim <= -0.5 * h &&
                       (brackets.triangles.empty() || window(p) <= -0.5 * h);
        if (rim > -0.5 * h || (!brackets.triangles.empty() && window(p) > -0.5 * h) ||
            (nearParts && tooNear(p) > -0.5 * h && std::fabs(sd) < std::fabs(sd - t)))
            continue;
        if (std::fabs(sd) < std::fabs(sd - t))
            target[v] = c;
        else {
            vec3 away = p - c;
            double d = away.norm();
            if (d <= 1e-9)
                continue;
            target[v] = c + away * (t / d);
        }
        moves[v] = 1;
    }
    const std::vector<vec3> placed = solid.points;
    moveGuarded(solid, target, moves);
    unfoldInnerSide(solid, placed, innerSide);
    if (clearance > 0 && !partsSoup.triangles.empty()) {
        // The faces clear the model as drawn and the auxiliary parts.
        soup clearSoup;
        if (clearOf) {
            appendSoup(*clearOf, fr, clearSoup, nullptr);
            for (std::size_t i = 1; i < inputs.size(); ++i)
                if (inputs[i].mesh)
                    appendSoup(*inputs[i].mesh, fr, clearSoup, nullptr);
        }
        const nearestTriangles clearNear(clearOf ? clearSoup : partsSoup, 0.5);
        // Shortfalls within the volume's own error on a smooth wall (a few
        // micrometres, less at a small clearance) are left.
        clearFaceSamples(solid, innerSide, clearNear, clearance, std::min(0.008, 0.4 * double(clearance)),
                         clearance + 0.5 * h, sweptShell);
    }
    // Pushes that make faces cross are undone with the others.
    if (!undoCrossings(solid, placed, fr))
        return CA_COMPUTATION_NO_SHELL;
    keepLargestComponent(solid);
    if (solid.triangles.empty())
        return CA_COMPUTATION_NO_SHELL;
    toNode(solid, fr, outSecond, false);
    report(1.0f);
    return CA_COMPUTATION_DONE;
}

} // namespace NUX::CADENGINE

// --- directional shrink-wrap ------------------------------------------------

namespace NUX::CADENGINE {

namespace {

using MATH::point3;

void appendBox(const MATH::axisAlignedBox3<float>& b, const frame& fr, soup& s)
{
    const std::uint32_t base = std::uint32_t(s.points.size());
    for (int i = 0; i < 8; ++i)
        s.points.push_back(fr.toLocal(
            {(i & 1) ? b.pMax.x : b.pMin.x, (i & 2) ? b.pMax.y : b.pMin.y, (i & 4) ? b.pMax.z : b.pMin.z}));
    static const std::uint32_t q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                          {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : q) {
        s.triangles.push_back({base + f[0], base + f[1], base + f[2]});
        s.triangles.push_back({base + f[0], base + f[2], base + f[3]});
    }
}

// Unit normal of the least-squares plane through the points (z when there
// are fewer than three or they are collinear).
vec3 fittedNormal(const std::vector<vec3>& points)
{
    if (points.size() < 3)
        return {0, 0, 1};
    vec3 c{0, 0, 0};
    for (const auto& p : points)
        c = c + p * (1.0 / double(points.size()));
    double m[3][3] = {};
    for (const auto& p : points) {
        const double d[3] = {p.x - c.x, p.y - c.y, p.z - c.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] += d[i] * d[j];
    }
    // The eigenvector of the smallest eigenvalue: the largest one of
    // (trace - m), by power iteration from the normal of two rows (exact
    // when the points lie in a plane).
    const vec3 r0{m[0][0], m[0][1], m[0][2]}, r1{m[1][0], m[1][1], m[1][2]}, r2{m[2][0], m[2][1], m[2][2]};
    vec3 v = r0.cross(r1);
    for (const vec3& w : {r1.cross(r2), r2.cross(r0)})
        if (w.norm() > v.norm())
            v = w;
    v = v.norm() > 0 ? v.normalized() : vec3{0, 0, 1};
    const double trace = m[0][0] + m[1][1] + m[2][2];
    for (int round = 0; round < 100; ++round) {
        const vec3 next = v * trace - vec3{r0.dot(v), r1.dot(v), r2.dot(v)};
        if (next.norm() == 0)
            break;
        v = next.normalized();
    }
    return v;
}

point3<float> toPoint(const vec3& v)
{
    return {float(v.x), float(v.y), float(v.z)};
}

void writeDebug(const editMeshNode& mesh, const wstring& path)
{
    mesh.writePlyToFile(path, false, true); // failures are of no consequence
}

using projectIn = ORTHOENGINE::clearAligner::project_in_params;
using projectOut = ORTHOENGINE::clearAligner::project_out_params;

// Voxel size of the projection's volume, in millimetres.
constexpr double projectionVoxel = 0.25;

bool projectAlongDirection(const projectIn& in, projectOut& out)
{
    constexpr double projectionClearance = ORTHOENGINE::clearAligner::projectionClearance;
    if (out.meshes)
        out.meshes->clear();
    if (!in.mesh || !in.direction || !out.meshes || in.pieceCount == 0 ||
        in.mesh->getEditMesh()->liveFn() == 0)
        return false;
    vec3 d = toVec(*in.direction).normalized();
    if (d.norm() == 0)
        return false;
    vec3 n = out.planeNormal ? toVec(*out.planeNormal).normalized() : d;
    if (n.norm() == 0)
        n = d;
    const frame fr(d * -1.0);
    const double h = projectionVoxel, o = projectionClearance;

    soup parts;
    appendSoup(*in.mesh, fr, parts, nullptr);
    if (in.boxes)
        for (const auto& b : *in.boxes)
            if (b.pMin.x <= b.pMax.x)
                appendBox(b, fr, parts);
    std::vector<std::pair<vec3, double>> balls;
    if (in.borderBalls)
        for (const auto& b : in.borderBalls->balls)
            balls.push_back({fr.toLocal(toVec(b.center)), b.radius});

    // The wrap ends where the border balls end along the plane normal (at
    // the model's farthest point without them).
    const vec3 nl = fr.toLocal(n);
    double cutLevel = -1e300;
    for (const auto& [c, r] : balls)
        cutLevel = std::max(cutLevel, c.dot(nl));
    if (balls.empty())
        for (const auto& p : parts.points)
            cutLevel = std::max(cutLevel, p.dot(nl));

    const double margin = o + 4 * h;
    vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    auto grow = [&](const vec3& p, double r) {
        lo = {std::min(lo.x, p.x - r), std::min(lo.y, p.y - r), std::min(lo.z, p.z - r)};
        hi = {std::max(hi.x, p.x + r), std::max(hi.y, p.y + r), std::max(hi.z, p.z + r)};
    };
    for (const auto& p : parts.points)
        grow(p, 0);
    for (const auto& [c, r] : balls)
        grow(c, r);
    const float band = float(o + 2.5 * h);
    grid g;
    g.allocate(lo - vec3{margin, margin, margin}, hi + vec3{margin, margin, margin}, h, band);
    closestTriangleTransform(parts, band, g);
    for (const auto& [c, r] : balls) {
        const double reach = r + band;
        const int i0 = std::max(0, int(std::floor((c.x - reach - g.origin.x) / h)));
        const int i1 = std::min(g.nx - 1, int(std::ceil((c.x + reach - g.origin.x) / h)));
        const int j0 = std::max(0, int(std::floor((c.y - reach - g.origin.y) / h)));
        const int j1 = std::min(g.ny - 1, int(std::ceil((c.y + reach - g.origin.y) / h)));
        const int k0 = std::max(0, int(std::floor((c.z - reach - g.origin.z) / h)));
        const int k1 = std::min(g.nz - 1, int(std::ceil((c.z + reach - g.origin.z) / h)));
        for (int k = k0; k <= k1; ++k)
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    float& v = g.value[g.index(i, j, k)];
                    v = std::min(v, float(std::max(0.0, (g.position(i, j, k) - c).norm() - r)));
                }
    }
    // Inside the swept parts: below the topmost crossing of the voxel's
    // column (the parts need not be closed for that).
    {
        std::vector<float> top(std::size_t(g.nx) * g.ny, -std::numeric_limits<float>::max());
        const double jitter = 1.37e-4 * h; // keeps lines off vertices and edges
        for (const auto& t : parts.triangles) {
            const vec3 &a = parts.points[t[0]], &b = parts.points[t[1]], &c = parts.points[t[2]];
            const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (det == 0)
                continue;
            const int i0 = std::max(0, int(std::ceil((std::min({a.x, b.x, c.x}) - g.origin.x - jitter) / h)));
            const int i1 =
                std::min(g.nx - 1, int(std::floor((std::max({a.x, b.x, c.x}) - g.origin.x - jitter) / h)));
            const int j0 = std::max(0, int(std::ceil((std::min({a.y, b.y, c.y}) - g.origin.y - jitter) / h)));
            const int j1 =
                std::min(g.ny - 1, int(std::floor((std::max({a.y, b.y, c.y}) - g.origin.y - jitter) / h)));
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    const double px = g.origin.x + h * i + jitter, py = g.origin.y + h * j + jitter;
                    const double u = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / det;
                    const double v = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / det;
                    if (u < 0 || v < 0 || u + v > 1)
                        continue;
                    float& z = top[std::size_t(j) * g.nx + i];
                    z = std::max(z, float(u * a.z + v * b.z + (1 - u - v) * c.z));
                }
        }
        for (int k = 0; k < g.nz; ++k)
            for (int j = 0; j < g.ny; ++j)
                for (int i = 0; i < g.nx; ++i)
                    if (g.origin.z + h * k < top[std::size_t(j) * g.nx + i]) {
                        float& v = g.value[g.index(i, j, k)];
                        v = -std::fabs(v);
                    }
    }
    // Swept along the direction: each voxel takes the least distance on its
    // line towards the crowns, so the level set has no undercut.
    for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i)
            for (int k = g.nz - 2; k >= 0; --k) {
                float above = g.value[g.index(i, j, k + 1)];
                float& here = g.value[g.index(i, j, k)];
                here = std::min(here, above);
            }
    const float level = float(o + sweptLevelRaise * h);
    for (auto& v : g.value)
        v -= level;
    clearOuterLayer(g, band);
    soup wrap;
    marchingTetrahedra(g, wrap);
    const nearestTriangles near(parts, nearestCell);
    std::vector<double> keep(wrap.points.size());
    for (std::size_t v = 0; v < wrap.points.size(); ++v) {
        // Only lifted: lowering the other vertices onto the offset, as the
        // aligner's wrap does, would leave the fairing below little room to
        // move them. A vertex left nearer the parts than the offset within
        // the cut fails the wrap.
        const bool stuck = !clearAlongUp(near, wrap.points[v], o, topOf(g));
        keep[v] = cutLevel - wrap.points[v].dot(nl);
        if (stuck && keep[v] >= 0)
            return false;
    }
    soup cut;
    cutSoup(wrap, keep, cut);
    keepLargestComponent(cut);
    if (cut.triangles.empty())
        return false;
    fairWrap(cut, g, near, o);
    for (auto& t : cut.triangles)
        std::swap(t[1], t[2]); // facing the model
    editMeshNode piece;
    toNode(cut, fr, piece, true);
    auto& pm = *piece.getEditMesh();
    for (ulong32 v = 0; v < pm.vn(); ++v)
        pm.vCol(v, 0) = pm.vCol(v, 1) = MESH::vertexColor{0, 0, 0, 255};
    if (out.point) {
        vec3 lowest{0, 0, 0};
        double most = -1e300;
        for (const auto& p : cut.points)
            if (p.dot(nl) > most)
                most = p.dot(nl), lowest = p;
        *out.point = toPoint(fr.toWorld(lowest));
    }
    out.meshes->assign(in.pieceCount - 1, *in.mesh);
    out.meshes->push_back(std::move(piece));
    return true;
}

} // namespace

bool makeBorderSnapMeshFunctor::operator()(const editMeshNode& mesh, const MATH::point3<float>& direction,
                                           const MATH::point3<float>& point, editMeshNode& out) const
{
    out.clear();
    const vec3 d = toVec(direction).normalized();
    if (d.norm() == 0)
        return false;
    const auto& m = *mesh.getEditMesh();
    // Directed border edges: a corner pair whose reverse no live face has.
    std::unordered_map<std::uint64_t, int> directed;
    auto key = [](ulong32 a, ulong32 b) { return (std::uint64_t(a) << 32) | b; };
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                ++directed[key(m.F2V(f, k), m.F2V(f, (k + 1) % m.F2VNUM(f)))];
    auto& om = *out.getEditMesh();
    std::unordered_map<ulong32, std::pair<ulong32, ulong32>> copies; // border vertex -> (on mesh, on plane)
    const double planeOffset = toVec(point).dot(d);
    auto copyOf = [&](ulong32 v) {
        auto [it, fresh] = copies.try_emplace(v);
        if (fresh) {
            vec3 p = toVec(m.vPos(v));
            it->second.first = om.addVertex(m.vPos(v));
            it->second.second = om.addVertex(toPoint(p + d * (planeOffset - p.dot(d))));
        }
        return it->second;
    };
    for (const auto& [k, count] : directed) {
        const ulong32 a = ulong32(k >> 32), b = ulong32(k & 0xFFFFFFFFu);
        if (directed.count(key(b, a)))
            continue;
        auto [a0, a1] = copyOf(a);
        auto [b0, b1] = copyOf(b);
        // Continues the mesh's orientation across its border edge a -> b.
        om.addTriFace(b0, a0, a1);
        om.addTriFace(b0, a1, b1);
    }
    if (om.fn() == 0)
        return false;
    om.computeEVEF();
    om.computeNormals(true);
    return true;
}

bool snapBoundaryToPlaneFunctor::operator()(editMeshNode& mesh, const MATH::point3<float>& direction,
                                            const MATH::plane3<float>& plane) const
{
    const vec3 d = toVec(direction).normalized(), n = toVec(plane.normal);
    const double along = d.dot(n), nn = n.norm();
    if (nn == 0 || std::fabs(along) < 1e-6 * nn)
        return false;
    auto& m = *mesh.getEditMesh();
    soup s;
    for (ulong32 v = 0; v < m.vn(); ++v)
        s.points.push_back(toVec(m.vPos(v)));
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
                s.triangles.push_back({m.F2V(f, 0), m.F2V(f, k), m.F2V(f, k + 1)});
    // Keep value: distance in front of the plane. Vertices within a tenth of
    // their shortest edge of it go onto it first, so the cut leaves no
    // splinters.
    std::vector<double> shortest(s.points.size(), 1e300);
    for (const auto& t : s.triangles)
        for (int k = 0; k < 3; ++k) {
            const double len = (s.points[t[k]] - s.points[t[(k + 1) % 3]]).norm();
            shortest[t[k]] = std::min(shortest[t[k]], len);
            shortest[t[(k + 1) % 3]] = std::min(shortest[t[(k + 1) % 3]], len);
        }
    std::vector<double> keep(s.points.size());
    auto onPlane = [&](vec3 p) { return p - d * ((n.dot(p) + plane.constant) / along); };
    for (std::size_t v = 0; v < s.points.size(); ++v) {
        keep[v] = -(n.dot(s.points[v]) + plane.constant) / nn;
        if (std::fabs(keep[v]) < 0.1 * shortest[v]) {
            s.points[v] = onPlane(s.points[v]);
            keep[v] = 0;
        }
    }
    soup cut;
    cutSoup(s, keep, cut);
    // Border vertices still in front of the plane go onto it along d.
    std::unordered_map<std::uint64_t, int> directed;
    for (const auto& t : cut.triangles)
        for (int k = 0; k < 3; ++k)
            ++directed[(std::uint64_t(t[k]) << 32) | t[(k + 1) % 3]];
    for (const auto& [k, count] : directed) {
        const std::uint32_t a = std::uint32_t(k >> 32), b = std::uint32_t(k & 0xFFFFFFFFu);
        if (directed.count((std::uint64_t(b) << 32) | a))
            continue;
        for (std::uint32_t v : {a, b})
            if (std::fabs(n.dot(cut.points[v]) + plane.constant) > 1e-6 * nn)
                cut.points[v] = onPlane(cut.points[v]);
    }
    editMeshNode result;
    auto& rm = *result.getEditMesh();
    for (const auto& p : cut.points)
        rm.addVertex(toPoint(p));
    std::vector<ulong32> corners;
    for (const auto& t : cut.triangles)
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
            corners.insert(corners.end(), {t[0], t[1], t[2]});
    rm.addTriFaces(corners.data(), ulong32(corners.size() / 3));
    if (rm.fn() == 0)
        return false;
    // Colours of the original vertices are kept.
    for (ulong32 v = 0; v < std::min(m.vn(), rm.vn()); ++v)
        rm.vCol(v, 0) = m.vCol(v, 0), rm.vCol(v, 1) = m.vCol(v, 1);
    rm.removeUnReferenceVertex();
    rm.computeEVEF();
    rm.computeNormals(true);
    mesh = std::move(result);
    return true;
}

bool directionalShrinkWrappingFunctor::operator()(
    const std::vector<shrinkWrappingInputDescriptor>& inputs, const editMeshNode& mesh,
    const MESH::EDITING::MODIFIER::polylineDescriptor& trim, unsigned /*ignored*/,
    const MATH::point3<float>& direction, unsigned pieceCount, editMeshNode& shell, editMeshNode& cutModel,
    std::vector<MATH::axisAlignedBox3<float>>& boxes, MATH::point3<float>& planePoint,
    MATH::point3<float>& planeNormal, std::vector<std::uint8_t>& shellMask, const wstring& folder, bool debug,
    SYSTEM::callBack* progress) const
{
    const auto start = std::chrono::steady_clock::now();
    auto msecs = [](std::chrono::steady_clock::time_point from) {
        return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - from)
            .count();
    };
    const wstring prefix = folder + u"/";
    boxes.clear();
    if (inputs.empty())
        return false;
    vec3 d = toVec(direction);
    setProgress(progress, 7.0f);
    if (inputs[0].mesh) {
        auto& first = *inputs[0].mesh->getEditMesh();
        for (ulong32 f = 0; f < first.fn(); ++f)
            if (!first.isFaceDeleted(f))
                first.selectFace(f);
        first.computeEdges(false);
        first.computeVE(true);
    }
    ORTHOENGINE::clearAligner ca;
    std::vector<ORTHOENGINE::clearAligner::box> localBoxes;
    std::vector<const editMeshNode*> meshes;
    for (const auto& i : inputs)
        meshes.push_back(i.mesh);
    ca.getBBox(meshes, localBoxes);
    localBoxes[0].setNull();

    editMeshNode workMesh(mesh);
    auto& wm = *workMesh.getEditMesh();
    wm.computeEdges(false);
    // Colour code 255 as it lies in memory: its first byte is non-zero, and
    // the projection gives its new vertices a zero first byte.
    const MESH::vertexColor markerColour{255, 0, 0, 0};
    for (ulong32 v = 0; v < wm.vn(); ++v)
        wm.vCol(v, 0) = wm.vCol(v, 1) = markerColour;

    // The plane of the trim line, its normal towards the direction's side.
    std::vector<vec3> line;
    for (const auto& c : trim.controlPoints)
        line.push_back(toVec(c.position));
    vec3 n = fittedNormal(line);
    if (n.dot(d) < 0)
        n = n * -1.0;
    const vec3 m = n.normalized();
    // The control point farthest along n (the first one on a tie).
    vec3 chosen{0, 0, 0};
    double least = std::numeric_limits<float>::max();
    for (const auto& p : line) {
        const double t = p.dot(m * -1.0);
        if (t < least)
            least = t, chosen = p;
    }
    const vec3 e = chosen + n * 2.0;
    const MATH::plane3<float> trimPlane = MATH::plane3<float>::fromPointNormal(toPoint(e), toPoint(n));
    deleteFacesBeyondPlane(workMesh, trimPlane);
    cutModel = workMesh;
    d = d.normalized();
    if (debug)
        writeDebug(workMesh, prefix + u"inBase.ply");

    const auto snapStart = std::chrono::steady_clock::now();
    editMeshNode borderSnap;
    makeBorderSnapMeshFunctor()(workMesh, toPoint(n * -1.0), toPoint(e + n), borderSnap);
    borderSnap.checkState();
    {
        // The border snap mesh joins the cut model.
        auto& cm = *cutModel.getEditMesh();
        const auto& bm = *borderSnap.getEditMesh();
        const ulong32 base = cm.vn();
        for (ulong32 v = 0; v < bm.vn(); ++v)
            cm.vCol(cm.addVertex(bm.vPos(v)), 0) = bm.vCol(v, 0);
        std::vector<ulong32> corners;
        for (ulong32 f = 0; f < bm.fn(); ++f)
            if (!bm.isFaceDeleted(f))
                for (ulong32 k = 1; k + 1 < bm.F2VNUM(f); ++k)
                    corners.insert(corners.end(),
                                   {base + bm.F2V(f, 0), base + bm.F2V(f, k), base + bm.F2V(f, k + 1)});
        cm.addTriFaces(corners.data(), ulong32(corners.size() / 3));
        cm.computeEVEF();
        cm.checkMeshState();
    }
    MESH::EDITING::ballMesh borderBalls;
    MESH::EDITING::ballApproximation().makeBallApproximationSplitEdge(borderSnap, 0.2f, 0.2f, borderBalls);
    borderBalls.initSpatial(30);
    if (debug) {
        writeDebug(borderSnap, prefix + u"borderSnapMesh.ply");
        std::printf("border snap done in %lld msecs\n", msecs(snapStart));
    }

    point3<float> dir = toPoint(d), scratchPoint, normal = toPoint(n);
    std::vector<editMeshNode> results;
    MESH::EDITING::ballMesh scratchBalls;
    ORTHOENGINE::clearAligner::project_in_params pin{&workMesh, &borderBalls, &localBoxes,
                                                     &dir,      pieceCount,   false};
    ORTHOENGINE::clearAligner::project_out_params pout{&results, &scratchPoint, &normal, &scratchBalls};
    const bool projected = ca.project_(pin, pout);
    boxes = localBoxes;
    if (!projected || results.empty()) {
        // Nothing to shell: reported, not passed on as an empty success.
        shell.clear();
        shellMask.clear();
        return false;
    }
    std::vector<editMeshNode> pieces(results.size());
    for (std::size_t k = 0; k < results.size() && k < std::max(1u, pieceCount); ++k) {
        pieces[k] = results[k];
        auto& pm = *pieces[k].getEditMesh();
        for (ulong32 f = 0; f < pm.fn(); ++f) {
            if (pm.isFaceDeleted(f))
                continue;
            bool allMarked = true;
            for (ulong32 c = 0; c < pm.F2VNUM(f); ++c)
                allMarked = allMarked && pm.vCol(pm.F2V(f, c), 0).r != 0;
            if (allMarked || pm.F2VNUM(f) == 0)
                pm.deleteFace(f);
        }
        pm.compactFaces();
        pm.computeEdges(false);
        pm.computeVE(true);
    }
    editMeshNode& last = pieces.back();
    last.reverseFaceOrder(true);
    last.getEditMesh()->computeNormals(true);
    if (debug)
        writeDebug(last, prefix + u"testRemesh_before_SNAP_to_in.ply");

    snapBoundaryToPlaneFunctor()(last, dir, trimPlane);
    planePoint = trimPlane.project(point3<float>(0, 0, 0));
    planeNormal = trimPlane.normal;
    last.removeUnReferenceVertex();
    last.getEditMesh()->compact();
    if (debug)
        writeDebug(last, prefix + u"testRemesh_after_SNAP_to_in.ply");

    setProgress(progress, 11.0f);
    last.getEditMesh()->midpointTriangulate(false, true);
    // Edge flips for better valences; a pass that turns a face against the
    // wrap direction (a fold: lines along it would cross the shell twice)
    // is undone and ends the flipping.
    const vec3 up = d * -1.0;
    auto facingDown = [&](const editMeshNode& node) {
        const auto& sm = *node.getEditMesh();
        std::size_t count = 0;
        for (ulong32 f = 0; f < sm.fn(); ++f) {
            if (sm.isFaceDeleted(f) || sm.F2VNUM(f) < 3)
                continue;
            const vec3 a = toVec(sm.vPos(sm.F2V(f, 0)));
            const vec3 nf = (toVec(sm.vPos(sm.F2V(f, 1))) - a).cross(toVec(sm.vPos(sm.F2V(f, 2))) - a);
            count += nf.dot(up) < -1e-6 * nf.norm();
        }
        return count;
    };
    flippingFunctor flips;
    std::size_t down = facingDown(last);
    for (int pass = 0; pass < 10; ++pass) {
        editMeshNode before = last;
        ulong32 count = 0;
        flips.exec(last, count);
        const std::size_t after = facingDown(last);
        if (after > down) {
            last = std::move(before);
            break;
        }
        down = after;
        if (count == 0)
            break;
    }
    if (debug) {
        writeDebug(last, prefix + u"ssu_remesh_0_0.ply");
        std::printf("%s done in %lld msecs\n", typeid(*this).name(), msecs(start));
    }
    shell = last;
    shellMask.assign(shell.getEditMesh()->vn(), 0);
    return true;
}

} // namespace NUX::CADENGINE

namespace NUX::ORTHOENGINE {

bool clearAligner::project_(const project_in_params& in, project_out_params& out) const
{
    return CADENGINE::projectAlongDirection(in, out);
}

} // namespace NUX::ORTHOENGINE

namespace NUX::CADENGINE {

void shrinkWrappingComputation::exec(const editMeshNode& first, const editMeshNode& second,
                                     const shrinkWrappingParams& params, editMeshNode& outFirst,
                                     editMeshNode& outSecond) const
{
    outFirst.clear();
    outSecond.clear();
    ORTHOENGINE::clearAligner ca;
    std::vector<ORTHOENGINE::clearAligner::box> boxes;
    ca.getBBox({&second}, boxes);
    editMeshNode work(first);
    point3<float> dir = params.direction, normal = params.direction, point;
    std::vector<editMeshNode> results;
    ORTHOENGINE::clearAligner::project_in_params pin{&work, nullptr, &boxes, &dir, 1, false};
    ORTHOENGINE::clearAligner::project_out_params pout{&results, &point, &normal, nullptr};
    if (!ca.project_(pin, pout))
        return;
    outFirst = results.back();
    outFirst.reverseFaceOrder(true);
    std::vector<shrinkWrappingInputDescriptor> in(1);
    in[0].mesh = &work;
    in[0].direction = point3<float>(-dir.x, -dir.y, -dir.z);
    shellingComputationFunctor shelling;
    shelling(in, params.thickness, shellingComputationFunctor::CA_QUALITY_NORMAL,
             shellingComputationFunctor::CA_ALIGNER, outFirst, outSecond);
}

void shrinkWrappingComputation::test(const shrinkWrappingParams& params, const wstring& fileA,
                                     const wstring& fileB, const wstring& fileC, const wstring& outFileA,
                                     const wstring& outFileB) const
{
    editMeshNode meshes[3];
    const wstring names[3] = {fileA, fileB, fileC};
    for (int i = 0; i < 3; ++i) {
        const wstring path = params.debugFolder + names[i];
        const bool read = meshes[i].readPlyFromFile(path);
        std::printf("reading: %s vn: %u\n", OS::toUtf8(path).c_str(),
                    unsigned(meshes[i].getEditMesh()->vn()));
        if (!read) {
            std::printf("%s: cannot read %s\n", typeid(*this).name(), OS::toUtf8(path).c_str());
            return;
        }
    }
    auto& third = *meshes[2].getEditMesh();
    for (ulong32 v = 0; v < third.vn(); ++v)
        third.vCol(v, third.getVertexColorLayer()) = colorFromCode(0xFFFF00FFu);
    editMeshNode resultA, resultB;
    exec(meshes[0], meshes[1], params, resultA, resultB);
    resultA.writePlyToFile(params.debugFolder + outFileA, true, true);
    resultB.writePlyToFile(params.debugFolder + outFileB, true, true);
}

} // namespace NUX::CADENGINE
