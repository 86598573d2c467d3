// The stacks a rendering pass keeps: the transforms, cameras and render
// states in force. Each push applies the new top to the renderer (when asked);
// each pop applies again what was in force before the matching push.
#pragma once

#include "engine_types/scene/renderState.h"
#include "engine_types/scene/transformState.h"

#include <array>
#include <cstdint>
#include <deque>

namespace NUX::RENDERING {

class renderer;

class transformStack {
public:
    transformStack() = default;
    transformStack(const transformStack&) = default;
    transformStack& operator=(const transformStack&) = default;
    ~transformStack() = default;

    // Pushes `state`: the new transform in force is its world matrix times
    // the one in force (the identity on an empty stack). A disabled state
    // pushes the transform in force unchanged.
    void pushTransformState(const transformState& state, bool apply);
    // False on an empty stack.
    bool popTransformState(bool apply);
    const MATH::matrix4<float>& current() const;
    std::size_t depth() const { return matrices.size(); }

    std::deque<MATH::matrix4<float>> matrices;
    std::deque<transformState> states;
    renderer* target = nullptr;
};

class cameraStack {
public:
    cameraStack() = default;
    cameraStack(const cameraStack&) = default;
    cameraStack& operator=(const cameraStack&) = default;
    ~cameraStack() = default;

    void pushCameraState(const cameraState* camera, bool apply);
    // False on an empty stack. With `apply`, the camera below is set again.
    bool popCameraState(bool apply);
    const cameraState* current() const { return cameras.empty() ? nullptr : cameras.back(); }
    std::size_t depth() const { return cameras.size(); }

    std::deque<MATH::matrix4<float>> projections;
    std::deque<MATH::matrix4<float>> views;
    std::deque<const cameraState*> cameras;
    renderer* target = nullptr;
    std::uint64_t pushCount = 0;
};

namespace RENDERSTATE {

class renderStateStack {
public:
    renderStateStack() = default;
    renderStateStack(const renderStateStack&) = default;
    renderStateStack& operator=(const renderStateStack&) = default;
    virtual ~renderStateStack() = default;

    // Pushes `state` under `slot`; false for a null state or a slot out of
    // range. With `apply` the renderer applies it.
    bool pushState(renderstate::RENDER_STATE slot, renderstate* state, bool apply);
    // Pops the top of `slot`; false when that queue is empty. With `apply`
    // the state below is applied again, or the kind's default state when
    // none is left.
    bool popState(renderstate::RENDER_STATE slot, bool apply);
    renderstate* top(renderstate::RENDER_STATE slot) const;
    std::size_t depth(renderstate::RENDER_STATE slot) const;

    std::array<std::deque<renderstate*>, renderstate::RENDER_STATE_COUNT> queues;
    renderer* target = nullptr;

private:
    void applyState(renderstate::RENDER_STATE slot, renderstate* state);
};

} // namespace RENDERSTATE
} // namespace NUX::RENDERING
