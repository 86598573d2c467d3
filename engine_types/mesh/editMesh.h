// editMesh: the editable polygon mesh with full adjacency. Vertices and faces
// are index-stable: deleting marks an element and keeps its index until
// compact(). Adjacency (vertex-edge, edge-vertex, edge-face, face-vertex) is
// built by computeEVEF() and kept valid by deleteFace() and splitEdge();
// adding faces marks it stale (getNeedUpdateEVEF()).
//
// Storage is contiguous per kind, no per-element allocation:
//   faces   start/count into the face-vertex list (polygons allowed)
//   edges   two end vertices; third word: low 26 bits start into the
//           edge-face list, top 6 bits the number of faces on the edge
//   verts   position, normal, two colours; the 64-bit value holds the start
//           (low 32 bits) and count (high 32 bits) of its vertex-edge slot
// Named channels carry extra per-vertex or per-face floats.
//
// The mesh owns a face tree and a vertex tree (editMeshSpatial.h), built when
// first asked for and built again at the next request after the geometry or
// the faces changed (any writable position or corner access counts as a
// change). A pointer they return stays valid for the mesh's lifetime.
#pragma once

#include "engine_types/mesh/meshTypes.h"
#include "platform/os/osTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUX::MATH::SPATIAL {
template <typename T>
class spatialIndexingInterface;
}

namespace NUX::MESH {

class editMeshFaceSpatial;
class editMeshVertSpatial;

// Asks the system for huge pages on the part of [data, data + bytes) that
// covers whole huge pages (nothing for small arrays or without support).
void adviseHugePages(const void* data, std::size_t bytes);

// The storage of one element kind of the mesh: a vector whose copy, when
// large, keeps room for half as many elements again. A copied mesh is
// mostly copied to be edited, and its first added face would otherwise move
// every array to fresh memory. The room is address space only: the system
// gives it memory when it is written.
template <typename T>
class meshArray : public std::vector<T> {
public:
    using base = std::vector<T>;
    meshArray() = default;
    meshArray(const meshArray& o) : base() { copyFrom(o); }
    meshArray(meshArray&&) noexcept = default;
    meshArray& operator=(const meshArray& o)
    {
        if (this != &o) {
            base::clear();
            copyFrom(o);
        }
        return *this;
    }
    meshArray& operator=(meshArray&&) noexcept = default;
    ~meshArray() = default;

private:
    // Arrays of at least this many bytes are copied with room to grow.
    static constexpr std::size_t roomyBytes = std::size_t(1) << 20;
    void copyFrom(const meshArray& o)
    {
        const std::size_t n = o.size();
        if (n * sizeof(T) >= roomyBytes && base::capacity() < n + n / 2) {
            base::reserve(n + n / 2);
            adviseHugePages(base::data(), base::capacity() * sizeof(T));
        }
        base::assign(o.begin(), o.end());
    }
};

class editMesh {
public:
    struct vert {
        enum VERT_STATE_T : std::uint8_t {
            VERT_DELETED = 1,
            VERT_SELECTED = 2,
            VERT_BORDER = 4,
            VERT_VISITED = 8,
            VERT_NOT_MANIFOLD = 16,
        };
        point3f pos;
        point3f nor;
        vertexColor col[2];
        std::uint64_t edgeSlot = 0;
    };
    struct edge {
        enum EDGE_STATE_T : std::uint8_t {
            EDGE_DELETED = 1,
            EDGE_SELECTED = 2,
            EDGE_BORDER = 4,
            EDGE_NOT_MANIFOLD = 8,
        };
        ulong32 v[2] = {0, 0};
        ulong32 faceWord = 0;
        ulong32 faceStart() const { return faceWord & 0x3FFFFFFu; }
        ulong32 faceCount() const { return faceWord >> 26; }
    };
    struct face {
        enum FACE_STATE_T : std::uint8_t {
            FACE_DELETED = 1,
            FACE_SELECTED = 2,
            FACE_BORDER = 4,
            FACE_VISITED = 8,
            FACE_NOT_MANIFOLD = 16,
        };
        point3f nor;
        ulong32 start = 0;
        ulong32 count = 0;
        std::uint16_t group = 0;
        std::uint16_t reserved = 0;
    };
    // Low 26 bits: face index; high 6 bits: the corner of that face where the
    // edge starts.
    struct edgeFaceRecord {
        ulong32 word = 0;
    };
    // One corner of a face: the edge from this corner to the next, the vertex.
    struct faceVertex {
        ulong32 edge = 0;
        ulong32 vertex = 0;
    };
    // Named per-vertex or per-face values, `components` floats per element.
    struct channel {
        std::string name;
        ulong32 components = 1;
        std::vector<float> values;
        bool operator==(const channel&) const = default;
    };
    enum VERTEX_COLOR_LAYER : ulong32 { VERTEX_COLOR_LAYER_0 = 0, VERTEX_COLOR_LAYER_1 = 1 };

    static constexpr ulong32 maxFacesPerEdge = 63;
    static constexpr ulong32 invalid = 0xFFFFFFFFu;

    editMesh() = default;
    editMesh(const editMesh&) = default;
    editMesh& operator=(const editMesh&) = default;
    editMesh(editMesh&&) noexcept = default;
    editMesh& operator=(editMesh&&) noexcept = default;
    virtual ~editMesh() = default;

    // --- building --------------------------------------------------------
    void clear();
    void vertexReserve(ulong32 n);
    void facesReserve(ulong32 n);
    ulong32 addVertex(const point3f& p);
    // Adds a polygon; false (nothing added) with fewer than three corners or
    // an index out of range. Marks the adjacency stale.
    bool addFace(const ulong32* vertices, ulong32 count);
    bool addTriFace(ulong32 a, ulong32 b, ulong32 c);
    bool addQuadFace(ulong32 a, ulong32 b, ulong32 c, ulong32 d);
    // Bulk forms for readers: `count` vertices at once (zero normals), and
    // `count` triangles given as 3 * count corner indices (nothing added and
    // false when an index is out of range). Return the first new index.
    ulong32 addVertices(const point3f* positions, ulong32 count);
    bool addTriFaces(const ulong32* corners, ulong32 count);

    // --- counts and elements --------------------------------------------
    ulong32 vn() const { return ulong32(verts_.size()); }
    ulong32 fn() const { return ulong32(faces_.size()); }
    ulong32 en() const { return ulong32(edges_.size()); }
    ulong32 liveFn() const;
    ulong32 liveVn() const;
    const vert& V(ulong32 v) const { return verts_[v]; }
    vert& V(ulong32 v) { spatial_.touch(); return verts_[v]; }
    const face& F(ulong32 f) const { return faces_[f]; }
    const edge& E(ulong32 e) const { return edges_[e]; }
    point3f& vPos(ulong32 v) { spatial_.touch(); return verts_[v].pos; }
    const point3f& vPos(ulong32 v) const { return verts_[v].pos; }
    point3f& vNor(ulong32 v) { return verts_[v].nor; }
    const point3f& vNor(ulong32 v) const { return verts_[v].nor; }
    vertexColor& vCol(ulong32 v, ulong32 layer) { return verts_[v].col[layer & 1]; }
    const vertexColor& vCol(ulong32 v, ulong32 layer) const { return verts_[v].col[layer & 1]; }
    point3f& fNor(ulong32 f) { return faces_[f].nor; }
    const point3f& fNor(ulong32 f) const { return faces_[f].nor; }

    // --- adjacency primitives (valid after computeEVEF) -------------------
    ulong32& V2E(ulong32 v, ulong32 i) { return ve_[ulong32(verts_[v].edgeSlot) + i]; }
    const ulong32& V2E(ulong32 v, ulong32 i) const { return ve_[ulong32(verts_[v].edgeSlot) + i]; }
    ulong32 V2ENUM(ulong32 v) const { return ulong32(verts_[v].edgeSlot >> 32); }
    ulong32& E2V(ulong32 e, ulong32 i) { return edges_[e].v[i]; }
    const ulong32& E2V(ulong32 e, ulong32 i) const { return edges_[e].v[i]; }
    ulong32 E2F(ulong32 e, ulong32 i) const { return ef_[edges_[e].faceStart() + i].word; }
    ulong32 E2FNUM(ulong32 e) const { return edges_[e].faceCount(); }
    ulong32& F2V(ulong32 f, ulong32 i) { spatial_.touch(); return fv_[faces_[f].start + i].vertex; }
    const ulong32& F2V(ulong32 f, ulong32 i) const { return fv_[faces_[f].start + i].vertex; }
    ulong32 F2VNUM(ulong32 f) const { return faces_[f].count; }
    // The edge from corner i of face f to corner i+1.
    ulong32 F2E(ulong32 f, ulong32 i) const { return fv_[faces_[f].start + i].edge; }

    // Lower-case forms used by callers.
    ulong32& vE(ulong32 v, ulong32 i) { return V2E(v, i); }
    const ulong32& vE(ulong32 v, ulong32 i) const { return V2E(v, i); }
    ulong32 vENum(ulong32 v) const { return V2ENUM(v); }
    ulong32 eV(ulong32 e, ulong32 i) const { return E2V(e, i); }
    ulong32& eV(ulong32 e, ulong32 i) { return E2V(e, i); }
    ulong32 eF(ulong32 e, ulong32 i) const { return E2F(e, i) & 0x3FFFFFFu; }
    ulong32 eFNum(ulong32 e) const { return E2FNUM(e); }
    ulong32 fV(ulong32 f, ulong32 i) const { return F2V(f, i); }
    ulong32& fV(ulong32 f, ulong32 i) { return F2V(f, i); }
    const ulong32& f2v(ulong32 f, ulong32 i) const { return F2V(f, i); }
    ulong32 fVNum(ulong32 f) const { return F2VNUM(f); }
    ulong32 f2vi(ulong32 f, ulong32 i) const { return fv_[faces_[f].start + i].vertex; }
    // The other end of edge e, seen from v.
    ulong32 getOppositeVertexFromEdge(ulong32 v, ulong32 e) const
    {
        return edges_[e].v[0] == v ? edges_[e].v[1] : edges_[e].v[0];
    }
    // Faces adjacent to f across its live edges (manifold or not).
    ulong32 f2fNum(ulong32 f) const;
    ulong32 f2f(ulong32 f, ulong32 i) const;

    // Builds edges and all relations from the live faces; linear in the size.
    // Edges shared by more than maxFacesPerEdge faces keep the first ones.
    void computeEVEF();
    void deselectAllEdges()
    {
        for (std::uint8_t& f : edgeFlags_) f = std::uint8_t(f & ~edge::EDGE_SELECTED);
    }
    // Tells the renderers that the geometry (all) or the surface attributes
    // (normals, colours) changed in place; the node compares the stamp at
    // its next drawing and uploads the mesh again.
    void invalidateAllRenderFlags() { ++renderStamp_; }
    void invalidateSurfaceRenderFlags() { ++renderStamp_; }
    std::uint64_t getRenderStamp() const { return renderStamp_; }
    bool getNeedUpdateEVEF() const { return needUpdateEVEF_; }
    void setNeedUpdateEVEF(bool b) { needUpdateEVEF_ = b; }
    bool hasEVEF() const { return !needUpdateEVEF_; }

    // --- editing (adjacency kept valid when it was) -----------------------
    // Marks f deleted and unlinks it from its edges; an edge left without
    // faces is deleted and unlinked from its ends.
    void deleteFace(ulong32 f);
    void deleteVertex(ulong32 v) { vertFlags_[v] |= vert::VERT_DELETED; }
    // Splits live edge e at p: every triangle on it becomes two. Returns the
    // new vertex, or invalid when e is deleted or a face on it is not a
    // triangle. Vertex and face indices stay; edge indices are rebuilt.
    ulong32 splitEdge(ulong32 e, const point3f& p);
    // Removes deleted faces and vertices (and vertices no live face uses),
    // renumbering the rest in order; rebuilds the adjacency.
    void compact();
    ulong32 removeUnReferenceVertex();

    // --- forms the mesh-processing code calls (editMeshOperations.cpp) -----
    // computeEVEF builds edges, vertex-edge lists and edge-face records at once.
    void computeEdges(bool) { computeEVEF(); }
    void computeVE(bool) { if (needUpdateEVEF_) computeEVEF(); }
    bool addTriFace(ulong32 a, ulong32 b, ulong32 c, bool) { return addTriFace(a, b, c); }
    bool addPolyFace(const std::vector<ulong32>& corners) { return addFace(corners.data(), ulong32(corners.size())); }
    // Adds a vertex at p (index vn() before the call) and inserts it between
    // the ends of live edge e in every face on e, which become polygons. The
    // adjacency is left stale: split edges of distinct faces or rebuild
    // (computeEdges) between splits of one face. invalid when e is not live.
    ulong32 splitEdgeNoUpdate(ulong32 e, const point3f& p);
    // Every live polygon of more than three corners (only selected ones when
    // `selectedOnly`) becomes a fan around a new vertex at its centroid; the
    // polygon's index holds the first triangle, the others are appended with
    // its flags and group. Adjacency rebuilt when `updateAdjacency`.
    void midpointTriangulate(bool selectedOnly, bool updateAdjacency);
    // One Catmull-Clark step over the selected live faces: each selected
    // n-gon becomes n quads around its centroid. Edges inside the selection
    // take the smoothed edge point and interior vertices move by the
    // Catmull-Clark rule; vertices and edges on the selection's rim (or on a
    // border) keep their place, their edge points are midpoints, and the
    // unselected faces on the rim gain those midpoints as corners, so the
    // mesh stays conforming and unselected faces keep their shape. The face's
    // index holds its first quad; the others are appended with its flags and
    // group. Adjacency rebuilt when `updateAdjacency`.
    void catmullClarkSubdivideSelected(bool updateAdjacency);
    // Both remove deleted faces and vertices and vertices no live face uses
    // (compact()); compactEdges rebuilds the edge table without deleted edges.
    void compactVertices() { compact(); }
    void compactFaces() { compact(); }
    void compactEdges() { computeEVEF(); }
    // Consistency of the storage: corner indices in range, live faces on live
    // vertices, and (when the adjacency is current) edge ends and edge-face
    // records that match the faces. Prints the first fault found.
    bool checkMeshState() const;
    void computeNormalizedFaceNormals() { computeNormals(false); }
    void computeNormalizedVertexNormals() { computeNormals(true); }

    // --- flags and selection ----------------------------------------------
    bool isFaceDeleted(ulong32 f) const { return (faceFlags_[f] & face::FACE_DELETED) != 0; }
    bool isVertDeleted(ulong32 v) const { return (vertFlags_[v] & vert::VERT_DELETED) != 0; }
    bool isEdgeDeleted(ulong32 e) const { return (edgeFlags_[e] & edge::EDGE_DELETED) != 0; }
    bool isFaceSelected(ulong32 f) const { return (faceFlags_[f] & face::FACE_SELECTED) != 0; }
    bool isVertSelected(ulong32 v) const { return (vertFlags_[v] & vert::VERT_SELECTED) != 0; }
    bool isEdgeBorder(ulong32 e) const { return (edgeFlags_[e] & edge::EDGE_BORDER) != 0; }
    void selectFace(ulong32 f, bool on = true);
    void selectVert(ulong32 v, bool on = true);
    ulong32 getSelFn() const;
    ulong32 getSelVn() const;
    std::vector<std::uint8_t>& faceFlags() { return faceFlags_; }
    const std::vector<std::uint8_t>& faceFlags() const { return faceFlags_; }
    std::vector<std::uint8_t>& vertFlags() { return vertFlags_; }
    const std::vector<std::uint8_t>& vertFlags() const { return vertFlags_; }
    const std::vector<std::uint8_t>& getEdgeFlag() const { return edgeFlags_; }
    // Flag storage sizes; new entries are 0.
    void resizeFaceFlags(ulong32 n) { faceFlags_.resize(n, 0); }
    void resizeVertFlags(ulong32 n) { vertFlags_.resize(n, 0); }

    const std::vector<edge>& getE() const { return edges_; }
    const std::vector<ulong32>& getVE() const { return ve_; }
    // Writable adjacency storage for in-place surgery that keeps the tables
    // consistent itself: the shared vertex-edge array and the edge flags.
    std::vector<ulong32>& veArray() { return ve_; }
    std::vector<std::uint8_t>& edgeFlags() { return edgeFlags_; }
    void swapE(std::vector<edge>& other)
    {
        if (&other != &edges_) edges_.swap(other);
    }
    void swapEF(std::vector<edgeFaceRecord>& other)
    {
        if (&other != &ef_) ef_.swap(other);
    }
    // Writable corner record (vertex and edge words) for the same kind of surgery.
    faceVertex& FV(ulong32 f, ulong32 i) { return fv_[faces_[f].start + i]; }

    // --- normals, box, colours --------------------------------------------
    // Face normals (unit, zero for degenerate faces), then area-weighted
    // vertex normals when `vertexNormals`.
    void computeNormals(bool vertexNormals = true);
    bool hasFN() const { return hasFN_; }
    bool hasVN() const { return hasVN_; }
    void setNormalsFlags(bool faceNormals, bool vertexNormals)
    {
        hasFN_ = faceNormals;
        hasVN_ = vertexNormals;
    }
    meshBox computeBoundingBox() const;
    bool hasVC() const { return vertexColorsUpdated_; }
    void setVertexColorsAreUpdatedFlag(bool b) { vertexColorsUpdated_ = b; }
    void setVertexColorLayer(VERTEX_COLOR_LAYER l) { colorLayer_ = l; }
    VERTEX_COLOR_LAYER getVertexColorLayer() const { return colorLayer_; }
    void setMaxValue(ulong32 v) { maxValue_ = v; }
    ulong32 getMaxValue() const { return maxValue_; }

    // --- channels ----------------------------------------------------------
    // Adds (or returns the existing) channel of that name; its values follow
    // the element count.
    channel& addVertexChannel(const std::string& name, ulong32 components);
    channel& addFaceChannel(const std::string& name, ulong32 components);
    channel* findVertexChannel(const std::string& name);
    channel* findFaceChannel(const std::string& name);
    const std::vector<channel>& vertexChannels() const { return vertexChannels_; }
    const std::vector<channel>& faceChannels() const { return faceChannels_; }
    std::vector<channel>& vertexChannels() { return vertexChannels_; }
    std::vector<channel>& faceChannels() { return faceChannels_; }

    // Copies faces `faces` (and the vertices they use) into `target`,
    // renumbered; false when an index is out of range.
    bool subset(editMesh& target, const std::vector<ulong32>& faces) const;

    // Reverses the corner order of face f of `m`. Normals and adjacency are
    // left as they are.
    static void reverseFaceOrder(editMesh& m, ulong32 f);

    // Fast unit-length scaling (two Newton steps); zero or NaN vectors stay.
    static void normalizeFast(point3f& p);

    // Exact equality of geometry, faces, flags and channels (not adjacency).
    bool sameContent(const editMesh& o) const;

    // --- spatial indexes (editMeshSpatial.cpp) -------------------------------
    // The face / vertex tree, current with the mesh (built or rebuilt here
    // when needed, with the last leaf size asked for, 8 by default).
    virtual MATH::SPATIAL::spatialIndexingInterface<float>* getFaceSpatial();
    virtual MATH::SPATIAL::spatialIndexingInterface<float>* getVertexSpatial();
    // Whether a current tree exists (no build).
    bool hasFaceSpatial() const;
    bool hasVertexSpatial() const;
    // Builds the tree now with at most leafSize elements per leaf.
    void computeFABBTree(ulong32 leafSize);
    void computeVABBTree(ulong32 leafSize);
    // Drops both trees' nodes (the tree objects, and pointers to them, stay).
    void clearSpatialIndexing();

private:
    static float invSqrt(float x);

    // The trees and whether they are current. A copy or a moved-to mesh
    // starts without trees (they read the mesh they were made for); an
    // assigned mesh keeps its own tree objects and marks them stale. The
    // flags are atomic because workers write positions of one mesh at once.
    struct spatialCache {
        std::unique_ptr<editMeshFaceSpatial> face;
        std::unique_ptr<editMeshVertSpatial> vert;
        std::atomic<bool> faceCurrent{false};
        std::atomic<bool> vertCurrent{false};
        ulong32 faceLeafSize = 8;
        ulong32 vertLeafSize = 8;
        spatialCache();
        ~spatialCache();
        spatialCache(const spatialCache&);
        spatialCache(spatialCache&&) noexcept;
        spatialCache& operator=(const spatialCache&);
        spatialCache& operator=(spatialCache&&) noexcept;
        void touch()
        {
            faceCurrent.store(false, std::memory_order_relaxed);
            vertCurrent.store(false, std::memory_order_relaxed);
        }
    };
    void unlinkEdgeFromVertex(ulong32 v, ulong32 e);

    meshArray<face> faces_;
    meshArray<edge> edges_;
    meshArray<vert> verts_;
    meshArray<std::uint8_t> vertFlags_;
    meshArray<std::uint8_t> faceFlags_;
    meshArray<std::uint8_t> edgeFlags_;
    meshArray<ulong32> ve_;
    meshArray<edgeFaceRecord> ef_;
    meshArray<faceVertex> fv_;
    std::vector<channel> vertexChannels_;
    std::vector<channel> faceChannels_;
    // Work space of computeEVEF(), kept so that rebuilding after an edit
    // reuses its memory instead of faulting in fresh pages; never copied.
    struct buildScratch {
        std::vector<ulong32> bucket;
        std::vector<std::uint64_t> keys;
        buildScratch() = default;
        buildScratch(const buildScratch&) {}
        buildScratch& operator=(const buildScratch&) { return *this; }
        buildScratch(buildScratch&&) noexcept = default;
        buildScratch& operator=(buildScratch&&) noexcept = default;
    };
    buildScratch scratch_;
    spatialCache spatial_;
    bool needUpdateEVEF_ = true;
    bool vertexColorsUpdated_ = false;
    bool hasFN_ = false;
    bool hasVN_ = false;
    ulong32 maxValue_ = 0;
    std::uint64_t renderStamp_ = 0;
    VERTEX_COLOR_LAYER colorLayer_ = VERTEX_COLOR_LAYER_0;
};

} // namespace NUX::MESH
