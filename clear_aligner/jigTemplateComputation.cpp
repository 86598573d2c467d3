#include "clear_aligner/jigTemplateComputation.h"

#include "cadengine/boundaryPairing.h"
#include "cadengine/isotropicRefinementFunctor.h"
#include "cadengine/pullOutsideFunctor.h"
#include "cadengine/runtimeTypeName.h"
#include "cadengine/shortEdgeCollapse.h"
#include "cadengine/valenceCleanup.h"
#include "clear_aligner/booleanDifference.h"
#include "clear_aligner/flatTopTriangulation.h"
#include "clear_aligner/jigMeshOperations.h"
#include "engine_types/math/quaternion.h"
#include "engine_types/mesh/ballMesh.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/localSmoothingFunctor.h"
#include "engine_types/mesh/makeMeshFromSphereFunctor.h"
#include "engine_types/mesh/meshFunctors.h"
#include "engine_types/system/callBack.h"
#include "platform/carvex/carvex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <chrono>
#include <set>
#include <future>
#include <string>
#include <cmath>
#include <iostream>
#include <limits>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace NUX::ORTHOENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::ballMesh;
using MESH::EDITING::editMeshNode;

namespace {

constexpr float radToDeg = 57.29577951308232f;

using clock = std::chrono::steady_clock;
long long msecsSince(clock::time_point start)
{
    return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
}


// The live vertices on border edges, as computeBoundaryVMask gives them.
void boundaryMask(editMeshNode& node, std::vector<std::uint8_t>& vmask)
{
    auto& m = *node.getEditMesh();
    vmask.assign(m.vn(), 0);
    rebuildEdgeTables(m);
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.E2FNUM(e) == 1)
            vmask[m.E2V(e, 0)] = vmask[m.E2V(e, 1)] = 1;
}

// The splits and collapses leave deleted faces and vertices in their slots,
// and every later pass over the slots pays for them: once they are a fifth
// of the faces, they are dropped (the rest keep their order) and the border
// mask is taken again for the new numbering.
void dropDeleted(editMeshNode& node, std::vector<std::uint8_t>& border)
{
    auto& m = *node.getEditMesh();
    if (m.fn() < 1.25 * double(m.liveFn()))
        return;
    m.compact();
    edgesBuiltFromFaces(m);
    boundaryMask(node, border);
}

bool isManifold(const editMesh& m)
{
    std::vector<ulong32> bad;
    return MESH::ALGO::SURFACE::isMeshManifoldFunctor()(m, bad);
}

void writeDebug(const editMeshNode& node, const wstring& path)
{
    node.writePlyToFile(path, true, true);
}

void setColour(editMesh& m, ulong32 v, std::uint32_t code)
{
    m.vCol(v, 0) = CADENGINE::colorFromCode(code);
}

// Appends every live face of source (with the vertices it uses) to target.
void appendMesh(editMesh& target, const editMesh& source)
{
    std::vector<ulong32> map(source.vn(), editMesh::invalid);
    std::vector<ulong32> corners;
    for (ulong32 f = 0; f < source.fn(); ++f) {
        if (source.isFaceDeleted(f))
            continue;
        corners.assign(source.F2VNUM(f), 0);
        for (ulong32 k = 0; k < corners.size(); ++k) {
            const ulong32 v = source.F2V(f, k);
            if (map[v] == editMesh::invalid) {
                map[v] = target.addVertex(source.vPos(v));
                target.vCol(map[v], 0) = source.vCol(v, 0);
            }
            corners[k] = map[v];
        }
        target.addPolyFace(corners);
    }
}

// One byte per vertex slot, 1 for a live vertex with a border edge.
void borderMask(editMesh& m, std::vector<std::uint8_t>& mask)
{
    rebuildEdgeTables(m);
    mask.assign(m.vn(), 0);
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.E2FNUM(e) == 1)
            for (int k = 0; k < 2; ++k)
                if (!m.isVertDeleted(m.E2V(e, k)))
                    mask[m.E2V(e, k)] = 1;
}

bool onMask(const std::vector<std::uint8_t>& mask, ulong32 v)
{
    return v < mask.size() && mask[v] != 0;
}

// Every non-border live vertex takes its neighbour centroid; the centroids
// are kept for a later restore.
void relaxInterior(editMeshNode& node, const std::vector<std::uint8_t>& border, std::vector<point3f>& targets)
{
    auto& m = *node.getEditMesh();
    rebuildEdgeTables(m);
    computeLaplacianTargets(node, targets);
    for (ulong32 v = 0; v < m.vn() && v < targets.size(); ++v)
        if (!m.isVertDeleted(v) && !onMask(border, v))
            m.vPos(v) = targets[v];
}

// Smooths only the vertices on faces that do not look up (+Y); the border
// stays where it is. Ten passes of umbrella smoothing: in each, every such
// vertex takes the centroid of its edge neighbours as they were before the
// pass; the passes run over the moving vertices alone, on four threads.
void sideSmoothing(editMeshNode& node, const std::vector<std::uint8_t>& border)
{
    auto& m = *node.getEditMesh();
    rebuildEdgeTables(m);
    m.computeNormals(true);
    std::vector<std::uint8_t> keep(m.vn(), 1);
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && double(m.fNor(f).y) < 0.01)
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                keep[m.F2V(f, k)] = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (onMask(border, v))
            keep[v] = 1;
    std::vector<ulong32> moving, first{0}, around;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (keep[v] || m.isVertDeleted(v) || m.V2ENUM(v) == 0)
            continue;
        moving.push_back(v);
        for (ulong32 i = 0; i < m.V2ENUM(v); ++i)
            around.push_back(m.getOppositeVertexFromEdge(v, m.V2E(v, i)));
        first.push_back(ulong32(around.size()));
    }
    std::vector<point3f> next(moving.size());
    for (int pass = 0; pass < 10; ++pass) {
        runInSlices(moving.size(), 4, [&](std::size_t lo, std::size_t hi) {
            for (std::size_t r = lo; r < hi; ++r) {
                point3f sum(0, 0, 0);
                for (ulong32 i = first[r]; i < first[r + 1]; ++i)
                    sum += m.vPos(around[i]);
                next[r] = sum * (1.0f / float(first[r + 1] - first[r]));
            }
        });
        for (std::size_t r = 0; r < moving.size(); ++r)
            m.vPos(moving[r]) = next[r];
    }
}

// Live edges (optionally without border edges) at least minLength long,
// split at their midpoints.
void splitEdgesLongerThan(editMeshNode& node, float minLength, bool borderToo)
{
    auto& m = *node.getEditMesh();
    rebuildEdgeTables(m);
    std::vector<unsigned> edges;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e) || (!borderToo && m.E2FNUM(e) == 1))
            continue;
        if ((m.vPos(m.E2V(e, 0)) - m.vPos(m.E2V(e, 1))).lengthSquared() > minLength * minLength)
            edges.push_back(e);
    }
    splitLongEdges(edges, node, minLength);
}

// Accepts a short edge unless merging its ends at its midpoint (at the end
// on the border, which stays) would turn a face round it over or leave it
// without area: on the flat top such a collapse folds faces over their
// neighbours in the plane, a tangle no smoothing undoes.
struct keepsFacesUpright : MESH::ALGO::CLEANING::edgeCollapseFunctor {
    float threshold2;
    explicit keepsFacesUpright(float threshold) : threshold2(threshold * threshold) {}
    bool readsOnlyAroundEdge() const override { return true; }
    bool canCollapse(editMesh& m, ulong32 e) const override
    {
        const ulong32 a = m.E2V(e, 0), b = m.E2V(e, 1);
        if ((m.vPos(a) - m.vPos(b)).lengthSquared() >= threshold2)
            return true; // not collapsed anyway
        auto onBorder = [&](ulong32 v) {
            for (ulong32 i = 0; i < m.V2ENUM(v); ++i)
                if (m.E2FNUM(m.V2E(v, i)) == 1)
                    return true;
            return false;
        };
        const bool ba = onBorder(a), bb = onBorder(b);
        const point3f merged = ba ? m.vPos(a) : bb ? m.vPos(b) : (m.vPos(a) + m.vPos(b)) * 0.5f;
        for (const ulong32 v : {a, b})
            for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
                const ulong32 g = m.V2E(v, i);
                const ulong32 o = m.getOppositeVertexFromEdge(v, g);
                for (ulong32 j = 0; j < m.E2FNUM(g); ++j) {
                    const ulong32 f = m.eF(g, j);
                    if (m.isFaceDeleted(f) || m.F2VNUM(f) != 3)
                        continue;
                    // A face round v has two sides at v: it is judged once,
                    // from the side that leaves v in its corner order.
                    const ulong32 at = m.F2V(f, 0) == v ? 0 : m.F2V(f, 1) == v ? 1 : 2;
                    if (m.F2V(f, (at + 1) % 3) != o)
                        continue;
                    point3f p[3], q[3];
                    bool hasA = false, hasB = false;
                    for (ulong32 k = 0; k < 3; ++k) {
                        const ulong32 c = m.F2V(f, k);
                        hasA = hasA || c == a, hasB = hasB || c == b;
                        p[k] = m.vPos(c);
                        q[k] = c == a || c == b ? merged : p[k];
                    }
                    if (hasA && hasB)
                        continue; // goes with the edge
                    const point3f n0 = (p[1] - p[0]).cross(p[2] - p[0]), n1 = (q[1] - q[0]).cross(q[2] - q[0]);
                    const float l0 = n0.length(), l1 = n1.length();
                    if (!(l1 > 1e-6f * l0) || n0.dot(n1) <= 0.1f * l0 * l1)
                        return false;
                }
            }
        return true;
    }
};

// The collapse keeps the vertex-edge lists and edge-face records current.
void collapseShort(editMeshNode& node, float threshold)
{
    auto& m = *node.getEditMesh();
    keepsFacesUpright upright(threshold);
    std::vector<std::uint8_t> all(m.vn(), 1);
    // The tables are built here unless this mesh's were just built from
    // these faces.
    rebuildEdgeTables(m);
    CADENGINE::collapseShortEdges(upright, m, all, threshold, false, true);
}

// The whole surface extruded in place: every border vertex gets a twin that
// the faces take over, and a strip of triangles joins the border to the
// twins. The border keeps its vertices and positions; the twins are free to
// move, so the rim can leave the border.
void extrudeAllFaces(editMeshNode& node)
{
    auto& m = *node.getEditMesh();
    rebuildEdgeTables(m);
    std::vector<std::pair<ulong32, ulong32>> borderEdges; // in face direction
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 k = 0; k < n; ++k) {
            const ulong32 e = m.F2E(f, k);
            if (e < m.en() && m.E2FNUM(e) == 1)
                borderEdges.emplace_back(m.F2V(f, k), m.F2V(f, (k + 1) % n));
        }
    }
    if (borderEdges.empty())
        return;
    std::vector<ulong32> twin(m.vn(), editMesh::invalid);
    for (auto [a, b] : borderEdges)
        for (ulong32 v : {a, b})
            if (twin[v] == editMesh::invalid) {
                twin[v] = m.addVertex(m.vPos(v));
                m.vCol(twin[v], 0) = m.vCol(v, 0);
            }
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
            const ulong32 v = m.F2V(f, k);
            if (v < twin.size() && twin[v] != editMesh::invalid)
                m.F2V(f, k) = twin[v];
        }
    }
    for (auto [a, b] : borderEdges)
        m.addQuadFace(a, b, twin[b], twin[a]);
    rebuildEdgeTables(m);
    triangulateAllQuads(node);
    rebuildEdgeTables(m);
}

// The engine's midpoint remeshing: while some edge is longer than `length`
// (at most `count` passes) every triangle is cut into four at its edge
// midpoints, so no triangle degenerates and a closed mesh stays closed.
void midpointRemesh(const editMeshNode& source, editMeshNode& target, float length, int count)
{
    target.clear();
    auto& m = *target.getEditMesh();
    const auto& src = *source.getEditMesh();
    std::vector<std::array<ulong32, 3>> tris;
    std::vector<point3f> pts;
    std::vector<ulong32> map(src.vn(), editMesh::invalid);
    for (ulong32 f = 0; f < src.fn(); ++f) {
        if (src.isFaceDeleted(f))
            continue;
        for (ulong32 k = 0; k < src.F2VNUM(f); ++k)
            if (map[src.F2V(f, k)] == editMesh::invalid) {
                map[src.F2V(f, k)] = ulong32(pts.size());
                pts.push_back(src.vPos(src.F2V(f, k)));
            }
        for (ulong32 k = 1; k + 1 < src.F2VNUM(f); ++k)
            tris.push_back({map[src.F2V(f, 0)], map[src.F2V(f, k)], map[src.F2V(f, k + 1)]});
    }
    for (int pass = 0; pass < count; ++pass) {
        bool longer = false;
        for (const auto& t : tris)
            for (int k = 0; k < 3 && !longer; ++k)
                longer = (pts[t[k]] - pts[t[(k + 1) % 3]]).lengthSquared() > length * length;
        if (!longer)
            break;
        std::unordered_map<std::uint64_t, ulong32> mid;
        auto midpoint = [&](ulong32 a, ulong32 b) {
            const std::uint64_t key = a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
            auto [it, fresh] = mid.try_emplace(key, ulong32(pts.size()));
            if (fresh)
                pts.push_back((pts[a] + pts[b]) * 0.5f);
            return it->second;
        };
        std::vector<std::array<ulong32, 3>> next;
        next.reserve(tris.size() * 4);
        for (const auto& t : tris) {
            const ulong32 ab = midpoint(t[0], t[1]), bc = midpoint(t[1], t[2]), ca = midpoint(t[2], t[0]);
            next.push_back({t[0], ab, ca});
            next.push_back({ab, t[1], bc});
            next.push_back({ca, bc, t[2]});
            next.push_back({ab, bc, ca});
        }
        tris.swap(next);
    }
    for (const auto& p : pts)
        m.addVertex(p);
    for (const auto& t : tris)
        m.addTriFace(t[0], t[1], t[2]);
    rebuildEdgeTables(m);
}

// Marks every vertex of a face that has a marked vertex, `rings` times over.
void growByRings(const editMesh& m, std::vector<std::uint8_t>& marked, int rings)
{
    for (int ring = 0; ring < rings; ++ring) {
        std::vector<std::uint8_t> next = marked;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f))
                continue;
            bool touches = false;
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                touches = touches || marked[m.F2V(f, k)];
            if (touches)
                for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                    next[m.F2V(f, k)] = 1;
        }
        marked.swap(next);
    }
}

// Refines each group of faces of m (3 iterations between the two lengths)
// as a mesh of its own, the groups side by side, with their borders kept,
// and puts them back in place of their faces: a group's border vertices
// keep their positions, so they meet the faces round the group there
// again. Returns per vertex of the new m whether it lies where a group met
// another group or the faces round it.
std::vector<std::uint8_t> refineGroups(editMesh& m, const std::vector<std::vector<ulong32>>& groups, float minLength,
                                       float maxLength, ulong32 relaxation)
{
    const CADENGINE::isotropicRefinementFunctor refine;
    std::vector<editMeshNode> parts(groups.size());
    std::vector<std::uint8_t> grouped(m.fn(), 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto& pm = *parts[g].getEditMesh();
        std::unordered_map<ulong32, ulong32> map;
        std::vector<ulong32> corners;
        for (const ulong32 f : groups[g]) {
            grouped[f] = 1;
            corners.clear();
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
                const ulong32 v = m.F2V(f, k);
                const auto [it, fresh] = map.try_emplace(v, 0);
                if (fresh) {
                    it->second = pm.addVertex(m.vPos(v));
                    pm.vCol(it->second, 0) = m.vCol(v, 0);
                }
                corners.push_back(it->second);
            }
            pm.addPolyFace(corners);
        }
        pm.computeEVEF();
    }
    {
        std::vector<std::future<void>> done;
        for (std::size_t g = 1; g < parts.size(); ++g)
            done.push_back(std::async(std::launch::async, [&, g] {
                std::vector<std::array<float, 4>> none;
                refine(parts[g], none, {}, {}, 3, minLength, maxLength, relaxation, true, false, false);
            }));
        if (!parts.empty()) {
            std::vector<std::array<float, 4>> none;
            refine(parts[0], none, {}, {}, 3, minLength, maxLength, relaxation, true, false, false);
        }
        for (auto& d : done)
            d.get();
    }
    // The faces round the groups, then the groups; border vertices at one
    // position are one.
    editMesh joined;
    std::unordered_map<std::uint64_t, std::vector<ulong32>> atPosition;
    std::vector<std::uint32_t> sources; // per joined vertex: 1 the faces round, 2 a group, 4 a second group
    auto key = [](const point3f& p) {
        std::uint32_t x, y, z;
        std::memcpy(&x, &p.x, 4), std::memcpy(&y, &p.y, 4), std::memcpy(&z, &p.z, 4);
        return (std::uint64_t(x) * 73856093ULL) ^ (std::uint64_t(y) * 19349663ULL) ^ (std::uint64_t(z) * 83492791ULL);
    };
    auto weld = [&](const point3f& p, std::uint32_t source) {
        auto& same = atPosition[key(p)];
        for (ulong32 w : same)
            if (joined.vPos(w).x == p.x && joined.vPos(w).y == p.y && joined.vPos(w).z == p.z) {
                sources[w] |= (sources[w] & 2u) && source == 2u ? 4u : source;
                return w;
            }
        const ulong32 w = joined.addVertex(p);
        sources.resize(joined.vn(), 0);
        sources[w] = source;
        same.push_back(w);
        return w;
    };
    auto append = [&](const editMesh& from, const std::vector<std::uint8_t>& faceKept,
                      const std::vector<std::uint8_t>& welded, std::uint32_t source) {
        std::vector<ulong32> map(from.vn(), editMesh::invalid), corners;
        for (ulong32 f = 0; f < from.fn(); ++f) {
            if (from.isFaceDeleted(f) || (!faceKept.empty() && !faceKept[f]))
                continue;
            corners.clear();
            for (ulong32 k = 0; k < from.F2VNUM(f); ++k) {
                const ulong32 v = from.F2V(f, k);
                if (map[v] == editMesh::invalid) {
                    if (welded[v])
                        map[v] = weld(from.vPos(v), source);
                    else {
                        map[v] = joined.addVertex(from.vPos(v));
                        sources.resize(joined.vn(), 0);
                        sources[map[v]] = source;
                    }
                    joined.vCol(map[v], 0) = from.vCol(v, 0);
                }
                corners.push_back(map[v]);
            }
            joined.addPolyFace(corners);
        }
    };
    {
        std::vector<std::uint8_t> kept(m.fn(), 0), touchesGroup(m.vn(), 0);
        for (ulong32 f = 0; f < m.fn(); ++f) {
            kept[f] = !m.isFaceDeleted(f) && !grouped[f];
            if (grouped[f])
                for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                    touchesGroup[m.F2V(f, k)] = 1;
        }
        append(m, kept, touchesGroup, 1u);
    }
    for (auto& part : parts) {
        auto& pm = *part.getEditMesh();
        std::vector<std::uint8_t> onBorder;
        borderMask(pm, onBorder);
        append(pm, {}, onBorder, 2u);
    }
    m = std::move(joined);
    rebuildEdgeTables(m);
    std::vector<std::uint8_t> met(m.vn(), 0);
    for (ulong32 v = 0; v < m.vn(); ++v)
        met[v] = (sources[v] & 4u) || ((sources[v] & 1u) && (sources[v] & 2u));
    return met;
}

// The refinement of the whole surface with its border kept, on up to four
// threads: the faces are cut into slabs of equal counts along X, each
// refined on its own with its cut kept; then the faces round the cuts
// (three rings either side) are refined once more as one group.
void refineInSlabs(editMeshNode& node, float minLength, float maxLength, ulong32 relaxation)
{
    auto& m = *node.getEditMesh();
    const unsigned slabs = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::pair<float, ulong32>> byX;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) >= 3) {
            float x = 0;
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                x += m.vPos(m.F2V(f, k)).x;
            byX.emplace_back(x / float(m.F2VNUM(f)), f);
        }
    if (slabs < 2 || byX.size() < 40000) {
        std::vector<std::array<float, 4>> noData;
        CADENGINE::isotropicRefinementFunctor()(node, noData, {}, {}, 3, minLength, maxLength, relaxation, true,
                                                false, false);
        return;
    }
    std::sort(byX.begin(), byX.end());
    std::vector<std::vector<ulong32>> groups(slabs);
    for (std::size_t i = 0; i < byX.size(); ++i)
        groups[i * slabs / byX.size()].push_back(byX[i].second);
    std::vector<std::uint8_t> band = refineGroups(m, groups, minLength, maxLength, relaxation);
    growByRings(m, band, 3);
    std::vector<std::vector<ulong32>> seams(1);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        bool inBand = true;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
            inBand = inBand && band[m.F2V(f, k)];
        if (inBand)
            seams[0].push_back(f);
    }
    refineGroups(m, seams, minLength, maxLength, relaxation);
}

void rotate(editMesh& m, const MATH::quaternion<float>& q, bool liveOnly)
{
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!liveOnly || !m.isVertDeleted(v))
            m.vPos(v) = q.rotate(m.vPos(v));
}

void mirror(editMeshNode& node)
{
    node.reverseFaceOrder(true);
    auto& m = *node.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v)
        m.vPos(v).y = -m.vPos(v).y;
}

// The band push: vertices facing up lift by a small step, slanted ones move
// along their normal, both no higher than the top; steep ones stay.
void bandPush(editMeshNode& node, const std::vector<std::uint8_t>& border, float thickness, float topHeight)
{
    auto& m = *node.getEditMesh();
    std::vector<float> angles;
    computeVertexNormalAngles(node, point3f(0, 1, 0), angles);
    const float step = thickness * 0.66f * 0.1f;
    for (ulong32 v = 0; v < m.vn() && v < angles.size(); ++v) {
        if (m.isVertDeleted(v) || onMask(border, v))
            continue;
        const float a = std::fabs(angles[v] * radToDeg);
        if (a < 20) {
            setColour(m, v, 0x80FF80FFu);
            m.vPos(v).y += step;
        } else if (a < 85) {
            setColour(m, v, 0xB0B0B0FFu);
            m.vPos(v) += m.vNor(v) * step;
        } else
            continue;
        if (m.vPos(v).y > topHeight)
            m.vPos(v).y = topHeight;
    }
}

// A fine surface gives a ball per vertex, far denser than the balls'
// size needs: one ball per cell of `cell` is kept, so the union changes by
// less than a cell's diagonal while the queries see far fewer balls.
void thinBalls(ballMesh& balls, float cell)
{
    if (!(cell > 0))
        return;
    std::unordered_set<std::uint64_t> taken;
    std::vector<MATH::sphere3<float>> kept;
    std::vector<std::uint32_t> sources;
    for (std::size_t i = 0; i < balls.balls.size(); ++i) {
        const auto& c = balls.balls[i].center;
        const auto key = (std::uint64_t(std::int64_t(std::floor(c.x / cell)) & 0x1FFFFF) << 42) |
                         (std::uint64_t(std::int64_t(std::floor(c.y / cell)) & 0x1FFFFF) << 21) |
                         std::uint64_t(std::int64_t(std::floor(c.z / cell)) & 0x1FFFFF);
        if (!taken.insert(key).second)
            continue;
        kept.push_back(balls.balls[i]);
        sources.push_back(i < balls.ballSource.size() ? balls.ballSource[i] : 0);
    }
    balls.balls.swap(kept);
    balls.ballSource.swap(sources);
}

void valenceCount(const editMesh& m, std::vector<std::uint8_t>& valence)
{
    valence.assign(m.vn(), 0);
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e))
            continue;
        for (int k = 0; k < 2; ++k) {
            auto& c = valence[m.E2V(e, k)];
            if (c < 255)
                ++c;
        }
    }
}

// The live faces of m as triangles (polygons fanned from their first corner).
std::vector<std::array<unsigned, 3>> liveTriangles(const editMesh& m)
{
    std::vector<std::array<unsigned, 3>> tris;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
                tris.push_back({m.F2V(f, 0), m.F2V(f, k), m.F2V(f, k + 1)});
    return tris;
}

// The triangles round each corner, as ranges of one list.
struct trianglesRound {
    std::vector<std::uint32_t> first, around;
    trianglesRound(std::size_t corners, const std::vector<std::array<unsigned, 3>>& tris) : first(corners + 1, 0)
    {
        for (const auto& t : tris)
            for (auto v : t)
                ++first[v + 1];
        for (std::size_t v = 0; v < corners; ++v)
            first[v + 1] += first[v];
        around.resize(first.back());
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::uint32_t i = 0; i < tris.size(); ++i)
            for (auto v : tris[i])
                around[fill[v]++] = i;
    }
};

// Finds the triangles that may cross some given ones: a grid of cells of
// twice the median edge length, so that two crossing triangles have a cell
// of their boxes in common. The boxes are taken from the points as they
// are at each call.
class crossingGrid {
public:
    crossingGrid(const std::vector<std::array<float, 3>>& points, const std::vector<std::array<unsigned, 3>>& tris)
        : points_(points), tris_(tris)
    {
        std::vector<float> lengths;
        lengths.reserve(tris.size());
        for (const auto& t : tris) {
            const auto &p = points[t[0]], &q = points[t[1]];
            lengths.push_back(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
        }
        if (!lengths.empty())
            std::nth_element(lengths.begin(), lengths.begin() + std::ptrdiff_t(lengths.size() / 2), lengths.end());
        cell_ = 2.0 * double(lengths.empty() ? 0.0f : lengths[lengths.size() / 2]) + 1e-6;
    }

    // `given` and every triangle whose box shares a cell with a given one's
    // (a triangle over very many cells is always taken); the list is
    // scanned on four threads.
    std::vector<unsigned> near(const std::vector<std::uint32_t>& given) const
    {
        std::unordered_set<std::uint64_t> hot;
        std::int64_t lo[3], hi[3];
        for (auto f : given)
            if (boxCells(f, lo, hi) <= manyCells)
                for (auto x = lo[0]; x <= hi[0]; ++x)
                    for (auto y = lo[1]; y <= hi[1]; ++y)
                        for (auto z = lo[2]; z <= hi[2]; ++z)
                            hot.insert(keyOf(x, y, z));
        std::vector<std::uint8_t> meets(tris_.size(), 0);
        runInSlices(tris_.size(), 4, [&](std::size_t from, std::size_t to) {
            std::int64_t l[3], h[3];
            for (std::size_t f = from; f < to; ++f) {
                bool in = boxCells(std::uint32_t(f), l, h) > manyCells;
                for (auto x = l[0]; x <= h[0] && !in; ++x)
                    for (auto y = l[1]; y <= h[1] && !in; ++y)
                        for (auto z = l[2]; z <= h[2] && !in; ++z)
                            in = hot.count(keyOf(x, y, z)) > 0;
                meets[f] = in;
            }
        });
        std::vector<unsigned> all(given.begin(), given.end());
        for (std::size_t f = 0; f < meets.size(); ++f)
            if (meets[f])
                all.push_back(unsigned(f));
        return all;
    }

private:
    static constexpr std::int64_t manyCells = 4096;
    std::int64_t boxCells(std::uint32_t f, std::int64_t lo[3], std::int64_t hi[3]) const
    {
        for (int k = 0; k < 3; ++k) {
            float a = points_[tris_[f][0]][k], b = a;
            for (int c = 1; c < 3; ++c)
                a = std::min(a, points_[tris_[f][c]][k]), b = std::max(b, points_[tris_[f][c]][k]);
            lo[k] = std::int64_t(std::floor(double(a) / cell_)), hi[k] = std::int64_t(std::floor(double(b) / cell_));
        }
        return (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
    }
    static std::uint64_t keyOf(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        return (std::uint64_t(x) * 73856093ULL) ^ (std::uint64_t(y) * 19349663ULL) ^ (std::uint64_t(z) * 83492791ULL);
    }
    const std::vector<std::array<float, 3>>& points_;
    const std::vector<std::array<unsigned, 3>>& tris_;
    double cell_ = 1e-6;
};

// Moves apart the faces of a closed surface that cross another face or have
// no area, as the surface is written (float corners, tested exactly): the
// corners of such faces take their neighbours' centre, and only the faces
// near what moved are tested again. A corner moved three times takes its
// neighbours along, so a fold wider than one ring is smoothed out as a
// patch. Vertices marked in `fixed` stay; with `reach`, a vertex moves at
// most reach[v] from where it was. Returns how many faces still cross after
// `rounds` rounds; `left`, when given, gets them (indices into
// liveTriangles(m)). `known`, when given, are the faces that cross now, as
// the `left` of a smoothing just before on the same faces: the test of
// every face is not made again.
std::size_t smoothCrossings(editMesh& m, const std::vector<std::uint8_t>& fixed, int rounds, int patience = 6,
                            const std::vector<unsigned>* known = nullptr, std::vector<unsigned>* left = nullptr,
                            const std::vector<float>* reach = nullptr)
{
    std::vector<std::array<float, 3>> points(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v)
        points[v] = {m.vPos(v).x, m.vPos(v).y, m.vPos(v).z};
    const std::vector<std::array<unsigned, 3>> tris = liveTriangles(m);
    std::vector<unsigned> bad = known ? *known : MESH::EDITING::MODIFIER::crossingTriangles(points, tris);
    if (left)
        *left = bad;
    if (bad.empty())
        return 0;
    const std::size_t n = points.size();
    const trianglesRound fans(n, tris);
    const auto& first = fans.first;
    const auto& around = fans.around;
    const crossingGrid grid(points, tris);
    std::vector<std::uint8_t> moves(n, 0);
    // Rounds stop early once `patience` in a row have left as many crossing
    // faces as the best round before them (what is left does not move apart).
    std::size_t fewest = bad.size();
    int idle = 0;
    for (int round = 0; round < rounds && !bad.empty() && idle < patience; ++round) {
        std::vector<std::uint32_t> ring;
        auto free = [&](std::uint32_t v) { return v >= fixed.size() || !fixed[v]; };
        for (unsigned f : bad)
            for (auto v : tris[f]) {
                if (free(v))
                    ring.push_back(v);
                if (moves[v] >= 3)
                    for (std::uint32_t i = first[v]; i < first[v + 1]; ++i)
                        for (auto u : tris[around[i]])
                            if (free(u))
                                ring.push_back(u);
            }
        std::sort(ring.begin(), ring.end());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        // Rounds that leave as many crossings widen the patch by a ring
        // each second round: a fold wider than the crossing faces' corners
        // only opens as a whole.
        for (int grow = 0; grow < idle / 2; ++grow) {
            const std::size_t had = ring.size();
            for (std::size_t r = 0; r < had; ++r)
                for (std::uint32_t i = first[ring[r]]; i < first[ring[r] + 1]; ++i)
                    for (auto u : tris[around[i]])
                        if (free(u))
                            ring.push_back(u);
            std::sort(ring.begin(), ring.end());
            ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        }
        if (ring.empty())
            break;
        std::vector<std::array<float, 3>> centre(ring.size());
        for (std::size_t r = 0; r < ring.size(); ++r) {
            const auto v = ring[r];
            double sum[3] = {0, 0, 0}, weight = 0;
            for (std::uint32_t i = first[v]; i < first[v + 1]; ++i)
                for (auto u : tris[around[i]])
                    if (u != v)
                        for (int k = 0; k < 3; ++k)
                            sum[k] += points[u][k], weight += k == 0;
            centre[r] = weight > 0 ? std::array<float, 3>{float(sum[0] / weight), float(sum[1] / weight),
                                                           float(sum[2] / weight)}
                                   : points[v];
        }
        std::vector<std::uint32_t> changed;
        for (std::size_t r = 0; r < ring.size(); ++r) {
            if (reach && ring[r] < reach->size()) {
                // m keeps the positions of the start until the end.
                const point3f from = m.vPos(ring[r]);
                const point3f to(centre[r][0], centre[r][1], centre[r][2]);
                const float length = (to - from).length(), limit = (*reach)[ring[r]];
                if (length > limit) {
                    const point3f p = from + (to - from) * (limit / length);
                    centre[r] = {p.x, p.y, p.z};
                }
            }
            points[ring[r]] = centre[r];
            if (moves[ring[r]] < 255)
                ++moves[ring[r]];
            for (std::uint32_t i = first[ring[r]]; i < first[ring[r] + 1]; ++i)
                changed.push_back(around[i]);
        }
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        // Tested again: the faces that crossed, those round what moved and
        // those whose box meets a moved face's.
        std::vector<unsigned> near = grid.near(changed);
        near.insert(near.end(), bad.begin(), bad.end());
        bad = MESH::EDITING::MODIFIER::crossingTriangles(points, tris, &near);
        idle = bad.size() < fewest ? 0 : idle + 1;
        fewest = std::min(fewest, bad.size());
    }
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (moves[v])
            m.vPos(v) = point3f(points[v][0], points[v][1], points[v][2]);
    if (left)
        *left = bad;
    return bad.size();
}


// Takes back the moves since `saved` (positions per vertex slot) that made
// faces cross or lose their area, as the surface is written (float corners,
// tested exactly): the moved corners of such faces return, and the test is
// repeated until no crossing face has a moved corner left. Faces that
// crossed before the moves may still cross.
//
// Only a face with a moved corner has corners to return, and it crosses
// only faces whose boxes meet its own: the first test takes those faces
// alone. Every face found crossing then loses its moved corners, so a face
// that keeps one crosses in a later pass only a face round a returned
// corner, or is one: each later test takes those faces and their box
// neighbours.
void undoCrossingMoves(editMesh& m, const std::vector<point3f>& saved, int passes = 8)
{
    std::vector<std::array<float, 3>> points(m.vn());
    std::vector<std::uint8_t> moved(m.vn(), 0);
    std::vector<std::uint32_t> changed;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const point3f& p = m.vPos(v);
        points[v] = {p.x, p.y, p.z};
        moved[v] = v < saved.size() && !(p.x == saved[v].x && p.y == saved[v].y && p.z == saved[v].z);
    }
    const std::vector<std::array<unsigned, 3>> tris = liveTriangles(m);
    for (std::uint32_t f = 0; f < tris.size(); ++f)
        if (moved[tris[f][0]] || moved[tris[f][1]] || moved[tris[f][2]])
            changed.push_back(f);
    if (changed.empty())
        return;
    const trianglesRound fans(points.size(), tris);
    const crossingGrid grid(points, tris);
    std::vector<unsigned> near = grid.near(changed);
    std::vector<unsigned> bad = MESH::EDITING::MODIFIER::crossingTriangles(points, tris, &near);
    for (int pass = 0; pass < passes && !bad.empty(); ++pass) {
        changed.clear();
        for (unsigned f : bad)
            for (unsigned v : tris[f])
                if (moved[v]) {
                    moved[v] = 0;
                    m.vPos(v) = saved[v];
                    points[v] = {saved[v].x, saved[v].y, saved[v].z};
                    changed.insert(changed.end(), fans.around.begin() + fans.first[v],
                                   fans.around.begin() + fans.first[v + 1]);
                }
        if (changed.empty())
            break;
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        near = grid.near(changed);
        bad = MESH::EDITING::MODIFIER::crossingTriangles(points, tris, &near);
    }
}

} // namespace

std::size_t smoothShellCrossings(editMeshNode& shell)
{
    auto& m = *shell.getEditMesh();
    std::vector<std::uint8_t> border;
    borderMask(m, border);
    std::vector<unsigned> crossing;
    std::size_t left = smoothCrossings(m, border, 40, 6, nullptr, &crossing);
    if (left > 0) {
        // What is left crosses at the border: the border moves too (the
        // jig's outer surface takes its border from this same shell).
        border.assign(m.vn(), 0);
        left = smoothCrossings(m, border, 40, 6, &crossing);
    }
    m.computeNormals(true);
    return left;
}

void jigTemplateComputation::compute(const editMeshNode& auxIn, const editMeshNode& reversedShell,
                                     const editMeshNode& shell, const shrinkWrappingParams& params,
                                     editMeshNode& inner, editMeshNode& outerOut) const
{
    const std::string name = CADENGINE::runtimeTypeName(*this);
    const bool debug = params.debugOutput;
    const float thickness = params.thickness;
    inner.clear();
    outerOut.clear();
    if (shell.getEditMesh()->liveFn() == 0 || reversedShell.getEditMesh()->liveFn() == 0)
        return;
    // 1. Copies.
    editMeshNode aux = auxIn;
    rebuildEdgeTables(*aux.getEditMesh());
    editMeshNode outerSurface = shell;
    point3f v = -params.direction;
    v = v.normalized();
    inner = reversedShell;
    rebuildEdgeTables(*inner.getEditMesh());
    myBallMesh auxBalls;
    if (params.auxBallMesh) {
        auxBalls.balls = params.auxBallMesh->balls;
        auxBalls.ballSource = params.auxBallMesh->ballSource;
    }
    // 2. Mirroring.
    if (params.mirrorY) {
        mirror(aux);
        mirror(outerSurface);
        mirror(inner);
        for (auto& b : auxBalls.balls)
            b.center.y = -b.center.y;
        v.y = -v.y;
    }
    // 3. The direction in the YZ plane.
    if (v.x != 0) {
        v.x = 0;
        v = v.normalized();
    }
    // 4. Rotation onto +Y.
    const point3f up(0, 1, 0);
    const auto q1 = MATH::quaternion<float>::align(v, up);
    const auto q2 = MATH::quaternion<float>::align(up, v);
    const bool rotated = !(v.x == up.x && v.y == up.y && v.z == up.z);
    if (rotated) {
        rotate(*outerSurface.getEditMesh(), q1, true);
        rotate(*inner.getEditMesh(), q1, true);
        rotate(*aux.getEditMesh(), q1, true);
        for (auto& b : auxBalls.balls)
            b.center = q1.rotate(b.center);
    }
    if (!auxBalls.balls.empty())
        auxBalls.initSpatial(30);
    // 5. Ball approximations.
    editMeshNode innerCopy = inner;
    rebuildEdgeTables(*innerCopy.getEditMesh());
    MESH::EDITING::ballApproximation approximation;
    ballMesh auxBallsT, auxBallsS;
    approximation.makeBallApproximationSplitEdge(aux, thickness, thickness, auxBallsT);
    auxBallsT.initSpatial(30);
    approximation.makeBallApproximationSplitEdge(aux, 0.2f, 0.2f, auxBallsS);
    auxBallsS.initSpatial(30);
    // 6. Ball subset.
    std::vector<unsigned> subset;
    computeBallSubset(auxBallsS, params, auxBalls, subset);
    // 7. Refinement; the border is kept so that the outer surface still
    // meets the shell along the same loop.
    auto& om = *outerSurface.getEditMesh();
    refineInSlabs(outerSurface, params.refineLength1, params.refineLength2, 0);
    // 8. Border mask.
    std::vector<std::uint8_t> border;
    boundaryMask(outerSurface, border);
    // 9. Pull onto the auxiliary balls along +Y.
    std::vector<std::uint8_t> moved;
    std::vector<ulong32> hitBalls;
    {
        point3f dir = up;
        CADENGINE::pullOutsideFunctor()(auxBallsT, dir, border, 0.001f, outerSurface, moved, hitBalls);
    }
    // 10.
    if (debug)
        writeDebug(outerSurface, params.debugFolder + u"jig_outer_pull_outside.ply");
    // 11. Shell balls.
    myBallMesh shellBalls;
    approximation.makeBallApproximationSplitEdge(innerCopy, thickness, thickness, shellBalls);
    thinBalls(shellBalls, thickness * 0.25f);
    shellBalls.initSpatial(30);
    // 12. Top height.
    float topHeight = -std::numeric_limits<float>::max();
    for (ulong32 i = 0; i < om.vn() && i < moved.size(); ++i)
        if (moved[i] && !onMask(border, i) && om.vPos(i).y > topHeight)
            topHeight = om.vPos(i).y;
    if (topHeight == -std::numeric_limits<float>::max()) {
        // No part of the shell lies under the auxiliary parts: there is no
        // height to build the jig's top at.
        std::cout << name << "::compute nothing was pulled onto the auxiliary parts" << std::endl;
        inner.clear();
        return;
    }
    // The top covers the shell with at least the wall thickness: a top below
    // the shell would cut through it and leave no solid between them.
    {
        const auto& im = *inner.getEditMesh();
        for (ulong32 i = 0; i < im.vn(); ++i)
            if (!im.isVertDeleted(i) && im.vPos(i).y + thickness > topHeight)
                topHeight = im.vPos(i).y + thickness;
    }
    // 13. Flattening.
    for (ulong32 i = 0; i < om.vn(); ++i)
        if (!om.isVertDeleted(i) && !onMask(border, i)) {
            om.vPos(i).y = topHeight;
            setColour(om, i, 0xFF7000FFu);
        }
    om.computeNormals(true);
    rebuildEdgeTables(om);
    // 14. Shaping rounds. Border edges are not split: a new vertex on the
    // border would have no partner on the shell's border.
    for (int round = 0; round < 25; ++round) {
        dropDeleted(outerSurface, border);
        sideSmoothing(outerSurface, border);
        splitEdgesLongerThan(outerSurface, 1.0f, false);
        boundaryMask(outerSurface, border);
        sideSmoothing(outerSurface, border);
        collapseShort(outerSurface, 0.1f);
        boundaryMask(outerSurface, border);
    }
    // 15. Border again.
    boundaryMask(outerSurface, border);
    // The flattening laid the parts of the shell that hang over themselves
    // along +Y onto the top, folded over one another; the tangles the
    // shaping rounds leave there are triangulated afresh in the plane. The
    // side smoothing and the collapses fold the sides in places too; those
    // crossing faces are smoothed apart before the rounds build on them.
    retriangulateFlatTangles(om, topHeight, border);
    rebuildEdgeTables(om);
    boundaryMask(outerSurface, border);
    smoothCrossings(om, border, 40);
    // 16. Extruded auxiliary balls.
    {
        ballMesh extruded;
        stackBallsAboveSelection(auxBallsS, subset, topHeight - 0.5f * thickness, extruded);
        if (!extruded.balls.empty()) {
            auxBalls.balls.insert(auxBalls.balls.end(), extruded.balls.begin(), extruded.balls.end());
            auxBalls.ballSource.insert(auxBalls.ballSource.end(), extruded.ballSource.begin(),
                                       extruded.ballSource.end());
            auxBalls.initSpatial(30);
        }
        if (debug) {
            float percentage[3] = {0, 100, 50};
            MESH::EDITING::makeMeshFromSphereFunctor()(extruded.balls, CORE::color(0xb0, 0xb0, 0xb0, 0xff),
                                                       params.debugFolder + u"jig_debug_sphere_aux_extruded" +
                                                           u".ply",
                                                       percentage);
        }
    }
    // 17. Relaxation.
    dropDeleted(outerSurface, border);
    std::vector<point3f> lastTargets;
    auto relaxStart = clock::now();
    for (int round = 0; round < 30; ++round)
        relaxInterior(outerSurface, border, lastTargets);
    // 18.
    if (debug)
        std::cout << name << " surface relaxation took  " << msecsSince(relaxStart) << " msecs" << std::endl;

    // Projection rounds.
    const auto projStart = clock::now();
    om.computeNormals(true);
    // One ball index per thread of the push out of the shell.
    std::vector<lastBallAlongRay> alongRay;
    alongRay.reserve(4);
    for (int t = 0; t < 4; ++t)
        alongRay.emplace_back(shellBalls);
    std::vector<std::uint8_t> valence;
    auto fileOf = [&](int k, const char16_t* file) {
        return params.debugFolder + wstring(std::u16string(1, char16_t(u'0' + k))) + file;
    };
    for (int k = 0; k < 10; ++k) {
        // A. (The border mask and every per-vertex list are taken afresh
        // in the round, so the slots may be renumbered here.)
        dropDeleted(outerSurface, border);
        rebuildEdgeTables(om);
        bool before = debug && isManifold(om), after = false;
        // B. Rim.
        if (k >= 8) {
            if (debug)
                writeDebug(outerSurface, fileOf(k, u"outer_fix_bef_extrude.ply"));
            extrudeAllFaces(outerSurface);

            if (debug)
                writeDebug(outerSurface, fileOf(k, u"outer_fix_after_extrude_tri.ply"));
            rebuildEdgeTables(om);
        }
        // C. Carve against the auxiliary balls.
        if (!auxBalls.balls.empty() && k <= 8) {
            boundaryMask(outerSurface, border);
            om.computeNormals(true);
            bandPush(outerSurface, border, thickness, topHeight);
            pushVerticesUnderBalls(outerSurface, auxBalls, shellBalls, 0.5f, -1.0f);
            if (debug)
                writeDebug(outerSurface, params.debugFolder + u"jig_outer_fix_carve_step.ply");
        }
        // D.
        if (debug) {
            after = isManifold(om);
            std::cout << k << " triangulate, is mesh manifold (" << before << "->" << after << ")" << std::endl;
        }
        // E. Edge split, then relaxation.
        splitEdgesLongerThan(outerSurface, 0.5f, false);
        boundaryMask(outerSurface, border);
        relaxInterior(outerSurface, border, lastTargets);
        // F. Short-edge collapse.
        if (k < 9) {
            if (debug) {
                std::cout << "float collapseThr = " << 0.2f << ");" << std::endl;
                before = isManifold(om);
                writeDebug(outerSurface, fileOf(k, u"outer_fix_bef_ecollapse.ply"));
            }
            collapseShort(outerSurface, 0.2f);
            if (debug) {
                writeDebug(outerSurface, fileOf(k, u"outer_fix_after_ecollapse.ply"));
                after = isManifold(om);
                std::cout << "is mesh manifold (" << before << "->" << after << ")" << std::endl;
            }
            boundaryMask(outerSurface, border);
            relaxInterior(outerSurface, border, lastTargets);
        }
        // G. Valence clean-up.
        rebuildEdgeTables(om);
        valenceCount(om, valence);
        std::vector<std::uint8_t> valenceMask(om.vn(), 0);
        for (ulong32 i = 0; i < om.vn(); ++i)
            valenceMask[i] = !om.isVertDeleted(i) && valence[i] > 0;
        if (debug) {
            before = isManifold(om);
            writeDebug(outerSurface, fileOf(k, u"outer_fix_bef_vert_val_opti.ply"));
        }
        CADENGINE::removeValence3Vertices(outerSurface, valenceMask);
        if (debug) {
            writeDebug(outerSurface, fileOf(k, u"outer_fix_after_vert_val_opti.ply"));
            after = isManifold(om);
            std::cout << "vertexValenceOptimization, is mesh manifold (" << before << "->" << after << ")"
                      << std::endl;
        }
        // H. Normals.
        rebuildEdgeTables(om);
        om.computeNormals(true);
        smoothVertexNormalsInParallel(outerSurface, 1000);
        // I. Restore the last relaxed positions.
        for (ulong32 i = 0; i < om.vn() && i < lastTargets.size(); ++i)
            if (!om.isVertDeleted(i) && !onMask(border, i) && om.V2ENUM(i) > 0)
                om.vPos(i) = lastTargets[i];
        valenceCount(om, valence);
        // J. Border zone smoothing with the border itself kept.
        boundaryMask(outerSurface, border);
        std::vector<ulong32> borderVertices;
        std::vector<point3f> borderPositions;
        for (ulong32 i = 0; i < om.vn(); ++i)
            if (onMask(border, i)) {
                borderVertices.push_back(i);
                borderPositions.push_back(om.vPos(i));
            }
        {
            std::vector<std::uint8_t> allowed(om.vn(), 1), touched;
            MESH::ALGO::SMOOTHING::localSmoothingFunctor(2).localSmoothing(om, allowed, borderVertices, 3.0f,
                                                                            touched);
        }
        for (std::size_t i = 0; i < borderVertices.size(); ++i)
            om.vPos(borderVertices[i]) = borderPositions[i];
        if (debug)
            writeDebug(outerSurface, fileOf(k, u"outer_fix_after_bdry_local_smoothing.ply"));
        // K. Push out of the shell along the normals.
        // Of the shell balls within the radius, the one the normal ray
        // leaves last; found from the balls along the ray.
        const float radius = 10.0f / float(k + 1);
        std::vector<point3f> beforePush(om.vn());
        for (ulong32 i = 0; i < om.vn(); ++i)
            beforePush[i] = om.vPos(i);
        // Each vertex moves by its own position and normal: the vertices
        // are split among four threads.
        {
            std::vector<std::thread> pool;
            const ulong32 n = om.vn();
            const unsigned slices = n < 8192 ? 1u : unsigned(alongRay.size());
            auto push = [&](unsigned t) {
                const ulong32 lo = ulong32(std::uint64_t(n) * t / slices),
                              hi = ulong32(std::uint64_t(n) * (t + 1) / slices);
                for (ulong32 i = lo; i < hi; ++i) {
                    if (om.isVertDeleted(i) || onMask(border, i) || i >= valence.size() || valence[i] == 0)
                        continue;
                    const point3f p = om.vPos(i), nv = om.vNor(i);
                    point3f hit;
                    unsigned ball = 0;
                    const MATH::ray3<float> ray(p, nv);
                    if (!alongRay[t].find(ray, radius, hit, ball))
                        continue;
                    setColour(om, i, 0x00FF00FFu);
                    if ((hit - p).dot(nv) > 0) {
                        setColour(om, i, 0xFFFF00FFu);
                        om.vPos(i) = hit;
                    }
                }
            };
            for (unsigned t = 1; t < slices; ++t)
                pool.emplace_back(push, t);
            push(0);
            for (auto& t : pool)
                t.join();
        }
        // Pushes that made faces cross (neighbours pushed along diverging
        // normals, a rim vertex past the border beside it) are taken back.
        undoCrossingMoves(om, beforePush);
        // L. Second band push and carve.
        om.computeNormals(true);
        boundaryMask(outerSurface, border);
        for (ulong32 i = 0; i < om.vn(); ++i)
            beforePush[i] = om.vPos(i);
        bandPush(outerSurface, border, thickness, topHeight);
        pushVerticesUnderBalls(outerSurface, auxBalls, shellBalls, 0.5f, -1.0f);
        undoCrossingMoves(om, beforePush);
        // M. Final refinement, the border kept.
        if (k == 9) {
            refineInSlabs(outerSurface, params.refineLength1, params.refineLength2, 1);
            boundaryMask(outerSurface, border);
            smoothCrossings(om, border, 40);
        }
        // N.
        if (debug)
            writeDebug(outerSurface, fileOf(k, u"outer_fix_after_bdry_pull_outside.ply"));
    }
    if (debug)
        std::cout << name << " proj_step took " << msecsSince(projStart) << " msecs" << std::endl;

    // Back to the frame of the inputs.
    outerOut = outerSurface;
    if (rotated) {
        rotate(*outerOut.getEditMesh(), q2, false);
        rotate(*inner.getEditMesh(), q2, false);
        rotate(*aux.getEditMesh(), q2, false);
    }
    if (params.mirrorY) {
        mirror(aux);
        mirror(outerOut);
        mirror(inner);
    }
}

void jigTemplateComputation::joinSurfaces(const editMeshNode& innerIn, const editMeshNode& outerIn,
                                          editMeshNode& result) const
{
    const std::string name = CADENGINE::runtimeTypeName(*this);
    // 1, 2. Copies and their border masks.
    result = innerIn;
    auto& rm = *result.getEditMesh();
    rm.checkMeshState();
    std::vector<std::uint8_t> innerMask, outerMask;
    borderMask(rm, innerMask);
    editMeshNode outer = outerIn;
    auto& om = *outer.getEditMesh();
    om.checkMeshState();
    borderMask(om, outerMask);
    // 3.
    appendMesh(rm, om);
    // 4. Consistency report: the outer surface's border must lie on the
    // shell's for the loops to be welded (the two masks number different
    // meshes, so only positions can be compared). One line when it does not.
    auto at = [](const point3f& p) {
        return std::array<float, 3>{p.x, p.y, p.z};
    };
    std::set<std::array<float, 3>> innerBorder;
    {
        for (std::size_t i = 0; i < innerMask.size() && i < rm.vn(); ++i)
            if (innerMask[i])
                innerBorder.insert(at(rm.vPos(ulong32(i))));
        std::size_t off = 0;
        for (std::size_t i = 0; i < outerMask.size() && i < om.vn(); ++i)
            off += outerMask[i] && !innerBorder.count(at(om.vPos(ulong32(i))));
        if (off > 0)
            std::cout << name << " err: " << off << " border vertices of the outer surface lie off the shell's border"
                      << std::endl;
    }
    // 5. Weld the duplicated border loops.
    CADENGINE::processBoundariesFunctor::processBoundariesDescriptor loops;
    CADENGINE::processBoundariesFunctor pairing;
    pairing.Tolerance = 5e-6f;
    pairing.Verbose = false;
    pairing(result, loops);
    CADENGINE::joinDuplicateBoundariesFunctor()(result, loops);
    // 6.
    rebuildEdgeTables(rm);
    rm.removeUnReferenceVertex();
    rm.compactVertices();
    rm.compactFaces();
    // 7. The shaping rounds fold the outer surface where faces cross one
    // another, and the Boolean library refuses to cut a pocket through such
    // a spot: the outer surface's crossing faces are smoothed apart. The
    // shell's vertices (the jig's inner side, on the model) stay.
    {
        std::unordered_set<std::uint64_t> onShell;
        auto key = [](const point3f& p) {
            std::uint32_t x, y, z;
            std::memcpy(&x, &p.x, 4), std::memcpy(&y, &p.y, 4), std::memcpy(&z, &p.z, 4);
            return (std::uint64_t(x) * 73856093ULL) ^ (std::uint64_t(y) * 19349663ULL) ^
                   (std::uint64_t(z) * 83492791ULL);
        };
        const auto& im = *innerIn.getEditMesh();
        for (ulong32 v = 0; v < im.vn(); ++v)
            if (!im.isVertDeleted(v))
                onShell.insert(key(im.vPos(v)));
        std::vector<std::uint8_t> fixed(rm.vn(), 0);
        for (ulong32 v = 0; v < rm.vn(); ++v)
            fixed[v] = onShell.count(key(rm.vPos(v))) > 0;
        std::vector<unsigned> crossing;
        if (smoothCrossings(rm, fixed, 40, 6, nullptr, &crossing) > 0) {
            // Left: outer faces crossing the shell round the weld, which only
            // move apart when the shell's corners there move too: those on
            // the weld and four rings beyond it (with two, the few free
            // corners are moved far and crossings are left; with four the
            // move spreads over more of them). The shell gives way by less
            // than half a millimetre, whatever the smoothing asks.
            constexpr float shellGivesWay = 0.45f;
            std::vector<std::uint8_t> zone(rm.vn(), 0);
            for (ulong32 v = 0; v < rm.vn(); ++v)
                zone[v] = !rm.isVertDeleted(v) && innerBorder.count(at(rm.vPos(v))) > 0;
            growByRings(rm, zone, 4);
            std::vector<float> reach(rm.vn(), std::numeric_limits<float>::infinity());
            for (ulong32 v = 0; v < rm.vn(); ++v) {
                if (fixed[v])
                    reach[v] = shellGivesWay;
                fixed[v] = fixed[v] && !zone[v];
            }
            smoothCrossings(rm, fixed, 60, 12, &crossing, nullptr, &reach);
        }
    }
}

namespace {

// The carve mesh refined to 0.3 mm and moved `offset` along its normals.
void cutterOf(const editMeshNode& carveMesh, float offset, editMeshNode& cutter)
{
    midpointRemesh(carveMesh, cutter, 0.3f, 5);
    auto& m = *cutter.getEditMesh();
    m.computeNormals(true);
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v))
            m.vPos(v) += m.vNor(v) * offset;
}

MESH::meshBox boxOf(const editMeshNode& n)
{
    return n.getEditMesh()->computeBoundingBox();
}

bool boxesMeet(const MESH::meshBox& a, const MESH::meshBox& b)
{
    constexpr float slack = 0.01f;
    return a.min.x <= b.max.x + slack && b.min.x <= a.max.x + slack && a.min.y <= b.max.y + slack &&
           b.min.y <= a.max.y + slack && a.min.z <= b.max.z + slack && b.min.z <= a.max.z + slack;
}

} // namespace

jigTemplateComputation::carveOutcome
jigTemplateComputation::carve(const std::vector<const editMeshNode*>& cutters, editMeshNode& result) const
{
    carveOutcome outcome;
    // Cutters whose boxes meet none of a group's are disjoint from them and
    // are cut together, as one operand of several shells.
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::vector<MESH::meshBox>> groupBoxes;
    for (std::size_t j = 0; j < cutters.size(); ++j) {
        if (!cutters[j] || cutters[j]->getEditMesh()->liveFn() == 0)
            continue;
        const MESH::meshBox b = boxOf(*cutters[j]);
        std::size_t g = 0;
        for (; g < groups.size(); ++g) {
            bool meets = false;
            for (const auto& other : groupBoxes[g])
                meets = meets || boxesMeet(b, other);
            if (!meets)
                break;
        }
        if (g == groups.size())
            groups.emplace_back(), groupBoxes.emplace_back();
        groups[g].push_back(j);
        groupBoxes[g].push_back(b);
    }
    std::vector<editMeshNode> joined(groups.size());
    std::vector<const editMeshNode*> operands;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto& m = *joined[g].getEditMesh();
        for (std::size_t j : groups[g])
            appendMesh(m, *cutters[j]->getEditMesh());
        m.computeEVEF();
        operands.push_back(&joined[g]);
    }
    const editMeshNode jig = result;
    const char* reason = "";
    const std::size_t refused = booleanDifferenceChain(jig, operands, result, &reason);
    if (refused == operands.size())
        return outcome;
    outcome.done = false;
    outcome.reason = reason;
    outcome.refused = groups[refused].front();
    if (std::string(reason) == MESH::EDITING::MODIFIER::carvexStatusText(
                                   MESH::EDITING::MODIFIER::carvexStatus::firstRefused)) {
        outcome.jigRefused = true;
        return outcome;
    }
    if (groups[refused].size() > 1) {
        // Which member of the group: the same cuts one by one.
        std::vector<const editMeshNode*> single;
        std::vector<std::size_t> index;
        for (std::size_t g = 0; g <= refused; ++g)
            for (std::size_t j : groups[g])
                single.push_back(cutters[j]), index.push_back(j);
        editMeshNode probe;
        const std::size_t which = booleanDifferenceChain(jig, single, probe, &reason);
        if (which < single.size())
            outcome.refused = index[which], outcome.reason = reason;
    }
    return outcome;
}

jigTemplateComputation::carveOutcome
jigTemplateComputation::closeJig(const std::vector<editMeshNode*>& carveMeshes, float offset,
                                 const editMeshNode& inner, const editMeshNode& outer, editMeshNode& result) const
{
    result.clear();
    if (inner.getEditMesh()->liveFn() == 0 || outer.getEditMesh()->liveFn() == 0)
        return {};
    // The carve meshes are refined while the surfaces are welded.
    std::vector<editMeshNode> cutters(carveMeshes.size());
    std::vector<std::future<void>> ready(carveMeshes.size());
    for (std::size_t j = 0; j < carveMeshes.size(); ++j)
        if (carveMeshes[j])
            ready[j] = std::async(std::launch::async,
                                  [&, j] { cutterOf(*carveMeshes[j], offset, cutters[j]); });
    joinSurfaces(inner, outer, result);
    if (carveMeshes.empty())
        return {};
    const float step = float((progressTo - progressFrom) / std::uint32_t(carveMeshes.size()));
    std::vector<const editMeshNode*> operands(carveMeshes.size(), nullptr);
    for (std::size_t j = 0; j < carveMeshes.size(); ++j) {
        if (ready[j].valid()) {
            ready[j].get();
            operands[j] = &cutters[j];
        }
        if (progress)
            progress->setValue(float(j) * step + float(progressFrom));
    }
    return carve(operands, result);
}

jigTemplateComputation::carveOutcome jigTemplateComputation::closeJig(const editMeshNode& carveMesh, float offset,
                                                                      const editMeshNode& inner,
                                                                      const editMeshNode& outer,
                                                                      editMeshNode& result) const
{
    result.clear();
    if (inner.getEditMesh()->liveFn() == 0 || outer.getEditMesh()->liveFn() == 0)
        return {};
    joinSurfaces(inner, outer, result);
    editMeshNode cutter;
    cutterOf(carveMesh, offset, cutter);
    return carve({&cutter}, result);
}

} // namespace NUX::ORTHOENGINE
