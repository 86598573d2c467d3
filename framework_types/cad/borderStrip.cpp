/*
 * Puts a border loop in cap order, lays a ring of new vertices along a curve and fills the gap
 * between the two with triangles. The steps build on each other: the strip's orientation relies on
 * the loop's order, and its pairing of vertices relies on the ring running the same way and
 * starting beside the loop's first vertex.
 */
#include "framework_types/cad/borderStrip.h"

#include <algorithm>
#include <cmath>

namespace NUX::CADENGINE::borderStrip {

namespace {

using point = MATH::point3<float>;
using MESH::editMesh;

point at(const editMesh& m, ulong32 v) { return m.vPos(v); }

bool faceWalks(const editMesh& m, ulong32 f, ulong32 a, ulong32 b)
{
    const ulong32 n = m.F2VNUM(f);
    for (ulong32 i = 0; i < n; ++i)
        if (m.F2V(f, i) == a && m.F2V(f, (i + 1) % n) == b) return true;
    return false;
}

std::size_t nearestIndex(const std::vector<point>& c, const point& p)
{
    std::size_t best = 0;
    float bestD = c[0].distanceSquared(p);
    for (std::size_t j = 1; j < c.size(); ++j) {
        const float d = c[j].distanceSquared(p);
        if (d < bestD) {
            bestD = d;
            best = j;
        }
    }
    return best;
}

// Fraction of the closed ring's length at each vertex (0 at the first, 1 on
// the return to it).
std::vector<float> arcFractions(const editMesh& m, const std::vector<ulong32>& r)
{
    std::vector<float> f(r.size() + 1, 0.0f);
    for (std::size_t i = 0; i < r.size(); ++i) f[i + 1] = f[i] + at(m, r[i]).distance(at(m, r[(i + 1) % r.size()]));
    // A ring of zero length divides by 1 instead, so its fractions stay 0. Sides of 1, 1 and 2
    // give 0, 0.25, 0.5 and 1.
    const float total = f.back() > 0.0f ? f.back() : 1.0f;
    for (float& x : f) x /= total;
    return f;
}

} // namespace

bool orientBorderLoop(const editMesh& m, std::vector<ulong32>& loop)
{
    if (loop.size() < 3 || m.getNeedUpdateEVEF()) return false;
    std::size_t forward = 0, backward = 0;
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const ulong32 a = loop[k], b = loop[(k + 1) % loop.size()];
        if (a >= m.vn() || b >= m.vn() || m.isVertDeleted(a)) return false;
        bool found = false;
        for (ulong32 i = 0; i < m.V2ENUM(a) && !found; ++i) {
            const ulong32 e = m.V2E(a, i);
            if (m.getOppositeVertexFromEdge(a, e) != b || m.E2FNUM(e) != 1) continue;
            found = true;
            const ulong32 f = m.eF(e, 0);
            // Neighbouring faces walk a shared edge in opposite directions, so a loop edge that
            // its face walks from b to a is already in cap order. Edges found forward mean the
            // loop must be reversed, and a mix of both is refused.
            if (faceWalks(m, f, b, a)) ++backward;
            else if (faceWalks(m, f, a, b)) ++forward;
        }
        if (!found) return false;
    }
    if (forward > 0 && backward > 0) return false;
    if (forward > 0) std::reverse(loop.begin(), loop.end());
    return true;
}

std::vector<ulong32> addAlignedRing(editMesh& m, const std::vector<ulong32>& loop, std::vector<point> c)
{
    const std::size_t n = c.size();
    // Which way the curve runs, seen from the loop: the signed curve steps
    // between the nearest points of eight loop vertices spread round it.
    const std::size_t samples = std::min<std::size_t>(8, loop.size());
    long long turn = 0;
    std::size_t previous = nearestIndex(c, at(m, loop[0]));
    for (std::size_t s = 1; s <= samples; ++s) {
        const std::size_t j = nearestIndex(c, at(m, loop[(s * loop.size() / samples) % loop.size()]));
        long long d = (long long)j - (long long)previous;
        // Steps are taken the short way round the closed curve: with 100 points, going from 95 to
        // 3 gives -92, which becomes 8. The last sample is loop[0] again, so the steps close a
        // full round.
        if (d > (long long)n / 2) d -= (long long)n;
        if (d < -(long long)n / 2) d += (long long)n;
        turn += d;
        previous = j;
    }
    if (turn < 0) std::reverse(c.begin(), c.end());
    // Rotating comes after the possible reversal, because reversing changes the index of the
    // nearest point.
    std::rotate(c.begin(), c.begin() + std::ptrdiff_t(nearestIndex(c, at(m, loop[0]))), c.end());
    std::vector<ulong32> ring;
    ring.reserve(n);
    for (const point& p : c) ring.push_back(m.addVertex(p));
    return ring;
}

void zipRings(editMesh& m, const std::vector<ulong32>& l, const std::vector<ulong32>& c)
{
    const std::size_t n = l.size(), k = c.size();
    const std::vector<float> fl = arcFractions(m, l), fc = arcFractions(m, c);
    std::size_t i = 0, j = 0;
    while (i < n || j < k) {
        const ulong32 li = l[i % n], li1 = l[(i + 1) % n], cj = c[j % k], cj1 = c[(j + 1) % k];
        // The side whose next vertex has the smaller arc fraction moves on, and a tie moves the
        // ring. With next fractions 0.25 on the loop and 0.5 on the ring, the loop moves. Once one
        // side is used up the other finishes, giving n + k triangles.
        const bool advanceL = j == k || (i < n && fl[i + 1] < fc[j + 1]);
        if (advanceL) {
            m.addTriFace(li, li1, cj);
            ++i;
        } else {
            m.addTriFace(li, cj1, cj);
            ++j;
        }
    }
}

} // namespace NUX::CADENGINE::borderStrip
