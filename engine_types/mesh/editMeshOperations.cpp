// Editing forms of editMesh used by the mesh-processing code: polygon-leaving
// edge splits, midpoint triangulation and the storage check.
#include "engine_types/mesh/editMesh.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace NUX::MESH {

// Topology edits that write directly into the mesh's corner, face and vertex arrays, and a check
// of those arrays. Edits append new vertices and corners, reuse the original face's slot for one
// of the resulting faces, and set needUpdateEVEF_, because edges and adjacency then describe the
// old mesh. The split leaves the rebuild to its caller, while the two subdivisions run it on
// request. The check goes from array sizes to faces to edges, and stops early when adjacency is
// stale.
ulong32 editMesh::splitEdgeNoUpdate(ulong32 e, const point3f& p)
{
    if (e >= en() || isEdgeDeleted(e)) return invalid;
    const ulong32 a = edges_[e].v[0], b = edges_[e].v[1];
    std::vector<ulong32> faces;
    // The low 26 bits of the word give the face index. The indices are gathered first, before the
    // mesh is changed.
    for (ulong32 i = 0; i < edges_[e].faceCount(); ++i) faces.push_back(ef_[edges_[e].faceStart() + i].word & 0x3FFFFFFu);
    const ulong32 nv = addVertex(p);
    for (ulong32 f : faces) {
        if (f >= fn() || isFaceDeleted(f)) continue;
        const face old = faces_[f];
        ulong32 at = invalid;
        // Neighbouring faces usually walk a shared edge in opposite directions, so both orders
        // match. Searching by vertices also still works after another edge of the same face was
        // split without a rebuild.
        for (ulong32 i = 0; i < old.count; ++i) {
            const ulong32 u = fv_[old.start + i].vertex, w = fv_[old.start + (i + 1) % old.count].vertex;
            if ((u == a && w == b) || (u == b && w == a)) {
                at = i;
                break;
            }
        }
        if (at == invalid) continue;
        // The grown polygon moves to the end of the corner list; its old slots stay unused.
        const ulong32 start = ulong32(fv_.size());
        // The new vertex goes in right after the edge's first corner: a triangle (a, b, c) split
        // on a-b becomes (a, nv, b, c).
        for (ulong32 i = 0; i < old.count; ++i) {
            fv_.push_back({invalid, fv_[old.start + i].vertex});
            if (i == at) fv_.push_back({invalid, nv});
        }
        faces_[f].start = start;
        faces_[f].count = old.count + 1;
    }
    needUpdateEVEF_ = true;
    return nv;
}

// Replaces each polygon of more than three corners by triangles around the mean of its corners: a
// quad adds one vertex and ends as four triangles.
void editMesh::midpointTriangulate(bool selectedOnly, bool updateAdjacency)
{
    // The count is fixed up front so that the triangles appended below are not visited.
    const ulong32 nf = fn();
    for (ulong32 f = 0; f < nf; ++f) {
        if (isFaceDeleted(f) || faces_[f].count <= 3) continue;
        if (selectedOnly && !isFaceSelected(f)) continue;
        // Taken by value along with the ring, since faces_ grows and the polygon's first three
        // corner slots are overwritten.
        const face poly = faces_[f];
        std::vector<ulong32> ring(poly.count);
        point3f c(0, 0, 0);
        for (ulong32 i = 0; i < poly.count; ++i) {
            ring[i] = fv_[poly.start + i].vertex;
            c += verts_[ring[i]].pos;
        }
        const ulong32 m = addVertex(c / float(poly.count));
        const std::uint8_t flags = faceFlags_[f];
        faces_[f].count = 3;
        fv_[poly.start + 0] = {invalid, ring[0]};
        fv_[poly.start + 1] = {invalid, ring[1]};
        fv_[poly.start + 2] = {invalid, m};
        // Starts at 1 because the triangle on ring[0] and ring[1] already sits in slot f. The last
        // step wraps round to ring[0].
        for (ulong32 i = 1; i < poly.count; ++i) {
            addTriFace(ring[i], ring[(i + 1) % poly.count], m);
            faces_.back().group = poly.group;
            faceFlags_.back() = flags;
            // The new face is the last one, at fn() - 1; it takes over the parent's per-face
            // channel values as well as its group and flags.
            for (auto& ch : faceChannels_)
                for (ulong32 k = 0; k < ch.components; ++k)
                    ch.values[std::size_t(fn() - 1) * ch.components + k] = ch.values[std::size_t(f) * ch.components + k];
        }
    }
    needUpdateEVEF_ = true;
    if (updateAdjacency) computeEVEF();
}

void editMesh::catmullClarkSubdivideSelected(bool updateAdjacency)
{
    // The edge index stored in each corner is used throughout, so adjacency must be current before
    // anything is read.
    if (needUpdateEVEF_) computeEVEF();
    const ulong32 nf = fn(), ne = en(), nv = vn();
    // A snapshot by old face index, since the face list and its flags grow during the subdivision.
    std::vector<char> selected(nf, 0);
    bool any = false;
    for (ulong32 f = 0; f < nf; ++f) {
        selected[f] = !isFaceDeleted(f) && isFaceSelected(f);
        any = any || selected[f];
    }
    if (!any) return;

    auto centroid = [&](ulong32 f) {
        point3f c(0, 0, 0);
        for (ulong32 i = 0; i < faces_[f].count; ++i) c += verts_[fv_[faces_[f].start + i].vertex].pos;
        return c / float(faces_[f].count);
    };
    std::vector<point3f> facePoint(nf);
    for (ulong32 f = 0; f < nf; ++f)
        if (selected[f]) facePoint[f] = centroid(f);

    // Edge points: smoothed inside the selection, midpoints on its rim.
    std::vector<ulong32> edgePoint(ne, invalid);
    std::vector<char> smoothEdge(ne, 0);
    for (ulong32 e = 0; e < ne; ++e) {
        if (isEdgeDeleted(e)) continue;
        ulong32 live = 0, sel = 0;
        for (ulong32 i = 0; i < E2FNUM(e); ++i) {
            const ulong32 f = eF(e, i);
            if (f >= nf || isFaceDeleted(f)) continue;
            ++live;
            sel += selected[f] ? 1 : 0;
        }
        if (sel == 0) continue;
        // These references point into verts_, and addVertex may move that array, so p must be
        // complete before the call below.
        const point3f& a = verts_[edges_[e].v[0]].pos;
        const point3f& b = verts_[edges_[e].v[1]].pos;
        point3f p = (a + b) * 0.5f;
        // Only an edge with exactly two live faces, both selected, is smoothed; it becomes the
        // mean of its two ends and two face points.
        if (live == 2 && sel == 2) {
            smoothEdge[e] = 1;
            point3f fsum(0, 0, 0);
            for (ulong32 i = 0; i < E2FNUM(e); ++i)
                if (selected[eF(e, i)]) fsum += facePoint[eF(e, i)];
            p = (a + b + fsum) * 0.25f;
        }
        edgePoint[e] = addVertex(p);
    }

    // Vertex points, computed from the old positions and applied after.
    std::vector<std::pair<ulong32, point3f>> moved;
    for (ulong32 v = 0; v < nv; ++v) {
        if (isVertDeleted(v) || V2ENUM(v) < 3) continue;
        bool interior = true;
        point3f edgeMid(0, 0, 0), faceAvg(0, 0, 0);
        ulong32 faceCount = 0;
        // A vertex moves only if all its live edges are smooth, so the rim of the selection keeps
        // its shape.
        for (ulong32 i = 0; i < V2ENUM(v) && interior; ++i) {
            const ulong32 e = V2E(v, i);
            if (isEdgeDeleted(e)) continue;
            if (!smoothEdge[e]) interior = false;
            edgeMid += (verts_[edges_[e].v[0]].pos + verts_[edges_[e].v[1]].pos) * 0.5f;
            // Each face around v is seen on two of its edges.
            for (ulong32 k = 0; k < E2FNUM(e); ++k) {
                // Counting each face twice does not matter, because the sum and faceCount double
                // together.
                faceAvg += facePoint[eF(e, k)];
                ++faceCount;
            }
        }
        if (!interior || faceCount == 0) continue;
        const float n = float(V2ENUM(v));
        const point3f F = faceAvg / float(faceCount), R = edgeMid / n;
        // Weights depend on the number of edges: with 4 the result is (F + 2R + P) / 4, with 3 the
        // old position P drops out.
        moved.emplace_back(v, (F + R * 2.0f + verts_[v].pos * (n - 3.0f)) / n);
    }

    // Rim faces gain the midpoints of their split edges.
    for (ulong32 f = 0; f < nf; ++f) {
        // An unselected neighbour must take in the new edge points, or the surface would open up
        // along the rim. A triangle with one split edge becomes a quad.
        if (selected[f] || isFaceDeleted(f)) continue;
        const face old = faces_[f];
        bool split = false;
        for (ulong32 i = 0; i < old.count && !split; ++i) split = edgePoint[fv_[old.start + i].edge] != invalid;
        if (!split) continue;
        const ulong32 start = ulong32(fv_.size());
        for (ulong32 i = 0; i < old.count; ++i) {
            const faceVertex corner = fv_[old.start + i];
            fv_.push_back({invalid, corner.vertex});
            if (edgePoint[corner.edge] != invalid) fv_.push_back({invalid, edgePoint[corner.edge]});
        }
        faces_[f].start = start;
        faces_[f].count = ulong32(fv_.size()) - start;
    }

    // Selected faces: one quad per corner (corner, next edge point, centre,
    // previous edge point), which keeps the face's orientation.
    for (ulong32 f = 0; f < nf; ++f) {
        if (!selected[f]) continue;
        const face poly = faces_[f];
        // A copy is needed because the first quad overwrites these corner slots and adding faces
        // can move fv_.
        std::vector<faceVertex> ring(fv_.begin() + poly.start, fv_.begin() + poly.start + poly.count);
        const ulong32 centre = addVertex(facePoint[f]);
        const std::uint8_t flags = faceFlags_[f];
        for (ulong32 i = 0; i < poly.count; ++i) {
            // A corner stores the edge leading to the next corner, so the edge before it is found
            // on the previous corner.
            const ulong32 prevEdge = ring[(i + poly.count - 1) % poly.count].edge;
            const ulong32 quad[4] = {ring[i].vertex, edgePoint[ring[i].edge], centre, edgePoint[prevEdge]};
            if (i == 0) {
                // A polygon of four or more corners has room for the first quad in its old slots;
                // a triangle has three, so its quad goes to the end of the list.
                const ulong32 start = poly.count >= 4 ? poly.start : ulong32(fv_.size());
                if (poly.count < 4) fv_.resize(fv_.size() + 4);
                for (ulong32 k = 0; k < 4; ++k) fv_[start + k] = {invalid, quad[k]};
                faces_[f].start = start;
                faces_[f].count = 4;
                continue;
            }
            addFace(quad, 4);
            faces_.back().group = poly.group;
            faceFlags_.back() = flags;
            for (auto& ch : faceChannels_)
                for (ulong32 k = 0; k < ch.components; ++k)
                    ch.values[std::size_t(fn() - 1) * ch.components + k] = ch.values[std::size_t(f) * ch.components + k];
        }
    }
    // Old vertices are written last, after every face, edge and vertex point was computed from the
    // unmoved positions.
    for (const auto& [v, p] : moved) verts_[v].pos = p;
    spatial_.touch();
    needUpdateEVEF_ = true;
    if (updateAdjacency) computeEVEF();
}

bool editMesh::checkMeshState() const
{
    // Prints the problem with its index and returns false, so the check ends at the first fault
    // found.
    auto fail = [](const char* what, ulong32 i) {
        std::printf("editMesh::checkMeshState: %s %u\n", what, unsigned(i));
        return false;
    };
    if (vertFlags_.size() != verts_.size()) return fail("vertex flags size", ulong32(vertFlags_.size()));
    if (faceFlags_.size() != faces_.size()) return fail("face flags size", ulong32(faceFlags_.size()));
    for (ulong32 f = 0; f < fn(); ++f) {
        // Also checked for deleted faces. The sum is widened to size_t so that it cannot wrap at
        // 32 bits where size_t is wider.
        if (std::size_t(faces_[f].start) + faces_[f].count > fv_.size()) return fail("face corners out of range", f);
        if (isFaceDeleted(f)) continue;
        if (faces_[f].count < 3) return fail("face with fewer than three corners", f);
        for (ulong32 i = 0; i < faces_[f].count; ++i) {
            const ulong32 v = F2V(f, i);
            if (v >= vn()) return fail("corner vertex out of range in face", f);
            if (isVertDeleted(v)) return fail("live face on deleted vertex, face", f);
        }
    }
    // Edge records may legitimately lag behind the faces here, so they are not held against them.
    if (needUpdateEVEF_) return true;
    for (ulong32 e = 0; e < en(); ++e) {
        if (isEdgeDeleted(e)) continue;
        const ulong32 a = edges_[e].v[0], b = edges_[e].v[1];
        if (a >= vn() || b >= vn()) return fail("edge end out of range, edge", e);
        if (std::size_t(edges_[e].faceStart()) + edges_[e].faceCount() > ef_.size()) return fail("edge-face slot, edge", e);
        for (ulong32 i = 0; i < edges_[e].faceCount(); ++i) {
            const ulong32 f = ef_[edges_[e].faceStart() + i].word & 0x3FFFFFFu;
            if (f >= fn()) return fail("edge-face index out of range, edge", e);
            bool found = false;
            // The edge must join two consecutive corners of the face, in either direction,
            // including the pair from last to first.
            for (ulong32 k = 0; k < faces_[f].count && !found; ++k) {
                const ulong32 u = F2V(f, k), w = F2V(f, (k + 1) % faces_[f].count);
                found = (u == a && w == b) || (u == b && w == a);
            }
            if (!found) return fail("edge not on its face, edge", e);
        }
    }
    return true;
}

} // namespace NUX::MESH
