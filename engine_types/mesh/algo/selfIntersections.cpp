#include "engine_types/mesh/algo/selfIntersections.h"

#include "engine_types/mesh/algo/cgalSurfaceMesh.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/triangleCrossing.h"

#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/box_intersection_d.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <thread>
#include <unordered_set>
#include <utility>

namespace NUX::MESH::ALGO::CLEANING {

namespace PMP = CGAL::Polygon_mesh_processing;
using namespace CGALBRIDGE;

std::vector<ulong32> findSelfIntersectingFaces(editMesh& m, const std::vector<ulong32>* among, unsigned slabs)
{
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    std::vector<ulong32> triangles;
    triangles.reserve(among ? among->size() : m.fn());
    auto take = [&](ulong32 f) {
        if (f < m.fn() && !m.isFaceDeleted(f) && m.F2VNUM(f) == 3) triangles.push_back(f);
    };
    if (among)
        for (ulong32 f : *among) take(f);
    else
        for (ulong32 f = 0; f < m.fn(); ++f) take(f);
    surfaceMesh sm;
    conversionMap map;
    toSurfaceMesh(m, sm, &map, &triangles);
    std::vector<std::pair<faceIndex, faceIndex>> pairs;
    const std::size_t faces = sm.number_of_faces();
    const unsigned parts = slabs > 0       ? std::min<unsigned>(slabs, unsigned(std::max<std::size_t>(1, faces)))
                           : faces < 50000 ? 1u
                                           : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    if (parts == 1) {
        PMP::self_intersections(sm, std::back_inserter(pairs));
    } else {
        // Slabs across the mesh's longest extent, each face in every slab its
        // box reaches: two faces that meet share the slab of a point they have
        // in common, so the slabs together find every pair (each search sees
        // the whole mesh's connectivity). They are searched side by side.
        std::vector<double> lo(faces), hi(faces), centre(faces);
        CGAL::Bbox_3 box;
        for (vertexIndex v : sm.vertices()) box += sm.point(v).bbox();
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (box.max(c) - box.min(c) > box.max(axis) - box.min(axis)) axis = c;
        for (faceIndex f : sm.faces()) {
            double a = std::numeric_limits<double>::max(), b = -a;
            for (vertexIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm)) {
                a = std::min(a, sm.point(v)[axis]);
                b = std::max(b, sm.point(v)[axis]);
            }
            lo[std::size_t(f)] = a;
            hi[std::size_t(f)] = b;
            centre[std::size_t(f)] = 0.5 * (a + b);
        }
        std::vector<double> cuts(parts + 1);
        {
            std::vector<double> sorted = centre;
            std::sort(sorted.begin(), sorted.end());
            cuts.front() = -std::numeric_limits<double>::max();
            cuts.back() = std::numeric_limits<double>::max();
            for (unsigned k = 1; k < parts; ++k) cuts[k] = sorted[k * sorted.size() / parts];
        }
        std::vector<std::vector<faceIndex>> slab(parts);
        for (faceIndex f : sm.faces())
            for (unsigned k = 0; k < parts; ++k)
                if (hi[std::size_t(f)] >= cuts[k] && lo[std::size_t(f)] <= cuts[k + 1]) slab[k].push_back(f);
        std::vector<std::vector<std::pair<faceIndex, faceIndex>>> found(parts);
        std::vector<std::thread> pool;
        for (unsigned k = 1; k < parts; ++k)
            pool.emplace_back([&, k] { PMP::self_intersections(slab[k], sm, std::back_inserter(found[k])); });
        PMP::self_intersections(slab[0], sm, std::back_inserter(found[0]));
        for (std::thread& t : pool) t.join();
        for (const auto& f : found) pairs.insert(pairs.end(), f.begin(), f.end());
    }
    std::vector<ulong32> out;
    out.reserve(2 * pairs.size());
    for (const auto& [a, b] : pairs) {
        out.push_back(map.faceToEdit[std::size_t(a)]);
        out.push_back(map.faceToEdit[std::size_t(b)]);
    }
    // The faces the surface mesh could not take (around a vertex where the
    // surface pinches or cannot be oriented) are judged one by one against
    // every face their boxes meet.
    if (map.faceToEdit.size() < triangles.size()) {
        std::vector<char> taken(m.fn(), 0);
        for (ulong32 f : map.faceToEdit) taken[f] = 1;
        using box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, ulong32, CGAL::Box_intersection_d::ID_EXPLICIT>;
        auto corners = [&](ulong32 f) {
            return std::array<point, 3>{toPoint(m.vPos(m.F2V(f, 0))), toPoint(m.vPos(m.F2V(f, 1))),
                                        toPoint(m.vPos(m.F2V(f, 2)))};
        };
        auto ids = [&](ulong32 f) { return std::array<std::uint64_t, 3>{m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)}; };
        auto boxOf = [&](ulong32 f) {
            const auto c = corners(f);
            return box(c[0].bbox() + c[1].bbox() + c[2].bbox(), f);
        };
        std::vector<box> skipped, all;
        for (ulong32 f : triangles) {
            all.push_back(boxOf(f));
            if (!taken[f]) skipped.push_back(boxOf(f));
        }
        CGAL::box_intersection_d(
            skipped.begin(), skipped.end(), all.begin(), all.end(),
            [&](const box& x, const box& y) {
                const ulong32 s = x.info(), t = y.info();
                if (s == t || (!taken[t] && t < s)) return; // each pair of skipped faces once
                const auto cs = corners(s), ct = corners(t);
                if (CGAL::collinear(cs[0], cs[1], cs[2]) || CGAL::collinear(ct[0], ct[1], ct[2])) return;
                if (trianglesCross(cs, ids(s), ct, ids(t))) {
                    out.push_back(s);
                    out.push_back(t);
                }
            },
            std::ptrdiff_t(10), CGAL::Box_intersection_d::CLOSED);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<ulong32> findSelfIntersectingFacesNear(editMesh& m, const std::vector<ulong32>& changed)
{
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    // Explicit ids: the two lists number their boxes each from 0.
    using box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, std::size_t, CGAL::Box_intersection_d::ID_EXPLICIT>;
    auto boxOf = [&](ulong32 f) {
        CGAL::Bbox_3 b;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) b += toPoint(m.vPos(m.F2V(f, i))).bbox();
        return b;
    };
    std::vector<box> mine, all;
    std::vector<ulong32> ids;
    for (ulong32 f : changed)
        if (f < m.fn() && !m.isFaceDeleted(f) && m.F2VNUM(f) == 3) {
            ids.push_back(f);
            mine.emplace_back(boxOf(f), ids.size() - 1);
        }
    if (mine.empty()) return {};
    std::vector<ulong32> faces;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) == 3) {
            faces.push_back(f);
            all.emplace_back(boxOf(f), faces.size() - 1);
        }
    std::vector<char> near(faces.size(), 0);
    CGAL::box_intersection_d(
        mine.begin(), mine.end(), all.begin(), all.end(), [&](const box&, const box& b) { near[b.info()] = 1; },
        std::ptrdiff_t(10), CGAL::Box_intersection_d::CLOSED);
    std::vector<ulong32> among;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (near[i]) among.push_back(faces[i]);
    // Every face that can meet a changed one is in `among`; pairs of
    // unchanged faces among them are tested too, which only adds what was there.
    return findSelfIntersectingFaces(m, &among, 1);
}

namespace {

std::uint64_t edgeKey(ulong32 a, ulong32 b) { return (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b); }

} // namespace

foldRepairReport repairFolds(editMesh& m, int maxPasses, const std::vector<ulong32>* known)
{
    foldRepairReport r;
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    std::vector<ulong32> crossing = known ? *known : findSelfIntersectingFaces(m);
    r.intersectingFaces = ulong32(crossing.size());
    // The borders the mesh had before: a hole reaching one of them is not ours to close.
    std::unordered_set<std::uint64_t> oldBorder;
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.E2FNUM(e) == 1) oldBorder.insert(edgeKey(m.E2V(e, 0), m.E2V(e, 1)));
    std::unordered_set<ulong32> touched; // region corners of every pass
    std::vector<std::vector<ulong32>> patches; // faces of each refill
    for (int pass = 0; pass < maxPasses && !crossing.empty(); ++pass) {
        // The region: every face with a corner on a crossing face, grown by
        // one more ring on each further pass.
        std::unordered_set<ulong32> verts;
        for (ulong32 f : crossing)
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) verts.insert(m.F2V(f, i));
        std::unordered_set<ulong32> region;
        for (int ring = 0; ring <= pass; ++ring) {
            region.clear();
            for (ulong32 v : verts)
                for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
                    const ulong32 e = m.V2E(v, i);
                    for (ulong32 k = 0; k < m.E2FNUM(e); ++k) region.insert(m.eF(e, k));
                }
            if (ring < pass)
                for (ulong32 f : region)
                    for (ulong32 i = 0; i < m.F2VNUM(f); ++i) verts.insert(m.F2V(f, i));
        }
        std::unordered_set<ulong32> corners; // of the region: its holes pass them
        for (ulong32 f : region) {
            if (m.isFaceDeleted(f)) continue;
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) corners.insert(m.F2V(f, i));
            m.deleteFace(f);
            ++r.removedFaces;
        }
        touched.insert(corners.begin(), corners.end());
        if (m.getNeedUpdateEVEF()) m.computeEVEF();
        // The holes the removal opened: loops through a region vertex on no old border edge.
        std::vector<std::vector<ulong32>> loops, ours;
        HOLEFILLING::trivialHoleFilling(m, loops);
        for (const auto& pinched : loops)
            for (auto& loop : HOLEFILLING::splitPinchedLoop(pinched)) {
                bool touches = false, old = false;
                for (std::size_t i = 0; i < loop.size(); ++i) {
                    touches = touches || corners.count(loop[i]) != 0;
                    old = old || oldBorder.count(edgeKey(loop[i], loop[(i + 1) % loop.size()])) != 0;
                }
                if (touches && !old) ours.push_back(std::move(loop));
            }
        // Each patch is checked against the surface before it goes in, so
        // the mesh crosses nowhere after a pass; a hole whose every patch
        // would cross stays open, and the next pass grows the region round it.
        crossing.clear();
        for (auto& loop : ours) {
            HOLEFILLING::computeHoleFillingParams p;
            p.fair = true;
            p.refineMinBorderEdges = 3;
            const std::vector<ulong32> border = loop;
            if (HOLEFILLING::fillLoops(m, {std::move(loop)}, p) == HOLEFILLING::HOLE_FILLING_OK) {
                patches.push_back(std::move(p.newFaces));
                continue;
            }
            for (ulong32 v : border)
                for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
                    const ulong32 e = m.V2E(v, i);
                    for (ulong32 k = 0; k < m.E2FNUM(e); ++k) crossing.push_back(m.eF(e, k));
                }
        }
        std::sort(crossing.begin(), crossing.end());
        crossing.erase(std::unique(crossing.begin(), crossing.end()), crossing.end());
    }
    // Counted at the end: a later pass may have replaced an earlier patch.
    for (const auto& faces : patches)
        r.refilledHoles += std::all_of(faces.begin(), faces.end(), [&](ulong32 f) { return !m.isFaceDeleted(f); }) ? 1 : 0;
    if (r.intersectingFaces > 0) {
        // Any crossing left involves a patch: only the faces whose boxes meet
        // a patch's box are tested again, not the whole mesh.
        std::vector<meshBox> boxes;
        for (const auto& faces : patches) {
            meshBox box;
            for (ulong32 f : faces)
                if (!m.isFaceDeleted(f))
                    for (ulong32 i = 0; i < m.F2VNUM(f); ++i) box.add(m.vPos(m.F2V(f, i)));
            if (!box.isEmpty()) boxes.push_back(box);
        }
        std::vector<ulong32> near;
        for (ulong32 f = 0; f < m.fn() && !boxes.empty(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            meshBox fb;
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) fb.add(m.vPos(m.F2V(f, i)));
            for (const meshBox& b : boxes)
                if (fb.max.x >= b.min.x && fb.min.x <= b.max.x && fb.max.y >= b.min.y && fb.min.y <= b.max.y &&
                    fb.max.z >= b.min.z && fb.min.z <= b.max.z) {
                    near.push_back(f);
                    break;
                }
        }
        r.intersectingFacesLeft = ulong32(findSelfIntersectingFaces(m, &near).size());
    }
    std::vector<std::vector<ulong32>> loops;
    HOLEFILLING::trivialHoleFilling(m, loops);
    for (const auto& loop : loops)
        r.openHoles += std::any_of(loop.begin(), loop.end(), [&](ulong32 v) { return touched.count(v) != 0; }) ? 1 : 0;
    return r;
}

} // namespace NUX::MESH::ALGO::CLEANING
