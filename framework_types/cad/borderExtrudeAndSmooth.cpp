#include "framework_types/cad/borderExtrudeAndSmooth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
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
    std::map<std::pair<ulong32, ulong32>, int> directed;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 n = m.fVNum(f);
        for (ulong32 i = 0; i < n; ++i)
            ++directed[{m.fV(f, i), m.fV(f, (i + 1) % n)}];
    }
    std::vector<std::pair<ulong32, ulong32>> half;
    std::unordered_map<ulong32, std::vector<std::size_t>> outgoing;
    for (const auto& [e, count] : directed)
        if (count == 1 && directed.find({e.second, e.first}) == directed.end()) {
            outgoing[e.first].push_back(half.size());
            half.push_back(e);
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

} // namespace

borderExtrudeAndSmooth_ret_t borderExtrudeAndSmooth(const MESH::EDITING::editMeshNode& crown, const point3f& origin,
                                                    const point3f& direction, float length,
                                                    MESH::EDITING::editMeshNode& out, bool rootOnly, bool verbose)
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
        std::printf("borderExtrudeAndSmooth: border of %zu vertices, %d rings, %u faces\n", n, rings, m.fn());
    return BORDER_EXTRUDE_OK;
}

} // namespace NUX::CADENGINE
