// The two point editors of the outline drawing page, behind the one handle a
// 3D view hands its right drags to: a drag moves the guide point or outline
// point nearest the pointer's line over the jaw mesh (with Shift held, guide
// points only). When a drag
// ends, `moved` reports which polyline, the point and where it now lies;
// while it goes on, `dragged` is called after each step so the page can
// redraw the line.
#pragma once

#include "engine_types/mesh/modifier/polylineControlPointPositionModifier.h"

#include <functional>

namespace NUX::MESH::EDITING::MANIPULATOR {

class outlineDragEditors : public manipulator {
  public:
    using polyline = MODIFIER::polylineDescriptor;

    outlineDragEditors();

    // The polylines edited (not owned; null: none) on `mesh` (not owned).
    // Does nothing while a drag goes on.
    void attach(polyline* outline, polyline* guide, meshInterface* mesh);
    void detach() { attach(nullptr, nullptr, nullptr); }
    // Handle sizes and pick reach in world units.
    void setScale(float handleSize, float pickRadius);

    void render(RENDERING::renderingContext* context) override;
    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    using manipulator::onMouseMove;
    void onMouseDragEnter(const SYSTEM::INPUT::inputEvent& event) override;
    void onMouseDragEnter(int x, int y, ray3f& ray) override;
    void onMouseDrag(int x, int y, ray3f& ray) override;
    void onMouseDragLeave(int x, int y, ray3f& ray) override;

    // Window position (main loop's, origin top left) of a world point in the
    // view the editors were last drawn in; false before the first drawing.
    bool windowPosition(const point3f& world, float& x, float& y);
    // Which editor the running drag belongs to (false: the outline's).
    bool draggingGuide() const { return current_ == &guide_; }

    // Asked when a drag starts; false (or unset) refuses it.
    std::function<bool()> allowed;
    std::function<void(bool guide, std::size_t index, const point3f& p)> moved;
    std::function<void()> dragged;

  private:
    MODIFIER::polylineControlPointPositionModifier outline_{true};
    MODIFIER::polylineControlPointPositionModifier guide_{false};
    MODIFIER::polylineControlPointPositionModifier* current_ = nullptr;
    bool shiftHeld_ = false;
};

} // namespace NUX::MESH::EDITING::MANIPULATOR
