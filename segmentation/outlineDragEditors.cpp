/*
 * Sends a drag to one of two control point editors, normally the one with a point closer to the
 * pointer's ray. The press stores the chosen editor in current_, the drag steps and the release
 * act on that editor alone, and the release clears it. Shift travels from the press's event
 * overload to its coordinate overload through shiftHeld_.
 */
#include "segmentation/outlineDragEditors.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/system/inputEvent.h"

namespace NUX::MESH::EDITING::MANIPULATOR {

namespace {
// Distance from the editor's nearest point in front of the ray to its line
// (within the editor's pick reach), -1 when none is that near.
float nearestToRay(MODIFIER::polylineControlPointPositionModifier& e, const ray3f& ray)
{
    const point3f o(ray.origin[0], ray.origin[1], ray.origin[2]);
    point3f d(ray.direction[0], ray.direction[1], ray.direction[2]);
    if (e.get() == nullptr || d.length() == 0.0f)
        return -1.0f;
    d = d.normalized();
    float best = -1.0f;
    for (std::size_t i = 0; i < e.getControlPointCount(); ++i) {
        // As d has unit length, t is the distance along the ray and v - d * t the part square to
        // it: for a ray along z and v = (3, 4, 10), t is 10 and dist is 5.
        const point3f v = e.getCPPos(i) - o;
        const float t = v.dot(d);
        const float dist = (v - d * t).length();
        if (t >= 0.0f && dist <= e.pickRadius.cV() && (best < 0.0f || dist < best))
            best = dist;
    }
    return best;
}
} // namespace

outlineDragEditors::outlineDragEditors() : manipulator(true, false, true)
{
    active = true;
    for (MODIFIER::polylineControlPointPositionModifier* e : {&outline_, &guide_}) {
        // Points move only: they are added by the detection and removed by Clear.
        e->allowAdd = false;
        e->allowRemove = false;
        e->allowMove = true;
        e->showLine = false;
    }
    guide_.pointColor = CORE::color(0, 255, 0);
    guide_.firstPointColor = CORE::color(0, 255, 0);
    outline_.pointColor = CORE::color(255, 255, 0);
    outline_.firstPointColor = CORE::color(255, 160, 0);
}

void outlineDragEditors::attach(polyline* outline, polyline* guide, meshInterface* mesh)
{
    // detach() comes through here too, so the polylines have to stay alive until a running drag
    // has ended.
    if (current_ != nullptr)
        return;
    for (MODIFIER::polylineControlPointPositionModifier* e : {&outline_, &guide_}) {
        e->clearMeshes();
        if (mesh != nullptr)
            e->addMesh(mesh);
    }
    outline_.set(outline);
    guide_.set(guide);
}

void outlineDragEditors::setScale(float handleSize, float pickRadius)
{
    for (MODIFIER::polylineControlPointPositionModifier* e : {&outline_, &guide_}) {
        e->handleSize = handleSize;
        e->pickRadius = pickRadius;
    }
}

void outlineDragEditors::render(RENDERING::renderingContext* context)
{
    manipulator::render(context);
    if (!isVisible())
        return;
    outline_.render(context);
    guide_.render(context);
}

void outlineDragEditors::onMouseDragEnter(const SYSTEM::INPUT::inputEvent& event)
{
    // Stored before the base handler runs, because the coordinate overload gets no modifiers and
    // must find the state in place.
    shiftHeld_ = (event.modifiers & GUI::MOD_SHIFT) != 0;
    manipulator::onMouseDragEnter(event);
}

void outlineDragEditors::onMouseDragEnter(int x, int y, ray3f& ray)
{
    const bool shift = shiftHeld_;
    // Cleared before any return, so a refused press leaves no Shift behind for a later one.
    shiftHeld_ = false;
    current_ = nullptr;
    dragging = false;
    if (!allowed || !allowed())
        return;
    // The point nearest the pointer's line takes the drag, a guide point on
    // a tie (the outline's line runs through them); Shift takes guide points only.
    const float toGuide = nearestToRay(guide_, ray), toOutline = shift ? -1.0f : nearestToRay(outline_, ray);
    // With -1 for nothing in reach, 0.4 against 0.4 goes to the guide and -1 against 0.3 to the
    // outline.
    const bool guideFirst = toGuide >= 0.0f && (toOutline < 0.0f || toGuide <= toOutline);
    // If the preferred editor's startPicking fails the other one is tried, except that Shift rules
    // the outline out.
    if (guideFirst && guide_.startPicking(x, y, ray))
        current_ = &guide_;
    else if (!shift && outline_.startPicking(x, y, ray))
        current_ = &outline_;
    else if (!guideFirst && guide_.startPicking(x, y, ray))
        current_ = &guide_;
    dragging = current_ != nullptr;
}

void outlineDragEditors::onMouseDrag(int x, int y, ray3f& ray)
{
    if (current_ == nullptr)
        return;
    if (current_->moveControlPoint(x, y, ray) && dragged)
        dragged();
}

void outlineDragEditors::onMouseDragLeave(int x, int y, ray3f& ray)
{
    MODIFIER::polylineControlPointPositionModifier* e = current_;
    if (e == nullptr)
        return;
    e->onMouseDragLeave(x, y, ray);
    // Cleared before the callback, so that moved may call attach(), which does nothing during a
    // drag; e still tells which editor it was.
    current_ = nullptr;
    dragging = false;
    const int i = e->selected.cV();
    if (i >= 0 && std::size_t(i) < e->getControlPointCount() && moved)
        moved(e == &guide_, std::size_t(i), e->getCPPos(std::size_t(i)));
}

bool outlineDragEditors::windowPosition(const point3f& world, float& x, float& y)
{
    const int w = viewport_.width.cV(), h = viewport_.height.cV();
    if (w <= 0 || h <= 0)
        return false;
    point3f p;
    projectPoint(world, p);
    // Back from the viewport's bottom-left origin to the main loop's top left.
    x = p.x + float(viewport_.x.cV());
    // The y axis is flipped: with h = 600, p.y = 100 and a viewport y of 50, the result is 550.
    y = float(h) - p.y + float(viewport_.y.cV());
    return true;
}

} // namespace NUX::MESH::EDITING::MANIPULATOR
