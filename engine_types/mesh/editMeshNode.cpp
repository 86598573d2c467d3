/*
 * Implements the mesh node's own operations on top of one embedded editMesh: reading and writing
 * files, normals, bounding boxes, face selection and clean-up of faces and vertices. Beside the
 * mesh the node keeps state derived from it: a list of selected faces, two cached boxes and flags
 * telling whether normals are current. Reads and imports build a separate mesh first and move it
 * in when complete, then refresh or drop that derived state. Face removal goes by delete marks, so
 * loops run over the whole index range and skip deleted entries.
 */
#include "engine_types/mesh/editMeshNode.h"

#include "engine_types/mesh/meshFiles.h"
#include "engine_types/system/fieldBaseImpl.h"
#include "platform/os/osPath.h"

#include <unordered_map>

// The header declares this instantiation extern, so files including it rely on the definition
// emitted here; fieldBaseImpl.h supplies the member bodies.
template class NUX::SYSTEM::fieldBase<NUX::MESH::vertexColor, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>;

namespace NUX::MESH::EDITING {

namespace {
MATH::axisAlignedBox3<float> toBox(const meshBox& b)
{
    MATH::axisAlignedBox3<float> r;
    // An empty box adds no points, so its min and max never reach the result, which stays as
    // default constructed.
    if (!b.isEmpty()) {
        r.add(b.min);
        r.add(b.max);
    }
    return r;
}
} // namespace

void editMeshNode::getvPos(ulong32 v, float& x, float& y, float& z) const
{
    const point3f& p = mesh_.vPos(v);
    x = p.x;
    y = p.y;
    z = p.z;
}

// Writes the position alone. Normals flags, cached boxes and adjacency are left as they were, so a
// caller that moves vertices clears or recomputes what it needs.
void editMeshNode::setvPos(ulong32 v, float x, float y, float z)
{
    mesh_.vPos(v) = point3f(x, y, z);
}

bool editMeshNode::clear()
{
    mesh_.clear();
    selectedFaces_.clear();
    hasBoxRef_ = hasBoxVert_ = false;
    faceNormalsUpdated_ = vertexNormalsUpdated_ = false;
    return true;
}

void editMeshNode::computeVertexFaceNormalizedNormals(bool force)
{
    // Both flags must hold to skip the work; if either was cleared, face and vertex normals are
    // computed together again.
    if (!force && faceNormalsUpdated_ && vertexNormalsUpdated_) return;
    mesh_.computeNormals(true);
    faceNormalsUpdated_ = vertexNormalsUpdated_ = true;
}

void editMeshNode::setVertexColor(const vertexColor& c)
{
    const ulong32 layer = mesh_.getVertexColorLayer();
    for (ulong32 v = 0; v < mesh_.vn(); ++v) mesh_.vCol(v, layer) = c;
    mesh_.setVertexColorsAreUpdatedFlag(true);
}

void editMeshNode::setVertexColorAlpha(std::uint8_t a)
{
    const ulong32 layer = mesh_.getVertexColorLayer();
    for (ulong32 v = 0; v < mesh_.vn(); ++v) mesh_.vCol(v, layer).a = a;
}

// Compares each pair of corners by vertex index, not by position: a face with corners 4, 7, 4 is
// deleted at i = 0, j = 2. Returns the number deleted.
ulong32 editMeshNode::removeDegenerateFace()
{
    ulong32 n = 0;
    for (ulong32 f = 0; f < mesh_.fn(); ++f) {
        if (mesh_.isFaceDeleted(f)) continue;
        bool repeated = false;
        const ulong32 c = mesh_.F2VNUM(f);
        for (ulong32 i = 0; i < c && !repeated; ++i)
            for (ulong32 j = i + 1; j < c && !repeated; ++j) repeated = mesh_.F2V(f, i) == mesh_.F2V(f, j);
        if (repeated) {
            deleteFace(f);
            ++n;
        }
    }
    return n;
}

ulong32 editMeshNode::removeZeroAreaFace()
{
    ulong32 n = 0;
    for (ulong32 f = 0; f < mesh_.fn(); ++f) {
        if (mesh_.isFaceDeleted(f)) continue;
        const point3f& a = mesh_.vPos(mesh_.F2V(f, 0));
        // Sums the cross products of the fan triangles around corner 0, giving a vector twice as
        // long as the area of a flat face. A unit square gives (0, 0, 1) + (0, 0, 1), length 2;
        // three collinear corners give zero. The test below is exact, so very thin faces normally
        // stay.
        point3f sum(0, 0, 0);
        for (ulong32 i = 1; i + 1 < mesh_.F2VNUM(f); ++i)
            sum += (mesh_.vPos(mesh_.F2V(f, i)) - a).cross(mesh_.vPos(mesh_.F2V(f, i + 1)) - a);
        if (sum.lengthSquared() == 0.0f) {
            deleteFace(f);
            ++n;
        }
    }
    return n;
}

// Returns the cached box unless it was dropped or recompute is set, and copies a new result to the
// public boundingBoxRef.
meshBox editMeshNode::computedBoundingBoxRef(bool recompute)
{
    if (recompute || !hasBoxRef_) {
        boxRef_ = mesh_.computeBoundingBox();
        hasBoxRef_ = true;
        boundingBoxRef = toBox(boxRef_);
    }
    return boxRef_;
}

// Unlike the reference box, this one is computed on every call, whatever the argument says.
meshBox editMeshNode::computedBoundingBoxVert(bool recompute)
{
    (void)recompute;
    boxVert_ = mesh_.computeBoundingBox();
    hasBoxVert_ = true;
    boundingBoxVert = toBox(boxVert_);
    return boxVert_;
}

void editMeshNode::reverseFaceOrder(bool updateNormals)
{
    for (ulong32 f = 0; f < mesh_.fn(); ++f) editMesh::reverseFaceOrder(mesh_, f);
    // Reversal changes the corner order the adjacency was built from, so existing adjacency is
    // rebuilt; a mesh without it is not given any.
    if (mesh_.hasEVEF()) mesh_.computeEVEF();
    if (updateNormals) {
        mesh_.computeNormals(true);
        faceNormalsUpdated_ = vertexNormalsUpdated_ = true;
    } else {
        // Clearing the flags makes the next unforced computeVertexFaceNormalizedNormals do the
        // work.
        clearFaceNormal();
        clearVertexNormal();
    }
}

namespace {
// Loads into a fresh mesh and moves it over the node's mesh on success, so a failed read leaves
// the node unchanged. The node's private mesh is passed in because this free function cannot reach
// it. The normals flags follow what the loaded mesh carries.
template <typename Read>
bool readInto(editMeshNode& node, editMesh& mesh, Read read)
{
    editMesh fresh;
    if (!read(fresh)) return false;
    mesh = std::move(fresh);
    node.clearAxisAlignedBoundingBoxRef();
    node.clearAxisAlignedBoundingBoxVert();
    node.setFaceNormalsAreUpdated(mesh.hasFN());
    node.setVertexNormalsAreUpdated(mesh.hasVN());
    return true;
}
} // namespace

bool editMeshNode::readPlyFromFile(const wstring& path, SYSTEM::callBack*)
{
    const bool ok = readInto(*this, mesh_, [&](editMesh& m) { return FILES::readPly(m, OS::toFsPath(path)); });
    // readInto does not touch the selected list, which still holds indices of the replaced mesh
    // until it is rebuilt here.
    if (ok) updateSelectedFaces();
    return ok;
}

bool editMeshNode::writePlyToFile(const wstring& path, bool binary, bool colors, SYSTEM::callBack*) const
{
    return FILES::writePly(mesh_, OS::toFsPath(path), binary, colors);
}

bool editMeshNode::writeObjToFile(const wstring& path, bool normals, SYSTEM::callBack*) const
{
    return FILES::writeObj(mesh_, OS::toFsPath(path), normals);
}

bool editMeshNode::writePointsToFile(const wstring& path, SYSTEM::callBack*) const
{
    return FILES::writePoints(mesh_, OS::toFsPath(path));
}

bool editMeshNode::readStlFromFile(const wstring& path, bool mergeVertices, SYSTEM::callBack*)
{
    const bool ok = readInto(*this, mesh_,
                             [&](editMesh& m) { return FILES::readStl(m, OS::toFsPath(path), mergeVertices); });
    if (ok) updateSelectedFaces();
    return ok;
}

bool editMeshNode::writeStlToFile(const wstring& path, bool binary, SYSTEM::callBack*) const
{
    return FILES::writeStl(mesh_, OS::toFsPath(path), binary);
}

bool editMeshNode::readObjFromFile(const wstring& path, SYSTEM::callBack*)
{
    const bool ok = readInto(*this, mesh_, [&](editMesh& m) { return FILES::readObj(m, OS::toFsPath(path)); });
    if (ok) updateSelectedFaces();
    return ok;
}

bool editMeshNode::readNxmFromFile(const wstring& path, SYSTEM::callBack*)
{
    const bool ok = readInto(*this, mesh_, [&](editMesh& m) { return FILES::readNxm(m, OS::toFsPath(path)); });
    if (ok) updateSelectedFaces();
    return ok;
}

bool editMeshNode::writeNxmToFile(const wstring& path, bool normals, bool colors, bool selection, bool channels,
                                  bool deleted, SYSTEM::callBack*) const
{
    return FILES::writeNxm(mesh_, OS::toFsPath(path), {normals, colors, selection, channels, deleted});
}

bool editMeshNode::writeNxmToFile(const wstring& path, SYSTEM::callBack* progress) const
{
    // Writes everything, including deleted elements, so the file does not hold the compacted mesh.
    return writeNxmToFile(path, true, true, true, true, true, progress);
}

// Merges live vertices with exactly equal coordinates into the one with the lowest index, without
// a tolerance. If vertices 2 and 5 coincide, map[5] becomes 2, 5 is deleted and corners naming 5
// then name 2. A face whose corners merge keeps its corner count with a repeated index, which
// removeDegenerateFace finds.
ulong32 editMeshNode::removeDuplicateVertices()
{
    struct key {
        float x, y, z;
        // 0.0 and -0.0 compare equal and std::hash agrees with that, so they merge; a NaN
        // coordinate equals nothing, so such a vertex is never merged.
        bool operator==(const key& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct hash {
        std::size_t operator()(const key& k) const
        {
            return std::hash<float>()(k.x) * 73856093u ^ std::hash<float>()(k.y) * 19349663u ^
                   std::hash<float>()(k.z) * 83492791u;
        }
    };
    std::unordered_map<key, ulong32, hash> first;
    first.reserve(mesh_.vn());
    std::vector<ulong32> map(mesh_.vn());
    ulong32 n = 0;
    for (ulong32 v = 0; v < mesh_.vn(); ++v) {
        map[v] = v;
        if (mesh_.isVertDeleted(v)) continue;
        const point3f& p = mesh_.vPos(v);
        auto [it, added] = first.try_emplace(key{p.x, p.y, p.z}, v);
        if (!added) {
            map[v] = it->second;
            mesh_.deleteVertex(v);
            ++n;
        }
    }
    if (n == 0) return 0;
    for (ulong32 f = 0; f < mesh_.fn(); ++f)
        for (ulong32 i = 0; i < mesh_.F2VNUM(f); ++i) mesh_.F2V(f, i) = map[mesh_.F2V(f, i)];
    // The corners have changed, so adjacency is rebuilt; with nothing merged the early return
    // skips this.
    mesh_.computeEVEF();
    return n;
}

// Rebuilds the list from the mesh's selection flags in ascending face order, leaving out deleted
// faces.
void editMeshNode::updateSelectedFaces()
{
    selectedFaces_.clear();
    for (ulong32 f = 0; f < mesh_.fn(); ++f)
        if (mesh_.isFaceSelected(f) && !mesh_.isFaceDeleted(f)) selectedFaces_.push_back(f);
}

void editMeshNode::selectFace(ulong32 f)
{
    // Ignoring faces already selected keeps duplicates out of the list.
    if (f >= mesh_.fn() || mesh_.isFaceDeleted(f) || mesh_.isFaceSelected(f)) return;
    mesh_.selectFace(f, true);
    selectedFaces_.push_back(f);
}

void editMeshNode::selectAllFaces()
{
    for (ulong32 f = 0; f < mesh_.fn(); ++f)
        if (!mesh_.isFaceDeleted(f)) mesh_.selectFace(f, true);
    updateSelectedFaces();
}

void editMeshNode::deselectAllFaces()
{
    for (ulong32 f = 0; f < mesh_.fn(); ++f) mesh_.selectFace(f, false);
    selectedFaces_.clear();
}

void editMeshNode::deselectAllVertices()
{
    for (ulong32 v = 0; v < mesh_.vn(); ++v) mesh_.selectVert(v, false);
}

void editMeshNode::invertSelectedFaces()
{
    for (ulong32 f = 0; f < mesh_.fn(); ++f)
        if (!mesh_.isFaceDeleted(f)) mesh_.selectFace(f, !mesh_.isFaceSelected(f));
    updateSelectedFaces();
}

void editMeshNode::invertVertexSelection()
{
    for (ulong32 v = 0; v < mesh_.vn(); ++v)
        if (!mesh_.isVertDeleted(v)) mesh_.selectVert(v, !mesh_.isVertSelected(v));
}

ulong32 editMeshNode::eraseSelectedFaces()
{
    ulong32 n = 0;
    for (ulong32 f = 0; f < mesh_.fn(); ++f) {
        if (mesh_.isFaceSelected(f) && !mesh_.isFaceDeleted(f)) {
            // Calls the mesh directly instead of the node's deleteFace, which would search the
            // selected list for every face; the list is emptied once after the loop.
            mesh_.deleteFace(f);
            ++n;
        }
    }
    selectedFaces_.clear();
    return n;
}

// Adds both ends of every live border edge to the vertex selection and keeps what was selected
// before. Border edges are known from adjacency, so it is built first if absent.
void editMeshNode::selectBorderVerdex()
{
    if (!mesh_.hasEVEF()) mesh_.computeEVEF();
    for (ulong32 e = 0; e < mesh_.en(); ++e) {
        if (mesh_.isEdgeDeleted(e) || !mesh_.isEdgeBorder(e)) continue;
        mesh_.selectVert(mesh_.E2V(e, 0), true);
        mesh_.selectVert(mesh_.E2V(e, 1), true);
    }
}

// Copies live vertex positions and faces, not colours, normals or selection. Null or the node
// itself leaves the node unchanged.
void editMeshNode::importFromMeshInterface(const meshInterface* other)
{
    if (other == this || other == nullptr) return;
    editMesh m;
    // Maps source to new vertex indices. With vertex 1 of 0 to 3 deleted, it holds 0, invalid, 1,
    // 2: face (0, 2, 3) becomes (0, 1, 2), while a face using vertex 1 is dropped.
    std::vector<ulong32> map(other->vn(), editMesh::invalid);
    for (ulong32 v = 0; v < other->vn(); ++v)
        if (!other->isVertexDeleted(v)) map[v] = m.addVertex(other->vPos(v));
    std::vector<ulong32> corners;
    for (ulong32 f = 0; f < other->fn(); ++f) {
        if (other->isFaceDeleted(f)) continue;
        corners.clear();
        bool ok = true;
        for (ulong32 i = 0; i < other->f2vNum(f); ++i) {
            corners.push_back(map[other->fV(f, i)]);
            ok = ok && corners.back() != editMesh::invalid;
        }
        if (ok) m.addFace(corners.data(), ulong32(corners.size()));
    }
    m.computeEVEF();
    clear();
    mesh_ = std::move(m);
}

// Averages over face sides, so an edge shared by two faces counts twice. A unit square cut into
// two triangles gives (4 + 2 * 1.414) / 6, about 1.138. Returns 0 without live faces.
float editMeshNode::computeAverageLengthEdge() const
{
    double sum = 0;
    ulong32 n = 0;
    for (ulong32 f = 0; f < mesh_.fn(); ++f) {
        if (mesh_.isFaceDeleted(f)) continue;
        const ulong32 c = mesh_.F2VNUM(f);
        for (ulong32 i = 0; i < c; ++i) {
            sum += mesh_.vPos(mesh_.F2V(f, i)).distance(mesh_.vPos(mesh_.F2V(f, (i + 1) % c)));
            ++n;
        }
    }
    return n ? float(sum / n) : 0.0f;
}

// Does nothing unless the target is an editMeshNode. The part is built before the target is
// cleared, so a failed extraction leaves the target as it was.
void editMeshNode::subSet(meshInterface* target, std::vector<ulong32>& faces)
{
    auto* node = dynamic_cast<editMeshNode*>(target);
    if (!node) return;
    editMesh part;
    if (mesh_.subset(part, faces)) {
        node->clear();
        node->mesh_ = std::move(part);
        node->updateSelectedFaces();
    }
}

void editMeshNode::deleteFace(ulong32 f)
{
    mesh_.deleteFace(f);
    // Keeps the list free of deleted faces; the search is linear in the number of selected faces.
    if (!selectedFaces_.empty()) std::erase(selectedFaces_, f);
}

} // namespace NUX::MESH::EDITING
