// meshInterface: the full interface of a mesh object on top of the accessor
// meshInterfaceDLL: building, normals, colours, cleaning, selection, file
// input and output. The edit-mesh node implements it; callers that only need
// to read and write a mesh take a meshInterface*.
//
// File operations return false on any failure and then leave the mesh as it
// was; writers replace an existing file only once the new one is complete.
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/ray3.h"
#include "engine_types/mesh/meshInterfaceDLL.h"
#include "engine_types/mesh/meshTypes.h"
#include "engine_types/scene/renderState.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/math/mathFields.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}
namespace NUX::MATH::SPATIAL {
template <typename T>
class spatialIndexingInterface;
}
namespace NUX::RENDERING {
class renderingContext;
}

namespace NUX::MESH {

class meshInterface : public meshInterfaceDLL {
public:
    enum VERTEX_COLOR_LAYER : ulong32 { VERTEX_COLOR_LAYER_0 = 0, VERTEX_COLOR_LAYER_1 = 1 };
    // Surface display mode, the first field of the render states.
    enum MESH_SHADING : ulong32 { MESH_SHADING_FLAT = 0, MESH_SHADING_SMOOTH = 1, MESH_SHADING_WIRE = 2 };
    // Bits of the render-flag field of the render states: what a mesh draws.
    enum RENDER_FLAGS : int {
        RENDER_FACES = 1,
        RENDER_WIREFRAME = 2,
        RENDER_POINTS = 4,
        RENDER_VERTEX_COLORS = 8,
        RENDER_FACE_SELECTION = 16
    };

    // The render states one mesh draws with (render mode, render flags, two
    // colours, material, colour-material, alpha, blend, cull, point size).
    using meshMaterialStruct = RENDERING::RENDERSTATE::meshRenderStates;

    meshInterface();
    meshInterface(const meshInterface&) = default;
    meshInterface& operator=(const meshInterface&) = default;
    ~meshInterface() override = default;

    ulong32 f2vNum(ulong32 f) const override = 0;
    bool hasVertFlags() const override = 0;
    bool hasEdgeFlags() const override = 0;

    // The mesh's own render states: every mesh draws with them, and a mesh
    // whose material is translucent is blended and depth-ordered.
    virtual meshMaterialStruct* getMeshMaterial() { return &renderStates; }
    const meshMaterialStruct* getMeshMaterial() const { return &renderStates; }
    // Render flags (RENDER_FLAGS bits) and the surface display mode.
    void setRenderFlags(int flags) { renderStates.displayFlags = SYSTEM::flags<int>(flags); }
    int getRenderFlags() const { return renderStates.displayFlags.cV().getMask(); }
    void setRenderMode(MESH_SHADING mode) { renderStates.shading = ulong32(mode); }
    MESH_SHADING getRenderMode() const { return MESH_SHADING(renderStates.shading.cV()); }
    // True while the material's diffuse colour is not fully opaque.
    bool isTranslucent() const { return renderStates.material.diffuse.cV().a < 255; }

    // --- spatial indexes (none by default) -------------------------------
    virtual bool hasVertexSpatial() const { return false; }
    virtual bool hasFaceSpatial() const { return false; }
    virtual void computeVABBTree(ulong32) {}
    virtual void computeFABBTree(ulong32) {}
    virtual void clearSpatialIndexing() {}
    virtual MATH::SPATIAL::spatialIndexingInterface<float>* getFaceSpatial() { return nullptr; }
    virtual MATH::SPATIAL::spatialIndexingInterface<float>* getVertexSpatial() { return nullptr; }

    virtual void computeFaceFaceTopology() = 0;
    virtual void clearFaceFaceTopology() = 0;
    virtual bool clear() = 0;
    virtual void vertexReserve(ulong32 n) = 0;
    virtual void vertexNormalResize(ulong32) {}
    virtual void vertexColorReserve(ulong32 n) = 0;
    virtual void facesReserve(ulong32 n) = 0;
    virtual void addTriFace(ulong32 a, ulong32 b, ulong32 c) = 0;
    virtual void addQuadFace(ulong32 a, ulong32 b, ulong32 c, ulong32 d) = 0;
    virtual ulong32 addVertex(const point3f& p) = 0;
    virtual ulong32 addVertex(float x, float y, float z) = 0;
    virtual ulong32 getSelFn() const { return 0; }
    virtual ulong32 getSelVn() const { return 0; }
    // Per-corner forms: the position, normal and colour of corner i of face f
    // (the vertex fV(f, i)); f < fn() and i < f2vNum(f), unchecked like the
    // per-vertex forms.
    virtual point3f& vPos(ulong32 f, ulong32 i) { return vPos(fV(f, i)); }
    virtual const point3f& vPos(ulong32 f, ulong32 i) const { return vPos(fV(f, i)); }
    virtual point3f& vPos(ulong32 v) = 0;
    virtual const point3f& vPos(ulong32 v) const = 0;
    virtual point3f& vNor(ulong32 f, ulong32 i) { return vNor(fV(f, i)); }
    virtual const point3f& vNor(ulong32 f, ulong32 i) const { return vNor(fV(f, i)); }
    virtual point3f& vNor(ulong32 v) = 0;
    virtual const point3f& vNor(ulong32 v) const = 0;
    virtual vertexColor& vCol(ulong32 f, ulong32 i) { return vCol(fV(f, i)); }
    virtual const vertexColor& vCol(ulong32 f, ulong32 i) const { return vCol(fV(f, i)); }
    virtual vertexColor& vCol(ulong32 v) = 0;
    virtual const vertexColor& vCol(ulong32 v) const = 0;
    virtual point3f& fNor(ulong32 f) = 0;
    virtual const point3f& fNor(ulong32 f) const = 0;
    virtual void clearAxisAlignedBoundingBoxRef() = 0;
    virtual void clearAxisAlignedBoundingBoxVert() = 0;
    virtual void clearVertexNormal() = 0;
    virtual void clearFaceNormal() = 0;
    // Unit face and vertex normals; `force` recomputes normals already marked
    // up to date.
    virtual void computeVertexFaceNormalizedNormals(bool force) = 0;
    virtual void computeVertexFaceNormals(bool force) = 0;
    virtual void setVertexColor(const vertexColor& c) = 0;
    void setVertexColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
    {
        setVertexColor(vertexColor{r, g, b, a});
    }
    virtual void setVertexColorAlpha(std::uint8_t a) = 0;
    // Smoothing of the vertex positions (nothing by default).
    virtual void laplacianSmoothing(ulong32) {}
    virtual void hCLaplacianSmoothing(ulong32) {}
    virtual void taubinSmoothing(ulong32, float, float) {}
    // Clean-ups; each returns the number of elements removed (0 by default).
    virtual ulong32 removeUnReferenceVertex() = 0;
    virtual ulong32 removeIsolatePieces(ulong32) { return 0; }
    virtual ulong32 removeDegenerateFace() = 0;
    virtual ulong32 removeZeroAreaFace() = 0;
    virtual ulong32 removeFaceOutOfRangeArea(float, float) { return 0; }
    virtual ulong32 removeDuplicateFaces() { return 0; }
    virtual ulong32 removeNotManifoldFlagFaces() { return 0; }
    virtual ulong32 removeNotManifoldVertices() { return 0; }
    virtual bool decimate(ulong32, SYSTEM::callBack* = nullptr) { return false; }
    // Box of the vertices: the reference box is cached until cleared
    // (`recompute` forces it), the vertex box is recomputed when asked.
    virtual meshBox computedBoundingBoxRef(bool recompute) = 0;
    virtual meshBox computedBoundingBoxVert(bool recompute) = 0;
    virtual void reverseFaceOrder(bool updateNormals) = 0;
    virtual bool readPlyFromFile(const wstring& path, SYSTEM::callBack* progress = nullptr) = 0;
    virtual bool writePlyToFile(const wstring& path, bool binary, bool colors,
                                SYSTEM::callBack* progress = nullptr) const = 0;
    virtual bool writeObjToFile(const wstring& path, bool normals, SYSTEM::callBack* progress = nullptr) const = 0;
    virtual bool writePointsToFile(const wstring& path, SYSTEM::callBack* progress = nullptr) const = 0;
    virtual bool readStlFromFile(const wstring& path, bool mergeVertices, SYSTEM::callBack* progress = nullptr) = 0;
    virtual bool writeStlToFile(const wstring& path, bool binary, SYSTEM::callBack* progress = nullptr) const = 0;
    virtual ulong32 removeDuplicateVertices() = 0;

    // --- primitives: each replaces the mesh by a closed (or, for the quads,
    // single-sided) surface with outward normals, its normals computed and
    // its adjacency built.
    // A square of side `size` on the plane, centred on the point of the
    // plane nearest the origin, facing along the plane's normal.
    virtual void makeQuad(const MATH::plane3<float>& plane, float size);
    // The quad a, b, c, d (counter-clockwise seen from its front).
    virtual void makeQuad(const point3f& a, const point3f& b, const point3f& c, const point3f& d);
    // The cube [-0.5, 0.5]^3.
    virtual void makeCube();
    // Unit sphere about the origin: `rings` bands from pole to pole (at
    // least 2), `segments` around (at least 3).
    virtual void makeSphere(ulong32 rings, ulong32 segments);
    // Cone along +z from the base (z = 0, radius `baseRadius`) to the tip
    // (z = height); a top radius above 0 makes a truncated cone.
    virtual void makeCone(ulong32 segments, float baseRadius, float topRadius, float height);
    // Cylinder along +z from z = 0 to `height`, capped, with `stacks` bands.
    virtual void makeCylinder(ulong32 segments, ulong32 stacks, float bottomRadius, float topRadius, float height);
    virtual bool isFaceSelected(ulong32 f) const = 0;
    virtual bool isFaceDeleted(ulong32 f) const = 0;
    virtual bool isVertexSelected(ulong32 v) const = 0;
    virtual bool isVertexDeleted(ulong32 v) const = 0;
    virtual void selectFace(ulong32) {}
    virtual void deselectFace(ulong32) {}
    virtual void selectVert(ulong32 v) = 0;
    virtual void deselectVert(ulong32 v) = 0;
    virtual void selectAllFaces() = 0;
    virtual void deselectAllFaces() = 0;
    virtual void deselectAllVertices() = 0;
    virtual void invertSelectedFaces() = 0;
    virtual void invertVertexSelection() = 0;
    virtual ulong32 eraseSelectedFaces() = 0;
    virtual void selectBorderVerdex() = 0;
    // Selects (or, with `deselect`, deselects) the live faces whose centre,
    // projected with the view of the last updateRenderMatrix, lies in the
    // screen rectangle; returns the number of faces changed.
    virtual ulong32 selectFacesWithRect(float x0, float y0, float x1, float y1, bool deselect);
    // The same for the live faces that meet the sphere (object space).
    virtual ulong32 selectFacesWithSphere(const MATH::sphere3<float>& sphere, bool deselect);
    // Replaces this mesh by the live content of `other` read through its
    // interface.
    virtual void importFromMeshInterface(const meshInterface* other) = 0;

    // --- picking: screen positions are pixels of the view captured by the
    // last updateRenderMatrix (x right, y down); rays and hits are in the
    // mesh's own coordinates.
    // The ray through the screen point; false without a captured view.
    virtual bool pickRay(float x, float y, point3f& origin, point3f& direction) const;
    // Nearest hit of the ray with a live face; false when none.
    virtual bool getRayIntersect(float x, float y, point3f& hit, ulong32& face) const;
    virtual bool getRayIntersect(float x, float y, point3f& hit) const;
    virtual bool getRayIntersect(const MATH::ray3<float>& ray, point3f& hit, ulong32& face) const;
    virtual bool getRayIntersect(const MATH::ray3<float>& ray, point3f& hit) const;
    // The segments where the plane cuts the live faces, one per crossed
    // face; false when the plane meets no face.
    virtual bool getPlaneIntersect(const MATH::plane3<float>& plane, std::vector<std::pair<point3f, point3f>>& segments) const;
    // True when face f faces away from the eye of the given view.
    virtual bool isABackFace(ulong32 f, const RENDERING::RENDERSTATE::viewportstate& viewport,
                             const RENDERING::cameraState& camera, const RENDERING::transformState& transform) const;
    // Draws the mesh through the context (nothing by default); discard
    // releases what the renderers hold for it.
    virtual void draw(RENDERING::renderingContext*) {}
    virtual bool discard();
    virtual void resizeFaceFlags(ulong32) {}
    virtual void resizeFvData(ulong32) {}
    virtual void resizeVertFlags(ulong32) {}
    virtual void computeFaceFlags() = 0;
    virtual void computeVertexFlags() = 0;
    virtual void computeEdgeFlags() = 0;
    // Per vertex: 1 on a boundary (an edge with one face), else 0; and the
    // same as bools, true for the vertices of the border loops.
    virtual void markBoundaryVertex(std::vector<std::uint8_t>& marks) const;
    virtual void markBorderVertex(std::vector<bool>& marks) const;
    // Moves every vertex along its normal, by its own distance or by one
    // distance for all; `updateNormals` recomputes the normals afterwards.
    virtual void inflate(const std::vector<float>& distances, bool updateNormals);
    virtual void inflate(float distance, bool updateNormals);
    virtual float computeAverageLengthEdge() const = 0;
    // Captures the viewport, camera and world transform in force in the
    // context, for picking and rectangle selection.
    virtual void updateRenderMatrix(RENDERING::renderingContext* context);
    virtual bool isVisible() const = 0;
    virtual void setVertexColorLayer(VERTEX_COLOR_LAYER) {}
    // Copies the faces `faces` of this mesh into `target`.
    virtual void subSet(meshInterface* target, std::vector<ulong32>& faces) = 0;

    // The world transform, viewport and camera of the last updateRenderMatrix
    // (renderMatrix holds the world transform times the view-projection).
    SYSTEM::fieldBase<MATH::matrix4<float>> renderMatrix;
    SYSTEM::fieldBase<MATH::axisAlignedBox3<float>> boundingBoxRef;
    SYSTEM::fieldBase<MATH::axisAlignedBox3<float>> boundingBoxVert;
    meshMaterialStruct renderStates;
    RENDERING::RENDERSTATE::viewportstate viewport;
    RENDERING::cameraState camera;
    RENDERING::transformState transform;
    // Integer tag of the owner (the stage selection keeps a stage number).
    std::int64_t tag = 0;

protected:
    // True once updateRenderMatrix captured a view.
    bool hasRenderView() const { return hasView_; }

private:
    bool hasView_ = false;
};

} // namespace NUX::MESH
