// Camera nodes steered from user input: a free-flying camera, a first-person
// camera that keeps to the ground plane, and the trackball every 3D view of
// the program is turned, panned and zoomed with. frustumPlane is one plane
// of the view volume as the renderer reports it.
#pragma once

#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/scene/transformState.h"

#include <cstdint>

namespace NUX::SYSTEM {
class winBase;
namespace INPUT {
class inputContext;
}
} // namespace NUX::SYSTEM

namespace NUX::CAM {

// A plane of the view volume, its normal pointing inside, and for each axis
// 1 when the normal's component is negative (the box corner to test first).
class frustumPlane {
public:
    MATH::plane3<float> plane{{0.0f, 0.0f, 1.0f}, 0.0f};
    MATH::point3<int> signs{0, 0, 0};
};

// Position, yaw and pitch in degrees; the view looks along +z at yaw 0.
class freeCamNode : public RENDERING::cameraState {
public:
    freeCamNode();
    freeCamNode(const freeCamNode&) = default;
    freeCamNode& operator=(const freeCamNode&) = default;
    ~freeCamNode() override;

    // Moves by the held movement flags (speed per update), then updates.
    void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext) override;
    void render(RENDERING::renderingContext* context) override;
    // Moves along the camera's own right, up and forward axes.
    virtual void translate(float right, float up, float forward);
    // Turns by the given degrees; the pitch stays within +-89.
    virtual void rotate(float yawDegrees, float pitchDegrees);

    // Movement held since the last update.
    RENDERING::fieldBool moveForward, moveBackward, moveLeft, moveRight, moveUp, moveDown;
    RENDERING::fieldBool turnLeft, turnRight, invertPitch, locked;
    RENDERING::fieldFloat speed, turnSpeed, yaw, pitch, minPitch, maxPitch;
    std::uint32_t values[14] = {};
    MATH::point3<float> position{0.0f, 0.0f, 0.0f};
    MATH::point3<float> forward{0.0f, 0.0f, 1.0f};
    MATH::point3<float> up{0.0f, 1.0f, 0.0f};
    MATH::point3<float> right{1.0f, 0.0f, 0.0f};
    std::uint32_t moveCount = 0;

protected:
    // Axes and view matrix from position, yaw and pitch.
    virtual void Adjust();
    // The view matrix, sixteen floats in row order.
    virtual void GetMatrix(float* out) const;
};

class firstPersonCamNode : public freeCamNode {
public:
    firstPersonCamNode() = default;
    firstPersonCamNode(const firstPersonCamNode&) = default;
    firstPersonCamNode& operator=(const firstPersonCamNode&) = default;
    ~firstPersonCamNode() override;

    void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext) override;
    // As the free camera, but forward and right stay horizontal and up is
    // the world's up: the eye height changes only through `up`.
    void translate(float right, float up, float forward) override;

    // Walked distance on the ground plane (x, z).
    MATH::point2<float> walked{0.0f, 0.0f};
};

class trackballNode : public RENDERING::cameraState {
public:
    enum TRACKBALL_ROTATION_TYPE : std::uint32_t {
        // Free rotation on the virtual sphere.
        TRACKBALL_ROTATION_FREE = 0,
        // Rotation about one axis (given with setRotationType).
        TRACKBALL_ROTATION_AXIS = 1
    };

    trackballNode(SYSTEM::winBase* window, SYSTEM::INPUT::inputContext* input, RENDERING::renderingContext* context);
    trackballNode(const trackballNode&) = default;
    trackballNode& operator=(const trackballNode&) = default;
    ~trackballNode() override;

    // Rebuilds the view from the trackball's rotation, pan and zoom, and the
    // projection (perspective, 45 degrees) with the context's aspect.
    void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext) override;
    void render(RENDERING::renderingContext* context) override;
    // Rotation, pan and zoom back to the start.
    virtual void reset();

    void resetTranslationVector();
    void setRotationType(TRACKBALL_ROTATION_TYPE type, const MATH::point3<float>& axis);
    // Zoom factor; values of 0 or less are ignored.
    void setScaleFactor(float factor);

    // Pointer input in window pixels, routed here by the view's handlers.
    void beginRotation(int x, int y);
    void beginPan(int x, int y);
    void dragTo(int x, int y);
    void endDrag();
    // Multiplies the zoom factor by `factor` (> 0).
    void zoom(float factor);

    // Distance from the eye to the centre of rotation.
    RENDERING::fieldFloat distance;
    RENDERING::fieldPoint3f center;
    RENDERING::fieldMatrix4f rotation, translation, scaling;
    RENDERING::fieldFloat scaleFactor, rotationSpeed;
    // Draw the rotation axes while dragging.
    RENDERING::fieldBool showAxes;
    RENDERING::fieldColor sphereColor;
    // Draw the virtual sphere's outline while dragging.
    RENDERING::fieldBool showSphere;
    SYSTEM::winBase* window = nullptr;
    SYSTEM::INPUT::inputContext* input = nullptr;
    RENDERING::fieldBool rotating, panning;
    // The overlay camera the axes and sphere are drawn with.
    RENDERING::cameraState overlay;
    std::int32_t lastX = 0, lastY = 0;
    RENDERING::fieldBool rotationEnabled, panEnabled, zoomEnabled;
    std::uint32_t rotationType = TRACKBALL_ROTATION_FREE;
    std::uint32_t button = 0;
    MATH::point3<float> rotationAxis{0.0f, 1.0f, 0.0f};
    MATH::matrix4<float> dragStart{true};
    std::uint32_t dragCount = 0;
    RENDERING::vertexDeclaration overlayDeclaration;
    RENDERING::vertexBuffer overlayBuffer;

    // The point on the virtual sphere under pixel (x, y) of the viewport.
    MATH::point3<float> spherePoint(int x, int y) const;

private:
    void rebuildView();
    RENDERING::renderingContext* context_ = nullptr;
};

} // namespace NUX::CAM
