// editMeshNode: the system's mesh object. It owns one editMesh, answers the
// full meshInterface (and so the accessor meshInterfaceDLL handed to the
// solver plug-in) and is an editable scene object. Copies are deep: a copied
// node shares no storage with its source (its mutex refers to the same lock,
// as mutex copies do).
//
// The accessor relations (vE, eV, eF) need the adjacency: call
// computeFaceFaceTopology() (or getEditMesh()->computeEVEF()) after building
// and before handing the node to a reader of the accessor.
#pragma once

#include "engine_types/mesh/editMesh.h"
#include "engine_types/mesh/editableObject.h"
#include "engine_types/mesh/meshInterface.h"
#include "engine_types/system/mutex.h"

#include <string>
#include <vector>

extern template class NUX::SYSTEM::fieldBase<NUX::MESH::vertexColor, NUX::SYSTEM::dummyLinkerType,
                                             NUX::SYSTEM::linkerBase>;

namespace NUX::MESH::EDITING {

class editMeshNode : public editableObject, public meshInterface {
public:
    enum EDIT_MESH_DISPLAY_MODE : ulong32 { DISPLAY_SURFACE = 0, DISPLAY_WIRE = 1, DISPLAY_POINTS = 2 };

    editMeshNode() = default;
    editMeshNode(const editMeshNode&) = default;
    editMeshNode& operator=(const editMeshNode&) = default;
    // Tells the renderers the node is gone (meshRenderHook.cpp).
    ~editMeshNode() override;

    // --- accessor contract ------------------------------------------------
    void getvPos(ulong32 v, float& x, float& y, float& z) const override;
    void setvPos(ulong32 v, float x, float y, float z) override;
    ulong32& vE(ulong32 v, ulong32 i) override { return mesh_.vE(v, i); }
    const ulong32& vE(ulong32 v, ulong32 i) const override { return mesh_.vE(v, i); }
    ulong32 vENum(ulong32 v) const override { return mesh_.vENum(v); }
    ulong32& eV(ulong32 e, ulong32 i) override { return mesh_.eV(e, i); }
    ulong32 eV(ulong32 e, ulong32 i) const override { return mesh_.eV(e, i); }
    ulong32 eF(ulong32 e, ulong32 i) const override { return mesh_.eF(e, i); }
    ulong32 eFNum(ulong32 e) const override { return mesh_.eFNum(e); }
    ulong32 fn() const override { return mesh_.fn(); }
    ulong32 vn() const override { return mesh_.vn(); }
    bool hasVN() const override { return mesh_.hasVN(); }
    bool hasFN() const override { return mesh_.hasFN(); }
    bool hasVC() const override { return mesh_.hasVC(); }
    bool hasBBRef() const override { return hasBoxRef_; }
    bool hasBBVert() const override { return hasBoxVert_; }
    bool hasFF() const override { return mesh_.hasEVEF(); }
    ulong32 f2fNum(ulong32 f) const override { return mesh_.f2fNum(f); }
    ulong32 f2f(ulong32 f, ulong32 i) const override { return mesh_.f2f(f, i); }
    ulong32& fV0(ulong32 f) override { return mesh_.F2V(f, 0); }
    const ulong32& fV0(ulong32 f) const override { return mesh_.F2V(f, 0); }
    ulong32& fV1(ulong32 f) override { return mesh_.F2V(f, 1); }
    const ulong32& fV1(ulong32 f) const override { return mesh_.F2V(f, 1); }
    ulong32& fV2(ulong32 f) override { return mesh_.F2V(f, 2); }
    const ulong32& fV2(ulong32 f) const override { return mesh_.F2V(f, 2); }
    ulong32& fV(ulong32 f, ulong32 i) override { return mesh_.F2V(f, i); }
    const ulong32& fV(ulong32 f, ulong32 i) const override { return mesh_.F2V(f, i); }
    ulong32 f2vNum(ulong32 f) const override { return mesh_.F2VNUM(f); }
    bool hasFaceFlags() const override { return true; }
    bool hasVertFlags() const override { return true; }
    bool hasEdgeFlags() const override { return mesh_.hasEVEF(); }

    // --- mesh interface ----------------------------------------------------
    void computeFaceFaceTopology() override { mesh_.computeEVEF(); }
    void clearFaceFaceTopology() override { mesh_.setNeedUpdateEVEF(true); }
    bool clear() override;
    void vertexReserve(ulong32 n) override { mesh_.vertexReserve(n); }
    void vertexColorReserve(ulong32 n) override { mesh_.vertexReserve(n); }
    void facesReserve(ulong32 n) override { mesh_.facesReserve(n); }
    void addTriFace(ulong32 a, ulong32 b, ulong32 c) override { mesh_.addTriFace(a, b, c); }
    void addQuadFace(ulong32 a, ulong32 b, ulong32 c, ulong32 d) override { mesh_.addQuadFace(a, b, c, d); }
    ulong32 addVertex(const point3f& p) override { return mesh_.addVertex(p); }
    ulong32 addVertex(float x, float y, float z) override { return mesh_.addVertex(point3f(x, y, z)); }
    ulong32 getSelFn() const override { return mesh_.getSelFn(); }
    ulong32 getSelVn() const override { return mesh_.getSelVn(); }
    // The per-corner forms of the interface. Those of vCol stay reached
    // through the interface only: on a node, vCol with two arguments is the
    // per-layer form, whose layer is typed so that no index is taken for it.
    using meshInterface::vPos;
    using meshInterface::vNor;
    point3f& vPos(ulong32 v) override { return mesh_.vPos(v); }
    const point3f& vPos(ulong32 v) const override { return mesh_.vPos(v); }
    point3f& vNor(ulong32 v) override { return mesh_.vNor(v); }
    const point3f& vNor(ulong32 v) const override { return mesh_.vNor(v); }
    vertexColor& vCol(ulong32 v) override { return mesh_.vCol(v, mesh_.getVertexColorLayer()); }
    const vertexColor& vCol(ulong32 v) const override { return mesh_.vCol(v, mesh_.getVertexColorLayer()); }
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    vertexColor& vCol(ulong32 v, VERTEX_COLOR_LAYER layer) { return mesh_.vCol(v, layer); }
    const vertexColor& vCol(ulong32 v, VERTEX_COLOR_LAYER layer) const { return mesh_.vCol(v, layer); }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    point3f& fNor(ulong32 f) override { return mesh_.fNor(f); }
    const point3f& fNor(ulong32 f) const override { return mesh_.fNor(f); }
    void clearAxisAlignedBoundingBoxRef() override { hasBoxRef_ = false; }
    void clearAxisAlignedBoundingBoxVert() override { hasBoxVert_ = false; }
    void clearVertexNormal() override { vertexNormalsUpdated_ = false; }
    void clearFaceNormal() override { faceNormalsUpdated_ = false; }
    void setFaceNormalsAreUpdated(bool b) { faceNormalsUpdated_ = b; }
    void setVertexNormalsAreUpdated(bool b) { vertexNormalsUpdated_ = b; }
    bool areFaceNormalsUpdated() const { return faceNormalsUpdated_; }
    bool areVertexNormalsUpdated() const { return vertexNormalsUpdated_; }
    void computeVertexFaceNormalizedNormals(bool force) override;
    void computeVertexFaceNormals(bool force) override { computeVertexFaceNormalizedNormals(force); }
    void setVertexColor(const vertexColor& c) override;
    using meshInterface::setVertexColor;
    void setVertexColorAlpha(std::uint8_t a) override;
    void laplacianSmoothing(ulong32 iterations) override;
    // Laplacian passes each followed by the push-back of the HC filter, so
    // that the surface does not shrink.
    void hCLaplacianSmoothing(ulong32 iterations) override;
    void taubinSmoothing(ulong32 iterations, float lambda, float mu) override;
    ulong32 removeUnReferenceVertex() override { return mesh_.removeUnReferenceVertex(); }
    ulong32 removeIsolatePieces(ulong32 minFaces) override;
    ulong32 removeDegenerateFace() override;
    ulong32 removeZeroAreaFace() override;
    // Deletes the live faces whose area lies outside [minArea, maxArea].
    ulong32 removeFaceOutOfRangeArea(float minArea, float maxArea) override;
    ulong32 removeDuplicateFaces() override;
    ulong32 removeNotManifoldFlagFaces() override;
    // Deletes the faces around vertices whose faces form more than one fan
    // (the fans after the largest one).
    ulong32 removeNotManifoldVertices() override;
    bool decimate(ulong32 targetFaces, SYSTEM::callBack* progress = nullptr) override;
    meshBox computedBoundingBoxRef(bool recompute) override;
    meshBox computedBoundingBoxVert(bool recompute) override;
    void reverseFaceOrder(bool updateNormals) override;
    bool readPlyFromFile(const wstring& path, SYSTEM::callBack* progress = nullptr) override;
    bool writePlyToFile(const wstring& path, bool binary, bool colors,
                        SYSTEM::callBack* progress = nullptr) const override;
    bool writeObjToFile(const wstring& path, bool normals, SYSTEM::callBack* progress = nullptr) const override;
    bool writePointsToFile(const wstring& path, SYSTEM::callBack* progress = nullptr) const override;
    bool readStlFromFile(const wstring& path, bool mergeVertices, SYSTEM::callBack* progress = nullptr) override;
    bool writeStlToFile(const wstring& path, bool binary, SYSTEM::callBack* progress = nullptr) const override;
    bool readObjFromFile(const wstring& path, SYSTEM::callBack* progress = nullptr);
    // Native format; the five switches say what is written: vertex normals,
    // colours, selection, named channels, deleted elements (false: the file
    // holds the compacted live mesh).
    bool readNxmFromFile(const wstring& path, SYSTEM::callBack* progress = nullptr);
    bool writeNxmToFile(const wstring& path, bool normals, bool colors, bool selection, bool channels,
                        bool deleted, SYSTEM::callBack* progress = nullptr) const;
    bool writeNxmToFile(const wstring& path, SYSTEM::callBack* progress = nullptr) const;
    ulong32 removeDuplicateVertices() override;
    bool isFaceSelected(ulong32 f) const override { return mesh_.isFaceSelected(f); }
    bool isFaceDeleted(ulong32 f) const override { return mesh_.isFaceDeleted(f); }
    bool isVertexSelected(ulong32 v) const override { return mesh_.isVertSelected(v); }
    bool isVertexDeleted(ulong32 v) const override { return mesh_.isVertDeleted(v); }
    void selectFace(ulong32 f) override;
    void deselectFace(ulong32 f) override;
    void selectVert(ulong32 v) override { mesh_.selectVert(v, true); }
    void deselectVert(ulong32 v) override { mesh_.selectVert(v, false); }
    void selectAllFaces() override;
    void deselectAllFaces() override;
    void deselectAllVertices() override;
    void invertSelectedFaces() override;
    void invertVertexSelection() override;
    ulong32 eraseSelectedFaces() override;
    void selectBorderVerdex() override;
    void importFromMeshInterface(const meshInterface* other) override;
    void resizeFaceFlags(ulong32 n) override { mesh_.resizeFaceFlags(n); }
    void resizeFvData(ulong32 n) override { mesh_.resizeFaceFlags(n); }
    void resizeVertFlags(ulong32 n) override { mesh_.resizeVertFlags(n); }
    void computeFaceFlags() override { mesh_.computeEVEF(); }
    void computeVertexFlags() override { mesh_.computeEVEF(); }
    void computeEdgeFlags() override { mesh_.computeEVEF(); }
    float computeAverageLengthEdge() const override;
    bool isVisible() const override { return editableObject::isVisible(); }
    void setVertexColorLayer(VERTEX_COLOR_LAYER l) override
    {
        mesh_.setVertexColorLayer(editMesh::VERTEX_COLOR_LAYER(l));
    }
    VERTEX_COLOR_LAYER getVertexColorLayer() const { return VERTEX_COLOR_LAYER(mesh_.getVertexColorLayer()); }
    void subSet(meshInterface* target, std::vector<ulong32>& faces) override;

    // --- spatial indexes of the embedded mesh (see editMesh) ------------------
    bool hasVertexSpatial() const override { return mesh_.hasVertexSpatial(); }
    bool hasFaceSpatial() const override { return mesh_.hasFaceSpatial(); }
    void computeVABBTree(ulong32 leafSize) override { mesh_.computeVABBTree(leafSize); }
    void computeFABBTree(ulong32 leafSize) override { mesh_.computeFABBTree(leafSize); }
    void clearSpatialIndexing() override { mesh_.clearSpatialIndexing(); }
    MATH::SPATIAL::spatialIndexingInterface<float>* getFaceSpatial() override { return mesh_.getFaceSpatial(); }
    MATH::SPATIAL::spatialIndexingInterface<float>* getVertexSpatial() override { return mesh_.getVertexSpatial(); }

    // --- queries of the node --------------------------------------------------
    using meshInterface::getRayIntersect;
    // True when a live face meets the sphere; the first form copies those
    // faces into `target` (when not null), the second lists them.
    bool getSphereIntersect(const MATH::sphere3<float>& sphere, meshInterface* target);
    bool getSphereIntersect(const MATH::sphere3<float>& sphere, std::vector<ulong32>& faces);
    // Point of the live surface nearest to p within maxDistance: its
    // distance, the point and the face; false when none is that close.
    bool getClosestPoint(const point3f& p, float maxDistance, float& distance, point3f& closest, ulong32& face);
    // Live vertex nearest to p within maxDistance.
    bool getClosestVertex(const point3f& p, float maxDistance, float& distance, point3f& closest, ulong32& vertex) const;
    // Closes the holes of at most maxEdges border edges with triangles;
    // returns the number of holes closed (a hole that cannot be closed
    // without crossing the surface stays open and is not counted).
    ulong32 holeFilling(ulong32 maxEdges);

    // --- node ---------------------------------------------------------------
    // Draws the live faces through the renderer of `context` with the
    // transform and states in force (nothing while hidden or switched off),
    // then the children. Defined with the renderer hook (meshRenderHook.cpp).
    void render(RENDERING::renderingContext* context) override;
    void draw(RENDERING::renderingContext* context) override { render(context); }
    // Releases the renderers' buffers of the mesh (they are made again at
    // the next drawing).
    bool discard() override;
    // Makes every renderer upload the mesh again at its next drawing: call
    // after moving vertices in place (counts that change are noticed anyway).
    bool invalidateRenderData();
    // Invalidates the render data once the embedded mesh's render stamp
    // moved (editMesh::invalidateAllRenderFlags); called before drawing.
    void syncRenderStamp()
    {
        if (mesh_.getRenderStamp() != drawnRenderStamp_) {
            drawnRenderStamp_ = mesh_.getRenderStamp();
            invalidateRenderData();
        }
    }
    void deleteFace(ulong32 f);
    // Full deep copy, owned by the caller (editMeshNodeOperations.cpp).
    editMeshNode* clone() const { return new editMeshNode(*this); }
    // The embedded mesh's checkMeshState plus flag storage sizes.
    bool checkState() const;
    // Nearest hit of the ray origin + t dir (t >= 0) with a live face (polygons
    // by their fan triangles): hit point, face and t; false when none.
    bool getRayIntersect(const point3f& origin, const point3f& dir, point3f& hit, ulong32& face, float& t) const;
    editMesh* getEditMesh() { return &mesh_; }
    const editMesh* getEditMesh() const { return &mesh_; }
    const std::vector<ulong32>& getSelectedFaces() const { return selectedFaces_; }
    EDIT_MESH_DISPLAY_MODE getDisplayMode() const { return displayMode_; }
    MESH_SHADING getSurfaceDisplayMode() const { return MESH_SHADING(renderStates.shading.cV()); }
    void setABBTreeVisible(bool b) { abbTreeVisible_ = b; }
    bool getABBTreeVisible() const { return abbTreeVisible_; }
    void setFaceSelectionColor(const vertexColor& c) { faceSelectionColor = c; }
    const vertexColor& getFaceSelectionColor() const { return faceSelectionColor.cV(); }
    SYSTEM::mutex& getMutex() { return mutex_; }

    // Colour of the selected faces.
    SYSTEM::fieldBase<vertexColor> faceSelectionColor{vertexColor{255, 0, 0, 255}};

private:
    void updateSelectedFaces();

    editMesh mesh_;
    std::vector<ulong32> selectedFaces_;
    meshBox boxRef_;
    meshBox boxVert_;
    bool hasBoxRef_ = false;
    bool hasBoxVert_ = false;
    bool abbTreeVisible_ = false;
    bool faceNormalsUpdated_ = false;
    bool vertexNormalsUpdated_ = false;
    EDIT_MESH_DISPLAY_MODE displayMode_ = DISPLAY_SURFACE;
    SYSTEM::mutex mutex_;
    wstring fileName_;
    std::uint64_t drawnRenderStamp_ = 0;
};

} // namespace NUX::MESH::EDITING
