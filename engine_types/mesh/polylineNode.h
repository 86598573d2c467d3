// polylineNode: a scene object that draws a polyline with a per-vertex mask
// (masked-out vertices break the line; highlighted vertices take the
// highlight colour); bSplineCurveNode draws the cubic B-spline of its control
// points the same way.
#pragma once

#include "engine_types/mesh/editableObject.h"
#include "engine_types/scene/renderFields.h"
#include "engine_types/scene/renderState.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/system/flags.h"

#include <cstdint>
#include <vector>

namespace NUX::RENDERING {
class renderingContext;
}
namespace NUX::SYSTEM {
class updateContext;
}

namespace NUX::MESH::EDITING {

class polylineNode : public editableObject {
public:
    polylineNode();
    polylineNode(const polylineNode&) = default;
    polylineNode& operator=(const polylineNode&) = default;
    ~polylineNode() override;

    // Nothing to do per update: the buffers are rebuilt when drawn after a change.
    void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext) override;
    // Draws with the node's own vertex mask.
    void render(RENDERING::renderingContext* context) override;
    // Takes the points, the per-vertex draw mask and highlight marks (each
    // empty or one byte per point; empty: all drawn, none highlighted) and
    // whether the line closes. Masks of another length are ignored (empty).
    virtual void init(const std::vector<MATH::point3<float>>& points, const std::vector<std::uint8_t>& mask,
                      const std::vector<std::uint8_t>& highlight, bool closed);
    virtual void updateVmask(const std::vector<std::uint8_t>& mask);
    // Draws the segments whose two ends `mask` keeps (mask as in init),
    // with the material pushed for the draw and popped after it.
    virtual void render(RENDERING::renderingContext* context, const std::vector<std::uint8_t>& mask);

    // Length of the drawn line (the closing segment included when closed).
    float computeLenght() const;
    const std::vector<MATH::point3<float>>& getPoints() const { return points; }
    bool isClosed() const { return closed != 0; }
    // Vertices of the segments the last render drew (two per segment).
    std::uint32_t getDrawnVertexCount() const { return lineBuffer.vertexCount; }

    SYSTEM::flags<int> nodeFlags;
    RENDERING::fieldColor lineColor;
    RENDERING::fieldColor highlightColor;
    RENDERING::fieldColor pointColor;
    RENDERING::RENDERSTATE::materialstate material;
    std::vector<CORE::color> colors; // per drawn point, rebuilt from the colours and marks
    std::uint8_t closed = 0;
    std::vector<MATH::point3<float>> points; // the drawn points
    std::uint8_t dirty = 1;
    RENDERING::vertexBuffer lineBuffer;
    RENDERING::vertexBuffer pointBuffer;
    RENDERING::vertexDeclaration declaration;
    std::vector<std::uint8_t> vmask;     // per drawn point; empty: all
    std::vector<std::uint8_t> highlight; // per drawn point; empty: none
    std::uint8_t cached = 0;

protected:
    // Per-point mask of the drawn points from a mask over the caller's points.
    virtual std::vector<std::uint8_t> expandMask(const std::vector<std::uint8_t>& mask) const;
    void setDrawn(const std::vector<MATH::point3<float>>& drawn, const std::vector<std::uint8_t>& mask,
                  const std::vector<std::uint8_t>& marks, bool closedLine);
};

class bSplineCurveNode : public polylineNode {
public:
    bSplineCurveNode() = default;
    bSplineCurveNode(const bSplineCurveNode&) = default;
    bSplineCurveNode& operator=(const bSplineCurveNode&) = default;
    ~bSplineCurveNode() override;

    // `points` are control points of a uniform cubic B-spline (periodic
    // when closed, clamped to the end points otherwise), drawn with
    // `samplesPerSpan` points per span; the masks are per control point and
    // apply to the samples of the spans each control point starts.
    void init(const std::vector<MATH::point3<float>>& points, const std::vector<std::uint8_t>& mask,
              const std::vector<std::uint8_t>& highlight, bool closed) override;

    static constexpr std::uint32_t samplesPerSpan = 8;
    // Per drawn sample: the control point whose span it belongs to.
    std::vector<std::uint32_t> sampleControlPoint;

protected:
    std::vector<std::uint8_t> expandMask(const std::vector<std::uint8_t>& mask) const override;
};

} // namespace NUX::MESH::EDITING
