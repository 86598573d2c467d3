// The only translation unit of the Boolean library that sees CGAL: exact
// corefinement on surface meshes with exact-construction points.
#include "platform/carvex/carvex.h"

#include "platform/carvex/dataExchange.h"

// CGAL's box intersection trips a false positive of g++ 12.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <thread>
#include <exception>
#include <vector>

namespace NUX::MESH::EDITING::MODIFIER {

namespace {

using kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using surface = CGAL::Surface_mesh<kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

unsigned cornersOf(const dataExchange::editMeshNode& m, unsigned f) { return m.f2vNum(f); }
unsigned cornersOf(const dataExchange::triMesh& m, unsigned f) { return m.F2VNUM(f); }
dataExchange::meshInterface& writer(dataExchange::editMeshNode& m) { return m.m; }
dataExchange::meshInterface& writer(dataExchange::triMesh& m) { return m; }

template <typename Mesh> void copyMesh(const Mesh& from, Mesh& to)
{
    to = Mesh();
    dataExchange::meshInterface& w = writer(to);
    w.allocateVertexArray(from.vn());
    w.allocateFaceArray(from.fn());
    for (unsigned i = 0; i < from.vn(); ++i) w.addVertex(from.vPos(i).x, from.vPos(i).y, from.vPos(i).z);
    std::vector<unsigned> c;
    for (unsigned f = 0; f < from.fn(); ++f) {
        c.resize(cornersOf(from, f));
        for (unsigned k = 0; k < c.size(); ++k) c[k] = from.fV(f, k);
        w.addFace(c.data(), unsigned(c.size()), false);
    }
}

// Builds a closed, outward, triangulated surface from an exchange mesh.
// Unused vertices are dropped; false when it is not a closed 2-manifold.
template <typename Mesh> bool toSurface(const Mesh& in, surface& out)
{
    out.clear();
    std::vector<surface::Vertex_index> map(in.vn());
    std::vector<char> used(in.vn(), 0);
    for (unsigned f = 0; f < in.fn(); ++f)
        for (unsigned k = 0; k < cornersOf(in, f); ++k) {
            unsigned v = in.fV(f, k);
            if (v >= in.vn()) return false;
            used[v] = 1;
        }
    // Room for the whole surface at once: growing it element by element
    // reallocates every array several times, and each job's reallocations
    // fault in fresh pages that concurrent jobs wait on.
    std::size_t corners = 0;
    for (unsigned f = 0; f < in.fn(); ++f) corners += cornersOf(in, f);
    out.reserve(surface::size_type(std::count(used.begin(), used.end(), char(1))), surface::size_type(corners / 2),
                surface::size_type(in.fn()));
    for (unsigned v = 0; v < in.vn(); ++v)
        if (used[v]) {
            const auto& p = in.vPos(v);
            map[v] = out.add_vertex(kernel::Point_3(p.x, p.y, p.z));
        }
    std::vector<surface::Vertex_index> face;
    for (unsigned f = 0; f < in.fn(); ++f) {
        unsigned n = cornersOf(in, f);
        if (n < 3) return false;
        face.clear();
        for (unsigned k = 0; k < n; ++k) face.push_back(map[in.fV(f, k)]);
        if (out.add_face(face) == surface::null_face()) return false;
    }
    if (!CGAL::is_closed(out)) return false;
    if (!CGAL::is_triangle_mesh(out) && !PMP::triangulate_faces(out)) return false;
    if (!PMP::is_outward_oriented(out)) PMP::reverse_face_orientations(out);
    return true;
}

template <typename Mesh> void fromSurface(const surface& in, Mesh& out)
{
    out = Mesh();
    dataExchange::meshInterface& w = writer(out);
    w.allocateVertexArray(unsigned(in.number_of_vertices()));
    w.allocateFaceArray(unsigned(in.number_of_faces()));
    w.allocateFVArray(3u * unsigned(in.number_of_faces()));
    std::vector<unsigned> index(in.num_vertices(), 0);
    unsigned next = 0;
    for (auto v : in.vertices()) {
        const auto& p = in.point(v);
        w.addVertex(float(CGAL::to_double(p.x())), float(CGAL::to_double(p.y())), float(CGAL::to_double(p.z())));
        index[v.idx()] = next++;
    }
    for (auto f : in.faces()) {
        unsigned c[3], k = 0;
        for (auto v : CGAL::vertices_around_face(in.halfedge(f), in)) c[k++] = index[v.idx()];
        w.addFace(c, 3, false);
    }
}

void report(carvexStatus s) { std::printf("Carvex_impl::diff refused: %s\n", carvexStatusText(s)); }

} // namespace

const char* carvexStatusText(carvexStatus s)
{
    switch (s) {
    case carvexStatus::done: return "done";
    case carvexStatus::firstRefused: return "the first operand is not a closed, self-intersection-free 2-manifold";
    case carvexStatus::secondRefused: return "the second operand is not a closed, self-intersection-free 2-manifold";
    case carvexStatus::failed: return "the difference is not a closed 2-manifold";
    }
    return "unknown";
}

template <typename Mesh> bool Carvex_impl<Mesh>::diff(const Mesh& first, const Mesh& second, Mesh& result) const
{
    carvexStatus s;
    return diff(first, second, result, s);
}

template <typename Mesh>
bool Carvex_impl<Mesh>::diff(const Mesh& first, const Mesh& second, Mesh& result, carvexStatus& status) const
{
    auto refuse = [&](carvexStatus s) {
        status = s;
        report(s);
        if (&result != &first) copyMesh(first, result);
        return false;
    };
    status = carvexStatus::done;
    if (first.fn() == 0) {
        result = Mesh();
        return true;
    }
    surface a, b, out;
    if (!toSurface(first, a)) return refuse(carvexStatus::firstRefused);
    if (second.fn() == 0) {
        Mesh copy;
        fromSurface(a, copy);
        result = copy;
        return true;
    }
    if (!toSurface(second, b)) return refuse(carvexStatus::secondRefused);
    try {
        // Corefinement only tests the faces the operands' intersection touches
        // for self-intersection, which keeps the check cheap.
        bool ok = PMP::corefine_and_compute_difference(
            a, b, out, CGAL::parameters::throw_on_self_intersection(true),
            CGAL::parameters::throw_on_self_intersection(true));
        if (!ok || !CGAL::is_closed(out)) return refuse(carvexStatus::failed);
    } catch (const PMP::Corefinement::Self_intersection_exception&) {
        // Which operand intersects itself is not reported; test the first alone.
        surface probe;
        toSurface(first, probe);
        return refuse(PMP::does_self_intersect(probe) ? carvexStatus::firstRefused : carvexStatus::secondRefused);
    } catch (const std::exception&) {
        return refuse(carvexStatus::failed);
    }
    Mesh r;
    fromSurface(out, r);
    result = r;
    return true;
}

template <typename Mesh>
bool Carvex_impl<Mesh>::diffChain(const Mesh& first, const std::vector<const Mesh*>& seconds, Mesh& result,
                                  carvexStatus& status, std::size_t& refused) const
{
    status = carvexStatus::done;
    refused = seconds.size();
    auto refuse = [&](carvexStatus s, std::size_t which) {
        status = s;
        refused = which;
        report(s);
        if (&result != &first) copyMesh(first, result);
        return false;
    };
    if (first.fn() == 0) {
        result = Mesh();
        return true;
    }
    surface current;
    if (!toSurface(first, current)) return refuse(carvexStatus::firstRefused, 0);
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        if (!seconds[i] || seconds[i]->fn() == 0) continue;
        surface cutter, out;
        if (!toSurface(*seconds[i], cutter)) return refuse(carvexStatus::secondRefused, i);
        try {
            const bool ok = PMP::corefine_and_compute_difference(
                current, cutter, out, CGAL::parameters::throw_on_self_intersection(true),
                CGAL::parameters::throw_on_self_intersection(true));
            if (!ok || !CGAL::is_closed(out)) return refuse(carvexStatus::failed, i);
        } catch (const PMP::Corefinement::Self_intersection_exception&) {
            // The running result stays exact, so a self-intersection is the
            // cutter's unless the first operand came with one.
            surface probe;
            toSurface(first, probe);
            return refuse(PMP::does_self_intersect(probe) ? carvexStatus::firstRefused : carvexStatus::secondRefused,
                          i);
        } catch (const std::exception&) {
            return refuse(carvexStatus::failed, i);
        }
        current = std::move(out);
    }
    Mesh r;
    fromSurface(current, r);
    result = r;
    return true;
}

namespace {

// True when the triangles (three distinct corners each, numbered below
// `corners`) form a polygon mesh: every directed edge used by one triangle
// and the triangles round every corner one fan, each joined to the next
// across an edge they share. The same answer as the library's general soup
// test, without its ordered sets.
bool triangleSoupIsAMesh(const std::vector<std::array<std::size_t, 3>>& triangles, std::size_t corners)
{
    if (corners > UINT32_MAX || triangles.size() > UINT32_MAX / 3) return PMP::is_polygon_soup_a_polygon_mesh(triangles);
    auto key = [](std::size_t a, std::size_t b) { return (std::uint64_t(a) << 32) | std::uint64_t(b); };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> directed;
    directed.reserve(triangles.size() * 3);
    for (std::uint32_t f = 0; f < triangles.size(); ++f)
        for (int k = 0; k < 3; ++k) directed.push_back({key(triangles[f][k], triangles[f][(k + 1) % 3]), f});
    std::sort(directed.begin(), directed.end());
    for (std::size_t i = 1; i < directed.size(); ++i)
        if (directed[i].first == directed[i - 1].first) return false;
    // The triangle holding the directed edge a -> b, or -1.
    auto holding = [&](std::size_t a, std::size_t b) -> std::int64_t {
        const std::uint64_t k = key(a, b);
        auto it = std::lower_bound(directed.begin(), directed.end(), std::make_pair(k, std::uint32_t(0)));
        return it != directed.end() && it->first == k ? std::int64_t(it->second) : -1;
    };
    std::vector<std::uint32_t> first(corners + 1, 0), around(triangles.size() * 3);
    for (const auto& t : triangles)
        for (auto v : t) ++first[v + 1];
    for (std::size_t v = 0; v < corners; ++v) first[v + 1] += first[v];
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::uint32_t f = 0; f < triangles.size(); ++f)
            for (auto v : triangles[f]) around[fill[v]++] = f;
    }
    // The corners after and before v in triangle f.
    auto after = [&](std::uint32_t f, std::size_t v) {
        const auto& t = triangles[f];
        return t[0] == v ? t[1] : t[1] == v ? t[2] : t[0];
    };
    auto before = [&](std::uint32_t f, std::size_t v) {
        const auto& t = triangles[f];
        return t[0] == v ? t[2] : t[1] == v ? t[0] : t[1];
    };
    for (std::size_t v = 0; v < corners; ++v) {
        const std::uint32_t n = first[v + 1] - first[v];
        if (n == 0) continue;
        // Round v, triangle f is followed by the one across its edge
        // v -> after: it holds after -> v. A triangle nothing precedes
        // starts an open fan; with none, the fan is closed.
        std::int64_t start = -1;
        for (std::uint32_t i = first[v]; i < first[v + 1]; ++i) {
            const std::uint32_t f = around[i];
            if (holding(v, before(f, v)) < 0) {
                if (start >= 0) return false; // two open fans
                start = f;
            }
        }
        if (start < 0) start = around[first[v]];
        std::uint32_t walked = 1;
        for (std::int64_t f = start;;) {
            const std::int64_t g = holding(after(std::uint32_t(f), v), v);
            if (g < 0 || g == start) break;
            if (++walked > n) return false;
            f = g;
        }
        if (walked != n) return false; // more than one fan
    }
    return true;
}

using fastKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using fastPoint = fastKernel::Point_3;

// Whether two triangles that share corners by index meet beyond them, exactly:
// with one shared corner, a side opposite it of one meets the other; with a
// shared side, they are coplanar and lie on the same side of it.
bool meetBeyondSharedCorners(const std::array<fastPoint, 3>& a, const std::array<unsigned, 3>& ia,
                             const std::array<fastPoint, 3>& b, const std::array<unsigned, 3>& ib)
{
    int sa[2] = {-1, -1}, sb[2] = {-1, -1}, shared = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (ia[i] == ib[j]) {
                if (shared == 2) return true; // the same triangle twice
                sa[shared] = i;
                sb[shared] = j;
                ++shared;
            }
    const fastKernel::Triangle_3 ta(a[0], a[1], a[2]), tb(b[0], b[1], b[2]);
    if (shared == 0) return CGAL::do_intersect(ta, tb);
    if (shared == 1) {
        const int i = sa[0], j = sb[0];
        return CGAL::do_intersect(fastKernel::Segment_3(a[(i + 1) % 3], a[(i + 2) % 3]), tb) ||
               CGAL::do_intersect(fastKernel::Segment_3(b[(j + 1) % 3], b[(j + 2) % 3]), ta);
    }
    const fastPoint& p = a[sa[0]];
    const fastPoint& q = a[sa[1]];
    const fastPoint& r = a[3 - sa[0] - sa[1]];
    const fastPoint& s = b[3 - sb[0] - sb[1]];
    return CGAL::coplanar(p, q, r, s) && CGAL::coplanar_orientation(p, q, r, s) == CGAL::POSITIVE;
}

// Which fan round each asked corner every triangle of the whole list lies in:
// triangles round a corner are one fan when joined across sides from it that
// exactly two of them use.
class cornerFans {
public:
    cornerFans(const std::vector<std::array<unsigned, 3>>& triangles, std::vector<unsigned> corners)
    {
        std::sort(corners.begin(), corners.end());
        corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
        corners_ = std::move(corners);
        std::vector<std::vector<unsigned>> round(corners_.size());
        for (unsigned f = 0; f < triangles.size(); ++f)
            for (unsigned v : triangles[f]) {
                const auto it = std::lower_bound(corners_.begin(), corners_.end(), v);
                if (it != corners_.end() && *it == v) round[std::size_t(it - corners_.begin())].push_back(f);
            }
        for (std::size_t c = 0; c < corners_.size(); ++c) {
            const unsigned v = corners_[c];
            const auto& faces = round[c];
            std::vector<unsigned> parent(faces.size());
            for (unsigned i = 0; i < parent.size(); ++i) parent[i] = i;
            auto find = [&](unsigned x) {
                while (parent[x] != x) x = parent[x] = parent[parent[x]];
                return x;
            };
            // (other corner of a side from v, position of the face in `faces`)
            std::vector<std::pair<unsigned, unsigned>> sides;
            for (unsigned i = 0; i < faces.size(); ++i)
                for (unsigned w : triangles[faces[i]])
                    if (w != v) sides.push_back({w, i});
            std::sort(sides.begin(), sides.end());
            for (std::size_t i = 0; i < sides.size();) {
                std::size_t j = i;
                while (j < sides.size() && sides[j].first == sides[i].first) ++j;
                if (j - i == 2) parent[find(sides[i].second)] = find(sides[i + 1].second);
                i = j;
            }
            for (unsigned i = 0; i < faces.size(); ++i) fan_[{v, faces[i]}] = find(i);
        }
    }
    // Whether triangles f and g lie in one fan round corner v (both use v).
    bool together(unsigned v, unsigned f, unsigned g) const
    {
        const auto a = fan_.find({v, f}), b = fan_.find({v, g});
        return a != fan_.end() && b != fan_.end() && a->second == b->second;
    }

private:
    std::vector<unsigned> corners_;
    std::map<std::pair<unsigned, unsigned>, unsigned> fan_;
};

// crossingTriangles on the chosen triangles alone.
std::vector<unsigned> crossingsAmong(const std::vector<std::array<float, 3>>& points,
                                     const std::vector<std::array<unsigned, 3>>& triangles,
                                     const std::vector<unsigned>& chosen)
{
    using fastSurface = CGAL::Surface_mesh<fastPoint>;
    std::vector<unsigned> out;
    // Only the chosen triangles' corners, renumbered (shared corners stay shared).
    std::vector<unsigned> local(points.size(), ~0u);
    std::vector<fastPoint> p;
    std::vector<std::array<std::size_t, 3>> polygons;
    std::vector<unsigned> faceOf; // polygon -> triangle
    polygons.reserve(chosen.size());
    for (unsigned i : chosen) {
        const auto& t = triangles[i];
        if (t[0] >= points.size() || t[1] >= points.size() || t[2] >= points.size() || t[0] == t[1] ||
            t[1] == t[2] || t[0] == t[2]) {
            out.push_back(i);
            continue;
        }
        std::array<std::size_t, 3> c{};
        for (int k = 0; k < 3; ++k) {
            if (local[t[k]] == ~0u) {
                local[t[k]] = unsigned(p.size());
                const auto& q = points[t[k]];
                p.emplace_back(q[0], q[1], q[2]);
            }
            c[k] = local[t[k]];
        }
        if (CGAL::collinear(p[c[0]], p[c[1]], p[c[2]])) {
            out.push_back(i);
            continue;
        }
        polygons.push_back(c);
        faceOf.push_back(i);
    }
    if (!polygons.empty()) {
        try {
            // Non-manifold corners are split apart, so faces meeting only
            // there are tested as strangers; polygons keep their order, and
            // face k of the surface is polygon k.
            if (!triangleSoupIsAMesh(polygons, p.size())) PMP::orient_polygon_soup(p, polygons);
            fastSurface sm;
            PMP::polygon_soup_to_polygon_mesh(p, polygons, sm);
            std::vector<std::pair<fastSurface::Face_index, fastSurface::Face_index>> pairs;
            PMP::self_intersections(sm, std::back_inserter(pairs));
            // Split corners make strangers of triangles that meet there. Where
            // the chosen triangles are part of the list (a slab, the faces near
            // a change), the split may only be the subset's border cutting a
            // corner's fan apart: triangles that share corners and lie in one
            // fan round each of them in the whole list are judged as
            // neighbours, exactly; those in different fans (a pinch of the
            // whole list) touch as strangers and cross.
            std::vector<std::pair<unsigned, unsigned>> found, sharing;
            for (const auto& [a, b] : pairs) {
                if (a.idx() >= faceOf.size() || b.idx() >= faceOf.size()) continue;
                const unsigned f = faceOf[a.idx()], g = faceOf[b.idx()];
                bool shares = false;
                for (unsigned v : triangles[f])
                    shares |= v == triangles[g][0] || v == triangles[g][1] || v == triangles[g][2];
                (shares ? sharing : found).push_back({f, g});
            }
            if (!sharing.empty()) {
                std::vector<unsigned> corners;
                for (const auto& [f, g] : sharing)
                    for (unsigned v : triangles[f])
                        if (v == triangles[g][0] || v == triangles[g][1] || v == triangles[g][2]) corners.push_back(v);
                const cornerFans fans(triangles, corners);
                auto at = [&](unsigned f) {
                    std::array<fastPoint, 3> c;
                    for (int k = 0; k < 3; ++k) c[k] = p[local[triangles[f][k]]];
                    return c;
                };
                for (const auto& [f, g] : sharing) {
                    bool oneFan = true;
                    for (unsigned v : triangles[f])
                        if (v == triangles[g][0] || v == triangles[g][1] || v == triangles[g][2])
                            oneFan &= fans.together(v, f, g);
                    if (!oneFan || meetBeyondSharedCorners(at(f), triangles[f], at(g), triangles[g]))
                        found.push_back({f, g});
                }
            }
            for (const auto& [f, g] : found) {
                out.push_back(f);
                out.push_back(g);
            }
        } catch (const std::exception&) {
            // Nothing can be told apart: every chosen triangle is suspect.
            out.insert(out.end(), chosen.begin(), chosen.end());
        }
    }
    return out;
}

} // namespace

std::vector<unsigned> crossingTriangles(const std::vector<std::array<float, 3>>& points,
                                        const std::vector<std::array<unsigned, 3>>& triangles,
                                        const std::vector<unsigned>* among)
{
    std::vector<unsigned> chosen;
    if (among) {
        chosen = *among;
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        while (!chosen.empty() && chosen.back() >= triangles.size()) chosen.pop_back();
    } else {
        chosen.resize(triangles.size());
        for (unsigned i = 0; i < chosen.size(); ++i) chosen[i] = i;
    }
    // Large meshes are tested in slabs across their longest side, one thread
    // each. A triangle goes into every slab its box reaches, so two crossing
    // triangles share the slab where they meet.
    const unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<unsigned> out;
    if (threads < 2 || chosen.size() < 16384) {
        out = crossingsAmong(points, triangles, chosen);
    } else {
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (unsigned i : chosen)
            for (unsigned v : triangles[i])
                if (v < points.size())
                    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], points[v][k]), hi[k] = std::max(hi[k], points[v][k]);
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
        const double width = std::max(1e-30, double(hi[axis] - lo[axis]) / threads);
        std::vector<std::vector<unsigned>> slab(threads);
        for (unsigned i : chosen) {
            float a = 1e30f, b = -1e30f;
            for (unsigned v : triangles[i])
                if (v < points.size()) a = std::min(a, points[v][axis]), b = std::max(b, points[v][axis]);
            if (a > b) {
                slab[0].push_back(i); // a corner out of range: reported by the test
                continue;
            }
            const unsigned from = unsigned(std::clamp((a - lo[axis]) / width, 0.0, double(threads - 1)));
            const unsigned to = unsigned(std::clamp((b - lo[axis]) / width, 0.0, double(threads - 1)));
            for (unsigned k = from; k <= to; ++k) slab[k].push_back(i);
        }
        std::vector<std::vector<unsigned>> found(threads);
        std::vector<std::thread> pool;
        for (unsigned k = 0; k < threads; ++k)
            pool.emplace_back([&, k] { found[k] = crossingsAmong(points, triangles, slab[k]); });
        for (auto& t : pool) t.join();
        for (const auto& f : found) out.insert(out.end(), f.begin(), f.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

template class Carvex_impl<dataExchange::editMeshNode>;
template class Carvex_impl<dataExchange::triMesh>;

} // namespace NUX::MESH::EDITING::MODIFIER
