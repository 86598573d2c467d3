// Resource instances and the instancing nodes. A resource instance names a
// resource in a storage and keeps a client connected to its server, so it
// holds the resource while connected (and copies share it). The instancing
// nodes draw through such an instance: a texture state binds its texture for
// the subtree, a render-target state draws its subtree into its target; a
// font instance is used by the widgets. Nodes whose storage is not set take
// the rendering context's storage at their first render.
#pragma once

#include "engine_types/text/textConversion.h"
#include "engine_types/math/point.h"
#include "engine_types/scene/renderState.h"
#include "engine_types/scene/resourceStorage.h"
#include "engine_types/scene/transformState.h"

#include <cstdint>
#include <string>

namespace NUX::CORE {

template <typename S, typename C, typename T>
class resourceInstance {
public:
    explicit resourceInstance(S* storage = nullptr) : storage_(storage) {}
    resourceInstance(const resourceInstance&) = default;
    resourceInstance& operator=(const resourceInstance&) = default;
    virtual ~resourceInstance() = default;

    // Connects to the entry at `index` of the storage.
    virtual bool connectToResourceStorage(unsigned int index)
    {
        if (storage_ == nullptr || index >= unsigned(storage_->getEntryCount()))
            return false;
        const wstring name = storage_->getName(int(index));
        return connectToResourceStorage(name);
    }
    virtual bool connectToResourceStorage(const std::string& name)
    {
        return connectToResourceStorage(IO::toUtf16(name));
    }
    // Connects to the resource stored under `name` and takes it; false (and
    // the instance unchanged) without storage or when no such entry exists.
    virtual bool connectToResourceStorage(const wstring& name)
    {
        if (storage_ == nullptr)
            return false;
        auto entry = storage_->getEntry(name);
        if (entry.isNull())
            return false;
        disconnectToResourceStorage();
        client_.connect(entry.get(), true);
        id_ = name;
        return true;
    }
    // Leaves the server and drops the resource.
    virtual void disconnectToResourceStorage()
    {
        auto* server = dynamic_cast<typename pointeeOf<typename S::entryType>::type*>(client_.getFrontMaster());
        client_.disconnectFromAllMaster();
        client_.drop();
        if (server != nullptr)
            server->releaseIfUnused();
    }
    virtual const wstring& getResourceId() const { return id_; }
    virtual bool isNull() const { return client_.isNull(); }
    virtual const S* getResourceStorage() const { return storage_; }
    virtual S* getResourceStorage() { return storage_; }
    virtual const T& getSharedResource() const { return client_.getSharedResource(); }
    virtual T& getSharedResource() { return client_.getSharedResource(); }

    void setResourceStorage(S* storage) { storage_ = storage; }
    C& getClient() { return client_; }

protected:
    S* storage_ = nullptr;
    wstring id_;
    C client_;
};

using textureInstanceBase = resourceInstance<textureStorage, textureClient, textureResource>;
using fontInstanceBase = resourceInstance<fontStorage, fontClient, fontResource>;
using renderTargetInstanceBase = resourceInstance<renderTargetStorage, renderTargetClient, renderTargetResource>;

} // namespace NUX::CORE

namespace NUX::RENDERING::INSTANCING {

class textureInstance : public RENDERSTATE::renderstate, public CORE::textureInstanceBase {
public:
    enum APPLY_MODE : std::uint32_t { APPLY_MODULATE = 0, APPLY_REPLACE = 1, APPLY_DECAL = 2, APPLY_COMBINE = 3 };
    enum WRAP_MODE : std::uint32_t { WRAP_REPEAT = 0, WRAP_CLAMP = 1, WRAP_CLAMP_TO_EDGE = 2, WRAP_MIRROR = 3 };
    enum COMBINE_FUNC : std::uint32_t {
        COMBINE_REPLACE = 0,
        COMBINE_MODULATE = 1,
        COMBINE_ADD = 2,
        COMBINE_ADD_SIGNED = 3,
        COMBINE_INTERPOLATE = 4,
        COMBINE_SUBTRACT = 5
    };
    enum COMBINE_SRC : std::uint32_t {
        SRC_TEXTURE = 0,
        SRC_CONSTANT = 1,
        SRC_PRIMARY_COLOR = 2,
        SRC_PREVIOUS = 3
    };
    enum COMBINE_OP : std::uint32_t {
        OP_SRC_COLOR = 0,
        OP_ONE_MINUS_SRC_COLOR = 1,
        OP_SRC_ALPHA = 2,
        OP_ONE_MINUS_SRC_ALPHA = 3
    };
    enum COMBINE_SCALE : std::uint32_t { SCALE_1 = 0, SCALE_2 = 1, SCALE_4 = 2 };

    textureInstance() = default;
    explicit textureInstance(CORE::textureStorage* storage) : CORE::textureInstanceBase(storage) {}
    textureInstance(const textureInstance&) = default;
    textureInstance& operator=(const textureInstance&) = default;
    ~textureInstance() override;

    // Binds the texture on its unit for the subtree (caching it first).
    void render(renderingContext* context) override;

    // Sets every value and connects to the texture `name` (at once when the
    // storage is known, else at the first render).
    void set(bool enabled, int unit, const wstring& name, APPLY_MODE apply, WRAP_MODE wrapS, WRAP_MODE wrapT,
             CORE::color constant, COMBINE_FUNC rgbFunc, COMBINE_FUNC alphaFunc, COMBINE_SRC rgbSrc0,
             COMBINE_SRC rgbSrc1, COMBINE_SRC rgbSrc2, COMBINE_SRC alphaSrc0, COMBINE_SRC alphaSrc1,
             COMBINE_SRC alphaSrc2, COMBINE_OP rgbOp0, COMBINE_OP rgbOp1, COMBINE_OP rgbOp2, COMBINE_OP alphaOp0,
             COMBINE_OP alphaOp1, COMBINE_OP alphaOp2, COMBINE_SCALE rgbScale, COMBINE_SCALE alphaScale);
    void set(bool enabled, int unit, const std::string& name, APPLY_MODE apply, WRAP_MODE wrapS, WRAP_MODE wrapT,
             CORE::color constant, COMBINE_FUNC rgbFunc, COMBINE_FUNC alphaFunc, COMBINE_SRC rgbSrc0,
             COMBINE_SRC rgbSrc1, COMBINE_SRC rgbSrc2, COMBINE_SRC alphaSrc0, COMBINE_SRC alphaSrc1,
             COMBINE_SRC alphaSrc2, COMBINE_OP rgbOp0, COMBINE_OP rgbOp1, COMBINE_OP rgbOp2, COMBINE_OP alphaOp0,
             COMBINE_OP alphaOp1, COMBINE_OP alphaOp2, COMBINE_SCALE rgbScale, COMBINE_SCALE alphaScale);

    // Texture-coordinate transform.
    transformState textureMatrix;
    bool enabled = false;
    int unit = 0;
    APPLY_MODE apply = APPLY_MODULATE;
    WRAP_MODE wrapS = WRAP_REPEAT;
    WRAP_MODE wrapT = WRAP_REPEAT;
    CORE::color constant{0, 0, 0, 0};
    COMBINE_FUNC rgbFunc = COMBINE_MODULATE, alphaFunc = COMBINE_MODULATE;
    COMBINE_SRC rgbSrc[3] = {SRC_TEXTURE, SRC_PREVIOUS, SRC_CONSTANT};
    COMBINE_SRC alphaSrc[3] = {SRC_TEXTURE, SRC_PREVIOUS, SRC_CONSTANT};
    COMBINE_OP rgbOp[3] = {OP_SRC_COLOR, OP_SRC_COLOR, OP_SRC_ALPHA};
    COMBINE_OP alphaOp[3] = {OP_SRC_ALPHA, OP_SRC_ALPHA, OP_SRC_ALPHA};
    COMBINE_SCALE rgbScale = SCALE_1, alphaScale = SCALE_1;

protected:
    // The pending name, connected at the first render with a storage.
    bool pendingConnection_ = false;
};

class renderTargetInstance : public RENDERSTATE::renderstate, public CORE::renderTargetInstanceBase {
public:
    enum RENDER_TARGET_TYPE : std::uint32_t { RENDER_TARGET_WINDOW = 0, RENDER_TARGET_TEXTURE = 1 };

    renderTargetInstance();
    renderTargetInstance(const renderTargetInstance&) = default;
    renderTargetInstance& operator=(const renderTargetInstance&) = default;
    ~renderTargetInstance() override;

    // Draws the subtree into the target's rectangle, cleared first as set.
    void render(renderingContext* context) override;

    // (type, target name, x, y, width, height, clear colour, clear depth,
    // clear stencil, clear colour?, clear depth?, clear stencil?, scissor?,
    // keep aspect?)
    void set(RENDER_TARGET_TYPE type, const wstring& name, int x, int y, int width, int height,
             const CORE::color& clearColor, float clearDepth, int clearStencil, bool clearColorBuffer,
             bool clearDepthBuffer, bool clearStencilBuffer, bool scissor, bool keepAspect);
    void set(RENDER_TARGET_TYPE type, const std::string& name, int x, int y, int width, int height,
             const CORE::color& clearColor, float clearDepth, int clearStencil, bool clearColorBuffer,
             bool clearDepthBuffer, bool clearStencilBuffer, bool scissor, bool keepAspect);

    fieldColor clearColor;
    fieldFloat clearDepth;
    fieldInt clearStencil;
    fieldBool clearColorBuffer, clearDepthBuffer;
    fieldInt x, y, width, height;
    fieldBool clearStencilBuffer, scissor, keepAspect;
    RENDER_TARGET_TYPE type = RENDER_TARGET_WINDOW;
    bool pendingConnection = false;
    RENDERSTATE::viewportstate viewport;
    RENDERSTATE::scissorstate scissorState;
};

class fontInstance : public CORE::fontInstanceBase {
public:
    fontInstance();
    explicit fontInstance(CORE::fontStorage* storage);
    fontInstance(const fontInstance& other);
    fontInstance& operator=(const fontInstance&) = default;
    ~fontInstance() override;

    using CORE::fontInstanceBase::connectToResourceStorage;
    // Connects to the font stored under `name`. When none is stored and
    // `name` (or fontFile, when set) names a .ttf file, the font is loaded at
    // pixelHeight into the storage under `name` first: a bare file name is
    // looked up in defaultFontFolder.
    bool connectToResourceStorage(const wstring& name) override;

    static const char* defaultFontFolder;

    fieldColor color;
    wstring text;
    wstring fontFile;
    wstring familyName;
    std::uint32_t pixelHeight = 14;
    // The text's box: x, y, width, height.
    MATH::point4<int> box{0, 0, 0, 0};
    std::uint32_t alignment = 0;
    std::uint32_t offsetX = 0, offsetY = 0;
    wstring tooltip;
    std::uint32_t lineCount = 0, maxWidth = 0;
    bool measured = false;
};

} // namespace NUX::RENDERING::INSTANCING
