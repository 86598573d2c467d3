// Interactive 3D handles. A manipulatorWidget is an editable scene object
// with its own geometry, colours and placement that a ray can pick; a
// manipulator groups widgets, keeps the viewport, camera and transform of the
// view it was last drawn in, turns window positions into rays and projects
// points between world and window coordinates. globalManipulator is the
// move / rotate / scale handle whose pose is a globalManipulatorState;
// arrowManipulator is a single draggable arrow.
//
// Window coordinates here have their origin at the bottom left of the
// viewport (y up, as the projection gives them); the input-event forms turn
// the main loop's top-left positions into them. Matrices follow the math
// layer's row-vector convention (p' = p * M).
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/line3.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/math/quaternion.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/editableObject.h"
#include "engine_types/mesh/globalManipulatorState.h"
#include "engine_types/scene/renderFields.h"
#include "engine_types/scene/renderState.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace NUX::SYSTEM::INPUT {
class inputEvent;
class inputEventSource;
} // namespace NUX::SYSTEM::INPUT
namespace NUX::GUI {
class window;
}

namespace NUX::MESH::EDITING::MANIPULATOR {

using point3f = MATH::point3<float>;
using matrix4f = MATH::matrix4<float>;

// One result of a ray query: the node hit, the face of it, the position and
// the index of the widget among its manipulator's widgets.
class hitPoint {
public:
    hitPoint() = default;
    hitPoint(SG::node* n, std::int32_t faceIndex, const point3f& p, std::int32_t widgetIndex)
        : node(n), face(faceIndex), position(p), widget(widgetIndex)
    {
    }
    hitPoint(const hitPoint&) = default;
    hitPoint& operator=(const hitPoint&) = default;

    SG::node* node = nullptr;
    std::int32_t face = -1;
    point3f position{0.0f, 0.0f, 0.0f};
    std::int32_t widget = -1;
    // Distance along the ray, for ordering hits.
    float distance = 0.0f;
};

class manipulatorWidget : public editableObject {
public:
    explicit manipulatorWidget(bool visible = true, bool pickable = true);
    manipulatorWidget(const manipulatorWidget&) = default;
    manipulatorWidget& operator=(const manipulatorWidget&) = default;
    ~manipulatorWidget() override = default;

    // Draws the geometry with the widget's colour (its highlight colour while
    // highlighted) and placement, unlit, then the children.
    void render(RENDERING::renderingContext* context) override;

    virtual void updateGeom() {}
    virtual void setColor(const CORE::color& c);
    virtual void setAuxColor(const CORE::color& c);
    virtual void rotate(const MATH::quaternion<float>&) {}
    virtual void rotate(const matrix4f&) {}
    virtual void translate(const point3f&) {}
    virtual void scale(const point3f&) {}
    // Draws the widget's box as lines (colour index 0: own, 1: auxiliary).
    virtual void drawBBox(int colorIndex);
    virtual void drawSphere() {}
    // Appends the hits of `ray` (world space) with the widget's geometry,
    // nearest first.
    virtual void intersectRay(const ray3f& ray, std::vector<hitPoint>& hits);
    // The point of the infinite line through `line` nearest to `ray`; false
    // when they are parallel.
    virtual bool closestPointToRay(const MATH::line3<float>& line, const ray3f& ray, point3f& out);
    // The same as the parameter t of line.p0 + t (line.p1 - line.p0).
    virtual bool closestPointToRay(const MATH::line3<float>& line, const ray3f& ray, float& t);

    // The widget's placement (manipulator space to world).
    RENDERING::transformState& placement() { return placement_; }
    const RENDERING::transformState& placement() const { return placement_; }
    editMeshNode& geometry() { return geometry_; }
    editMeshNode& auxGeometry() { return auxGeometry_; }

    SYSTEM::fieldBase<bool> pickable;
    SYSTEM::fieldBase<bool> highlighted;
    SYSTEM::fieldBase<bool> selected;
    RENDERING::fieldColor color;
    RENDERING::fieldColor auxColor;
    RENDERING::fieldColor highlightColor;
    RENDERING::fieldColor selectedColor;
    MATH::orientedBox3<float> box;
    // Line segments drawn with the geometry (labels' leaders, box edges).
    std::vector<std::pair<point3f, point3f>> segments;
    RENDERING::RENDERSTATE::materialstate material;
    wstring caption;

protected:
    // Window point (x, y, depth 0..1) to world through the given states:
    // n = (2x/W - 1, 2y/H - 1, 2 depth - 1, 1), q = transpose((P^-1 V^-1) W^-1) n,
    // out = q.xyz / q.w (undivided when q.w is 0).
    virtual void manipUnproject(const RENDERING::transformState& transform, const RENDERING::cameraState& camera,
                                const RENDERING::RENDERSTATE::viewportstate& viewport, const point3f& p, point3f& out);
    // Ray through window point (x, y): origin at depth 0, unit direction to depth 1.
    virtual void manipPickRay(int x, int y, const RENDERING::RENDERSTATE::viewportstate& viewport,
                              const RENDERING::cameraState& camera, const RENDERING::transformState& transform,
                              point3f& origin, point3f& direction);

    RENDERING::transformState placement_;
    editMeshNode geometry_;
    editMeshNode auxGeometry_;
};

class manipulator : public manipulatorWidget {
public:
    explicit manipulator(bool visible = true, bool dragOnLeftButton = false, bool pickable = true);
    manipulator(const manipulator&) = default;
    manipulator& operator=(const manipulator&) = default;
    ~manipulator() override;

    // Captures the camera, viewport and transform in force, then draws.
    void render(RENDERING::renderingContext* context) override;

    // A world ray in the manipulator's own space (its placement undone).
    virtual ray3f getManipSpaceRay(const ray3f& ray);
    // Adds a widget (not owned); null is ignored.
    virtual void addManipulatorWidget(manipulatorWidget* widget);
    virtual wstring getManipType() const { return u"MANIPULATOR_BASE_CLASS"; }
    // Input-event forms: the ray through the event's position in the view the
    // manipulator was drawn in, handed to the (x, y, ray) forms.
    virtual void onMouseDragEnter(const SYSTEM::INPUT::inputEvent& event);
    virtual void onMouseDragEnter(int, int, ray3f&) {}
    virtual void onMouseDrag(const SYSTEM::INPUT::inputEvent& event);
    virtual void onMouseDrag(int, int, ray3f&) {}
    virtual void onMouseDragLeave(const SYSTEM::INPUT::inputEvent& event);
    virtual void onMouseDragLeave(int, int, ray3f&) {}
    using editableObject::onMouseMove;
    virtual void onMouseMove(const SYSTEM::INPUT::inputEvent& event);
    virtual void onMouseClick(const SYSTEM::INPUT::inputEvent& event);
    virtual void onMouseClick(int, int, ray3f&) {}
    virtual void onMouseDoubleClick(const SYSTEM::INPUT::inputEvent& event);
    virtual void onMouseDoubleClick(int, int, ray3f&) {}
    // Registers the input-event forms with the window's pointer events
    // (drag enter, drag, drag leave, move, left click, left double click);
    // unRegisterCallbacks takes them back. One window at a time.
    virtual void registerCallbacks(SYSTEM::INPUT::inputEventSource* window);
    virtual void unRegisterCallbacks(SYSTEM::INPUT::inputEventSource* window);
    virtual void init() {}

    int getManipWithMask() { return mask.getMask(); }
    // The mouse buttons (or input bits) the manipulator answers to: added
    // one at a time after clearing.
    void manipWith(int bits) { mask.addFlag(bits); }
    void clearManipWith() { mask.setMask(0); }

    // The view the manipulator works in (set by render, or by the caller).
    RENDERING::RENDERSTATE::viewportstate& viewport() { return viewport_; }
    RENDERING::cameraState& camera() { return camera_; }
    RENDERING::transformState& viewTransform() { return viewTransform_; }
    // Ray through a window position of the main loop (origin top left).
    bool eventRay(float x, float y, ray3f& ray);

    std::vector<manipulatorWidget*> widgets;
    SYSTEM::flags<int> mask;
    SYSTEM::fieldBase<bool> active;
    SYSTEM::fieldBase<bool> dragging;
    SYSTEM::fieldBase<bool> dragOnLeftButton;
    // Invoked with the manipulator after each change, and when a drag ends.
    SYSTEM::sharedPointer<SYSTEM::delegate> changeCallback;
    SYSTEM::sharedPointer<SYSTEM::delegate> endCallback;

protected:
    // World to window through the manipulator's own states:
    // q = transpose((W V) P) (p, 1), divided by q.w unless it is 0, then
    // ((q.x + 1) W/2, (q.y + 1) H/2, (q.z + 1) / 2).
    void projectPoint(const point3f& p, point3f& out);
    // The inverse, through manipUnproject with the same states.
    void unProjectPoint(const point3f& p, point3f& out);
    void notifyChange();
    void notifyEnd();

    RENDERING::RENDERSTATE::viewportstate viewport_;
    RENDERING::cameraState camera_;
    RENDERING::transformState viewTransform_;
    // Last pointer position and ray of a drag.
    point3f lastPosition_{0.0f, 0.0f, 0.0f};
    point3f dragStart_{0.0f, 0.0f, 0.0f};

private:
    void eventDragEnter(const SYSTEM::INPUT::inputEvent* e) { if (e) onMouseDragEnter(*e); }
    void eventDrag(const SYSTEM::INPUT::inputEvent* e) { if (e) onMouseDrag(*e); }
    void eventDragLeave(const SYSTEM::INPUT::inputEvent* e) { if (e) onMouseDragLeave(*e); }
    void eventMove(const SYSTEM::INPUT::inputEvent* e) { if (e) onMouseMove(*e); }
    void eventClick(const SYSTEM::INPUT::inputEvent* e) { if (e) onMouseClick(*e); }
    void eventDoubleClick(const SYSTEM::INPUT::inputEvent* e) { if (e) onMouseDoubleClick(*e); }

    // Registrations belong to one object: a copy starts unregistered.
    struct registration {
        registration() = default;
        registration(const registration&) {}
        registration& operator=(const registration&) { return *this; }
        SYSTEM::INPUT::inputEventSource* window = nullptr;
        std::vector<std::pair<std::int32_t, SYSTEM::INPUT::inputEventDelegate>> delegates;
    } registration_;
};

// The arrow widget of the global manipulator: a shaft (body) and a cone
// (head) along +x of its own space, `length` long.
class globalManipulatorArrow : public manipulatorWidget {
public:
    globalManipulatorArrow();
    globalManipulatorArrow(const globalManipulatorArrow& other);
    globalManipulatorArrow& operator=(const globalManipulatorArrow& other);
    ~globalManipulatorArrow() override = default;

    void updateGeom() override;
    editMeshNode* getHead() const { return head_; }
    editMeshNode* getBody() const { return body_; }

    SYSTEM::fieldBase<point3f> origin;
    SYSTEM::fieldBase<point3f> direction;
    RENDERING::fieldFloat length;
    RENDERING::fieldFloat bodyRadius;
    RENDERING::fieldFloat headRadius;
    RENDERING::fieldFloat headLength;

private:
    editMeshNode* head_ = &auxGeometry_;
    editMeshNode* body_ = &geometry_;
};

// Move, rotate and scale handle. Its pose is the accumulated transform since
// the last reset, about a pivot; getState/setState exchange it as a
// globalManipulatorState whose points are the pivot and the tips of the
// three unit axes (reference: before any change; current: transformed).
// Right-button drags (and left-button ones with dragOnLeftButton) on an arrow
// translate along that axis, on a ring rotate about it, on the centre box
// scale uniformly.
class globalManipulator : public manipulator {
public:
    enum HANDLE : std::int32_t {
        HANDLE_NONE = -1,
        HANDLE_TRANSLATE_X = 0,
        HANDLE_TRANSLATE_Y = 1,
        HANDLE_TRANSLATE_Z = 2,
        HANDLE_ROTATE_X = 3,
        HANDLE_ROTATE_Y = 4,
        HANDLE_ROTATE_Z = 5,
        HANDLE_SCALE_FREE = 6
    };

    globalManipulator();
    globalManipulator(const globalManipulator& other);
    globalManipulator& operator=(const globalManipulator& other);
    ~globalManipulator() override = default;

    void render(RENDERING::renderingContext* context) override;
    using manipulator::onMouseMove;
    void onMouseMove(int x, int y, ray3f& ray) override;
    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    void onMouseDragEnter(int x, int y, ray3f& ray) override { onRightMouseButtonDragEnter(x, y, ray); }
    void onMouseDrag(int x, int y, ray3f& ray) override { onRightMouseButtonDrag(x, y, ray); }
    void onMouseDragLeave(int x, int y, ray3f& ray) override { onRightMouseButtonDragLeave(x, y, ray); }
    using manipulatorWidget::onRightMouseButtonDrag;
    using manipulatorWidget::onRightMouseButtonDragEnter;
    using manipulatorWidget::onRightMouseButtonDragLeave;
    void onRightMouseButtonDragEnter(int x, int y, ray3f& ray) override;
    void onRightMouseButtonDrag(int x, int y, ray3f& ray) override;
    void onRightMouseButtonDragLeave(int x, int y, ray3f& ray) override;
    void rotate(const MATH::quaternion<float>& q) override { rotateManip(q); }
    void rotate(const matrix4f& m) override { rotateManip(m); }
    void translate(const point3f& t) override { translateManip(t); }
    void scale(const point3f& s) override { scaleManip(s); }

    void init() override;
    virtual void getState(globalManipulatorState& state) const;
    // False (pose unchanged) unless the state holds the four reference and
    // four current points of a non-degenerate frame.
    virtual bool setState(const globalManipulatorState& state);
    // Applies m after the pose.
    virtual void transform(const matrix4f& m);
    // Rotation (its translation ignored) about the current pivot.
    virtual void rotateManip(const matrix4f& m);
    // The same rotation given as a unit quaternion.
    virtual void rotateManip(const MATH::quaternion<float>& q);
    virtual void translateManip(const point3f& t);
    // Scale along the current axes about the current pivot; components that
    // are not positive numbers leave the pose unchanged.
    virtual void scaleManip(const point3f& s);
    virtual void transformManip(const matrix4f& m) { transform(m); }
    virtual void reset();
    virtual void enableXScaling(bool b) { enabled_[6] = b; }
    virtual void enableYScaling(bool b) { enabled_[7] = b; }
    virtual void enableZScaling(bool b) { enabled_[8] = b; }
    virtual void enableFreeScaling(bool b) { enabled_[9] = b; }
    virtual void enableXRotation(bool b) { enabled_[3] = b; }
    virtual void enableYRotation(bool b) { enabled_[4] = b; }
    virtual void enableZRotation(bool b) { enabled_[5] = b; }
    virtual void enableXTranslation(bool b) { enabled_[0] = b; }
    virtual void enableYTranslation(bool b) { enabled_[1] = b; }
    virtual void enableZTranslation(bool b) { enabled_[2] = b; }
    virtual void displayXScaling(bool b) { shown_[6] = b; }
    virtual void displayYScaling(bool b) { shown_[7] = b; }
    virtual void displayZScaling(bool b) { shown_[8] = b; }
    virtual void displayFreeScaling(bool b) { shown_[9] = b; }
    virtual void displayXRotation(bool b) { shown_[3] = b; }
    virtual void displayYRotation(bool b) { shown_[4] = b; }
    virtual void displayZRotation(bool b) { shown_[5] = b; }
    // The second switch also shows the axis caption.
    virtual void displayXTranslation(bool b, bool caption)
    {
        shown_[0] = b;
        captionShown_[0] = caption;
    }
    virtual void displayXTranslation(bool b) { shown_[0] = b; }
    virtual void displayYTranslation(bool b) { shown_[1] = b; }
    virtual void displayZTranslation(bool b) { shown_[2] = b; }
    // Caption and colour of axis 0..2 (other indices are ignored).
    virtual void setAxisCaption(std::uint64_t axis, const wstring& caption, const CORE::color& c);
    virtual void updateLabels(RENDERING::renderingContext* context);
    virtual void addLabels(GUI::window* window);

    // Pivot of the pose before any change (world space).
    void setPivot(const point3f& p);
    const point3f& getPivot() const { return pivot_; }
    // The pose: the transform applied since the last reset.
    const matrix4f& getCurrentMatrix() const { return pose_; }
    // The current pivot and axes (pose applied).
    point3f currentPivot() const { return pose_.transformPoint(pivot_); }
    point3f currentAxis(int i) const;
    // The handle a ray (world space) would grab, HANDLE_NONE when none.
    HANDLE pickHandle(const ray3f& ray);
    HANDLE getActiveHandle() const { return activeHandle_; }
    bool isHandleEnabled(HANDLE h) const;

    // Size of the handles in world units (arrow length, ring radius).
    RENDERING::fieldFloat size;
    // Pick tolerance as a fraction of size.
    RENDERING::fieldFloat pickTolerance;
    // Shortest scale factor a drag may reach.
    RENDERING::fieldFloat minimumScale;

private:
    void buildWidgets();
    void placeWidgets();
    bool rayPlane(const ray3f& ray, const point3f& origin, const point3f& normal, point3f& out) const;

    matrix4f pose_{true};
    point3f pivot_{0.0f, 0.0f, 0.0f};
    globalManipulatorArrow arrows_[3];
    manipulatorWidget rings_[3];
    manipulatorWidget centre_;
    bool enabled_[10] = {true, true, true, true, true, true, true, true, true, true};
    bool shown_[10] = {true, true, true, true, true, true, false, false, false, true};
    bool captionShown_[3] = {false, false, false};
    wstring captions_[3];
    CORE::color captionColors_[3];
    HANDLE activeHandle_ = HANDLE_NONE;
    // Drag state: the pose and the grabbed point at drag enter.
    matrix4f dragPose_{true};
    point3f grabbed_{0.0f, 0.0f, 0.0f};
    float grabbedT_ = 0.0f;
};

class standardManipulator : public globalManipulator {
public:
    standardManipulator() = default;
    standardManipulator(const standardManipulator&) = default;
    standardManipulator& operator=(const standardManipulator&) = default;
    ~standardManipulator() override = default;
};

// A single arrow from `start` to `end` that drags along its own line; `position`
// holds the arrow's start after each drag.
class arrowManipulator : public manipulator {
public:
    explicit arrowManipulator(const point3f& start = {0.0f, 0.0f, 0.0f}, const point3f& end = {1.0f, 0.0f, 0.0f});
    arrowManipulator(const arrowManipulator& other);
    arrowManipulator& operator=(const arrowManipulator& other);
    ~arrowManipulator() override = default;

    virtual void init(const point3f& start, const point3f& end);
    virtual void init(const point3f& start, const point3f& end, float radius);
    void init() override { init(start_, end_); }

    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    void onMouseDragEnter(int x, int y, ray3f& ray) override { onRightMouseButtonDragEnter(x, y, ray); }
    void onMouseDrag(int x, int y, ray3f& ray) override { onRightMouseButtonDrag(x, y, ray); }
    void onMouseDragLeave(int x, int y, ray3f& ray) override { onRightMouseButtonDragLeave(x, y, ray); }
    using manipulatorWidget::onRightMouseButtonDrag;
    using manipulatorWidget::onRightMouseButtonDragEnter;
    using manipulatorWidget::onRightMouseButtonDragLeave;
    void onRightMouseButtonDragEnter(int x, int y, ray3f& ray) override;
    void onRightMouseButtonDrag(int x, int y, ray3f& ray) override;
    void onRightMouseButtonDragLeave(int x, int y, ray3f& ray) override;

    SYSTEM::fieldBase<point3f> position;
    RENDERING::fieldFloat radius;

private:
    point3f start_, end_;
    globalManipulatorArrow arrow_;
    bool grabbed_ = false;
    float grabbedT_ = 0.0f;
    point3f grabStart_{0.0f, 0.0f, 0.0f};
};

// Affine transform (row-vector) taking the reference frame of `state` to its
// current one; false when the state does not hold two frames of four points.
bool poseFromState(const globalManipulatorState& state, matrix4f& pose);

} // namespace NUX::MESH::EDITING::MANIPULATOR
