// Particle effects: a particle-system resource (particles emitted from a
// point, moving with a velocity, fading from a start to an end colour over
// their life), its storage, and the instance node that updates and draws it
// with its own cull, alpha, blend and depth states.
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/scene/resourceInstance.h"

#include <cstdint>
#include <vector>

namespace NUX::EFFECT {

class particleSystem : public CORE::resourceBase {
public:
    struct particle {
        MATH::point3<float> position{0, 0, 0};
        MATH::point3<float> velocity{0, 0, 0};
        float age = 0.0f;
    };

    particleSystem() = default;
    particleSystem(const particleSystem&) = default;
    particleSystem& operator=(const particleSystem&) = default;
    ~particleSystem() override;

    bool cache() override;
    bool isCached() const override { return cached_; }
    bool discard() override;
    bool clear() override;
    // Ages and moves the particles by one step, drops the expired ones and
    // emits up to `emitPerUpdate` new ones; refits the box.
    virtual void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext);
    // Draws the living particles as points.
    virtual void render(RENDERING::renderingContext* context);

    std::vector<particle> particles;
    MATH::axisAlignedBox3<float> box;
    MATH::point3<float> emitter{0, 0, 0};
    MATH::point3<float> velocity{0, 1, 0};
    CORE::color startColor{255, 255, 255, 255};
    CORE::color endColor{255, 255, 255, 0};
    std::uint32_t maxParticles = 256;
    std::uint32_t emitPerUpdate = 4;
    float lifetime = 60.0f; // in updates
    std::uint32_t seed = 1;
    RENDERING::vertexDeclaration declaration;
    RENDERING::vertexBuffer buffer;
    RENDERING::indexBuffer indices;
    std::uint64_t updateCount = 0;
};

} // namespace NUX::EFFECT

namespace NUX::CORE {

using particleSystemResource = SYSTEM::sharedPointer<EFFECT::particleSystem>;
using particleSystemServer = sharedResourceServer<particleSystemResource>;
using particleSystemClient = sharedResourceClient<particleSystemResource>;

class particleSystemStorage : public mtResourceStorage<SYSTEM::sharedPointer<particleSystemServer>> {
public:
    using entryType = SYSTEM::sharedPointer<particleSystemServer>;
    using base = mtResourceStorage<entryType>;
    particleSystemStorage() = default;
    explicit particleSystemStorage(RENDERING::renderer* r) : base(r) {}
    particleSystemStorage(const particleSystemStorage&) = default;
    particleSystemStorage& operator=(const particleSystemStorage&) = default;
    ~particleSystemStorage() override;

    // Stores a new particle system under `name`; false when empty or taken.
    bool addParticleSystem(const wstring& name);
};

using particleSystemInstanceBase =
    resourceInstance<particleSystemStorage, particleSystemClient, particleSystemResource>;

} // namespace NUX::CORE

namespace NUX::RENDERING::INSTANCING {

class particleSystemInstance : public SG::node, public CORE::particleSystemInstanceBase {
public:
    particleSystemInstance();
    particleSystemInstance(const particleSystemInstance&) = default;
    particleSystemInstance& operator=(const particleSystemInstance&) = default;
    ~particleSystemInstance() override;

    void update(renderingContext* context, SYSTEM::updateContext* updateContext) override;
    void render(renderingContext* context) override;

    // Tint applied over the particles' colours; where the emitter is placed.
    fieldColor tint;
    fieldPoint3f position;
    fieldBool paused;
    RENDERSTATE::cullstate cull;
    RENDERSTATE::alphastate alpha;
    RENDERSTATE::blendstate blend;
    RENDERSTATE::zbufferstate zbuffer;
    MATH::axisAlignedBox3<float> box;
    std::uint32_t renderCount = 0;
    SYSTEM::flags<int> options;
};

} // namespace NUX::RENDERING::INSTANCING
