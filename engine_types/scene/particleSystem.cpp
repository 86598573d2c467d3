/*
 * Simulates point particles and draws them through scene nodes. An instance finds its shared
 * system in a resource storage, hands it the emitter position, steps it and copies back its
 * bounding box. Rendering uploads the current positions and draws them as points, with the
 * instance's render states pushed around the call. Time is counted in updates, not seconds.
 */
#include "engine_types/scene/particleSystem.h"

#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"

#include <algorithm>

namespace NUX::EFFECT {

particleSystem::~particleSystem() = default;

bool particleSystem::cache()
{
    if (render_ == nullptr)
        return false;
    // Only the vertex declaration is cached here; the vertex buffer is filled on each render.
    if (!cached_)
        cached_ = render_->cacheVertexDeclaration(&declaration);
    return cached_;
}

bool particleSystem::discard()
{
    if (!cached_)
        return true;
    // Without a renderer nothing can be released, so cached_ stays true and a later call can try
    // again.
    if (render_ == nullptr)
        return false;
    render_->discardVertexBuffer(&buffer);
    render_->discardVertexDeclaration(&declaration);
    cached_ = false;
    return true;
}

bool particleSystem::clear()
{
    const bool ok = discard();
    particles.clear();
    box.setNull();
    return ok;
}

// Moves and ages the old particles, removes expired ones, emits new ones and rebuilds the box, in
// that order. New particles therefore start exactly at the emitter with age 0 and first move on
// the next update.
void particleSystem::update(RENDERING::renderingContext*, SYSTEM::updateContext*)
{
    ++updateCount;
    for (particle& p : particles) {
        p.position += p.velocity;
        p.age += 1.0f;
    }
    // With a lifetime of 3, a particle is present after the update that emits it and after the
    // next two, and is removed in the third.
    particles.erase(std::remove_if(particles.begin(), particles.end(),
                                   [&](const particle& p) { return p.age >= lifetime; }),
                    particles.end());
    // The cap is tested before each emission, so a full system emits nothing until older particles
    // expire.
    for (std::uint32_t i = 0; i < emitPerUpdate && particles.size() < maxParticles; ++i) {
        // A small deterministic spread around the emitter's velocity.
        seed = seed * 1664525u + 1013904223u;
        // The top byte of the seed, 0 to 255, becomes an offset from -0.1 to just under 0.1: a
        // byte of 192 gives 64 / 1280 = 0.05. The next byte does the same for z.
        const float jx = float(int(seed >> 24) - 128) / 1280.0f;
        const float jz = float(int((seed >> 16) & 0xFF) - 128) / 1280.0f;
        particles.push_back({emitter, velocity + MATH::point3<float>(jx, 0.0f, jz), 0.0f});
    }
    // Rebuilt from nothing, because a removed particle may have defined the old extent. With no
    // particles the box stays null.
    box.setNull();
    for (const particle& p : particles)
        box.add(p.position);
}

void particleSystem::render(RENDERING::renderingContext* context)
{
    RENDERING::renderer* r = context != nullptr ? context->getRenderer() : nullptr;
    if (r == nullptr || particles.empty())
        return;
    std::vector<float> points;
    points.reserve(particles.size() * 3);
    for (const particle& p : particles) {
        points.push_back(p.position.x);
        points.push_back(p.position.y);
        points.push_back(p.position.z);
    }
    // The size passed is the number of floats, three per particle, while vertexCount below counts
    // particles: 2 particles give 6 and 2.
    r->cacheVertexBufferElement(&buffer, RENDERING::VC_POSITION, points.data(), std::uint32_t(points.size()));
    buffer.vertexCount = std::uint32_t(particles.size());
    r->renderGeometry(RENDERING::PT_POINTS, &buffer, 0, buffer.vertexCount);
}

} // namespace NUX::EFFECT

namespace NUX::CORE {

particleSystemStorage::~particleSystemStorage() = default;

bool particleSystemStorage::addParticleSystem(const wstring& name)
{
    return addResource(name, particleSystemResource(new EFFECT::particleSystem()), particleSystemServer::SRS_KEEP,
                       false);
}

} // namespace NUX::CORE

namespace NUX::RENDERING::INSTANCING {

particleSystemInstance::particleSystemInstance()
    : tint(CORE::color(255, 255, 255, 255)), position(MATH::point3<float>(0, 0, 0)), paused(false),
      zbuffer(true, RENDERSTATE::CMP_LEQUAL, false, false)
{
    alpha.set(true, RENDERSTATE::CMP_GREATER, 0.0f);
    // Adds the source, scaled by its alpha, to what is already there: 0.8 at alpha 0.5 over 0.3
    // gives 0.7. Apart from clamping, the drawing order of the particles does not change the sum.
    blend.set(true, RENDERSTATE::BLEND_SRC_ALPHA, RENDERSTATE::BLEND_ONE);
}

particleSystemInstance::~particleSystemInstance() = default;

void particleSystemInstance::update(renderingContext* context, SYSTEM::updateContext* updateContext)
{
    if (!flag.cV())
        return;
    // The storage is looked up on the first update that has a context and an id, and kept
    // afterwards. It must be set before connecting by id.
    if (storage_ == nullptr && context != nullptr && !id_.empty()) {
        storage_ = context->pParticleSystemStorage;
        connectToResourceStorage(id_);
    }
    CORE::particleSystemResource& system = getSharedResource();
    if (!system.isNull() && !paused.cV()) {
        // The position goes in before the step, so particles emitted now start at the instance's
        // current place; the box is read after it. While paused, all of this is skipped but the
        // children are still updated.
        system->emitter = position.cV();
        system->update(context, updateContext);
        box = system->box;
    }
    node::update(context, updateContext);
}

void particleSystemInstance::render(renderingContext* context)
{
    if (!flag.cV())
        return;
    RENDERSTATE::renderStateStack* stack = context != nullptr ? context->pRenderStateStack : nullptr;
    using RS = RENDERSTATE::renderstate;
    if (stack != nullptr) {
        stack->pushState(RS::RS_CULL, &cull, true);
        stack->pushState(RS::RS_ALPHA, &alpha, true);
        stack->pushState(RS::RS_BLEND, &blend, true);
        stack->pushState(RS::RS_ZBUFFER, &zbuffer, true);
    }
    if (!getSharedResource().isNull()) {
        ++renderCount;
        getSharedResource()->render(context);
    }
    // Popped in reverse order under the same condition as the pushes, so they stay paired. This
    // happens before the children are drawn, so they do not inherit the particle states.
    if (stack != nullptr) {
        stack->popState(RS::RS_ZBUFFER, true);
        stack->popState(RS::RS_BLEND, true);
        stack->popState(RS::RS_ALPHA, true);
        stack->popState(RS::RS_CULL, true);
    }
    node::render(context);
}

} // namespace NUX::RENDERING::INSTANCING
