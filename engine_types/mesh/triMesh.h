// triMesh: the triangle mesh of scan post-processing. A second mesh
// interface next to the edit-mesh node (plain triangle arrays, face-face
// adjacency on demand) with its own render buffers, drawn as a scene node.
// It does not serve the plug-in mesh accessor: getvPos .. eFNum keep their
// do-nothing defaults. Also the records of scan alignment (alignParam,
// align) and of moving-least-squares projection (mlsProjection).
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMesh.h"
#include "engine_types/mesh/meshInterface.h"
#include "engine_types/scene/node.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/system/flags.h"

#include <cstdint>
#include <vector>

namespace NUX::MESH::POSTPROCESSING {

class triMesh : public meshInterface, public SG::node {
public:
    enum FACE_FLAG : char { FACE_DELETED = 1, FACE_SELECTED = 2 };
    enum VERT_FLAG : std::uint16_t { VERT_DELETED = 1, VERT_SELECTED = 2 };

    triMesh() = default;
    triMesh(const triMesh&) = default;
    triMesh& operator=(const triMesh&) = default;
    ~triMesh() override = default;

    // --- accessor: the parts a triMesh answers --------------------------------
    ulong32& vE(ulong32, ulong32) override { return unused_; }
    const ulong32& vE(ulong32, ulong32) const override { return unused_; }
    ulong32& eV(ulong32, ulong32) override { return unused_; }
    ulong32 fn() const override { return ulong32(indices.size() / 3); }
    ulong32 vn() const override { return ulong32(positions.size()); }
    bool hasVN() const override { return normals.size() == positions.size() && !positions.empty(); }
    bool hasFN() const override { return faceNormals.size() == fn() && fn() != 0; }
    bool hasVC() const override { return colors.size() == positions.size() && !positions.empty(); }
    bool hasBBRef() const override { return hasBoxRef_; }
    bool hasBBVert() const override { return hasBoxVert_; }
    bool hasFF() const override { return f2fStart.size() == std::size_t(fn()) + 1; }
    ulong32 f2fNum(ulong32 f) const override { return hasFF() ? f2fStart[f + 1] - f2fStart[f] : 0; }
    ulong32 f2f(ulong32 f, ulong32 i) const override { return f2fList[f2fStart[f] + i]; }
    ulong32& fV0(ulong32 f) override { return indices[3 * std::size_t(f)]; }
    const ulong32& fV0(ulong32 f) const override { return indices[3 * std::size_t(f)]; }
    ulong32& fV1(ulong32 f) override { return indices[3 * std::size_t(f) + 1]; }
    const ulong32& fV1(ulong32 f) const override { return indices[3 * std::size_t(f) + 1]; }
    ulong32& fV2(ulong32 f) override { return indices[3 * std::size_t(f) + 2]; }
    const ulong32& fV2(ulong32 f) const override { return indices[3 * std::size_t(f) + 2]; }
    ulong32& fV(ulong32 f, ulong32 i) override { return indices[3 * std::size_t(f) + i]; }
    const ulong32& fV(ulong32 f, ulong32 i) const override { return indices[3 * std::size_t(f) + i]; }
    ulong32 f2vNum(ulong32 f) const override { return f < fn() ? 3 : 0; }
    bool hasFaceFlags() const override { return true; }
    bool hasVertFlags() const override { return true; }
    bool hasEdgeFlags() const override { return false; }

    // --- mesh interface --------------------------------------------------------
    // Face-face adjacency across shared edges (any number of faces per edge).
    void computeFaceFaceTopology() override;
    void clearFaceFaceTopology() override;
    // Empties the mesh (the render buffers are released when next cached).
    bool clear() override;
    void vertexReserve(ulong32 n) override { positions.reserve(n); }
    void vertexColorReserve(ulong32 n) override { colors.reserve(n); }
    void facesReserve(ulong32 n) override { indices.reserve(3 * std::size_t(n)); }
    // Ignored when a corner is out of range.
    void addTriFace(ulong32 a, ulong32 b, ulong32 c) override;
    void addQuadFace(ulong32 a, ulong32 b, ulong32 c, ulong32 d) override;
    ulong32 addVertex(const point3f& p) override;
    ulong32 addVertex(float x, float y, float z) override { return addVertex(point3f(x, y, z)); }
    ulong32 getSelFn() const override { return 0; }
    ulong32 getSelVn() const override { return 0; }
    using meshInterface::vPos;
    using meshInterface::vNor;
    using meshInterface::vCol;
    point3f& vPos(ulong32 v) override { return positions[v]; }
    const point3f& vPos(ulong32 v) const override { return positions[v]; }
    point3f& vNor(ulong32 v) override;
    const point3f& vNor(ulong32 v) const override { return normals[v]; }
    vertexColor& vCol(ulong32 v) override;
    const vertexColor& vCol(ulong32 v) const override { return colors[v]; }
    point3f& fNor(ulong32 f) override;
    const point3f& fNor(ulong32 f) const override { return faceNormals[f]; }
    void clearAxisAlignedBoundingBoxRef() override { hasBoxRef_ = false; }
    void clearAxisAlignedBoundingBoxVert() override { hasBoxVert_ = false; }
    void clearVertexNormal() override { normals.clear(); }
    void clearFaceNormal() override { faceNormals.clear(); }
    void computeVertexFaceNormalizedNormals(bool force) override;
    void computeVertexFaceNormals(bool force) override { computeVertexFaceNormalizedNormals(force); }
    void setVertexColor(const vertexColor& c) override;
    using meshInterface::setVertexColor;
    void setVertexColorAlpha(std::uint8_t a) override;
    ulong32 removeUnReferenceVertex() override;
    ulong32 removeDegenerateFace() override;
    ulong32 removeZeroAreaFace() override;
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
    ulong32 removeDuplicateVertices() override;
    bool isFaceSelected(ulong32 f) const override { return faceFlags[f].isAnySet(FACE_SELECTED); }
    bool isFaceDeleted(ulong32 f) const override { return faceFlags[f].isAnySet(FACE_DELETED); }
    bool isVertexSelected(ulong32 v) const override { return (vertFlags[v] & VERT_SELECTED) != 0; }
    bool isVertexDeleted(ulong32 v) const override { return (vertFlags[v] & VERT_DELETED) != 0; }
    void selectFace(ulong32 f) override;
    void selectVert(ulong32 v) override { vertFlags[v] |= VERT_SELECTED; }
    void deselectVert(ulong32 v) override { vertFlags[v] &= std::uint16_t(~VERT_SELECTED); }
    void selectAllFaces() override;
    void deselectAllFaces() override;
    void deselectAllVertices() override;
    void invertSelectedFaces() override;
    void invertVertexSelection() override;
    ulong32 eraseSelectedFaces() override;
    void selectBorderVerdex() override;
    void importFromMeshInterface(const meshInterface* other) override;
    // The engine's smoothings, clean-ups and decimation, run on an editable
    // copy whose result is taken back (the counts are the engine's).
    void laplacianSmoothing(ulong32 iterations) override;
    void hCLaplacianSmoothing(ulong32 iterations) override;
    void taubinSmoothing(ulong32 iterations, float lambda, float mu) override;
    ulong32 removeIsolatePieces(ulong32 minFaces) override;
    ulong32 removeFaceOutOfRangeArea(float minArea, float maxArea) override;
    ulong32 removeDuplicateFaces() override;
    ulong32 removeNotManifoldFlagFaces() override;
    ulong32 removeNotManifoldVertices() override;
    bool decimate(ulong32 targetFaces, SYSTEM::callBack* progress = nullptr) override;
    // A triMesh keeps no spatial index: building one is refused (one line
    // says so) and none is ever there; picking runs over the faces instead.
    bool hasVertexSpatial() const override { return false; }
    bool hasFaceSpatial() const override { return false; }
    void computeVABBTree(ulong32) override;
    void computeFABBTree(ulong32) override;
    void clearSpatialIndexing() override {}
    MATH::SPATIAL::spatialIndexingInterface<float>* getFaceSpatial() override { return nullptr; }
    MATH::SPATIAL::spatialIndexingInterface<float>* getVertexSpatial() override { return nullptr; }
    // Normals as many as asked, new ones zero.
    void vertexNormalResize(ulong32 n) override { normals.resize(n, point3f(0, 0, 0)); }
    // Draws the mesh as its scene node does.
    void draw(RENDERING::renderingContext* context) override { render(context); }
    // Flags are kept in step with the elements; these do nothing.
    void resizeFaceFlags(ulong32) override {}
    void resizeVertFlags(ulong32) override {}
    void computeFaceFlags() override {}
    void computeVertexFlags() override {}
    void computeEdgeFlags() override {}
    float computeAverageLengthEdge() const override;
    bool isVisible() const override { return true; }
    void setVertexColorLayer(VERTEX_COLOR_LAYER) override {}
    // `target` must be a triMesh: it becomes the sub-mesh of this one made
    // of `faces` (see subSet(triMesh*, ...), here with the roles as the
    // interface names them).
    void subSet(meshInterface* source, std::vector<ulong32>& faces) override;

    // This mesh becomes the sub-mesh of `source` made of the listed faces.
    virtual void subSet(triMesh* source, std::vector<ulong32>& faces);
    // Uploads positions, normals and colours (when complete) and the live
    // triangles to the renderer of the last rendering context; false without one.
    virtual bool cache();
    virtual bool isCached() const { return cached_; }

    // --- scene node ---------------------------------------------------------
    void render(RENDERING::renderingContext* context) override;

    // The faces `faces` of `source` (and the vertices they use, renumbered)
    // into `out`, which is cleared first; deleted or out-of-range faces are
    // skipped. With `keepAttributes` normals, colours and flags follow.
    static void subset(const triMesh& source, const std::vector<ulong32>& faces, triMesh& out, bool keepAttributes);
    // Replaces this mesh by the live content of every listed mesh, appended
    // in order. False (mesh unchanged) when the list holds a null pointer.
    bool buildFrom(const std::vector<meshInterface*>& meshes, SYSTEM::callBack* progress);
    // Conversions to and from the editable mesh (live faces only).
    void toEditMesh(editMesh& out) const;
    void fromEditMesh(const editMesh& in);

    std::uint64_t meshId = 0;
    MATH::matrix4<float> transform = MATH::matrix4<float>(true);
    std::vector<point3f> positions;
    std::vector<point3f> normals;
    std::vector<point3f> faceNormals;
    std::vector<vertexColor> colors;
    std::vector<ulong32> indices; // three per face
    std::vector<point3f> referencePositions; // positions before the last processing step, when kept
    std::vector<SYSTEM::flags<char>> faceFlags;
    std::vector<ulong32> f2fStart;
    std::vector<ulong32> f2fList;
    std::vector<std::uint16_t> vertFlags;
    std::uint64_t userValue = 0;
    std::uint64_t revision = 0;
    ulong32 cachedFaces = 0;
    RENDERING::vertexDeclaration declaration;
    RENDERING::vertexBuffer surfaceBuffer;
    RENDERING::vertexBuffer wireBuffer;
    RENDERING::vertexBuffer pointBuffer;
    RENDERING::indexBuffer indexBuffer;
    std::vector<std::uint8_t> renderMask; // per face: drawn when nonzero; empty: every live face

private:
    void changed();

    bool cached_ = false;
    RENDERING::renderer* render_ = nullptr;
    meshBox boxRef_;
    meshBox boxVert_;
    bool hasBoxRef_ = false;
    bool hasBoxVert_ = false;
    ulong32 unused_ = 0;
};

// Parameters of a scan alignment: seven values and the pairs chosen.
class alignParam {
public:
    alignParam() = default;
    alignParam(const alignParam&) = default;
    alignParam& operator=(const alignParam&) = default;
    virtual ~alignParam() = default;

    std::uint32_t values[7] = {0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint64_t> pairs;
};

class align {
public:
    align() = default;
    align(const align&) = default;
    align& operator=(const align&) = default;
    virtual ~align() = default;

    std::uint64_t values[2] = {0, 0};
};

// Moving-least-squares projection parameters.
struct mlsProjection {
    float radius = 2.0f;
    std::int32_t iterations = 15;
    float tolerance = 0.0001f;
    float weight = 1.0f;
    bool projectNormals = true;
    float minDistance = -2.0f;
    float maxDistance = 2.0f;
    float maxNeighbours = 800.0f;
};

} // namespace NUX::MESH::POSTPROCESSING
