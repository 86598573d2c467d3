// renderer: the one drawing interface of the engine. A back end (the OpenGL
// renderer, the recording renderer of the tests) implements the pure
// operations; the base holds the window, projects and unprojects through the
// current camera and viewport, and runs the depth ordering of meshes.
// Also the GPU buffer value types (vertex declaration, index and vertex
// buffers) the back ends cache.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"
#include "engine_types/scene/color.h"
#include "engine_types/scene/renderState.h"
#include "engine_types/scene/transformState.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace NUX::SYSTEM {
class winMain;
}
namespace NUX::MESH {
class meshInterface;
}
namespace NUX::TEXTURE {
class texture;
class texture3D;
} // namespace NUX::TEXTURE
namespace NUX::GUI {
class font;
}
namespace NUX::CAM {
class frustumPlane;
}
namespace NUX::RENDERING::INSTANCING {
class textureInstance;
class renderTargetInstance;
} // namespace NUX::RENDERING::INSTANCING

namespace NUX::RENDERING {

class renderTargetOnTexture;

// Vertex components a vertex buffer can hold.
enum VERTEX_COMPONENT : std::uint32_t {
    VC_POSITION = 0,
    VC_NORMAL = 1,
    VC_COLOR = 2,
    VC_TEXCOORD0 = 3,
    VC_TEXCOORD1 = 4
};
enum PRIMITIVE_TYPE : std::uint32_t {
    PT_POINTS = 0,
    PT_LINES = 1,
    PT_LINE_STRIP = 2,
    PT_TRIANGLES = 3,
    PT_TRIANGLE_STRIP = 4
};

// Which components a vertex buffer holds, each with its size in floats.
class vertexDeclaration {
public:
    vertexDeclaration() = default;
    vertexDeclaration(const vertexDeclaration&) = default;
    vertexDeclaration& operator=(const vertexDeclaration&) = default;
    virtual ~vertexDeclaration() = default;

    std::map<std::uint32_t, std::uint32_t> components;
    // Back-end handle and stride in bytes.
    std::uint64_t handle = 0;
    std::uint32_t stride = 0;
};

class indexBuffer {
public:
    indexBuffer() = default;
    indexBuffer(const indexBuffer&) = default;
    indexBuffer& operator=(const indexBuffer&) = default;
    virtual ~indexBuffer() = default;

    // Bytes per index (2 or 4).
    std::uint32_t indexSize = 4;
    std::uint64_t handle = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t primitive = PT_TRIANGLES;
    std::vector<std::uint8_t> data;
};

class vertexBuffer {
public:
    // One component's data and back-end handle.
    struct element {
        std::uint32_t component = VC_POSITION;
        std::uint64_t handle = 0;
        std::vector<float> data;
    };

    vertexBuffer() = default;
    vertexBuffer(const vertexBuffer&) = default;
    vertexBuffer& operator=(const vertexBuffer&) = default;
    virtual ~vertexBuffer() = default;

    std::vector<std::uint32_t> components;
    std::vector<std::uint64_t> handles;
    std::vector<element> elements;
    std::vector<std::uint32_t> lockedComponents;
    vertexDeclaration declaration;
    std::uint64_t handle = 0;
    std::uint32_t vertexCount = 0;
};

enum depthOrderingType : std::uint32_t {
    // Translucent entries drawn after the opaque ones, far to near.
    DEPTH_ORDERING_BACK_TO_FRONT = 0,
    // Every entry drawn near to far (fewer overdrawn pixels).
    DEPTH_ORDERING_FRONT_TO_BACK = 1,
    // Drawn in insertion order.
    DEPTH_ORDERING_NONE = 2
};

// One mesh to draw: its transform, the mesh, its render states.
class depthOrderingEntry : public transformState {
public:
    depthOrderingEntry() = default;
    ~depthOrderingEntry() override;

    std::vector<MESH::meshInterface*> meshes;
    // View-space depth of the mesh's centre, ordering type, insertion index.
    float depth = 0.0f;
    std::uint32_t type = DEPTH_ORDERING_BACK_TO_FRONT;
    std::uint64_t sequence = 0;
    std::vector<RENDERSTATE::meshRenderStates> states;
    std::vector<MATH::point3<float>> centres;
    // Non-zero when the entry is drawn blended.
    std::uint32_t translucent = 0;
};

class renderer {
public:
    enum VERTEX_PROCESSING_TYPE : std::uint32_t { VP_SOFTWARE = 0, VP_HARDWARE = 1 };
    enum MULTI_SAMPLE_TYPE : std::uint32_t { MS_NONE = 0, MS_2 = 2, MS_4 = 4, MS_8 = 8 };
    enum RENDER_TYPE : std::uint32_t { RT_OPENGL = 0, RT_RECORDING = 1 };

    // The list of meshes of one drawing pass. Entries are shared: a copy
    // refers to the same entries, and each is deleted with its last list.
    class depthOrderingVector {
    public:
        struct item {
            std::uint64_t key = 0;
            std::shared_ptr<depthOrderingEntry> entry;
        };
        depthOrderingVector() = default;
        depthOrderingVector(const depthOrderingVector&) = default;
        depthOrderingVector& operator=(const depthOrderingVector&) = default;
        virtual ~depthOrderingVector();

        std::vector<item> entries;
    };

    // How the depth ordering reaches a mesh: the mesh layer installs these
    // (its render states, its centre in object space, its drawing call).
    struct meshAccess {
        const RENDERSTATE::meshRenderStates* (*states)(const MESH::meshInterface*) = nullptr;
        MATH::point3<float> (*centre)(const MESH::meshInterface*) = nullptr;
        void (*draw)(MESH::meshInterface*, renderingContext*) = nullptr;
    };
    static void setMeshAccess(const meshAccess& access);
    static const meshAccess& getMeshAccess();

    explicit renderer(SYSTEM::winMain* window = nullptr) : window_(window) {}
    renderer(const renderer&) = default;
    renderer& operator=(const renderer&) = default;
    virtual ~renderer() = default;

    // Copies the pixels of the rectangle as RGBA bytes, top row first.
    virtual bool readPixels(int x, int y, int width, int height, std::uint8_t* rgba) const;

    virtual bool createContext() = 0;
    virtual bool makeCurrentContext() = 0;
    virtual bool deleteContext() = 0;
    virtual bool swapBuffers() = 0;
    virtual osHandle getDC() const = 0;
    virtual int getMaxTextureSize() const = 0;
    virtual int getMaxTextureUnits() const = 0;
    virtual int getMaxLight() const = 0;
    virtual VERTEX_PROCESSING_TYPE getVertexProcessingType() const = 0;
    virtual VERTEX_PROCESSING_TYPE getCurrentVertexProcessingType() const = 0;
    virtual MULTI_SAMPLE_TYPE getMaxMultiSampleType() const = 0;
    virtual MULTI_SAMPLE_TYPE getCurrentMultiSampleType() const = 0;
    virtual bool getTextureNonPowerOfTwo() const = 0;
    virtual wstring getRenderName() const = 0;
    virtual RENDER_TYPE getRenderType() const = 0;
    virtual bool isSupportRenderTargetOnTexture() const = 0;
    virtual bool setCurrentVertexProcessingType(VERTEX_PROCESSING_TYPE type) = 0;
    virtual bool setCurrentMultiSampleType(MULTI_SAMPLE_TYPE type) = 0;
    virtual bool cacheRenderTargetOnTexture(renderTargetOnTexture* target) = 0;
    virtual bool isCachedRenderTargetOnTexture(const renderTargetOnTexture* target) const = 0;
    virtual bool discardRenderTargetOnTexture(renderTargetOnTexture* target) = 0;
    virtual void clear(bool colorBuffer, bool depthBuffer, const CORE::color& clearColor, float clearDepth) = 0;
    virtual bool resetDevice() = 0;
    virtual bool beginScene() = 0;
    virtual bool endScene() = 0;

    virtual void setAlphaState(const RENDERSTATE::alphastate& state) = 0;
    virtual void setClipPlaneState(const RENDERSTATE::clipPlanestate& state) = 0;
    virtual void setBlendState(const RENDERSTATE::blendstate& state) = 0;
    virtual void setCullState(const RENDERSTATE::cullstate& state) = 0;
    virtual void setLightingState(const RENDERSTATE::lightingstate& state) = 0;
    virtual void setLightState(const RENDERSTATE::lightstate& state) = 0;
    virtual void setColorMaterialState(const RENDERSTATE::colorMaterialstate& state) = 0;
    virtual void setMaterialState(const RENDERSTATE::materialstate& state) = 0;
    virtual void setTextureState(const INSTANCING::textureInstance& state, std::uint32_t unit) = 0;
    virtual void setTexture3DState(const TEXTURE::texture3D* texture, std::uint32_t unit) = 0;
    virtual void setZbufferState(const RENDERSTATE::zbufferstate& state) = 0;
    virtual void setColorBufferState(const RENDERSTATE::colorbufferstate& state) = 0;
    virtual void setViewportState(const RENDERSTATE::viewportstate& state) = 0;
    virtual void setScissorState(const RENDERSTATE::scissorstate& state) = 0;
    virtual void setWireFrameState(const RENDERSTATE::wireframestate& state) = 0;
    virtual void setPointSizeState(const RENDERSTATE::pointSizestate& state) = 0;
    virtual void setFogState(const RENDERSTATE::fogState& state) = 0;

    // The state last applied of each kind; null before the first.
    virtual const RENDERSTATE::alphastate* getCurrentAlphaState() const = 0;
    virtual const RENDERSTATE::clipPlanestate* getCurrentClipPlaneStateState(std::uint32_t index) const = 0;
    virtual const RENDERSTATE::blendstate* getCurrentBlendState() const = 0;
    virtual const RENDERSTATE::cullstate* getCurrentCullState() const = 0;
    virtual const RENDERSTATE::lightingstate* getCurrentLightingState() const = 0;
    virtual const RENDERSTATE::lightstate* getCurrentLightState(std::uint32_t index) const = 0;
    virtual const RENDERSTATE::colorMaterialstate* getCurrentColorMaterialState() const = 0;
    virtual const RENDERSTATE::materialstate* getCurrentMaterialState() const = 0;
    virtual const INSTANCING::textureInstance* getCurrentTextureState(std::uint32_t unit) const = 0;
    virtual const RENDERSTATE::zbufferstate* getCurrentZbufferState() const = 0;
    virtual const RENDERSTATE::colorbufferstate* getCurrentColorBufferState() const = 0;
    virtual const RENDERSTATE::viewportstate* getCurrentViewportState() const = 0;
    virtual const RENDERSTATE::scissorstate* getCurrentScissorState() const = 0;
    virtual const RENDERSTATE::wireframestate* getCurrentWireFrameState() const = 0;
    virtual const RENDERSTATE::pointSizestate* getCurrentPointSizeState() const = 0;
    virtual const RENDERSTATE::fogState* getCurrentFogState() const = 0;
    virtual const INSTANCING::renderTargetInstance* getCurrentRenderTargetState() const = 0;

    virtual bool createFont(GUI::font* font) = 0;
    virtual bool cacheFont(GUI::font* font) = 0;
    virtual bool isCachedFont(const GUI::font* font) const = 0;
    virtual bool discardFont(GUI::font* font) = 0;
    virtual bool getFontBox(const GUI::font* font, const wstring& text, int& width, int& height) const = 0;
    virtual int getFontMaxHeight(const GUI::font* font) const = 0;
    virtual void renderText(const GUI::font* font, const wstring& text, int x, int y, const CORE::color& c) = 0;

    // Projection and view of the camera in force (copied by the back end).
    virtual void setCameraState(const cameraState& camera) = 0;
    virtual const cameraState* getCurrentCameraState() const = 0;
    virtual void setTransformState(const MATH::matrix4<float>& world) = 0;
    virtual const MATH::matrix4<float>& getCurrentTransformState() const = 0;
    virtual void updateFrustum() = 0;
    virtual const CAM::frustumPlane& getFrustumPlane(int index) const = 0;

    virtual bool cacheTexture(TEXTURE::texture* texture) = 0;
    virtual bool cacheTexture3D(TEXTURE::texture3D* texture) = 0;
    virtual bool updateTexture(TEXTURE::texture* texture, const void* rgba) = 0;
    virtual bool updateTexture(TEXTURE::texture* texture) = 0;
    virtual bool discardTexture(TEXTURE::texture* texture) = 0;
    virtual bool discardTexture3D(TEXTURE::texture3D* texture) = 0;

    // World point to window pixels (origin top left, depth 0..1) through
    // the current camera, transform and viewport; false when behind the eye
    // or when no camera or viewport is in force.
    virtual bool project(const MATH::point3<float>& world, MATH::point3<float>& screen) const;
    virtual bool unproject(const MATH::point3<float>& screen, MATH::point3<float>& world) const;
    // Ray through pixel (x, y): origin on the near plane, unit direction.
    virtual bool pickRay(float x, float y, MATH::point3<float>& origin, MATH::point3<float>& direction) const;

    virtual bool cacheVertexDeclaration(vertexDeclaration* declaration) = 0;
    virtual bool cacheIndexBuffer(indexBuffer* buffer, const std::uint16_t* indices, std::uint32_t count) = 0;
    virtual bool cacheIndexBuffer(indexBuffer* buffer, const std::uint32_t* indices, std::uint32_t count) = 0;
    virtual bool cacheVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component, const float* data,
                                          std::uint32_t floatCount) = 0;
    virtual bool isCachedVertexDeclaration(const vertexDeclaration* declaration) const = 0;
    virtual bool discardVertexDeclaration(vertexDeclaration* declaration) = 0;
    virtual bool isCachedVertexBuffer(const vertexBuffer* buffer) const = 0;
    virtual bool isCachedVertexBufferElement(const vertexBuffer* buffer, VERTEX_COMPONENT component) const = 0;
    virtual bool isCachedIndexBuffer(const indexBuffer* buffer) const = 0;
    virtual float* lockVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component) = 0;
    virtual bool unlockVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component) = 0;
    virtual bool discardIndexBuffer(indexBuffer* buffer) = 0;
    virtual bool discardVertexBuffer(vertexBuffer* buffer) = 0;
    virtual bool discardVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component) = 0;
    virtual void renderGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer* buffer, std::uint32_t first,
                                std::uint32_t count) = 0;
    virtual void renderIndexedGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer* vertices,
                                       const indexBuffer* indices) = 0;
    virtual void renderIndexedGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer* vertices,
                                       const indexBuffer* indices, std::uint32_t first, std::uint32_t count) = 0;
    virtual void setVertexDeclaration(const vertexDeclaration* declaration) = 0;
    virtual void setVertexBuffer(const vertexBuffer* buffer) = 0;
    virtual void setIndexBuffer(const indexBuffer* buffer) = 0;
    // Draws from the declaration and buffers set above.
    virtual void draw(PRIMITIVE_TYPE primitive, std::uint32_t first, std::uint32_t count) = 0;
    virtual bool init() = 0;

    virtual SYSTEM::winMain* getWindow() { return window_; }
    virtual const SYSTEM::winMain* getWindow() const { return window_; }

    // GPU objects to free on the context's thread at the next emptyDiscardList.
    virtual void addTextureToDiscardList(std::uint32_t id) = 0;
    virtual void addTextureToDiscardList3D(std::uint32_t id) = 0;
    virtual void addVertexDeclarationToDiscardList(std::uint64_t handle) = 0;
    virtual void addVertexBufferToDiscardList(std::uint64_t handle) = 0;
    virtual void addIndexBufferToDiscardList(std::uint64_t handle) = 0;
    virtual void addFontToDiscardList(std::uint64_t handle) = 0;
    virtual void emptyDiscardList() = 0;

    // ---- depth ordering
    // Adds one mesh drawn with `transform`. The entry copies the transform
    // and the mesh's render states; it is translucent when the states' diffuse
    // alpha is below 255 or `forceBlend` is true. A null mesh adds nothing.
    void insertToDepthOrdering(renderingContext* context, depthOrderingVector& list, const transformState& transform,
                               MESH::meshInterface* mesh, depthOrderingType type);
    void insertToDepthOrdering(renderingContext* context, depthOrderingVector& list, const transformState& transform,
                               MESH::meshInterface* mesh, bool forceBlend, depthOrderingType type);
    // Draws the list: opaque entries first, then translucent ones with
    // blending, ordered by each entry's type. With `blend` false translucent
    // entries are drawn like opaque ones.
    void renderDepthOrdering(renderingContext* context, depthOrderingVector& list, bool blend);
    // True when any record of any entry has a diffuse alpha below 255.
    static bool useBlendDepthOrdering(depthOrderingVector& list);

protected:
    // Camera and viewport in force for project/unproject: the back end's
    // current camera and viewport states.
    bool currentViewProjection(MATH::matrix4<float>& viewProj, float& vx, float& vy, float& vw, float& vh) const;

    SYSTEM::winMain* window_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t colorBits_ = 32;
    std::uint32_t depthBits_ = 24;
    std::uint32_t stencilBits_ = 8;
};

} // namespace NUX::RENDERING
