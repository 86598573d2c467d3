#include "engine_types/mesh/algo/holeFilling.h"

#include "engine_types/mesh/algo/adjacencyPatch.h"
#include "engine_types/mesh/algo/cgalSurfaceMesh.h"
#include "engine_types/mesh/algo/meshCleaning.h"

#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace NUX::MESH::ALGO::HOLEFILLING {

namespace PMP = CGAL::Polygon_mesh_processing;
using namespace CGALBRIDGE;

HOLE_FILLING_ERROR trivialHoleFilling(editMesh& m, std::vector<std::vector<ulong32>>& loops)
{
    loops.clear();
    if (m.liveFn() == 0) return HOLE_FILLING_EMPTY_MESH;
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    // Border edges in hole direction: against the walk of their one face.
    std::unordered_multimap<ulong32, ulong32> next; // start vertex -> end vertex
    std::vector<std::pair<ulong32, ulong32>> border;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) != 1) continue;
        const ulong32 f = m.eF(e, 0), a = m.E2V(e, 0), b = m.E2V(e, 1);
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 u = m.F2V(f, i), w = m.F2V(f, (i + 1) % n);
            if ((u == a && w == b) || (u == b && w == a)) {
                border.emplace_back(w, u);
                next.emplace(w, u);
                break;
            }
        }
    }
    std::unordered_map<std::uint64_t, bool> used;
    auto key = [](ulong32 a, ulong32 b) { return (std::uint64_t(a) << 32) | b; };
    for (const auto& [s, t] : border) {
        if (used[key(s, t)]) continue;
        std::vector<ulong32> loop;
        ulong32 cur = s, to = t;
        while (true) {
            used[key(cur, to)] = true;
            loop.push_back(cur);
            if (to == s) break;
            // Continue from `to` along an unused border edge.
            ulong32 nxt = editMesh::invalid;
            auto [lo, hi] = next.equal_range(to);
            for (auto it = lo; it != hi; ++it)
                if (!used[key(to, it->second)]) {
                    nxt = it->second;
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

// Small holes: a minimal-area triangulation of the border polyline alone.
bool triangulateLoop(const editMesh& m, const std::vector<ulong32>& loop, patchResult& out)
{
    std::vector<point> pts;
    for (ulong32 v : loop) pts.push_back(toPoint(m.vPos(v)));
    std::vector<CGAL::Triple<int, int, int>> tris;
    PMP::triangulate_hole_polyline(pts, std::back_inserter(tris));
    if (tris.size() != loop.size() - 2) return false;
    for (const auto& t : tris) {
        // Ascending order walks the polyline's direction: the orientation the cap needs.
        std::array<int, 3> c{t.first, t.second, t.third};
        std::sort(c.begin(), c.end());
        out.faces.push_back({loop[c[0]], loop[c[1]], loop[c[2]]});
    }
    return true;
}

// Larger holes: the faces within two rings of the border go into a small
// surface mesh, where CGAL closes, refines and fairs the hole.
bool refineLoop(const editMesh& m, const std::vector<ulong32>& loop, bool fair, double density, patchResult& out)
{
    std::vector<ulong32> ring(loop.begin(), loop.end()), faces;
    // Sets sized to the hole, not to the mesh: a large arch has many small holes.
    std::unordered_set<ulong32> faceSeen;
    std::unordered_map<ulong32, bool> vertSeen;
    for (ulong32 v : ring) vertSeen[v] = true;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<ulong32> nextRing;
        for (ulong32 v : ring)
            for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
                const ulong32 e = m.V2E(v, i);
                for (ulong32 k = 0; k < m.E2FNUM(e); ++k) {
                    const ulong32 f = m.eF(e, k);
                    if (m.isFaceDeleted(f) || !faceSeen.insert(f).second) continue;
                    faces.push_back(f);
                    for (ulong32 c = 0; c < m.F2VNUM(f); ++c) {
                        const ulong32 w = m.F2V(f, c);
                        if (!vertSeen[w]) {
                            vertSeen[w] = true;
                            nextRing.push_back(w);
                        }
                    }
                }
            }
        ring.swap(nextRing);
    }
    surfaceMesh sm;
    conversionMap map;
    toSurfaceMesh(m, sm, &map, &faces);
    std::unordered_map<ulong32, vertexIndex> editToSm;
    for (std::size_t i = 0; i < map.vertexToEdit.size(); ++i) editToSm[map.vertexToEdit[i]] = vertexIndex(ulong32(i));
    const auto a = editToSm.find(loop[0]), b = editToSm.find(loop[1]);
    if (a == editToSm.end() || b == editToSm.end()) return false;
    const auto [h, found] = CGAL::halfedge(a->second, b->second, sm);
    if (!found || !sm.is_border(h)) return false;
    const std::size_t oldCount = sm.number_of_vertices();
    std::vector<faceIndex> newFaces;
    std::vector<vertexIndex> newVerts;
    bool ok = true;
    const auto np = CGAL::parameters::density_control_factor(density);
    if (fair)
        ok = std::get<0>(PMP::triangulate_refine_and_fair_hole(sm, h, std::back_inserter(newFaces),
                                                               std::back_inserter(newVerts), np));
    else
        PMP::triangulate_and_refine_hole(sm, h, std::back_inserter(newFaces), std::back_inserter(newVerts), np);
    if (!ok || newFaces.empty()) return false;
    std::unordered_map<std::size_t, std::uint64_t> smToOut;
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
            tri[k++] = i < oldCount ? std::uint64_t(map.vertexToEdit[i]) : smToOut.at(i);
        }
        if (k != 3) return false;
        out.faces.push_back(tri);
    }
    return true;
}

} // namespace

HOLE_FILLING_ERROR computeTriangulateHole(editMesh& m, computeHoleFillingParams& params)
{
    params.filledHoles.clear();
    params.newFaces.clear();
    std::vector<std::vector<ulong32>> loops;
    if (trivialHoleFilling(m, loops) != HOLE_FILLING_OK) return HOLE_FILLING_EMPTY_MESH;
    std::vector<patchResult> patches;
    std::vector<std::pair<point3f, point3f>> boxes;
    try {
        for (const auto& loop : loops) {
            if (loop.size() < 3) continue;
            if (params.maxHoleEdges > 0 && loop.size() > std::size_t(params.maxHoleEdges)) continue;
            meshBox box;
            for (ulong32 v : loop) box.add(m.vPos(v));
            if (params.maxHoleDiameter > 0 && (box.max - box.min).length() > params.maxHoleDiameter) continue;
            std::vector<ulong32> sorted(loop);
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
                std::printf("HOLEFILLING::computeTriangulateHole: border loop passes a vertex twice\n");
                return HOLE_FILLING_NOT_MANIFOLD;
            }
            patchResult p;
            const bool refine = loop.size() >= std::size_t(std::max(params.refineMinBorderEdges, 3));
            if (!(refine ? refineLoop(m, loop, params.fair, params.densityControlFactor, p) : triangulateLoop(m, loop, p))) {
                std::printf("HOLEFILLING::computeTriangulateHole: triangulation failed on a hole of %zu edges\n",
                            loop.size());
                return HOLE_FILLING_TRIANGULATION_FAILED;
            }
            patches.push_back(std::move(p));
            boxes.emplace_back(box.min, box.max);
        }
    } catch (const std::exception& e) {
        std::printf("HOLEFILLING::computeTriangulateHole: %s\n", e.what());
        return HOLE_FILLING_EXCEPTION;
    }
    // The caps go in with the adjacency patched around them: rebuilding it
    // for a whole arch would cost more than the filling itself.
    std::vector<std::array<ulong32, 3>> caps;
    std::size_t newVertices = 0, newFaces = 0;
    for (const patchResult& p : patches) {
        newVertices += p.newVertices.size();
        newFaces += p.faces.size();
    }
    reserveForAppend(m, newVertices, newFaces);
    for (const patchResult& p : patches) {
        const ulong32 base = m.vn();
        for (const point3f& v : p.newVertices) m.addVertex(v);
        for (const auto& t : p.faces) {
            std::array<ulong32, 3> c;
            for (int k = 0; k < 3; ++k) c[k] = t[k] >= newTag ? base + ulong32(t[k] - newTag) : ulong32(t[k]);
            caps.push_back(c);
        }
    }
    addTriFacesKeepAdjacency(m, caps, &params.newFaces);
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    params.filledHoles = std::move(boxes);
    if (!patches.empty() && params.relaxationPasses > 0)
        CLEANING::ZERO_AREA::smoothZeroAreaFaces(m, params.relaxationWeight, ulong32(params.relaxationPasses));
    return HOLE_FILLING_OK;
}

HOLE_FILLING_ERROR computeTriangulateHole(EDITING::editMeshNode& node, computeHoleFillingParams& params)
{
    return computeTriangulateHole(*node.getEditMesh(), params);
}

} // namespace NUX::MESH::ALGO::HOLEFILLING
