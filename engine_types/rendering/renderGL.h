// renderGL: the renderer that draws through an OpenGL compatibility-profile
// context (fixed-function states, loaded through libepoxy). It either owns a
// hidden context of its own (createContext: off-screen work, snapshots,
// tests) or draws into the context current on the calling thread when that
// context belongs to someone else (attachCurrentContext: the desktop back
// end's window). Contexts come from the renderContextProvider the window
// system installs (renderContext.h). GL is touched only on the thread that made the context
// current; calls from any other thread do nothing and report false.
// Meshes are drawn from GPU buffers uploaded once per mesh and refreshed
// when the mesh's vertex or face count changes, markMeshChanged is called or
// the mesh was invalidated (invalidateMeshRenderData).
// A renderer is not copyable: it owns GPU objects and a context.
#pragma once

#include "engine_types/scene/renderStateKeeper.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace NUX::THIRD_PARTY::FONTS {
// Holds the module handle of a loaded font library; releases it on
// destruction (nothing to release when the handle is null).
class myFonts {
public:
    myFonts() = default;
    myFonts(const myFonts&) = delete;
    myFonts& operator=(const myFonts&) = delete;
    virtual ~myFonts();
    void* handle = nullptr;
};
} // namespace NUX::THIRD_PARTY::FONTS

namespace NUX::MESH {
struct vertexColor;
}

namespace NUX::RENDERING {

class renderGL : public renderStateKeeper {
public:
    explicit renderGL(SYSTEM::winMain* window = nullptr);
    renderGL(const renderGL&) = delete;
    renderGL& operator=(const renderGL&) = delete;
    ~renderGL() override;

    // The context in use (an opaque handle of the installed renderContextProvider),
    // null before one exists.
    void* gethRC() const { return context_; }
    // Size of the default frame buffer of an owned context; 0 keeps 640x480.
    void setContextSize(int width, int height);
    // Uses the context current on this thread (owned by the caller).
    bool attachCurrentContext();
    // True on the thread the context was made current on, while it is
    // current there.
    bool onContextThread() const;

    // Draws one mesh with the transform in force: triangles from its cached
    // buffers (positions, vertex normals, vertex colours when it has them).
    // False without a context on this thread or for an empty mesh.
    bool renderMesh(const MESH::meshInterface& mesh);
    // Draws the faces `faces` of `mesh` (polygons as fan triangles) in the
    // flat colour `c` with the transform in force, unlit, blended when c is
    // translucent and pulled towards the viewer so that they cover the
    // surface renderMesh drew. False without a context on this thread.
    bool renderFaceSelection(const MESH::meshInterface& mesh, const std::vector<std::uint32_t>& faces,
                             const MESH::vertexColor& c);
    // Makes the next renderMesh of `mesh` upload its buffers again.
    void markMeshChanged(const MESH::meshInterface* mesh);
    // Frees the buffers cached for `mesh` (on the context thread, or at the
    // next emptyDiscardList).
    void forgetMesh(const MESH::meshInterface* mesh);
    // Number of mesh uploads so far (each full upload counts one).
    std::uint64_t getMeshUploadCount() const { return meshUploads_; }
    // Draws into `target` (created when not cached) until endRenderTarget;
    // the viewport covers the target.
    bool beginRenderTarget(renderTargetOnTexture* target);
    bool endRenderTarget();
    // The face of `mesh` (placed by `world`) under pixel (x, y) of the
    // current camera and viewport: the nearest triangle the pick ray hits.
    bool pickFace(const MESH::meshInterface& mesh, const MATH::matrix4<float>& world, float x, float y,
                  std::uint32_t& face, MATH::point3<float>& hit) const;

    bool readPixels(int x, int y, int width, int height, std::uint8_t* rgba) const override;

    bool createContext() override;
    bool makeCurrentContext() override;
    bool deleteContext() override;
    bool swapBuffers() override;
    osHandle getDC() const override { return context_; }
    int getMaxTextureSize() const override;
    int getMaxTextureUnits() const override;
    int getMaxLight() const override;
    VERTEX_PROCESSING_TYPE getVertexProcessingType() const override { return VP_HARDWARE; }
    VERTEX_PROCESSING_TYPE getCurrentVertexProcessingType() const override { return VP_HARDWARE; }
    MULTI_SAMPLE_TYPE getMaxMultiSampleType() const override;
    MULTI_SAMPLE_TYPE getCurrentMultiSampleType() const override { return multiSample_; }
    bool getTextureNonPowerOfTwo() const override { return true; }
    wstring getRenderName() const override;
    RENDER_TYPE getRenderType() const override { return RT_OPENGL; }
    bool isSupportRenderTargetOnTexture() const override { return true; }
    bool setCurrentVertexProcessingType(VERTEX_PROCESSING_TYPE type) override { return type == VP_HARDWARE; }
    bool setCurrentMultiSampleType(MULTI_SAMPLE_TYPE type) override;
    bool cacheRenderTargetOnTexture(renderTargetOnTexture* target) override;
    bool isCachedRenderTargetOnTexture(const renderTargetOnTexture* target) const override;
    bool discardRenderTargetOnTexture(renderTargetOnTexture* target) override;
    void clear(bool colorBuffer, bool depthBuffer, const CORE::color& clearColor, float clearDepth) override;
    bool resetDevice() override;
    bool beginScene() override;
    bool endScene() override;

    void setAlphaState(const RENDERSTATE::alphastate& state) override;
    void setClipPlaneState(const RENDERSTATE::clipPlanestate& state) override;
    void setBlendState(const RENDERSTATE::blendstate& state) override;
    void setCullState(const RENDERSTATE::cullstate& state) override;
    void setLightingState(const RENDERSTATE::lightingstate& state) override;
    void setLightState(const RENDERSTATE::lightstate& state) override;
    void setColorMaterialState(const RENDERSTATE::colorMaterialstate& state) override;
    void setMaterialState(const RENDERSTATE::materialstate& state) override;
    void setTextureState(const INSTANCING::textureInstance& state, std::uint32_t unit) override;
    void setTexture3DState(const TEXTURE::texture3D* texture, std::uint32_t unit) override;
    void setZbufferState(const RENDERSTATE::zbufferstate& state) override;
    void setColorBufferState(const RENDERSTATE::colorbufferstate& state) override;
    void setViewportState(const RENDERSTATE::viewportstate& state) override;
    void setScissorState(const RENDERSTATE::scissorstate& state) override;
    void setWireFrameState(const RENDERSTATE::wireframestate& state) override;
    void setPointSizeState(const RENDERSTATE::pointSizestate& state) override;
    void setFogState(const RENDERSTATE::fogState& state) override;

    const INSTANCING::renderTargetInstance* getCurrentRenderTargetState() const override { return nullptr; }

    bool createFont(GUI::font* font) override;
    bool cacheFont(GUI::font* font) override;
    void renderText(const GUI::font* font, const wstring& text, int x, int y, const CORE::color& c) override;

    void setCameraState(const cameraState& camera) override;
    const cameraState* getCurrentCameraState() const override { return camera_.get(); }
    void setTransformState(const MATH::matrix4<float>& world) override;
    const MATH::matrix4<float>& getCurrentTransformState() const override { return world_; }
    void updateFrustum() override;
    const CAM::frustumPlane& getFrustumPlane(int index) const override;

    bool cacheTexture(TEXTURE::texture* texture) override;
    bool cacheTexture3D(TEXTURE::texture3D* texture) override;
    bool updateTexture(TEXTURE::texture* texture, const void* rgba) override;
    bool updateTexture(TEXTURE::texture* texture) override;
    bool discardTexture(TEXTURE::texture* texture) override;
    bool discardTexture3D(TEXTURE::texture3D* texture) override;

    bool cacheVertexDeclaration(vertexDeclaration* declaration) override;
    bool cacheIndexBuffer(indexBuffer* buffer, const std::uint16_t* indices, std::uint32_t count) override;
    bool cacheIndexBuffer(indexBuffer* buffer, const std::uint32_t* indices, std::uint32_t count) override;
    bool cacheVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component, const float* data,
                                  std::uint32_t floatCount) override;
    bool isCachedVertexDeclaration(const vertexDeclaration* declaration) const override;
    bool discardVertexDeclaration(vertexDeclaration* declaration) override;
    bool isCachedVertexBuffer(const vertexBuffer* buffer) const override;
    bool isCachedVertexBufferElement(const vertexBuffer* buffer, VERTEX_COMPONENT component) const override;
    bool isCachedIndexBuffer(const indexBuffer* buffer) const override;
    float* lockVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component) override;
    bool unlockVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component) override;
    bool discardIndexBuffer(indexBuffer* buffer) override;
    bool discardVertexBuffer(vertexBuffer* buffer) override;
    bool discardVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component) override;
    void renderGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer* buffer, std::uint32_t first,
                        std::uint32_t count) override;
    void renderIndexedGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer* vertices,
                               const indexBuffer* indices) override;
    void renderIndexedGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer* vertices, const indexBuffer* indices,
                               std::uint32_t first, std::uint32_t count) override;
    void setVertexDeclaration(const vertexDeclaration* declaration) override;
    void setVertexBuffer(const vertexBuffer* buffer) override;
    void setIndexBuffer(const indexBuffer* buffer) override;
    void draw(PRIMITIVE_TYPE primitive, std::uint32_t first, std::uint32_t count) override;
    bool init() override;

    void addTextureToDiscardList(std::uint32_t id) override;
    void addTextureToDiscardList3D(std::uint32_t id) override;
    void addVertexDeclarationToDiscardList(std::uint64_t handle) override;
    void addVertexBufferToDiscardList(std::uint64_t handle) override;
    void addIndexBufferToDiscardList(std::uint64_t handle) override;
    void addFontToDiscardList(std::uint64_t handle) override;
    void emptyDiscardList() override;

private:
    struct meshBuffers {
        std::uint32_t positions = 0, normals = 0, colors = 0, indices = 0;
        std::uint32_t vertexCount = 0, faceCount = 0, indexCount = 0;
        bool hasColors = false;
        std::uint64_t version = 0, uploadedVersion = ~std::uint64_t(0);
        // The mesh's content version (meshRenderHook) the buffers were made from.
        std::uint64_t contentVersion = 0;
    };
    bool uploadMesh(const MESH::meshInterface& mesh, meshBuffers& buffers);
    void bindVertexBuffer(const vertexBuffer* buffer);
    void unbindVertexBuffer();
    void applyProjection();

    void* context_ = nullptr; // handle of the renderContextProvider
    bool ownsContext_ = false;
    bool initialised_ = false;
    std::thread::id contextThread_{};
    int contextWidth_ = 640, contextHeight_ = 480;
    MULTI_SAMPLE_TYPE multiSample_ = MS_NONE;
    std::uint32_t boundFrameBuffer_ = 0;

    MATH::matrix4<float> world_{true};
    std::unique_ptr<cameraState> camera_;
    std::unique_ptr<CAM::frustumPlane[]> frustum_;

    const vertexDeclaration* declaration_ = nullptr;
    const vertexBuffer* vertices_ = nullptr;
    const indexBuffer* indices_ = nullptr;

    std::map<const MESH::meshInterface*, meshBuffers> meshes_;
    // Colour texture of each cached render target.
    std::map<const renderTargetOnTexture*, std::uint32_t> targetColors_;
    int targetHeight_ = 0;
    std::uint64_t meshUploads_ = 0;

    // GPU objects released off the context thread, freed by emptyDiscardList.
    mutable std::mutex discardLock_;
    std::vector<std::uint32_t> discardTextures_, discardBuffers_;

    THIRD_PARTY::FONTS::myFonts fonts_;
};

} // namespace NUX::RENDERING
