/*
 * Keeps nested transforms, cameras and render states as stacks that tell a target renderer what is
 * now in force. A push with apply sends the new top; a pop with apply sends the entry below it, or
 * a default when the stack runs empty. With apply false the target keeps what it was last sent.
 * Cameras and render states are stored as bare pointers, so they must outlive their time on the
 * stack, while transforms are copied. The caller has to pair pushes and pops.
 */
#include "engine_types/scene/renderStacks.h"

#include "engine_types/scene/renderer.h"
#include "engine_types/scene/resourceInstance.h"

#include <cstdio>

namespace NUX::RENDERING {

namespace {
// A static, since current() returns a reference that must stay valid after the call.
const MATH::matrix4<float>& identity()
{
    static const MATH::matrix4<float> m(true);
    return m;
}
} // namespace

void transformStack::pushTransformState(const transformState& state, bool apply)
{
    const MATH::matrix4<float>& parent = current();
    // A disabled state repeats the parent matrix, so each push still has one matching pop. An
    // enabled one combines with it: a move by 1 under a parent move by 2 gives 3. parent may refer
    // to the vector's last element, so it must not be used after this push_back.
    matrices.push_back(state.enabled ? state.worldMatrix.cV() * parent : parent);
    states.push_back(state);
    if (apply && target != nullptr)
        target->setTransformState(matrices.back());
}

bool transformStack::popTransformState(bool apply)
{
    if (matrices.empty())
        return false;
    matrices.pop_back();
    states.pop_back();
    if (apply && target != nullptr)
        target->setTransformState(current());
    return true;
}

const MATH::matrix4<float>& transformStack::current() const
{
    return matrices.empty() ? identity() : matrices.back();
}

void cameraStack::pushCameraState(const cameraState* camera, bool apply)
{
    // Nothing is pushed for null, so a pop made for it would remove the camera below.
    if (camera == nullptr)
        return;
    // Copies taken at push time; a later change to the camera shows through the cameras entry but
    // not in these two lists.
    projections.push_back(camera->projMatrix.cV());
    views.push_back(camera->viewMatrix.cV());
    cameras.push_back(camera);
    ++pushCount;
    if (apply && target != nullptr)
        target->setCameraState(*camera);
}

bool cameraStack::popCameraState(bool apply)
{
    if (cameras.empty())
        return false;
    projections.pop_back();
    views.pop_back();
    cameras.pop_back();
    if (apply && target != nullptr) {
        if (!cameras.empty()) {
            target->setCameraState(*cameras.back());
        } else {
            static const cameraState none;
            target->setCameraState(none);
        }
    }
    return true;
}

namespace RENDERSTATE {

bool renderStateStack::pushState(renderstate::RENDER_STATE slot, renderstate* state, bool apply)
{
    // Refusing null keeps it free to mean an empty slot in applyState.
    if (state == nullptr || slot >= renderstate::RENDER_STATE_COUNT)
        return false;
    queues[slot].push_back(state);
    if (apply)
        applyState(slot, state);
    return true;
}

bool renderStateStack::popState(renderstate::RENDER_STATE slot, bool apply)
{
    if (slot >= renderstate::RENDER_STATE_COUNT || queues[slot].empty())
        return false;
    queues[slot].pop_back();
    if (apply)
        applyState(slot, queues[slot].empty() ? nullptr : queues[slot].back());
    return true;
}

renderstate* renderStateStack::top(renderstate::RENDER_STATE slot) const
{
    if (slot >= renderstate::RENDER_STATE_COUNT || queues[slot].empty())
        return nullptr;
    return queues[slot].back();
}

std::size_t renderStateStack::depth(renderstate::RENDER_STATE slot) const
{
    return slot < renderstate::RENDER_STATE_COUNT ? queues[slot].size() : 0;
}

namespace {
// The state of kind S given, or S's default state when none is left. A
// state of another kind pushed under S's slot is not applied.
template <typename S>
const S& orDefault(renderstate* state)
{
    static const S fallback;
    if (state == nullptr)
        return fallback;
    if (const S* s = dynamic_cast<const S*>(state))
        return *s;
    std::printf("renderStateStack::applyState: a state of another kind under this slot, default applied\n");
    return fallback;
}
} // namespace

void renderStateStack::applyState(renderstate::RENDER_STATE slot, renderstate* state)
{
    renderer* r = target;
    if (r == nullptr)
        return;
    // Tests the upper end alone, so the light slots must stay the lowest in the enum.
    if (slot <= renderstate::RS_LIGHT_LAST) {
        if (state != nullptr) {
            r->setLightState(orDefault<lightstate>(state));
        } else {
            lightstate off;
            // The shared fallback has one fixed index, so a fresh light is built instead: the slot
            // three after RS_LIGHT_0 gives index 3. A pushed light is sent with its own index,
            // which has to match its slot.
            off.index = slot - renderstate::RS_LIGHT_0;
            r->setLightState(off);
        }
        return;
    }
    if (slot >= renderstate::RS_TEXTURE_0 && slot <= renderstate::RS_TEXTURE_LAST) {
        // The unit comes from the slot, so one shared default serves every texture unit.
        r->setTextureState(orDefault<INSTANCING::textureInstance>(state), slot - renderstate::RS_TEXTURE_0);
        return;
    }
    if (slot >= renderstate::RS_CLIP_PLANE_0 && slot <= renderstate::RS_CLIP_PLANE_LAST) {
        if (state != nullptr) {
            r->setClipPlaneState(orDefault<clipPlanestate>(state));
        } else {
            // Built per call for the same reason as the light: the renderer finds the plane by
            // this index.
            clipPlanestate off;
            off.index = slot - renderstate::RS_CLIP_PLANE_0;
            r->setClipPlaneState(off);
        }
        return;
    }
    switch (slot) {
    case renderstate::RS_ALPHA: r->setAlphaState(orDefault<alphastate>(state)); break;
    case renderstate::RS_BLEND: r->setBlendState(orDefault<blendstate>(state)); break;
    case renderstate::RS_COLOR_BUFFER: r->setColorBufferState(orDefault<colorbufferstate>(state)); break;
    case renderstate::RS_COLOR_MATERIAL: r->setColorMaterialState(orDefault<colorMaterialstate>(state)); break;
    case renderstate::RS_CULL: r->setCullState(orDefault<cullstate>(state)); break;
    case renderstate::RS_FOG: r->setFogState(orDefault<fogState>(state)); break;
    case renderstate::RS_LIGHTING: r->setLightingState(orDefault<lightingstate>(state)); break;
    case renderstate::RS_MATERIAL: r->setMaterialState(orDefault<materialstate>(state)); break;
    case renderstate::RS_POINT_SIZE: r->setPointSizeState(orDefault<pointSizestate>(state)); break;
    case renderstate::RS_SCISSOR: r->setScissorState(orDefault<scissorstate>(state)); break;
    case renderstate::RS_ZBUFFER: r->setZbufferState(orDefault<zbufferstate>(state)); break;
    case renderstate::RS_VIEWPORT: r->setViewportState(orDefault<viewportstate>(state)); break;
    case renderstate::RS_WIREFRAME: r->setWireFrameState(orDefault<wireframestate>(state)); break;
    default: break; // render targets apply their own viewport and scissor
    }
}

} // namespace RENDERSTATE
} // namespace NUX::RENDERING
