#include "engine_types/mesh/algo/holeFilling.h"

#include "engine_types/mesh/algo/adjacencyPatch.h"
#include "engine_types/mesh/algo/cgalSurfaceMesh.h"
#include "engine_types/mesh/algo/discRemeshing.h"
#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/mesh/algo/triangleCrossing.h"

#include <CGAL/Eigen_solver_traits.h>
#include <CGAL/Polygon_mesh_processing/fair.h>
#include <CGAL/Weights/cotangent_weights.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/intersections.h>

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace NUX::MESH::ALGO::HOLEFILLING {

namespace PMP = CGAL::Polygon_mesh_processing;
using namespace CGALBRIDGE;

HOLE_FILLING_ERROR trivialHoleFilling(editMesh& m, std::vector<std::vector<ulong32>>& loops)
{
    loops.clear();
    // Stops at the first live face instead of counting them all.
    const auto& flags = m.faceFlags();
    if (std::none_of(flags.begin(), flags.end(), [](std::uint8_t b) { return (b & editMesh::face::FACE_DELETED) == 0; }))
        return HOLE_FILLING_EMPTY_MESH;
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    // Border edges in hole direction: against the walk of their one face.
    // A border is a few hundred edges of a mesh of hundreds of thousands:
    // the scan over the edges is the cost, the walk below is not.
    struct borderEdge {
        ulong32 from, to;
    };
    std::vector<borderEdge> border;
    const ulong32 en = m.en();
    auto take = [&](ulong32 e) {
        if (m.E2FNUM(e) != 1 || m.isEdgeDeleted(e)) return;
        const ulong32 f = m.eF(e, 0), a = m.E2V(e, 0), b = m.E2V(e, 1);
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 u = m.F2V(f, i), w = m.F2V(f, (i + 1) % n);
            if ((u == a && w == b) || (u == b && w == a)) {
                border.push_back({w, u});
                break;
            }
        }
    };
    // Eight edges at a time are passed over with one test of their face
    // counts (the top six bits of each record's third word), read straight
    // from the edge records four lanes at a time.
    static_assert(sizeof(editMesh::edge) == 12 && offsetof(editMesh::edge, faceWord) == 8);
    const auto* words = reinterpret_cast<const char*>(m.getE().data());
    const __m128i one = _mm_set1_epi32(1);
    auto singles = [&](ulong32 e) {
        // Words 2, 5, 8 and 11 of four records.
        const char* at = words + std::size_t(e) * 12;
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(at));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(at + 16));
        const __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(at + 32));
        const __m128 ab = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));
        const __m128 cc = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
        const __m128i faceWords = _mm_castps_si128(_mm_shuffle_ps(ab, cc, _MM_SHUFFLE(2, 0, 2, 0)));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(faceWords, 26), one)));
    };
    ulong32 e = 0;
    for (; e + 8 <= en; e += 8) {
        if ((singles(e) | singles(e + 4)) == 0) continue;
        for (ulong32 k = e; k < e + 8; ++k) take(k);
    }
    for (; e < en; ++e) take(e);
    // The edges by start vertex (in the order found, among those of one
    // vertex); a directed edge found twice is one edge.
    std::vector<ulong32> byStart(border.size());
    for (ulong32 i = 0; i < ulong32(border.size()); ++i) byStart[i] = i;
    std::stable_sort(byStart.begin(), byStart.end(),
                     [&](ulong32 x, ulong32 y) { return border[x].from < border[y].from; });
    auto firstFrom = [&](ulong32 v) {
        return std::size_t(std::partition_point(byStart.begin(), byStart.end(),
                                                [&](ulong32 i) { return border[i].from < v; }) -
                           byStart.begin());
    };
    std::vector<char> used(border.size(), 0);
    auto markUsed = [&](ulong32 from, ulong32 to) {
        for (std::size_t k = firstFrom(from); k < byStart.size() && border[byStart[k]].from == from; ++k)
            if (border[byStart[k]].to == to) used[byStart[k]] = 1;
    };
    for (ulong32 i = 0; i < ulong32(border.size()); ++i) {
        if (used[i]) continue;
        const ulong32 s = border[i].from;
        std::vector<ulong32> loop;
        ulong32 cur = s, to = border[i].to;
        while (true) {
            markUsed(cur, to);
            loop.push_back(cur);
            if (to == s) break;
            // Continue from `to` along an unused border edge. Where two
            // borders pass through one corner, the edge found last is taken
            // first: which way the walk turns there decides how a pinched
            // hole parts into loops, and the fillings downstream (roots,
            // gum) are made for that parting.
            ulong32 nxt = editMesh::invalid;
            std::size_t last = firstFrom(to);
            while (last < byStart.size() && border[byStart[last]].from == to) ++last;
            for (std::size_t k = last; k-- > firstFrom(to);)
                if (!used[byStart[k]]) {
                    nxt = border[byStart[k]].to;
                    break;
                }
            if (nxt == editMesh::invalid) break; // open chain: not a loop (inconsistent orientation)
            cur = to;
            to = nxt;
        }
        if (loop.size() >= 2) loops.push_back(std::move(loop));
    }
    return HOLE_FILLING_OK;
}

HOLE_FILLING_ERROR trivialHoleFilling(EDITING::editMeshNode& node, std::vector<std::vector<ulong32>>& loops)
{
    return trivialHoleFilling(*node.getEditMesh(), loops);
}

void addPolyFaces(editMesh& m, const std::vector<std::vector<ulong32>>& loops)
{
    for (const auto& l : loops)
        if (l.size() >= 3) m.addPolyFace(l);
}

void addPolyFaces(EDITING::editMeshNode& node, const std::vector<std::vector<ulong32>>& loops)
{
    addPolyFaces(*node.getEditMesh(), loops);
}

namespace {

struct patchResult {
    std::vector<point3f> newVertices;                  // appended in this order
    std::vector<std::array<std::uint64_t, 3>> faces;   // < 2^32: existing vertex; else new vertex index + 2^32
};

constexpr std::uint64_t newTag = std::uint64_t(1) << 32;

// Existing edge between a and b, or invalid.
ulong32 findEdge(const editMesh& m, ulong32 a, ulong32 b)
{
    for (ulong32 i = 0; i < m.V2ENUM(a); ++i) {
        const ulong32 e = m.V2E(a, i);
        if (!m.isEdgeDeleted(e) && m.getOppositeVertexFromEdge(a, e) == b) return e;
    }
    return editMesh::invalid;
}

bool faceWalks(const editMesh& m, ulong32 f, ulong32 a, ulong32 b)
{
    const ulong32 n = m.F2VNUM(f);
    for (ulong32 i = 0; i < n; ++i)
        if (m.F2V(f, i) == a && m.F2V(f, (i + 1) % n) == b) return true;
    return false;
}

// Small holes: the least-area triangulation of the border polygon that uses
// no chord already present as an edge of the mesh (a 4-vertex hole whose
// diagonal exists elsewhere takes the other diagonal). False when every
// triangulation would need such a chord.
bool triangulateLoop(const editMesh& m, const std::vector<ulong32>& loop, patchResult& out)
{
    const std::size_t n = loop.size();
    if (n < 3) return false;
    std::unordered_map<ulong32, std::size_t> index;
    for (std::size_t i = 0; i < n; ++i) index[loop[i]] = i;
    std::vector<char> forbidden(n * n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (ulong32 k = 0; k < m.V2ENUM(loop[i]); ++k) {
            const ulong32 e = m.V2E(loop[i], k);
            if (m.isEdgeDeleted(e) || m.E2FNUM(e) == 0) continue;
            const auto it = index.find(m.getOppositeVertexFromEdge(loop[i], e));
            if (it != index.end()) forbidden[i * n + it->second] = forbidden[it->second * n + i] = 1;
        }
    auto chordOk = [&](std::size_t i, std::size_t j) { return j == i + 1 || (i == 0 && j == n - 1) || !forbidden[i * n + j]; };
    // A triangle over three border points in a row has no area: it would
    // be no face at all, so the fewest of them come first, then the area.
    // Straight border runs (a cut, a flat grid) make such triangles tie for
    // the least area.
    struct weight {
        std::size_t flat = 0;
        double area = 0;
        bool operator<(const weight& o) const { return flat != o.flat ? flat < o.flat : area < o.area; }
    };
    auto triangle = [&](std::size_t i, std::size_t k, std::size_t j) {
        using vec = std::array<double, 3>;
        auto at = [&](std::size_t q) {
            const point3f p = m.vPos(loop[q]);
            return vec{double(p.x), double(p.y), double(p.z)};
        };
        auto sub = [](const vec& x, const vec& y) { return vec{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
        auto len2 = [](const vec& x) { return x[0] * x[0] + x[1] * x[1] + x[2] * x[2]; };
        const vec a = at(i), b = at(k), c = at(j), u = sub(b, a), w = sub(c, a);
        const vec x{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double twice = std::sqrt(len2(x));
        const double longest2 = std::max({len2(u), len2(w), len2(sub(c, b))});
        return weight{twice <= 1e-6 * longest2 ? 1u : 0u, 0.5 * twice};
    };
    const weight none{std::numeric_limits<std::size_t>::max(), 0};
    std::vector<weight> cost(n * n, none);
    std::vector<std::size_t> split(n * n, 0);
    for (std::size_t i = 0; i + 1 < n; ++i) cost[i * n + i + 1] = weight{};
    for (std::size_t gap = 2; gap < n; ++gap)
        for (std::size_t i = 0; i + gap < n; ++i) {
            const std::size_t j = i + gap;
            if (!chordOk(i, j)) continue;
            for (std::size_t k = i + 1; k < j; ++k) {
                const weight& l = cost[i * n + k];
                const weight& r = cost[k * n + j];
                if (l.flat == none.flat || r.flat == none.flat) continue;
                const weight t0 = triangle(i, k, j);
                const weight t{l.flat + r.flat + t0.flat, l.area + r.area + t0.area};
                if (t < cost[i * n + j]) {
                    cost[i * n + j] = t;
                    split[i * n + j] = k;
                }
            }
        }
    if (cost[n - 1].flat == none.flat) return false;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        if (j < i + 2) continue;
        const std::size_t k = split[i * n + j];
        // Ascending order walks the loop's direction: the orientation the cap needs.
        out.faces.push_back({loop[i], loop[k], loop[j]});
        stack.emplace_back(i, k);
        stack.emplace_back(k, j);
    }
    return out.faces.size() == n - 2;
}

// The patch closes its hole soundly: every triangle has three corners and
// none lies over the corners of a face of the mesh (the lone triangle's
// double), and every edge it uses ends on exactly two faces of the mesh
// plus the patch, walked in opposite directions (so no existing edge is
// reused, no edge gets a third face and the cap is oriented like its
// neighbours).
bool patchFits(const editMesh& m, const patchResult& p)
{
    // The patch's directed edges, sorted: a pair repeated is an edge walked
    // twice the same way, the reverse of an edge is found by a search.
    using directed = std::pair<std::uint64_t, std::uint64_t>;
    std::vector<directed> uses;
    uses.reserve(3 * p.faces.size());
    for (const auto& t : p.faces) {
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return false;
        if (t[0] < newTag && t[1] < newTag && t[2] < newTag) {
            const ulong32 e = findEdge(m, ulong32(t[0]), ulong32(t[1]));
            for (ulong32 k = 0; e != editMesh::invalid && k < m.E2FNUM(e); ++k) {
                const ulong32 f = m.eF(e, k);
                for (ulong32 c = 0; c < m.F2VNUM(f); ++c)
                    if (m.F2VNUM(f) == 3 && m.F2V(f, c) == ulong32(t[2])) return false;
            }
        }
        for (int k = 0; k < 3; ++k) uses.emplace_back(t[k], t[(k + 1) % 3]);
    }
    std::sort(uses.begin(), uses.end());
    if (std::adjacent_find(uses.begin(), uses.end()) != uses.end()) return false;
    for (const auto& t : p.faces)
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = t[k], b = t[(k + 1) % 3];
            const bool reverse = std::binary_search(uses.begin(), uses.end(), directed(b, a));
            if (a >= newTag || b >= newTag) {
                if (!reverse) return false; // a new edge must be closed inside the patch
                continue;
            }
            const ulong32 e = findEdge(m, ulong32(a), ulong32(b));
            const ulong32 existing = e == editMesh::invalid ? 0 : m.E2FNUM(e);
            if (existing + 1 + (reverse ? 1 : 0) != 2) return false;
            if (existing == 1 && faceWalks(m, m.eF(e, 0), ulong32(a), ulong32(b))) return false;
        }
    return true;
}

meshBox patchBox(const editMesh& m, const patchResult& p)
{
    meshBox box;
    for (const auto& t : p.faces)
        for (std::uint64_t v : t) box.add(v >= newTag ? p.newVertices[std::size_t(v - newTag)] : m.vPos(ulong32(v)));
    return box;
}

// The live triangles of the mesh whose boxes meet each box, in one pass.
std::vector<std::vector<ulong32>> trianglesNear(const editMesh& m, std::vector<meshBox> boxes)
{
    for (meshBox& b : boxes) {
        const float pad = 1e-4f * (b.max - b.min).length();
        b.min = b.min - point3f(pad, pad, pad);
        b.max = b.max + point3f(pad, pad, pad);
    }
    std::vector<std::vector<ulong32>> near(boxes.size());
    if (boxes.size() == 1) {
        // One box: each vertex is classed once against it (below or above it
        // on each axis, one bit each) and a face's box misses the box when
        // its three corners share a bit. No face box is built.
        const meshBox& b = boxes[0];
        std::vector<std::uint8_t> side(m.vn());
        for (ulong32 v = 0; v < m.vn(); ++v) {
            const point3f p = m.vPos(v);
            std::uint8_t bits = 0;
            for (int c = 0; c < 3; ++c) {
                bits |= std::uint8_t(!(p[c] >= b.min[c])) << (2 * c);
                bits |= std::uint8_t(!(p[c] <= b.max[c])) << (2 * c + 1);
            }
            side[v] = bits;
        }
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f) || m.F2VNUM(f) != 3) continue;
            if ((side[m.F2V(f, 0)] & side[m.F2V(f, 1)] & side[m.F2V(f, 2)]) == 0) near[0].push_back(f);
        }
        return near;
    }
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) != 3) continue;
        meshBox fb;
        for (ulong32 k = 0; k < 3; ++k) fb.add(m.vPos(m.F2V(f, k)));
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const meshBox& b = boxes[i];
            if (fb.max.x >= b.min.x && fb.min.x <= b.max.x && fb.max.y >= b.min.y && fb.min.y <= b.max.y &&
                fb.max.z >= b.min.z && fb.min.z <= b.max.z)
                near[i].push_back(f);
        }
    }
    return near;
}

// The patch would cross the surface: one of its triangles meets one of the
// mesh triangles `near` (those whose boxes meet the patch's: no other can),
// or another of its own, beyond the edges and corners they share. Faces
// with a corner on the hole's rim count like any other: a patch that dives
// through a rim face crosses the surface all the same. A patch triangle of
// no area counts as crossing: the test cannot place it against the others;
// a mesh triangle of no area is left out (it is no surface to cross).
bool patchCrosses(const editMesh& m, const patchResult& p, const std::vector<ulong32>& near)
{
    auto at = [&](std::uint64_t v) {
        return toPoint(v >= newTag ? p.newVertices[std::size_t(v - newTag)] : m.vPos(ulong32(v)));
    };
    struct tri {
        std::array<point, 3> c;
        std::array<std::uint64_t, 3> id;
        bool patch;
    };
    std::vector<tri> tris;
    tris.reserve(p.faces.size() + near.size());
    for (const auto& t : p.faces) {
        tri x{{at(t[0]), at(t[1]), at(t[2])}, t, true};
        if (CGAL::collinear(x.c[0], x.c[1], x.c[2])) return true;
        tris.push_back(x);
    }
    const std::size_t patchCount = tris.size();
    for (ulong32 f : near) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) != 3) continue;
        tri x{{toPoint(m.vPos(m.F2V(f, 0))), toPoint(m.vPos(m.F2V(f, 1))), toPoint(m.vPos(m.F2V(f, 2)))},
              {m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)},
              false};
        if (!CGAL::collinear(x.c[0], x.c[1], x.c[2])) tris.push_back(x);
    }
    // The pairs whose boxes meet (closed boxes), a patch triangle first:
    // both lists sorted by the low x of their boxes and swept together, so
    // that only pairs that overlap along x are looked at (the patch and its
    // surroundings are a few hundred triangles; a general box intersection
    // costs more than the pairs it finds).
    struct box {
        double lo[3], hi[3];
        const tri* t;
    };
    auto boxOf = [](const tri& t) {
        box b{};
        for (int k = 0; k < 3; ++k) {
            const double u = t.c[0][k], v = t.c[1][k], w = t.c[2][k];
            b.lo[k] = std::min(u, std::min(v, w));
            b.hi[k] = std::max(u, std::max(v, w));
        }
        b.t = &t;
        return b;
    };
    std::vector<box> patchBoxes, allBoxes;
    patchBoxes.reserve(patchCount);
    allBoxes.reserve(tris.size());
    for (std::size_t i = 0; i < tris.size(); ++i) {
        allBoxes.push_back(boxOf(tris[i]));
        if (i < patchCount) patchBoxes.push_back(allBoxes.back());
    }
    auto byLow = [](const box& x, const box& y) { return x.lo[0] < y.lo[0]; };
    std::sort(patchBoxes.begin(), patchBoxes.end(), byLow);
    std::sort(allBoxes.begin(), allBoxes.end(), byLow);
    auto meetYZ = [](const box& x, const box& y) {
        return x.lo[1] <= y.hi[1] && y.lo[1] <= x.hi[1] && x.lo[2] <= y.hi[2] && y.lo[2] <= x.hi[2];
    };
    auto cross = [](const tri& s, const tri& t) {
        if (&s == &t) return false;
        if (t.patch && &t < &s) return false; // each pair of patch triangles once
        return trianglesCross(s.c, s.id, t.c, t.id);
    };
    std::size_t i = 0, j = 0;
    while (i < patchBoxes.size() && j < allBoxes.size()) {
        if (patchBoxes[i].lo[0] < allBoxes[j].lo[0]) {
            const box& x = patchBoxes[i++];
            for (std::size_t k = j; k < allBoxes.size() && allBoxes[k].lo[0] <= x.hi[0]; ++k)
                if (meetYZ(x, allBoxes[k]) && cross(*x.t, *allBoxes[k].t)) return true;
        } else {
            const box& y = allBoxes[j++];
            for (std::size_t k = i; k < patchBoxes.size() && patchBoxes[k].lo[0] <= y.hi[0]; ++k)
                if (meetYZ(patchBoxes[k], y) && cross(*patchBoxes[k].t, *y.t)) return true;
        }
    }
    return false;
}

// The box a patch's nearby faces are looked up with: grown a little, so
// that a face touching the patch's box within rounding counts as meeting it.
meshBox padForNear(meshBox b)
{
    const float pad = 1e-4f * (b.max - b.min).length();
    b.min = b.min - point3f(pad, pad, pad);
    b.max = b.max + point3f(pad, pad, pad);
    return b;
}

// A live triangle whose box meets `b`: its corners do not all lie on one
// outer side of it (a corner that is not finite lies on every side).
bool faceMeetsBox(const editMesh& m, ulong32 f, const meshBox& b)
{
    auto side = [&](ulong32 v) {
        const point3f p = m.vPos(v);
        return std::uint8_t(unsigned(!(p.x >= b.min.x)) | unsigned(!(p.x <= b.max.x)) << 1 |
                            unsigned(!(p.y >= b.min.y)) << 2 | unsigned(!(p.y <= b.max.y)) << 3 |
                            unsigned(!(p.z >= b.min.z)) << 4 | unsigned(!(p.z <= b.max.z)) << 5);
    };
    return !m.isFaceDeleted(f) && m.F2VNUM(f) == 3 &&
           (side(m.F2V(f, 0)) & side(m.F2V(f, 1)) & side(m.F2V(f, 2))) == 0;
}

// The faces near a box without a scan of the whole mesh, for the patches of
// one filling call. The vertices there at the start are bucketed in a grid,
// and a face is found through its corners: a face whose box meets the box
// has every corner within the largest face extent of it, so the corners are
// looked up in the box grown by that extent. Faces with a corner that is not
// finite are always looked at, faces added since (the caps) are tested one
// by one. The answer is the faces trianglesNear gives.
class nearFaces {
public:
    explicit nearFaces(const editMesh& m) : faces0_(m.fn()), verts0_(m.vn())
    {
        // This runs over the whole mesh once a call: one pass over the
        // triangles gives their largest extent and the box of their corners
        // (the vertices of no triangle are of no face found), one over the
        // vertices buckets them. Plain comparisons, no indexed coordinates.
        // Four lanes at a time: a position is read as 16 bytes (the vertex
        // record goes on past it), the fourth lane is never looked at.
        constexpr float big = std::numeric_limits<float>::max();
        __m128 lo = _mm_set1_ps(big), hi = _mm_set1_ps(-big), reach = _mm_setzero_ps();
        const __m128 zero = _mm_setzero_ps();
        auto at = [&](ulong32 v) { return _mm_loadu_ps(&m.vPos(v).x); };
        for (ulong32 f = 0; f < faces0_; ++f) {
            if (m.F2VNUM(f) != 3 || m.isFaceDeleted(f)) continue;
            const __m128 p = at(m.F2V(f, 0)), q = at(m.F2V(f, 1)), r = at(m.F2V(f, 2));
            // Zero for finite corners; NaN when one is infinite or NaN
            // (or the sum overflows: the face is then merely always looked at).
            const __m128 finite = _mm_cmpeq_ps(_mm_mul_ps(_mm_add_ps(_mm_add_ps(p, q), r), zero), zero);
            if ((_mm_movemask_ps(finite) & 7) != 7) {
                anywhere_.push_back(f);
                continue;
            }
            const __m128 low = _mm_min_ps(p, _mm_min_ps(q, r)), high = _mm_max_ps(p, _mm_max_ps(q, r));
            lo = _mm_min_ps(lo, low);
            hi = _mm_max_ps(hi, high);
            reach = _mm_max_ps(reach, _mm_sub_ps(high, low));
        }
        float l[4], h[4], e[4];
        _mm_storeu_ps(l, lo);
        _mm_storeu_ps(h, hi);
        _mm_storeu_ps(e, reach);
        // Float rounding of the grown box must not lose a corner on its edge.
        reach_ = point3f(e[0] * 1.001f + 1e-6f, e[1] * 1.001f + 1e-6f, e[2] * 1.001f + 1e-6f);
        if (l[0] > h[0]) l[0] = l[1] = l[2] = h[0] = h[1] = h[2] = 0;
        origin_ = point3f(l[0], l[1], l[2]);
        const point3f size(h[0] - l[0], h[1] - l[1], h[2] - l[2]);
        // About four vertices a cell.
        const double volume = std::max(double(size.x), 1e-6) * std::max(double(size.y), 1e-6) *
                              std::max(double(size.z), 1e-6);
        cell_ = float(std::cbrt(volume * 4.0 / std::max(double(verts0_), 1.0)));
        cell_ = std::max({cell_, 1e-6f, std::max({size.x, size.y, size.z}) / 1024.0f});
        for (int c = 0; c < 3; ++c) dims_[c] = std::max(1, std::min(1024, int(size[c] / cell_) + 1));
        inv_ = 1.0f / cell_;
        const int dx = dims_[0], dy = dims_[1], dz = dims_[2];
        const __m128 origin = _mm_setr_ps(l[0], l[1], l[2], 0), inv = _mm_set1_ps(inv_);
        const __m128 boxLo = _mm_setr_ps(l[0], l[1], l[2], 0), boxHi = _mm_setr_ps(h[0], h[1], h[2], 0);
        // Outside the box (only vertices of no triangle, or not finite):
        // no cell. Every other vertex is in range by the box, up to rounding.
        constexpr std::uint32_t none = std::uint32_t(-1);
        std::vector<std::uint32_t> cellOf(verts0_);
        start_.assign(std::size_t(dx) * std::size_t(dy) * std::size_t(dz) + 1, 0);
        for (ulong32 v = 0; v < verts0_; ++v) {
            const __m128 q = at(v);
            const __m128 inside = _mm_and_ps(_mm_cmpge_ps(q, boxLo), _mm_cmple_ps(q, boxHi));
            if ((_mm_movemask_ps(inside) & 7) != 7) {
                cellOf[v] = none;
                continue;
            }
            alignas(16) std::int32_t k[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(k), _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(q, origin), inv)));
            const int x = std::min(k[0], dx - 1), y = std::min(k[1], dy - 1), z = std::min(k[2], dz - 1);
            const std::uint32_t c = std::uint32_t((z * dy + y) * dx + x);
            cellOf[v] = c;
            ++start_[c + 1];
        }
        for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        verts_.resize(start_.back());
        std::vector<ulong32> fill(start_.begin(), start_.end() - 1);
        for (ulong32 v = 0; v < verts0_; ++v)
            if (cellOf[v] != none) verts_[fill[cellOf[v]]++] = v;
    }

    // `b` is a padded box (padForNear).
    std::vector<ulong32> near(const editMesh& m, const meshBox& b) const
    {
        auto meets = [&](ulong32 f) { return faceMeetsBox(m, f, b); };
        std::vector<ulong32> candidates;
        // A triangle that meets the box has all its corners in the grown
        // box: it is taken once, at its first corner along its first side
        // (one with those two corners the same, from every side).
        auto facesFrom = [&](ulong32 v) {
            for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
                const ulong32 e = m.V2E(v, i);
                if (m.isEdgeDeleted(e)) continue;
                const ulong32 w = m.getOppositeVertexFromEdge(v, e);
                for (ulong32 k = 0; k < m.E2FNUM(e); ++k) {
                    const ulong32 f = m.eF(e, k);
                    if (f >= faces0_ || m.F2VNUM(f) != 3) continue;
                    const ulong32 a = m.F2V(f, 0), b1 = m.F2V(f, 1);
                    if (a == b1 || (a == v && b1 == w)) candidates.push_back(f);
                }
            }
        };
        point3f lo = b.min - reach_, hi = b.max + reach_;
        int from[3], to[3];
        for (int c = 0; c < 3; ++c) {
            // The bucketing's own arithmetic, so that a corner in the box is in these cells.
            // Clamped as floats, NaN to zero: a far or broken box must not
            // overflow the conversion.
            const float top = float(dims_[c] - 1);
            from[c] = int(std::min(top, std::max(0.0f, std::floor((lo[c] - origin_[c]) * inv_))));
            to[c] = int(std::min(top, std::max(0.0f, std::floor((hi[c] - origin_[c]) * inv_))));
        }
        for (int z = from[2]; z <= to[2]; ++z)
            for (int y = from[1]; y <= to[1]; ++y)
                for (int x = from[0]; x <= to[0]; ++x) {
                    const std::size_t c = (std::size_t(z) * std::size_t(dims_[1]) + std::size_t(y)) * std::size_t(dims_[0]) +
                                          std::size_t(x);
                    for (ulong32 i = start_[c]; i < start_[c + 1]; ++i) {
                        const ulong32 v = verts_[i];
                        const point3f p = m.vPos(v);
                        if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z)
                            facesFrom(v);
                    }
                }
        candidates.insert(candidates.end(), anywhere_.begin(), anywhere_.end());
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        std::vector<ulong32> out;
        for (ulong32 f : candidates)
            if (meets(f)) out.push_back(f);
        for (ulong32 f = faces0_; f < m.fn(); ++f)
            if (meets(f)) out.push_back(f);
        return out;
    }

private:
    ulong32 faces0_, verts0_;
    point3f reach_{0, 0, 0}; // largest face box size on each axis
    point3f origin_{0, 0, 0};
    float cell_ = 1, inv_ = 1;
    int dims_[3] = {1, 1, 1};
    std::vector<ulong32> start_, verts_; // the vertices of cell c: verts_[start_[c] .. start_[c + 1])
    std::vector<ulong32> anywhere_;      // triangles with a corner that is not finite: always looked at
};

// Whether this processor (and its system) runs the eight-lane instructions.
bool avxUsable()
{
    static const bool usable = __builtin_cpu_supports("avx");
    return usable;
}

// The side bits of every vertex against eight boxes (bounds as holeFaces
// lays them out), eight lanes at a time: the same comparisons as the
// four-lane classing, unordered counting as outside, so the same bits.
// One axis: bit k when below box k, bit 8 + k when above it.
__attribute__((target("avx"))) inline std::uint64_t sideBitsAvx(float value, __m256 lo, __m256 hi)
{
    const __m256 p = _mm256_set1_ps(value);
    const unsigned below = unsigned(_mm256_movemask_ps(_mm256_cmp_ps(p, lo, _CMP_NGE_UQ)));
    const unsigned above = unsigned(_mm256_movemask_ps(_mm256_cmp_ps(p, hi, _CMP_NLE_UQ)));
    return std::uint64_t(below | above << 8);
}

__attribute__((target("avx"))) void classVerticesAvx(const editMesh& m, const float (&bound)[6][8],
                                                      std::uint64_t* side)
{
    __m256 lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = _mm256_loadu_ps(bound[2 * c]);
        hi[c] = _mm256_loadu_ps(bound[2 * c + 1]);
    }
    const ulong32 vn = m.vn();
    for (ulong32 v = 0; v < vn; ++v) {
        const point3f& q = m.vPos(v);
        // Coordinates by name: the indexed accessor tests its index.
        side[v] = sideBitsAvx(q.x, lo[0], hi[0]) | sideBitsAvx(q.y, lo[1], hi[1]) << 16 |
                  sideBitsAvx(q.z, lo[2], hi[2]) << 32;
    }
}

// The faces near each hole of one filling call, gathered in one pass over
// the mesh that costs less than the grid: each hole's box, grown by half its
// diagonal on every side (room for a patch that bulges out of its border),
// gets the faces whose boxes meet it. Each vertex is classed once against
// all the grown boxes (below, above on each axis: the side bits of
// faceMeetsBox), and a face meets a box when its corners share none of that
// box's bits. A patch whose box lies inside one of the grown boxes takes
// that hole's faces (and the faces added since), any other goes to the grid.
class holeFaces {
public:
    static constexpr std::size_t most = 8; // six bytes of side bits, one bit a box

    holeFaces(const editMesh& m, const std::vector<std::vector<ulong32>>& loops) : faces0_(m.fn())
    {
        if (loops.empty() || loops.size() > most) return;
        for (const auto& l : loops) {
            meshBox b;
            for (ulong32 v : l) b.add(m.vPos(v));
            const float d = 0.5f * (b.max - b.min).length();
            b.min = b.min - point3f(d, d, d);
            b.max = b.max + point3f(d, d, d);
            boxes_.push_back(b);
        }
        const std::size_t n = boxes_.size();
        // Four boxes a lane group, two groups. A lane of no box is below
        // every vertex on x (not-greater-equal holds against infinity, and
        // for NaN), so no face ever meets it. Not-greater-equal and
        // not-less-equal are the side bits of faceMeetsBox, NaN included.
        alignas(16) float bound[6][most]; // axis c: [2c] low, [2c + 1] high
        for (std::size_t k = 0; k < most; ++k)
            for (int c = 0; c < 3; ++c) {
                bound[2 * c][k] = k < n ? boxes_[k].min[c] : std::numeric_limits<float>::infinity();
                bound[2 * c + 1][k] = k < n ? boxes_[k].max[c] : std::numeric_limits<float>::infinity();
            }
        __m128 lo[3][2], hi[3][2];
        for (int c = 0; c < 3; ++c)
            for (int g = 0; g < 2; ++g) {
                lo[c][g] = _mm_load_ps(bound[2 * c] + 4 * g);
                hi[c][g] = _mm_load_ps(bound[2 * c + 1] + 4 * g);
            }
        // Two bytes an axis of a vertex's bits, bit k of the first set when
        // it lies below box k, of the second when above: the comparisons'
        // lanes packed down to one byte each, read with one mask an axis.
        auto axis = [&](float value, int c) {
            const __m128 p = _mm_set1_ps(value);
            const __m128i below = _mm_packs_epi32(_mm_castps_si128(_mm_cmpnge_ps(p, lo[c][0])),
                                                  _mm_castps_si128(_mm_cmpnge_ps(p, lo[c][1])));
            const __m128i above = _mm_packs_epi32(_mm_castps_si128(_mm_cmpnle_ps(p, hi[c][0])),
                                                  _mm_castps_si128(_mm_cmpnle_ps(p, hi[c][1])));
            return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(below, above))));
        };
        const ulong32 vn = m.vn();
        // Every entry is written below: no zeroing first.
        const std::unique_ptr<std::uint64_t[]> side(new std::uint64_t[vn]);
        if (avxUsable()) {
            classVerticesAvx(m, bound, side.get());
        } else {
            for (ulong32 v = 0; v < vn; ++v) {
                const point3f& q = m.vPos(v);
                side[v] = axis(q.x, 0) | axis(q.y, 1) << 16 | axis(q.z, 2) << 32;
            }
        }
        const std::uint64_t used = (std::uint64_t(1) << n) - 1;
        lists_.resize(n);
        const std::uint64_t* bits = side.get();
        const std::uint8_t* flags = m.faceFlags().data();
        const ulong32 faces0 = faces0_;
        for (ulong32 f = 0; f < faces0; ++f) {
            if (m.F2VNUM(f) != 3 || (flags[f] & editMesh::face::FACE_DELETED) != 0) continue;
            const std::uint64_t x = bits[m.F2V(f, 0)] & bits[m.F2V(f, 1)] & bits[m.F2V(f, 2)];
            // The six bytes of shared side bits OR-ed into one: a box meets
            // the face when its bit stays clear.
            const std::uint64_t y = x | x >> 24;
            const std::uint64_t within = ~(y | y >> 8 | y >> 16) & used;
            if (within != 0) [[unlikely]]
                addFace(f, within);
        }
    }

    // The faces meeting the padded box `b` (as nearFaces::near gives them),
    // or nothing when `b` lies inside no grown hole box.
    std::optional<std::vector<ulong32>> near(const editMesh& m, const meshBox& b)
    {
        for (std::size_t k = 0; k < boxes_.size(); ++k) {
            const meshBox& g = boxes_[k];
            if (!(b.min.x >= g.min.x && b.min.y >= g.min.y && b.min.z >= g.min.z && b.max.x <= g.max.x &&
                  b.max.y <= g.max.y && b.max.z <= g.max.z))
                continue;
            std::vector<ulong32> out;
            for (ulong32 f : lists_[k])
                if (faceMeetsBox(m, f, b)) out.push_back(f);
            // The faces added since, in runs (a cap each) with the box of
            // their finite corners: a run whose box lies on one side of `b`
            // holds no face that meets it (a corner that is not finite is
            // on every side, so a finite one decides each side).
            if (m.fn() > seen_) {
                meshBox runBox;
                for (ulong32 f = seen_; f < m.fn(); ++f)
                    if (m.F2VNUM(f) == 3)
                        for (ulong32 c = 0; c < 3; ++c) runBox.add(m.vPos(m.F2V(f, c)));
                runs_.push_back({seen_, m.fn(), runBox});
                seen_ = m.fn();
            }
            for (const run& r : runs_) {
                if (!(r.box.max.x >= b.min.x && r.box.min.x <= b.max.x && r.box.max.y >= b.min.y &&
                      r.box.min.y <= b.max.y && r.box.max.z >= b.min.z && r.box.min.z <= b.max.z))
                    continue;
                for (ulong32 f = r.from; f < r.to; ++f)
                    if (faceMeetsBox(m, f, b)) out.push_back(f);
            }
            return out;
        }
        return std::nullopt;
    }

private:
    // Out of the scan's loop, which then keeps what it reads in registers.
    [[gnu::noinline]] void addFace(ulong32 f, std::uint64_t boxes)
    {
        for (; boxes != 0; boxes &= boxes - 1) lists_[std::size_t(__builtin_ctzll(boxes))].push_back(f);
    }

    struct run {
        ulong32 from, to;
        meshBox box;
    };
    ulong32 faces0_;
    ulong32 seen_ = faces0_; // the faces before it are in lists_ or runs_
    std::vector<run> runs_;
    std::vector<meshBox> boxes_;             // the holes' boxes, grown
    std::vector<std::vector<ulong32>> lists_; // the faces meeting each, ascending
};

// Where a filling call finds the faces near a patch: the holes' lists, then
// the grid, built the first time a patch reaches outside them.
struct nearPatch {
    holeFaces* holes = nullptr;
    std::optional<nearFaces> grid;

    std::vector<ulong32> faces(const editMesh& m, const meshBox& patch)
    {
        const meshBox b = padForNear(patch);
        if (holes)
            if (auto found = holes->near(m, b)) return std::move(*found);
        if (!grid) grid.emplace(m);
        return grid->near(m, b);
    }
};

// A set of mesh indices sized to what it holds, not to the mesh: open
// addressing in a power-of-two table, no node per element.
class indexSet {
public:
    explicit indexSet(std::size_t expected)
    {
        std::size_t size = 64;
        while (size < 2 * expected) size *= 2;
        slots_.assign(size, empty);
    }

    // True when x was not in the set yet.
    bool insert(ulong32 x)
    {
        if (2 * (count_ + 1) > slots_.size()) grow();
        std::size_t i = slot(x);
        for (; slots_[i] != empty; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i] == x) return false;
        slots_[i] = x;
        ++count_;
        return true;
    }

private:
    static constexpr ulong32 empty = std::numeric_limits<ulong32>::max(); // no mesh index

    std::size_t slot(ulong32 x) const
    {
        return std::size_t(std::uint32_t(x * 2654435761u) ^ (x >> 16)) & (slots_.size() - 1);
    }

    void grow()
    {
        std::vector<ulong32> old(slots_.size() * 2, empty);
        old.swap(slots_);
        for (ulong32 x : old)
            if (x != empty) {
                std::size_t i = slot(x);
                while (slots_[i] != empty) i = (i + 1) & (slots_.size() - 1);
                slots_[i] = x;
            }
    }

    std::vector<ulong32> slots_;
    std::size_t count_ = 0;
};

// The fairing's cotangent weights, each computed once. Building the
// bi-Laplacian rows asks for the weight of one vertex or edge many times
// over (once for every row that reaches it), while the positions stay as
// they are; the values are CGAL's own, so the system solved is the same.
class cachedFairWeights {
    using exact = CGAL::Weights::Secure_cotangent_weight_with_voronoi_area<surfaceMesh,
                                                                           surfaceMesh::Property_map<vertexIndex, point>>;

public:
    struct store {
        std::vector<double> vertex, halfedge; // NaN: not computed yet
    };

    cachedFairWeights(const surfaceMesh& sm, store& s) : exact_(sm, sm.points()), store_(&s)
    {
        constexpr double none = std::numeric_limits<double>::quiet_NaN();
        s.vertex.assign(sm.num_vertices(), none);
        s.halfedge.assign(sm.num_halfedges(), none);
    }

    double w_i(vertexIndex v) const
    {
        double& w = store_->vertex[std::size_t(v)];
        if (std::isnan(w)) w = exact_.w_i(v);
        return w;
    }

    double w_ij(halfedgeIndex h) const
    {
        double& w = store_->halfedge[std::size_t(h)];
        if (std::isnan(w)) w = exact_.w_ij(h);
        return w;
    }

private:
    exact exact_;
    store* store_;
};

// CGAL's fairing of the new vertices of a patch (their bi-Laplacian, with
// the cotangent weights and Voronoi areas of its default, set to zero: tangent
// continuity with the surface around) with the rows built through a vertex
// column table instead of lookups in ordered maps, and each weight computed
// once. The terms are added in CGAL's order, so the system, its solution and
// the positions written are CGAL's. False, positions unchanged, when the
// system cannot be solved.
bool fairNewVertices(surfaceMesh& sm, std::vector<vertexIndex> verts)
{
    std::sort(verts.begin(), verts.end());
    verts.erase(std::unique(verts.begin(), verts.end()), verts.end());
    if (verts.empty()) return true;
    using solver = CGAL::Eigen_solver_traits<
        Eigen::SparseLU<CGAL::Eigen_sparse_matrix<double>::EigenType, Eigen::COLAMDOrdering<int>>>;
    const std::size_t n = verts.size();
    std::vector<int> column(sm.num_vertices(), -1);
    for (std::size_t i = 0; i < n; ++i) column[std::size_t(verts[i])] = int(i);
    cachedFairWeights::store store;
    const cachedFairWeights weights(sm, store);
    solver::Matrix a(n);
    solver::Vector x(n), y(n), z(n), bx(n), by(n), bz(n);
    using around = CGAL::Halfedge_around_target_circulator<surfaceMesh>;
    // A term of a row: a new vertex goes to the matrix, a fixed one to the
    // right-hand side.
    auto term = [&](vertexIndex v, int row, double multiplier) {
        const int c = column[std::size_t(v)];
        if (c >= 0) {
            a.add_coef(std::size_t(row), std::size_t(c), multiplier);
        } else {
            const point& p = sm.point(v);
            bx[row] += multiplier * -p.x();
            by[row] += multiplier * -p.y();
            bz[row] += multiplier * -p.z();
        }
    };
    auto sumWeight = [&](vertexIndex v) {
        double sum = 0;
        around c(sm.halfedge(v), sm), done(c);
        do {
            sum += weights.w_ij(*c);
        } while (++c != done);
        return sum;
    };
    // The Laplacian of v times `multiplier` (depth 1), or its square (depth 2).
    auto laplacian = [&](auto& self, vertexIndex v, int row, double multiplier, int depth) -> void {
        if (depth == 0) {
            term(v, row, multiplier);
            return;
        }
        const double wi = weights.w_i(v);
        around c(sm.halfedge(v), sm), done(c);
        do {
            const double wij = wi * weights.w_ij(*c);
            self(self, sm.source(*c), row, -wij * multiplier, depth - 1);
        } while (++c != done);
        self(self, v, row, wi * sumWeight(v) * multiplier, depth - 1);
    };
    for (std::size_t i = 0; i < n; ++i) laplacian(laplacian, verts[i], int(i), 1.0, 2);
    solver s;
    double d = 0;
    if (!s.factor(a, d)) return false;
    if (!(s.linear_solver(bx, x) && s.linear_solver(by, y) && s.linear_solver(bz, z))) return false;
    for (std::size_t i = 0; i < n; ++i) sm.point(verts[i]) = point(x[int(i)], y[int(i)], z[int(i)]);
    return true;
}

// One hole closed and refined in a small surface mesh made of the faces
// within two rings of its border, shared by the attempts at that hole:
// fairing moves only the new vertices, so the faired and the unfaired patch
// are the one refined mesh with two sets of positions for them.
struct refinedHole {
    enum class state { none, failed, ready } built = state::none;
    enum class fairing { none, failed, done } faired = fairing::none;
    surfaceMesh sm;
    conversionMap map;
    std::size_t oldCount = 0;              // sm's vertices before the hole was closed
    std::vector<faceIndex> newFaces;
    std::vector<vertexIndex> newVerts;
    std::vector<point> refinedAt, fairedAt; // the new vertices' positions before and after fairing
};

// Fills `hole` with the refined closing of `loop`: false when CGAL could not
// close it (or the loop is not a border of the faces around it).
bool closeAndRefine(const editMesh& m, const std::vector<ulong32>& loop, double density, refinedHole& hole)
{
    std::vector<ulong32> ring(loop.begin(), loop.end()), faces;
    // Sets sized to the hole, not to the mesh: a large arch has many small holes.
    indexSet faceSeen(16 * loop.size()), vertSeen(16 * loop.size());
    for (ulong32 v : ring) vertSeen.insert(v);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<ulong32> nextRing;
        for (ulong32 v : ring)
            for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
                const ulong32 e = m.V2E(v, i);
                for (ulong32 k = 0; k < m.E2FNUM(e); ++k) {
                    const ulong32 f = m.eF(e, k);
                    if (m.isFaceDeleted(f) || !faceSeen.insert(f)) continue;
                    faces.push_back(f);
                    for (ulong32 c = 0; c < m.F2VNUM(f); ++c) {
                        const ulong32 w = m.F2V(f, c);
                        if (vertSeen.insert(w)) nextRing.push_back(w);
                    }
                }
            }
        ring.swap(nextRing);
    }
    surfaceMesh& sm = hole.sm;
    toSurfaceMesh(m, sm, &hole.map, &faces);
    // The surface-mesh vertices of the loop's first two corners (each mesh
    // vertex is copied once).
    const auto& copied = hole.map.vertexToEdit;
    const auto a = std::find(copied.begin(), copied.end(), loop[0]), b = std::find(copied.begin(), copied.end(), loop[1]);
    if (a == copied.end() || b == copied.end()) return false;
    const auto [h, found] = CGAL::halfedge(vertexIndex(ulong32(a - copied.begin())), vertexIndex(ulong32(b - copied.begin())), sm);
    if (!found || !sm.is_border(h)) return false;
    hole.oldCount = sm.number_of_vertices();
    PMP::triangulate_and_refine_hole(sm, h, std::back_inserter(hole.newFaces), std::back_inserter(hole.newVerts),
                                     CGAL::parameters::density_control_factor(density));
    if (hole.newFaces.empty()) return false;
    hole.refinedAt.reserve(hole.newVerts.size());
    for (vertexIndex v : hole.newVerts) hole.refinedAt.push_back(sm.point(v));
    return true;
}

// Larger holes: the faces within two rings of the border go into a small
// surface mesh, where CGAL closes, refines and fairs the hole (closed and
// refined once in `hole` for every attempt). With `remesh`, the patch is
// then remeshed to the border's edge length (the border and the surface
// around it stay as they are), so that a large hole gets even, well-shaped
// triangles instead of the slivers refinement leaves along the border. The
// remesher keeps its vertices on the faired patch; fairing once more after
// it would pull them off again into slivers where the patch bends.
bool refineLoop(const editMesh& m, const std::vector<ulong32>& loop, bool fair, double density, bool remesh,
                refinedHole& hole, patchResult& out)
{
    if (hole.built == refinedHole::state::none) {
        hole.built = refinedHole::state::failed;
        try {
            if (closeAndRefine(m, loop, density, hole)) hole.built = refinedHole::state::ready;
        } catch (...) {
            hole = refinedHole(); // the next attempt tries afresh
            throw;
        }
    }
    if (hole.built != refinedHole::state::ready) return false;
    surfaceMesh& sm = hole.sm;
    const std::size_t oldCount = hole.oldCount;
    const std::vector<faceIndex>& newFaces = hole.newFaces;
    const std::vector<vertexIndex>& newVerts = hole.newVerts;
    if (fair && hole.faired == refinedHole::fairing::none) {
        // Fairing writes the new positions only once the system is solved.
        const bool ok = fairNewVertices(sm, newVerts);
        hole.faired = ok ? refinedHole::fairing::done : refinedHole::fairing::failed;
        hole.fairedAt.reserve(newVerts.size());
        for (vertexIndex v : newVerts) hole.fairedAt.push_back(sm.point(v));
    }
    if (fair && hole.faired != refinedHole::fairing::done) return false;
    const std::vector<point>& at = fair ? hole.fairedAt : hole.refinedAt;
    for (std::size_t i = 0; i < newVerts.size(); ++i) sm.point(newVerts[i]) = at[i];
    if (remesh) {
        // Refinement leaves slivers along the border: the patch is remeshed
        // to even triangles in a mesh of its own, whose border is the hole's
        // loop and stays as it is (the surface around it is not in it at
        // all). The target keeps every loop edge within the 4/3 of it the
        // remesher needs for edges it may not split.
        double sum = 0, longest = 0;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const double l = double((m.vPos(loop[i]) - m.vPos(loop[(i + 1) % loop.size()])).length());
            sum += l;
            longest = std::max(longest, l);
        }
        const double target = std::max(sum / double(loop.size()), 0.76 * longest);
        surfaceMesh patch;
        std::unordered_map<std::size_t, vertexIndex> smToPatch;
        std::vector<std::size_t> patchToSm; // patch vertex -> sm vertex, for those copied
        auto vertexOf = [&](vertexIndex v) {
            const auto [it, added] = smToPatch.emplace(std::size_t(v), vertexIndex());
            if (added) {
                it->second = patch.add_vertex(sm.point(v));
                patchToSm.push_back(std::size_t(v));
            }
            return it->second;
        };
        for (faceIndex f : newFaces) {
            std::vector<vertexIndex> corners;
            for (vertexIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm)) corners.push_back(vertexOf(v));
            if (patch.add_face(corners) == surfaceMesh::null_face()) return false;
        }
        std::vector<char> fixedVertex(patch.num_vertices(), 0);
        for (auto v : patch.vertices()) fixedVertex[std::size_t(v)] = patchToSm[std::size_t(v)] < oldCount;
        remeshDiscKeepingBorder(patch, target, fixedVertex);
        // Back in terms of the hole: the loop's vertices are the mesh's own,
        // every other vertex of the remeshed patch is new.
        std::unordered_map<std::size_t, std::uint64_t> patchToOut;
        for (vertexIndex v : patch.vertices()) {
            const std::size_t i = std::size_t(v);
            if (i < patchToSm.size() && patchToSm[i] < oldCount) {
                patchToOut[i] = std::uint64_t(hole.map.vertexToEdit[patchToSm[i]]);
            } else {
                patchToOut[i] = newTag + out.newVertices.size();
                out.newVertices.push_back(toPoint3f(patch.point(v)));
            }
        }
        for (faceIndex f : patch.faces()) {
            std::array<std::uint64_t, 3> tri{};
            int k = 0;
            for (vertexIndex v : CGAL::vertices_around_face(patch.halfedge(f), patch)) {
                if (k == 3) return false;
                tri[k++] = patchToOut.at(std::size_t(v));
            }
            if (k != 3) return false;
            out.faces.push_back(tri);
        }
        return true;
    }
    // Output index of each new surface-mesh vertex (none: not one of them).
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> smToOut(sm.num_vertices(), none);
    out.newVertices.reserve(newVerts.size());
    for (vertexIndex v : newVerts) {
        smToOut[std::size_t(v)] = newTag + out.newVertices.size();
        out.newVertices.push_back(toPoint3f(sm.point(v)));
    }
    for (faceIndex f : newFaces) {
        std::array<std::uint64_t, 3> tri{};
        int k = 0;
        for (vertexIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm)) {
            if (k == 3) return false;
            const std::size_t i = std::size_t(v);
            if (i >= oldCount && (i >= smToOut.size() || smToOut[i] == none))
                throw std::out_of_range("patch vertex neither on the border nor new");
            tri[k++] = i < oldCount ? std::uint64_t(hole.map.vertexToEdit[i]) : smToOut[i];
        }
        if (k != 3) return false;
        out.faces.push_back(tri);
    }
    return true;
}

} // namespace

std::vector<char> capsCrossSurface(const editMesh& m, const std::vector<std::vector<ulong32>>& loops)
{
    std::vector<patchResult> caps(loops.size());
    std::vector<meshBox> boxes;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const auto& l = loops[i];
        patchResult& p = caps[i];
        if (l.size() == 3) {
            p.faces.push_back({l[0], l[1], l[2]});
        } else if (l.size() > 3) {
            point3f c(0, 0, 0);
            for (ulong32 v : l) c += m.vPos(v);
            p.newVertices.push_back(c / float(l.size()));
            for (std::size_t k = 0; k < l.size(); ++k) p.faces.push_back({l[k], l[(k + 1) % l.size()], newTag});
        }
        boxes.push_back(patchBox(m, p));
    }
    const auto near = trianglesNear(m, std::move(boxes));
    std::vector<char> out(loops.size(), 0);
    for (std::size_t i = 0; i < loops.size(); ++i) out[i] = !caps[i].faces.empty() && patchCrosses(m, caps[i], near[i]);
    return out;
}

std::vector<std::vector<ulong32>> splitPinchedLoop(const std::vector<ulong32>& loop)
{
    std::vector<std::vector<ulong32>> out;
    std::vector<ulong32> stack;
    std::unordered_map<ulong32, std::size_t> at;
    for (ulong32 v : loop) {
        const auto it = at.find(v);
        if (it == at.end()) {
            at[v] = stack.size();
            stack.push_back(v);
            continue;
        }
        // Back at v: what was walked since v is a closed loop of its own.
        const std::size_t i = it->second;
        std::vector<ulong32> sub(stack.begin() + std::ptrdiff_t(i), stack.end());
        for (std::size_t k = i + 1; k < stack.size(); ++k) at.erase(stack[k]);
        stack.resize(i + 1);
        if (sub.size() >= 3) out.push_back(std::move(sub));
    }
    if (stack.size() >= 3) out.push_back(std::move(stack));
    return out;
}

namespace {

// Fills one simple loop (within the size limits when `limited`); the report
// goes to params.holes, the new faces and the hole's box to params. True when
// the hole was filled.
bool fillOneLoop(editMesh& m, std::vector<ulong32> loop, computeHoleFillingParams& params, bool limited,
                 HOLE_FILLING_ERROR& first, nearPatch& nearby)
{
    holeFillingResult report;
    meshBox box;
    for (ulong32 v : loop) box.add(m.vPos(v));
    const bool tooMany = params.maxHoleEdges > 0 && loop.size() > std::size_t(params.maxHoleEdges);
    const bool tooWide = params.maxHoleDiameter > 0 && (box.max - box.min).length() > params.maxHoleDiameter;
    bool filled = false;
    if (limited && (tooMany || tooWide)) {
        report.result = HOLE_FILLING_SKIPPED;
    } else {
        patchResult p;
        report.result = HOLE_FILLING_TRIANGULATION_FAILED;
        {
            const bool refine = loop.size() >= std::size_t(std::max(params.refineMinBorderEdges, 3));
            // Large holes are remeshed to even triangles. Each patch is
            // checked before it goes in; one that does not fit or crosses
            // the surface gives way to the next, plainer one: not remeshed,
            // then not faired (remeshed, then not), and last the unrefined
            // least-area triangulation.
            const bool remesh = refine && params.remeshMinBorderEdges > 0 &&
                                loop.size() >= std::size_t(params.remeshMinBorderEdges);
            struct attempt {
                bool refine, fair, remesh;
            };
            std::vector<attempt> attempts;
            if (remesh) attempts.push_back({true, params.fair, true});
            if (refine) attempts.push_back({true, params.fair, false});
            if (remesh && params.fair) attempts.push_back({true, false, true});
            if (refine && params.fair) attempts.push_back({true, false, false});
            attempts.push_back({false, false, false});
            refinedHole refined;
            for (const attempt& a : attempts) {
                p = patchResult();
                bool made = false;
                try {
                    made = a.refine ? refineLoop(m, loop, a.fair, params.densityControlFactor, a.remesh, refined, p)
                                    : triangulateLoop(m, loop, p);
                } catch (const std::exception& e) {
                    std::printf("HOLEFILLING::computeTriangulateHole: %s\n", e.what());
                    report.result = HOLE_FILLING_EXCEPTION;
                    continue;
                }
                if (!made) {
                    // Only the least-area triangulation fails by the mesh's
                    // edges alone: every chord it could take already exists.
                    report.result = a.refine ? HOLE_FILLING_TRIANGULATION_FAILED : HOLE_FILLING_NOT_MANIFOLD;
                    continue;
                }
                if (!patchFits(m, p)) {
                    report.result = HOLE_FILLING_NOT_MANIFOLD;
                    continue;
                }
                bool crosses = true;
                try {
                    crosses = patchCrosses(m, p, nearby.faces(m, patchBox(m, p)));
                } catch (const std::exception& e) {
                    std::printf("HOLEFILLING::computeTriangulateHole: %s\n", e.what());
                }
                if (crosses) {
                    // A patch through the surface is no closing: the hole
                    // stays open unless a plainer patch clears it.
                    report.result = HOLE_FILLING_TRIANGULATION_FAILED;
                    continue;
                }
                report.result = HOLE_FILLING_OK;
                break;
            }
        }
        if (report.result == HOLE_FILLING_OK) {
            // The cap goes in with the adjacency patched around it:
            // rebuilding it for a whole arch would cost more than the filling.
            reserveForAppend(m, p.newVertices.size(), p.faces.size());
            const ulong32 base = m.vn();
            for (const point3f& v : p.newVertices) m.addVertex(v);
            std::vector<std::array<ulong32, 3>> caps;
            for (const auto& t : p.faces) {
                std::array<ulong32, 3> c;
                for (int k = 0; k < 3; ++k) c[k] = t[k] >= newTag ? base + ulong32(t[k] - newTag) : ulong32(t[k]);
                caps.push_back(c);
            }
            addTriFacesKeepAdjacency(m, caps, &params.newFaces);
            if (m.getNeedUpdateEVEF()) m.computeEVEF();
            params.filledHoles.emplace_back(box.min, box.max);
            filled = true;
        } else {
            std::printf("HOLEFILLING::computeTriangulateHole: hole of %zu edges left open (code %d)\n", loop.size(),
                        int(report.result));
            if (first == HOLE_FILLING_OK) first = report.result;
        }
    }
    report.loop = std::move(loop);
    params.holes.push_back(std::move(report));
    return filled;
}

} // namespace

HOLE_FILLING_ERROR computeTriangulateHole(editMesh& m, computeHoleFillingParams& params)
{
    params.filledHoles.clear();
    params.newFaces.clear();
    params.holes.clear();
    std::vector<std::vector<ulong32>> loops;
    if (trivialHoleFilling(m, loops) != HOLE_FILLING_OK) return HOLE_FILLING_EMPTY_MESH;
    HOLE_FILLING_ERROR first = HOLE_FILLING_OK;
    bool anyFilled = false;
    std::vector<std::vector<ulong32>> simple;
    for (const auto& pinched : loops)
        for (auto& loop : splitPinchedLoop(pinched)) simple.push_back(std::move(loop));
    holeFaces holes(m, simple);
    nearPatch nearby{&holes, std::nullopt};
    for (auto& loop : simple) anyFilled = fillOneLoop(m, std::move(loop), params, true, first, nearby) || anyFilled;
    if (anyFilled && params.relaxationPasses > 0)
        CLEANING::ZERO_AREA::smoothZeroAreaFaces(m, params.relaxationWeight, ulong32(params.relaxationPasses));
    return first;
}

HOLE_FILLING_ERROR fillLoops(editMesh& m, std::vector<std::vector<ulong32>> loops, computeHoleFillingParams& params)
{
    params.filledHoles.clear();
    params.newFaces.clear();
    params.holes.clear();
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    HOLE_FILLING_ERROR first = HOLE_FILLING_OK;
    holeFaces holes(m, loops);
    nearPatch nearby{&holes, std::nullopt};
    for (auto& loop : loops) fillOneLoop(m, std::move(loop), params, false, first, nearby);
    return first;
}

HOLE_FILLING_ERROR computeTriangulateHole(EDITING::editMeshNode& node, computeHoleFillingParams& params)
{
    return computeTriangulateHole(*node.getEditMesh(), params);
}

} // namespace NUX::MESH::ALGO::HOLEFILLING
