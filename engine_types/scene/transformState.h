// Transform and camera state nodes. A transform state multiplies its world
// matrix onto the transform in force for its subtree; a camera state sets the
// projection and view for its subtree. Matrices follow the math layer's
// row-vector convention (p' = p * M) with a left-handed view and depth 0..1.
#pragma once

#include "engine_types/scene/node.h"
#include "engine_types/scene/renderFields.h"

#include <cstdint>

namespace NUX::RENDERING {

class transformState : public SG::node {
public:
    transformState();
    transformState(const transformState&) = default;
    transformState& operator=(const transformState&) = default;
    ~transformState() override = default;

    void update(renderingContext* context, SYSTEM::updateContext* updateContext) override;
    void render(renderingContext* context) override;

    fieldMatrix4f& world() { return worldMatrix; }
    const fieldMatrix4f& world() const { return worldMatrix; }
    transformState& initWorldMatrix(const MATH::matrix4<float>& matrix);

    // False makes the node leave the transform in force unchanged.
    bool enabled = true;
    fieldMatrix4f worldMatrix;
};

class cameraState : public SG::node {
public:
    cameraState();
    cameraState(const cameraState&) = default;
    cameraState& operator=(const cameraState&) = default;
    ~cameraState() override = default;

    // Recomputes the projection from the context's viewport when the aspect
    // follows the context, then updates the children.
    void update(renderingContext* context, SYSTEM::updateContext* updateContext) override;
    void render(renderingContext* context) override;

    fieldMatrix4f& proj() { return projMatrix; }
    const fieldMatrix4f& proj() const { return projMatrix; }
    fieldMatrix4f& view() { return viewMatrix; }
    const fieldMatrix4f& view() const { return viewMatrix; }

    cameraState& initProjectionMatrix(const MATH::matrix4<float>& matrix);
    // perspective: fovOrHeight is the vertical field of view in degrees;
    // otherwise it is the height of the orthographic view volume. An aspect
    // of 0 or less follows the rendering context's viewport (width / height)
    // from the next update on. zNear < zFar, and zNear > 0 for a perspective.
    cameraState& initProjectionMatrix(bool perspective, float fovOrHeight, float aspect, float zNear, float zFar);
    cameraState& initViewMatrix(const MATH::matrix4<float>& matrix);

    // The projection for the stored parameters and the given aspect.
    MATH::matrix4<float> computeProjection(float aspect) const;
    // Width / height of the context's viewport, 1 when it is empty.
    static float contextAspect(const renderingContext* context);

    fieldFloat fovOrHeight;
    fieldFloat zNear;
    fieldFloat zFar;
    bool perspective = true;
    bool aspectFromContext = false;
    // True once a parametric projection was given.
    bool parametric = false;
    fieldMatrix4f projMatrix;
    fieldMatrix4f viewMatrix;
    // The camera's own placement in the scene (the inverse of the view).
    transformState placement;
    // Aspect the projection was last computed with, as float bits.
    std::uint64_t lastAspectBits = 0;
    std::uint64_t updateCount = 0;
};

} // namespace NUX::RENDERING
