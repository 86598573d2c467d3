/*
 * Finds duplicates by sorting connected live vertices by position, which puts equal points side by
 * side, and links each later one in a run to the first. The perturbing functor runs that
 * detection, then shifts only the linked vertices, so one vertex of each run keeps its place.
 */
#include "cadengine/coincidentVertices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;

namespace {

constexpr ulong32 none = 0xFFFFFFFFu;

// Orders by x, then y, then z. Coordinates must not be NaN, or std::sort loses the strict ordering
// it requires.
bool lessPosition(const point3f& a, const point3f& b)
{
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

// The classic portable generator of the C library: values 0 to 32767 from a
// state private to one call.
class rand15 {
public:
    explicit rand15(std::uint32_t seed) : state_(seed) {}
    int operator()()
    {
        // Unsigned arithmetic wraps at 2^32 by definition. Seed 1 gives state 1103527590 and the
        // value 16838.
        state_ = state_ * 1103515245u + 12345u;
        return int((state_ / 65536u) % 32768u);
    }

private:
    std::uint32_t state_;
};

} // namespace

ulong32 detectCoincidentVerticesFunctor::operator()(MESH::EDITING::editMeshNode& node, std::vector<ulong32>& map) const
{
    editMesh& m = *node.getEditMesh();
    if (m.vn() == 0) return 0;
    m.computeEdges(false);
    m.computeVE(true);
    map.assign(m.vn(), none);
    std::vector<ulong32> candidates;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v) && m.V2ENUM(v) > 0) candidates.push_back(v);
    std::sort(candidates.begin(), candidates.end(),
              [&](ulong32 a, ulong32 b) { return lessPosition(m.vPos(a), m.vPos(b)); });
    ulong32 duplicates = 0;
    ulong32 first = none;
    for (const ulong32 v : candidates) {
        // first stays put during a run: sorted vertices 2, 5, 7 at one point give map[5] = map[7]
        // = 2.
        if (first != none && m.vPos(v) == m.vPos(first)) {
            map[v] = first;
            ++duplicates;
        } else {
            first = v;
        }
    }
    return duplicates;
}

ulong32 perturbateCoincidentVerticesFunctor::operator()(MESH::EDITING::editMeshNode& node) const
{
    std::vector<ulong32> map;
    if (detectCoincidentVerticesFunctor()(node, map) == 0) return 0;
    // Computed before any vertex moves, so every step follows the undisturbed surface.
    node.computeVertexFaceNormalizedNormals(false);
    editMesh& m = *node.getEditMesh();
    const float a = amount;
    rand15 rnd(1);
    bool moved = false;
    for (ulong32 v = 0; v < map.size(); ++v) {
        if (map[v] == none) continue;
        point3f n = m.vNor(v);
        const float len = n.length();
        // A unit normal that float rounding left a hair above 1 is still one.
        if (!(len >= 0.99f && len <= 1.01f)) {
            // Separate draws fix their order, which function arguments would not.
            const float r1 = float(rnd()), r2 = float(rnd()), r3 = float(rnd());
            n = point3f(r3 / 32767.0f + a, r2 / 32767.0f + a, r1 / 32767.0f + a);
            n.normalize();
        }
        const float r4 = float(rnd());
        // With a = 0.005, a draw of 16838 gives a step of about 0.0076.
        const point3f step = n * (r4 / 32767.0f * 2.0f * a + 0.5f * a);
        if (step != point3f(0, 0, 0)) moved = true;
        m.vPos(v) += step;
    }
    return moved ? 1 : 0;
}

} // namespace NUX::CADENGINE
