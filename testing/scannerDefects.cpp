#include "testing/scannerDefects.h"

#include "testing/archGenerator.h"
#include "testing/meshAudit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

namespace NUX::fixtures {

namespace {

using face3 = std::array<std::uint32_t, 3>;

std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b)
{
    return (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
}

// The clean scan with its adjacency, and the defects going in.
class defectBuilder {
public:
    explicit defectBuilder(fixtureMesh mesh, std::uint64_t seed) : m(std::move(mesh)), rnd(seed)
    {
        dead.assign(m.faces.size(), 0);
        vertexFaces.resize(m.vertices.size());
        for (std::size_t f = 0; f < m.faces.size(); ++f)
            for (int k = 0; k < 3; ++k) {
                vertexFaces[m.faces[f][k]].push_back(std::uint32_t(f));
                edgeFaces[edgeKey(m.faces[f][k], m.faces[f][(k + 1) % 3])].push_back(std::uint32_t(f));
            }
        // Rings from the scan's border, so that nothing is put too close to it.
        ring.assign(m.vertices.size(), std::numeric_limits<int>::max());
        std::vector<std::uint32_t> front;
        for (const auto& [key, fs] : edgeFaces)
            if (fs.size() == 1)
                for (std::uint32_t v : {std::uint32_t(key >> 32), std::uint32_t(key)})
                    if (ring[v] != 0) {
                        ring[v] = 0;
                        front.push_back(v);
                    }
        for (int r = 1; !front.empty(); ++r) {
            std::vector<std::uint32_t> next;
            for (std::uint32_t v : front)
                for (std::uint32_t f : vertexFaces[v])
                    for (std::uint32_t w : m.faces[f])
                        if (ring[w] > r) {
                            ring[w] = r;
                            next.push_back(w);
                        }
            front.swap(next);
        }
        double total = 0;
        for (const auto& [key, fs] : edgeFaces)
            total += distance(m.vertex(std::uint32_t(key >> 32)), m.vertex(std::uint32_t(key)));
        step = total / double(edgeFaces.size());
        claimed.assign(m.vertices.size(), 0);
    }

    fixtureMesh m;
    fixtureRandom rnd;
    std::vector<char> dead;
    std::vector<std::vector<std::uint32_t>> vertexFaces;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> edgeFaces; // of the clean scan
    std::vector<int> ring;
    std::vector<char> claimed;
    double step = 1;
    struct site {
        vec3 centre;
        double radius;
    };
    std::vector<site> sites;

    vec3 vertexNormal(std::uint32_t v) const
    {
        vec3 n;
        for (std::uint32_t f : vertexFaces[v]) n += m.faceNormal(f);
        return normalized(n);
    }

    // A vertex at least `rings` rings from the border, clear of every other
    // defect by `radius` plus a margin; invalid when none was found.
    std::uint32_t pickSite(double radius, int rings)
    {
        for (int tries = 0; tries < 400; ++tries) {
            const std::uint32_t v = std::uint32_t(rnd.index(int(m.vertices.size())));
            if (ring[v] < rings || claimed[v] || vertexFaces[v].size() < 5) continue;
            const vec3 c = m.vertex(v);
            bool clear = true;
            for (const site& s : sites) clear = clear && distance(s.centre, c) > s.radius + radius + 4 * step;
            if (!clear) continue;
            sites.push_back({c, radius});
            return v;
        }
        return std::numeric_limits<std::uint32_t>::max();
    }

    void claimAround(std::uint32_t v, int rings)
    {
        std::vector<std::uint32_t> front{v};
        claimed[v] = 1;
        for (int r = 0; r < rings; ++r) {
            std::vector<std::uint32_t> next;
            for (std::uint32_t u : front)
                for (std::uint32_t f : vertexFaces[u])
                    for (std::uint32_t w : m.faces[f])
                        if (!claimed[w]) {
                            claimed[w] = 1;
                            next.push_back(w);
                        }
            front.swap(next);
        }
    }

    std::uint32_t addVertex(const vec3& p)
    {
        m.vertices.emplace_back(p);
        claimed.push_back(1);
        ring.push_back(0);
        vertexFaces.emplace_back();
        return std::uint32_t(m.vertices.size() - 1);
    }

    void addFace(std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        m.faces.push_back({a, b, c});
        if (!m.labels.empty()) m.labels.push_back(0);
        dead.push_back(0);
    }

    // Some vertex within `radius` of v, near its tangent plane, faces away
    // from v's side.
    bool backFaceWithin(std::uint32_t v, double radius) const
    {
        const vec3 c = m.vertex(v), up = vertexNormal(v);
        for (std::size_t w = 0; w < m.vertices.size(); ++w) {
            const vec3 off = m.vertex(std::uint32_t(w)) - c;
            if (!vertexFaces[w].empty() && length(off) < radius && std::fabs(dot(off, up)) < 0.25 * radius &&
                dot(vertexNormal(std::uint32_t(w)), up) < -0.3)
                return true;
        }
        return false;
    }

    // Grows a disc of faces nearest the centre vertex until its border has
    // `edges` edges; the disc stays simply connected with a simple border
    // and off the scan's border. Returns the border size reached (0: none).
    std::size_t cutDisc(std::uint32_t centre, std::size_t edges)
    {
        const vec3 c = m.vertex(centre), up = vertexNormal(centre);
        std::unordered_map<std::uint32_t, int> vFaces, vBorder; // region faces and border edges per vertex
        std::unordered_map<std::uint64_t, int> eFaces;
        std::vector<std::uint32_t> region;
        std::size_t border = 0, nv = 0, ne = 0;
        using item = std::pair<double, std::uint32_t>;
        std::priority_queue<item, std::vector<item>, std::greater<item>> queue;
        std::unordered_map<std::uint32_t, char> queued;
        for (std::uint32_t f : vertexFaces[centre]) {
            queue.emplace(distance(m.faceCentroid(f), c), f);
            queued[f] = 1;
        }
        while (!queue.empty() && border < edges) {
            const std::uint32_t f = queue.top().second;
            queue.pop();
            if (dead[f]) continue;
            // The disc keeps near the centre's tangent plane, facing its
            // side: a disc that wrapped round a thin crown or dived between
            // two would leave a hole no patch can close without crossing
            // the surface (a hole that is no scanner's).
            const vec3 off = m.faceCentroid(f) - c;
            bool ok = dot(m.faceNormal(f), up) > 0 && std::fabs(dot(off, up)) <= 0.4 * length(off) + 0.5 * step;
            for (std::uint32_t w : m.faces[f]) ok = ok && ring[w] >= 2 && (!claimed[w] || region.empty() || vFaces.count(w));
            if (!ok) continue;
            // Tentative counts after adding f.
            auto nvAfter = nv, neAfter = ne;
            auto borderAfter = border;
            std::unordered_map<std::uint32_t, int> dBorder;
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = m.faces[f][k], b = m.faces[f][(k + 1) % 3];
                const auto it = eFaces.find(edgeKey(a, b));
                const int before = it == eFaces.end() ? 0 : it->second;
                if (before == 0) {
                    ++neAfter;
                    ++borderAfter;
                    ++dBorder[a];
                    ++dBorder[b];
                } else {
                    --borderAfter;
                    --dBorder[a];
                    --dBorder[b];
                }
                if (!vFaces.count(a)) ++nvAfter;
            }
            bool simple = std::int64_t(nvAfter) - std::int64_t(neAfter) + std::int64_t(region.size() + 1) == 1;
            for (const auto& [v, d] : dBorder) {
                const int b = (vBorder.count(v) ? vBorder[v] : 0) + d;
                simple = simple && (b == 0 || b == 2);
            }
            if (!simple) continue;
            region.push_back(f);
            nv = nvAfter;
            ne = neAfter;
            border = borderAfter;
            for (const auto& [v, d] : dBorder) vBorder[v] += d;
            for (int k = 0; k < 3; ++k) {
                ++vFaces[m.faces[f][k]];
                ++eFaces[edgeKey(m.faces[f][k], m.faces[f][(k + 1) % 3])];
            }
            for (std::uint32_t w : m.faces[f])
                for (std::uint32_t g : vertexFaces[w])
                    if (!queued[g]) {
                        queued[g] = 1;
                        queue.emplace(distance(m.faceCentroid(g), c), g);
                    }
        }
        if (border < edges) return 0;
        for (std::uint32_t f : region) dead[f] = 1;
        for (const auto& [v, n] : vFaces) claimAround(v, 1);
        return border;
    }

    // The faces around v in fan order, or empty when v is not an interior vertex with a closed fan.
    std::vector<std::uint32_t> fan(std::uint32_t v) const
    {
        const auto& fs = vertexFaces[v];
        std::vector<std::uint32_t> order{fs[0]};
        while (order.size() < fs.size()) {
            const face3& t = m.faces[order.back()];
            int k = 0;
            while (t[k] != v) ++k;
            const std::uint32_t next = t[(k + 2) % 3]; // the edge v - next comes after in the fan
            std::uint32_t found = std::numeric_limits<std::uint32_t>::max();
            for (std::uint32_t g : edgeFaces.at(edgeKey(v, next)))
                if (g != order.back()) found = g;
            if (found == std::numeric_limits<std::uint32_t>::max() || found == order[0]) return {};
            order.push_back(found);
        }
        return order;
    }
};

} // namespace

scannerDefectScan scannerDefectsScan(const scannerDefectsParams& params)
{
    archParams ap;
    ap.seed = params.seed;
    ap.kind = archKind::scan;
    ap.targetTriangles = params.targetTriangles;
    const archGenerator gen(ap);
    scannerDefectScan out;
    defectBuilder b(gen.arch(jaw::lower).mesh, mixSeed(params.seed, 77));
    auto& t = out.truth;
    {
        const meshAudit clean = meshAudit::of(b.m);
        t.scanBorderLoops = clean.borderLoops;
        t.scanBorderEdges = clean.borderEdges;
    }
    const std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    const double h = b.step;
    const unsigned d = params.defects;

    // Discs cut out of the surface, one per size; `large` picks the sizes of
    // 100 edges or more (a wide disc needs room far from the scan's border).
    auto cutHoles = [&](bool large) {
        for (int edges : params.holeEdges) {
            if ((edges >= 100) != large) continue;
            // A cut border is ragged: a large disc reaches about 0.6 of the
            // radius of a circle of its border's length.
            const double radius = std::max(1.0, double(edges) / 6.2832) * h * (large ? 0.8 : 1.3);
            const int rings = int((large ? 0.5 : 0.6) * radius / h) + 2;
            for (int tries = 0; tries < 6; ++tries) {
                const std::uint32_t v = b.pickSite(radius, rings);
                if (v == none) break;
                // Not where the surface is a thin shell (an incisal edge):
                // the other side would lie across the hole's opening.
                if (b.backFaceWithin(v, 0.6 * radius + 2 * h)) {
                    b.sites.pop_back();
                    continue;
                }
                const std::size_t got = b.cutDisc(v, std::size_t(edges));
                if (got > 0) {
                    t.holes.push_back({got, b.m.vertex(v)});
                    break;
                }
                b.sites.pop_back();
            }
        }
    };
    if ((d & defectHoles) && params.largeHolesFirst) cutHoles(true);

    // The 4-vertex hole with an existing diagonal: a face a b c split at a
    // raised centre m, of which only a b m stays. Filling the hole a-m-b-c
    // along a-b (the cheaper diagonal by area) would give a-b four faces.
    if (d & defectExistingDiagonal) {
        const std::uint32_t v = b.pickSite(3 * h, 4);
        if (v != none) {
            const std::uint32_t f = b.vertexFaces[v][0];
            const face3 abc = b.m.faces[f];
            const vec3 n = normalized(b.m.faceNormal(f));
            const std::uint32_t mid = b.addVertex(b.m.faceCentroid(f) + n * (2.5 * h));
            b.dead[f] = 1;
            b.addFace(abc[0], abc[1], mid);
            t.diagonalHole = {abc[1], abc[2], abc[0], mid};
            t.diagonal = {abc[0], abc[1]};
            t.hasDiagonalHole = true;
            b.claimAround(v, 2);
        }
    }
    // Pinched loops: two 4-edge holes of one vertex's fan that meet at it.
    if (d & defectPinchedLoops)
        for (int k = 0; k < 2; ++k) {
            std::uint32_t v = none;
            std::vector<std::uint32_t> fan;
            for (int tries = 0; tries < 20 && fan.size() < 6; ++tries) {
                v = b.pickSite(3 * h, 4);
                if (v == none) break;
                fan = b.fan(v);
                if (fan.size() < 6) b.sites.pop_back();
            }
            if (v == none || fan.size() < 6) break;
            for (std::size_t i : {0u, 1u, 3u, 4u}) b.dead[fan[i]] = 1;
            t.pinchedHoles.push_back({4, 4});
            ++t.nonManifoldVertices;
            b.claimAround(v, 2);
        }
    // Fins: extra faces on existing edges, one edge with two of them.
    if (d & defectNonManifoldEdges)
        for (int k = 0; k < 6; ++k) {
            const std::uint32_t v = b.pickSite(2 * h, 3);
            if (v == none) break;
            const std::uint32_t f = b.vertexFaces[v][0];
            int c = 0;
            while (b.m.faces[f][c] != v) ++c;
            const std::uint32_t w = b.m.faces[f][(c + 1) % 3];
            const vec3 n = b.vertexNormal(v), mid = (b.m.vertex(v) + b.m.vertex(w)) * 0.5;
            b.addFace(v, w, b.addVertex(mid + n * h));
            ++t.finFaces;
            if (k == 0) {
                b.addFace(w, v, b.addVertex(mid + n * (1.5 * h) + normalized(b.m.vertex(w) - b.m.vertex(v)) * (0.2 * h)));
                ++t.finFaces;
            }
            ++t.nonManifoldEdges;
            b.claimAround(v, 2);
        }
    // A small closed piece touching the scan at one vertex.
    if (d & defectNonManifoldVertices) {
        const std::uint32_t v = b.pickSite(3 * h, 3);
        if (v != none) {
            const vec3 n = b.vertexNormal(v), p = b.m.vertex(v);
            const vec3 u = normalized(cross(n, std::fabs(n.x) < 0.9 ? vec3(1, 0, 0) : vec3(0, 1, 0))), w = cross(n, u);
            std::array<std::uint32_t, 3> q;
            for (int i = 0; i < 3; ++i) {
                const double a = 2.0943951 * i;
                q[i] = b.addVertex(p + n * (1.5 * h) + (u * std::cos(a) + w * std::sin(a)) * h);
            }
            // Outward: the base (q) faces away from v, the sides away from the axis.
            b.addFace(q[0], q[1], q[2]);
            b.addFace(v, q[1], q[0]);
            b.addFace(v, q[2], q[1]);
            b.addFace(v, q[0], q[2]);
            t.floatingPieceFaces.push_back(4);
            ++t.nonManifoldVertices;
            b.claimAround(v, 2);
        }
    }
    // Flipped patches: a few rings of faces walked the other way.
    if (d & defectFlippedPatches)
        for (int k = 0; k < 2; ++k) {
            const std::uint32_t v = b.pickSite(3 * h, 5);
            if (v == none) break;
            std::vector<std::uint32_t> verts{v};
            std::vector<char> in(b.m.faces.size(), 0);
            for (int r = 0; r < 2; ++r) {
                std::vector<std::uint32_t> next;
                for (std::uint32_t u : verts)
                    for (std::uint32_t f : b.vertexFaces[u])
                        if (!in[f] && !b.dead[f]) {
                            in[f] = 1;
                            for (std::uint32_t w : b.m.faces[f]) next.push_back(w);
                        }
                verts.swap(next);
            }
            for (std::size_t f = 0; f < in.size(); ++f)
                if (in[f]) {
                    std::swap(b.m.faces[f][1], b.m.faces[f][2]);
                    ++t.flippedFaces;
                }
            b.claimAround(v, 4);
        }
    // Folds: a vertex pushed across its neighbours.
    if (d & defectFolds)
        for (int k = 0; k < 2; ++k) {
            const std::uint32_t v = b.pickSite(3 * h, 4);
            if (v == none) break;
            const face3& f = b.m.faces[b.vertexFaces[v][0]];
            const std::uint32_t w = f[0] == v ? f[1] : f[0];
            const vec3 p = b.m.vertex(v) + (b.m.vertex(w) - b.m.vertex(v)) * 1.8;
            b.m.vertices[v] = vec3f(p);
            t.foldVertices.push_back(v);
            b.claimAround(v, 2);
        }
    // Small floating pieces above the surface: an octahedron, a tetrahedron
    // and an open hexagonal patch.
    if (d & defectFloatingPieces)
        for (int k = 0; k < 3; ++k) {
            // Clear of the scan: no vertex of it within 2.5 steps of the piece's
            // centre (the piece reaches one step out), so nothing crosses it.
            std::uint32_t v = none;
            vec3 n, c;
            for (int tries = 0; tries < 20 && v == none; ++tries) {
                v = b.pickSite(3 * h, 3);
                if (v == none) break;
                n = b.vertexNormal(v);
                c = b.m.vertex(v) + n * (3 * h);
                for (std::size_t i = 0; i < b.m.vertices.size() && v != none; ++i)
                    if (distance(b.m.vertex(std::uint32_t(i)), c) < 2.5 * h) {
                        b.sites.pop_back();
                        v = none;
                    }
            }
            if (v == none) break;
            const vec3 u = normalized(cross(n, std::fabs(n.x) < 0.9 ? vec3(1, 0, 0) : vec3(0, 1, 0))), w = cross(n, u);
            const double r = h;
            if (k == 0) {
                const std::uint32_t px = b.addVertex(c + u * r), nx = b.addVertex(c - u * r), py = b.addVertex(c + w * r),
                                    ny = b.addVertex(c - w * r), pz = b.addVertex(c + n * r), nz = b.addVertex(c - n * r);
                // u, w, n is right-handed: (u, w, n) counter-clockwise from outside.
                for (const face3 f : {face3{px, py, pz}, face3{py, nx, pz}, face3{nx, ny, pz}, face3{ny, px, pz},
                                      face3{py, px, nz}, face3{nx, py, nz}, face3{ny, nx, nz}, face3{px, ny, nz}})
                    b.addFace(f[0], f[1], f[2]);
                t.floatingPieceFaces.push_back(8);
            } else if (k == 1) {
                const std::uint32_t a = b.addVertex(c + u * r), bb = b.addVertex(c + w * r), cc = b.addVertex(c - u * r - w * r),
                                    top = b.addVertex(c + n * r);
                b.addFace(a, bb, top);
                b.addFace(bb, cc, top);
                b.addFace(cc, a, top);
                b.addFace(a, cc, bb);
                t.floatingPieceFaces.push_back(4);
            } else {
                const std::uint32_t centre = b.addVertex(c);
                std::array<std::uint32_t, 6> rim;
                for (int i = 0; i < 6; ++i) {
                    const double a = 1.0471976 * i;
                    rim[i] = b.addVertex(c + (u * std::cos(a) + w * std::sin(a)) * r);
                }
                for (int i = 0; i < 6; ++i) b.addFace(centre, rim[i], rim[(i + 1) % 6]);
                t.floatingPieceFaces.push_back(6);
            }
        }
    // Holes of every size, smallest first, as far as the arch has room (the
    // large ones may have been cut first, before the other defects).
    if (d & defectHoles) {
        cutHoles(false);
        if (!params.largeHolesFirst) cutHoles(true);
    }

    fixtureMesh& m = out.mesh;
    m.vertices = b.m.vertices;
    for (std::size_t f = 0; f < b.m.faces.size(); ++f) {
        if (b.dead[f]) continue;
        m.faces.push_back(b.m.faces[f]);
        if (!b.m.labels.empty()) m.labels.push_back(b.m.labels[f]);
    }
    return out;
}

} // namespace NUX::fixtures
