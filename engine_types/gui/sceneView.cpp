/*
 * Draws a scene graph into a canvas and turns the canvas's pointer events into camera moves, picks
 * and manipulator drags. bind hooks draw and the pointer handlers onto the canvas; the handlers
 * change yaw, pitch and distance, and the next draw builds its camera from them through
 * eyeDirection. The orbit angles are kept relative to +z and turned onto the chosen vertical, and
 * lookFrom goes the opposite way. pickAt asks the same renderer about the pickable meshes one by
 * one and keeps the nearest hit.
 */
#include "engine_types/gui/sceneView.h"

#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/rendering/renderGL.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NUX::GUI {

namespace RS = RENDERING::RENDERSTATE;
using SYSTEM::INPUT::inputEvent;
using point3f = MATH::point3<float>;

namespace {
// How far a drag may lift the orbit's elevation.
constexpr float pitchLimit = 1.5f;

point3f orbitVertical(const point3f& v)
{
    const float l = v.length();
    return l > 1e-6f ? v * (1.0f / l) : point3f(0.0f, 0.0f, 1.0f);
}

// `a` turned by the least rotation that takes +z onto the unit `v`
// (inverse: the rotation taking `v` back onto +z).
point3f turnFromZ(const point3f& a, const point3f& v, bool inverse = false)
{
    // Here 1 + v.z is close to zero and the formula below would divide by it. A half turn is its
    // own inverse, so `inverse` makes no difference.
    if (v.z < -0.999999f) // half a turn about x
        return point3f(a.x, -a.y, -a.z);
    // Rodrigues with the unnormalised axis k = z x v (|k| = sin, v.z = cos).
    const point3f k = inverse ? point3f(v.y, -v.x, 0.0f) : point3f(-v.y, v.x, 0.0f);
    // The usual factor (1 - cos) / sin^2 becomes 1 / (1 + cos), so the axis needs no normalising.
    // For v = (1, 0, 0), k is (0, 1, 0) and a = +z gives 0 + (1, 0, 0) + 0, which is v.
    return a * v.z + k.cross(a) + k * (k.dot(a) / (1.0f + v.z));
}
} // namespace

sceneView::sceneView() : gl_(std::make_unique<RENDERING::renderGL>()) {}

sceneView::~sceneView() { unbind(); }

bool sceneView::bind(canvas* view)
{
    if (view == nullptr)
        return false;
    // Drops the old canvas first, so that one canvas at a time calls into this view. A null `view`
    // leaves the present binding alone.
    unbind();
    view_ = view;
    view_->setRenderHook([this](canvas&, float x, float y, float w, float h) { draw(x, y, w, h); });
    using namespace SYSTEM::INPUT;
    using SYSTEM::stubOf;
    // The delegates are kept so that unbind can hand them back. They carry a bare `this`, as the
    // render hook does, so unbind must run before the view goes away.
    handlers_ = {
        {MOUSE_DRAG_ENTER, inputEventDelegate(this, stubOf<&sceneView::onDragEnter>)},
        {MOUSE_DRAG, inputEventDelegate(this, stubOf<&sceneView::onDrag>)},
        {MOUSE_DRAG_LEAVE, inputEventDelegate(this, stubOf<&sceneView::onDragLeave>)},
        {MOUSE_LEFT_CLICK, inputEventDelegate(this, stubOf<&sceneView::onClick>)},
        {MOUSE_MOVE, inputEventDelegate(this, stubOf<&sceneView::onMove>)},
        {MOUSE_WHEEL, inputEventDelegate(this, stubOf<&sceneView::onWheel>)},
    };
    for (auto& [type, d] : handlers_)
        view_->registerInputEventCallBack(EVENT_TYPE(type), d);
    return true;
}

void sceneView::unbind()
{
    if (view_ == nullptr)
        return;
    for (auto& [type, d] : handlers_)
        view_->unRegisterInputEventCallBack(SYSTEM::INPUT::EVENT_TYPE(type), d);
    handlers_.clear();
    view_->setRenderHook(nullptr);
    view_ = nullptr;
}

void sceneView::frame(const point3f& centre, float radius)
{
    centre_ = centre;
    radius_ = std::max(radius, 1e-3f);
    // Radius over the tangent of half the field of view, plus a tenth as margin: radius 30 at 40
    // degrees gives 30 / 0.364 * 1.1, about 90.7.
    distance = radius_ / std::tan(0.5f * fieldOfView * 3.14159265f / 180.0f) * 1.1f;
}

void sceneView::addPickable(MESH::EDITING::editMeshNode* mesh, const RENDERING::transformState* placement)
{
    if (mesh != nullptr)
        pickables_.push_back({mesh, placement});
}

void sceneView::removePickable(const MESH::EDITING::editMeshNode* mesh)
{
    pickables_.erase(std::remove_if(pickables_.begin(), pickables_.end(),
                                    [mesh](const pickable& p) { return p.mesh == mesh; }),
                     pickables_.end());
}

point3f sceneView::eyeDirection() const
{
    const float cp = std::cos(pitch);
    return turnFromZ(point3f(std::sin(yaw) * cp, -std::cos(yaw) * cp, std::sin(pitch)), orbitVertical(vertical));
}

void sceneView::lookFrom(const point3f& towardsEye)
{
    const float l = towardsEye.length();
    // Written as a negated comparison so that a NaN length is turned away too.
    if (!(l > 1e-6f))
        return;
    const point3f e = turnFromZ(towardsEye * (1.0f / l), orbitVertical(vertical), true);
    // Any elevation short of the vertical itself, where the camera's up
    // would run along its line of sight.
    constexpr float nearlyVertical = 1.5705f;
    // The inner clamp keeps rounding from pushing e.z outside asin's domain. The result may pass
    // pitchLimit; the next left drag then pulls it back to 1.5.
    pitch = std::clamp(std::asin(std::clamp(e.z, -1.0f, 1.0f)), -nearlyVertical, nearlyVertical);
    // Straight above or below there is no horizontal part to take a yaw from, so the old one
    // stays.
    if (e.x * e.x + e.y * e.y > 1e-12f)
        yaw = std::atan2(e.x, -e.y);
}

void sceneView::draw(float x, float y, float width, float height)
{
    if (width < 1.0f || height < 1.0f)
        return;
    // The desktop's context is current while canvases draw; its size may
    // have changed since the last frame.
    if (!gl_->attachCurrentContext())
        return;
    if (!context_)
        context_ = std::make_unique<RENDERING::renderingContext>(gl_.get());
    viewX_ = x, viewY_ = y, viewW_ = width, viewH_ = height;
    const point3f eye = centre_ + eyeDirection() * distance;
    RENDERING::cameraState camera;
    // The near plane lies two radii before the centre, but at least 1% of the distance from the
    // eye, since zooming in would otherwise take it to zero or behind the eye. Distance 90 and
    // radius 30 give planes at 30 and 150.
    camera.initProjectionMatrix(true, fieldOfView, width / height, std::max(distance - 2.0f * radius_, distance * 0.01f),
                                distance + 2.0f * radius_);
    camera.initViewMatrix(MATH::matrix4<float>::getLookAtLH(eye, centre_, orbitVertical(vertical)));
    gl_->setCameraState(camera);
    RS::viewportstate vp;
    vp.x = int(x);
    vp.y = int(y);
    vp.width = int(width);
    vp.height = int(height);
    gl_->setViewportState(vp);
    // Has to come before clear: GL clears by the scissor box, not by the viewport, and would
    // otherwise wipe the widgets around the view.
    RS::scissorstate scissor;
    scissor.enabled = true;
    scissor.x = int(x);
    scissor.y = int(y);
    scissor.width = int(width);
    scissor.height = int(height);
    gl_->setScissorState(scissor);
    RS::zbufferstate z(true, RS::CMP_LEQUAL, true, false);
    gl_->setZbufferState(z);
    gl_->clear(true, true, background, 1.0f);
    RS::lightingstate lighting;
    lighting.set(true, true);
    gl_->setLightingState(lighting);
    RS::lightstate light;
    light.index = 0;
    light.enabled = true;
    light.diffuse = CORE::color(255, 255, 255);
    light.ambient = CORE::color(50, 50, 50);
    light.appliedDirection = (centre_ - eye).normalized();
    gl_->setLightState(light);
    RS::materialstate material;
    material.diffuse = surface;
    material.ambient = CORE::color(70, 70, 70);
    gl_->setMaterialState(material);
    gl_->setTransformState(MATH::matrix4<float>(true));
    // The frame's states sit at the bottom of the render stack, so that a
    // node that pushes and pops one (an unlit manipulator, a page's material)
    // returns to them, not to the renderer's defaults.
    RS::renderStateStack* stack = context_->pRenderStateStack;
    if (stack != nullptr) {
        stack->pushState(RS::renderstate::RS_LIGHTING, &lighting, false);
        stack->pushState(RS::renderstate::RS_LIGHT_0, &light, false);
        stack->pushState(RS::renderstate::RS_MATERIAL, &material, false);
        stack->pushState(RS::renderstate::RS_ZBUFFER, &z, false);
    }
    root_.render(context_.get());
    // Popped in the reverse of the push order, while the local states whose addresses were pushed
    // still exist.
    if (stack != nullptr) {
        stack->popState(RS::renderstate::RS_ZBUFFER, false);
        stack->popState(RS::renderstate::RS_MATERIAL, false);
        stack->popState(RS::renderstate::RS_LIGHT_0, false);
        stack->popState(RS::renderstate::RS_LIGHTING, false);
    }
    // Leave the window's GL as the widgets expect it.
    RS::scissorstate off;
    off.enabled = false;
    gl_->setScissorState(off);
    RS::lightingstate unlit;
    unlit.set(false, false);
    gl_->setLightingState(unlit);
    ++frames_;
}

bool sceneView::pickAt(float x, float y, std::int32_t modifiers)
{
    float best = std::numeric_limits<float>::max();
    bool found = false;
    for (const pickable& p : pickables_) {
        const MATH::matrix4<float> world =
            p.placement != nullptr ? p.placement->worldMatrix.cV() : MATH::matrix4<float>(true);
        std::uint32_t face = 0;
        point3f hit;
        if (!gl_->pickFace(*p.mesh, world, x, y, face, hit))
            continue;
        point3f eye;
        // Nearness is measured from the point under the cursor at window depth 0. If that cannot
        // be unprojected the distance counts as 0, so the hit beats those at a real distance.
        const float d = gl_->unproject({x, y, 0.0f}, eye) ? (hit - eye).length() : 0.0f;
        if (d < best) {
            best = d;
            pickedMesh = p.mesh;
            pickedFace = face;
            pickedPoint = hit;
            found = true;
        }
    }
    // A miss leaves the previous pick and its modifiers as they were. The callback runs last, so
    // it can read the finished results.
    if (found)
        pickedModifiers = modifiers;
    if (found && pickCallback)
        pickCallback->invoke(SYSTEM::toArgument(this));
    return found;
}

void sceneView::onDragEnter(const inputEvent* e)
{
    if (e == nullptr)
        return;
    dragButton_ = e->button;
    lastX_ = e->x, lastY_ = e->y;
    manipulatorDrag_ = false;
    if (dragButton_ == 1 && manipulator_ != nullptr) {
        manipulator_->onMouseDragEnter(*e);
        manipulatorDrag_ = manipulator_->dragging.cV();
    }
}

void sceneView::onDrag(const inputEvent* e)
{
    if (e == nullptr)
        return;
    if (manipulatorDrag_) {
        manipulator_->onMouseDrag(*e);
    } else if (dragButton_ == 0) {
        // A hundredth of a radian per pixel since the last event, so 100 pixels turn the view by 1
        // radian.
        yaw += (e->x - lastX_) * 0.01f;
        pitch = std::clamp(pitch + (e->y - lastY_) * 0.01f, -pitchLimit, pitchLimit);
    }
    lastX_ = e->x, lastY_ = e->y;
}

void sceneView::onDragLeave(const inputEvent* e)
{
    if (e != nullptr && manipulatorDrag_)
        manipulator_->onMouseDragLeave(*e);
    manipulatorDrag_ = false;
    dragButton_ = -1;
}

void sceneView::onClick(const inputEvent* e)
{
    // Half a pixel is added to aim at the pixel's centre.
    if (e != nullptr)
        pickAt(e->x + 0.5f, e->y + 0.5f, e->modifiers);
}

void sceneView::onMove(const inputEvent* e)
{
    if (e != nullptr && manipulator_ != nullptr)
        manipulator_->onMouseMove(*e);
}

void sceneView::onWheel(const inputEvent* e)
{
    if (e == nullptr || e->wheel == 0)
        return;
    // A wheel step scales the distance by 0.9: two steps from 100 give 81, one step back from 90
    // gives 100. The limits follow the framed radius, so radius 30 allows 6 to 1500.
    distance = std::clamp(distance * std::pow(0.9f, float(e->wheel)), radius_ * 0.2f, radius_ * 50.0f);
}

} // namespace NUX::GUI
