/*
 * Answers renderer calls by recording them instead of drawing. State setters copy their argument
 * through keep and then append one text line built by line, num and hex. Cache methods take ids
 * from the shared counter nextHandle_ and write them into the caller's object, while discarding
 * resets the cached mark or the handle. Discarded textures also pass through the discard list,
 * which here is just a count that emptyDiscardList logs and resets. updateFrustum has to run
 * before getFrustumPlane gives computed planes.
 */
#include "engine_types/scene/recordingRenderer.h"

#include "engine_types/text/textConversion.h"
#include "engine_types/scene/cameraNodes.h"
#include "engine_types/scene/font.h"
#include "engine_types/scene/renderTarget.h"
#include "engine_types/scene/resourceInstance.h"
#include "engine_types/scene/texture.h"
#include "platform/os/osText.h"

#include <cmath>
#include <sstream>

namespace NUX::RENDERING {

namespace {
// Replaces the slot's copy with a new one. The copy is built before the old one is released, so
// passing the slot's own object back in works; a pointer taken from the slot earlier dangles
// afterwards.
template <typename S>
void keep(std::unique_ptr<S>& slot, const S& state)
{
    slot = std::make_unique<S>(state);
}
// Joins the parts with single spaces. An empty first part leaves no space, but an empty later part
// still adds its own, so a setTextureState line with an empty resource id ends in a space.
std::string line(std::initializer_list<std::string> parts)
{
    std::string s;
    for (const std::string& p : parts) {
        if (!s.empty())
            s += ' ';
        s += p;
    }
    return s;
}
// Bools and enums arrive here converted to double, so true prints as 1. The stream keeps its
// default six significant digits: 0.5 stays 0.5, while 1234567 becomes 1.23457e+06, which matters
// when large values are compared as text.
std::string num(double v)
{
    std::ostringstream o;
    o << v;
    return o.str();
}
std::string hex(const CORE::color& c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", c.toARGB());
    return buf;
}
} // namespace

// Six planes, the count that the clamp to 5 in getFrustumPlane relies on.
recordingRenderer::recordingRenderer() : frustum_(new CAM::frustumPlane[6]) {}
recordingRenderer::~recordingRenderer() = default;

// compare stops at the line's end, so a line shorter than the prefix does not match, and an empty
// prefix returns the whole log. Prefixes can overlap: "setLight" finds both setLightState and
// setLightingState lines, while "setLightState" finds just the first.
std::vector<std::string> recordingRenderer::linesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& l : log_)
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    return out;
}

bool recordingRenderer::createContext() { log("createContext"); return true; }
bool recordingRenderer::makeCurrentContext() { return true; }
bool recordingRenderer::deleteContext() { log("deleteContext"); return true; }
bool recordingRenderer::swapBuffers() { log("swapBuffers"); return true; }
bool recordingRenderer::setCurrentVertexProcessingType(VERTEX_PROCESSING_TYPE type)
{
    vertexProcessing_ = type;
    return true;
}
bool recordingRenderer::setCurrentMultiSampleType(MULTI_SAMPLE_TYPE type)
{
    if (type > MS_8)
        return false;
    multiSample_ = type;
    return true;
}
bool recordingRenderer::cacheRenderTargetOnTexture(renderTargetOnTexture* target)
{
    if (target == nullptr)
        return false;
    // The frame and depth buffers take two ids in a row: on a new renderer 1 and 2, leaving 3 for
    // the next resource.
    target->frameBuffer = nextHandle_++;
    target->depthBuffer = nextHandle_++;
    target->setCached(true);
    log(line({"cacheRenderTargetOnTexture", num(target->width), num(target->height)}));
    return true;
}
bool recordingRenderer::isCachedRenderTargetOnTexture(const renderTargetOnTexture* target) const
{
    return target != nullptr && target->isCached();
}
bool recordingRenderer::discardRenderTargetOnTexture(renderTargetOnTexture* target)
{
    if (target == nullptr)
        return false;
    target->setCached(false);
    log("discardRenderTargetOnTexture");
    return true;
}
void recordingRenderer::clear(bool colorBuffer, bool depthBuffer, const CORE::color& c, float depth)
{
    log(line({"clear", num(colorBuffer), num(depthBuffer), hex(c), num(depth)}));
}
bool recordingRenderer::resetDevice() { log("resetDevice"); return true; }
bool recordingRenderer::beginScene() { log("beginScene"); return true; }
bool recordingRenderer::endScene() { log("endScene"); return true; }

void recordingRenderer::setAlphaState(const RENDERSTATE::alphastate& s)
{
    keep(alpha_, s);
    log(line({"setAlphaState", num(s.enabled), num(s.function), num(s.reference)}));
}
void recordingRenderer::setClipPlaneState(const RENDERSTATE::clipPlanestate& s)
{
    // An index past the slots is not kept, yet the call is still logged below, so the log can show
    // a plane that has no stored copy. setLightState follows the same rule.
    if (s.index < clipPlanes_.size())
        keep(clipPlanes_[s.index], s);
    log(line({"setClipPlaneState", num(s.index), num(s.enabled.cV())}));
}
void recordingRenderer::setBlendState(const RENDERSTATE::blendstate& s)
{
    keep(blend_, s);
    log(line({"setBlendState", num(s.enabled), num(s.source), num(s.destination)}));
}
void recordingRenderer::setCullState(const RENDERSTATE::cullstate& s)
{
    keep(cull_, s);
    log(line({"setCullState", num(s.enabled.cV()), num(s.frontFace)}));
}
void recordingRenderer::setLightingState(const RENDERSTATE::lightingstate& s)
{
    keep(lighting_, s);
    log(line({"setLightingState", num(s.enabled.cV()), num(s.twoSided.cV())}));
}
void recordingRenderer::setLightState(const RENDERSTATE::lightstate& s)
{
    if (s.index < lights_.size())
        keep(lights_[s.index], s);
    log(line({"setLightState", num(s.index), num(s.type), num(s.enabled)}));
}
void recordingRenderer::setColorMaterialState(const RENDERSTATE::colorMaterialstate& s)
{
    keep(colorMaterial_, s);
    log(line({"setColorMaterialState", num(s.mode), num(s.face)}));
}
void recordingRenderer::setMaterialState(const RENDERSTATE::materialstate& s)
{
    keep(material_, s);
    // Just the diffuse colour reaches the log, so two materials that differ elsewhere give equal
    // lines; the kept copy holds the rest.
    log(line({"setMaterialState", hex(s.diffuse.cV())}));
}
void recordingRenderer::setTextureState(const INSTANCING::textureInstance& s, std::uint32_t unit)
{
    if (unit < textures_.size())
        keep(textures_[unit], s);
    log(line({"setTextureState", num(unit), num(s.enabled), OS::toUtf8(s.getResourceId())}));
}
void recordingRenderer::setTexture3DState(const TEXTURE::texture3D* texture, std::uint32_t unit)
{
    // A null texture logs id 0. Unlike setTextureState, this keeps no copy, so the log line is the
    // sole trace of the call.
    log(line({"setTexture3DState", num(unit), num(texture != nullptr ? texture->getGLtextureId() : 0)}));
}
void recordingRenderer::setZbufferState(const RENDERSTATE::zbufferstate& s)
{
    keep(zbuffer_, s);
    log(line({"setZbufferState", num(s.enabled.cV()), num(s.function), num(s.write.cV())}));
}
void recordingRenderer::setColorBufferState(const RENDERSTATE::colorbufferstate& s)
{
    keep(colorBuffer_, s);
    log(line({"setColorBufferState", num(s.write.cV())}));
}
void recordingRenderer::setViewportState(const RENDERSTATE::viewportstate& s)
{
    keep(viewport_, s);
    // Logs what the applied accessors return, whereas setScissorState prints the fields of its
    // state directly.
    log(line({"setViewportState", num(s.appliedX()), num(s.appliedY()), num(s.appliedWidth()),
              num(s.appliedHeight())}));
}
void recordingRenderer::setScissorState(const RENDERSTATE::scissorstate& s)
{
    keep(scissor_, s);
    log(line({"setScissorState", num(s.enabled.cV()), num(s.x.cV()), num(s.y.cV()), num(s.width.cV()),
              num(s.height.cV())}));
}
void recordingRenderer::setWireFrameState(const RENDERSTATE::wireframestate& s)
{
    keep(wireframe_, s);
    log(line({"setWireFrameState", num(s.mode)}));
}
void recordingRenderer::setPointSizeState(const RENDERSTATE::pointSizestate& s)
{
    keep(pointSize_, s);
    log(line({"setPointSizeState", num(s.size.cV())}));
}
void recordingRenderer::setFogState(const RENDERSTATE::fogState& s)
{
    keep(fog_, s);
    log(line({"setFogState", num(s.enabled.cV())}));
}


bool recordingRenderer::createFont(GUI::font* font) { return font != nullptr && font->isLoaded(); }
bool recordingRenderer::cacheFont(GUI::font* font)
{
    if (font == nullptr || !font->isLoaded())
        return false;
    font->setHandle(nextHandle_++);
    font->setCached(true);
    log("cacheFont " + OS::toUtf8(font->getFamilyName()));
    return true;
}
void recordingRenderer::renderText(const GUI::font*, const wstring& text, int x, int y, const CORE::color& c)
{
    log(line({"renderText", OS::toUtf8(text), num(x), num(y), hex(c)}));
}

void recordingRenderer::setCameraState(const cameraState& camera)
{
    camera_ = std::make_unique<cameraState>(camera);
    log(line({"setCameraState", OS::toUtf8(camera.text)}));
}
void recordingRenderer::setTransformState(const MATH::matrix4<float>& world)
{
    world_ = world;
    // The whole matrix is kept but only its translation is logged, so a pure rotation gives
    // "setTransformState 0 0 0", the same line as the identity.
    const auto t = world.getTranslation();
    log(line({"setTransformState", num(t.x), num(t.y), num(t.z)}));
}

void recordingRenderer::updateFrustum()
{
    // Writes the planes into the array that getFrustumPlane reads. setCameraState and
    // setTransformState do not do this, so a caller changing either has to call updateFrustum
    // afterwards to get new planes.
    computeFrustumPlanes(frustum_.get());
    log("updateFrustum");
}
const CAM::frustumPlane& recordingRenderer::getFrustumPlane(int index) const
{
    // Clamps rather than fails: -3 gives plane 0 and 9 gives plane 5.
    return frustum_[index < 0 ? 0 : (index > 5 ? 5 : index)];
}

bool recordingRenderer::cacheTexture(TEXTURE::texture* texture)
{
    if (texture == nullptr)
        return false;
    // Old ids go first, so caching twice does not add to them. Each layer then takes one id: with
    // nextHandle_ at 5, three layers get 5, 6 and 7.
    texture->glClearTextureId();
    for (std::size_t i = 0; i < texture->getLayerCount(); ++i)
        texture->glPushTextureId(unsigned(nextHandle_++));
    texture->setCached(true);
    log(line({"cacheTexture", OS::toUtf8(texture->getFilename()), num(texture->getWidth()),
              num(texture->getHeight())}));
    return true;
}
bool recordingRenderer::cacheTexture3D(TEXTURE::texture3D* texture)
{
    if (texture == nullptr)
        return false;
    texture->setGLtextureId(unsigned(nextHandle_++));
    texture->setCached(true);
    log("cacheTexture3D");
    return true;
}
bool recordingRenderer::updateTexture(TEXTURE::texture* texture, const void* rgba)
{
    if (texture == nullptr || rgba == nullptr)
        return false;
    log("updateTexture data");
    return true;
}
bool recordingRenderer::updateTexture(TEXTURE::texture* texture)
{
    if (texture == nullptr)
        return false;
    log("updateTexture");
    return true;
}
bool recordingRenderer::discardTexture(TEXTURE::texture* texture)
{
    if (texture == nullptr)
        return false;
    // The ids must be queued before glClearTextureId below, which empties the list this loop
    // reads. A texture with three ids raises discardCount_ by three.
    for (std::size_t i = 0; i < texture->glTextureIdCount(); ++i)
        addTextureToDiscardList(texture->glGetTextureId(i));
    texture->glClearTextureId();
    texture->setCached(false);
    log("discardTexture " + OS::toUtf8(texture->getFilename()));
    return true;
}
bool recordingRenderer::discardTexture3D(TEXTURE::texture3D* texture)
{
    if (texture == nullptr)
        return false;
    addTextureToDiscardList3D(texture->getGLtextureId());
    texture->setCached(false);
    return true;
}

bool recordingRenderer::cacheVertexDeclaration(vertexDeclaration* d)
{
    if (d == nullptr)
        return false;
    // A nonzero handle is what isCachedVertexDeclaration tests; nextHandle_ starts at 1, so the
    // first id already passes.
    d->handle = nextHandle_++;
    return true;
}
bool recordingRenderer::cacheIndexBuffer(indexBuffer* b, const std::uint16_t* indices, std::uint32_t count)
{
    if (b == nullptr || (indices == nullptr && count != 0))
        return false;
    b->indexSize = 2;
    b->indexCount = count;
    // Copies the indices as raw bytes, so the caller's array may be freed afterwards: six 16-bit
    // indices become 12 bytes. With a count of 0 the data is empty, yet the buffer still gets a
    // handle and counts as cached.
    b->data.assign(reinterpret_cast<const std::uint8_t*>(indices),
                   reinterpret_cast<const std::uint8_t*>(indices + count));
    b->handle = nextHandle_++;
    return true;
}
bool recordingRenderer::cacheIndexBuffer(indexBuffer* b, const std::uint32_t* indices, std::uint32_t count)
{
    if (b == nullptr || (indices == nullptr && count != 0))
        return false;
    b->indexSize = 4;
    b->indexCount = count;
    b->data.assign(reinterpret_cast<const std::uint8_t*>(indices),
                   reinterpret_cast<const std::uint8_t*>(indices + count));
    b->handle = nextHandle_++;
    return true;
}
bool recordingRenderer::cacheVertexBufferElement(vertexBuffer* b, VERTEX_COMPONENT component, const float* data,
                                                 std::uint32_t floatCount)
{
    if (b == nullptr || (data == nullptr && floatCount != 0))
        return false;
    // A component already present has its floats replaced and keeps its handle. The return skips
    // the rest, so no id is used up.
    for (auto& e : b->elements)
        if (e.component == component) {
            e.data.assign(data, data + floatCount);
            return true;
        }
    // A first element on a new renderer takes id 1 and the buffer then takes 2; a second component
    // gets 3 and leaves the buffer's handle alone.
    b->elements.push_back({component, nextHandle_++, std::vector<float>(data, data + floatCount)});
    if (b->handle == 0)
        b->handle = nextHandle_++;
    return true;
}
bool recordingRenderer::isCachedVertexDeclaration(const vertexDeclaration* d) const
{
    return d != nullptr && d->handle != 0;
}
bool recordingRenderer::discardVertexDeclaration(vertexDeclaration* d)
{
    if (d == nullptr)
        return false;
    d->handle = 0;
    return true;
}
bool recordingRenderer::isCachedVertexBuffer(const vertexBuffer* b) const { return b != nullptr && b->handle != 0; }
bool recordingRenderer::isCachedVertexBufferElement(const vertexBuffer* b, VERTEX_COMPONENT component) const
{
    if (b == nullptr)
        return false;
    for (const auto& e : b->elements)
        if (e.component == component)
            return true;
    return false;
}
bool recordingRenderer::isCachedIndexBuffer(const indexBuffer* b) const { return b != nullptr && b->handle != 0; }
float* recordingRenderer::lockVertexBufferElement(vertexBuffer* b, VERTEX_COMPONENT component)
{
    if (b == nullptr)
        return nullptr;
    for (auto& e : b->elements)
        if (e.component == component) {
            // Every lock adds an entry, so a component locked twice needs two unlocks before it is
            // off the list.
            b->lockedComponents.push_back(component);
            // The pointer leads into the element's own vector, so writes land in the buffer at
            // once. Caching that component again may move the vector's storage and leave the
            // pointer dangling.
            return e.data.data();
        }
    return nullptr;
}
bool recordingRenderer::unlockVertexBufferElement(vertexBuffer* b, VERTEX_COMPONENT component)
{
    if (b == nullptr)
        return false;
    for (auto it = b->lockedComponents.begin(); it != b->lockedComponents.end(); ++it)
        if (*it == component) {
            // Removes one entry and returns at once, since erase invalidates the iterator.
            b->lockedComponents.erase(it);
            return true;
        }
    return false;
}
bool recordingRenderer::discardIndexBuffer(indexBuffer* b)
{
    if (b == nullptr)
        return false;
    b->handle = 0;
    return true;
}
bool recordingRenderer::discardVertexBuffer(vertexBuffer* b)
{
    if (b == nullptr)
        return false;
    // The elements have to go together with the handle. cacheVertexBufferElement returns early for
    // a component it finds, so one left behind would be refilled while the buffer stayed at handle
    // 0.
    b->elements.clear();
    b->handle = 0;
    return true;
}
bool recordingRenderer::discardVertexBufferElement(vertexBuffer* b, VERTEX_COMPONENT component)
{
    if (b == nullptr)
        return false;
    for (auto it = b->elements.begin(); it != b->elements.end(); ++it)
        if (it->component == component) {
            b->elements.erase(it);
            return true;
        }
    return false;
}
void recordingRenderer::renderGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer*, std::uint32_t first,
                                       std::uint32_t count)
{
    log(line({"renderGeometry", num(primitive), num(first), num(count)}));
}
void recordingRenderer::renderIndexedGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer*,
                                              const indexBuffer* indices)
{
    // A null buffer logs as 0 indices. This form writes two numbers and the ranged overload three,
    // under the same name.
    log(line({"renderIndexedGeometry", num(primitive), num(indices != nullptr ? indices->indexCount : 0)}));
}
void recordingRenderer::renderIndexedGeometry(PRIMITIVE_TYPE primitive, const vertexBuffer*, const indexBuffer*,
                                              std::uint32_t first, std::uint32_t count)
{
    log(line({"renderIndexedGeometry", num(primitive), num(first), num(count)}));
}
void recordingRenderer::setVertexDeclaration(const vertexDeclaration*) { log("setVertexDeclaration"); }
void recordingRenderer::setVertexBuffer(const vertexBuffer*) { log("setVertexBuffer"); }
void recordingRenderer::setIndexBuffer(const indexBuffer*) { log("setIndexBuffer"); }
void recordingRenderer::draw(PRIMITIVE_TYPE primitive, std::uint32_t first, std::uint32_t count)
{
    log(line({"draw", num(primitive), num(first), num(count)}));
}
bool recordingRenderer::init() { log("init"); return true; }

void recordingRenderer::addTextureToDiscardList(std::uint32_t) { ++discardCount_; }
void recordingRenderer::addTextureToDiscardList3D(std::uint32_t) { ++discardCount_; }
void recordingRenderer::addVertexDeclarationToDiscardList(std::uint64_t) { ++discardCount_; }
void recordingRenderer::addVertexBufferToDiscardList(std::uint64_t) { ++discardCount_; }
void recordingRenderer::addIndexBufferToDiscardList(std::uint64_t) { ++discardCount_; }
void recordingRenderer::addFontToDiscardList(std::uint64_t) { ++discardCount_; }
void recordingRenderer::emptyDiscardList()
{
    // Two texture ids and one 3D texture queued before give "emptyDiscardList 3"; a call with
    // nothing queued still logs 0.
    log(line({"emptyDiscardList", num(double(discardCount_))}));
    discardCount_ = 0;
}

} // namespace NUX::RENDERING
