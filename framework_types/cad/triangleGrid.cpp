/*
 * Finds the triangle nearest to a point by looking only into the cubes its reach touches. The
 * constructor hashes triangle numbers into cubes and gives each triangle a bounding sphere; the
 * triangles do not change afterwards. The search method serves signedClearance, which adds a sign,
 * and nearest, which widens the reach step by step; both write their marks to the caller's
 * scratch. anyNearer marks the grid itself instead. Exact distances come from closestOnTriangle.
 */
#include "framework_types/cad/triangleGrid.h"

#include <algorithm>

namespace NUX::CADENGINE::GRID {

namespace {

// Keeps the low 21 bits of each coordinate, so -1 becomes 0x1FFFFF and cubes 2^21 apart along an
// axis share a key. Sharing only adds candidates, since a query accepts a triangle by its true
// distance.
long long packCell(long long x, long long y, long long z)
{
    return ((x & 0x1FFFFF) << 42) | ((y & 0x1FFFFF) << 21) | (z & 0x1FFFFF);
}

} // namespace

vec closestOnTriangle(const vec& p, const vec& a, const vec& b, const vec& c)
{
    const vec ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    // Corners and sides are ruled out before the interior, by dot products alone; here p projects
    // behind a along both sides leaving it.
    if (d1 <= 0 && d2 <= 0)
        return a;
    const vec bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const vec cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // The unnormalised weights of a, b and c add up to the squared length of ab x ac, which is
    // zero for a triangle without area.
    const double sum = va + vb + vc;
    if (!(sum > 0)) { // degenerate: the nearest of its sides
        vec best = a;
        double bestD = 1e300;
        for (const auto& [s, e] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
            const vec se = e - s;
            const double len2 = se.dot(se);
            // A side of no length gives no direction to project on, so its start stands for it.
            const vec q = s + se * (len2 > 0 ? std::clamp((p - s).dot(se) / len2, 0.0, 1.0) : 0.0);
            if ((p - q).dot(p - q) < bestD)
                bestD = (p - q).dot(p - q), best = q;
        }
        return best;
    }
    const double denom = 1.0 / sum;
    return a + ab * (vb * denom) + ac * (vc * denom);
}

std::vector<std::array<vec, 3>> trianglesOf(const MESH::editMesh& m)
{
    std::vector<std::array<vec, 3>> out;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3)
            continue;
        // A quad gives corners (0, 1, 2) and (0, 2, 3); n corners give n - 2 triangles.
        for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
            out.push_back({toVec(m.vPos(m.F2V(f, 0))), toVec(m.vPos(m.F2V(f, k))), toVec(m.vPos(m.F2V(f, k + 1)))});
    }
    return out;
}

triangleGrid::triangleGrid(std::vector<std::array<vec, 3>> triangles, double cell)
    : cell_(cell), tris_(std::move(triangles))
{
    const double half = 0.8660254037844386 * cell_; // half a cube's diagonal
    for (std::size_t t = 0; t < tris_.size(); ++t) {
        const auto& [a, b, c] = tris_[t];
        vec n = (b - a).cross(c - a);
        const double len = n.norm();
        // Unit length turns the dot product below into a distance. A triangle without area has no
        // plane to test and goes into every cube of its box.
        n = len > 0 ? n * (1.0 / len) : vec{};
        for (long long x = coord(std::min({a.x, b.x, c.x})); x <= coord(std::max({a.x, b.x, c.x})); ++x)
            for (long long y = coord(std::min({a.y, b.y, c.y})); y <= coord(std::max({a.y, b.y, c.y})); ++y)
                for (long long z = coord(std::min({a.z, b.z, c.z})); z <= coord(std::max({a.z, b.z, c.z})); ++z) {
                    const vec centre{(x + 0.5) * cell_, (y + 0.5) * cell_, (z + 0.5) * cell_};
                    if (len > 0 && std::fabs((centre - a).dot(n)) > half)
                        continue;
                    cells_[packCell(x, y, z)].push_back(std::uint32_t(t));
                }
    }
    seen_.assign(tris_.size(), 0);
    bounds_.resize(tris_.size());
    for (std::size_t t = 0; t < tris_.size(); ++t) {
        const auto& [a, b, c] = tris_[t];
        const vec m = (a + b + c) * (1.0 / 3);
        // The sphere through the farthest corner holds the whole triangle, so search can reject it
        // by one distance.
        bounds_[t] = {m, std::max({(a - m).norm(), (b - m).norm(), (c - m).norm()})};
    }
}

double triangleGrid::search(const vec& p, double reach, double enough, scratch& work, vec& nearestPoint,
                            std::size_t& which) const
{
    if (work.seen.size() != tris_.size())
        work.seen.assign(tris_.size(), 0), work.stamp = 0;
    // A new stamp makes the old marks stale without clearing the array.
    const unsigned stamp = ++work.stamp;
    auto& seen = work.seen;
    double best2 = reach * reach;
    // No square is below -1, so without a positive enough the search runs to its end.
    const double enough2 = enough > 0 ? enough * enough : -1;
    which = tris_.size();
    double bestD = reach;
    auto visit = [&](std::size_t t) {
        seen[t] = stamp;
        // Farther than the nearest so far by its bounding sphere.
        const vec dm = p - bounds_[t].first;
        const double out = bounds_[t].second + bestD;
        // With radius 1 and a best distance of 2, a centroid 3 or more away cannot belong to a
        // nearer triangle.
        if (dm.dot(dm) >= out * out)
            return false;
        const auto& [a, b, c] = tris_[t];
        const vec q = closestOnTriangle(p, a, b, c);
        const double d2 = (p - q).dot(p - q);
        // The comparison is strict: a triangle exactly at reach is not taken, and which stays at
        // size().
        if (d2 < best2)
            best2 = d2, bestD = std::sqrt(d2), nearestPoint = q, which = t;
        return best2 < enough2;
    };
    // A good hint shrinks best2 before the cubes are walked, so more of them are skipped; a poor
    // one costs a single test.
    if (work.hint < tris_.size() && visit(work.hint))
        return best2;
    // Cells farther than the nearest so far are passed over.
    auto gap = [&](long long i, double a) {
        // Distance along one axis from p to cube i, zero inside its span: with cubes 1 wide and a
        // = 0.25, cube 1 gives 0.75 and cube -1 gives 0.25.
        const double lo = double(i) * cell_, hi = lo + cell_;
        return a < lo ? lo - a : a > hi ? a - hi : 0.0;
    };
    for (long long x = coord(p.x - reach); x <= coord(p.x + reach); ++x)
        for (long long y = coord(p.y - reach); y <= coord(p.y + reach); ++y)
            for (long long z = coord(p.z - reach); z <= coord(p.z + reach); ++z) {
                const double gx = gap(x, p.x), gy = gap(y, p.y), gz = gap(z, p.z);
                if (gx * gx + gy * gy + gz * gz >= best2)
                    continue;
                const auto it = cells_.find(packCell(x, y, z));
                if (it == cells_.end())
                    continue;
                for (std::uint32_t t : it->second)
                    if (seen[t] != stamp && visit(t))
                        return best2;
            }
    return best2;
}

double triangleGrid::signedClearance(const vec& p, double reach, double enough, scratch& work) const
{
    vec nearestPoint{};
    std::size_t which = tris_.size();
    const double best2 = search(p, reach, enough, work, nearestPoint, which);
    const double d = std::sqrt(best2);
    // Nothing was found (d is then reach) or the search stopped early. The triangle at hand need
    // not be the nearest in the second case, so no sign is worked out and the hint stays.
    if (which == tris_.size() || (enough > 0 && best2 < enough * enough))
        return d;
    work.hint = which;
    const auto& [a, b, c] = tris_[which];
    const vec n = (b - a).cross(c - a);
    const double len = n.norm();
    // The offset must lie within 60 degrees of the normal (cosine above 0.5). Near a side or
    // corner the offset can run almost along the face, where the sign would mean little; such
    // points, and those on the surface, stay positive.
    return len > 0 && (p - nearestPoint).dot(n) > 0.5 * d * len ? -d : d;
}

bool triangleGrid::anyNearer(const vec& p, double reach)
{
    ++stamp_;
    const double reach2 = reach * reach;
    for (long long x = coord(p.x - reach); x <= coord(p.x + reach); ++x)
        for (long long y = coord(p.y - reach); y <= coord(p.y + reach); ++y)
            for (long long z = coord(p.z - reach); z <= coord(p.z + reach); ++z) {
                const auto it = cells_.find(packCell(x, y, z));
                if (it == cells_.end())
                    continue;
                for (std::uint32_t t : it->second) {
                    if (seen_[t] == stamp_)
                        continue;
                    seen_[t] = stamp_;
                    const auto& [a, b, c] = tris_[t];
                    const vec q = closestOnTriangle(p, a, b, c);
                    if ((p - q).dot(p - q) < reach2)
                        return true;
                }
            }
    return false;
}

double triangleGrid::nearest(const vec& p, double maxReach, vec& closest, scratch& work) const
{
    // Drops any hint left by signedClearance, so the first step tests only triangles from nearby
    // cubes.
    work.hint = ~std::size_t(0);
    // With cubes 1 wide and maxReach 5 the steps are 1, 2, 4 and 5.
    for (double reach = std::min(cell_, maxReach);; reach = std::min(2 * reach, maxReach)) {
        vec q{};
        std::size_t which = tris_.size();
        const double best2 = search(p, reach, -1, work, q, which);
        // A hit is final at the first step that has one: search covers everything within this
        // reach, so a larger one could find nothing nearer.
        if (which < tris_.size()) {
            closest = q;
            return std::sqrt(best2);
        }
        if (!(reach < maxReach))
            return maxReach;
    }
}

} // namespace NUX::CADENGINE::GRID
