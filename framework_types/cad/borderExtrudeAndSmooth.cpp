#include "framework_types/cad/borderExtrudeAndSmooth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <set>
#include <unordered_map>
#include <vector>

namespace NUX::CADENGINE {

namespace {

using MATH::point3;
using point3f = point3<float>;
using MESH::editMesh;

// Border loops as vertex lists in the order of the faces' own half-edges
// (a boundary half-edge a->b appears in exactly one face). A vertex where
// the border touches itself (two outgoing border half-edges) appears once in
// each of the loops through it; a loop continues there on the first
// outgoing border half-edge not yet used.
std::vector<std::vector<ulong32>> borderLoops(const editMesh& m)
{
    // The directed edges of the live faces, sorted: a border half-edge is one
    // that occurs once and whose reverse does not occur.
    std::vector<std::pair<ulong32, ulong32>> directed;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 n = m.fVNum(f);
        for (ulong32 i = 0; i < n; ++i)
            directed.emplace_back(m.fV(f, i), m.fV(f, (i + 1) % n));
    }
    std::sort(directed.begin(), directed.end());
    std::vector<std::pair<ulong32, ulong32>> half;
    std::unordered_map<ulong32, std::vector<std::size_t>> outgoing;
    for (std::size_t i = 0; i < directed.size();) {
        std::size_t j = i + 1;
        while (j < directed.size() && directed[j] == directed[i])
            ++j;
        const auto e = directed[i];
        if (j - i == 1 && !std::binary_search(directed.begin(), directed.end(), std::make_pair(e.second, e.first))) {
            outgoing[e.first].push_back(half.size());
            half.push_back(e);
        }
        i = j;
    }
    std::vector<bool> used(half.size(), false);
    std::vector<std::vector<ulong32>> loops;
    for (std::size_t first = 0; first < half.size(); ++first) {
        if (used[first])
            continue;
        std::vector<ulong32> loop;
        std::size_t h = first;
        bool closed = false;
        while (!used[h]) {
            used[h] = true;
            loop.push_back(half[h].first);
            const ulong32 at = half[h].second;
            if (at == half[first].first) {
                closed = true;
                break;
            }
            const auto it = outgoing.find(at);
            if (it == outgoing.end())
                break;
            std::size_t next = half.size();
            for (std::size_t candidate : it->second)
                if (!used[candidate]) {
                    next = candidate;
                    break;
                }
            if (next == half.size())
                break;
            h = next;
        }
        if (closed && loop.size() >= 3)
            loops.push_back(std::move(loop));
    }
    return loops;
}

// The root as rings that follow the loop: the border smoothed along the
// loop, copied downward and tapered ring by ring. Used when the border does
// not go once round the axis (no chart of the wall exists); a jagged border
// can make these rings fold.
void ringsAlongLoop(const editMesh& in, const std::vector<ulong32>& loop, const std::vector<ulong32>& map,
                    const point3f& origin, const point3f& up, float length, editMesh& m)
{
    const std::size_t n = loop.size();
    // Border positions smoothed along the loop (the border itself stays).
    std::vector<point3f> ring(n);
    for (std::size_t i = 0; i < n; ++i)
        ring[i] = in.vPos(loop[i]);
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<point3f> smoothed(n);
        for (std::size_t i = 0; i < n; ++i)
            smoothed[i] = (ring[(i + n - 1) % n] + ring[i] * 2.0f + ring[(i + 1) % n]) * 0.25f;
        ring = std::move(smoothed);
    }
    float lowest = (ring[0] - origin).dot(up);
    for (const point3f& p : ring)
        lowest = std::min(lowest, (p - origin).dot(up));

    // Ring spacing near the border's mean edge length, at least two rings.
    float perimeter = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        perimeter += ring[i].distance(ring[(i + 1) % n]);
    const float edge = std::max(perimeter / static_cast<float>(n), 1e-3f);
    const int rings = std::clamp(static_cast<int>(std::ceil(length / edge)), 2, 64);

    std::vector<ulong32> previous(n);
    for (std::size_t i = 0; i < n; ++i)
        previous[i] = map[loop[i]];
    for (int k = 1; k <= rings; ++k) {
        const float s = static_cast<float>(k) / static_cast<float>(rings + 1);
        std::vector<ulong32> current(n);
        for (std::size_t i = 0; i < n; ++i) {
            const point3f rel = ring[i] - origin;
            const float h = rel.dot(up);
            const point3f radial = rel - up * h;
            // Heights run from the border down to the apex level; the radius
            // narrows like a root, to a third at the last ring.
            const float height = h + (lowest - length - h) * s;
            const float taper = 1.0f - (2.0f / 3.0f) * s * s;
            current[i] = m.addVertex(origin + up * height + radial * taper);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            // The crown holds the half-edge previous[i] -> previous[j]; the
            // strip takes it reversed.
            m.addTriFace(previous[j], previous[i], current[i]);
            m.addTriFace(previous[j], current[i], current[j]);
        }
        previous = std::move(current);
    }
    point3f axisPoint{0.0f, 0.0f, 0.0f};
    for (const point3f& p : ring)
        axisPoint += p - up * (p - origin).dot(up);
    axisPoint = axisPoint / static_cast<float>(n);
    const ulong32 apex = m.addVertex(axisPoint + up * (lowest - length));
    for (std::size_t i = 0; i < n; ++i)
        m.addTriFace(previous[(i + 1) % n], previous[i], apex);

}

// The root over a chart of the tooth's wall. Each border vertex maps to
// (u, v): its angle round the axis through `origin` along `up` (unwrapped
// along the loop, scaled by the mean radius) and its height. Below the
// border's lowest point lies a first ring, evenly spaced in angle, its
// radius the border's radius smoothed over the angle and drawn in by 15 %.
// The band between border and ring is triangulated in the chart (ear
// clipping of the polygon border, seam, ring, seam), so that its triangles
// do not overlap there however jagged the border is; below the first ring
// the root is a stack of planar rings at the same angles, each star-shaped
// round the axis, tapering to an apex. False (and nothing added) when the
// border does not go once round the axis or the band cannot be triangulated.
//
// With `alongBorder`, u is the length along the border instead of the angle
// (scaled to the same extent), so the border is a graph over u even where it
// turns back round the axis (an undercut as seen from the axis, or a zigzag
// on a steep wall), which folds the chart of angles; each ring point sits in
// the chart half at its even place and half where the border reaches its
// angle, so the band does not twist.
bool rootFromChart(const editMesh& in, const std::vector<ulong32>& loop, const std::vector<ulong32>& map,
                   const point3f& origin, const point3f& up, float length, editMesh& m, bool alongBorder,
                   bool followScallops, const firstRingShape& shape)
{
    const std::size_t n = loop.size();
    constexpr double pi = 3.14159265358979323846;
    // A frame of the plane across the axis.
    const point3f helper = std::fabs(up.x) < 0.9f ? point3f{1.0f, 0.0f, 0.0f} : point3f{0.0f, 1.0f, 0.0f};
    point3f e1 = helper - up * helper.dot(up);
    e1 = e1 / e1.length();
    const point3f e2 = up.cross(e1);

    std::vector<double> angle(n), radius(n), height(n);
    std::size_t lowestAt = 0;
    double perimeter = 0.0, meanRadius = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const point3f rel = m.vPos(map[loop[i]]) - origin;
        height[i] = rel.dot(up);
        const double x = rel.dot(e1), y = rel.dot(e2);
        angle[i] = std::atan2(y, x);
        radius[i] = std::hypot(x, y);
        if (!(radius[i] > 1e-4))
            return false;
        meanRadius += radius[i];
        perimeter += m.vPos(map[loop[i]]).distance(m.vPos(map[loop[(i + 1) % n]]));
        if (height[i] < height[lowestAt])
            lowestAt = i;
    }
    meanRadius /= double(n);
    const double edge = std::max(perimeter / double(n), 1e-3);
    auto wrapped = [&](double a) {
        while (a > pi)
            a -= 2 * pi;
        while (a <= -pi)
            a += 2 * pi;
        return a;
    };
    // Unwrapped angles from the lowest vertex on; the loop must wind once.
    std::vector<double> unwrapped(n + 1);
    unwrapped[0] = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        unwrapped[k + 1] = unwrapped[k] + wrapped(angle[(lowestAt + k + 1) % n] - angle[(lowestAt + k) % n]);
    const double turn = unwrapped[n];
    if (std::fabs(std::fabs(turn) - 2 * pi) > 0.1)
        return false;
    const double sense = turn > 0 ? 1.0 : -1.0;

    // The first ring.
    const double lowest = height[lowestAt];
    const double gap = edge * double(shape.gap);
    const double shrink = 0.85;
    const int ringCount = std::clamp(int(std::ceil(2 * pi * 0.85 * meanRadius / edge)), 12, 512);
    std::vector<double> ringAngle(static_cast<std::size_t>(ringCount)), ringRadius(static_cast<std::size_t>(ringCount));
    const double spread = 0.35; // rad: the width of the smoothing over the angle
    for (int k = 0; k < ringCount; ++k) {
        const double a = angle[lowestAt] + sense * 2 * pi * double(k) / double(ringCount);
        double sum = 0.0, weights = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = wrapped(angle[i] - a) / spread;
            const double w = std::exp(-d * d);
            sum += w * radius[i];
            weights += w;
        }
        ringAngle[std::size_t(k)] = a;
        ringRadius[std::size_t(k)] = shrink * (weights > 0 ? sum / weights : meanRadius);
    }

    // With followScallops, over the chart of angles, two things keep the
    // band between border and first ring from crossing the crown:
    // - The border's place round the loop (an angle from the lowest vertex)
    //   never steps back: where the border does (a cut along mesh edges
    //   zigzags, and on a steep wall a zigzag steps back round the axis) it
    //   is moved on just past the farthest angle reached so far. The border
    //   is then a graph over the chart's first coordinate, and the band a
    //   simple polygon however the border zigzags.
    // - The first ring follows the scallops from below: each of its points
    //   lies `gap` under the lowest border point within `reach` of its
    //   angle, smoothed over `half` ring steps either side (a mean of values
    //   each under the border there, so still under it), its radius the
    //   border's smoothed over a narrow spread. The band is narrow
    //   everywhere and its triangles small, so in space too they keep to
    //   their side of the border, off the crown's faces.
    // Below the first ring the scallops flatten out and the radius narrows
    // to the drawn-in one over the upper part of the root. Otherwise (and
    // along the border) the first ring is level under the lowest point.
    const std::size_t M = std::size_t(ringCount);
    std::vector<double> ringHeight(M, lowest - gap), nearRadius(ringRadius);
    std::vector<double> chartAngle(n + 1);
    for (std::size_t k = 0; k <= n; ++k)
        chartAngle[k] = sense * unwrapped[k];
    if (!alongBorder && followScallops) {
        for (std::size_t k = 1; k <= n; ++k) {
            const double length = double(m.vPos(map[loop[(lowestAt + k - 1) % n]])
                                             .distance(m.vPos(map[loop[(lowestAt + k) % n]])));
            chartAngle[k] = std::max(chartAngle[k], chartAngle[k - 1] + 0.05 * length / meanRadius);
        }
        const double stretch = 2 * pi / chartAngle[n];
        for (double& a : chartAngle)
            a *= stretch;

        const double step = 2 * pi / double(ringCount);
        constexpr int half = 2;
        const double reach = (half + 1.5) * step;
        std::vector<double> floorAt(M, std::numeric_limits<double>::infinity());
        for (std::size_t k = 0; k < n; ++k) {
            const double a0 = chartAngle[k], a1 = chartAngle[k + 1];
            const double h = std::min(height[(lowestAt + k) % n], height[(lowestAt + k + 1) % n]);
            const long first = long(std::ceil((std::min(a0, a1) - reach) / step));
            const long last = long(std::floor((std::max(a0, a1) + reach) / step));
            for (long j = first; j <= last; ++j) {
                const std::size_t at = std::size_t(((j % ringCount) + ringCount) % ringCount);
                floorAt[at] = std::min(floorAt[at], h);
            }
        }
        for (double& f : floorAt)
            if (!std::isfinite(f))
                f = lowest;
        for (std::size_t k = 0; k < M; ++k) {
            double sum = 0.0;
            for (int d = -half; d <= half; ++d)
                sum += floorAt[(k + M + std::size_t(d + int(M))) % M];
            ringHeight[k] = sum / double(2 * half + 1) - gap;
        }
        constexpr double nearSpread = 0.12;
        const double nearShrink = double(shape.drawnIn);
        for (std::size_t k = 0; k < M; ++k) {
            double sum = 0.0, weights = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double d = wrapped(angle[i] - ringAngle[k]) / nearSpread;
                const double w = std::exp(-d * d);
                sum += w * radius[i];
                weights += w;
            }
            nearRadius[k] = nearShrink * (weights > 0 ? sum / weights : meanRadius);
        }
    }

    // The band's polygon in the chart: the border left to right from the
    // lowest vertex round to its copy, then the ring right to left.
    struct corner {
        double u, v;
        std::size_t id; // border position (< n) or n + ring position
    };
    std::vector<corner> poly;
    if (alongBorder) {
        // Length along the border from the lowest vertex, and the angle the
        // border has reached by then (the most it has turned so far).
        std::vector<double> along(n + 1, 0.0), reached(n + 1, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            along[k + 1] = along[k] + double(m.vPos(map[loop[(lowestAt + k) % n]])
                                                 .distance(m.vPos(map[loop[(lowestAt + k + 1) % n]])));
            reached[k + 1] = std::max(reached[k], sense * unwrapped[k + 1]);
        }
        const double full = 2 * pi * meanRadius;
        if (!(along[n] > 0))
            return false;
        for (std::size_t k = 0; k <= n; ++k)
            poly.push_back({along[k] / along[n] * full, height[(lowestAt + k) % n], (lowestAt + k) % n});
        std::size_t j = 0;
        std::vector<double> ringU(std::size_t(ringCount) + 1);
        for (int k = 0; k <= ringCount; ++k) {
            const double t = 2 * pi * double(k) / double(ringCount);
            while (j < n && reached[j + 1] < t)
                ++j;
            double where = along[n];
            if (j < n) {
                const double span = reached[j + 1] - reached[j];
                const double f = span > 0 ? std::clamp((t - reached[j]) / span, 0.0, 1.0) : 0.0;
                where = along[j] + f * (along[j + 1] - along[j]);
            }
            ringU[std::size_t(k)] = 0.5 * (full * double(k) / double(ringCount)) + 0.5 * (where / along[n] * full);
        }
        ringU.front() = 0.0;
        ringU.back() = full;
        for (int k = ringCount; k >= 0; --k)
            poly.push_back({ringU[std::size_t(k)], lowest - gap, n + std::size_t(k % ringCount)});
    } else {
        for (std::size_t k = 0; k <= n; ++k)
            poly.push_back({chartAngle[k] * meanRadius, height[(lowestAt + k) % n], (lowestAt + k) % n});
        for (int k = ringCount; k >= 0; --k)
            poly.push_back({2 * pi * meanRadius * double(k) / double(ringCount), ringHeight[std::size_t(k % ringCount)],
                            n + std::size_t(k % ringCount)});
    }
    const std::size_t N = poly.size();
    // Corners compared as vertices: a border that touches itself passes a
    // vertex twice, and the ring's first corner comes twice.
    std::vector<std::size_t> vertexOf(N);
    for (std::size_t i = 0; i < N; ++i)
        vertexOf[i] = poly[i].id < n ? loop[poly[i].id] : in.vn() + (poly[i].id - n);
    double area2 = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        const corner& a = poly[i];
        const corner& b = poly[(i + 1) % N];
        area2 += a.u * b.v - b.u * a.v;
    }
    const double orient = area2 > 0 ? 1.0 : -1.0;
    auto turnOf = [&](const corner& a, const corner& b, const corner& c) {
        return orient * ((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u));
    };
    std::vector<std::size_t> prev(N), next(N);
    for (std::size_t i = 0; i < N; ++i) {
        prev[i] = (i + N - 1) % N;
        next[i] = (i + 1) % N;
    }
    // The seam's two sides are one edge, and each side's corners are the same
    // vertices: a new diagonal must not be an edge the band has already.
    std::set<std::pair<std::size_t, std::size_t>> inner;
    auto key = [](std::size_t a, std::size_t b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    inner.insert(key(loop[lowestAt], in.vn()));
    // Nor an edge of the crown between two border vertices.
    {
        std::vector<char> onBorder(in.vn(), 0);
        for (ulong32 v : loop)
            onBorder[v] = 1;
        for (ulong32 f = 0; f < in.fn(); ++f) {
            if (in.isFaceDeleted(f))
                continue;
            const ulong32 c = in.fVNum(f);
            for (ulong32 i = 0; i < c; ++i) {
                const ulong32 a = in.fV(f, i), b = in.fV(f, (i + 1) % c);
                if (onBorder[a] && onBorder[b])
                    inner.insert(key(a, b));
            }
        }
    }
    std::vector<std::array<std::size_t, 3>> band;
    // Ears are clipped best first: the shortest new diagonal in space, so
    // that the band zips border and ring together instead of fanning wide
    // (a wide fan's flat triangles leave the wall and cut each other). A
    // triangle of three border corners would lie along the crown's wall and
    // cut through its faces: it is taken only while no ear reaches the ring.
    // Points added inside the band (ids from hubId on): places and radii.
    const std::size_t hubId = n + std::size_t(ringCount);
    std::vector<point3f> extra;
    std::vector<double> extraRadius;
    auto radiusOfId = [&](std::size_t id) {
        return id < n ? radius[id] : id >= hubId ? extraRadius[id - hubId] : nearRadius[id - n];
    };
    auto position = [&](std::size_t id) {
        if (id < n)
            return m.vPos(map[loop[id]]);
        if (id >= hubId)
            return extra[id - hubId];
        const double a = ringAngle[id - n], rr = nearRadius[id - n];
        return origin + up * float(ringHeight[id - n]) + e1 * float(rr * std::cos(a)) + e2 * float(rr * std::sin(a));
    };
    constexpr double none = std::numeric_limits<double>::infinity();
    std::vector<double> score(N, none);
    std::vector<char> live(N, 1);
    auto evaluate = [&](std::size_t at) {
        const std::size_t a = prev[at], b = next[at];
        score[at] = none;
        if (vertexOf[a] == vertexOf[at] || vertexOf[b] == vertexOf[at] || vertexOf[a] == vertexOf[b] ||
            inner.count(key(vertexOf[a], vertexOf[b])) != 0 || !(turnOf(poly[a], poly[at], poly[b]) > 0))
            return;
        for (std::size_t j = next[b]; j != a; j = next[j]) {
            // A corner on or inside the candidate keeps it from being an ear.
            const corner& p = poly[j];
            if (turnOf(poly[a], poly[at], p) >= 0 && turnOf(poly[at], poly[b], p) >= 0 &&
                turnOf(poly[b], poly[a], p) >= 0)
                return;
        }
        const bool reachesRing = poly[a].id >= n || poly[at].id >= n || poly[b].id >= n;
        score[at] = double(position(poly[a].id).distance(position(poly[b].id))) + (reachesRing ? 0.0 : 1e9);
    };
    for (std::size_t i = 0; i < N; ++i)
        evaluate(i);
    std::size_t left = N, at = 0;
    bool refreshed = false;
    while (left > 3) {
        std::size_t best = N;
        for (std::size_t i = 0; i < N; ++i)
            if (live[i] && score[i] < none && (best == N || score[i] < score[best]))
                best = i;
        if (best != N)
            evaluate(best); // a diagonal taken since may have made it invalid
        if (refreshed && best == N) {
            // No ear is left that does not repeat an edge (the crown's, or a
            // diagonal taken): a corner whose ear is otherwise fine gives way
            // to a point inside that ear, drawn in from the wall, joined to it
            // by two triangles; the polygon keeps its size, the point offers
            // new diagonals.
            // A corner that is such a point already gave way once without
            // freeing an ear (its neighbours' diagonal is still taken): any
            // other corner goes first, so that the points do not pile up in
            // one ear until the band gives up.
            std::size_t corner0 = N, again = N;
            for (std::size_t i = at, k = 0; k < left && corner0 == N; i = next[i], ++k) {
                const std::size_t a = prev[i], b = next[i];
                if (vertexOf[a] == vertexOf[i] || vertexOf[b] == vertexOf[i] || vertexOf[a] == vertexOf[b] ||
                    !(turnOf(poly[a], poly[i], poly[b]) > 0))
                    continue;
                bool empty = true;
                for (std::size_t j = next[b]; j != a && empty; j = next[j])
                    empty = !(turnOf(poly[a], poly[i], poly[j]) >= 0 && turnOf(poly[i], poly[b], poly[j]) >= 0 &&
                              turnOf(poly[b], poly[a], poly[j]) >= 0);
                if (!empty)
                    continue;
                if (poly[i].id < hubId)
                    corner0 = i;
                else if (again == N)
                    again = i;
            }
            if (corner0 == N)
                corner0 = again;
            if (corner0 == N || extra.size() >= n)
                return false;
            const std::size_t a = prev[corner0], b = next[corner0];
            const double u = (poly[a].u + poly[corner0].u + poly[b].u) / 3.0;
            const double v = (poly[a].v + poly[corner0].v + poly[b].v) / 3.0;
            const double rr =
                shrink * (radiusOfId(poly[a].id) + radiusOfId(poly[corner0].id) + radiusOfId(poly[b].id)) / 3.0;
            const std::size_t id = hubId + extra.size();
            if (alongBorder) {
                // u is no angle here: the point is the ear's corners' mean.
                extra.push_back((position(poly[a].id) + position(poly[corner0].id) + position(poly[b].id)) / 3.0f);
            } else {
                const double t = angle[lowestAt] + sense * u / meanRadius;
                extra.push_back(origin + up * float(v) + e1 * float(rr * std::cos(t)) + e2 * float(rr * std::sin(t)));
            }
            extraRadius.push_back(rr);
            const std::size_t vertex = in.vn() + std::size_t(ringCount) + extra.size();
            band.push_back({poly[a].id, poly[corner0].id, id});
            band.push_back({poly[corner0].id, poly[b].id, id});
            inner.insert(key(vertexOf[a], vertex));
            inner.insert(key(vertexOf[b], vertex));
            inner.insert(key(vertexOf[corner0], vertex));
            poly[corner0] = {u, v, id};
            vertexOf[corner0] = vertex;
            evaluate(a);
            evaluate(corner0);
            evaluate(b);
            refreshed = false;
            continue;
        }
        if (best == N || score[best] == none) {
            // Ears that an earlier clip freed are found by a full pass.
            for (std::size_t i = 0; i < N; ++i)
                if (live[i])
                    evaluate(i);
            refreshed = best == N;
            continue;
        }
        refreshed = false;
        const std::size_t a = prev[best], b = next[best];
        band.push_back({poly[a].id, poly[best].id, poly[b].id});
        inner.insert(key(vertexOf[a], vertexOf[b]));
        next[a] = b;
        prev[b] = a;
        live[best] = 0;
        --left;
        at = a;
        evaluate(a);
        evaluate(b);
    }
    {
        const std::size_t a = prev[at], b = next[at];
        if (vertexOf[a] == vertexOf[at] || vertexOf[b] == vertexOf[at] || vertexOf[a] == vertexOf[b])
            return false;
        band.push_back({poly[a].id, poly[at].id, poly[b].id});
    }

    // Rings below the first, at the same angles, tapering to a third; the
    // apex. At every angle the rings step down (the scallop's share of the
    // height only shrinks with depth), so neighbouring rings never fold.
    const int rings = std::clamp(static_cast<int>(std::ceil(length / edge)), 2, 64);
    const point3f base = origin;
    double scallop = 0.0;
    for (double h : ringHeight)
        scallop = std::max(scallop, h - (lowest - gap));
    const double flatAt = std::clamp(2.0 * scallop / std::max(double(length) - gap, 1e-3), 0.25, 0.75);
    std::vector<std::vector<ulong32>> ring(static_cast<std::size_t>(rings));
    for (int r = 0; r < rings; ++r) {
        const double s = double(r) / double(rings);
        const double h = lowest - gap - (double(length) - gap) * s;
        const double taper = 1.0 - (2.0 / 3.0) * s * s;
        const double t = std::min(1.0, s / flatAt), keep = (1.0 - t) * (1.0 - t);
        for (int k = 0; k < ringCount; ++k) {
            const std::size_t at = std::size_t(k);
            const double a = ringAngle[at];
            const double rr = (nearRadius[at] + (ringRadius[at] - nearRadius[at]) * t) * taper;
            const double hk = h + (ringHeight[at] - (lowest - gap)) * keep;
            ring[std::size_t(r)].push_back(m.addVertex(base + up * float(hk) + e1 * float(rr * std::cos(a)) +
                                                       e2 * float(rr * std::sin(a))));
        }
    }
    std::vector<ulong32> extraVertex;
    for (const point3f& p : extra)
        extraVertex.push_back(m.addVertex(p));
    auto idOf = [&](std::size_t id) {
        return id < n ? map[loop[id]] : id >= hubId ? extraVertex[id - hubId] : ring[0][id - n];
    };
    // The polygon runs the border as the crown's faces do; the band takes
    // its triangles reversed.
    for (const auto& t : band)
        m.addTriFace(idOf(t[2]), idOf(t[1]), idOf(t[0]));
    for (int r = 0; r + 1 < rings; ++r) {
        const auto& a = ring[std::size_t(r)];
        const auto& b = ring[std::size_t(r + 1)];
        for (std::size_t i = 0; i < M; ++i) {
            const std::size_t j = (i + 1) % M;
            m.addTriFace(a[j], a[i], b[i]);
            m.addTriFace(a[j], b[i], b[j]);
        }
    }
    const ulong32 apex = m.addVertex(base + up * float(lowest - double(length)));
    for (std::size_t i = 0; i < M; ++i)
        m.addTriFace(ring.back()[(i + 1) % M], ring.back()[i], apex);
    return true;
}
} // namespace

borderExtrudeAndSmooth_ret_t borderExtrudeAndSmooth(const MESH::EDITING::editMeshNode& crown, const point3f& origin,
                                                    const point3f& direction, float length,
                                                    MESH::EDITING::editMeshNode& out, bool rootOnly, bool verbose,
                                                    bool chartAlongBorder, bool followScallops,
                                                    const firstRingShape& shape)
{
    out = MESH::EDITING::editMeshNode();
    const float dirLength = direction.length();
    if (!(dirLength > 0.0f) || !std::isfinite(dirLength) || !(length > 0.0f) || !std::isfinite(length))
        return BORDER_EXTRUDE_BAD_INPUT;
    const point3f up = direction / dirLength;
    const editMesh& in = *crown.getEditMesh();
    if (in.liveFn() == 0)
        return BORDER_EXTRUDE_NO_FACES;
    std::vector<std::vector<ulong32>> loops = borderLoops(in);
    if (loops.empty())
        return BORDER_EXTRUDE_NO_BORDER;
    const std::vector<ulong32>& loop =
        *std::max_element(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const std::size_t n = loop.size();

    // The crown's vertices and live faces (or, for the root alone, only the
    // border vertices).
    editMesh& m = *out.getEditMesh();
    std::vector<ulong32> map(in.vn(), 0xFFFFFFFFu);
    if (!rootOnly) {
        for (ulong32 v = 0; v < in.vn(); ++v)
            map[v] = m.addVertex(in.vPos(v));
        for (ulong32 f = 0; f < in.fn(); ++f) {
            if (in.isFaceDeleted(f))
                continue;
            std::vector<ulong32> corners;
            for (ulong32 i = 0; i < in.fVNum(f); ++i)
                corners.push_back(map[in.fV(f, i)]);
            m.addPolyFace(corners);
        }
    } else {
        for (ulong32 v : loop)
            map[v] = m.addVertex(in.vPos(v));
    }

    // The chart of angles first; where it has no band, the chart along the
    // border when asked for; else the rings along the loop.
    const bool charted =
        rootFromChart(in, loop, map, origin, up, length, m, false, followScallops, shape) ||
        (chartAlongBorder && rootFromChart(in, loop, map, origin, up, length, m, true, followScallops, shape));
    if (!charted)
        ringsAlongLoop(in, loop, map, origin, up, length, m);

    // The crown's other borders (holes left where it touched a neighbour)
    // are closed by a fan around their centroid, so the tooth is closed.
    if (!rootOnly) {
        for (const std::vector<ulong32>& other : loops) {
            if (&other == &loop)
                continue;
            point3f c{0.0f, 0.0f, 0.0f};
            for (ulong32 v : other)
                c += in.vPos(v);
            const ulong32 centre = m.addVertex(c / static_cast<float>(other.size()));
            for (std::size_t i = 0; i < other.size(); ++i)
                m.addTriFace(map[other[(i + 1) % other.size()]], map[other[i]], centre);
        }
    }

    out.clearAxisAlignedBoundingBoxRef();
    out.clearAxisAlignedBoundingBoxVert();
    if (verbose)
        std::printf("borderExtrudeAndSmooth: border of %zu vertices, %s, %u faces\n", n,
                    charted ? "root on a chart of the wall" : "rings along the loop", m.fn());
    return BORDER_EXTRUDE_OK;
}

} // namespace NUX::CADENGINE
