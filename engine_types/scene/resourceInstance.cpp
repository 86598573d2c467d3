/*
 * Connects texture, render target and font instances to named resources in a storage and applies
 * textures and targets while the scene renders. The set methods store the parameters and try to
 * connect at once; if that fails, the instance stays pending and render tries again, borrowing the
 * context's storage when it has none of its own. A render target brackets its children with pushed
 * target, viewport and scissor states. Fonts add a fallback that loads a missing font from a file.
 */
#include "engine_types/scene/resourceInstance.h"

#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderTarget.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/scene/renderingContext.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <algorithm>

namespace NUX::RENDERING::INSTANCING {

textureInstance::~textureInstance() = default;

// Resolves a pending name, caches the texture if needed, then renders under the slot of its
// texture unit. A name that still cannot be found stays pending, so the next render repeats the
// attempt.
void textureInstance::render(renderingContext* context)
{
    if (!flag.cV())
        return;
    if (pendingConnection_ && storage_ == nullptr && context != nullptr)
        storage_ = context->pTextureStorage;
    if (pendingConnection_ && storage_ != nullptr)
        pendingConnection_ = !connectToResourceStorage(id_);
    CORE::textureResource& t = getSharedResource();
    // Caching waits until a renderer is available, and the resource is given that renderer before
    // cache is called.
    if (!t.isNull() && !t->isCached() && context != nullptr && context->getRenderer() != nullptr) {
        t->setRender(context->getRenderer());
        t->cache();
    }
    // The clamp keeps the slot between RS_TEXTURE_0 and RS_TEXTURE_0 + 15: unit 20 uses offset 15
    // and unit -3 uses offset 0.
    const auto slot = static_cast<RENDER_STATE>(RS_TEXTURE_0 + std::clamp(unit, 0, 15));
    renderScoped(context, slot);
}

void textureInstance::set(bool enabled_, int unit_, const wstring& name, APPLY_MODE apply_, WRAP_MODE wrapS_,
                          WRAP_MODE wrapT_, CORE::color constant_, COMBINE_FUNC rgbFunc_, COMBINE_FUNC alphaFunc_,
                          COMBINE_SRC rgbSrc0, COMBINE_SRC rgbSrc1, COMBINE_SRC rgbSrc2, COMBINE_SRC alphaSrc0,
                          COMBINE_SRC alphaSrc1, COMBINE_SRC alphaSrc2, COMBINE_OP rgbOp0, COMBINE_OP rgbOp1,
                          COMBINE_OP rgbOp2, COMBINE_OP alphaOp0, COMBINE_OP alphaOp1, COMBINE_OP alphaOp2,
                          COMBINE_SCALE rgbScale_, COMBINE_SCALE alphaScale_)
{
    enabled = enabled_;
    unit = unit_;
    apply = apply_;
    wrapS = wrapS_;
    wrapT = wrapT_;
    constant = constant_;
    rgbFunc = rgbFunc_;
    alphaFunc = alphaFunc_;
    rgbSrc[0] = rgbSrc0;
    rgbSrc[1] = rgbSrc1;
    rgbSrc[2] = rgbSrc2;
    alphaSrc[0] = alphaSrc0;
    alphaSrc[1] = alphaSrc1;
    alphaSrc[2] = alphaSrc2;
    rgbOp[0] = rgbOp0;
    rgbOp[1] = rgbOp1;
    rgbOp[2] = rgbOp2;
    alphaOp[0] = alphaOp0;
    alphaOp[1] = alphaOp1;
    alphaOp[2] = alphaOp2;
    rgbScale = rgbScale_;
    alphaScale = alphaScale_;
    // The same name with a live resource needs no new lookup. The parameters above are already
    // stored by then, so they change even on this early return.
    if (name == id_ && !isNull())
        return;
    id_ = name;
    pendingConnection_ = !connectToResourceStorage(name);
    // Puts the requested name back after a failed attempt, because render passes id_ to its retry.
    if (pendingConnection_)
        id_ = name;
}

// Converts the name to UTF-16 and forwards, so both overloads share the same connection rules.
void textureInstance::set(bool enabled_, int unit_, const std::string& name, APPLY_MODE apply_, WRAP_MODE wrapS_,
                          WRAP_MODE wrapT_, CORE::color constant_, COMBINE_FUNC rgbFunc_, COMBINE_FUNC alphaFunc_,
                          COMBINE_SRC rgbSrc0, COMBINE_SRC rgbSrc1, COMBINE_SRC rgbSrc2, COMBINE_SRC alphaSrc0,
                          COMBINE_SRC alphaSrc1, COMBINE_SRC alphaSrc2, COMBINE_OP rgbOp0, COMBINE_OP rgbOp1,
                          COMBINE_OP rgbOp2, COMBINE_OP alphaOp0, COMBINE_OP alphaOp1, COMBINE_OP alphaOp2,
                          COMBINE_SCALE rgbScale_, COMBINE_SCALE alphaScale_)
{
    set(enabled_, unit_, IO::toUtf16(name), apply_, wrapS_, wrapT_, constant_, rgbFunc_, alphaFunc_, rgbSrc0,
        rgbSrc1, rgbSrc2, alphaSrc0, alphaSrc1, alphaSrc2, rgbOp0, rgbOp1, rgbOp2, alphaOp0, alphaOp1, alphaOp2,
        rgbScale_, alphaScale_);
}

// By default a target clears colour to opaque black and depth to 1.0, and leaves the stencil
// alone. The rectangle is empty until a size is assigned.
renderTargetInstance::renderTargetInstance()
    : clearColor(CORE::color(0, 0, 0, 255)), clearDepth(1.0f), clearStencil(0), clearColorBuffer(true),
      clearDepthBuffer(true), x(0), y(0), width(0), height(0), clearStencilBuffer(false), scissor(false),
      keepAspect(false)
{
}

renderTargetInstance::~renderTargetInstance() = default;

void renderTargetInstance::set(RENDER_TARGET_TYPE type_, const wstring& name, int x_, int y_, int width_,
                               int height_, const CORE::color& clearColor_, float clearDepth_, int clearStencil_,
                               bool clearColorBuffer_, bool clearDepthBuffer_, bool clearStencilBuffer_,
                               bool scissor_, bool keepAspect_)
{
    type = type_;
    x = x_;
    y = y_;
    width = width_;
    height = height_;
    clearColor = clearColor_;
    clearDepth = clearDepth_;
    clearStencil = clearStencil_;
    clearColorBuffer = clearColorBuffer_;
    clearDepthBuffer = clearDepthBuffer_;
    clearStencilBuffer = clearStencilBuffer_;
    scissor = scissor_;
    keepAspect = keepAspect_;
    id_ = name;
    // Only a texture target looks up a resource; for another type the test stops at the comparison
    // and nothing is left pending.
    pendingConnection = type == RENDER_TARGET_TEXTURE && !connectToResourceStorage(name);
    id_ = name;
}

void renderTargetInstance::set(RENDER_TARGET_TYPE type_, const std::string& name, int x_, int y_, int width_,
                               int height_, const CORE::color& clearColor_, float clearDepth_, int clearStencil_,
                               bool clearColorBuffer_, bool clearDepthBuffer_, bool clearStencilBuffer_,
                               bool scissor_, bool keepAspect_)
{
    set(type_, IO::toUtf16(name), x_, y_, width_, height_, clearColor_, clearDepth_, clearStencil_,
        clearColorBuffer_, clearDepthBuffer_, clearStencilBuffer_, scissor_, keepAspect_);
}

// Order matters here: the target is connected and cached, its states are pushed, the buffers are
// cleared, and then the delegate and the children run. The pops come last, so the children are
// drawn entirely under this target's states.
void renderTargetInstance::render(renderingContext* context)
{
    if (!flag.cV())
        return;
    renderer* r = context != nullptr ? context->getRenderer() : nullptr;
    if (pendingConnection && storage_ == nullptr && context != nullptr)
        storage_ = context->pRenderTargetStorage;
    if (pendingConnection && storage_ != nullptr)
        pendingConnection = !connectToResourceStorage(id_);
    // For a connected texture target, cache is called at each render and not just the first.
    if (type == RENDER_TARGET_TEXTURE && !getSharedResource().isNull() && r != nullptr) {
        getSharedResource()->setRender(r);
        getSharedResource()->cache();
    }
    // The rectangle is read from the fields anew at each render, so a changed position or size
    // takes effect the next time. Viewport and scissor share the same rectangle.
    viewport.x = x.cV();
    viewport.y = y.cV();
    viewport.width = width.cV();
    viewport.height = height.cV();
    scissorState.x = x.cV();
    scissorState.y = y.cV();
    scissorState.width = width.cV();
    scissorState.height = height.cV();
    scissorState.enabled = scissor.cV();
    RENDERSTATE::renderStateStack* stack = context != nullptr ? context->pRenderStateStack : nullptr;
    if (stack != nullptr) {
        // The target goes first, followed by the viewport and scissor that belong to it, all ahead
        // of the clear below.
        stack->pushState(RS_RENDER_TARGET, this, false);
        stack->pushState(RS_VIEWPORT, &viewport, true);
        stack->pushState(RS_SCISSOR, &scissorState, true);
    }
    if (r != nullptr && (clearColorBuffer.cV() || clearDepthBuffer.cV()))
        r->clear(clearColorBuffer.cV(), clearDepthBuffer.cV(), clearColor.cV(), clearDepth.cV());
    // The delegate runs after the clear and before the children, so what it draws is not wiped and
    // the children come on top in drawing order.
    if (renderDelegate)
        renderDelegate->invoke();
    renderChildren(context);
    if (stack != nullptr) {
        stack->popState(RS_SCISSOR, true);
        stack->popState(RS_VIEWPORT, true);
        stack->popState(RS_RENDER_TARGET, false);
    }
}

// Prefixed to font files given as a bare name, without a folder.
const char* fontInstance::defaultFontFolder = "/usr/share/fonts/truetype/dejavu";

fontInstance::fontInstance() : color(CORE::color(0, 0, 0, 255)) {}
fontInstance::fontInstance(CORE::fontStorage* storage) : CORE::fontInstanceBase(storage), color(CORE::color(0, 0, 0, 255)) {}
// The members are listed by hand, so a new member has to be added here too, or copies will start
// with its default value.
fontInstance::fontInstance(const fontInstance& other)
    : CORE::fontInstanceBase(other), color(other.color), text(other.text), fontFile(other.fontFile),
      familyName(other.familyName), pixelHeight(other.pixelHeight), box(other.box), alignment(other.alignment),
      offsetX(other.offsetX), offsetY(other.offsetY), tooltip(other.tooltip), lineCount(other.lineCount),
      maxWidth(other.maxWidth), measured(other.measured)
{
}
fontInstance::~fontInstance() = default;

// Tries the storage first, then loads the font from a file and looks it up again. It returns false
// when there is no storage, the name is empty, the file is not a .ttf or the load fails.
bool fontInstance::connectToResourceStorage(const wstring& name)
{
    if (CORE::fontInstanceBase::connectToResourceStorage(name))
        return true;
    if (storage_ == nullptr || name.empty())
        return false;
    // A set fontFile decides which file is read, while the font is still loaded and looked up
    // under name.
    const wstring file = fontFile.empty() ? name : fontFile;
    const std::string utf8 = OS::toUtf8(file);
    // The length test comes first because size() - 4 would wrap around for a shorter string. Only
    // all-lower or all-upper extensions match, so "a.Ttf" is refused.
    if (utf8.size() < 4 || (utf8.compare(utf8.size() - 4, 4, ".ttf") != 0 && utf8.compare(utf8.size() - 4, 4, ".TTF") != 0))
        return false;
    std::string path = utf8;
    // A bare "DejaVuSans.ttf" becomes "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf". A
    // relative path with a separator, such as "fonts/a.ttf", is left as given.
    if (!OS::toFsPath(std::string_view(utf8)).is_absolute() && utf8.find('/') == std::string::npos &&
        utf8.find('\\') == std::string::npos)
        path = std::string(defaultFontFolder) + "/" + utf8;
    if (!storage_->loadFontFromFile(IO::toUtf16(path), name, pixelHeight))
        return false;
    // Loading fills the storage but does not connect this instance, so the lookup is made a second
    // time.
    return CORE::fontInstanceBase::connectToResourceStorage(name);
}

} // namespace NUX::RENDERING::INSTANCING
