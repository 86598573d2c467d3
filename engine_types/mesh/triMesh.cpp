/*
 * Keeps a triangle mesh in plain arrays, edits it and draws it. Simple edits work on the arrays
 * directly, while clean-ups, decimation, smoothing and file access go through an editMesh copy
 * made by toEditMesh. Erasing a face only flags it, so face indices hold until a rebuild such as
 * fromEditMesh or buildFrom leaves flagged faces out. Geometry edits end in changed(), which
 * raises the revision and drops the data derived from the old shape. Upload is lazy: render()
 * calls cache() when the buffers are stale, while face adjacency has to be requested again after a
 * change.
 */
#include "engine_types/mesh/triMesh.h"

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/meshFiles.h"
#include "engine_types/scene/renderingContext.h"
#include "platform/os/osPath.h"

#include <cstdio>
#include <algorithm>
#include <map>

namespace NUX::MESH::POSTPROCESSING {

// Must follow each edit that writes the arrays directly, or stale buffers, vertex box and
// adjacency stay in use. Normals and the reference box are left alone here; callers that outdate
// them handle them themselves.
void triMesh::changed()
{
    ++revision;
    cached_ = false;
    hasBoxVert_ = false;
    f2fStart.clear();
    f2fList.clear();
}

// Groups live faces by undirected edge, then flattens the neighbour lists into f2fList, with face
// f owning the range f2fStart[f] to f2fStart[f + 1]. Two triangles sharing one edge give f2fStart
// {0, 1, 2} and f2fList {1, 0}. Deleted faces get an empty range, and a neighbour across two
// shared edges is listed twice.
void triMesh::computeFaceFaceTopology()
{
    const ulong32 nf = fn();
    std::map<std::pair<ulong32, ulong32>, std::vector<ulong32>> edges;
    for (ulong32 f = 0; f < nf; ++f) {
        if (isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < 3; ++i) {
            const ulong32 a = fV(f, i), b = fV(f, (i + 1) % 3);
            // Sorting the two ends makes a-b and b-a the same key, so faces meet whichever way
            // they wind. An edge with equal ends is skipped because it joins nothing.
            if (a != b) edges[std::minmax(a, b)].push_back(f);
        }
    }
    std::vector<std::vector<ulong32>> around(nf);
    for (const auto& [e, faces] : edges)
        for (ulong32 f : faces)
            for (ulong32 g : faces)
                if (g != f) around[f].push_back(g);
    // One entry more than there are faces: the last closes the final range, and hasFF() recognises
    // valid adjacency by this size.
    f2fStart.assign(std::size_t(nf) + 1, 0);
    f2fList.clear();
    for (ulong32 f = 0; f < nf; ++f) {
        f2fList.insert(f2fList.end(), around[f].begin(), around[f].end());
        f2fStart[f + 1] = ulong32(f2fList.size());
    }
}

void triMesh::clearFaceFaceTopology()
{
    f2fStart.clear();
    f2fList.clear();
}

bool triMesh::clear()
{
    positions.clear();
    normals.clear();
    faceNormals.clear();
    colors.clear();
    indices.clear();
    referencePositions.clear();
    faceFlags.clear();
    vertFlags.clear();
    renderMask.clear();
    // changed() keeps the reference box, so emptying the mesh has to drop it explicitly.
    hasBoxRef_ = false;
    changed();
    return true;
}

void triMesh::addTriFace(ulong32 a, ulong32 b, ulong32 c)
{
    if (a >= vn() || b >= vn() || c >= vn()) return;
    indices.insert(indices.end(), {a, b, c});
    faceFlags.emplace_back();
    // The face normals no longer match the face count; they are dropped rather than left one
    // short.
    faceNormals.clear();
    changed();
}

void triMesh::addQuadFace(ulong32 a, ulong32 b, ulong32 c, ulong32 d)
{
    // Checked before splitting, so a bad corner rejects the whole quad instead of leaving one half
    // of it. The split runs along the diagonal a-c.
    if (std::max({a, b, c, d}) >= vn()) return;
    addTriFace(a, b, c);
    addTriFace(a, c, d);
}

ulong32 triMesh::addVertex(const point3f& p)
{
    positions.push_back(p);
    vertFlags.push_back(0);
    // Normals and colours grow only if the mesh already has them, which keeps their counts equal
    // to the vertex count so that hasVN() and hasVC() stay true.
    if (!normals.empty()) normals.emplace_back(0, 0, 0);
    if (!colors.empty()) colors.emplace_back();
    changed();
    return vn() - 1;
}

// Creates missing normals as zero vectors on first access, so a caller may write normals without
// allocating them. The resize can move the array and invalidate references obtained earlier.
point3f& triMesh::vNor(ulong32 v)
{
    if (normals.size() != positions.size()) normals.resize(positions.size(), point3f(0, 0, 0));
    return normals[v];
}

vertexColor& triMesh::vCol(ulong32 v)
{
    if (colors.size() != positions.size()) colors.resize(positions.size());
    // The returned reference may be written to, so the upload is marked stale in advance. A
    // reference kept past the next draw does not mark it again.
    cached_ = false;
    return colors[v];
}

point3f& triMesh::fNor(ulong32 f)
{
    if (faceNormals.size() != fn()) faceNormals.resize(fn(), point3f(0, 0, 0));
    return faceNormals[f];
}

// Without `force` it returns early when both normal sets are complete, even if positions have
// moved since; pass true after moving vertices.
void triMesh::computeVertexFaceNormalizedNormals(bool force)
{
    if (!force && hasVN() && hasFN()) return;
    faceNormals.assign(fn(), point3f(0, 0, 0));
    normals.assign(vn(), point3f(0, 0, 0));
    for (ulong32 f = 0; f < fn(); ++f) {
        if (isFaceDeleted(f)) continue;
        const point3f& a = positions[fV0(f)];
        // The cross product is twice as long as the triangle's area: legs of 2 and 2 give length
        // 4, legs of 1 and 1 give 1, so the larger triangle pulls its corners' normals four times
        // as hard. Only the face's own normal is normalised before storing.
        const point3f n = (positions[fV1(f)] - a).cross(positions[fV2(f)] - a);
        for (ulong32 i = 0; i < 3; ++i) normals[fV(f, i)] += n; // area weighted
        faceNormals[f] = n.normalized();
    }
    for (auto& n : normals) n.normalize();
    cached_ = false;
}

void triMesh::setVertexColor(const vertexColor& c)
{
    colors.assign(positions.size(), c);
    cached_ = false;
}

void triMesh::setVertexColorAlpha(std::uint8_t a)
{
    for (auto& c : colors) c.a = a;
    cached_ = false;
}

// Copies every vertex, deleted ones included and flagged, so vertex v has the same index in both
// meshes; smoothing relies on that. Deleted faces are left out, so face indices after them shift
// down.
void triMesh::toEditMesh(editMesh& out) const
{
    out.clear();
    out.vertexReserve(vn());
    for (ulong32 v = 0; v < vn(); ++v) {
        out.addVertex(positions[v]);
        if (hasVN()) out.vNor(v) = normals[v];
        if (hasVC()) out.vCol(v, 0) = colors[v];
        if (isVertexDeleted(v)) out.vertFlags()[v] |= editMesh::vert::VERT_DELETED;
        if (isVertexSelected(v)) out.selectVert(v);
    }
    out.setVertexColorsAreUpdatedFlag(hasVC());
    for (ulong32 f = 0; f < fn(); ++f) {
        if (isFaceDeleted(f)) continue;
        // The selection is set only if the face was really added; otherwise fn() - 1 would name
        // the face before it.
        if (out.addTriFace(fV0(f), fV1(f), fV2(f)) && isFaceSelected(f)) out.selectFace(out.fn() - 1);
    }
}

// Replaces this mesh by the editable one. The clear() at the start also discards face normals, the
// render mask, reference positions and the reference box, none of which is refilled here.
void triMesh::fromEditMesh(const editMesh& in)
{
    const bool withColours = in.hasVC();
    clear();
    positions.reserve(in.vn());
    for (ulong32 v = 0; v < in.vn(); ++v) {
        positions.push_back(in.vPos(v));
        vertFlags.push_back(std::uint16_t((in.isVertDeleted(v) ? VERT_DELETED : 0) |
                                          (in.isVertSelected(v) ? VERT_SELECTED : 0)));
    }
    if (in.hasVN())
        for (ulong32 v = 0; v < in.vn(); ++v) normals.push_back(in.vNor(v));
    if (withColours)
        for (ulong32 v = 0; v < in.vn(); ++v) colors.push_back(in.vCol(v, in.getVertexColorLayer()));
    for (ulong32 f = 0; f < in.fn(); ++f) {
        if (in.isFaceDeleted(f)) continue;
        // Splits a polygon into a fan around its first corner: five corners give (0,1,2), (0,2,3)
        // and (0,3,4). Written as k + 1 < count, the test cannot wrap below zero for a face with
        // no corners. Each triangle inherits the polygon's selection.
        for (ulong32 k = 1; k + 1 < in.F2VNUM(f); ++k) {
            indices.insert(indices.end(), {in.F2V(f, 0), in.F2V(f, k), in.F2V(f, k + 1)});
            faceFlags.emplace_back(char(in.isFaceSelected(f) ? FACE_SELECTED : 0));
        }
    }
    // The arrays were filled directly after clear(), so the derived data is invalidated once more
    // at the end.
    changed();
}

namespace {

// Runs `op` on an editable copy and takes the result back; `op` returns a count.
template <typename Op>
ulong32 throughEditMesh(triMesh& t, Op&& op)
{
    EDITING::editMeshNode node;
    t.toEditMesh(*node.getEditMesh());
    // The edge and adjacency data is built before `op` runs, since toEditMesh only adds vertices
    // and faces.
    node.getEditMesh()->computeEVEF();
    const ulong32 n = op(node);
    // A count of zero means nothing was altered, so the copy is thrown away and this mesh keeps
    // its indices, revision and render buffers.
    if (n) {
        node.getEditMesh()->compact();
        t.fromEditMesh(*node.getEditMesh());
    }
    return n;
}

} // namespace

// This and the other removals pass through the same helper and differ only in the call made on the
// copy. After a nonzero result, treat vertex and face indices held from before as invalid.
ulong32 triMesh::removeUnReferenceVertex()
{
    return throughEditMesh(*this, [](EDITING::editMeshNode& n) { return n.removeUnReferenceVertex(); });
}
ulong32 triMesh::removeDegenerateFace()
{
    return throughEditMesh(*this, [](EDITING::editMeshNode& n) { return n.removeDegenerateFace(); });
}
ulong32 triMesh::removeZeroAreaFace()
{
    return throughEditMesh(*this, [](EDITING::editMeshNode& n) { return n.removeZeroAreaFace(); });
}
ulong32 triMesh::removeDuplicateVertices()
{
    return throughEditMesh(*this, [](EDITING::editMeshNode& n) { return n.removeDuplicateVertices(); });
}

ulong32 triMesh::removeIsolatePieces(ulong32 minFaces)
{
    return throughEditMesh(*this, [&](EDITING::editMeshNode& n) { return n.removeIsolatePieces(minFaces); });
}
ulong32 triMesh::removeFaceOutOfRangeArea(float minArea, float maxArea)
{
    return throughEditMesh(*this,
                           [&](EDITING::editMeshNode& n) { return n.removeFaceOutOfRangeArea(minArea, maxArea); });
}
ulong32 triMesh::removeDuplicateFaces()
{
    return throughEditMesh(*this, [](EDITING::editMeshNode& n) { return n.removeDuplicateFaces(); });
}
ulong32 triMesh::removeNotManifoldFlagFaces()
{
    return throughEditMesh(*this, [](EDITING::editMeshNode& n) { return n.removeNotManifoldFlagFaces(); });
}
ulong32 triMesh::removeNotManifoldVertices()
{
    return throughEditMesh(*this, [](EDITING::editMeshNode& n) { return n.removeNotManifoldVertices(); });
}

// The success flag is turned into a count of 1 or 0 for the helper, so a decimation that reports
// failure leaves this mesh as it was.
bool triMesh::decimate(ulong32 targetFaces, SYSTEM::callBack* progress)
{
    bool done = false;
    throughEditMesh(*this, [&](EDITING::editMeshNode& n) {
        done = n.decimate(targetFaces, progress);
        return done ? 1u : 0u;
    });
    return done;
}

namespace {

// Runs a smoothing on an editable copy and takes the moved positions back:
// the copy holds every vertex under its own index, so only positions change.
template <typename Op>
void smoothThroughEditMesh(triMesh& t, Op&& op)
{
    if (t.fn() == 0) return;
    EDITING::editMeshNode node;
    t.toEditMesh(*node.getEditMesh());
    node.getEditMesh()->computeEVEF();
    op(node);
    // Writing through vPos() invalidates nothing, which is why each smoothing method calls
    // changed() afterwards.
    for (ulong32 v = 0; v < t.vn(); ++v) t.vPos(v) = node.getEditMesh()->vPos(v);
    // Normals are refreshed only for a mesh that had them; the forced call is needed because the
    // old ones still look complete.
    if (t.hasVN()) t.computeVertexFaceNormalizedNormals(true);
}

} // namespace

void triMesh::laplacianSmoothing(ulong32 iterations)
{
    smoothThroughEditMesh(*this, [&](EDITING::editMeshNode& n) { n.laplacianSmoothing(iterations); });
    changed();
}
void triMesh::hCLaplacianSmoothing(ulong32 iterations)
{
    smoothThroughEditMesh(*this, [&](EDITING::editMeshNode& n) { n.hCLaplacianSmoothing(iterations); });
    changed();
}
void triMesh::taubinSmoothing(ulong32 iterations, float lambda, float mu)
{
    smoothThroughEditMesh(*this, [&](EDITING::editMeshNode& n) { n.taubinSmoothing(iterations, lambda, mu); });
    changed();
}

void triMesh::computeVABBTree(ulong32)
{
    std::printf("triMesh::computeVABBTree: a triMesh keeps no spatial index; none was built\n");
}
void triMesh::computeFABBTree(ulong32)
{
    std::printf("triMesh::computeFABBTree: a triMesh keeps no spatial index; none was built\n");
}

// Takes a snapshot of the vertex box and keeps it through later edits such as smoothing, so the
// current shape can be compared with the earlier extent. It is taken anew on request or after the
// flag is reset.
meshBox triMesh::computedBoundingBoxRef(bool recompute)
{
    if (recompute || !hasBoxRef_) {
        boxRef_ = computedBoundingBoxVert(true);
        hasBoxRef_ = true;
    }
    return boxRef_;
}

// Spans the vertices not flagged deleted, whether or not a face uses them. Positions written
// through vPos() do not reset the stored box, so pass true after moving vertices that way.
meshBox triMesh::computedBoundingBoxVert(bool recompute)
{
    if (recompute || !hasBoxVert_) {
        boxVert_ = meshBox();
        for (ulong32 v = 0; v < vn(); ++v)
            if (!isVertexDeleted(v)) boxVert_.add(positions[v]);
        hasBoxVert_ = true;
    }
    return boxVert_;
}

void triMesh::reverseFaceOrder(bool updateNormals)
{
    // Swapping the last two corners turns (0,1,2) into (0,2,1), which flips the winding. The
    // undirected edges stay the same, so face adjacency remains valid and only the upload is
    // marked stale.
    for (ulong32 f = 0; f < fn(); ++f) std::swap(fV1(f), fV2(f));
    if (updateNormals) computeVertexFaceNormalizedNormals(true);
    cached_ = false;
}

namespace {

// Reads into a scratch mesh first, so a failed read leaves the current mesh untouched.
template <typename Read>
bool readVia(triMesh& t, Read&& read)
{
    editMesh m;
    if (!read(m)) return false;
    t.fromEditMesh(m);
    return true;
}

} // namespace

bool triMesh::readPlyFromFile(const wstring& path, SYSTEM::callBack*)
{
    return readVia(*this, [&](editMesh& m) { return FILES::readPly(m, OS::toFsPath(path)); });
}
bool triMesh::readStlFromFile(const wstring& path, bool merge, SYSTEM::callBack*)
{
    return readVia(*this, [&](editMesh& m) { return FILES::readStl(m, OS::toFsPath(path), merge); });
}
// This and the other writers save from an editable copy, so faces flagged deleted are not handed
// to the file code, while deleted vertices are passed along with their flag.
bool triMesh::writePlyToFile(const wstring& path, bool binary, bool withColours, SYSTEM::callBack*) const
{
    editMesh m;
    toEditMesh(m);
    return FILES::writePly(m, OS::toFsPath(path), binary, withColours);
}
bool triMesh::writeObjToFile(const wstring& path, bool withNormals, SYSTEM::callBack*) const
{
    editMesh m;
    toEditMesh(m);
    m.setNormalsFlags(hasFN(), hasVN());
    return FILES::writeObj(m, OS::toFsPath(path), withNormals);
}
bool triMesh::writePointsToFile(const wstring& path, SYSTEM::callBack*) const
{
    editMesh m;
    toEditMesh(m);
    return FILES::writePoints(m, OS::toFsPath(path));
}
bool triMesh::writeStlToFile(const wstring& path, bool binary, SYSTEM::callBack*) const
{
    editMesh m;
    toEditMesh(m);
    return FILES::writeStl(m, OS::toFsPath(path), binary);
}

void triMesh::selectFace(ulong32 f)
{
    // Out-of-range and deleted faces are ignored here, and selectAllFaces() relies on this check.
    if (f < fn() && !isFaceDeleted(f)) faceFlags[f].addFlag(FACE_SELECTED);
}
void triMesh::selectAllFaces()
{
    for (ulong32 f = 0; f < fn(); ++f) selectFace(f);
}
void triMesh::deselectAllFaces()
{
    for (auto& fl : faceFlags) fl.removeFlag(FACE_SELECTED);
}
void triMesh::deselectAllVertices()
{
    // The complement is computed as an int and cut back to 16 bits; the deleted bit survives the
    // mask.
    for (auto& fl : vertFlags) fl &= std::uint16_t(~VERT_SELECTED);
}
void triMesh::invertSelectedFaces()
{
    for (ulong32 f = 0; f < fn(); ++f) {
        if (isFaceDeleted(f)) continue;
        if (isFaceSelected(f)) faceFlags[f].removeFlag(FACE_SELECTED);
        else faceFlags[f].addFlag(FACE_SELECTED);
    }
}
void triMesh::invertVertexSelection()
{
    for (ulong32 v = 0; v < vn(); ++v)
        if (!isVertexDeleted(v)) vertFlags[v] ^= VERT_SELECTED;
}

// Marks the selected faces deleted without moving anything: fn() and the vertices stay the same.
// Dropping the selection bit as well means a second call finds nothing and returns 0.
ulong32 triMesh::eraseSelectedFaces()
{
    ulong32 n = 0;
    for (ulong32 f = 0; f < fn(); ++f)
        if (isFaceSelected(f) && !isFaceDeleted(f)) {
            faceFlags[f].removeFlag(FACE_SELECTED);
            faceFlags[f].addFlag(FACE_DELETED);
            ++n;
        }
    if (n) changed();
    return n;
}

// Counts how many live faces use each undirected edge and selects both ends of edges used exactly
// once. Two triangles sharing an edge have five edges, four of them used once, so all four
// vertices are selected. An edge with three faces is not a border.
void triMesh::selectBorderVerdex()
{
    std::map<std::pair<ulong32, ulong32>, ulong32> uses;
    for (ulong32 f = 0; f < fn(); ++f) {
        if (isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < 3; ++i) ++uses[std::minmax(fV(f, i), fV(f, (i + 1) % 3))];
    }
    for (const auto& [e, n] : uses)
        if (n == 1) {
            selectVert(e.first);
            selectVert(e.second);
        }
}

void triMesh::importFromMeshInterface(const meshInterface* other)
{
    if (other == nullptr || other == this) return;
    // The list type wants non-const pointers; buildFrom() reads the meshes through const pointers
    // only, so the cast modifies nothing.
    std::vector<meshInterface*> list{const_cast<meshInterface*>(other)};
    buildFrom(list, nullptr);
}

// Averages over face sides, so an edge shared by two faces counts twice. A unit square cut along
// its diagonal gives (4 + 2 * 1.414) / 6, about 1.138. Returns 0 without live faces.
float triMesh::computeAverageLengthEdge() const
{
    double sum = 0;
    std::size_t n = 0;
    for (ulong32 f = 0; f < fn(); ++f) {
        if (isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < 3; ++i) {
            sum += positions[fV(f, i)].distance(positions[fV(f, (i + 1) % 3)]);
            ++n;
        }
    }
    return n ? float(sum / double(n)) : 0.0f;
}

void triMesh::subSet(meshInterface* source, std::vector<ulong32>& faces)
{
    // Only a triMesh can be the source; anything else leaves this mesh alone.
    if (auto* t = dynamic_cast<triMesh*>(source)) subSet(t, faces);
}

void triMesh::subSet(triMesh* source, std::vector<ulong32>& faces)
{
    triMesh part;
    // The selection is copied out before clear(), so `source` may be this mesh itself.
    subset(*source, faces, part, true);
    clear();
    std::vector<meshInterface*> list{&part};
    buildFrom(list, nullptr);
}

void triMesh::subset(const triMesh& src, const std::vector<ulong32>& faces, triMesh& out, bool keep)
{
    triMesh result;
    // Maps source vertices to new ones, numbered in order of first use: a first face on vertices
    // 10, 11 and 12 becomes 0, 1, 2, and later faces sharing them reuse those numbers. A face
    // listed twice is added twice.
    std::vector<ulong32> map(src.vn(), editMesh::invalid);
    for (ulong32 f : faces) {
        if (f >= src.fn() || src.isFaceDeleted(f)) continue;
        ulong32 c[3];
        for (ulong32 i = 0; i < 3; ++i) {
            const ulong32 v = src.fV(f, i);
            if (map[v] == editMesh::invalid) {
                map[v] = result.addVertex(src.positions[v]);
                if (keep) result.vertFlags.back() = src.vertFlags[v];
            }
            c[i] = map[v];
        }
        result.addTriFace(c[0], c[1], c[2]);
        if (keep) result.faceFlags.back() = src.faceFlags[f];
    }
    if (keep) {
        if (src.hasVN()) {
            result.normals.assign(result.vn(), point3f(0, 0, 0));
            for (ulong32 v = 0; v < src.vn(); ++v)
                if (map[v] != editMesh::invalid) result.normals[map[v]] = src.normals[v];
        }
        if (src.hasVC()) {
            result.colors.assign(result.vn(), vertexColor{});
            for (ulong32 v = 0; v < src.vn(); ++v)
                if (map[v] != editMesh::invalid) result.colors[map[v]] = src.colors[v];
        }
    }
    // `out` is touched only once the result is complete, so it may be the same mesh as `src`. The
    // moves bypass the editing methods, hence the changed() at the end.
    out.clear();
    out.positions = std::move(result.positions);
    out.normals = std::move(result.normals);
    out.colors = std::move(result.colors);
    out.indices = std::move(result.indices);
    out.faceFlags = std::move(result.faceFlags);
    out.vertFlags = std::move(result.vertFlags);
    out.changed();
}

// Collects everything in a local mesh before replacing the arrays, so the list may contain this
// mesh. An empty list yields an empty mesh and true. Positions are taken as stored, with no
// transform applied.
bool triMesh::buildFrom(const std::vector<meshInterface*>& meshes, SYSTEM::callBack*)
{
    for (const meshInterface* m : meshes)
        if (m == nullptr) return false;
    triMesh result;
    bool allNormals = true, allColours = true;
    for (const meshInterface* m : meshes) {
        allNormals = allNormals && m->hasVN();
        allColours = allColours && m->hasVC();
    }
    for (const meshInterface* m : meshes) {
        std::vector<ulong32> map(m->vn(), editMesh::invalid);
        for (ulong32 v = 0; v < m->vn(); ++v) {
            if (m->isVertexDeleted(v)) continue;
            // addVertex() returns a running index across the meshes: after a first mesh of four
            // live vertices, the second one's first live vertex becomes 4.
            map[v] = result.addVertex(m->vPos(v));
            if (allNormals) result.normals.push_back(m->vNor(v));
            if (allColours) result.colors.push_back(m->vCol(v));
        }
        for (ulong32 f = 0; f < m->fn(); ++f) {
            if (m->isFaceDeleted(f)) continue;
            const ulong32 n = m->f2vNum(f);
            bool ok = n >= 3;
            // A polygon is dropped whole if one corner is out of range or deleted. This also
            // guarantees that addTriFace() below accepts its triangles, so back() is the triangle
            // just added.
            for (ulong32 i = 0; i < n && ok; ++i) ok = m->fV(f, i) < map.size() && map[m->fV(f, i)] != editMesh::invalid;
            if (!ok) continue;
            for (ulong32 k = 1; k + 1 < n; ++k) {
                result.addTriFace(map[m->fV(f, 0)], map[m->fV(f, k)], map[m->fV(f, k + 1)]);
                if (m->isFaceSelected(f)) result.faceFlags.back().addFlag(FACE_SELECTED);
            }
        }
    }
    positions = std::move(result.positions);
    normals = std::move(result.normals);
    faceNormals.clear();
    colors = std::move(result.colors);
    indices = std::move(result.indices);
    faceFlags = std::move(result.faceFlags);
    vertFlags = std::move(result.vertFlags);
    referencePositions.clear();
    renderMask.clear();
    hasBoxRef_ = false;
    changed();
    return true;
}

// Uploads unconditionally, without looking at cached_. Writing renderMask does not mark the
// buffers stale, so call this directly after changing it. An empty mesh fails and releases its
// buffers.
bool triMesh::cache()
{
    if (render_ == nullptr) return false;
    std::vector<std::uint32_t> tris;
    tris.reserve(indices.size());
    for (ulong32 f = 0; f < fn(); ++f) {
        // The mask counts only when it has one entry per face; with another size it is ignored and
        // the live faces are drawn.
        if (isFaceDeleted(f) || (renderMask.size() == fn() && renderMask[f] == 0)) continue;
        tris.insert(tris.end(), {fV0(f), fV1(f), fV2(f)});
    }
    std::vector<float> pos, nor, col;
    pos.reserve(positions.size() * 3);
    // Deleted vertices are uploaded too, so the triangle indices can be used without renumbering.
    for (const auto& p : positions) pos.insert(pos.end(), {p.x, p.y, p.z});
    if (hasVN())
        for (const auto& n : normals) nor.insert(nor.end(), {n.x, n.y, n.z});
    if (hasVC())
        for (const auto& c : colors) col.insert(col.end(), {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
    declaration.components.clear();
    declaration.components[RENDERING::VC_POSITION] = 3;
    if (!nor.empty()) declaration.components[RENDERING::VC_NORMAL] = 3;
    if (!col.empty()) declaration.components[RENDERING::VC_COLOR] = 4;
    // From here a failed step short-circuits the remaining uploads, and the block below releases
    // all three objects so no half-filled set is drawn.
    bool ok = !pos.empty() && render_->cacheVertexDeclaration(&declaration);
    ok = ok && render_->cacheVertexBufferElement(&surfaceBuffer, RENDERING::VC_POSITION, pos.data(),
                                                 std::uint32_t(pos.size()));
    if (!nor.empty())
        ok = ok && render_->cacheVertexBufferElement(&surfaceBuffer, RENDERING::VC_NORMAL, nor.data(),
                                                     std::uint32_t(nor.size()));
    if (!col.empty())
        ok = ok && render_->cacheVertexBufferElement(&surfaceBuffer, RENDERING::VC_COLOR, col.data(),
                                                     std::uint32_t(col.size()));
    ok = ok && render_->cacheIndexBuffer(&indexBuffer, tris.data(), std::uint32_t(tris.size()));
    if (!ok) {
        render_->discardVertexBuffer(&surfaceBuffer);
        render_->discardIndexBuffer(&indexBuffer);
        render_->discardVertexDeclaration(&declaration);
        cached_ = false;
        return false;
    }
    surfaceBuffer.vertexCount = vn();
    cachedFaces = ulong32(tris.size() / 3);
    cached_ = true;
    return true;
}

void triMesh::render(RENDERING::renderingContext* context)
{
    if (!flag || context == nullptr) return;
    // Remembered so that cache() can also be called outside a draw.
    render_ = context->getRenderer();
    // A failed upload is tried again at the next draw. The face count is tested because a mesh
    // whose faces are all deleted or masked can cache successfully with no triangles.
    if (render_ && (cached_ || cache()) && cachedFaces > 0)
        render_->renderIndexedGeometry(RENDERING::PT_TRIANGLES, &surfaceBuffer, &indexBuffer);
    // Children are drawn even if this mesh has nothing to show, but not when the early return
    // above is taken.
    renderChildren(context);
}

} // namespace NUX::MESH::POSTPROCESSING
