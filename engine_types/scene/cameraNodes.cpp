/*
 * Turns movement flags and pointer drags into camera view matrices, and derives the view volume's
 * planes from the current camera. The free and first-person cameras collect the held flags in
 * update, pass them to translate and rotate, and let Adjust rebuild the axes and the view. The
 * trackball is driven by a begin call, then dragTo for each pointer move, then endDrag; its
 * rotation, pan and zoom are kept as separate matrices that rebuildView multiplies together. The
 * context remembered from its last update supplies the viewport size that drags are measured
 * against.
 */
#include "engine_types/scene/cameraNodes.h"

#include "engine_types/scene/renderStateKeeper.h"
#include "engine_types/scene/renderingContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace NUX::CAM {

namespace {
constexpr float degrees = std::numbers::pi_v<float> / 180.0f;
}

freeCamNode::freeCamNode()
    : moveForward(false), moveBackward(false), moveLeft(false), moveRight(false), moveUp(false), moveDown(false),
      turnLeft(false), turnRight(false), invertPitch(false), locked(false), speed(1.0f), turnSpeed(1.0f), yaw(0.0f),
      pitch(0.0f), minPitch(-89.0f), maxPitch(89.0f)
{
    initProjectionMatrix(true, 45.0f, 0.0f, 0.1f, 1000.0f);
    // A virtual call made in a constructor runs this class's own Adjust, even when a derived
    // camera is being built.
    Adjust();
}

freeCamNode::~freeCamNode() = default;

void freeCamNode::translate(float r, float u, float f)
{
    if (locked.cV())
        return;
    position += right * r + up * u + forward * f;
    ++moveCount;
    Adjust();
}

void freeCamNode::rotate(float yawDegrees, float pitchDegrees)
{
    if (locked.cV())
        return;
    // fmod keeps the sign, so yaw stays between -360 and 360: 350 plus 20 gives 10, and -10 minus
    // 355 gives -5.
    float y = std::fmod(yaw.cV() + yawDegrees, 360.0f);
    // With the default limits, pitch 80 plus 20 stops at 89. At 90 the view would be parallel to
    // the world's up and Adjust could not derive a right axis. std::clamp needs minPitch to be no
    // greater than maxPitch.
    const float p = std::clamp(pitch.cV() + (invertPitch.cV() ? -pitchDegrees : pitchDegrees), minPitch.cV(),
                               maxPitch.cV());
    yaw = y;
    pitch = p;
    Adjust();
}

// Writing position, yaw or pitch directly does not change the view matrix until this runs.
void freeCamNode::Adjust()
{
    const float y = yaw.cV() * degrees, p = pitch.cV() * degrees;
    // Yaw turns about +y (towards +x), pitch raises the view towards +y.
    forward = MATH::point3<float>(std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p));
    const MATH::point3<float> worldUp(0.0f, 1.0f, 0.0f);
    // The operand order fixes the handedness: at yaw 0 and pitch 0, up (0,1,0) cross forward
    // (0,0,1) gives right (1,0,0). The second cross product needs no normalizing, since its
    // operands are perpendicular unit vectors.
    right = worldUp.cross(forward).normalized();
    up = forward.cross(right);
    initViewMatrix(MATH::matrix4<float>::getLookAtLH(position, position + forward, up));
}

// The caller provides room for sixteen floats.
void freeCamNode::GetMatrix(float* out) const
{
    const MATH::matrix4<float>& v = viewMatrix.cV();
    for (int i = 0; i < 16; ++i)
        out[i] = v.m[i];
}

void freeCamNode::update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    const float s = speed.cV();
    // Opposite flags cancel out. The speed is a distance per call, not per second.
    const float f = (moveForward.cV() ? s : 0.0f) - (moveBackward.cV() ? s : 0.0f);
    const float r = (moveRight.cV() ? s : 0.0f) - (moveLeft.cV() ? s : 0.0f);
    const float u = (moveUp.cV() ? s : 0.0f) - (moveDown.cV() ? s : 0.0f);
    if (f != 0.0f || r != 0.0f || u != 0.0f)
        translate(r, u, f);
    // Turning comes after moving, so this update's step still follows the old heading.
    const float t = (turnRight.cV() ? turnSpeed.cV() : 0.0f) - (turnLeft.cV() ? turnSpeed.cV() : 0.0f);
    if (t != 0.0f)
        rotate(t, 0.0f);
    // The base class runs last, when the view matrix already includes this update's move and turn.
    cameraState::update(context, updateContext);
}

void freeCamNode::render(RENDERING::renderingContext* context) { cameraState::render(context); }

firstPersonCamNode::~firstPersonCamNode() = default;

void firstPersonCamNode::update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    // The base update calls the virtual translate, so held flags move this camera along the
    // ground.
    freeCamNode::update(context, updateContext);
}

void firstPersonCamNode::translate(float r, float u, float f)
{
    if (locked.cV())
        return;
    MATH::point3<float> flatForward(forward.x, 0.0f, forward.z);
    // A zero vector has no direction to normalize, so the heading is then taken from yaw alone.
    if (flatForward.lengthSquared() == 0.0f)
        flatForward = MATH::point3<float>(std::sin(yaw.cV() * degrees), 0.0f, std::cos(yaw.cV() * degrees));
    // Restoring unit length keeps the walking speed independent of pitch: looking up 60 degrees
    // leaves a horizontal part of 0.5, which becomes 1 again.
    flatForward = flatForward.normalized();
    const MATH::point3<float> flatRight(flatForward.z, 0.0f, -flatForward.x);
    const MATH::point3<float> step = flatRight * r + flatForward * f;
    position += step + MATH::point3<float>(0.0f, u, 0.0f);
    // Steps are summed with their sign, so 3 forward and 3 back end at 0; vertical movement is not
    // counted.
    walked += MATH::point2<float>(step.x, step.z);
    ++moveCount;
    Adjust();
}

trackballNode::trackballNode(SYSTEM::winBase* window_, SYSTEM::INPUT::inputContext* input_,
                             RENDERING::renderingContext* context)
    : distance(10.0f), center(MATH::point3<float>(0.0f, 0.0f, 0.0f)), rotation(MATH::matrix4<float>(true)),
      translation(MATH::matrix4<float>(true)), scaling(MATH::matrix4<float>(true)), scaleFactor(1.0f),
      rotationSpeed(1.0f), showAxes(true), sphereColor(CORE::color(255, 255, 0, 128)), showSphere(true),
      window(window_), input(input_), rotating(false), panning(false), rotationEnabled(true), panEnabled(true),
      zoomEnabled(true), context_(context)
{
    text = u"trackball";
    initProjectionMatrix(true, 45.0f, 0.0f, 0.1f, 10000.0f);
    if (context != nullptr)
        update(context, nullptr);
    // Gives a usable view matrix even when there was no context to update with.
    rebuildView();
}

trackballNode::~trackballNode() = default;

void trackballNode::rebuildView()
{
    const MATH::point3<float> c = center.cV();
    const MATH::matrix4<float> toCentre = MATH::matrix4<float>::translation(-c);
    const MATH::matrix4<float> back = MATH::matrix4<float>::translation({0.0f, 0.0f, distance.cV()});
    // Vectors are rows, so the leftmost matrix applies first: move the centre to the origin, turn,
    // scale, pan, then push away along +z. With distance 10 and no pan, the centre lands at
    // (0,0,10). Zoom scales the scene and leaves the eye distance alone.
    initViewMatrix(toCentre * rotation.cV() * scaling.cV() * translation.cV() * back);
}

void trackballNode::update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    // A null context keeps the earlier one, which spherePoint and dragTo read between updates.
    if (context != nullptr)
        context_ = context;
    rebuildView();
    cameraState::update(context, updateContext);
}

void trackballNode::render(RENDERING::renderingContext* context) { cameraState::render(context); }

// Also cancels a drag in progress. The centre, distance, rotation type and axis keep their values.
void trackballNode::reset()
{
    rotation = MATH::matrix4<float>(true);
    translation = MATH::matrix4<float>(true);
    scaling = MATH::matrix4<float>(true);
    scaleFactor = 1.0f;
    rotating = false;
    panning = false;
    rebuildView();
}

void trackballNode::resetTranslationVector()
{
    translation = MATH::matrix4<float>(true);
    rebuildView();
}

void trackballNode::setRotationType(TRACKBALL_ROTATION_TYPE type, const MATH::point3<float>& axis)
{
    rotationType = type;
    // A zero axis keeps the previous one, though the type still changes.
    if (axis.lengthSquared() > 0.0f)
        rotationAxis = axis.normalized();
}

void trackballNode::setScaleFactor(float factor)
{
    // Written as a negation so that NaN is rejected too; dragTo divides by this factor.
    if (!(factor > 0.0f))
        return;
    scaleFactor = factor;
    scaling = MATH::matrix4<float>::scaling({factor, factor, factor});
    rebuildView();
}

MATH::point3<float> trackballNode::spherePoint(int x, int y) const
{
    // Without a usable viewport a 1 by 1 area is assumed, which keeps the radius above zero.
    float w = 1.0f, h = 1.0f, ox = 0.0f, oy = 0.0f;
    if (context_ != nullptr && context_->viewportWidth.cV() > 0 && context_->viewportHeight.cV() > 0) {
        w = float(context_->viewportWidth.cV());
        h = float(context_->viewportHeight.cV());
        ox = float(context_->viewportX.cV());
        oy = float(context_->viewportY.cV());
    }
    const float radius = 0.5f * std::min(w, h);
    const float px = (float(x) - ox - 0.5f * w) / radius;
    // Window y grows downwards, so it is flipped. In an 800 by 600 viewport the radius is 300, and
    // pixel (700,300) gives px 1 and py 0.
    const float py = (0.5f * h - (float(y) - oy)) / radius;
    // The two depth formulas meet at d2 = 0.5, where both give about 0.707, so the point does not
    // jump between them.
    const float d2 = px * px + py * py;
    // On the sphere inside the circle, on the hyperbolic sheet outside it,
    // so a drag past the rim keeps turning smoothly.
    const float pz = d2 <= 0.5f ? std::sqrt(1.0f - d2) : 0.5f / std::sqrt(d2);
    // The sphere faces the eye, which looks along +z: its front is -z.
    return MATH::point3<float>(px, py, -pz).normalized();
}

void trackballNode::beginRotation(int x, int y)
{
    if (!rotationEnabled.cV())
        return;
    rotating = true;
    // Rotating and panning exclude each other; the latest begin call wins.
    panning = false;
    lastX = x;
    lastY = y;
    dragStart = rotation.cV();
    ++dragCount;
}

void trackballNode::beginPan(int x, int y)
{
    if (!panEnabled.cV())
        return;
    panning = true;
    rotating = false;
    lastX = x;
    lastY = y;
    ++dragCount;
}

void trackballNode::dragTo(int x, int y)
{
    if (rotating.cV()) {
        MATH::point3<float> a = spherePoint(lastX, lastY), b = spherePoint(x, y);
        MATH::point3<float> axis;
        float angle = 0.0f;
        if (rotationType == TRACKBALL_ROTATION_AXIS) {
            // In view space the constrained axis is the model axis turned by
            // the current rotation.
            axis = rotation.cV().transformVector(rotationAxis).normalized();
            // Removing the part along the axis leaves only the turn around it. A pointer exactly
            // on the axis has no angle, so that move is skipped.
            a = (a - axis * a.dot(axis));
            b = (b - axis * b.dot(axis));
            if (a.lengthSquared() == 0.0f || b.lengthSquared() == 0.0f)
                return;
            a = a.normalized();
            b = b.normalized();
            // The dot product with the axis gives the angle its sign, so dragging back turns back.
            angle = std::atan2(a.cross(b).dot(axis), a.dot(b));
        } else {
            axis = a.cross(b);
            // For unit vectors the cross product's length is the sine and the dot product the
            // cosine, which atan2 combines into the angle. Zero length means there is no axis to
            // turn about.
            const float s = axis.length();
            if (s == 0.0f)
                return;
            axis = axis / s;
            angle = std::atan2(s, a.dot(b));
        }
        // The view-space turn is applied after the current rotation.
        rotation = rotation.cV() * MATH::matrix4<float>::rotation(axis, angle * rotationSpeed.cV());
    } else if (panning.cV()) {
        float h = 1.0f;
        if (context_ != nullptr && context_->viewportHeight.cV() > 0)
            h = float(context_->viewportHeight.cV());
        // World units per pixel at the centre's distance.
        const float visible = 2.0f * distance.cV() * std::tan(0.5f * fovOrHeight.cV() * degrees);
        // In an orthographic view fovOrHeight is itself the visible height. At distance 10, 45
        // degrees and 600 pixels, a pixel is about 0.0138 units at scale 1.
        const float unit = (perspective ? visible : fovOrHeight.cV()) / h / scaleFactor.cV();
        MATH::matrix4<float> t = translation.cV();
        // Multiplying by the scale cancels the division above: the pan is applied after scaling,
        // so the scene follows the pointer equally at any zoom.
        t.setTranslation(t.getTranslation() +
                         MATH::point3<float>(float(x - lastX) * unit, float(lastY - y) * unit, 0.0f) *
                             scaleFactor.cV());
        translation = t;
    } else {
        return;
    }
    // The next call measures from here; otherwise the same movement would be added again.
    lastX = x;
    lastY = y;
    rebuildView();
}

void trackballNode::endDrag()
{
    rotating = false;
    panning = false;
}

void trackballNode::zoom(float factor)
{
    if (!zoomEnabled.cV() || !(factor > 0.0f))
        return;
    // Factors compound: two steps of 1.1 from 1 give 1.21. The zoomEnabled switch guards this path
    // but not setScaleFactor.
    setScaleFactor(scaleFactor.cV() * factor);
}

} // namespace NUX::CAM

namespace NUX::RENDERING {

// Fills six entries, in the order left, right, bottom, top, near, far. Without a current camera
// the identity matrix yields the clip volume itself.
void renderStateKeeper::computeFrustumPlanes(CAM::frustumPlane* planes) const
{
    // From the columns of view * projection (row-vector convention).
    MATH::matrix4<float> m(true);
    if (const cameraState* camera = getCurrentCameraState())
        m = camera->viewMatrix.cV() * camera->projMatrix.cV();
    auto column = [&](int c) { return MATH::point4<float>(m(0, c), m(1, c), m(2, c), m(3, c)); };
    const MATH::point4<float> cx = column(0), cy = column(1), cz = column(2), cw = column(3);
    // A point is inside when -w <= x <= w, -w <= y <= w and 0 <= z <= w, so each difference is
    // non-negative there. Depth starts at 0, which is why the near plane is cz alone.
    const MATH::point4<float> clip[6] = {cw + cx, cw - cx, cw + cy, cw - cy, cz, cw - cz};
    for (int i = 0; i < 6; ++i) {
        MATH::point3<float> n(clip[i].x, clip[i].y, clip[i].z);
        float len = n.length();
        if (len == 0.0f)
            len = 1.0f;
        // Dividing normal and offset by the same length keeps the plane in place: 2x + 6 becomes x
        // + 3.
        planes[i].plane = MATH::plane3<float>(n / len, clip[i].w / len);
        planes[i].signs = MATH::point3<int>(n.x < 0 ? 1 : 0, n.y < 0 ? 1 : 0, n.z < 0 ? 1 : 0);
    }
}

} // namespace NUX::RENDERING
