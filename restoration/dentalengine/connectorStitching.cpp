/*
 * Turns crowns and connector tubes into stitched bridge meshes, one for each chain of connectors
 * that share crowns. exec calls stitchActive on the connectors still in play and repeats the run
 * without those that failed. stitchActive makes two passes: prepareConnectorEnds cuts an opening
 * into copies of both crowns and refines the tube, then stitchConnector joins crowns and tube in
 * one mesh. Vertex numbers tie the passes together: loops found in the first are looked up in the
 * second, so meshes may be joined only with a known offset.
 */
#include "restoration/dentalengine/connectorStitching.h"

#include "restoration/dentalengine/connectorCreation.h"

#include "cadengine/orientationFunctors.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/selfIntersections.h"
#include "engine_types/mesh/algo/smoothing.h"
#include "framework_types/cad/borderStitchingFunctor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <map>
#include <queue>

namespace NUX::DENTALENGINE {

using MESH::editMesh;
using MESH::EDITING::editMeshNode;

namespace {

// Appends every vertex of `part` (so its indices shift by the old vertex
// count) and its live faces.
void appendKeepingIndices(editMesh& target, const editMesh& part)
{
    const ulong32 base = target.vn();
    for (ulong32 v = 0; v < part.vn(); ++v) target.addVertex(part.vPos(v));
    for (ulong32 f = 0; f < part.fn(); ++f) {
        // Deleted faces are dropped, but vertices left without a face are still copied: the
        // opening loops address vertices by number, and skipping one would shift all that follow.
        if (part.isFaceDeleted(f)) continue;
        std::vector<ulong32> corners(part.F2VNUM(f));
        for (ulong32 k = 0; k < corners.size(); ++k) corners[k] = part.F2V(f, k) + base;
        target.addPolyFace(corners);
    }
}

// Clears just the selection bit of each vertex and face, so their other flag bits survive.
void deselectAll(editMesh& m)
{
    for (auto& b : m.vertFlags()) b = std::uint8_t(b & ~editMesh::vert::VERT_SELECTED);
    for (auto& b : m.faceFlags()) b = std::uint8_t(b & ~editMesh::face::FACE_SELECTED);
    m.deselectAllEdges();
}

// Shortest edge path from a to b over live edges (a..b inclusive); empty when
// b cannot be reached.
std::vector<std::uint32_t> shortestPath(const editMesh& m, ulong32 a, ulong32 b)
{
    // Dijkstra's search with edge length as the cost; prev records the vertex each one was best
    // reached from.
    std::vector<float> dist(m.vn(), std::numeric_limits<float>::max());
    std::vector<ulong32> prev(m.vn(), editMesh::invalid);
    using item = std::pair<float, ulong32>;
    std::priority_queue<item, std::vector<item>, std::greater<>> open;
    dist[a] = 0;
    open.push({0.0f, a});
    while (!open.empty()) {
        const auto [d, v] = open.top();
        open.pop();
        // The queue has no way to lower an entry, so a vertex is pushed again whenever a shorter
        // way is found. An entry longer than the recorded distance is outdated and is skipped.
        if (d > dist[v]) continue;
        // The queue yields vertices by rising distance, so b's path is final once b is taken out.
        if (v == b) break;
        for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
            const ulong32 e = m.V2E(v, i);
            // Edges that have lost all their faces no longer lie on the surface; a path over them
            // would cross an opening.
            if (m.isEdgeDeleted(e) || m.E2FNUM(e) == 0) continue;
            const ulong32 w = m.getOppositeVertexFromEdge(v, e);
            const float nd = d + (m.vPos(w) - m.vPos(v)).length();
            if (nd < dist[w]) {
                dist[w] = nd;
                prev[w] = v;
                open.push({nd, w});
            }
        }
    }
    std::vector<std::uint32_t> path;
    // prev[b] is also unset when a equals b, but that case is a valid path of the single vertex a.
    if (a != b && prev[b] == editMesh::invalid) return path;
    for (ulong32 v = b; v != a; v = prev[v]) path.push_back(v);
    path.push_back(a);
    std::reverse(path.begin(), path.end());
    return path;
}

// The closed chain of the anchor-to-anchor paths as one simple loop (the
// first vertex repeated at its end). An anchor that stands out of the line
// of its neighbours is reached and left over the same edges, so the chain
// runs out to it and back; where a vertex comes twice the shorter of the two
// loops it closes is dropped, so no edge is passed twice and the opening's
// border is the loop itself. Fewer than three vertices: empty.
std::vector<std::uint32_t> simpleLoop(const std::vector<std::vector<std::uint32_t>>& paths)
{
    // The last vertex of a path is the first of the next one, so it is left out here to avoid a
    // double entry at each anchor.
    std::vector<std::uint32_t> c;
    for (const auto& p : paths)
        for (std::size_t i = 0; i + 1 < p.size(); ++i) c.push_back(p[i]);
    // The scan starts over after each cut because the stored positions no longer fit; every cut
    // shortens c, so it ends. Example: in 1 2 3 2 4 5 vertex 2 comes at positions 1 and 3, the
    // loop between them has 2 of 6 vertices, and dropping it leaves 1 2 4 5.
    for (bool cut = true; cut;) {
        cut = false;
        std::map<std::uint32_t, std::size_t> seen;
        for (std::size_t j = 0; j < c.size() && !cut; ++j) {
            const auto [it, fresh] = seen.emplace(c[j], j);
            if (fresh) continue;
            const std::size_t i = it->second;
            if (2 * (j - i) <= c.size())
                c.erase(c.begin() + std::ptrdiff_t(i), c.begin() + std::ptrdiff_t(j));
            else
                c = std::vector<std::uint32_t>(c.begin() + std::ptrdiff_t(i), c.begin() + std::ptrdiff_t(j));
            cut = true;
        }
    }
    if (c.size() < 3) return {};
    c.push_back(c.front());
    return c;
}

// A path over the crown's border would cut the crown apart: the largest
// border loop gets a strip of new vertices and its old vertices are relaxed
// toward their neighbours, so the path runs inside the surface.
void widenBorderUnderPaths(editMeshNode& crown, const std::vector<std::vector<std::uint32_t>>& paths)
{
    std::vector<std::vector<ulong32>> loops;
    if (MESH::ALGO::HOLEFILLING::trivialHoleFilling(crown, loops) != MESH::ALGO::HOLEFILLING::HOLE_FILLING_OK) return;
    editMesh& m = *crown.getEditMesh();
    std::vector<std::uint8_t> onBorder(m.vn(), 0);
    for (const auto& l : loops)
        for (ulong32 v : l) onBorder[v] = 1;
    bool near = false;
    for (const auto& p : paths)
        for (std::uint32_t v : p)
            if (v < onBorder.size() && onBorder[v]) {
                std::printf("connectorStitching warning connector passing near to boundary \n");
                near = true;
            }
    if (!near) return;
    const auto largest = std::max_element(loops.begin(), loops.end(),
                                          [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const std::vector<ulong32>& G = *largest;
    const ulong32 n = ulong32(G.size());
    if (n < 3) return;
    // The new vertices start at the positions of the border vertices, so the strip has no width
    // yet. It gains its width below, when the old border vertices move and the new ones keep the
    // former border line.
    std::vector<ulong32> added(n);
    for (ulong32 k = 0; k < n; ++k) added[k] = m.addVertex(m.vPos(G[k]));
    for (ulong32 k = 0; k < n; ++k) {
        // The index wraps so that the strip closes: with n = 4 the last piece joins border
        // vertices 3 and 0.
        const ulong32 k1 = (k + 1) % n;
        m.addTriFace(G[k], G[k1], added[k1]);
        m.addTriFace(G[k], added[k1], added[k]);
    }
    // The averaging below walks the edges of each vertex, which must already include those of the
    // strip.
    m.computeEVEF();
    // The targets are all computed before any vertex moves; moving them one by one would let each
    // average depend on neighbours already shifted.
    std::vector<point3f> moved(n);
    for (ulong32 k = 0; k < n; ++k) {
        const ulong32 v = G[k];
        point3f sum(0, 0, 0);
        ulong32 count = 0;
        for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
            const ulong32 e = m.V2E(v, i);
            if (m.isEdgeDeleted(e) || m.E2FNUM(e) == 0) continue;
            sum = sum + m.vPos(m.getOppositeVertexFromEdge(v, e));
            ++count;
        }
        // A vertex without a live edge has no neighbours to average and stays where it is.
        moved[k] = count ? sum * (1.0f / float(count)) : m.vPos(v);
    }
    for (ulong32 k = 0; k < n; ++k) m.vPos(G[k]) = moved[k];
    m.invalidateAllRenderFlags();
}

} // namespace

editMeshNode* connectorStitching::newNode()
{
    // The pool owns the node; the pointer is good until clearNodes deletes it.
    nodePool.push_back(new editMeshNode());
    return nodePool.back();
}

void connectorStitching::clearNodes()
{
    for (editMeshNode* n : nodePool) delete n;
    nodePool.clear();
}

// Deletes the faces that facesInsideLoop reports for the seed face, then replaces loop with the
// border loop that holds all of its vertices, in the order the border is traced. When no border
// loop holds them all, loop stays as facesInsideLoop left it.
void connectorStitching::openCrownAtContact(editMeshNode& crownCopy,
                                            const std::vector<std::vector<std::uint32_t>>& paths,
                                            std::uint32_t seedFace, std::vector<std::uint32_t>& loop)
{
    std::vector<std::uint32_t> faces;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edgePairs;
    facesInsideLoop(crownCopy, paths, seedFace, loop, faces, edgePairs);
    editMesh& m = *crownCopy.getEditMesh();
    deselectAll(m);
    for (std::uint32_t f : faces) m.deleteFace(f);
    // The border search needs the edge and face links as they are after the deletion.
    m.computeEVEF();

    // The search runs on a copy, so whatever hole filling does to its mesh stays out of the crown
    // that is to remain open.
    editMeshNode probe(crownCopy);
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(probe, loops);
    for (const auto& l : loops) {
        // The test for empty is needed because all_of is true for an empty range, and an empty
        // loop would then take the first border found.
        const bool containsAll = !loop.empty() && std::all_of(loop.begin(), loop.end(), [&](std::uint32_t v) {
            return std::find(l.begin(), l.end(), v) != l.end();
        });
        if (containsAll) {
            loop.assign(l.begin(), l.end());
            return;
        }
    }
}

// Copies both crowns, refines the tube, finds the outline loop on each crown and opens both. The
// result is all or nothing: data is emptied first and filled at the very end, so after an early
// return its loops are empty and stitchConnector refuses the connector.
void connectorStitching::prepareConnectorEnds(connectorCreationDescriptor& creation,
                                              const connectorGeometryDescriptor& geometry, editMeshNode& crownCopy0,
                                              editMeshNode& crownCopy1, editMeshNode& refinedTube,
                                              connectorStitchData& data)
{
    editMeshNode* copies[2] = {&crownCopy0, &crownCopy1};
    for (int e = 0; e < 2; ++e) {
        *copies[e] = *creation.crownMeshes[e];
        // The path search and the tests for live edges read these links.
        copies[e]->getEditMesh()->computeEVEF();
    }
    data = connectorStitchData{};
    // The middle of each contact face is remembered as a position, to find the seed face again
    // after the border of the crown may have been changed.
    point3f centroids[2];
    for (int e = 0; e < 2; ++e) {
        const editMesh& m = *copies[e]->getEditMesh();
        const ulong32 f = creation.contactFaces[e];
        // On a shared crown an earlier connector's opening may already have removed this face; the
        // connector then ends here with empty data.
        if (f >= m.fn() || m.isFaceDeleted(f)) return;
        point3f sum(0, 0, 0);
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k) sum = sum + m.vPos(m.F2V(f, k));
        centroids[e] = sum * (1.0f / float(m.F2VNUM(f)));
    }
    // The tube's sides refined three times; the caps keep their shape and
    // gain the rim midpoints, so the stitch gets a finer ring at each end.
    refinedTube = geometry.connectorMesh;
    {
        editMesh& t = *refinedTube.getEditMesh();
        t.computeEVEF();
        // Faces 0 and 1 are the caps. They stay unselected and are later deleted by these two
        // numbers in stitchConnector.
        for (ulong32 f = 0; f < t.fn(); ++f) t.selectFace(f, f > 1 && !t.isFaceDeleted(f));
        for (ulong32 v = 0; v < t.vn(); ++v) t.selectVert(v, false);
        for (int round = 0; round < 3; ++round) t.catmullClarkSubdivideSelected(true);
        for (ulong32 f = 0; f < t.fn(); ++f) t.selectFace(f, false);
        t.invalidateAllRenderFlags();
    }

    std::vector<std::vector<std::uint32_t>> paths[2];
    for (int e = 0; e < 2; ++e) {
        editMeshNode& crown = *copies[e];
        std::vector<std::uint32_t> anchors;
        for (const auto& cp : geometry.controlPolylines[e].controlPoints) {
            // The nearest corner of the nearest live face: vertices of
            // faces cut away earlier are no longer on the surface.
            float d = 0;
            point3f nearest;
            ulong32 face = 0;
            if (!crown.getClosestPoint(cp.position, std::numeric_limits<float>::max(), d, nearest, face)) continue;
            const editMesh& cm = *crown.getEditMesh();
            ulong32 v = cm.F2V(face, 0);
            for (ulong32 k = 1; k < cm.F2VNUM(face); ++k)
                if (cm.vPos(cm.F2V(face, k)).distanceSquared(cp.position) < cm.vPos(v).distanceSquared(cp.position))
                    v = cm.F2V(face, k);
            // Neighbouring control points can land on the same corner, which adds nothing to the
            // outline. Corners 7 7 9 4 7 become 7 9 4: the second 7 is skipped here, and the last
            // is removed below because the outline is closed.
            if (anchors.empty() || anchors.back() != v) anchors.push_back(v);
        }
        while (anchors.size() > 1 && anchors.front() == anchors.back()) anchors.pop_back();
        // Fewer than three distinct corners enclose no area to open.
        if (anchors.size() < 3) return;
        const editMesh& m = *crown.getEditMesh();
        std::vector<std::vector<std::uint32_t>> chain;
        for (std::size_t k = 0; k < anchors.size(); ++k) {
            // The modulo brings the last anchor back to the first, which closes the outline.
            auto p = shortestPath(m, anchors[k], anchors[(k + 1) % anchors.size()]);
            if (p.empty()) return;
            chain.push_back(std::move(p));
        }
        std::vector<std::uint32_t> loop = simpleLoop(chain);
        if (loop.empty()) return;
        paths[e].push_back(std::move(loop));
        // Widening appends vertices after the existing ones, so the numbers in the loop just found
        // still hold.
        widenBorderUnderPaths(crown, paths[e]);
    }

    // Both outlines are known before either crown is cut, so an end without a usable outline
    // leaves neither copy with a new opening.
    connectorStitchData opened;
    for (int e = 0; e < 2; ++e) {
        editMeshNode& crown = *copies[e];
        float d = 0;
        point3f closest;
        ulong32 face = creation.contactFaces[e];
        // The face is looked up again within a distance of 1.0 of the remembered middle; when
        // nothing is that near, the given face number is kept as the seed.
        if (crown.getClosestPoint(centroids[e], 1.0f, d, closest, face)) creation.contactFaces[e] = face;
        openCrownAtContact(crown, paths[e], creation.contactFaces[e], opened.endLoops[e]);
    }
    opened.linkFaces[0] = geometry.linkFaces[0];
    opened.linkFaces[1] = geometry.linkFaces[1];
    data = std::move(opened);
}

// Builds the joined mesh in a local node and hands it over in the last step, so on false both out
// and offsets keep what they had.
bool connectorStitching::stitchConnector(std::uint32_t offsets[2], const editMeshNode& crown0,
                                         const editMeshNode& crown1, const editMeshNode& refinedTube,
                                         const connectorStitchData& data, editMeshNode& out)
{
    const editMesh& tube = *refinedTube.getEditMesh();
    // This is where connectors whose preparation stopped early are turned away. The tube needs its
    // two caps and at least one side face.
    if (data.endLoops[0].size() < 3 || data.endLoops[1].size() < 3 || tube.fn() < 3) return false;
    for (int e = 0; e < 2; ++e) {
        const editMesh& crown = *(e == 0 ? crown0 : crown1).getEditMesh();
        for (std::uint32_t v : data.endLoops[e])
            if (v >= crown.vn()) return false;
    }

    editMeshNode combined;
    editMesh& A = *combined.getEditMesh();
    appendKeepingIndices(A, *crown0.getEditMesh());
    // Vertices are laid out as crown 0, crown 1, tube. With 100 vertices in crown 0 and 80 in
    // crown 1, vertex 5 of crown 1 becomes 105 and the tube starts at 180.
    const std::uint32_t end1Offset = A.vn();
    appendKeepingIndices(A, *crown1.getEditMesh());

    // End 0 is cap face 1, end 1 cap face 0.
    editMeshNode C(refinedTube);
    editMesh& c = *C.getEditMesh();
    // The rims are read off the caps before these are deleted; deleting them turns the rims into
    // the open borders that the stitcher starts from.
    std::vector<std::uint32_t> capList[2];
    for (int e = 0; e < 2; ++e) {
        const ulong32 cap = e == 0 ? 1 : 0;
        for (ulong32 k = 0; k < c.F2VNUM(cap); ++k) capList[e].push_back(c.F2V(cap, k));
    }
    c.deleteFace(0);
    c.deleteFace(1);
    c.computeEVEF();

    std::vector<std::uint32_t> loops[2] = {data.endLoops[0], data.endLoops[1]};
    // The loop was numbered in crown 1 alone and now has to address the combined mesh.
    for (auto& v : loops[1]) v += end1Offset;

    const CADENGINE::borderStitchingFunctor stitcher(CADENGINE::borderStitchingFunctor::HOLE_FILLING_METHOD_POLYGON);
    std::vector<std::uint32_t> ring[2];
    for (int e = 0; e < 2; ++e) {
        std::vector<MATH::point3<float>> curve;
        for (std::uint32_t v : loops[e]) curve.push_back(A.vPos(v));
        // Each cap vertex lies on the crown near the opening; accept the
        // farthest of them with a margin.
        float tolerance = 0.25f;
        // Distances here are squared, so the factor 1.21 is a margin of ten percent in length. A
        // farthest rim vertex at 0.8 gives 0.64 and a tolerance of 0.7744, which is 0.88 squared.
        // The floor of 0.25 holds while that vertex is nearer than about 0.45.
        for (std::uint32_t v : capList[e]) {
            float best = std::numeric_limits<float>::max();
            for (const auto& p : curve) best = std::min(best, (c.vPos(v) - p).lengthSquared());
            tolerance = std::max(tolerance, best * 1.21f);
        }
        std::uint32_t capFace = 0;
        // The stitcher works on the tube alone and gets the opening as bare positions, so tube and
        // crown are not yet connected; ring receives the tube vertices that are welded below.
        const auto rc = stitcher(C, capList[e], curve, {}, ring[e], capFace, tolerance, 0, 1, 1, 1, 0xFFFFFFFFu, 0);
        if (rc != CADENGINE::borderStitchingFunctor::BORDER_STITCHING_OK) {
            std::printf("connectorStitching::stitchConnector end %d not stitched (%u)\n", e, unsigned(rc));
            return false;
        }
    }

    // u and j are the first vertex and the first face of the tube in the combined mesh; a face
    // numbered j or higher belongs to the tube.
    const ulong32 u = A.vn();
    const ulong32 j = A.fn();
    appendKeepingIndices(A, c);
    A.computeEVEF();
    // From here on a selected vertex means a weld vertex, which later seeds the seam smoothing.
    deselectAll(A);

    // Weld each new ring vertex onto the opening vertex at its position.
    std::vector<ulong32> map(A.vn());
    for (ulong32 v = 0; v < A.vn(); ++v) map[v] = v;
    for (int e = 0; e < 2; ++e) {
        for (std::uint32_t r : ring[e]) {
            // Ring numbers count within the tube, hence the shift by u.
            const point3f p = A.vPos(r + u);
            ulong32 best = editMesh::invalid;
            float bestD = std::numeric_limits<float>::max();
            for (std::uint32_t v : loops[e]) {
                const float d = (A.vPos(v) - p).lengthSquared();
                if (d < bestD) bestD = d, best = v;
            }
            map[r + u] = best;
            A.selectVert(best);
        }
    }
    for (ulong32 f = 0; f < A.fn(); ++f) {
        if (A.isFaceDeleted(f)) continue;
        // Pointing the corners at the crown's vertices is what joins the meshes. The replaced ring
        // vertices stay in the list without faces, so no number shifts.
        for (ulong32 k = 0; k < A.F2VNUM(f); ++k) A.F2V(f, k) = map[A.F2V(f, k)];
    }
    A.computeEVEF();

    // The tube's faces follow the crowns' orientation.
    auto runsForward = [&](ulong32 f, ulong32 a, ulong32 b) {
        const ulong32 n = A.F2VNUM(f);
        for (ulong32 k = 0; k < n; ++k)
            if (A.F2V(f, k) == a && A.F2V(f, (k + 1) % n) == b) return true;
        return false;
    };
    for (ulong32 e = 0; e < A.en(); ++e) {
        if (A.E2FNUM(e) != 2) continue;
        const ulong32 f0 = A.eF(e, 0), f1 = A.eF(e, 1);
        if (f0 < j && f1 < j) continue;
        const ulong32 a = A.E2V(e, 0), b = A.E2V(e, 1);
        // Two faces of the same orientation pass their common edge in opposite directions:
        // triangles 1 2 3 and 2 1 4 run it as 1 to 2 and as 2 to 1. Equal answers therefore mean
        // that they disagree.
        if (runsForward(f0, a, b) == runsForward(f1, a, b)) {
            const CADENGINE::reverseFaceOrderFunctor reverse;
            for (ulong32 f = j; f < A.fn(); ++f)
                if (!A.isFaceDeleted(f)) reverse(A, f);
            A.computeEVEF();
        }
        break;
    }
    // Seam smoothing: three rings around the welded loops, then three more.
    std::vector<std::uint8_t> seam(A.vn(), 0);
    for (ulong32 v = 0; v < A.vn(); ++v) seam[v] = A.isVertSelected(v) ? 1 : 0;
    const auto rings = MESH::ALGO::SMOOTHING::vertexRings(A);
    auto grow = [&](int times) {
        for (int t = 0; t < times; ++t) {
            // Growing into a copy keeps each round to exactly one ring; marks set in place would
            // be picked up again within the same round.
            std::vector<std::uint8_t> next = seam;
            for (ulong32 v = 0; v < A.vn(); ++v)
                if (seam[v])
                    for (ulong32 w : rings[v]) next[w] = 1;
            seam.swap(next);
        }
    };
    grow(3);
    MESH::ALGO::SMOOTHING::smoothMaskedVertices(A, seam, 20);
    // The band now reaches six rings from the weld. The same mask also selects the faces for the
    // crossing test below.
    grow(3);
    MESH::ALGO::SMOOTHING::smoothMaskedVertices(A, seam, 10);
    deselectAll(A);
    A.computeNormalizedFaceNormals();

    // A seam that is not sound is a failed stitch, not a bridge: an edge on
    // more than two faces, or a face of the tube or its seam crossing
    // another.
    std::size_t overfull = 0;
    for (ulong32 e = 0; e < A.en(); ++e)
        if (A.E2FNUM(e) > 2) ++overfull;
    if (overfull > 0) {
        std::printf("connectorStitching::stitchConnector: %zu edges on more than two faces\n", overfull);
        return false;
    }
    std::vector<ulong32> changed;
    for (ulong32 f = 0; f < A.fn(); ++f) {
        if (A.isFaceDeleted(f)) continue;
        // Crown faces away from the band have not moved, so they are not listed as changed.
        bool near = f >= j;
        for (ulong32 k = 0; k < A.F2VNUM(f) && !near; ++k) near = seam[A.F2V(f, k)] != 0;
        if (near) changed.push_back(f);
    }
    const auto crossing = MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(A, changed);
    if (!crossing.empty()) {
        std::printf("connectorStitching::stitchConnector: %zu faces cross at the seam\n", crossing.size());
        return false;
    }

    // The offsets tell where each crown's vertices begin in out. A later connector that shares one
    // of them adds the offset to its own loop.
    offsets[0] = 0;
    offsets[1] = end1Offset;
    out = combined;
    return true;
}

// results points into nodePool, so both are emptied together, and pointers taken from an earlier
// run are no longer valid afterwards.
void makeConnectorStitchingComputation::clearResults()
{
    for (editMeshNode* n : nodePool) delete n;
    nodePool.clear();
    results.clear();
}

// The records are kept by pointer: they must live until exec has run, and exec writes their
// contact faces.
void makeConnectorStitchingComputation::setInputs(const std::vector<connectorCreationDescriptor*>& creations,
                                                  const std::vector<connectorGeometryDescriptor*>& geometryList)
{
    creationRecords = creations;
    geometries = geometryList;
}

void makeConnectorStitchingComputation::exec()
{
    // The status is 2 while the run is unfinished, 1 when there is nothing to do and 0 at the end.
    // Connectors that failed do not change the 0; they are listed in unstitchedConnectors.
    status = 2;
    clearResults();
    resultIndices.clear();
    connectorGroups.clear();
    workGroups.clear();
    unstitchedConnectors.clear();
    const std::size_t n = std::min(creationRecords.size(), geometries.size());
    if (n == 0) {
        status = 1;
        return;
    }

    // A connector that cannot be stitched leaves an opening in the crowns it
    // shares with its neighbours, so the run is repeated without it: its
    // chain falls apart into bridges that are each closed. Every run starts
    // from the contact faces as given.
    std::vector<std::array<std::uint32_t, 2>> givenFaces(n);
    for (std::size_t i = 0; i < n; ++i)
        givenFaces[i] = {creationRecords[i]->contactFaces[0], creationRecords[i]->contactFaces[1]};
    // Holds the caller's numbers of the connectors still tried. rows, stitched and groupOf are
    // indexed by position in this list: after connector 1 of three fails, the list is 0 2 and
    // position 1 means connector 2.
    std::vector<std::size_t> active(n);
    for (std::size_t i = 0; i < n; ++i) active[i] = i;
    std::vector<editMeshNode*> stitched;
    std::vector<sharedEndRow> rows;
    // Each repeat removes at least one connector, and an empty list yields no failures, so the
    // loop ends.
    for (;;) {
        // Frees the meshes of the previous round, which were built with a connector that has since
        // been dropped.
        clearResults();
        for (std::size_t i = 0; i < n; ++i)
            for (int e = 0; e < 2; ++e) creationRecords[i]->contactFaces[e] = givenFaces[i][e];
        std::vector<std::size_t> failed;
        stitchActive(active, stitched, rows, failed);
        if (failed.empty()) break;
        for (std::size_t i : failed) unstitchedConnectors.push_back(std::uint32_t(i));
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](std::size_t i) {
                                        return std::find(failed.begin(), failed.end(), i) != failed.end();
                                    }),
                     active.end());
    }
    std::sort(unstitchedConnectors.begin(), unstitchedConnectors.end());

    // One result per chain: the mesh of its last connector. A connector that
    // could not be stitched belongs to no result; the connectors of one chain
    // share the index of the result that holds them.
    resultCount = 0;
    std::vector<std::uint32_t> groupOf(active.size(), noResult);
    for (std::size_t a = 0; a < active.size(); ++a) {
        // A connector whose end-1 crown is used by no other closes its chain. In a chain 0 1 2,
        // where each end 1 is the next one's end 0, this is connector 2, whose mesh has taken in
        // the other two.
        if (rows[a].end1Connector != -1) continue;
        editMesh& m = *stitched[a]->getEditMesh();
        m.midpointTriangulate(false, false);
        m.computeEVEF();
        deselectAll(m);
        m.invalidateAllRenderFlags();
        results.push_back(stitched[a]);
        resultIndices.push_back(std::uint32_t(resultCount));
        groupOf[a] = std::uint32_t(resultCount);
        ++resultCount;
    }
    // Walk each chain back from its result over the shared end-0 crowns.
    for (std::size_t a = 0; a < active.size(); ++a) {
        if (groupOf[a] == noResult || rows[a].end1Connector != -1) continue;
        std::int32_t k = rows[a].end0Connector;
        // Each step fills one free slot, so the walk ends even if the rows lead back to a
        // connector already visited.
        while (k >= 0 && groupOf[std::size_t(k)] == noResult) {
            groupOf[std::size_t(k)] = groupOf[a];
            k = rows[std::size_t(k)].end0Connector;
        }
    }
    // Translates positions back to the caller's numbers: active 0 2 with groups 0 1 gives 0,
    // noResult, 1.
    workGroups.assign(n, noResult);
    for (std::size_t a = 0; a < active.size(); ++a) workGroups[active[a]] = groupOf[a];
    connectorGroups = workGroups;
    status = 0;
}

void makeConnectorStitchingComputation::stitchActive(const std::vector<std::size_t>& active,
                                                     std::vector<editMeshNode*>& stitched,
                                                     std::vector<sharedEndRow>& rows, std::vector<std::size_t>& failed)
{
    const std::size_t n = active.size();
    auto poolNode = [&] {
        nodePool.push_back(new editMeshNode());
        return nodePool.back();
    };
    auto record = [&](std::size_t a) { return creationRecords[active[a]]; };

    // Which other connector shares each crown (indices into `active`).
    std::map<const editMeshNode*, std::vector<std::pair<int, int>>> users;
    for (std::size_t i = 0; i < n; ++i)
        for (int e = 0; e < 2; ++e) users[record(i)->crownMeshes[e]].push_back({int(i), e});
    rows.assign(n, sharedEndRow{});
    for (std::size_t i = 0; i < n; ++i) {
        for (int e = 0; e < 2; ++e) {
            std::int32_t k = -1, f = -1;
            // The first other user of the crown is taken as the neighbour; -1 remains when there
            // is none.
            for (const auto& [c, end] : users[record(i)->crownMeshes[e]])
                if (c != int(i)) {
                    k = c;
                    f = end;
                    break;
                }
            (e == 0 ? rows[i].end0Connector : rows[i].end1Connector) = k;
            (e == 0 ? rows[i].end0End : rows[i].end1End) = f;
        }
    }
    auto shared = [&](std::size_t i, int e, std::int32_t& k, std::int32_t& f) {
        k = e == 0 ? rows[i].end0Connector : rows[i].end1Connector;
        f = e == 0 ? rows[i].end0End : rows[i].end1End;
        // True just for a neighbour earlier in the list, because copies and stitched meshes exist
        // only for connectors already handled. k and f are set either way.
        return k >= 0 && std::size_t(k) < i;
    };

    connectorStitching stitching;
    std::vector<editMeshNode*> copies[2];
    std::vector<editMeshNode*> tubes;
    std::vector<connectorStitchData> data(n);
    for (std::size_t i = 0; i < n; ++i) {
        copies[0].push_back(poolNode());
        copies[1].push_back(poolNode());
        tubes.push_back(poolNode());
        // Work on a copy of the record so the caller's crowns stay its own;
        // only the contact faces go back.
        connectorCreationDescriptor work = *record(i);
        for (int e = 0; e < 2; ++e) {
            std::int32_t k, f;
            if (!shared(i, e, k, f)) continue;
            // Starting from the neighbour's copy, which already has its opening, lets the openings
            // of a shared crown add up in one mesh.
            work.crownMeshes[e] = copies[f][k];
        }
        // The data of a skipped connector stays empty, so the second pass reports it as failed.
        if (!work.crownMeshes[0] || !work.crownMeshes[1]) continue;
        stitching.prepareConnectorEnds(work, *geometries[active[i]], *copies[0][i], *copies[1][i], *tubes[i],
                                       data[i]);
        for (int e = 0; e < 2; ++e) record(i)->contactFaces[e] = work.contactFaces[e];
        // A shared crown carries every opening cut so far.
        for (int e = 0; e < 2; ++e) {
            std::int32_t k, f;
            // The neighbour is pointed at the newer copy too. Otherwise its stitched mesh would
            // lack this connector's opening, and there would be no border to join the next tube
            // to.
            if (shared(i, e, k, f)) copies[f][k] = copies[e][i];
        }
    }

    stitched.assign(n, nullptr);
    std::vector<std::array<std::uint32_t, 2>> offsets(n, {0u, 0u});
    for (std::size_t i = 0; i < n; ++i) {
        const editMeshNode* crowns[2] = {copies[0][i], copies[1][i]};
        // The loops are shifted below, so a copy is used and the prepared data keeps its own
        // numbering.
        connectorStitchData d = data[i];
        for (int e = 0; e < 2; ++e) {
            std::int32_t k, f;
            if (!shared(i, e, k, f) || !stitched[k]) continue;
            // The neighbour's stitched mesh takes the place of the single crown, which is how a
            // chain grows into one mesh. The loop must follow the crown to its place there: with
            // an offset of 100, vertex 5 becomes 105.
            crowns[e] = stitched[k];
            for (auto& v : d.endLoops[e]) v += offsets[k][f];
        }
        editMeshNode* out = poolNode();
        if (stitching.stitchConnector(offsets[i].data(), *crowns[0], *crowns[1], *tubes[i], d, *out))
            stitched[i] = out;
        else {
            std::printf("makeConnectorStitchingComputation: connector %zu could not be stitched\n", active[i]);
            // Failures are reported in the caller's numbers, since positions in active change
            // between rounds.
            failed.push_back(active[i]);
        }
    }
}

} // namespace NUX::DENTALENGINE
