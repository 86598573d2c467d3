/*
 * Untangles triangles that cross one another in a horizontal plane of a mesh, by cutting out
 * patches around them and filling each outline with a new triangulation. Each round takes a
 * snapshot of the mesh, finds the crossing faces in the plane, grows them by some rings and splits
 * the result into edge-connected patches. triangulatePatch then computes a replacement from the
 * snapshot or refuses the patch. The mesh is edited only after all patches of the round have been
 * computed, since the snapshot's indices describe the mesh before the edit. A refused patch stays
 * as it is and may succeed in a later round, with a wider ring and thus another outline.
 */
#include "clear_aligner/flatTopTriangulation.h"

#include "engine_types/mesh/editMesh.h"
#include "platform/carvex/carvex.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <list>
#include <unordered_map>
#include <unordered_set>

namespace NUX::ORTHOENGINE {

namespace {

using MESH::editMesh;

struct vertexTag {
    // The value ~0u means that no mesh vertex has claimed the point yet; this is how two vertices
    // at the same point are detected.
    unsigned v = ~0u; // the mesh vertex at this point
};
struct faceTag {
    // The value -1 marks a face that the flood has not reached.
    int nesting = -1; // constrained edges crossed from the outside
};
using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using vertexBase = CGAL::Triangulation_vertex_base_with_info_2<vertexTag, kernel>;
using faceBase =
    CGAL::Constrained_triangulation_face_base_2<kernel, CGAL::Triangulation_face_base_with_info_2<faceTag, kernel>>;
using cdt = CGAL::Constrained_Delaunay_triangulation_2<kernel, CGAL::Triangulation_data_structure_2<vertexBase, faceBase>,
                                                       CGAL::No_constraint_intersection_tag>;

// Seen along +Y with (z, x) as the plane's axes, a face whose normal points
// up (+Y) runs counter-clockwise.
cdt::Point planar(const std::array<float, 3>& p)
{
    // The triangle (0,0,0), (0,0,1), (1,0,0) has the normal +Y and maps to (0,0), (1,0), (0,1),
    // which is counter-clockwise. With x and z swapped it would run clockwise, and the facing test
    // of the patch would reject correct patches.
    return {double(p[2]), double(p[0])};
}

// Faces inside the outline: an odd number of constrained edges away from
// the infinite face.
void markNesting(cdt& t)
{
    // Infinite faces are reset too, because the first flood starts from one. The reset also makes
    // the function repeatable after points were inserted, when old levels no longer fit the faces.
    for (auto f = t.all_faces_begin(); f != t.all_faces_end(); ++f)
        f->info().nesting = -1;
    std::list<cdt::Edge> border;
    auto flood = [&](cdt::Face_handle start, int level) {
        std::list<cdt::Face_handle> queue{start};
        while (!queue.empty()) {
            const auto f = queue.front();
            queue.pop_front();
            if (f->info().nesting != -1)
                continue;
            f->info().nesting = level;
            for (int i = 0; i < 3; ++i) {
                const auto n = f->neighbor(i);
                // A constrained edge stops the flood and is put aside; the region behind it gets
                // the next level once this one is filled.
                if (n->info().nesting == -1)
                    (t.is_constrained(cdt::Edge(f, i)) ? border.push_back(cdt::Edge(f, i)) : queue.push_back(n));
            }
        }
    };
    flood(t.infinite_face(), 0);
    while (!border.empty()) {
        const auto e = border.front();
        border.pop_front();
        const auto n = e.first->neighbor(e.second);
        // The far side may have been reached over another border edge in the meantime.
        if (n->info().nesting == -1)
            flood(n, e.first->info().nesting + 1);
    }
}

bool inside(cdt::Face_handle f)
{
    // Outside is level 0, the patch 1, a hole in it 2 and an island in that hole 3, so the odd
    // levels are material.
    return f->info().nesting % 2 == 1;
}

std::uint64_t edgeKey(unsigned a, unsigned b)
{
    // The direction is part of the key: (1,2) and (2,1) give different values, which is how
    // opposite runs along a shared edge are told apart.
    return (std::uint64_t(a) << 32) | b;
}

struct flatMesh {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<unsigned, 3>> tris;
    // Translates a position in tris to the face number in the mesh; the two differ once deleted or
    // non-triangular faces have been skipped.
    std::vector<ulong32> faceOf;
    std::vector<std::uint32_t> first, around; // triangles round each vertex
};

flatMesh gather(const editMesh& m)
{
    flatMesh s;
    s.points.resize(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v)
        s.points[v] = {m.vPos(v).x, m.vPos(v).y, m.vPos(v).z};
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) == 3)
            s.tris.push_back({m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)}), s.faceOf.push_back(f);
    // Counts are stored one place further on, so the running sum turns them into start positions.
    // For the triangles (0,1,2) and (0,2,3), first becomes 0, 2, 3, 5, 6, and the faces round
    // vertex 2 are around[3] and around[4].
    s.first.assign(s.points.size() + 1, 0);
    for (const auto& t : s.tris)
        for (auto v : t)
            ++s.first[v + 1];
    for (std::size_t v = 0; v < s.points.size(); ++v)
        s.first[v + 1] += s.first[v];
    s.around.resize(s.first.back());
    // A moving copy of the starts is used for filling, so first itself stays intact.
    std::vector<std::uint32_t> fill(s.first.begin(), s.first.end() - 1);
    for (std::uint32_t i = 0; i < s.tris.size(); ++i)
        for (auto v : s.tris[i])
            s.around[fill[v]++] = i;
    return s;
}

// What replacing one patch comes to.
struct patchReplacement {
    std::vector<std::array<unsigned, 3>> tris;
    std::vector<unsigned> dropped; // inner vertices the new faces leave out
    std::vector<unsigned> used;    // vertices of the new faces
};

// The constrained Delaunay triangulation of the patch's outline with its
// inner vertices as points, or false when the patch is no face-up piece of
// the plane bounded by simple loops seen along +Y (outline edges that cross
// or touch throw).
bool triangulatePatchOrThrow(const flatMesh& s, const std::vector<unsigned>& patch, const std::vector<std::uint8_t>& inPatch,
                      const std::vector<std::uint8_t>& fixed, patchReplacement& out)
{
    std::unordered_set<std::uint64_t> directed;
    for (unsigned t : patch)
        for (int k = 0; k < 3; ++k)
            if (!directed.insert(edgeKey(s.tris[t][k], s.tris[t][(k + 1) % 3])).second)
                return false; // two faces run along one edge the same way
    std::unordered_map<unsigned, unsigned> next; // outline: vertex -> the next one
    std::unordered_map<unsigned, int> incoming;
    for (unsigned t : patch)
        for (int k = 0; k < 3; ++k) {
            // An edge whose reverse is also in the patch is interior. For (0,1,2) and (0,2,3) the
            // edges 2-0 and 0-2 cancel out, leaving the outline 0, 1, 2, 3.
            const unsigned a = s.tris[t][k], b = s.tris[t][(k + 1) % 3];
            if (directed.count(edgeKey(b, a)))
                continue;
            // One successor and one predecessor per vertex make the outline a set of separate
            // closed loops; several loops mean holes.
            if (!next.emplace(a, b).second || ++incoming[b] > 1)
                return false; // the outline touches itself at a vertex
        }
    // A closed patch has no outline at all, so there is nothing to fill.
    if (next.size() < 3)
        return false;
    std::vector<unsigned> innerVertices;
    {
        std::unordered_set<unsigned> seen;
        for (unsigned t : patch)
            for (unsigned v : s.tris[t])
                if (!next.count(v) && seen.insert(v).second)
                    innerVertices.push_back(v);
    }
    for (unsigned v : innerVertices) {
        // An inner vertex may be dropped and then deleted, so a fixed one rules the patch out, as
        // does one still used by a face not marked in inPatch. The list fixed may be shorter than
        // the vertex list; vertices beyond its end count as free.
        if (v < fixed.size() && fixed[v])
            return false;
        for (std::uint32_t i = s.first[v]; i < s.first[v + 1]; ++i)
            if (!inPatch[s.around[i]])
                return false;
    }
    cdt t;
    std::unordered_map<unsigned, cdt::Vertex_handle> handle;
    for (const auto& [a, b] : next) {
        const auto h = t.insert(planar(s.points[a]));
        // Inserting at an occupied point returns the vertex already there, so a tag that is set
        // reveals the duplicate.
        if (h->info().v != ~0u)
            return false; // two outline vertices over one another
        h->info().v = a;
        handle.emplace(a, h);
    }
    for (const auto& [a, b] : next)
        t.insert_constraint(handle[a], handle[b]);
    // A vertex lying on a constraint splits it in two, and the whole edge then no longer exists in
    // the triangulation.
    for (const auto& [a, b] : next)
        if (!t.is_edge(handle[a], handle[b]))
            return false; // an outline vertex lies on an outline edge
    markNesting(t);
    // Inner vertices that lie strictly inside the outline, each at a point
    // of its own, become points of the triangulation.
    std::vector<unsigned> points;
    // All inner vertices are tested before the first is inserted, so the levels just marked stay
    // valid. A vertex on a constrained edge, on an outline vertex or outside is not taken and ends
    // up in dropped.
    for (unsigned v : innerVertices) {
        cdt::Locate_type where;
        int li = 0;
        const auto f = t.locate(planar(s.points[v]), where, li);
        if ((where == cdt::FACE && inside(f)) ||
            (where == cdt::EDGE && !f->is_constrained(li) && inside(f) && inside(f->neighbor(li))))
            points.push_back(v);
    }
    for (unsigned v : points) {
        const auto h = t.insert(planar(s.points[v]));
        // When two inner vertices share a point, the first keeps it; the second appears in no face
        // and is dropped.
        if (h->info().v == ~0u)
            h->info().v = v;
    }
    // The insertions created new faces, so the levels are computed afresh.
    markNesting(t);
    // The patch faces up: left of every outline edge lies inside, right of
    // it outside.
    for (const auto& [a, b] : next) {
        cdt::Face_handle f;
        int i = 0;
        if (!t.is_edge(handle[a], handle[b], f, i))
            return false;
        // Index i names the vertex opposite the edge, and a face lies to the left of the edge from
        // its ccw(i) vertex to its cw(i) vertex. If a is the ccw(i) vertex, f is therefore the
        // left face. A patch facing down runs clockwise and fails the test that follows.
        const cdt::Face_handle left = f->vertex(f->ccw(i)) == handle[a] ? f : f->neighbor(i);
        const cdt::Face_handle right = left == f ? f->neighbor(i) : f;
        if (!inside(left) || inside(right))
            return false;
    }
    out = {};
    std::unordered_set<unsigned> used;
    for (auto f = t.finite_faces_begin(); f != t.finite_faces_end(); ++f) {
        if (!inside(f))
            continue;
        const std::array<unsigned, 3> c{f->vertex(0)->info().v, f->vertex(1)->info().v, f->vertex(2)->info().v};
        // A new edge between two outline vertices must not double an edge
        // of a face outside the patch.
        for (int k = 0; k < 3; ++k) {
            const unsigned a = c[k], b = c[(k + 1) % 3];
            // Edges with an inner vertex and edges the patch already had are passed over, leaving
            // new diagonals across the outline. If a face not marked in inPatch already joins the
            // same two vertices, the diagonal would give that edge too many faces.
            if (!next.count(a) || !next.count(b) || directed.count(edgeKey(a, b)))
                continue;
            for (std::uint32_t j = s.first[a]; j < s.first[a + 1]; ++j) {
                const auto& o = s.tris[s.around[j]];
                if (!inPatch[s.around[j]] && (o[0] == b || o[1] == b || o[2] == b))
                    return false;
            }
        }
        out.tris.push_back(c);
        used.insert(c.begin(), c.end());
    }
    for (unsigned v : innerVertices)
        if (!used.count(v))
            out.dropped.push_back(v);
    out.used.assign(used.begin(), used.end());
    return true;
}

bool triangulatePatch(const flatMesh& s, const std::vector<unsigned>& patch, const std::vector<std::uint8_t>& inPatch,
                      const std::vector<std::uint8_t>& fixed, patchReplacement& out)
{
    // Crossing outline edges make the triangulation throw; here that becomes an ordinary refusal.
    // The contents of out count only when the result is true.
    try {
        return triangulatePatchOrThrow(s, patch, inPatch, fixed, out);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Returns the number of crossing triangles left in the plane, not of crossing pairs. With rings
// below 1 nothing is examined and the result is 0.
std::size_t retriangulateFlatTangles(editMesh& m, float height, const std::vector<std::uint8_t>& fixed, int rings)
{
    const float tolerance = 1e-4f;
    std::size_t left = 0;
    for (int ring = 1; ring <= rings; ++ring) {
        const flatMesh s = gather(m);
        std::vector<std::uint8_t> flat(s.tris.size(), 0);
        for (std::size_t t = 0; t < s.tris.size(); ++t) {
            bool on = true;
            for (unsigned v : s.tris[t])
                on = on && std::fabs(s.points[v][1] - height) <= tolerance;
            flat[t] = on;
        }
        std::vector<std::uint8_t> inPatch(s.tris.size(), 0);
        std::vector<unsigned> grown;
        // Crossing faces that do not lie in the plane are passed over, so walls and other slopes
        // are not retriangulated.
        for (unsigned t : MESH::EDITING::MODIFIER::crossingTriangles(s.points, s.tris))
            if (flat[t])
                inPatch[t] = 1, grown.push_back(t);
        left = grown.size();
        if (grown.empty())
            break;
        // `ring` rings of the plane's faces round the crossing ones.
        for (int r = 0; r < ring; ++r) {
            // The size is fixed before the pass, so faces added during it wait for the next one
            // and each pass adds a single ring. Neighbours are found through shared vertices, not
            // just shared edges.
            const std::size_t had = grown.size();
            for (std::size_t i = 0; i < had; ++i)
                for (unsigned v : s.tris[grown[i]])
                    for (std::uint32_t j = s.first[v]; j < s.first[v + 1]; ++j) {
                        const unsigned u = s.around[j];
                        if (flat[u] && !inPatch[u])
                            inPatch[u] = 1, grown.push_back(u);
                    }
        }
        // Patches: the grown faces joined across their edges.
        std::unordered_map<std::uint64_t, unsigned> byEdge;
        for (unsigned t : grown)
            for (int k = 0; k < 3; ++k)
                byEdge.emplace(edgeKey(s.tris[t][k], s.tris[t][(k + 1) % 3]), t);
        std::vector<std::uint8_t> taken(s.tris.size(), 0);
        std::vector<patchReplacement> replacements;
        std::vector<unsigned> removed;
        for (unsigned seed : grown) {
            if (taken[seed])
                continue;
            std::vector<unsigned> patch{seed};
            taken[seed] = 1;
            for (std::size_t i = 0; i < patch.size(); ++i)
                for (int k = 0; k < 3; ++k) {
                    // A neighbour with the same orientation runs along the shared edge the other
                    // way, hence the reversed key.
                    const auto it =
                        byEdge.find(edgeKey(s.tris[patch[i]][(k + 1) % 3], s.tris[patch[i]][k]));
                    if (it != byEdge.end() && !taken[it->second])
                        taken[it->second] = 1, patch.push_back(it->second);
                }
            patchReplacement r;
            if (triangulatePatch(s, patch, inPatch, fixed, r)) {
                replacements.push_back(std::move(r));
                removed.insert(removed.end(), patch.begin(), patch.end());
            }
        }
        // Nothing has been changed in this round, so the next one tries the same tangles with one
        // more ring.
        if (replacements.empty())
            continue;
        // The old faces go first, so they no longer refer to the inner vertices deleted below. The
        // new faces use snapshot indices, which relies on vertex numbers not shifting when
        // something is deleted.
        for (unsigned t : removed)
            m.deleteFace(s.faceOf[t]);
        for (const auto& r : replacements) {
            for (unsigned v : r.used)
                m.vPos(v).y = height;
            for (unsigned v : r.dropped)
                m.deleteVertex(v);
            for (const auto& c : r.tris)
                m.addTriFace(c[0], c[1], c[2]);
        }
    }
    // The count was taken before the last round's replacements, so it is made again on the edited
    // mesh.
    if (left > 0) {
        // What the last round left.
        const flatMesh s = gather(m);
        left = 0;
        for (unsigned t : MESH::EDITING::MODIFIER::crossingTriangles(s.points, s.tris)) {
            bool on = true;
            for (unsigned v : s.tris[t])
                on = on && std::fabs(s.points[v][1] - height) <= tolerance;
            left += on;
        }
    }
    return left;
}

} // namespace NUX::ORTHOENGINE
