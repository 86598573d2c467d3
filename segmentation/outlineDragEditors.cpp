#include "segmentation/outlineDragEditors.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/system/inputEvent.h"

namespace NUX::MESH::EDITING::MANIPULATOR {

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
    shiftHeld_ = (event.modifiers & GUI::MOD_SHIFT) != 0;
    manipulator::onMouseDragEnter(event);
}

void outlineDragEditors::onMouseDragEnter(int x, int y, ray3f& ray)
{
    const bool shift = shiftHeld_;
    shiftHeld_ = false;
    current_ = nullptr;
    dragging = false;
    if (!allowed || !allowed())
        return;
    // The guide points come first: there are few of them and they sit on the
    // outline's own line, where an outline point would otherwise take the drag.
    if (guide_.startPicking(x, y, ray))
        current_ = &guide_;
    else if (!shift && outline_.startPicking(x, y, ray))
        current_ = &outline_;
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
    y = float(h) - p.y + float(viewport_.y.cV());
    return true;
}

} // namespace NUX::MESH::EDITING::MANIPULATOR
