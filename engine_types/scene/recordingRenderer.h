// recordingRenderer: a renderer without a display. It keeps a copy of every
// state it is given (so getCurrent* answer as a real back end would) and
// logs each state change and draw call as one line, in order, for tests and
// headless runs. Caching marks resources cached and hands out fresh ids.
#pragma once

#include "engine_types/scene/renderStateKeeper.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUX::RENDERING {

// The slots filled by the state setters, such as alpha_, lights_ and textures_, come from
// renderStateKeeper; camera, world matrix, frustum and log are held here. Resources stay with the
// caller and just receive ids. The unique_ptr members make the class non-copyable, and its
// counters and log have no lock, so calls have to come from one thread at a time.
class recordingRenderer : public renderStateKeeper {
public:
    recordingRenderer();
    ~recordingRenderer() override;

    // The log lines since the last clearLog, e.g. "setBlendState 1 4 5".
    const std::vector<std::string>& getLog() const { return log_; }
    // Empties the log alone: kept states, the id counter and the discard count carry on. A
    // reference from getLog sees the emptied vector.
    void clearLog() { log_.clear(); }
    // Lines that start with `prefix`.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;

    bool createContext() override;
    bool makeCurrentContext() override;
    bool deleteContext() override;
    bool swapBuffers() override;
    osHandle getDC() const override { return nullptr; }
    // A fixed limit that is reported, not enforced: cacheTexture does not compare a texture's size
    // with it.
    int getMaxTextureSize() const override { return 16384; }
    int getMaxTextureUnits() const override { return 16; }
    int getMaxLight() const override { return 8; }
    VERTEX_PROCESSING_TYPE getVertexProcessingType() const override { return VP_HARDWARE; }
    VERTEX_PROCESSING_TYPE getCurrentVertexProcessingType() const override { return vertexProcessing_; }
    // Must agree with the bound in setCurrentMultiSampleType, which refuses types above MS_8.
    MULTI_SAMPLE_TYPE getMaxMultiSampleType() const override { return MS_8; }
    MULTI_SAMPLE_TYPE getCurrentMultiSampleType() const override { return multiSample_; }
    bool getTextureNonPowerOfTwo() const override { return true; }
    wstring getRenderName() const override { return u"recording"; }
    RENDER_TYPE getRenderType() const override { return RT_RECORDING; }
    bool isSupportRenderTargetOnTexture() const override { return true; }
    bool setCurrentVertexProcessingType(VERTEX_PROCESSING_TYPE type) override;
    // Returns false above MS_8 and keeps the earlier type.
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
    // The light is copied, so it may be a local that ends with the call, like the one
    // renderStateStack::applyState builds for an empty slot.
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

    // Always null, as no render target instance is tracked here; callers need to test for it.
    const INSTANCING::renderTargetInstance* getCurrentRenderTargetState() const override { return nullptr; }

    // Reports whether the font is loaded and changes nothing; cacheFont assigns the handle, and a
    // new one on each successful call.
    bool createFont(GUI::font* font) override;
    bool cacheFont(GUI::font* font) override;
    void renderText(const GUI::font* font, const wstring& text, int x, int y, const CORE::color& c) override;

    void setCameraState(const cameraState& camera) override;
    // Null before the first setCameraState. Each later one frees the old copy, so the pointer must
    // not be held across it.
    const cameraState* getCurrentCameraState() const override { return camera_.get(); }
    void setTransformState(const MATH::matrix4<float>& world) override;
    // Refers to the live member, so the value seen through it changes with the next
    // setTransformState.
    const MATH::matrix4<float>& getCurrentTransformState() const override { return world_; }
    void updateFrustum() override;
    const CAM::frustumPlane& getFrustumPlane(int index) const override;

    bool cacheTexture(TEXTURE::texture* texture) override;
    bool cacheTexture3D(TEXTURE::texture3D* texture) override;
    // False when either pointer is null; the pixels themselves are not read.
    bool updateTexture(TEXTURE::texture* texture, const void* rgba) override;
    bool updateTexture(TEXTURE::texture* texture) override;
    bool discardTexture(TEXTURE::texture* texture) override;
    bool discardTexture3D(TEXTURE::texture3D* texture) override;

    bool cacheVertexDeclaration(vertexDeclaration* declaration) override;
    // Null indices are accepted only with a count of 0.
    bool cacheIndexBuffer(indexBuffer* buffer, const std::uint16_t* indices, std::uint32_t count) override;
    bool cacheIndexBuffer(indexBuffer* buffer, const std::uint32_t* indices, std::uint32_t count) override;
    // floatCount counts floats, not vertices: four positions of three floats each need 12.
    bool cacheVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component, const float* data,
                                  std::uint32_t floatCount) override;
    bool isCachedVertexDeclaration(const vertexDeclaration* declaration) const override;
    bool discardVertexDeclaration(vertexDeclaration* declaration) override;
    bool isCachedVertexBuffer(const vertexBuffer* buffer) const override;
    bool isCachedVertexBufferElement(const vertexBuffer* buffer, VERTEX_COMPONENT component) const override;
    bool isCachedIndexBuffer(const indexBuffer* buffer) const override;
    // Null when the buffer is null or lacks the component, in which case nothing is recorded as
    // locked.
    float* lockVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component) override;
    bool unlockVertexBufferElement(vertexBuffer* buffer, VERTEX_COMPONENT component) override;
    // Sets the handle to 0 and leaves the copied bytes and indexCount in place; true even if the
    // buffer was not cached.
    bool discardIndexBuffer(indexBuffer* buffer) override;
    bool discardVertexBuffer(vertexBuffer* buffer) override;
    // False when the component is absent. The buffer keeps its handle even after its last element
    // goes, so isCachedVertexBuffer stays true.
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

    // The add methods ignore the id they are given and raise one shared count.
    void addTextureToDiscardList(std::uint32_t id) override;
    void addTextureToDiscardList3D(std::uint32_t id) override;
    void addVertexDeclarationToDiscardList(std::uint64_t handle) override;
    void addVertexBufferToDiscardList(std::uint64_t handle) override;
    void addIndexBufferToDiscardList(std::uint64_t handle) override;
    void addFontToDiscardList(std::uint64_t handle) override;
    void emptyDiscardList() override;

    // Appends a line (also used by test drawing code to mark its draws).
    void log(std::string line) { log_.push_back(std::move(line)); }

private:
    // Grows with each logged call until clearLog, so long runs need to clear it now and then.
    std::vector<std::string> log_;
    // One counter serves textures, fonts, buffers and render targets, so ids run on across kinds.
    // It starts at 1 because handle 0 means not cached for buffers and declarations.
    std::uint64_t nextHandle_ = 1;
    std::size_t discardCount_ = 0;
    VERTEX_PROCESSING_TYPE vertexProcessing_ = VP_HARDWARE;
    MULTI_SAMPLE_TYPE multiSample_ = MS_NONE;
    // Built with true, as identity() in renderStacks.cpp builds its matrix.
    MATH::matrix4<float> world_{true};
    std::unique_ptr<cameraState> camera_;
    // Six planes, allocated in the constructor and refilled by updateFrustum.
    std::unique_ptr<CAM::frustumPlane[]> frustum_;
};

} // namespace NUX::RENDERING
