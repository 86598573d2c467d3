// Checks of a printed part (aligner, template, jig) against its model, the
// way a user judges it: the exact check of the mesh as written to STL, the
// clearance of its inner side measured on face samples (not only vertices),
// the wall thickness measured from both sides, and the vertical lines that
// cross the inner side more than once (an undercut the part would catch on).
#pragma once

#include "clear_aligner/shellVolume.h"
#include "engine_types/mesh/editMeshNode.h"
#include "testing/exactMeshCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

namespace NUX::testing {

using CLEAR_ALIGNER::VOLUME::closestOnTriangle;
using CLEAR_ALIGNER::VOLUME::vec3;

// The live faces as an STL file holds them: fans of float triangles.
inline fixtures::fixtureMesh asStl(const MESH::EDITING::editMeshNode& node)
{
    fixtures::fixtureMesh out;
    const auto& m = *node.getEditMesh();
    std::vector<std::uint32_t> map(m.vn(), ~0u);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        auto at = [&](ulong32 v) {
            if (map[v] == ~0u) {
                map[v] = std::uint32_t(out.vertices.size());
                out.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
            }
            return map[v];
        };
        for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
            out.faces.push_back({at(m.F2V(f, 0)), at(m.F2V(f, k)), at(m.F2V(f, k + 1))});
    }
    return out;
}

// The live faces as triangles (fans).
inline std::vector<std::array<vec3, 3>> trianglesOf(const MESH::EDITING::editMeshNode& node)
{
    std::vector<std::array<vec3, 3>> out;
    const auto& m = *node.getEditMesh();
    auto at = [&](ulong32 v) { return vec3{m.vPos(v).x, m.vPos(v).y, m.vPos(v).z}; };
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
                out.push_back({at(m.F2V(f, 0)), at(m.F2V(f, k)), at(m.F2V(f, k + 1))});
    return out;
}

// The vertex positions and the live faces as triangles (fans) of them.
inline std::pair<std::vector<vec3>, std::vector<std::array<std::uint32_t, 3>>>
indexedTrianglesOf(const MESH::EDITING::editMeshNode& node)
{
    const auto& m = *node.getEditMesh();
    std::vector<vec3> points(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v)
        points[v] = {m.vPos(v).x, m.vPos(v).y, m.vPos(v).z};
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
                triangles.push_back({m.F2V(f, 0), m.F2V(f, k), m.F2V(f, k + 1)});
    return {std::move(points), std::move(triangles)};
}

// Each vertex's piece (one vertex standing for it) when the corners of
// every triangle are joined; same[v] is the vertex that v is taken as
// (itself, or one at its place).
inline std::vector<std::uint32_t> piecesOf(const std::vector<std::array<std::uint32_t, 3>>& triangles,
                                           const std::vector<std::uint32_t>& same)
{
    std::vector<std::uint32_t> root(same.size());
    std::iota(root.begin(), root.end(), 0u);
    auto find = [&](std::uint32_t i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    for (const auto& t : triangles)
        for (int k = 1; k < 3; ++k)
            root[find(same[t[k]])] = find(same[t[0]]);
    for (std::uint32_t i = 0; i < root.size(); ++i)
        root[i] = find(i);
    return root;
}

// Files a triangle under every cell its bounding box meets.
template <class Cells, class Corners, class At, class Key>
void addToCells(Cells& cells, const Corners& corners, std::uint32_t id, At at, Key key)
{
    vec3 lo = corners[0], hi = corners[0];
    for (const auto& p : corners)
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    for (long long x = at(lo.x); x <= at(hi.x); ++x)
        for (long long y = at(lo.y); y <= at(hi.y); ++y)
            for (long long z = at(lo.z); z <= at(hi.z); ++z)
                cells[key(x, y, z)].push_back(id);
}

// Calls visit(id) for every entry of the cells that the box of half-size
// `reach` round p meets (an entry once per cell it is filed under).
template <class Cells, class At, class Key, class Visit>
void visitCellsNear(const Cells& cells, const vec3& p, double reach, At at, Key key, Visit visit)
{
    for (long long x = at(p.x - reach); x <= at(p.x + reach); ++x)
        for (long long y = at(p.y - reach); y <= at(p.y + reach); ++y)
            for (long long z = at(p.z - reach); z <= at(p.z + reach); ++z) {
                const auto it = cells.find(key(x, y, z));
                if (it == cells.end())
                    continue;
                for (std::uint32_t i : it->second)
                    visit(i);
            }
}

// Triangles in cells of 0.5 mm for distances within a reach.
struct triangleSet {
    std::vector<std::array<vec3, 3>> t;
    double cell = 0.3;
    std::unordered_map<long long, std::vector<std::uint32_t>> cells;

    static long long key(long long x, long long y, long long z) { return (x * 73856093LL) ^ (y * 19349663LL) ^ (z * 83492791LL); }
    long long at(double v) const { return (long long)std::floor(v / cell); }

    void add(const std::array<vec3, 3>& tri)
    {
        const auto id = std::uint32_t(t.size());
        t.push_back(tri);
        addToCells(cells, tri, id, [this](double v) { return at(v); }, key);
    }
    void add(const MESH::EDITING::editMeshNode& node)
    {
        for (const auto& tri : trianglesOf(node))
            add(tri);
    }
    // Whether the segment from a to b crosses a triangle other than `skip`.
    bool crosses(const vec3& a, const vec3& b, std::uint32_t skip) const
    {
        const vec3 d = b - a;
        const double length = d.norm();
        for (double s = 0; s <= length + cell; s += cell) {
            const vec3 p = a + d * (std::min(s, length) / std::max(length, 1e-12));
            for (long long x = at(p.x) - 1; x <= at(p.x) + 1; ++x)
                for (long long y = at(p.y) - 1; y <= at(p.y) + 1; ++y)
                    for (long long z = at(p.z) - 1; z <= at(p.z) + 1; ++z) {
                        const auto it = cells.find(key(x, y, z));
                        if (it == cells.end())
                            continue;
                        for (std::uint32_t i : it->second) {
                            if (i == skip)
                                continue;
                            // The segment's crossing of the triangle's plane, inside it.
                            const vec3 e1 = t[i][1] - t[i][0], e2 = t[i][2] - t[i][0], h = d.cross(e2);
                            const double det = e1.dot(h);
                            if (std::fabs(det) < 1e-14)
                                continue;
                            const vec3 o = a - t[i][0], q = o.cross(e1);
                            const double u = o.dot(h) / det, v = d.dot(q) / det, along = e2.dot(q) / det;
                            if (u >= 0 && v >= 0 && u + v <= 1 && along > 1e-9 && along < 1)
                                return true;
                        }
                    }
        }
        return false;
    }
    // Distance to the nearest triangle, or `reach` when none is nearer.
    double distance(const vec3& p, double reach) const
    {
        vec3 closest;
        return nearest(p, reach, closest);
    }
    // Distance to the nearest triangle and its closest point, or `reach`
    // (closest left alone) when none is nearer.
    double nearest(const vec3& p, double reach, vec3& closest) const
    {
        double best = reach;
        visitCellsNear(cells, p, reach, [this](double v) { return at(v); }, key, [&](std::uint32_t i) {
            vec3 w;
            const vec3 c = closestOnTriangle(p, t[i][0], t[i][1], t[i][2], w);
            const double d = (c - p).norm();
            if (d < best)
                best = d, closest = c;
        });
        return best;
    }
};

// Heights of a surface's crossings with vertical lines (z), in cells of
// 0.5 mm across.
struct columnSet {
    std::vector<std::array<vec3, 3>> t;
    double cell = 0.5;
    std::unordered_map<long long, std::vector<std::uint32_t>> cells;
    static long long key(long long x, long long y) { return x * 2000003LL + y; }
    long long at(double v) const { return (long long)std::floor(v / cell); }

    void add(const std::array<vec3, 3>& tri)
    {
        const auto id = std::uint32_t(t.size());
        t.push_back(tri);
        const double lx = std::min({tri[0].x, tri[1].x, tri[2].x}), hx = std::max({tri[0].x, tri[1].x, tri[2].x});
        const double ly = std::min({tri[0].y, tri[1].y, tri[2].y}), hy = std::max({tri[0].y, tri[1].y, tri[2].y});
        for (long long x = at(lx); x <= at(hx); ++x)
            for (long long y = at(ly); y <= at(hy); ++y)
                cells[key(x, y)].push_back(id);
    }
    void add(const MESH::EDITING::editMeshNode& node)
    {
        for (const auto& tri : trianglesOf(node))
            add(tri);
    }
    // Heights where the vertical line through (x, y) meets the triangles.
    std::vector<double> heights(double x, double y) const
    {
        std::vector<double> out;
        const auto it = cells.find(key(at(x), at(y)));
        if (it == cells.end())
            return out;
        for (std::uint32_t i : it->second) {
            const vec3 &a = t[i][0], &b = t[i][1], &c = t[i][2];
            const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (det == 0)
                continue;
            const double u = ((b.x - x) * (c.y - y) - (c.x - x) * (b.y - y)) / det;
            const double v = ((c.x - x) * (a.y - y) - (a.x - x) * (c.y - y)) / det;
            if (u < 0 || v < 0 || u + v > 1)
                continue;
            out.push_back(u * a.z + v * b.z + (1 - u - v) * c.z);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end(), [](double p, double q) { return q - p < 1e-6; }), out.end());
        return out;
    }
};

// A model made of several surfaces that may overlap and be open (a stage's
// crowns reaching into its gum, each open at its margin, the gum open at its
// base): a point lies inside the model when it lies inside any of its parts.
// A part is a set of faces joined through shared corners; the point is inside
// it when the nearest point of that part, within a reach, lies behind the
// face it is on (at an edge or a corner, the face the point lies most
// clearly in front of or behind) and not on the part's open border, beyond
// which the part tells nothing. A ray or column parity counts two crossings
// where two parts overlap and one where a part is open, and misfires there.
struct partSides {
    struct face {
        std::array<vec3, 3> p;
        vec3 normal; // unit
        std::uint32_t part = 0;
        std::uint8_t borderEdges = 0, borderCorners = 0; // edge k: corners k, k + 1
    };
    std::vector<face> faces;
    std::vector<std::size_t> partFaces; // faces per part
    double cell = 0.5;
    std::unordered_map<long long, std::vector<std::uint32_t>> cells;

    static long long key(long long x, long long y, long long z) { return (x * 73856093LL) ^ (y * 19349663LL) ^ (z * 83492791LL); }
    long long at(double v) const { return (long long)std::floor(v / cell); }

    // Triangles by corner index; corners at the same position are one.
    void add(const std::vector<vec3>& points, const std::vector<std::array<std::uint32_t, 3>>& triangles)
    {
        // One index per distinct position.
        std::vector<std::uint32_t> same(points.size());
        {
            std::unordered_map<long long, std::vector<std::uint32_t>> byPosition;
            for (std::uint32_t i = 0; i < points.size(); ++i) {
                const vec3& q = points[i];
                const long long k = key((long long)std::llround(q.x * 1e5), (long long)std::llround(q.y * 1e5),
                                        (long long)std::llround(q.z * 1e5));
                auto& list = byPosition[k];
                same[i] = i;
                for (std::uint32_t j : list)
                    if (points[j].x == q.x && points[j].y == q.y && points[j].z == q.z) {
                        same[i] = j;
                        break;
                    }
                if (same[i] == i)
                    list.push_back(i);
            }
        }
        // Parts: faces joined through corners.
        const std::vector<std::uint32_t> group = piecesOf(triangles, same);
        // Open edges: used by one face only.
        std::unordered_map<unsigned long long, int> uses;
        auto edge = [&](std::uint32_t a, std::uint32_t b) {
            a = same[a], b = same[b];
            return a < b ? (unsigned long long)a << 32 | b : (unsigned long long)b << 32 | a;
        };
        for (const auto& t : triangles)
            for (int k = 0; k < 3; ++k)
                ++uses[edge(t[k], t[(k + 1) % 3])];
        std::vector<char> borderCorner(points.size(), 0);
        for (const auto& t : triangles)
            for (int k = 0; k < 3; ++k)
                if (uses[edge(t[k], t[(k + 1) % 3])] == 1)
                    borderCorner[same[t[k]]] = borderCorner[same[t[(k + 1) % 3]]] = 1;
        std::unordered_map<std::uint32_t, std::uint32_t> partOf;
        for (const auto& t : triangles) {
            face f;
            for (int k = 0; k < 3; ++k)
                f.p[k] = points[t[k]];
            f.normal = (f.p[1] - f.p[0]).cross(f.p[2] - f.p[0]).normalized();
            if (f.normal.norm() == 0)
                continue; // no side to tell
            const auto [it, added] = partOf.try_emplace(group[same[t[0]]], std::uint32_t(partFaces.size()));
            if (added)
                partFaces.push_back(0);
            f.part = it->second;
            ++partFaces[f.part];
            for (int k = 0; k < 3; ++k) {
                f.borderEdges |= std::uint8_t(uses[edge(t[k], t[(k + 1) % 3])] == 1) << k;
                f.borderCorners |= std::uint8_t(borderCorner[same[t[k]]] != 0) << k;
            }
            const auto id = std::uint32_t(faces.size());
            faces.push_back(f);
            addToCells(cells, f.p, id, [this](double v) { return at(v); }, key);
        }
    }
    void add(const MESH::EDITING::editMeshNode& node)
    {
        const auto [points, triangles] = indexedTrianglesOf(node);
        add(points, triangles);
    }
    // The part with the most faces (a stage's gum).
    std::uint32_t largestPart() const
    {
        return std::uint32_t(std::max_element(partFaces.begin(), partFaces.end()) - partFaces.begin());
    }

    // The winding number of one part round p (the solid angle its faces
    // span, over 4 pi): 1 deep inside a closed part, 0 outside, between the
    // two near an open border.
    double windingNumber(std::uint32_t part, const vec3& p) const
    {
        double sum = 0;
        for (const face& f : faces) {
            if (f.part != part)
                continue;
            const vec3 a = f.p[0] - p, b = f.p[1] - p, c = f.p[2] - p;
            const double la = a.norm(), lb = b.norm(), lc = c.norm();
            const double num = a.dot(b.cross(c));
            const double den = la * lb * lc + a.dot(b) * lc + b.dot(c) * la + c.dot(a) * lb;
            sum += 2 * std::atan2(num, den);
        }
        return sum / (4 * 3.14159265358979323846);
    }

    struct depth {
        double value = 0; // how far inside the part, 0 when inside none
        std::uint32_t part = ~0u;
        double toLargestPart = 0; // the distance to the part with the most faces, or the reach
    };
    // The deepest of the parts within `reach` that p lies inside.
    depth inside(const vec3& p, double reach) const
    {
        struct nearestOfPart {
            std::uint32_t part;
            double d, side;
            bool border;
        };
        std::vector<nearestOfPart> near;
        visitCellsNear(cells, p, reach, [this](double v) { return at(v); }, key, [&](std::uint32_t i) {
            const face& f = faces[i];
            vec3 w;
            const vec3 c = closestOnTriangle(p, f.p[0], f.p[1], f.p[2], w);
            const double d = (c - p).norm();
            if (d >= reach)
                return;
            // The feature the closest point lies on: inside, an edge or a corner.
            const double wk[3] = {w.x, w.y, w.z};
            const int zeros = (wk[0] == 0) + (wk[1] == 0) + (wk[2] == 0);
            bool border = false;
            if (zeros == 1)
                for (int k = 0; k < 3; ++k)
                    border |= wk[k] == 0 && (f.borderEdges >> ((k + 1) % 3) & 1);
            else if (zeros == 2)
                for (int k = 0; k < 3; ++k)
                    border |= wk[k] != 0 && (f.borderCorners >> k & 1);
            const double side = f.normal.dot(p - c);
            auto n = std::find_if(near.begin(), near.end(), [&](const auto& e) { return e.part == f.part; });
            if (n == near.end())
                near.push_back({f.part, d, side, border});
            else if (d < n->d - 1e-9)
                *n = {f.part, d, side, border};
            else if (d <= n->d + 1e-9) {
                n->border |= border;
                if (std::fabs(side) > std::fabs(n->side))
                    n->side = side;
            }
        });
        depth out;
        const std::uint32_t largest = partFaces.empty() ? ~0u : largestPart();
        out.toLargestPart = reach;
        for (const auto& n : near) {
            if (!n.border && n.side < 0 && n.d > out.value)
                out.value = n.d, out.part = n.part;
            if (n.part == largest)
                out.toLargestPart = n.d;
        }
        return out;
    }
};

// The solid of a model made of pieces (faces joined by shared corner
// indices, as the wrap takes them): each piece other than the largest (a
// stage's crowns beside its gum) closed on its own, its open edges (its
// margin, and the contact line it shared with a neighbour in the scan,
// which opens into a slot when the two part) each joined to one apex, the
// mean of its open corners; inside such a piece where its winding number
// passes one half. The largest piece (the gum, open at its base and torn
// where teeth parted) tells as partSides does on its own faces. Seen
// through a crown's open side, the backs of its faces lie nearest to a point
// in the slot: partSides alone counts it inside.
struct closedPieces {
    struct piece {
        CLEAR_ALIGNER::VOLUME::soup closed; // its faces and the cap
        std::unique_ptr<CLEAR_ALIGNER::VOLUME::windingNumbers> winding;
        std::unique_ptr<CLEAR_ALIGNER::VOLUME::nearestTriangles> near;
        vec3 lo, hi;
    };
    std::vector<std::unique_ptr<piece>> pieces; // the indices hold on to their soup
    // The gum: its faces, the nearest of them, and the normal that tells
    // the side at each feature (a face's own, an edge's sum of its two
    // faces', a corner's angle-weighted sum; none on its open border).
    CLEAR_ALIGNER::VOLUME::soup gum;
    std::unique_ptr<CLEAR_ALIGNER::VOLUME::nearestTriangles> gumNear;
    std::vector<vec3> faceNormal, cornerNormal;
    std::vector<std::array<vec3, 3>> edgeNormal; // per face, its edge k from corner k to k + 1

    explicit closedPieces(const MESH::EDITING::editMeshNode& node)
    {
        const auto [points, triangles] = indexedTrianglesOf(node);
        std::vector<std::uint32_t> same(points.size());
        std::iota(same.begin(), same.end(), 0u);
        const std::vector<std::uint32_t> group = piecesOf(triangles, same);
        std::unordered_map<std::uint32_t, std::vector<std::array<std::uint32_t, 3>>> byPiece;
        for (const auto& t : triangles)
            byPiece[group[t[0]]].push_back(t);
        std::uint32_t largest = 0;
        std::size_t most = 0;
        for (const auto& [r, list] : byPiece)
            if (list.size() > most)
                most = list.size(), largest = r;
        for (auto& [r, list] : byPiece) {
            if (r == largest) {
                addGum(points, list);
                continue;
            }
            piece& c = *pieces.emplace_back(std::make_unique<piece>());
            std::unordered_map<std::uint32_t, std::uint32_t> local;
            auto at = [&](std::uint32_t v) {
                auto [it, fresh] = local.try_emplace(v, std::uint32_t(c.closed.points.size()));
                if (fresh)
                    c.closed.points.push_back(points[v]);
                return it->second;
            };
            for (const auto& t : list)
                c.closed.triangles.push_back({at(t[0]), at(t[1]), at(t[2])});
            std::unordered_map<unsigned long long, int> directed;
            auto key = [](std::uint32_t a, std::uint32_t b) { return (unsigned long long)a << 32 | b; };
            for (const auto& t : c.closed.triangles)
                for (int k = 0; k < 3; ++k)
                    ++directed[key(t[k], t[(k + 1) % 3])];
            std::vector<std::pair<std::uint32_t, std::uint32_t>> open;
            vec3 apex{0, 0, 0};
            for (const auto& [e, n] : directed) {
                const auto a = std::uint32_t(e >> 32), b = std::uint32_t(e & 0xFFFFFFFFu);
                if (directed.count(key(b, a)) == 0)
                    open.push_back({a, b}), apex = apex + c.closed.points[a];
            }
            if (!open.empty()) {
                const auto centre = std::uint32_t(c.closed.points.size());
                c.closed.points.push_back(apex * (1.0 / double(open.size())));
                for (const auto& [a, b] : open)
                    c.closed.triangles.push_back({b, a, centre});
            }
            c.lo = c.hi = c.closed.points.front();
            for (const auto& q : c.closed.points)
                c.lo = {std::min(c.lo.x, q.x), std::min(c.lo.y, q.y), std::min(c.lo.z, q.z)},
                c.hi = {std::max(c.hi.x, q.x), std::max(c.hi.y, q.y), std::max(c.hi.z, q.z)};
            std::vector<std::uint32_t> all(c.closed.triangles.size());
            for (std::uint32_t i = 0; i < all.size(); ++i)
                all[i] = i;
            c.winding = std::make_unique<CLEAR_ALIGNER::VOLUME::windingNumbers>(c.closed, std::move(all));
            c.near = std::make_unique<CLEAR_ALIGNER::VOLUME::nearestTriangles>(c.closed, 0.5);
        }
    }
    void addGum(const std::vector<vec3>& points, const std::vector<std::array<std::uint32_t, 3>>& list)
    {
        gum.points = points;
        gum.triangles = list;
        const auto& P = gum.points;
        faceNormal.resize(list.size());
        edgeNormal.assign(list.size(), {vec3{}, vec3{}, vec3{}});
        cornerNormal.assign(P.size(), vec3{});
        std::unordered_map<unsigned long long, std::vector<std::uint32_t>> sides; // undirected edge: 3 face + k
        for (std::uint32_t i = 0; i < list.size(); ++i) {
            const auto& t = list[i];
            faceNormal[i] = (P[t[1]] - P[t[0]]).cross(P[t[2]] - P[t[0]]).normalized();
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = t[k], b = t[(k + 1) % 3];
                sides[a < b ? (unsigned long long)a << 32 | b : (unsigned long long)b << 32 | a].push_back(3 * i + k);
                const vec3 e1 = P[b] - P[a], e2 = P[t[(k + 2) % 3]] - P[a];
                const double l = e1.norm() * e2.norm();
                if (l > 0)
                    cornerNormal[a] = cornerNormal[a] + faceNormal[i] * std::acos(std::clamp(e1.dot(e2) / l, -1.0, 1.0));
            }
        }
        std::vector<char> border(P.size(), 0);
        for (const auto& [e, list2] : sides) {
            if (list2.size() == 2) {
                const vec3 n = faceNormal[list2[0] / 3] + faceNormal[list2[1] / 3];
                for (auto q : list2)
                    edgeNormal[q / 3][q % 3] = n;
            } else
                border[std::uint32_t(e >> 32)] = border[std::uint32_t(e & 0xFFFFFFFFu)] = 1;
        }
        for (std::size_t v = 0; v < P.size(); ++v)
            if (border[v])
                cornerNormal[v] = vec3{};
        gumNear = std::make_unique<CLEAR_ALIGNER::VOLUME::nearestTriangles>(gum, 0.5);
    }
    // How far p lies behind the gum's nearest point within reach (0 in
    // front of it, beyond the reach, or nearest to its open border).
    double behindGum(const vec3& p, double reach) const
    {
        if (!gumNear)
            return 0;
        vec3 c;
        std::uint32_t f = 0;
        const double d = gumNear->distance(p, reach, c, &f);
        if (d >= reach)
            return 0;
        const auto& t = gum.triangles[f];
        vec3 w;
        closestOnTriangle(p, gum.points[t[0]], gum.points[t[1]], gum.points[t[2]], w);
        const double wk[3] = {w.x, w.y, w.z};
        constexpr double onFeature = 1e-9;
        const int zeros = (wk[0] < onFeature) + (wk[1] < onFeature) + (wk[2] < onFeature);
        vec3 n = faceNormal[f];
        if (zeros >= 2) {
            for (int k = 0; k < 3; ++k)
                if (!(wk[k] < onFeature))
                    n = cornerNormal[t[k]];
        } else if (zeros == 1) {
            for (int k = 0; k < 3; ++k)
                if (wk[k] < onFeature)
                    n = edgeNormal[f][(k + 1) % 3]; // the edge opposite corner k
        }
        return (p - c).dot(n) < 0 ? d : 0;
    }
    // How deep p lies inside the solid within reach (0 outside): the
    // deepest of the closed pieces' and the gum's.
    struct depth {
        double value = 0;
        bool inGum = false;
    };
    depth inside(const vec3& p, double reach) const
    {
        depth out;
        double nearestPiece = reach;
        for (const auto& one : pieces) {
            const piece& c = *one;
            vec3 at;
            const double d = c.near->distance(p, reach, at);
            nearestPiece = std::min(nearestPiece, d);
            if (d >= reach || p.x < c.lo.x || p.y < c.lo.y || p.z < c.lo.z || p.x > c.hi.x || p.y > c.hi.y ||
                p.z > c.hi.z)
                continue;
            if (c.winding->at(p) > 0.5 && d > out.value)
                out.value = d;
        }
        // The gum tells where it is the nearest surface: a point beside a
        // crown lies in front of the crown, whatever the gum farther off
        // says (under a crown moved out of it, the gum faces the crown).
        const double g = behindGum(p, nearestPiece);
        if (g > out.value)
            out.value = g, out.inGum = true;
        return out;
    }
};

// A part's wall measured against its model. The inner side is the faces
// whose outward normal points towards the nearest point of the model, with
// no other face of the part in between (the side facing the teeth, also
// where undercuts are blocked out and the wall stands off the model);
// samples are taken on every face (centre and points towards each corner),
// away from the rim (`keep`).
struct wallReport {
    std::size_t innerSamples = 0, nearerThan = 0, insideModel = 0; // inside: deeper than a micrometre
    double nearest = 1e30;
    vec3 nearestAt; // the inner sample nearest the model
    // The inner sample deepest inside the model, and in which of its parts
    // (whether the one with the most faces, a stage's gum).
    double deepest = 0;
    vec3 deepestAt;
    bool deepestInLargestPart = false;
    double deepestFromLargestPart = 0;
    double deepestWinding = 0; // the winding number there of the part it lies deepest in
    std::size_t thicknessSamples = 0, thicknessOff = 0; // off by more than the tolerance
    std::size_t innerLines = 0, innerLinesCrossedTwice = 0;
    double thicknessShare() const { return thicknessSamples ? 1.0 - double(thicknessOff) / double(thicknessSamples) : 0; }
};

template <class Keep>
wallReport measureWall(const MESH::EDITING::editMeshNode& part, const MESH::EDITING::editMeshNode& model, double offset, double thickness, double clearanceFloor, double thicknessTolerance, Keep keep)
{
    wallReport r;
    triangleSet toModel, inner, outer;
    toModel.add(model);
    columnSet innerColumns;
    partSides modelParts;
    modelParts.add(model);
    // The part's own faces in cells: the side test asks whether another of
    // them lies between a face and its nearest model point.
    triangleSet all;
    all.add(part);
    // Coarse cells for the side test, which looks a few millimetres away
    // (blocked-out undercuts).
    triangleSet modelCoarse;
    modelCoarse.cell = 1.0;
    modelCoarse.add(model);
    constexpr double sideReach = 4.0;
    std::vector<char> isInner(all.t.size());
    for (std::size_t i = 0; i < all.t.size(); ++i) {
        const auto& tri = all.t[i];
        const vec3 c = (tri[0] + tri[1] + tri[2]) * (1.0 / 3);
        const vec3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
        vec3 at;
        // Most faces lie within a millimetre; the coarse cells only for the rest.
        const bool found = toModel.nearest(c, 1.0, at) < 1.0 || modelCoarse.nearest(c, sideReach, at) < sideReach;
        // Facing the model across empty space: an outer face that faces a
        // neighbouring crown (nearer than its own beside a blocked-out gap)
        // sees it through the wall over that crown, at least a wall away.
        isInner[i] = found && n.dot(at - c) > 0 &&
                     ((at - c).norm() < thickness || !all.crosses(c, at, std::uint32_t(i)));
        (isInner[i] ? inner : outer).add(tri);
        if (isInner[i])
            innerColumns.add(tri);
    }
    const double w[4][3] = {{1 / 3., 1 / 3., 1 / 3.}, {0.8, 0.1, 0.1}, {0.1, 0.8, 0.1}, {0.1, 0.1, 0.8}};
    // Every face of a part up to 50,000 faces, an even spread of that many beyond.
    const std::size_t stride = std::max<std::size_t>(1, all.t.size() / 50000);
    for (std::size_t i = 0; i < all.t.size(); i += stride) {
        const auto& tri = all.t[i];
        for (const auto& b : w) {
            const vec3 p = tri[0] * b[0] + tri[1] * b[1] + tri[2] * b[2];
            if (!keep(p))
                continue;
            if (isInner[i]) {
                ++r.innerSamples;
                const double d = toModel.distance(p, offset + 0.2);
                if (d < r.nearest)
                    r.nearest = d, r.nearestAt = p;
                r.nearerThan += d < clearanceFloor;
                const auto in = modelParts.inside(p, std::max(1.0, offset + 0.5));
                r.insideModel += in.value > 1e-3;
                if (in.value > r.deepest)
                    r.deepest = in.value, r.deepestAt = p, r.deepestInLargestPart = in.part == modelParts.largestPart(),
                    r.deepestFromLargestPart = in.toLargestPart, r.deepestWinding = modelParts.windingNumber(in.part, p);
            }
            // Thickness from this side: the distance to the other side.
            const double d = (isInner[i] ? outer : inner).distance(p, thickness + 2 * thicknessTolerance);
            ++r.thicknessSamples;
            r.thicknessOff += std::fabs(d - thickness) > thicknessTolerance;
        }
    }
    // Vertical lines over the inner side through a 0.37 mm grid, with the
    // crossings near the rim left out (the rim lies at the top of a line on
    // an upper arch and at its foot on a lower one).
    double lx = 1e30, hx = -1e30, ly = 1e30, hy = -1e30;
    for (const auto& tri : inner.t)
        for (const auto& p : tri)
            lx = std::min(lx, p.x), hx = std::max(hx, p.x), ly = std::min(ly, p.y), hy = std::max(hy, p.y);
    for (double x = lx; x <= hx; x += 0.37)
        for (double y = ly; y <= hy; y += 0.37) {
            auto hs = innerColumns.heights(x, y);
            hs.erase(std::remove_if(hs.begin(), hs.end(), [&](double z) { return !keep(vec3{x, y, z}); }), hs.end());
            if (hs.empty())
                continue;
            ++r.innerLines;
            r.innerLinesCrossedTwice += hs.size() > 1;
        }
    return r;
}

// Samples of a part (face centres and points towards each corner, on every
// face up to 50,000 faces, an even spread of that many beyond) that lie
// inside its model, a model of overlapping open parts, within `reach` of
// its surfaces; the deepest of them and whether it lies in the model's part
// with the most faces (a stage's gum).
struct insideReport {
    std::size_t samples = 0, inside = 0; // inside: deeper than a micrometre
    std::size_t insideSmallerParts = 0;  // of them, inside a part other than the largest (a crown)
    double deepest = 0;
    vec3 deepestAt;
    bool deepestInLargestPart = false;
};

inline insideReport samplesInsideModel(const MESH::EDITING::editMeshNode& part,
                                       const MESH::EDITING::editMeshNode& model, double reach)
{
    insideReport r;
    partSides modelParts;
    modelParts.add(model);
    const auto t = trianglesOf(part);
    const double w[4][3] = {{1 / 3., 1 / 3., 1 / 3.}, {0.8, 0.1, 0.1}, {0.1, 0.8, 0.1}, {0.1, 0.1, 0.8}};
    const std::size_t stride = std::max<std::size_t>(1, t.size() / 50000);
    for (std::size_t i = 0; i < t.size(); i += stride)
        for (const auto& b : w) {
            const vec3 p = t[i][0] * b[0] + t[i][1] * b[1] + t[i][2] * b[2];
            const auto in = modelParts.inside(p, reach);
            ++r.samples;
            r.inside += in.value > 1e-3;
            r.insideSmallerParts += in.value > 1e-3 && in.part != modelParts.largestPart();
            if (in.value > r.deepest)
                r.deepest = in.value, r.deepestAt = p, r.deepestInLargestPart = in.part == modelParts.largestPart();
        }
    return r;
}

// The samples of samplesInsideModel judged against the model's pieces each
// closed on its own (closedPieces).
inline insideReport samplesInsideClosedPieces(const MESH::EDITING::editMeshNode& part,
                                              const MESH::EDITING::editMeshNode& model, double reach)
{
    insideReport r;
    const closedPieces solid(model);
    const auto t = trianglesOf(part);
    const double w[4][3] = {{1 / 3., 1 / 3., 1 / 3.}, {0.8, 0.1, 0.1}, {0.1, 0.8, 0.1}, {0.1, 0.1, 0.8}};
    const std::size_t stride = std::max<std::size_t>(1, t.size() / 50000);
    for (std::size_t i = 0; i < t.size(); i += stride)
        for (const auto& b : w) {
            const vec3 p = t[i][0] * b[0] + t[i][1] * b[1] + t[i][2] * b[2];
            const auto in = solid.inside(p, reach);
            ++r.samples;
            r.inside += in.value > 1e-3;
            r.insideSmallerParts += in.value > 1e-3 && !in.inGum;
            if (in.value > r.deepest)
                r.deepest = in.value, r.deepestAt = p, r.deepestInLargestPart = in.inGum;
        }
    return r;
}

// The farthest that a point of the line lies from every vertex of the part:
// a part that ends along the line lies within its wall's thickness of each
// point, one short of its arch far from some.
template <class Points>
double farthestFromPart(const Points& line, const MESH::EDITING::editMeshNode& part)
{
    const auto& m = *part.getEditMesh();
    double farthest = 0;
    for (const auto& c : line) {
        double nearest = 1e30;
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (!m.isVertDeleted(v))
                nearest = std::min(nearest, double((m.vPos(v) - c).length()));
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

// Closed box round centre with half axes a, b, c, facing out.
inline MESH::EDITING::editMeshNode orientedBox(const vec3& centre, const vec3& a, const vec3& b, const vec3& c)
{
    MESH::EDITING::editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int i = 0; i < 8; ++i) {
        const vec3 p = centre + a * ((i & 1) ? 1 : -1) + b * ((i & 2) ? 1 : -1) + c * ((i & 4) ? 1 : -1);
        m.addVertex({float(p.x), float(p.y), float(p.z)});
    }
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const bool flip = a.cross(b).dot(c) < 0;
    for (const auto& f : q) {
        if (flip)
            m.addTriFace(f[0], f[2], f[1]), m.addTriFace(f[0], f[3], f[2]);
        else
            m.addTriFace(f[0], f[1], f[2]), m.addTriFace(f[0], f[2], f[3]);
    }
    m.computeEVEF();
    return n;
}

// Inside a closed mesh: an odd number of crossings along a ray.
inline bool insideByRay(const MESH::EDITING::editMeshNode& n, const vec3& p)
{
    const auto& m = *n.getEditMesh();
    const vec3 d = vec3{0.31, 0.57, 0.76}.normalized();
    int crossings = 0;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const auto V = [&](unsigned k) {
            const auto q = m.vPos(m.F2V(f, k));
            return vec3{q.x, q.y, q.z};
        };
        for (unsigned k = 1; k + 1 < m.F2VNUM(f); ++k) {
            const vec3 a = V(0), e1 = V(k) - a, e2 = V(k + 1) - a, h = d.cross(e2);
            const double det = e1.dot(h);
            if (std::fabs(det) < 1e-14)
                continue;
            const vec3 s = p - a, q = s.cross(e1);
            const double u = s.dot(h) / det, v = d.dot(q) / det;
            if (u >= 0 && u <= 1 && v >= 0 && u + v <= 1 && e2.dot(q) / det > 0)
                ++crossings;
        }
    }
    return crossings % 2 == 1;
}

} // namespace NUX::testing
