/*
 * Implements the renderer on fixed-function OpenGL: render states, camera, textures, buffers,
 * render targets, text, meshes and picking. A context is created or attached first, and
 * onContextThread() then decides whether GL may be called; many setters keep a copy of their state
 * even when it may not. Meshes are drawn from buffers cached by address and uploaded again when a
 * version or a count differs. Unwanted buffer and texture names can be queued on locked lists,
 * which emptyDiscardList() deletes on the context thread. The engine's top-left origin,
 * left-handed view and 0..w depth are converted to GL's conventions along the way.
 */
#include "engine_types/rendering/renderGL.h"
#include "engine_types/rendering/renderContext.h"

#include "engine_types/mesh/meshInterface.h"
#include "engine_types/scene/cameraNodes.h"
#include "engine_types/scene/font.h"
#include "engine_types/rendering/meshRenderHook.h"
#include "engine_types/scene/renderTarget.h"
#include "engine_types/scene/resourceInstance.h"
#include "engine_types/scene/texture.h"

#include <epoxy/gl.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace NUX::THIRD_PARTY::FONTS {
myFonts::~myFonts()
{
    // dlclose() needs a real handle, so a library that was never opened is skipped. Anything
    // looked up in the library is unusable from here on.
    if (handle != nullptr)
        dlclose(handle);
    handle = nullptr;
}
} // namespace NUX::THIRD_PARTY::FONTS

namespace NUX::RENDERING {

namespace {
// Stores its own copy of a state, so the caller's object need not live on. An empty slot means
// that the state has not been set yet, which is why readers test the slot first.
template <typename S>
void keep(std::unique_ptr<S>& slot, const S& state)
{
    slot = std::make_unique<S>(state);
}

GLenum compareFunc(RENDERSTATE::COMPARE_FUNC f)
{
    // Indexed by the enum's value, so the order here has to follow COMPARE_FUNC. A value above
    // CMP_ALWAYS falls back to GL_ALWAYS instead of reading past the end.
    static const GLenum table[] = {GL_NEVER, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                                   GL_ALWAYS};
    return f <= RENDERSTATE::CMP_ALWAYS ? table[f] : GL_ALWAYS;
}

GLenum blendFactor(RENDERSTATE::BLEND_FACTOR f)
{
    // The order has to follow BLEND_FACTOR in the same way; values past the last factor become
    // GL_ONE.
    static const GLenum table[] = {GL_ZERO,      GL_ONE,
                                   GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                   GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                   GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA_SATURATE};
    return f <= RENDERSTATE::BLEND_SRC_ALPHA_SATURATE ? table[f] : GL_ONE;
}

GLenum primitiveMode(PRIMITIVE_TYPE p)
{
    switch (p) {
    case PT_POINTS: return GL_POINTS;
    case PT_LINES: return GL_LINES;
    case PT_LINE_STRIP: return GL_LINE_STRIP;
    case PT_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    // Triangle lists and any unlisted value both end up here.
    default: return GL_TRIANGLES;
    }
}

GLenum faceOf(RENDERSTATE::FACE_MATERIAL f)
{
    return f == RENDERSTATE::FACE_FRONT ? GL_FRONT : (f == RENDERSTATE::FACE_BACK ? GL_BACK : GL_FRONT_AND_BACK);
}

void rgba(const CORE::color& c, GLfloat out[4])
{
    // Maps 0..255 to 0..1, so 51 becomes 0.2 and 255 becomes 1.
    out[0] = c.r / 255.0f;
    out[1] = c.g / 255.0f;
    out[2] = c.b / 255.0f;
    out[3] = c.a / 255.0f;
}

std::atomic<renderContextProvider*> contextProvider{nullptr};

renderContextProvider* provider()
{
    // The acquire load pairs with the release store in setRenderContextProvider(): a thread that
    // sees the pointer also sees the provider as it was set up before being installed.
    return contextProvider.load(std::memory_order_acquire);
}
} // namespace

void setRenderContextProvider(renderContextProvider* p) { contextProvider.store(p, std::memory_order_release); }

renderContextProvider* getRenderContextProvider() { return provider(); }

renderGL::renderGL(SYSTEM::winMain* window) : renderStateKeeper(window), frustum_(new CAM::frustumPlane[6]) {}

renderGL::~renderGL() { deleteContext(); }

void renderGL::setContextSize(int width, int height)
{
    // Sizes that are not positive are ignored and the earlier pair stays. The values are read only
    // when createContext() makes a context.
    if (width > 0 && height > 0) {
        contextWidth_ = width;
        contextHeight_ = height;
    }
}

bool renderGL::onContextThread() const
{
    // The context must also still be current here: a window destroyed
    // before its renderer leaves no context to call GL in.
    renderContextProvider* p = provider();
    // All four conditions must hold: a context is held, a provider is installed, this is the
    // thread that last made the context current or attached it, and the provider still reports
    // that context as current.
    return context_ != nullptr && p != nullptr && std::this_thread::get_id() == contextThread_ &&
           p->currentContext() == context_;
}

bool renderGL::createContext()
{
    // A context that is already held is kept, so a size set since then has no effect on it.
    if (context_ != nullptr)
        return true;
    renderContextProvider* p = provider();
    if (p == nullptr) {
        std::printf("renderGL::createContext: no window system is loaded to make an OpenGL context\n");
        return false;
    }
    void* w = p->createHiddenContext(contextWidth_, contextHeight_);
    if (w == nullptr) {
        std::printf("renderGL::createContext: no OpenGL context could be created\n");
        return false;
    }
    context_ = w;
    ownsContext_ = true;
    width_ = std::uint32_t(contextWidth_);
    height_ = std::uint32_t(contextHeight_);
    // The order matters: init() refuses to run until the context is current and its thread has
    // been recorded, and makeCurrentContext() does both.
    return makeCurrentContext() && init();
}

bool renderGL::attachCurrentContext()
{
    renderContextProvider* p = provider();
    void* w = p != nullptr ? p->currentContext() : nullptr;
    if (w == nullptr) {
        std::printf("renderGL::attachCurrentContext: no context is current on this thread\n");
        return false;
    }
    // Buffers and textures cached for one context are not valid for an unrelated one, so a
    // different context is dropped together with its records first. Attaching the same context
    // again keeps them.
    if (context_ != nullptr && context_ != w)
        deleteContext();
    context_ = w;
    ownsContext_ = false;
    contextThread_ = std::this_thread::get_id();
    int fw = 0, fh = 0;
    p->framebufferSize(w, fw, fh);
    // The size starts at 0 and is clamped before it turns unsigned; a reported -1 would otherwise
    // become 4294967295.
    width_ = std::uint32_t(std::max(fw, 0));
    height_ = std::uint32_t(std::max(fh, 0));
    return init();
}

bool renderGL::makeCurrentContext()
{
    renderContextProvider* p = provider();
    // The thread is recorded only after the provider has succeeded. Calling this from another
    // thread is how the renderer's GL work moves to that thread.
    if (context_ == nullptr || p == nullptr || !p->makeCurrent(context_))
        return false;
    contextThread_ = std::this_thread::get_id();
    return true;
}

bool renderGL::deleteContext()
{
    if (context_ == nullptr)
        return false;
    // GL names can be deleted only while the context is current. Otherwise just the records below
    // are dropped.
    if (onContextThread()) {
        for (auto& [mesh, b] : meshes_) {
            // The colour name is 0 for a mesh without vertex colours; glDeleteBuffers ignores
            // zeros.
            const GLuint ids[4] = {b.positions, b.normals, b.colors, b.indices};
            glDeleteBuffers(4, ids);
        }
        for (auto& [target, tex] : targetColors_)
            glDeleteTextures(1, &tex);
        emptyDiscardList();
    }
    meshes_.clear();
    targetColors_.clear();
    // Only a context made by createContext() is destroyed here. An attached one belongs to whoever
    // made it.
    if (ownsContext_) {
        if (renderContextProvider* p = provider())
            p->destroyContext(context_);
    }
    context_ = nullptr;
    ownsContext_ = false;
    initialised_ = false;
    return true;
}

bool renderGL::swapBuffers()
{
    if (!onContextThread())
        return false;
    // onContextThread() has just found a provider, so it is used without another null test.
    return provider()->swapBuffers(context_);
}

bool renderGL::init()
{
    if (!onContextThread())
        return false;
    glEnable(GL_DEPTH_TEST);
    // With "less or equal", a second pass over the same surface at the same depth still shows.
    glDepthFunc(GL_LEQUAL);
    // uploadMesh() may store normals that are not of unit length, and a scaling transform changes
    // lengths too; lighting needs GL to normalise them.
    glEnable(GL_NORMALIZE);
    // The engine's view is left-handed: counter-clockwise faces arrive
    // clockwise in GL's window space (see setCullState).
    glFrontFace(GL_CW);
    // Pixel rows are packed without padding on the CPU side, both when reading back and when
    // uploading.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    initialised_ = true;
    return true;
}

int renderGL::getMaxTextureSize() const
{
    // Off the context thread the answer stays 0, here and in the two limits below.
    GLint v = 0;
    if (onContextThread())
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    return v;
}
int renderGL::getMaxTextureUnits() const
{
    GLint v = 0;
    if (onContextThread())
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
    // Capped at the number of slots kept here, since setTextureState() ignores units beyond them.
    // getMaxLight() caps its answer in the same way.
    return std::min<int>(v, int(textures_.size()));
}
int renderGL::getMaxLight() const
{
    GLint v = 0;
    if (onContextThread())
        glGetIntegerv(GL_MAX_LIGHTS, &v);
    return std::min<int>(v, int(lights_.size()));
}
renderer::MULTI_SAMPLE_TYPE renderGL::getMaxMultiSampleType() const
{
    GLint v = 0;
    if (onContextThread())
        glGetIntegerv(GL_MAX_SAMPLES, &v);
    // Rounds down to a supported step: 6 samples give MS_4, and 1 gives MS_NONE.
    return v >= 8 ? MS_8 : (v >= 4 ? MS_4 : (v >= 2 ? MS_2 : MS_NONE));
}
bool renderGL::setCurrentMultiSampleType(MULTI_SAMPLE_TYPE type)
{
    // Off the context thread the maximum is MS_NONE, so a request for anything higher fails there.
    if (type > getMaxMultiSampleType())
        return false;
    multiSample_ = type;
    if (onContextThread())
        (type != MS_NONE ? glEnable : glDisable)(GL_MULTISAMPLE);
    return true;
}
wstring renderGL::getRenderName() const
{
    wstring name = u"OpenGL";
    if (onContextThread()) {
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (r != nullptr) {
            name += u" ";
            // Each byte becomes one UTF-16 unit. The cast to unsigned char keeps byte 0xE9 as
            // 0x00E9; a signed char would be extended to 0xFFE9.
            for (const char* p = r; *p != 0; ++p)
                name += char16_t(static_cast<unsigned char>(*p));
        }
    }
    return name;
}

// ---- render targets

bool renderGL::cacheRenderTargetOnTexture(renderTargetOnTexture* target)
{
    if (target == nullptr || target->width == 0 || target->height == 0 || !onContextThread())
        return false;
    // Caching twice is harmless: the existing objects are kept and no new names are made.
    if (target->isCached())
        return true;
    GLuint fbo = 0, depth = 0, color = 0;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    // GL's default minifying filter expects mipmaps. This texture has a single level, so without a
    // plain filter it would count as incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The null pointer allocates storage without filling it; the first clear or draw defines the
    // pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(target->width), GLsizei(target->height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(target->width), GLsizei(target->height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Goes back to the frame buffer that was in use, so caching one target while drawing into
    // another does not divert the drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, boundFrameBuffer_);
    // On failure all three objects are deleted and the target has not been touched yet, so the
    // caller can try again later.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("renderGL::cacheRenderTargetOnTexture: incomplete frame buffer (0x%X)\n", status);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &color);
        return false;
    }
    target->frameBuffer = fbo;
    target->depthBuffer = depth;
    targetColors_[target] = color;
    // The target's texture gets the colour name, so drawing with that texture samples what was
    // rendered. The name is also kept in targetColors_, through which it is deleted later.
    if (TEXTURE::texture* t = target->target.getSharedResource().get()) {
        t->glClearTextureId();
        t->glPushTextureId(color);
        t->setCached(true);
    }
    target->setCached(true);
    return true;
}

bool renderGL::isCachedRenderTargetOnTexture(const renderTargetOnTexture* target) const
{
    // The flag alone does not say which renderer cached the target; the look-up shows that this
    // one did.
    return target != nullptr && target->isCached() && targetColors_.count(target) != 0;
}

bool renderGL::discardRenderTargetOnTexture(renderTargetOnTexture* target)
{
    if (target == nullptr)
        return false;
    auto it = targetColors_.find(target);
    if (it != targetColors_.end()) {
        if (onContextThread()) {
            const GLuint fbo = GLuint(target->frameBuffer), depth = GLuint(target->depthBuffer);
            // A frame buffer still in use is unbound first, so boundFrameBuffer_ is not left
            // holding a deleted name.
            if (boundFrameBuffer_ == fbo)
                endRenderTarget();
            glDeleteFramebuffers(1, &fbo);
            glDeleteRenderbuffers(1, &depth);
            glDeleteTextures(1, &it->second);
        } else {
            std::printf("renderGL::discardRenderTargetOnTexture: called off the context thread\n");
        }
        // The shared texture would otherwise keep a name that no longer exists.
        if (TEXTURE::texture* t = target->target.getSharedResource().get())
            t->glClearTextureId();
        targetColors_.erase(it);
    }
    // The target is reset even when this renderer has no record of it.
    target->frameBuffer = target->depthBuffer = 0;
    target->setCached(false);
    return true;
}

bool renderGL::beginRenderTarget(renderTargetOnTexture* target)
{
    if (target == nullptr || !onContextThread())
        return false;
    // A target that is not cached yet is cached on first use, so callers need no separate step.
    if (!isCachedRenderTargetOnTexture(target) && !cacheRenderTargetOnTexture(target))
        return false;
    boundFrameBuffer_ = GLuint(target->frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, boundFrameBuffer_);
    // Has to be set before setViewportState(), which measures y from the bottom using this height.
    targetHeight_ = int(target->height);
    RENDERSTATE::viewportstate v;
    v.x = 0;
    v.y = 0;
    v.width = int(target->width);
    v.height = int(target->height);
    setViewportState(v);
    return true;
}

bool renderGL::endRenderTarget()
{
    if (!onContextThread())
        return false;
    // Returns to the default frame buffer, not to an earlier target, so targets do not nest. The
    // viewport set by beginRenderTarget() stays in force until the caller sets another.
    boundFrameBuffer_ = 0;
    targetHeight_ = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool renderGL::readPixels(int x, int y, int width, int height, std::uint8_t* out) const
{
    if (out == nullptr || width <= 0 || height <= 0 || !onContextThread())
        return false;
    // The height of the surface being read: that of the bound target, or else of the window.
    const int H = targetHeight_ > 0 ? targetHeight_ : int(height_);
    std::vector<std::uint8_t> rows(std::size_t(width) * height * 4);
    glFinish();
    // The y given counts from the top. On a surface 600 high, y = 0 with 100 rows starts at GL row
    // 500.
    glReadPixels(x, H - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    // GL rows run bottom up; the caller wants the top row first.
    const std::size_t stride = std::size_t(width) * 4;
    // Copies the rows in reverse: with three rows, output row 0 comes from row 2 of the buffer.
    // `out` must have room for width * height * 4 bytes.
    for (int r = 0; r < height; ++r)
        std::memcpy(out + std::size_t(r) * stride, rows.data() + std::size_t(height - 1 - r) * stride, stride);
    return true;
}

void renderGL::clear(bool colorBuffer, bool depthBuffer, const CORE::color& c, float depth)
{
    if (!onContextThread())
        return;
    GLbitfield mask = 0;
    if (colorBuffer) {
        glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depthBuffer) {
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    // Clearing obeys the write masks; open them for the clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The depth mask is opened for the same reason as the colour mask; with it closed the depth
    // clear would do nothing.
    glDepthMask(GL_TRUE);
    if (mask != 0)
        glClear(mask);
    // Closes the masks again where the states kept here say so. If a state was never set, its mask
    // stays open.
    if (colorBuffer_ && !colorBuffer_->write.cV())
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (zbuffer_ && !zbuffer_->write.cV())
        glDepthMask(GL_FALSE);
}

bool renderGL::resetDevice() { return init(); }

bool renderGL::beginScene()
{
    if (!onContextThread())
        return false;
    // Names queued by other threads since the last frame are deleted now, while the context is
    // known to be current.
    emptyDiscardList();
    // An attached window may have been resized between frames, so its size is read again. A
    // context made here keeps its size, and during target rendering the window's size is not
    // needed.
    if (!ownsContext_ && context_ != nullptr && boundFrameBuffer_ == 0) {
        int fw = 0, fh = 0;
        provider()->framebufferSize(context_, fw, fh);
        width_ = std::uint32_t(std::max(fw, 0));
        height_ = std::uint32_t(std::max(fh, 0));
    }
    return true;
}

bool renderGL::endScene()
{
    if (!onContextThread())
        return false;
    // Hands the commands to the driver without waiting for them; showing the frame is left to
    // swapBuffers().
    glFlush();
    return true;
}

// ---- states

void renderGL::setAlphaState(const RENDERSTATE::alphastate& s)
{
    // Stored before the thread test, so the renderer still knows the state when no GL call can be
    // made. The setters below follow the same pattern.
    keep(alpha_, s);
    if (!onContextThread())
        return;
    (s.enabled ? glEnable : glDisable)(GL_ALPHA_TEST);
    glAlphaFunc(compareFunc(s.function), s.reference);
}

void renderGL::setClipPlaneState(const RENDERSTATE::clipPlanestate& s)
{
    // An index beyond the slots is ignored, which also keeps the GL enum computed below within the
    // range of the slots.
    if (s.index >= clipPlanes_.size())
        return;
    keep(clipPlanes_[s.index], s);
    if (!onContextThread())
        return;
    const GLenum plane = GL_CLIP_PLANE0 + s.index;
    if (s.enabled.cV()) {
        // The plane is in world space: GL takes it through the modelview in force.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        if (camera_)
            glLoadMatrixf(camera_->viewMatrix.cV().m);
        else
            glLoadIdentity();
        // GL converts the equation to eye space when glClipPlane is called and keeps the result.
        // After the camera has moved, the plane has to be set again to stay in place in the world.
        const GLdouble eq[4] = {s.a.cV(), s.b.cV(), s.c.cV(), s.d.cV()};
        glClipPlane(plane, eq);
        glPopMatrix();
        glEnable(plane);
    } else {
        glDisable(plane);
    }
}

void renderGL::setBlendState(const RENDERSTATE::blendstate& s)
{
    keep(blend_, s);
    if (!onContextThread())
        return;
    (s.enabled ? glEnable : glDisable)(GL_BLEND);
    glBlendFunc(blendFactor(s.source), blendFactor(s.destination));
}

void renderGL::setCullState(const RENDERSTATE::cullstate& s)
{
    keep(cull_, s);
    if (!onContextThread())
        return;
    (s.enabled.cV() ? glEnable : glDisable)(GL_CULL_FACE);
    // The culled side is always the back; the state chooses which winding counts as the front
    // instead.
    glCullFace(GL_BACK);
    // The engine's view is left-handed: its counter-clockwise faces arrive
    // clockwise in GL's window space.
    glFrontFace(s.frontFace == RENDERSTATE::FRONT_FACE_CCW ? GL_CW : GL_CCW);
}

void renderGL::setLightingState(const RENDERSTATE::lightingstate& s)
{
    keep(lighting_, s);
    if (!onContextThread())
        return;
    (s.enabled.cV() ? glEnable : glDisable)(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, s.twoSided.cV() ? GL_TRUE : GL_FALSE);
}

void renderGL::setLightState(const RENDERSTATE::lightstate& s)
{
    if (s.index >= lights_.size())
        return;
    keep(lights_[s.index], s);
    if (!onContextThread())
        return;
    const GLenum light = GL_LIGHT0 + s.index;
    // A disabled light needs no parameters. They stay in the kept copy, and GL receives them when
    // the light is next set as enabled.
    if (!s.enabled) {
        glDisable(light);
        return;
    }
    GLfloat c[4];
    rgba(s.ambient.cV(), c);
    glLightfv(light, GL_AMBIENT, c);
    rgba(s.diffuse.cV(), c);
    glLightfv(light, GL_DIFFUSE, c);
    rgba(s.specular.cV(), c);
    glLightfv(light, GL_SPECULAR, c);
    // Applied position and direction are in world space, or in view space
    // for a light that follows the camera.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // GL transforms light positions and directions by the modelview at this moment, so a
    // world-space light has to be set again after the camera moves. A light that follows the
    // camera uses the identity and stays fixed to the view.
    if (camera_ && !s.followCamera.cV())
        glLoadMatrixf(camera_->viewMatrix.cV().m);
    else
        glLoadIdentity();
    const auto& p = s.appliedPosition;
    const auto& d = s.appliedDirection;
    if (s.type == RENDERSTATE::LIGHT_DIRECTIONAL) {
        // GL wants the vector towards the light, so the direction is negated: a light shining
        // along (0, -1, 0) is placed at (0, 1, 0). The last component, 0, marks it as infinitely
        // far away.
        const GLfloat toLight[4] = {-d.x, -d.y, -d.z, 0.0f};
        glLightfv(light, GL_POSITION, toLight);
        // 180 means no cone. It clears a spot cut-off left over from an earlier use of the same
        // slot.
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
    } else {
        const GLfloat pos[4] = {p.x, p.y, p.z, 1.0f};
        glLightfv(light, GL_POSITION, pos);
        const GLfloat dir[3] = {d.x, d.y, d.z};
        glLightfv(light, GL_SPOT_DIRECTION, dir);
        glLightf(light, GL_SPOT_EXPONENT, std::clamp(s.spotExponent, 0.0f, 128.0f));
        const float cutoff = s.type == RENDERSTATE::LIGHT_SPOT ? s.spotCutoff : 180.0f;
        // GL accepts 0 to 90, or exactly 180. A cut-off of 120 therefore becomes 90, and 180
        // passes through unchanged.
        glLightf(light, GL_SPOT_CUTOFF, cutoff == 180.0f ? 180.0f : std::clamp(cutoff, 0.0f, 90.0f));
    }
    // Negative attenuation is an error in GL and would leave the old factor in place, so each one
    // is held at 0 or above.
    glLightf(light, GL_CONSTANT_ATTENUATION, std::max(s.constantAttenuation, 0.0f));
    glLightf(light, GL_LINEAR_ATTENUATION, std::max(s.linearAttenuation, 0.0f));
    glLightf(light, GL_QUADRATIC_ATTENUATION, std::max(s.quadraticAttenuation, 0.0f));
    glPopMatrix();
    glEnable(light);
}

void renderGL::setColorMaterialState(const RENDERSTATE::colorMaterialstate& s)
{
    keep(colorMaterial_, s);
    if (!onContextThread())
        return;
    if (s.mode == RENDERSTATE::COLOR_MATERIAL_NONE) {
        glDisable(GL_COLOR_MATERIAL);
        return;
    }
    static const GLenum modes[] = {GL_NONE, GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_AMBIENT_AND_DIFFUSE,
                                   GL_SPECULAR};
    // The mode is chosen before tracking is enabled. In the other order the current colour would
    // at once overwrite whichever material property was tracked before.
    glColorMaterial(faceOf(s.face), s.mode <= RENDERSTATE::COLOR_MATERIAL_SPECULAR ? modes[s.mode] : GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
}

void renderGL::setMaterialState(const RENDERSTATE::materialstate& s)
{
    keep(material_, s);
    if (!onContextThread())
        return;
    GLfloat c[4];
    // One helper serves both sides and reuses the buffer c, which works because glMaterialfv
    // copies the values at the call.
    auto group = [&](GLenum face, const fieldColor& e, const fieldColor& a, const fieldColor& d,
                     const fieldColor& sp, const fieldFloat& shine) {
        rgba(e.cV(), c);
        glMaterialfv(face, GL_EMISSION, c);
        rgba(a.cV(), c);
        glMaterialfv(face, GL_AMBIENT, c);
        rgba(d.cV(), c);
        glMaterialfv(face, GL_DIFFUSE, c);
        rgba(sp.cV(), c);
        glMaterialfv(face, GL_SPECULAR, c);
        // GL rejects a shininess outside 0..128.
        glMaterialf(face, GL_SHININESS, std::clamp(shine.cV(), 0.0f, 128.0f));
    };
    group(GL_FRONT, s.emission, s.ambient, s.diffuse, s.specular, s.shininess);
    group(GL_BACK, s.backEmission, s.backAmbient, s.backDiffuse, s.backSpecular, s.backShininess);
    // Unlit drawing takes the diffuse colour.
    rgba(s.diffuse.cV(), c);
    glColor4fv(c);
}

void renderGL::setTextureState(const INSTANCING::textureInstance& s, std::uint32_t unit)
{
    if (unit >= textures_.size())
        return;
    keep(textures_[unit], s);
    if (!onContextThread())
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    const TEXTURE::texture* t = s.getSharedResource().get();
    // The texture must already have a GL name for its current layer, because nothing is uploaded
    // here. When it has none, or the state is disabled, the unit is switched off so that an
    // earlier texture does not show.
    if (!s.enabled || t == nullptr || t->glTextureIdCount() <= t->getCurrentLayerId()) {
        glDisable(GL_TEXTURE_2D);
        // Both ways out leave unit 0 active, which the other texture calls in this class rely on.
        glActiveTexture(GL_TEXTURE0);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, t->glGetTextureId());
    static const GLint wraps[] = {GL_REPEAT, GL_CLAMP, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT};
    // Wrap modes are stored in the texture object, so two instances sharing one texture have to
    // set them each time. An index past the table uses its last entry.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wraps[std::min<std::uint32_t>(s.wrapS, 3)]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wraps[std::min<std::uint32_t>(s.wrapT, 3)]);
    static const GLint applies[] = {GL_MODULATE, GL_REPLACE, GL_DECAL, GL_COMBINE};
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, applies[std::min<std::uint32_t>(s.apply, 3)]);
    GLfloat c[4];
    rgba(s.constant, c);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
    // The combiner settings matter only in this mode, so the simpler modes skip them.
    if (s.apply == INSTANCING::textureInstance::APPLY_COMBINE) {
        static const GLint funcs[] = {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_INTERPOLATE, GL_SUBTRACT};
        static const GLint srcs[] = {GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR, GL_PREVIOUS};
        static const GLint ops[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        static const GLfloat scales[] = {1.0f, 2.0f, 4.0f};
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, funcs[std::min<std::uint32_t>(s.rgbFunc, 5)]);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, funcs[std::min<std::uint32_t>(s.alphaFunc, 5)]);
        for (int i = 0; i < 3; ++i) {
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB + i, srcs[std::min<std::uint32_t>(s.rgbSrc[i], 3)]);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA + i, srcs[std::min<std::uint32_t>(s.alphaSrc[i], 3)]);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB + i, ops[std::min<std::uint32_t>(s.rgbOp[i], 3)]);
            // Alpha operands are alpha or one minus alpha only.
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA + i,
                      s.alphaOp[i] == INSTANCING::textureInstance::OP_ONE_MINUS_SRC_ALPHA ? GL_ONE_MINUS_SRC_ALPHA
                                                                                          : GL_SRC_ALPHA);
        }
        // GL accepts only 1, 2 and 4 as scales; the state holds an index, so 2 means a factor of
        // 4.
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scales[std::min<std::uint32_t>(s.rgbScale, 2)]);
        glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, scales[std::min<std::uint32_t>(s.alphaScale, 2)]);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(s.textureMatrix.worldMatrix.cV().m);
    // The texture matrix belongs to the active unit, so it is loaded before the unit changes. The
    // matrix mode then goes back to modelview.
    glMatrixMode(GL_MODELVIEW);
    glActiveTexture(GL_TEXTURE0);
}

void renderGL::setTexture3DState(const TEXTURE::texture3D* texture, std::uint32_t unit)
{
    // Nothing is kept for volume textures: a call off the context thread has no effect at all.
    if (!onContextThread() || unit >= textures_.size())
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    if (texture != nullptr && texture->getGLtextureId() != 0) {
        glEnable(GL_TEXTURE_3D);
        // Filters are set when the volume is cached, so binding is enough here.
        glBindTexture(GL_TEXTURE_3D, texture->getGLtextureId());
    } else {
        glDisable(GL_TEXTURE_3D);
    }
    glActiveTexture(GL_TEXTURE0);
}

void renderGL::setZbufferState(const RENDERSTATE::zbufferstate& s)
{
    keep(zbuffer_, s);
    if (!onContextThread())
        return;
    (s.enabled.cV() ? glEnable : glDisable)(GL_DEPTH_TEST);
    glDepthFunc(compareFunc(s.function));
    // Depth range limits lie within 0..1, so other values are clamped.
    glDepthRange(std::clamp(s.rangeNear.cV(), 0.0f, 1.0f), std::clamp(s.rangeFar.cV(), 0.0f, 1.0f));
    if (s.clear.cV()) {
        // A depth clear obeys the depth mask, so writing is opened for it. The requested write
        // setting is applied last, after the clear.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDepthMask(s.write.cV() ? GL_TRUE : GL_FALSE);
}

void renderGL::setColorBufferState(const RENDERSTATE::colorbufferstate& s)
{
    keep(colorBuffer_, s);
    if (!onContextThread())
        return;
    const GLboolean w = s.write.cV() ? GL_TRUE : GL_FALSE;
    glColorMask(w, w, w, w);
}

void renderGL::setViewportState(const RENDERSTATE::viewportstate& s)
{
    keep(viewport_, s);
    if (!onContextThread())
        return;
    const int H = targetHeight_ > 0 ? targetHeight_ : int(height_);
    // Negative sizes are errors in GL and become 0.
    const int w = std::max(s.appliedWidth(), 0), h = std::max(s.appliedHeight(), 0);
    // The engine's rectangles start top left; GL's bottom left.
    const int glY = H - s.appliedY() - h;
    // On a surface 600 high, a rectangle with y = 10 and height 100 starts at GL row 490.
    glViewport(s.appliedX(), glY, w, h);
    if (s.clearOnApply.cV() && s.clearMask != 0) {
        // glClear ignores the viewport, so a scissor box of the same size confines the clear to
        // this rectangle.
        glEnable(GL_SCISSOR_TEST);
        glScissor(s.appliedX(), glY, w, h);
        GLbitfield mask = 0;
        // Bit 0 of the mask asks for the colour buffer and bit 1 for depth, so a mask of 3 clears
        // both.
        if (s.clearMask & 1u)
            mask |= GL_COLOR_BUFFER_BIT;
        if (s.clearMask & 2u)
            mask |= GL_DEPTH_BUFFER_BIT;
        glClear(mask);
        if (scissor_ && scissor_->enabled.cV())
            setScissorState(*scissor_);
        else
            glDisable(GL_SCISSOR_TEST);
    }
}

void renderGL::setScissorState(const RENDERSTATE::scissorstate& s)
{
    keep(scissor_, s);
    if (!onContextThread())
        return;
    if (!s.enabled.cV()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // Margins shrink the box from each side. With x = 10, width 100 and margins of 5 and 15, the
    // box starts at 15 and is 80 wide. Margins larger than the box give an empty one.
    int x = s.x.cV() + s.marginLeft.cV(), y = s.y.cV() + s.marginTop.cV();
    const int w = std::max(s.width.cV() - s.marginLeft.cV() - s.marginRight.cV(), 0);
    const int h = std::max(s.height.cV() - s.marginTop.cV() - s.marginBottom.cV(), 0);
    // A relative box is offset by the viewport kept at this moment, so the viewport should be set
    // first.
    if (s.relative.cV() && viewport_) {
        x += viewport_->appliedX();
        y += viewport_->appliedY();
    }
    const int H = targetHeight_ > 0 ? targetHeight_ : int(height_);
    // Converts the top-left origin to GL's bottom-left one, as for the viewport.
    glScissor(x, H - y - h, w, h);
    glEnable(GL_SCISSOR_TEST);
}

void renderGL::setWireFrameState(const RENDERSTATE::wireframestate& s)
{
    keep(wireframe_, s);
    if (!onContextThread())
        return;
    // Any mode other than wireframe and points means filled faces.
    const GLenum mode = s.mode == RENDERSTATE::wireframestate::FILL_WIREFRAME
                            ? GL_LINE
                            : (s.mode == RENDERSTATE::wireframestate::FILL_POINT ? GL_POINT : GL_FILL);
    glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void renderGL::setPointSizeState(const RENDERSTATE::pointSizestate& s)
{
    keep(pointSize_, s);
    // GL rejects a point size of 0 or below; sizes under one pixel are raised to 1.
    if (onContextThread())
        glPointSize(std::max(s.size.cV(), 1.0f));
}

void renderGL::setFogState(const RENDERSTATE::fogState& s)
{
    keep(fog_, s);
    if (!onContextThread())
        return;
    if (!s.enabled.cV()) {
        glDisable(GL_FOG);
        return;
    }
    static const GLint modes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
    glFogi(GL_FOG_MODE, modes[std::min<std::uint32_t>(s.mode, 2)]);
    // The colour is packed as alpha, red, green, blue from the top byte down: 0xFF336699 gives
    // 0.2, 0.4, 0.6 with alpha 1.
    const GLfloat c[4] = {((s.colorARGB >> 16) & 0xFF) / 255.0f, ((s.colorARGB >> 8) & 0xFF) / 255.0f,
                          (s.colorARGB & 0xFF) / 255.0f, ((s.colorARGB >> 24) & 0xFF) / 255.0f};
    glFogfv(GL_FOG_COLOR, c);
    // A negative density is an error in GL, so it becomes 0.
    glFogf(GL_FOG_DENSITY, std::max(s.density.cV(), 0.0f));
    glFogf(GL_FOG_START, s.start.cV());
    glFogf(GL_FOG_END, s.end.cV());
    glHint(GL_FOG_HINT, s.hint == 1 ? GL_FASTEST : (s.hint == 2 ? GL_NICEST : GL_DONT_CARE));
    glEnable(GL_FOG);
}


// ---- fonts: glyphs are rasterised on the CPU and drawn as pixels

bool renderGL::createFont(GUI::font* font) { return font != nullptr && font->isLoaded(); }
bool renderGL::cacheFont(GUI::font* font)
{
    if (font == nullptr || !font->isLoaded())
        return false;
    // Only a mark: there is no GL object for a font, because renderText() rasterises the string on
    // each call. This is why it also works without a context.
    font->setCached(true);
    return true;
}
void renderGL::renderText(const GUI::font* font, const wstring& text, int x, int y, const CORE::color& c)
{
    TEXTURE::imageLayer layer;
    // A string that yields no pixels is not an error; there is just nothing to draw.
    if (font == nullptr || !onContextThread() || !font->rasterizeText(text, layer) || layer.width <= 0)
        return;
    // Tint the coverage with the colour, bottom row first for GL.
    const std::size_t stride = std::size_t(layer.width) * 4;
    std::vector<std::uint8_t> px(stride * layer.height);
    for (int r = 0; r < layer.height; ++r) {
        // Output row 0 is read from the last row of the image, because glDrawPixels works upwards.
        const std::uint8_t* src = layer.rgba.data() + std::size_t(layer.height - 1 - r) * stride;
        std::uint8_t* dst = px.data() + std::size_t(r) * stride;
        for (int i = 0; i < layer.width; ++i) {
            dst[4 * i] = c.r;
            dst[4 * i + 1] = c.g;
            dst[4 * i + 2] = c.b;
            // Multiplies glyph coverage by the colour's alpha: coverage 128 with alpha 128 gives
            // 64.
            dst[4 * i + 3] = std::uint8_t(src[4 * i + 3] * c.a / 255);
        }
    }
    const int H = targetHeight_ > 0 ? targetHeight_ : int(height_);
    // Saves the enable flags, the blend function and the depth settings, so that after glPopAttrib
    // GL matches the states kept by the setters again.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Sets the position in window pixels, untouched by the camera or the world matrix. The lower
    // left corner is wanted: on a surface 600 high, text 16 high at y = 20 starts at row 564.
    glWindowPos2i(x, H - y - layer.height);
    glDrawPixels(layer.width, layer.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glPopAttrib();
}

// ---- camera and transform

void renderGL::applyProjection()
{
    // Without a camera the identity goes through the same depth conversion. For w = 5, a depth of
    // 0 becomes -5 and a depth of 5 stays 5, the two ends of GL's range.
    MATH::matrix4<float> p(true);
    if (camera_)
        p = camera_->projMatrix.cV();
    // The engine's clip depth runs 0..w; GL's runs -w..w: z' = 2z - w.
    for (int r = 0; r < 4; ++r)
        p(r, 2) = 2.0f * p(r, 2) - p(r, 3);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(p.m);
    // Leaves modelview as the current matrix mode, so later matrix calls do not change the
    // projection by accident.
    glMatrixMode(GL_MODELVIEW);
}

void renderGL::setCameraState(const cameraState& camera)
{
    // A copy is kept, so later changes to the caller's camera take effect only when it is set
    // again.
    camera_ = std::make_unique<cameraState>(camera);
    if (!onContextThread())
        return;
    applyProjection();
    // The modelview contains the view matrix, so it has to be rebuilt for the new camera. Lights
    // and clip planes are not set again here.
    setTransformState(world_);
}

void renderGL::setTransformState(const MATH::matrix4<float>& world)
{
    world_ = world;
    if (!onContextThread())
        return;
    // Points are multiplied from the left, so the world matrix is applied first and the view
    // matrix second. Swapping the factors would place objects wrongly.
    const MATH::matrix4<float> mv = camera_ ? world * camera_->viewMatrix.cV() : world;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(mv.m);
}

void renderGL::updateFrustum()
{
    // Fills the six planes allocated in the constructor. They do not follow the camera by
    // themselves, so this has to be called after it changes.
    computeFrustumPlanes(frustum_.get());
}

const CAM::frustumPlane& renderGL::getFrustumPlane(int index) const
{
    // An index outside 0..5 gives the nearest plane: -1 gives plane 0 and 9 gives plane 5.
    return frustum_[std::clamp(index, 0, 5)];
}

// ---- textures

bool renderGL::cacheTexture(TEXTURE::texture* texture)
{
    if (texture == nullptr || !onContextThread())
        return false;
    // Nothing is uploaded for a texture already marked as cached; changed pixels go through
    // updateTexture().
    if (texture->isCached())
        return true;
    texture->glClearTextureId();
    const unsigned current = texture->getCurrentLayerId();
    for (std::size_t i = 0; i < texture->getLayerCount(); ++i) {
        // currentLayer() follows the current layer id, so the id is moved along for each layer and
        // put back after the loop.
        texture->setCurrentLayerId(unsigned(i));
        const TEXTURE::imageLayer* layer = texture->currentLayer();
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // A layer without enough pixel data is not uploaded but still gets a name, so that name i
        // keeps belonging to layer i.
        if (layer != nullptr && layer->width > 0 && layer->height > 0 &&
            layer->rgba.size() >= std::size_t(layer->width) * layer->height * 4)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, layer->width, layer->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         layer->rgba.data());
        texture->glPushTextureId(id);
    }
    texture->setCurrentLayerId(current);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture->setCached(true);
    return true;
}

bool renderGL::cacheTexture3D(TEXTURE::texture3D* texture)
{
    if (texture == nullptr || !onContextThread())
        return false;
    const int w = texture->width.cV(), h = texture->height.cV(), d = texture->depth.cV();
    // Every voxel takes four bytes, so a 4 x 4 x 4 volume needs at least 256. The test runs before
    // the upload because GL would read beyond a shorter array.
    if (w <= 0 || h <= 0 || d <= 0 || texture->data.size() < std::size_t(w) * h * d * 4) {
        std::printf("renderGL::cacheTexture3D: the volume's data does not match its size\n");
        return false;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_3D, id);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, w, h, d, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture->data.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    texture->setGLtextureId(id);
    texture->setCached(true);
    return true;
}

bool renderGL::updateTexture(TEXTURE::texture* texture, const void* data)
{
    if (texture == nullptr || data == nullptr)
        return false;
    TEXTURE::imageLayer* layer = texture->currentLayer();
    if (layer == nullptr)
        return false;
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    // `data` must hold width * height * 4 bytes for the current layer. The copy is stored before
    // the upload is tried, so off the context thread the new pixels are kept although the call
    // returns false.
    layer->rgba.assign(p, p + std::size_t(layer->width) * layer->height * 4);
    return updateTexture(texture);
}

bool renderGL::updateTexture(TEXTURE::texture* texture)
{
    if (texture == nullptr || !onContextThread())
        return false;
    if (!texture->isCached() || texture->glTextureIdCount() <= texture->getCurrentLayerId())
        return cacheTexture(texture);
    const TEXTURE::imageLayer* layer = texture->currentLayer();
    if (layer == nullptr || layer->width <= 0 || layer->height <= 0)
        return false;
    glBindTexture(GL_TEXTURE_2D, texture->glGetTextureId());
    // Specifies the whole image again instead of a part of it, so a layer whose size has changed
    // works too.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, layer->width, layer->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 layer->rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool renderGL::discardTexture(TEXTURE::texture* texture)
{
    if (texture == nullptr)
        return false;
    // The names are queued first and deleted below if the context is current here. On another
    // thread they wait until the context thread next empties the lists.
    for (std::size_t i = 0; i < texture->glTextureIdCount(); ++i)
        addTextureToDiscardList(texture->glGetTextureId(i));
    texture->glClearTextureId();
    texture->setCached(false);
    if (onContextThread())
        emptyDiscardList();
    return true;
}

bool renderGL::discardTexture3D(TEXTURE::texture3D* texture)
{
    if (texture == nullptr)
        return false;
    addTextureToDiscardList3D(texture->getGLtextureId());
    // The texture gives up its name at once, so it cannot be bound or queued a second time while
    // deletion is pending.
    texture->setGLtextureId(0);
    texture->setCached(false);
    if (onContextThread())
        emptyDiscardList();
    return true;
}

// ---- buffers: each element is one GL buffer object of floats

bool renderGL::cacheVertexDeclaration(vertexDeclaration* d)
{
    if (d == nullptr)
        return false;
    std::uint32_t floats = 0;
    for (const auto& [component, size] : d->components)
        floats += size;
    // Sizes are counted in floats: a position of 3, a normal of 3 and a texture coordinate of 2
    // make 8 floats, a stride of 32 bytes.
    d->stride = floats * 4;
    d->handle = 1; // fixed-function arrays need no GL object
    return true;
}

namespace {

// Uploads `count` indices of `size` bytes each into the buffer's GL object
// (made on first use).
bool uploadIndices(indexBuffer* b, const void* indices, std::uint32_t count, std::uint32_t size)
{
    // An existing name is used again and its contents replaced, so caching twice does not create a
    // second GL object.
    GLuint id = GLuint(b->handle);
    if (id == 0)
        glGenBuffers(1, &id);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * size, indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // renderIndexedGeometry() derives the index type and the byte offset from this size, so it has
    // to match the uploaded data.
    b->indexSize = size;
    b->indexCount = count;
    b->handle = id;
    return true;
}

} // namespace

bool renderGL::cacheIndexBuffer(indexBuffer* b, const std::uint16_t* indices, std::uint32_t count)
{
    // A null pointer is allowed only with a count of 0, which uploads an empty buffer.
    if (b == nullptr || (indices == nullptr && count != 0) || !onContextThread())
        return false;
    return uploadIndices(b, indices, count, 2);
}

bool renderGL::cacheIndexBuffer(indexBuffer* b, const std::uint32_t* indices, std::uint32_t count)
{
    if (b == nullptr || (indices == nullptr && count != 0) || !onContextThread())
        return false;
    return uploadIndices(b, indices, count, 4);
}

bool renderGL::cacheVertexBufferElement(vertexBuffer* b, VERTEX_COMPONENT component, const float* data,
                                        std::uint32_t floatCount)
{
    if (b == nullptr || (data == nullptr && floatCount != 0) || !onContextThread())
        return false;
    // A buffer holds one element per component: an existing one is refilled, and a new one is
    // added only if none is found.
    vertexBuffer::element* e = nullptr;
    for (auto& x : b->elements)
        if (x.component == component)
            e = &x;
    if (e == nullptr) {
        b->elements.push_back({component, 0, {}});
        e = &b->elements.back();
    }
    GLuint id = GLuint(e->handle);
    if (id == 0)
        glGenBuffers(1, &id);
    glBindBuffer(GL_ARRAY_BUFFER, id);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(floatCount) * 4, data, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    e->handle = id;
    // CPU copy serves lockVertexBufferElement.
    e->data.assign(data, data + floatCount);
    // Only positions decide the vertex count: 12 floats make 4 vertices. renderGeometry() checks
    // its range against this number.
    if (component == VC_POSITION)
        b->vertexCount = floatCount / 3;
    // The buffer's own handle takes the name of the first element cached and serves as the mark
    // that something is cached; drawing uses the names of the elements.
    if (b->handle == 0)
        b->handle = id;
    return true;
}

bool renderGL::isCachedVertexDeclaration(const vertexDeclaration* d) const { return d != nullptr && d->handle != 0; }
bool renderGL::discardVertexDeclaration(vertexDeclaration* d)
{
    if (d == nullptr)
        return false;
    // There is no GL object behind a declaration, so clearing the mark is all there is to do.
    d->handle = 0;
    return true;
}
bool renderGL::isCachedVertexBuffer(const vertexBuffer* b) const { return b != nullptr && b->handle != 0; }
bool renderGL::isCachedVertexBufferElement(const vertexBuffer* b, VERTEX_COMPONENT component) const
{
    if (b == nullptr)
        return false;
    for (const auto& e : b->elements)
        if (e.component == component && e.handle != 0)
            return true;
    return false;
}
bool renderGL::isCachedIndexBuffer(const indexBuffer* b) const { return b != nullptr && b->handle != 0; }

float* renderGL::lockVertexBufferElement(vertexBuffer* b, VERTEX_COMPONENT component)
{
    // Returns the CPU copy, so this works on any thread and without waiting for GL. The pointer
    // holds until the element is cached again or discarded; null means there is no such component.
    if (b == nullptr)
        return nullptr;
    for (auto& e : b->elements)
        if (e.component == component) {
            // A component is listed once however often it is locked, so one unlock ends all its
            // locks.
            if (std::find(b->lockedComponents.begin(), b->lockedComponents.end(), component) ==
                b->lockedComponents.end())
                b->lockedComponents.push_back(component);
            return e.data.data();
        }
    return nullptr;
}

bool renderGL::unlockVertexBufferElement(vertexBuffer* b, VERTEX_COMPONENT component)
{
    if (b == nullptr)
        return false;
    auto it = std::find(b->lockedComponents.begin(), b->lockedComponents.end(), component);
    if (it == b->lockedComponents.end())
        return false;
    // The lock ends before the upload is tried. If that fails, the edited values stay in the CPU
    // copy but the component is no longer locked.
    b->lockedComponents.erase(it);
    for (auto& e : b->elements)
        if (e.component == component) {
            // The edited CPU copy goes to the GPU now.
            std::vector<float> copy = e.data;
            // cacheVertexBufferElement() assigns its input to this element's own data, so it is
            // given a separate copy and not a pointer into the vector being overwritten.
            return cacheVertexBufferElement(b, component, copy.data(), std::uint32_t(copy.size()));
        }
    return false;
}

bool renderGL::discardIndexBuffer(indexBuffer* b)
{
    if (b == nullptr)
        return false;
    // Index buffers share a list with vertex buffers, because glDeleteBuffers deletes both kinds.
    addIndexBufferToDiscardList(b->handle);
    b->handle = 0;
    if (onContextThread())
        emptyDiscardList();
    return true;
}

bool renderGL::discardVertexBuffer(vertexBuffer* b)
{
    if (b == nullptr)
        return false;
    for (auto& e : b->elements)
        addVertexBufferToDiscardList(e.handle);
    // The names were queued above and must not be lost before that. Clearing the elements also
    // ends the life of any pointer given out by lockVertexBufferElement().
    b->elements.clear();
    b->lockedComponents.clear();
    b->handle = 0;
    b->vertexCount = 0;
    if (onContextThread())
        emptyDiscardList();
    return true;
}

bool renderGL::discardVertexBufferElement(vertexBuffer* b, VERTEX_COMPONENT component)
{
    if (b == nullptr)
        return false;
    for (auto it = b->elements.begin(); it != b->elements.end(); ++it)
        if (it->component == component) {
            addVertexBufferToDiscardList(it->handle);
            // Erasing invalidates the iterator, so the loop is left by returning right away.
            b->elements.erase(it);
            // The cached mark goes only with the last element.
            if (b->elements.empty())
                b->handle = 0;
            if (onContextThread())
                emptyDiscardList();
            return true;
        }
    return false;
}

void renderGL::bindVertexBuffer(const vertexBuffer* b)
{
    // Callers must have checked b for null. Each pointer call below records the buffer bound at
    // that moment, and the null address means offset 0 within it.
    for (const auto& e : b->elements) {
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(e.handle));
        switch (e.component) {
        case VC_POSITION:
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            break;
        case VC_NORMAL:
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 0, nullptr);
            break;
        case VC_COLOR:
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 0, nullptr);
            break;
        case VC_TEXCOORD0:
        case VC_TEXCOORD1:
            // Texture coordinate arrays are set per client unit. The unit goes back to 0 so that
            // later calls do not hit unit 1.
            glClientActiveTexture(e.component == VC_TEXCOORD0 ? GL_TEXTURE0 : GL_TEXTURE1);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
            glClientActiveTexture(GL_TEXTURE0);
            break;
        }
    }
    // The arrays remember their buffers, so unbinding here does not affect the draw. It keeps a
    // later pointer call from being taken as an offset into this buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void renderGL::unbindVertexBuffer()
{
    // All the arrays are switched off, whichever were in use, because an array left on would make
    // the next draw read from a buffer it does not own.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        glClientActiveTexture(unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void renderGL::renderGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer* b, std::uint32_t first,
                              std::uint32_t count)
{
    // The sum is made in 64 bits: in 32 bits, a first of 4294967295 with a count of 2 would wrap
    // to 1 and pass the test.
    if (b == nullptr || !onContextThread() || std::uint64_t(first) + count > b->vertexCount)
        return;
    bindVertexBuffer(b);
    glDrawArrays(primitiveMode(primitive), GLint(first), GLsizei(count));
    unbindVertexBuffer();
}

void renderGL::renderIndexedGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer* v, const indexBuffer* i)
{
    if (i != nullptr)
        renderIndexedGeometry(primitive, v, i, 0, i->indexCount);
}

void renderGL::renderIndexedGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer* v, const indexBuffer* i,
                                     std::uint32_t first, std::uint32_t count)
{
    if (v == nullptr || i == nullptr || i->handle == 0 || !onContextThread() ||
        std::uint64_t(first) + count > i->indexCount)
        return;
    bindVertexBuffer(v);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(i->handle));
    // Index 6 lies at byte 12 with 16-bit indices and at byte 24 with 32-bit ones, so type and
    // offset both depend on the stored size.
    const GLenum type = i->indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    glDrawElements(primitiveMode(primitive), GLsizei(count), type,
                   reinterpret_cast<const void*>(std::uintptr_t(first) * i->indexSize));
    unbindVertexBuffer();
}

// These three setters keep the caller's pointer and not a copy, so the objects must live until
// draw() has run or another pointer is set.
void renderGL::setVertexDeclaration(const vertexDeclaration* d) { declaration_ = d; }
void renderGL::setVertexBuffer(const vertexBuffer* b) { vertices_ = b; }
void renderGL::setIndexBuffer(const indexBuffer* b) { indices_ = b; }

void renderGL::draw(PRIMITIVE_TYPE primitive, std::uint32_t first, std::uint32_t count)
{
    // With an index buffer set, first and count refer to indices; without one, to vertices.
    // Setting a null index buffer returns to plain drawing.
    if (indices_ != nullptr)
        renderIndexedGeometry(primitive, vertices_, indices_, first, count);
    else
        renderGeometry(primitive, vertices_, first, count);
}

// ---- meshes

void renderGL::markMeshChanged(const MESH::meshInterface* mesh)
{
    auto it = meshes_.find(mesh);
    // The version now differs from the uploaded one, which makes renderMesh() upload again. A mesh
    // with no entry needs no mark, as it has no buffers that could be stale.
    if (it != meshes_.end())
        ++it->second.version;
}

void renderGL::forgetMesh(const MESH::meshInterface* mesh)
{
    auto it = meshes_.find(mesh);
    if (it == meshes_.end())
        return;
    // All four names go through the discard list, which skips a 0, such as the colour name of a
    // mesh without colours.
    for (std::uint32_t id : {it->second.positions, it->second.normals, it->second.colors, it->second.indices})
        addVertexBufferToDiscardList(id);
    meshes_.erase(it);
    if (onContextThread())
        emptyDiscardList();
}

bool renderGL::uploadMesh(const MESH::meshInterface& mesh, meshBuffers& b)
{
    const std::uint32_t vn = mesh.vn(), fn = mesh.fn();
    std::vector<float> positions(std::size_t(vn) * 3), normals(std::size_t(vn) * 3, 0.0f);
    // Deleted vertices are uploaded as well, so that the indices in the faces can be used
    // unchanged.
    for (std::uint32_t v = 0; v < vn; ++v) {
        const auto& p = mesh.vPos(v);
        positions[3 * v] = p.x;
        positions[3 * v + 1] = p.y;
        positions[3 * v + 2] = p.z;
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(std::size_t(fn) * 3);
    for (std::uint32_t f = 0; f < fn; ++f) {
        if (mesh.isFaceDeleted(f))
            continue;
        // A face with fewer than three corners or with an index outside the vertices is left out,
        // so neither the normal loop below nor the GPU reads past the arrays.
        const std::uint32_t n = mesh.f2vNum(f);
        bool valid = n >= 3;
        for (std::uint32_t k = 0; k < n && valid; ++k)
            valid = mesh.fV(f, k) < vn;
        if (!valid)
            continue;
        // Polygons as fans.
        for (std::uint32_t k = 1; k + 1 < n; ++k) {
            // A face with corners 0 to 4 becomes the triangles 0-1-2, 0-2-3 and 0-3-4. This covers
            // the face exactly when it is convex.
            indices.push_back(mesh.fV(f, 0));
            indices.push_back(mesh.fV(f, k));
            indices.push_back(mesh.fV(f, k + 1));
        }
    }
    if (mesh.hasVN()) {
        for (std::uint32_t v = 0; v < vn; ++v) {
            const auto& n = mesh.vNor(v);
            normals[3 * v] = n.x;
            normals[3 * v + 1] = n.y;
            normals[3 * v + 2] = n.z;
        }
    } else {
        // Area-weighted face normals summed at the corners.
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const auto& a = mesh.vPos(indices[t]);
            const auto& bb = mesh.vPos(indices[t + 1]);
            const auto& c = mesh.vPos(indices[t + 2]);
            // The cross product is twice the triangle's area long, so large triangles weigh more
            // in the sum. The sum is not normalised here; GL_NORMALIZE, enabled in init(), does
            // that when drawing.
            const MATH::point3<float> n = (bb - a).cross(c - a);
            for (int k = 0; k < 3; ++k) {
                normals[3 * indices[t + k]] += n.x;
                normals[3 * indices[t + k] + 1] += n.y;
                normals[3 * indices[t + k] + 2] += n.z;
            }
        }
    }
    // Stored with the buffers, because renderMesh() reads this flag to decide whether to bind the
    // colour array.
    b.hasColors = mesh.hasVC();
    std::vector<float> colors;
    if (b.hasColors) {
        colors.resize(std::size_t(vn) * 4);
        for (std::uint32_t v = 0; v < vn; ++v) {
            const auto& c = mesh.vCol(v);
            colors[4 * v] = c.r / 255.0f;
            colors[4 * v + 1] = c.g / 255.0f;
            colors[4 * v + 2] = c.b / 255.0f;
            colors[4 * v + 3] = c.a / 255.0f;
        }
    }
    // Creates the name on first use and refills the same buffer afterwards, so a mesh keeps its
    // names through repeated uploads.
    auto upload = [](GLenum target, std::uint32_t& id, const void* data, std::size_t bytes) {
        if (id == 0) {
            GLuint fresh = 0;
            glGenBuffers(1, &fresh);
            id = fresh;
        }
        glBindBuffer(target, id);
        glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
        glBindBuffer(target, 0);
    };
    upload(GL_ARRAY_BUFFER, b.positions, positions.data(), positions.size() * 4);
    upload(GL_ARRAY_BUFFER, b.normals, normals.data(), normals.size() * 4);
    if (b.hasColors)
        upload(GL_ARRAY_BUFFER, b.colors, colors.data(), colors.size() * 4);
    upload(GL_ELEMENT_ARRAY_BUFFER, b.indices, indices.data(), indices.size() * 4);
    // renderMesh() compares these counts and the version with the mesh to decide whether the
    // buffers still fit.
    b.vertexCount = vn;
    b.faceCount = fn;
    b.indexCount = std::uint32_t(indices.size());
    b.uploadedVersion = b.version;
    ++meshUploads_;
    return glGetError() == GL_NO_ERROR;
}

bool renderGL::renderMesh(const MESH::meshInterface& mesh)
{
    if (!onContextThread())
        return false;
    if (mesh.vn() == 0 || mesh.fn() == 0)
        return false;
    // The first draw of a mesh creates its entry here. The key is the address, so the content
    // version has to reveal when another mesh has taken that address over.
    meshBuffers& b = meshes_[&mesh];
    const std::uint64_t content = meshContentVersion(&mesh);
    // Changes announced through the shared table are turned into a step of the local version,
    // which markMeshChanged() raises too, so that a single comparison below covers both.
    if (b.contentVersion != content) {
        b.contentVersion = content;
        ++b.version;
    }
    // The counts catch a mesh that grew or shrank without notice. An edit that keeps both counts,
    // such as moving a vertex, is seen only through the version.
    if (b.uploadedVersion != b.version || b.vertexCount != mesh.vn() || b.faceCount != mesh.fn())
        if (!uploadMesh(mesh, b)) {
            std::printf("renderGL::renderMesh: the mesh's buffers could not be uploaded\n");
            return false;
        }
    glBindBuffer(GL_ARRAY_BUFFER, b.positions);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, b.normals);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    // Without a colour array the vertices take the current colour, which setMaterialState() sets
    // to the diffuse colour.
    if (b.hasColors) {
        glBindBuffer(GL_ARRAY_BUFFER, b.colors);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indices);
    // The null address is offset 0 in the bound index buffer. The indices are always 32-bit here,
    // as uploadMesh() wrote them.
    glDrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT, nullptr);
    unbindVertexBuffer();
    return true;
}

bool renderGL::renderFaceSelection(const MESH::meshInterface& mesh, const std::vector<std::uint32_t>& faces,
                                   const MESH::vertexColor& c)
{
    if (!onContextThread())
        return false;
    // Saves what is changed below: the enable flags, the current colour, the polygon mode and
    // offset, the blend function and the depth settings.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_COLOR_MATERIAL);
    // The selection is filled even when the mesh itself is shown as lines or points.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The overlay has the same geometry as the surface. The negative offset brings it slightly
    // nearer, so it wins the depth test instead of flickering through.
    glPolygonOffset(-1.0f, -1.0f);
    glDepthFunc(GL_LEQUAL);
    if (c.a < 255) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // A translucent overlay tests depth but does not write it, so it does not hide what is
        // drawn after it.
        glDepthMask(GL_FALSE);
    }
    glColor4ub(c.r, c.g, c.b, c.a);
    glBegin(GL_TRIANGLES);
    for (const std::uint32_t f : faces) {
        const std::uint32_t n = mesh.f2vNum(f);
        // Fans as in uploadMesh(). Corners are not checked here, so the list must hold valid faces
        // only, as drawFaceSelection() makes sure.
        for (std::uint32_t i = 1; i + 1 < n; ++i) {
            for (const std::uint32_t k : {0u, i, i + 1}) {
                const MATH::point3<float>& p = mesh.vPos(f, k);
                glVertex3f(p.x, p.y, p.z);
            }
        }
    }
    glEnd();
    glPopAttrib();
    return true;
}

bool renderGL::pickFace(const MESH::meshInterface& mesh, const MATH::matrix4<float>& world, float x, float y,
                        std::uint32_t& face, MATH::point3<float>& hit) const
{
    // The ray comes from the window position; without one there is nothing to pick. `face` and
    // `hit` are written only when a triangle is hit, so the caller must look at the result first.
    MATH::point3<float> o, d;
    if (!pickRay(x, y, o, d))
        return false;
    auto place = [&](std::uint32_t v) {
        // The corners are moved into world space, so the hit comes out in world space too. The
        // resulting w is ignored, which suits a world matrix without perspective.
        const MATH::point4<float> p = world.transform(MATH::point4<float>(mesh.vPos(v), 1.0f));
        return MATH::point3<float>(p.x, p.y, p.z);
    };
    float best = std::numeric_limits<float>::max();
    bool found = false;
    const std::uint32_t vn = mesh.vn();
    for (std::uint32_t f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f))
            continue;
        const std::uint32_t n = mesh.f2vNum(f);
        // Each polygon is tested as the same fan that is drawn, so what is picked matches what is
        // seen.
        for (std::uint32_t k = 1; k + 1 < n; ++k) {
            const std::uint32_t i0 = mesh.fV(f, 0), i1 = mesh.fV(f, k), i2 = mesh.fV(f, k + 1);
            if (i0 >= vn || i1 >= vn || i2 >= vn)
                continue;
            // Ray against triangle (Moller-Trumbore), both sides.
            const MATH::point3<float> a = place(i0), e1 = place(i1) - a, e2 = place(i2) - a;
            const MATH::point3<float> p = d.cross(e2);
            const float det = e1.dot(p);
            // A determinant near 0 means that the ray runs parallel to the triangle or that the
            // triangle has no area; dividing by it would give useless values.
            if (std::fabs(det) < 1e-12f)
                continue;
            const MATH::point3<float> s = o - a;
            // u and v are the weights of the second and third corners. Inside the triangle neither
            // is negative and their sum is at most 1: 0.6 and 0.5 add up to 1.1 and miss.
            const float u = s.dot(p) / det;
            if (u < 0.0f || u > 1.0f)
                continue;
            const MATH::point3<float> q = s.cross(e1);
            const float v = d.dot(q) / det;
            if (v < 0.0f || u + v > 1.0f)
                continue;
            const float t = e2.dot(q) / det;
            // A negative t lies behind the ray's start. The strict comparison keeps the first face
            // found when two are equally near.
            if (t >= 0.0f && t < best) {
                best = t;
                face = f;
                found = true;
            }
        }
    }
    if (found)
        hit = o + d * best;
    return found;
}

// ---- discard lists

void renderGL::addTextureToDiscardList(std::uint32_t id)
{
    // Zero is not a GL object, so callers can pass a name that was never made.
    if (id == 0)
        return;
    std::lock_guard<std::mutex> lock(discardLock_);
    discardTextures_.push_back(id);
}
// glDeleteTextures takes 2D and 3D names alike, so one list is enough.
void renderGL::addTextureToDiscardList3D(std::uint32_t id) { addTextureToDiscardList(id); }
// Declarations have no GL object, so there is nothing to delete; the same goes for fonts below.
void renderGL::addVertexDeclarationToDiscardList(std::uint64_t) {}
void renderGL::addVertexBufferToDiscardList(std::uint64_t handle)
{
    if (handle == 0)
        return;
    std::lock_guard<std::mutex> lock(discardLock_);
    discardBuffers_.push_back(std::uint32_t(handle));
}
void renderGL::addIndexBufferToDiscardList(std::uint64_t handle) { addVertexBufferToDiscardList(handle); }
void renderGL::addFontToDiscardList(std::uint64_t) {}

void renderGL::emptyDiscardList()
{
    // Off the context thread the lists are left as they are, and the names wait for a later call.
    if (!onContextThread())
        return;
    std::vector<std::uint32_t> textures, buffers;
    {
        std::lock_guard<std::mutex> lock(discardLock_);
        // The lists are swapped out under the lock and deleted after it is released, so other
        // threads can queue names while GL works, and each name is taken only once.
        textures.swap(discardTextures_);
        buffers.swap(discardBuffers_);
    }
    if (!textures.empty())
        glDeleteTextures(GLsizei(textures.size()), textures.data());
    if (!buffers.empty())
        glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
}

} // namespace NUX::RENDERING
