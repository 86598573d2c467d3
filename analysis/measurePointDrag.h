// The point editor of the measuring pages, the handle a 3D view hands its
// right drags to: a drag that starts near a control point of one of the
// measured polylines (the one nearest the pointer's line) moves that point
// over the arch mesh. While the drag goes on `dragged` is called after each
// step; when it ends `moved` reports (unless the point is back where it started) the polyline, the point and where it
// now lies, so the page records one undo step for the whole drag.
#pragma once

#include "engine_types/mesh/modifier/polylineControlPointPositionModifier.h"

#include <functional>
#include <vector>

namespace NUX::MESH::EDITING::MANIPULATOR {

class measurePointDrag : public manipulator {
  public:
    using polyline = MODIFIER::polylineDescriptor;

    measurePointDrag();

    // The polylines whose points may be dragged (not owned; nulls skipped),
    // on `mesh` (not owned; null: nothing is dragged). Does nothing while a
    // drag goes on.
    void attach(std::vector<polyline*> lines, meshInterface* mesh);
    void detach() { attach({}, nullptr); }
    // Handle size and pick reach in world units.
    void setScale(float handleSize, float pickRadius);

    void render(RENDERING::renderingContext* context) override;
    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    void onMouseDragEnter(int x, int y, ray3f& ray) override;
    void onMouseDrag(int x, int y, ray3f& ray) override;
    void onMouseDragLeave(int x, int y, ray3f& ray) override;

    // Window position (main loop's, origin top left) of a world point in the
    // view the editor was last drawn in; false before the first drawing.
    bool windowPosition(const point3f& world, float& x, float& y);
    // The polyline of the running drag (its index in attach's list), -1: none.
    int draggedLine() const { return line_; }

    // Asked when a drag starts; false (or unset) refuses it.
    std::function<bool()> allowed;
    std::function<void(std::size_t line, std::size_t point)> dragged;
    std::function<void(std::size_t line, std::size_t point, const point3f& p)> moved;

  private:
    MODIFIER::polylineControlPointPositionModifier editor_{false};
    std::vector<polyline*> lines_;
    meshInterface* mesh_ = nullptr;
    float pickRadius_ = 1.5f;
    int line_ = -1;
    point3f start_{0.0f, 0.0f, 0.0f};
    bool stepped_ = false;
};

} // namespace NUX::MESH::EDITING::MANIPULATOR
