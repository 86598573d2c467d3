// meshInterface: the full interface of a mesh object on top of the accessor
// meshInterfaceDLL: building, normals, colours, cleaning, selection, file
// input and output. The edit-mesh node implements it; callers that only need
// to read and write a mesh take a meshInterface*.
//
// File operations return false on any failure and then leave the mesh as it
// was; writers replace an existing file only once the new one is complete.
#pragma once

#include "engine_types/mesh/meshInterfaceDLL.h"
#include "engine_types/mesh/meshTypes.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}
namespace NUX::RENDERING::RENDERSTATE {
class meshRenderStates;
}

namespace NUX::MESH {

class meshInterface : public meshInterfaceDLL {
public:
    enum VERTEX_COLOR_LAYER : ulong32 { VERTEX_COLOR_LAYER_0 = 0, VERTEX_COLOR_LAYER_1 = 1 };
    enum MESH_SHADING : ulong32 { MESH_SHADING_FLAT = 0, MESH_SHADING_SMOOTH = 1, MESH_SHADING_WIRE = 2 };

    // The render states one mesh draws with (render mode, render flags, two
    // colours, material, colour-material, alpha, blend, cull, point size).
    using meshMaterialStruct = RENDERING::RENDERSTATE::meshRenderStates;

    meshInterface() = default;
    meshInterface(const meshInterface&) = default;
    meshInterface& operator=(const meshInterface&) = default;
    ~meshInterface() override = default;

    ulong32 f2vNum(ulong32 f) const override = 0;
    bool hasVertFlags() const override = 0;
    bool hasEdgeFlags() const override = 0;

    // The mesh's own render states; null for a mesh that keeps none (the
    // settings' material changes then leave it as it is).
    virtual meshMaterialStruct* getMeshMaterial() { return nullptr; }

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
    virtual point3f& vPos(ulong32 v) = 0;
    virtual const point3f& vPos(ulong32 v) const = 0;
    virtual point3f& vNor(ulong32 v) = 0;
    virtual const point3f& vNor(ulong32 v) const = 0;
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
    virtual ulong32 removeUnReferenceVertex() = 0;
    virtual ulong32 removeDegenerateFace() = 0;
    virtual ulong32 removeZeroAreaFace() = 0;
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
    virtual bool isFaceSelected(ulong32 f) const = 0;
    virtual bool isFaceDeleted(ulong32 f) const = 0;
    virtual bool isVertexSelected(ulong32 v) const = 0;
    virtual bool isVertexDeleted(ulong32 v) const = 0;
    virtual void selectFace(ulong32) {}
    virtual void selectVert(ulong32 v) = 0;
    virtual void deselectVert(ulong32 v) = 0;
    virtual void selectAllFaces() = 0;
    virtual void deselectAllFaces() = 0;
    virtual void deselectAllVertices() = 0;
    virtual void invertSelectedFaces() = 0;
    virtual void invertVertexSelection() = 0;
    virtual ulong32 eraseSelectedFaces() = 0;
    virtual void selectBorderVerdex() = 0;
    // Replaces this mesh by the live content of `other` read through its
    // interface.
    virtual void importFromMeshInterface(const meshInterface* other) = 0;
    virtual void resizeFaceFlags(ulong32) {}
    virtual void resizeFvData(ulong32) {}
    virtual void resizeVertFlags(ulong32) {}
    virtual void computeFaceFlags() = 0;
    virtual void computeVertexFlags() = 0;
    virtual void computeEdgeFlags() = 0;
    virtual float computeAverageLengthEdge() const = 0;
    virtual bool isVisible() const = 0;
    virtual void setVertexColorLayer(VERTEX_COLOR_LAYER) {}
    // Copies the faces `faces` of this mesh into `target`.
    virtual void subSet(meshInterface* target, std::vector<ulong32>& faces) = 0;
};

} // namespace NUX::MESH
