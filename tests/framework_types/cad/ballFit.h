// Ball-fit check of a triangle surface: whether a ball of radius r, kept on
// one side of the surface, can touch each sampled vertex without cutting into
// the surface elsewhere. A milling tool of that radius reaches exactly the
// samples such a ball touches; the others lie in corners too narrow for it.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

namespace NUX::testing {

struct ballVec {
    double x = 0, y = 0, z = 0;
    ballVec operator+(const ballVec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    ballVec operator-(const ballVec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    ballVec operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const ballVec& o) const { return x * o.x + y * o.y + z * o.z; }
    ballVec cross(const ballVec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double norm() const { return std::sqrt(dot(*this)); }
};

// Squared distance from p to the triangle abc.
inline double squaredDistanceToTriangle(const ballVec& p, const ballVec& a, const ballVec& b, const ballVec& c)
{
    const ballVec ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    auto at = [&](const ballVec& q) { return (p - q).dot(p - q); };
    if (d1 <= 0 && d2 <= 0) return at(a);
    const ballVec bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return at(b);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return at(a + ab * (d1 / (d1 - d3)));
    const ballVec cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return at(c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(a + ac * (d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return at(b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const double denom = 1.0 / (va + vb + vc);
    return at(a + ab * (vb * denom) + ac * (vc * denom));
}

struct ballFitResult {
    int samples = 0;
    int misses = 0;      // samples no ball touches
    double worst = 0;    // at a missed sample, the best ball cuts at least this deep
    ballVec worstAt;
    std::vector<ulong32> missed; // the vertices no ball touches
    std::vector<double> cuts;    // and at least how deep the best ball cuts there
};

// side +1: the ball lies on the side the face normals point to; -1: behind
// them. A sample is touched when a ball through it, centred along its vertex
// normal or one of its faces' normals, keeps at least r - tolerance from
// every triangle. Only vertices for which `sampled` is true are tried.
inline ballFitResult ballFit(const MESH::EDITING::editMeshNode& node, double r, double tolerance, int side,
                             const std::function<bool(ulong32)>& sampled = {})
{
    const MESH::editMesh& m = *node.getEditMesh();
    auto P = [&](ulong32 v) {
        const auto& q = m.vPos(v);
        return ballVec{q.x, q.y, q.z};
    };
    std::vector<ulong32> faces;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) == 3) faces.push_back(f);
    // Triangles by cells of size r, vertex to faces.
    const double cell = r;
    auto key = [](long long x, long long y, long long z) {
        return ((x & 0x1FFFFF) << 42) | ((y & 0x1FFFFF) << 21) | (z & 0x1FFFFF);
    };
    auto coord = [&](double a) { return static_cast<long long>(std::floor(a / cell)); };
    std::unordered_map<long long, std::vector<ulong32>> grid;
    std::vector<std::vector<ballVec>> normalsAt(m.vn());
    std::vector<ballVec> vertexNormal(m.vn());
    for (ulong32 f : faces) {
        const ballVec a = P(m.F2V(f, 0)), b = P(m.F2V(f, 1)), c = P(m.F2V(f, 2));
        const ballVec n = (b - a).cross(c - a);
        const double len = n.norm();
        for (int k = 0; k < 3; ++k) {
            vertexNormal[m.F2V(f, k)] = vertexNormal[m.F2V(f, k)] + n;
            if (len > 0) normalsAt[m.F2V(f, k)].push_back(n * (1.0 / len));
        }
        const ballVec lo{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
        const ballVec hi{std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
        for (long long x = coord(lo.x); x <= coord(hi.x); ++x)
            for (long long y = coord(lo.y); y <= coord(hi.y); ++y)
                for (long long z = coord(lo.z); z <= coord(hi.z); ++z) grid[key(x, y, z)].push_back(f);
    }
    // The smallest distance from c to the surface, stopping below `enough`.
    std::vector<unsigned> seen(m.fn(), 0);
    unsigned stamp = 0;
    auto clearance = [&](const ballVec& c, double enough) {
        ++stamp;
        double best = r * r;
        for (long long x = coord(c.x - r); x <= coord(c.x + r); ++x)
            for (long long y = coord(c.y - r); y <= coord(c.y + r); ++y)
                for (long long z = coord(c.z - r); z <= coord(c.z + r); ++z) {
                    const auto it = grid.find(key(x, y, z));
                    if (it == grid.end()) continue;
                    for (ulong32 f : it->second) {
                        if (seen[f] == stamp) continue;
                        seen[f] = stamp;
                        best = std::min(best, squaredDistanceToTriangle(c, P(m.F2V(f, 0)), P(m.F2V(f, 1)),
                                                                        P(m.F2V(f, 2))));
                        if (best < enough * enough) return std::sqrt(best);
                    }
                }
        return std::sqrt(best);
    };
    ballFitResult out;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v) || normalsAt[v].empty() || (sampled && !sampled(v))) continue;
        ++out.samples;
        std::vector<ballVec> directions;
        if (vertexNormal[v].norm() > 0) directions.push_back(vertexNormal[v] * (1.0 / vertexNormal[v].norm()));
        directions.insert(directions.end(), normalsAt[v].begin(), normalsAt[v].end());
        double bestCut = 1e30;
        auto tryDirection = [&](const ballVec& d) {
            const double cut = r - clearance(P(v) + d * (side * r), r - tolerance);
            bestCut = std::min(bestCut, cut);
            return cut <= tolerance;
        };
        bool touched = false;
        for (const ballVec& d : directions)
            if ((touched = tryDirection(d))) break;
        // Where the normals disagree (a crease), the ball that fits may lean:
        // cones of directions round the vertex normal.
        if (!touched && !directions.empty()) {
            const ballVec n = directions[0];
            const ballVec a = std::fabs(n.x) < 0.9 ? ballVec{1, 0, 0} : ballVec{0, 1, 0};
            ballVec u = n.cross(a);
            u = u * (1.0 / u.norm());
            const ballVec w = n.cross(u);
            for (int ring = 1; ring <= 4 && !touched; ++ring) {
                const double tilt = ring * 0.2; // radians, up to 46 degrees
                for (int k = 0; k < 12 && !touched; ++k) {
                    const double phi = k * 0.5235987755982988;
                    touched = tryDirection(n * std::cos(tilt) +
                                           (u * std::cos(phi) + w * std::sin(phi)) * std::sin(tilt));
                }
            }
        }
        if (bestCut > tolerance) {
            ++out.misses;
            out.missed.push_back(v);
            out.cuts.push_back(bestCut);
            if (bestCut > out.worst) out.worst = bestCut, out.worstAt = P(v);
        }
    }
    return out;
}

} // namespace NUX::testing
