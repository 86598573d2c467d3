/*
 * Fits a plane to the margin points and gives its normal a sign by casting rays at the mesh from
 * the loop centres. Such a direction then serves as the height axis for the other two proposals:
 * the trim line is the mesh's cut at one constant height along it, and the seed is the face of
 * least height. The functions share no state; they skip deleted faces and return their results by
 * value.
 */
#include "clear_aligner/alignerProposal.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace NUX::CLEAR_ALIGNER {

using MATH::point3;
using polyline = MESH::EDITING::MODIFIER::polylineDescriptor;

namespace {

// Nearest hit of the ray o + t d (t > 0) with the model's faces; -1 when none.
float nearestHit(const MESH::editMesh& m, const point3<float>& o, const point3<float>& d)
{
    float best = -1;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) != 3)
            continue;
        const point3<float> a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, 1)), c = m.vPos(m.F2V(f, 2));
        const point3<float> e1 = b - a, e2 = c - a, p = d.cross(e2);
        const float det = e1.dot(p);
        // Near zero, the ray runs parallel to the face or the face has almost no area, and the
        // divisions below would be meaningless.
        if (std::fabs(det) < 1e-12f)
            continue;
        const point3<float> s = o - a;
        // u and v are the weights of corners b and c at the hit; dividing by the signed det lets
        // faces count from either side.
        const float u = s.dot(p) / det;
        if (u < 0 || u > 1)
            continue;
        const point3<float> q = s.cross(e1);
        const float v = d.dot(q) / det;
        if (v < 0 || u + v > 1)
            continue;
        const float t = e2.dot(q) / det;
        // The lower bound on t keeps a face on which the origin itself lies from counting as a
        // hit.
        if (t > 1e-6f && (best < 0 || t < best))
            best = t;
    }
    return best;
}

// Unit normal of the plane that fits the points best (smallest spread).
bool planeNormal(const std::vector<point3<float>>& points, point3<float>& normal)
{
    if (points.size() < 3)
        return false;
    double c[3] = {0, 0, 0};
    for (const auto& p : points)
        c[0] += p.x, c[1] += p.y, c[2] += p.z;
    for (double& v : c)
        v /= double(points.size());
    double a[3][3] = {};
    for (const auto& p : points) {
        const double d[3] = {p.x - c[0], p.y - c[1], p.z - c[2]};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] += d[i] * d[j];
    }
    // The smallest eigenvector: power iteration on (trace I - A).
    const double tr = a[0][0] + a[1][1] + a[2][2];
    double v[3] = {0.3, 0.5, 0.8};
    for (int it = 0; it < 200; ++it) {
        double w[3];
        for (int i = 0; i < 3; ++i)
            w[i] = tr * v[i] - (a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2]);
        const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        // The negated test also catches NaN. Points that all coincide give a zero matrix and end
        // here.
        if (!(len > 1e-12))
            return false;
        for (int i = 0; i < 3; ++i)
            v[i] = w[i] / len;
    }
    normal = {float(v[0]), float(v[1]), float(v[2])};
    return true;
}

} // namespace

MATH::point3<float> insertionDirectionOf(const MESH::EDITING::editMeshNode& model,
                                          const std::vector<std::vector<point3<float>>>& margins,
                                          const point3<float>& fallback)
{
    std::vector<point3<float>> all;
    for (const auto& loop : margins)
        all.insert(all.end(), loop.begin(), loop.end());
    point3<float> n;
    if (!planeNormal(all, n))
        return fallback;
    const auto& m = *model.getEditMesh();
    // Votes of the teeth: +1 when the crown is met sooner along +n.
    int votes = 0;
    for (const auto& loop : margins) {
        // A loop this short casts no vote, though its points did go into the plane.
        if (loop.size() < 3)
            continue;
        point3<float> c{0, 0, 0};
        for (const auto& p : loop)
            c += p;
        c = c * (1.0f / float(loop.size()));
        const float up = nearestHit(m, c, n), down = nearestHit(m, c, n * -1.0f);
        // A miss is -1, so it must not pass for a short distance: up 4 and down 9 vote +1, up -1
        // and down 5 vote -1, and two misses vote nothing.
        if (up >= 0 && (down < 0 || up < down))
            ++votes;
        else if (down >= 0)
            --votes;
    }
    if (votes == 0)
        return fallback;
    // Onto the crowns: against the occlusal side.
    return votes > 0 ? n * -1.0f : n;
}

polyline proposeTrimLine(const MESH::EDITING::editMeshNode& model, const point3<float>& direction,
                         const std::vector<std::vector<point3<float>>>& margins, float clearance, float spacing)
{
    polyline line;
    const auto& m = *model.getEditMesh();
    bool anyMargin = false;
    for (const auto& loop : margins)
        anyMargin = anyMargin || !loop.empty();
    if (!anyMargin || m.fn() == 0 || direction.lengthSquared() == 0)
        return line;
    // Unit length makes the dot products below true distances, so clearance can be added to them.
    point3<float> d = direction;
    d = d * (1.0f / d.length());
    float deepest = -std::numeric_limits<float>::max();
    for (const auto& loop : margins)
        for (const auto& p : loop)
            deepest = std::max(deepest, p.dot(d));
    // With margin points at heights 2, 3.5 and 5 and a clearance of 0.7, the cut lies at 5.7.
    const float level = deepest + clearance;

    // Where the plane p.d = level cuts each face: one segment between two
    // cut edges; the segments chained through their shared edges.
    using edge = std::pair<unsigned, unsigned>;
    auto key = [](unsigned a, unsigned b) { return a < b ? edge(a, b) : edge(b, a); };
    std::map<edge, std::vector<edge>> link;
    std::map<edge, std::pair<point3<float>, unsigned>> cut;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) != 3)
            continue;
        edge hits[3];
        int count = 0;
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned a = m.F2V(f, k), b = m.F2V(f, (k + 1) % 3);
            const float ha = m.vPos(a).dot(d) - level, hb = m.vPos(b).dot(d) - level;
            // A height of exactly 0 counts as the upper side, so a triangle has either no cut edge
            // or two, even with a corner on the plane. The signs differ, so ha - hb is never 0: ha
            // = -1 and hb = 3 put the point at 0.25 of the way.
            if ((ha < 0) != (hb < 0) && count < 3) {
                const edge e = key(a, b);
                hits[count++] = e;
                // The second face on an edge finds the entry present, so the point and the face of
                // the first one stay.
                cut.try_emplace(e, m.vPos(a) + (m.vPos(b) - m.vPos(a)) * (ha / (ha - hb)), f);
            }
        }
        if (count == 2)
            link[hits[0]].push_back(hits[1]), link[hits[1]].push_back(hits[0]);
    }
    std::set<edge> used;
    std::vector<edge> best;
    for (const auto& [start, next] : link) {
        (void)next;
        if (used.count(start))
            continue;
        std::vector<edge> chain;
        edge current = start;
        for (bool moved = true; moved;) {
            used.insert(current);
            chain.push_back(current);
            moved = false;
            // Links are stored both ways, so current is already a key and this lookup inserts
            // nothing into the map being iterated.
            for (const edge& n : link[current])
                if (!used.count(n)) {
                    current = n, moved = true;
                    break;
                }
        }
        if (chain.size() > best.size())
            best = std::move(chain);
    }
    // Starting at the full spacing makes the first chain point a control point. With spacing 1.5
    // and steps of 0.6, run reaches 1.8 at the third step, which adds the next one.
    float run = spacing;
    point3<float> last{0, 0, 0};
    for (const edge& e : best) {
        const auto& [p, face] = cut[e];
        if (!line.controlPoints.empty())
            run += p.distance(last);
        last = p;
        if (run >= spacing) {
            line.controlPoints.push_back({p, face, 0u});
            run = 0;
        }
    }
    return line;
}

unsigned seedFaceOf(const MESH::EDITING::editMeshNode& model, const point3<float>& direction)
{
    const auto& m = *model.getEditMesh();
    unsigned best = ~0u;
    float top = std::numeric_limits<float>::max();
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3)
            continue;
        // The sum of three corners ranks faces just as their mean would, and direction need not be
        // of unit length. Larger faces are judged by their first three corners.
        const float h = (m.vPos(m.F2V(f, 0)) + m.vPos(m.F2V(f, 1)) + m.vPos(m.F2V(f, 2))).dot(direction);
        if (h < top)
            top = h, best = f;
    }
    return best;
}

} // namespace NUX::CLEAR_ALIGNER
