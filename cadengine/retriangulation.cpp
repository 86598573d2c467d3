/*
 * Splits edges and cuts the polygons this leaves back into triangles. splitEdgesAndRetriangulate
 * drives the work: it splits, counts live faces by corner number, runs the cutters for four, six
 * and five corners and then rebuilds the edge tables. Each cutter skips faces that are deleted or
 * have another corner count, copies the corners, adds triangles and flags the polygon. Flagging
 * leaves face indices unchanged, so lists gathered earlier stay usable. Quads go first because
 * only their cutter looks at neighbouring faces.
 */
#include "cadengine/retriangulation.h"

#include <array>

namespace NUX::CADENGINE {

using MESH::editMesh;

namespace {

// The range test runs before the flag lookup, so an index past the end is reported as not live and
// never looked up.
bool faceLive(const editMesh& m, ulong32 f) { return f < m.fn() && !m.isFaceDeleted(f); }
bool edgeLive(const editMesh& m, ulong32 e) { return e < m.en() && !m.isEdgeDeleted(e); }

void markReplaced(editMesh& m, ulong32 f) { m.faceFlags()[f] |= editMesh::face::FACE_DELETED; }

// Returns a separate list in increasing index order, so the cutters can add faces while walking it
// without meeting their own triangles.
std::vector<ulong32> facesWithCorners(const editMesh& m, ulong32 n)
{
    std::vector<ulong32> out;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) == n) out.push_back(f);
    return out;
}

} // namespace

ulong32 otherFaceAcrossEdge(editMesh& mesh, ulong32 edge, ulong32 face)
{
    if (!edgeLive(mesh, edge)) return editMesh::invalid;
    for (ulong32 i = 0; i < mesh.E2FNUM(edge); ++i) {
        // The mask keeps the low 26 bits of the entry; these are what is compared with face and
        // returned as the face index.
        const ulong32 g = mesh.E2F(edge, i) & 0x3FFFFFFu;
        if (g != face) return g;
    }
    return editMesh::invalid;
}

bool findEdgePairSharingVertInFace(const editMesh& mesh, ulong32 p, ulong32 f, ulong32& e1, ulong32& e2)
{
    if (mesh.getNeedUpdateEVEF() || !faceLive(mesh, f)) return false;
    const ulong32 n = mesh.F2VNUM(f);
    for (ulong32 i = 0; i < n; ++i) {
        if (mesh.F2V(f, i) != p) continue;
        // Adding n before subtracting 1 keeps the unsigned index from wrapping at corner 0: for a
        // triangle, (0 + 3 - 1) % 3 gives 2, the edge that closes the loop.
        e1 = mesh.F2E(f, (i + n - 1) % n);
        e2 = mesh.F2E(f, i);
        return edgeLive(mesh, e1) && edgeLive(mesh, e2);
    }
    return false;
}

void triangulateQuadFaces(MESH::EDITING::editMeshNode& node, const std::vector<ulong32>& faces)
{
    if (faces.empty()) return;
    editMesh& m = *node.getEditMesh();
    m.facesReserve(m.fn() + 2 * ulong32(faces.size()));
    // Choose every diagonal before adding faces: the search reads the
    // adjacency, which the new faces make stale.
    std::vector<ulong32> diag(faces.size(), 0);
    for (std::size_t q = 0; q < faces.size(); ++q) {
        const ulong32 f = faces[q];
        if (!faceLive(m, f) || m.F2VNUM(f) != 4) continue;
        for (ulong32 j = 0; j < 4; ++j) {
            const ulong32 p = m.F2V(f, j);
            ulong32 e1 = 0, e2 = 0;
            if (!findEdgePairSharingVertInFace(m, p, f, e1, e2)) continue;
            if (m.isEdgeBorder(e1) || m.isEdgeBorder(e2)) continue;
            const ulong32 b1 = otherFaceAcrossEdge(m, e1, f), b2 = otherFaceAcrossEdge(m, e2, f);
            if (b1 != b2 || !faceLive(m, b1)) continue;
            ulong32 g1 = 0, g2 = 0;
            if (!findEdgePairSharingVertInFace(m, p, b1, g1, g2)) continue;
            // Both orders are accepted because a neighbour with opposite winding has the two edges
            // swapped. Example: quad (10, 11, 12, 13) beside triangle (11, 10, 12) folds at 11, so
            // j = 1 and the cut gives (11, 12, 13) and (11, 13, 10). Cutting from 10 to 12 would
            // create (10, 11, 12), a second face on the neighbour's corners.
            if ((g1 == e1 && g2 == e2) || (g1 == e2 && g2 == e1)) {
                diag[q] = j;
                break;
            }
        }
    }
    for (std::size_t q = 0; q < faces.size(); ++q) {
        const ulong32 f = faces[q];
        // Checked again here because a face listed twice is already flagged on its second turn and
        // must not be cut again.
        if (!faceLive(m, f) || m.F2VNUM(f) != 4) continue;
        std::array<ulong32, 4> c{};
        for (ulong32 i = 0; i < 4; ++i) c[i] = m.F2V(f, (diag[q] + i) % 4);
        m.addTriFace(c[0], c[1], c[2], false);
        m.addTriFace(c[0], c[2], c[3], false);
        markReplaced(m, f);
    }
    m.checkMeshState();
}

void triangulatePentagonFaces(MESH::EDITING::editMeshNode& node, const std::vector<ulong32>& faces,
                              ulong32 firstNewVertex)
{
    if (faces.empty()) return;
    editMesh& m = *node.getEditMesh();
    m.facesReserve(m.fn() + 3 * ulong32(faces.size()));
    for (const ulong32 f : faces) {
        if (!faceLive(m, f) || m.F2VNUM(f) != 5) continue;
        std::array<ulong32, 5> c{};
        for (ulong32 i = 0; i < 5; ++i) c[i] = m.F2V(f, i);
        ulong32 k = 0;
        for (ulong32 i = 0; i < 5; ++i) {
            // With firstNewVertex 100, pentagon (0, 100, 1, 101, 2) gives k = 1 and the triangles
            // (100, 1, 101), (100, 101, 2) and (100, 2, 0). A fan from corner 0 would start with
            // (0, 100, 1), which has no area when 100 lies on the edge from 0 to 1.
            if (c[i] >= firstNewVertex && c[(i + 2) % 5] >= firstNewVertex) {
                k = i;
                break;
            }
        }
        for (ulong32 t = 1; t <= 3; ++t) m.addTriFace(c[k], c[(k + t) % 5], c[(k + t + 1) % 5], false);
        markReplaced(m, f);
    }
    m.checkMeshState();
}

void triangulateHexagonFaces(MESH::EDITING::editMeshNode& node, const std::vector<ulong32>& faces)
{
    if (faces.empty()) return;
    editMesh& m = *node.getEditMesh();
    m.facesReserve(m.fn() + 4 * ulong32(faces.size()));
    for (const ulong32 f : faces) {
        if (!faceLive(m, f) || m.F2VNUM(f) != 6) continue;
        std::array<ulong32, 6> c{};
        for (ulong32 i = 0; i < 6; ++i) c[i] = m.F2V(f, i);
        // Relies on old and new corners alternating from an old corner 0. Hexagon (0, 100, 1, 101,
        // 2, 102) gives (0, 100, 102), (100, 1, 101), (101, 2, 102) and the middle (100, 101,
        // 102).
        m.addTriFace(c[0], c[1], c[5], false);
        m.addTriFace(c[1], c[2], c[3], false);
        m.addTriFace(c[3], c[4], c[5], false);
        m.addTriFace(c[1], c[3], c[5], false);
        markReplaced(m, f);
    }
    m.checkMeshState();
}

void splitEdgesAndRetriangulate(const std::vector<ulong32>& edges, const std::vector<MESH::point3f>& positions,
                                MESH::EDITING::editMeshNode& node, std::vector<ulong32>& newVertices)
{
    editMesh& m = *node.getEditMesh();
    // Taken before any split, so that an index comparison tells new vertices from old ones in the
    // pentagon step.
    const ulong32 firstNew = m.vn();
    newVertices.clear();
    newVertices.reserve(edges.size());
    m.vertexReserve(m.vn() + ulong32(edges.size()));
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // A missing position leaves the vertex at the edge midpoint rather
        // than reading past the list.
        MESH::point3f p;
        if (i < positions.size()) {
            p = positions[i];
        } else if (edges[i] < m.en()) {
            p = (m.vPos(m.E2V(edges[i], 0)) + m.vPos(m.E2V(edges[i], 1))) * 0.5f;
        }
        const ulong32 v = m.splitEdgeNoUpdate(edges[i], p);
        // An edge that yields no vertex adds no entry, so newVertices can be shorter than edges
        // and its positions then no longer match.
        if (v != editMesh::invalid) newVertices.push_back(v);
    }
    if (edges.empty()) return;
    // The quad step depends on current tables: while they are marked out of date,
    // findEdgePairSharingVertInFace fails and no folding corner is found.
    m.computeVE(true);

    std::array<ulong32, 256> histogram{};
    for (ulong32 f = 0; f < m.fn(); ++f) {
        const ulong32 n = m.F2VNUM(f);
        if (!m.isFaceDeleted(f) && n > 0 && n < 256) ++histogram[n];
    }
    bool ran = false;
    if (histogram[4] != 0) {
        triangulateQuadFaces(node, facesWithCorners(m, 4));
        ran = true;
    }
    // Hexagons and pentagons are cut from their corner lists alone, so edges left stale by the
    // quad step do no harm. The histogram also still holds, since cutting adds only triangles.
    if (histogram[6] != 0) {
        triangulateHexagonFaces(node, facesWithCorners(m, 6));
        ran = true;
    }
    if (histogram[5] != 0) {
        triangulatePentagonFaces(node, facesWithCorners(m, 5), firstNew);
        ran = true;
    }
    bool larger = false;
    // With each edge split once, a triangle reaches at most 3 + 3 = 6 corners. Larger faces
    // therefore started with four or more, such as a quad with three split edges.
    for (ulong32 n = 7; n < 256; ++n) larger = larger || histogram[n] != 0;
    if (larger) {
        // The cutters above may have added faces, so the tables are rebuilt before
        // midpointTriangulate as well as after it.
        m.computeEdges(false);
        m.computeVE(true);
        m.midpointTriangulate(false, false);
        m.computeEdges(false);
        m.computeVE(true);
    } else if (ran) {
        m.computeEdges(false);
        m.computeVE(true);
    }
}

} // namespace NUX::CADENGINE
