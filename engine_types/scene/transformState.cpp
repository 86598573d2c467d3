/*
 * Applies transforms and cameras to a subtree by pushing state on the context's stacks, rendering
 * the children and popping it again. A camera holds either a matrix given as it is or one computed
 * from stored parameters. In the second case it can follow the viewport: update() recomputes the
 * projection when the aspect changes, so it has to run before render() for a resize to show.
 */
#include "engine_types/scene/transformState.h"

#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/scene/renderingContext.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace NUX::RENDERING {

transformState::transformState() : worldMatrix(MATH::matrix4<float>(true)) {}

void transformState::update(renderingContext* context, SYSTEM::updateContext* updateContext)
{
    node::update(context, updateContext);
}

void transformState::render(renderingContext* context)
{
    if (!flag.cV())
        return;
    transformStack* stack = context != nullptr ? context->pTransformStack : nullptr;
    // Push and pop bracket both the delegate and the children, so both see this transform and
    // later siblings do not. Without a stack the children are still rendered.
    if (stack != nullptr)
        stack->pushTransformState(*this, true);
    if (renderDelegate)
        renderDelegate->invoke();
    renderChildren(context);
    if (stack != nullptr)
        stack->popTransformState(true);
}

transformState& transformState::initWorldMatrix(const MATH::matrix4<float>& matrix)
{
    worldMatrix = matrix;
    return *this;
}

cameraState::cameraState()
    : fovOrHeight(45.0f), zNear(0.1f), zFar(1000.0f), projMatrix(MATH::matrix4<float>(true)),
      viewMatrix(MATH::matrix4<float>(true))
{
}

float cameraState::contextAspect(const renderingContext* context)
{
    if (context == nullptr)
        return 1.0f;
    const int w = context->viewportWidth.cV(), h = context->viewportHeight.cV();
    // An empty viewport, such as that of a minimised window, would otherwise divide by zero or
    // give an aspect of 0.
    if (w <= 0 || h <= 0)
        return 1.0f;
    return float(w) / float(h);
}

MATH::matrix4<float> cameraState::computeProjection(float aspect) const
{
    const float n = zNear.cV(), f = zFar.cV();
    if (perspective) {
        const float fov = fovOrHeight.cV() * std::numbers::pi_v<float> / 180.0f;
        return MATH::matrix4<float>::getProjectionMatrix(fov, aspect, n, f);
    }
    // Orthographic, left-handed, depth 0..1, centred on the view axis.
    const float h = fovOrHeight.cV(), w = h * aspect;
    // With row vectors the depth offset sits in row 3. For n = 1 and f = 5 the scale is 0.25 and
    // the offset -0.25, so z = 1 maps to 0 and z = 5 to 1.
    MATH::matrix4<float> r(true);
    r(0, 0) = 2.0f / w;
    r(1, 1) = 2.0f / h;
    r(2, 2) = 1.0f / (f - n);
    r(3, 2) = -n / (f - n);
    return r;
}

cameraState& cameraState::initProjectionMatrix(const MATH::matrix4<float>& matrix)
{
    // Clearing both flags keeps update() from overwriting the given matrix.
    parametric = false;
    aspectFromContext = false;
    projMatrix = matrix;
    return *this;
}

cameraState& cameraState::initProjectionMatrix(bool perspective_, float fovOrHeight_, float aspect, float zNear_,
                                               float zFar_)
{
    // A degenerate volume would give infinite or NaN matrices.
    const bool bad = !(zFar_ > zNear_) || !(fovOrHeight_ > 0.0f) || (perspective_ && !(zNear_ > 0.0f)) ||
                     (perspective_ && !(fovOrHeight_ < 180.0f));
    // The tests are negated comparisons so that a NaN also counts as bad. The 180 limit concerns
    // only a perspective, since an orthographic height may be larger.
    if (bad) {
        std::printf("cameraState::initProjectionMatrix: invalid volume (near %g, far %g, fov/height %g), kept\n",
                    double(zNear_), double(zFar_), double(fovOrHeight_));
        return *this;
    }
    perspective = perspective_;
    fovOrHeight = fovOrHeight_;
    zNear = zNear_;
    zFar = zFar_;
    parametric = true;
    aspectFromContext = !(aspect > 0.0f);
    // Without a given aspect, 1 stands in until update() sees the viewport. Its bits are
    // remembered, so a square viewport needs no second computation.
    const float a = aspectFromContext ? 1.0f : aspect;
    lastAspectBits = std::bit_cast<std::uint32_t>(a);
    projMatrix = computeProjection(a);
    return *this;
}

cameraState& cameraState::initViewMatrix(const MATH::matrix4<float>& matrix)
{
    viewMatrix = matrix;
    MATH::matrix4<float> inverse = matrix;
    // A matrix that cannot be inverted still becomes the view, but the placement keeps its former
    // value.
    if (inverse.invert())
        placement.worldMatrix = inverse;
    return *this;
}

void cameraState::update(renderingContext* context, SYSTEM::updateContext* updateContext)
{
    if (!flag.cV())
        return;
    ++updateCount;
    if (parametric && aspectFromContext) {
        const float a = contextAspect(context);
        // Comparing bits makes this an exact test, and the projection is rebuilt only when the
        // aspect really differs.
        const std::uint64_t bits = std::bit_cast<std::uint32_t>(a);
        if (bits != lastAspectBits) {
            lastAspectBits = bits;
            projMatrix = computeProjection(a);
        }
    }
    node::update(context, updateContext);
}

void cameraState::render(renderingContext* context)
{
    if (!flag.cV())
        return;
    cameraStack* stack = context != nullptr ? context->pCameraStack : nullptr;
    if (stack != nullptr)
        stack->pushCameraState(this, true);
    if (renderDelegate)
        renderDelegate->invoke();
    renderChildren(context);
    if (stack != nullptr)
        stack->popCameraState(true);
}

} // namespace NUX::RENDERING
