/*
 * Thins out a mesh by dissolving interior vertices of valence 3, then evens it by recentring
 * interior vertices of valence 4. Removal works on a clone in passes: candidates are collected by
 * edge-list length, checked, and their three faces collapsed into one. Adjacency is patched by
 * hand at each removal, so the next candidate in the same pass reads current data. The clone
 * replaces the node only if something was removed; recentring then writes into the node itself.
 */
#include "cadengine/valenceCleanup.h"

#include "cadengine/adjacencyModifiers.h"

#include <memory>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::EDITING::editMeshNode;

namespace {

constexpr ulong32 none = editMesh::invalid;

ulong32 collectValence(editMeshNode& node, std::vector<ulong32>& out, ulong32 valence)
{
    const editMesh& m = *node.getEditMesh();
    out.clear();
    ulong32 count = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v) && m.V2ENUM(v) == valence) ++count;
    out.reserve(count);
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v) && m.V2ENUM(v) == valence) out.push_back(v);
    return count;
}

std::vector<std::uint8_t> borderVertices(const editMesh& m)
{
    std::vector<std::uint8_t> border(m.vn(), 0);
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        for (ulong32 i = 0; i < m.V2ENUM(v) && !border[v]; ++i) border[v] = m.isEdgeBorder(m.V2E(v, i)) ? 1 : 0;
    }
    return border;
}

// The corner of face f where its side joining a and b starts; none if absent.
ulong32 cornerOfSide(const editMesh& m, ulong32 f, ulong32 a, ulong32 b)
{
    const ulong32 n = m.F2VNUM(f);
    for (ulong32 i = 0; i < n; ++i) {
        const ulong32 p = m.F2V(f, i), q = m.F2V(f, (i + 1) % n);
        if ((p == a && q == b) || (p == b && q == a)) return i;
    }
    return none;
}

// On the edge joining a and b, the record naming oldFace now names newFace at
// the corner where that side starts in newFace.
void moveRecord(editMesh& m, ulong32 a, ulong32 b, ulong32 oldFace, ulong32 newFace)
{
    // Needs newFace's corners already rewritten, because the side a-b is looked up among them; if
    // it is absent nothing changes.
    const ulong32 e = MESH::findSharedEdgeFromVertices(m, a, b);
    const ulong32 corner = cornerOfSide(m, newFace, a, b);
    if (e == none || corner == none) return;
    std::vector<editMesh::edgeFaceRecord> ef;
    m.swapEF(ef);
    const ulong32 start = m.E(e).faceStart();
    for (ulong32 i = 0; i < m.E(e).faceCount(); ++i) {
        ulong32& w = ef[start + i].word;
        // The low 26 bits hold the face and the bits above them the corner: corner 2 of face 5 is
        // stored as 2 * 67108864 + 5 = 134217733.
        if ((w & 0x3FFFFFFu) == oldFace) w = (corner << 26) | (newFace & 0x3FFFFFFu);
    }
    m.swapEF(ef);
}

bool liveVertex(const editMesh& m, ulong32 v) { return v < m.vn() && !m.isVertDeleted(v); }

} // namespace

ulong32 collectValence3Vertices(editMeshNode& node, std::vector<ulong32>& out) { return collectValence(node, out, 3); }

ulong32 collectValence4Vertices(editMeshNode& node, std::vector<ulong32>& out) { return collectValence(node, out, 4); }

void computeOneRingCentroid(editMeshNode& node, ulong32 vertex, MESH::point3f& out)
{
    const editMesh& m = *node.getEditMesh();
    const ulong32 n = m.V2ENUM(vertex);
    if (n == 0) return;
    MESH::point3f sum(0, 0, 0);
    for (ulong32 i = 0; i < n; ++i) sum += m.vPos(m.getOppositeVertexFromEdge(vertex, m.V2E(vertex, i)));
    out = sum / float(n);
}

ulong32 thirdCornerOfFace(const editMesh& mesh, ulong32 face, ulong32 a, ulong32 b)
{
    if (face >= mesh.fn()) return none;
    for (ulong32 i = 0; i < mesh.F2VNUM(face); ++i) {
        const ulong32 c = mesh.F2V(face, i);
        if (c != a && c != b) return c;
    }
    return none;
}

bool removeValence3Vertex(editMeshNode& node, ulong32 v)
{
    editMesh& m = *node.getEditMesh();
    if (m.getNeedUpdateEVEF() || !liveVertex(m, v) || m.V2ENUM(v) != 3) return false;
    const ulong32 e0 = m.V2E(v, 0), e1 = m.V2E(v, 1), e2 = m.V2E(v, 2);
    // Requiring two faces per edge rules out border edges and edges shared by three or more faces.
    for (const ulong32 e : {e0, e1, e2})
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) != 2) return false;
    // f0 and f1 share the edge v-a, and f is the face between e1 and e2. With outer corners a, g
    // and h, the faces v-a-g, v-a-h and v-g-h become the single face a-g-h.
    const ulong32 f0 = m.eF(e0, 0), f1 = m.eF(e0, 1);
    const ulong32 a = m.getOppositeVertexFromEdge(v, e0);
    ulong32 f = none;
    for (ulong32 i = 0; i < 2 && f == none; ++i) {
        const ulong32 g = m.eF(e1, i);
        if (g != f0 && g != f1) f = g;
    }
    if (f == none) return false;
    // Check every corner before changing anything: three live triangles, two
    // distinct outer corners that are valid vertices.
    for (const ulong32 face : {f0, f1, f})
        if (face >= m.fn() || m.isFaceDeleted(face) || m.F2VNUM(face) != 3) return false;
    const ulong32 g = thirdCornerOfFace(m, f0, v, a), h = thirdCornerOfFace(m, f1, v, a);
    if (!liveVertex(m, g) || !liveVertex(m, h) || g == h || g == a || h == a) return false;
    const ulong32 mV = m.getOppositeVertexFromEdge(v, e1), o = m.getOppositeVertexFromEdge(v, e2);
    if (!((mV == g && o == h) || (mV == h && o == g))) return false;
    ulong32 corner = none;
    for (ulong32 i = 0; i < 3; ++i)
        if (m.F2V(f, i) == v) corner = i;
    if (corner == none) return false;

    // Must come before moveRecord, which searches f for the sides g-a and h-a. The side g-h keeps
    // its corner number in f, so its record stays valid.
    m.F2V(f, corner) = a;
    moveRecord(m, g, a, f0, f);
    moveRecord(m, h, a, f1, f);
    m.faceFlags()[f0] |= editMesh::face::FACE_DELETED;
    m.faceFlags()[f1] |= editMesh::face::FACE_DELETED;
    for (const ulong32 e : {e0, e1, e2}) m.edgeFlags()[e] |= editMesh::edge::EDGE_DELETED;
    MESH::removeEdgeFromVEFunctor removeEdge;
    // Each outer vertex loses one edge, so a neighbour of valence 4 drops to 3 and can be listed
    // in the next pass.
    removeEdge(m, a, e0);
    removeEdge(m, mV, e1);
    removeEdge(m, o, e2);
    m.V(v).edgeSlot = 0;
    return true;
}

void removeValence3Vertices(editMeshNode& node, const std::vector<std::uint8_t>& mask)
{
    std::unique_ptr<editMeshNode> work(node.clone());
    editMesh& wm = *work->getEditMesh();
    wm.computeEdges(false);
    wm.computeVE(true);
    // Doubles as the exclusion list: vertices with a zero mask byte or past the mask's end start
    // out as tried.
    std::vector<int> tried(wm.vn(), 0);
    for (ulong32 i = 0; i < mask.size() && i < wm.vn(); ++i)
        if (mask[i] == 0) tried[i] = 1;
    for (ulong32 i = ulong32(mask.size()); i < wm.vn(); ++i) tried[i] = 1;

    bool removedAny = false;
    std::vector<ulong32> listed;
    for (bool removed = true; removed;) {
        removed = false;
        collectValence3Vertices(*work, listed);
        const std::vector<std::uint8_t> border = borderVertices(wm);
        for (const ulong32 v : listed) {
            // The list dates from the start of the pass, so the valence is checked again on
            // removal: a listed vertex whose neighbour was just removed has valence 2 and is
            // refused.
            if (!tried[v] && !border[v] && removeValence3Vertex(*work, v)) removed = true;
            // Set even for refused and border vertices. A pass repeats only after a removal, which
            // uses up an untried vertex, so the loop ends.
            tried[v] = 1;
        }
        if (removed) {
            removedAny = true;
            wm.compactEdges();
        }
    }
    if (removedAny) node = *work;

    editMesh& m = *node.getEditMesh();
    m.computeVE(true);
    const std::vector<std::uint8_t> border = borderVertices(m);
    // The mask plays no part from here on; unmasked vertices of valence 4 move too.
    collectValence4Vertices(node, listed);
    // Positions change in place, so a vertex averages the new positions of neighbours handled
    // before it.
    for (const ulong32 v : listed)
        if (!border[v]) computeOneRingCentroid(node, v, m.vPos(v));
}

} // namespace NUX::CADENGINE
