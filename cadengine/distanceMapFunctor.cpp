/*
 * Matches points to their nearest neighbours by comparing every pair, and uses the match counts to
 * find the mesh border loop that best follows a curve. Mesh vertices are first copied into plain
 * point lists, so a single search serves all input forms. The loop search counts matches both
 * ways: curve points near the loop decide the choice, and loop points near the curve are reported
 * as matched. Comparisons use squared distances throughout; the loop overload that takes a plain
 * distance squares it on entry and takes roots at the end.
 */
#include "cadengine/distanceMapFunctor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NUX::CADENGINE {

namespace {

using pointList = std::vector<MATH::point3<float>>;

float squaredDistance(const MATH::point3<float>& a, const MATH::point3<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Keeps the order of the vertex list, so a match index found in the result is a position in that
// list, not a mesh vertex number. Each entry must be a valid vertex index.
pointList positionsOf(const MESH::EDITING::editMeshNode& mesh, const std::vector<std::uint32_t>& vertices)
{
    const MESH::editMesh& m = *mesh.getEditMesh();
    pointList out;
    out.reserve(vertices.size());
    for (std::uint32_t v : vertices) {
        const auto& p = m.vPos(v);
        out.push_back({p.x, p.y, p.z});
    }
    return out;
}

// The flag is needed because the zero corners of a box without points would otherwise look like a
// real point at the origin.
struct box {
    MATH::point3<float> lo{0, 0, 0}, hi{0, 0, 0};
    bool empty = true;
};

box boxOf(const pointList& points)
{
    box b;
    for (const auto& p : points) {
        if (b.empty) {
            b.lo = b.hi = p;
            b.empty = false;
            continue;
        }
        b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
        b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
    }
    return b;
}

// The squared distance between two boxes (0 where they meet; infinite when
// either is empty, which has no point to be near).
float squaredGap(const box& a, const box& b)
{
    if (a.empty || b.empty) return std::numeric_limits<float>::infinity();
    float d = 0;
    for (int c = 0; c < 3; ++c) {
        // At most one of the two differences is positive, and overlap on an axis gives 0. Ranges
        // 0..1 and 3..5 leave a gap of 2 and add 4 to the sum.
        const float g = std::max({0.0f, a.lo[c] - b.hi[c], b.lo[c] - a.hi[c]});
        d += g * g;
    }
    return d;
}

// Near counts of every loop both ways; excluded loops count 0.
void nearCounts(const pointList& curve, const MESH::EDITING::editMeshNode& mesh,
                const std::vector<std::vector<std::uint32_t>>& loops, const std::vector<unsigned char>& mask, float t,
                std::vector<std::uint32_t>& nearCount, std::vector<std::uint32_t>& backCount)
{
    const distanceMapFunctor map;
    nearCount.assign(loops.size(), 0);
    backCount.assign(loops.size(), 0);
    std::vector<std::uint32_t> idx;
    std::vector<float> dist;
    const box curveBox = boxOf(curve);
    for (std::size_t k = 0; k < loops.size(); ++k) {
        if (k < mask.size() && mask[k] != 0) continue;
        const pointList p = positionsOf(mesh, loops[k]);
        // A loop whose box lies farther from the curve's than the threshold
        // has no point near it either way (the margin covers rounding).
        if (squaredGap(curveBox, boxOf(p)) > 1.001f * t + 1e-12f) continue;
        // The two counts can differ widely: a short curve beside a long loop may have all its
        // points matched while few loop points are near it.
        nearCount[k] = map(curve, p, t, idx, dist);
        backCount[k] = map(p, curve, t, idx, dist);
    }
}

// A mask shorter than the loop list excludes nothing past its end, so an empty mask admits every
// loop.
bool excluded(const std::vector<unsigned char>& mask, std::size_t k) { return k < mask.size() && mask[k] != 0; }

} // namespace

// The threshold is a squared distance and the test is strict. With threshold 4, a nearest point 1
// away stores distance 1 and counts, while one exactly 2 away leaves the index at to.size() and
// the distance at 4. Among equally near points the lowest index wins.
std::uint32_t distanceMapFunctor::operator()(const pointList& from, const pointList& to, float threshold,
                                             std::vector<std::uint32_t>& indices, std::vector<float>& distances) const
{
    indices.clear();
    distances.clear();
    indices.assign(from.size(), std::uint32_t(to.size()));
    distances.assign(from.size(), threshold);
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        float best = threshold;
        std::uint32_t match = std::uint32_t(to.size());
        for (std::size_t j = 0; j < to.size(); ++j) {
            const float d = squaredDistance(from[i], to[j]);
            if (d < best) {
                best = d;
                match = std::uint32_t(j);
            }
        }
        indices[i] = match;
        distances[i] = best;
        if (best < threshold) ++count;
    }
    return count;
}

std::uint32_t distanceMapFunctor::operator()(const pointList& from, const MESH::EDITING::editMeshNode& mesh,
                                             const std::vector<std::uint32_t>& vertices, float threshold,
                                             std::vector<std::uint32_t>& indices, std::vector<float>& distances) const
{
    return (*this)(from, positionsOf(mesh, vertices), threshold, indices, distances);
}

std::uint32_t distanceMapFunctor::operator()(const MESH::EDITING::editMeshNode& mesh,
                                             const std::vector<std::uint32_t>& vertices, const pointList& to,
                                             float threshold, std::vector<std::uint32_t>& indices,
                                             std::vector<float>& distances) const
{
    return (*this)(positionsOf(mesh, vertices), to, threshold, indices, distances);
}

// Takes the loop with the highest near count, the first one on a tie, even if that count is 0.
// When every loop is excluded it returns loops.size() and leaves matched unchanged. The threshold
// is already squared here.
std::uint32_t getNearestLoopFunctor::operator()(const pointList& curve, const MESH::EDITING::editMeshNode& mesh,
                                                const std::vector<std::vector<std::uint32_t>>& loops,
                                                const std::vector<unsigned char>& mask, float threshold,
                                                std::uint32_t& matched) const
{
    std::vector<std::uint32_t> nearCount, backCount;
    nearCounts(curve, mesh, loops, mask, threshold, nearCount, backCount);
    std::size_t choice = loops.size();
    for (std::size_t k = 0; k < loops.size(); ++k) {
        if (excluded(mask, k)) continue;
        if (choice == loops.size() || nearCount[k] > nearCount[choice]) choice = k;
    }
    if (choice < loops.size()) matched = backCount[choice];
    return std::uint32_t(choice);
}

// Unlike the overload above, this one needs at least one loop point within distance before it
// chooses a loop. Otherwise it returns loops.size() with matched at 0 and leaves indices and
// distances as they were.
std::uint32_t getNearestLoopFunctor::operator()(const pointList& curve, const MESH::EDITING::editMeshNode& mesh,
                                                const std::vector<std::vector<std::uint32_t>>& loops,
                                                const std::vector<unsigned char>& mask, float distance,
                                                std::uint32_t& matched, std::vector<std::uint32_t>& indices,
                                                std::vector<float>& distances) const
{
    const float t = distance * distance;
    std::vector<std::uint32_t> nearCount, backCount;
    nearCounts(curve, mesh, loops, mask, t, nearCount, backCount);
    std::size_t choice = loops.size();
    matched = 0;
    for (std::size_t k = 0; k < loops.size(); ++k) {
        if (excluded(mask, k)) continue;
        if (choice == loops.size()) {
            // matched is still 0 throughout this loop, so the test asks for a back count above
            // zero. Later loops then have to beat the chosen one on near count.
            if (backCount[k] > matched) choice = k;
        } else if (nearCount[k] > nearCount[choice]) {
            choice = k;
        }
    }
    if (choice == loops.size()) return std::uint32_t(choice);
    matched = backCount[choice];
    // nearCounts keeps only the counts, so the chosen loop is searched again for its point
    // matches.
    distanceMapFunctor()(curve, mesh, loops[choice], t, indices, distances);
    // Unmatched points hold t, so their root is the search distance itself: a distance of 2 gives
    // t = 4 and comes back as 2.
    for (float& d : distances) d = std::sqrt(d);
    return std::uint32_t(choice);
}

} // namespace NUX::CADENGINE
