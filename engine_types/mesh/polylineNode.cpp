/*
 * Draws a polyline, or a cubic B-spline sampled into one, as a list of coloured line segments.
 * Both kinds of init end in setDrawn, which stores the points to draw with one mask entry, mark
 * and colour per point; render turns these into vertex data on each call. Callers give masks per
 * point they passed in, and expandMask translates them to drawn points, which for the curve relies
 * on the sample table its init fills. A mask whose size does not fit is dropped, and then the
 * whole line shows.
 */
#include "engine_types/mesh/polylineNode.h"

#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"

#include <algorithm>

namespace NUX::MESH::EDITING {

using point = MATH::point3<float>;

polylineNode::polylineNode()
    : lineColor(CORE::color(255, 255, 0)), highlightColor(CORE::color(255, 0, 0)), pointColor(CORE::color(0, 0, 255))
{
}

polylineNode::~polylineNode() = default;

// Nothing to prepare here, since render builds its vertex data itself.
void polylineNode::update(RENDERING::renderingContext*, SYSTEM::updateContext*) {}

// Takes data per drawn point, already expanded. Mask and marks must match the number of points or
// they are emptied, which means all visible and none highlighted.
void polylineNode::setDrawn(const std::vector<point>& drawn, const std::vector<std::uint8_t>& mask,
                            const std::vector<std::uint8_t>& marks, bool closedLine)
{
    points = drawn;
    closed = closedLine ? 1 : 0;
    vmask = mask.size() == points.size() ? mask : std::vector<std::uint8_t>();
    highlight = marks.size() == points.size() ? marks : std::vector<std::uint8_t>();
    // Colours are fixed at this moment; a later change of lineColor or highlightColor shows only
    // after the next call.
    colors.assign(points.size(), CORE::color(lineColor));
    for (std::size_t i = 0; i < highlight.size(); ++i)
        if (highlight[i]) colors[i] = highlightColor;
    dirty = 1;
}

std::vector<std::uint8_t> polylineNode::expandMask(const std::vector<std::uint8_t>& mask) const { return mask; }

void polylineNode::init(const std::vector<point>& pts, const std::vector<std::uint8_t>& mask,
                        const std::vector<std::uint8_t>& marks, bool closedLine)
{
    setDrawn(pts, mask, marks, closedLine);
}

// Replaces the visibility without touching points or colours. The mask counts the caller's points,
// so it is expanded before its size is compared with the drawn ones.
void polylineNode::updateVmask(const std::vector<std::uint8_t>& mask)
{
    const std::vector<std::uint8_t> m = expandMask(mask);
    vmask = m.size() == points.size() ? m : std::vector<std::uint8_t>();
    dirty = 1;
}

float polylineNode::computeLenght() const
{
    float len = 0;
    for (std::size_t i = 1; i < points.size(); ++i) len += points[i - 1].distance(points[i]);
    // With two points the closing segment would run back over the only one and double the length;
    // render leaves it out by the same rule.
    if (closed && points.size() > 2) len += points.back().distance(points.front());
    return len;
}

void polylineNode::render(RENDERING::renderingContext* context) { render(context, vmask); }

void polylineNode::render(RENDERING::renderingContext* context, const std::vector<std::uint8_t>& maskIn)
{
    if (!isVisible() || context == nullptr) return;
    RENDERING::renderer* r = context->getRenderer();
    if (r == nullptr) return;
    // The node's own vmask is recognised by its address because it is already per drawn point.
    // Expanding it again would read sample entries as control point entries.
    const std::vector<std::uint8_t> mask = &maskIn == &vmask ? vmask : expandMask(maskIn);
    const bool useMask = mask.size() == points.size();
    auto keep = [&](std::size_t i) { return !useMask || mask[i] != 0; };
    std::vector<float> pos, col;
    const std::size_t n = points.size();
    // The test for n < 2 comes first because n - 1 is unsigned and would wrap round for an empty
    // line.
    const std::size_t segments = n < 2 ? 0 : (closed && n > 2 ? n : n - 1);
    for (std::size_t s = 0; s < segments; ++s) {
        const std::size_t a = s, b = (s + 1) % n;
        // A segment needs both ends visible: an open line with the mask 1, 1, 0, 1 draws only its
        // first segment.
        if (!keep(a) || !keep(b)) continue;
        // A line list shares no vertices between segments, so inner points are written twice: a
        // closed line of 4 points gives 8 vertices.
        for (std::size_t v : {a, b}) {
            pos.insert(pos.end(), {points[v].x, points[v].y, points[v].z});
            const CORE::color& c = v < colors.size() ? colors[v] : CORE::color(lineColor);
            col.insert(col.end(), {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
        }
    }
    // Set before the return below, so that a fully hidden line does not keep the count of an
    // earlier draw.
    lineBuffer.vertexCount = std::uint32_t(pos.size() / 3);
    if (pos.empty()) return;
    declaration.components.clear();
    declaration.components[RENDERING::VC_POSITION] = 3;
    declaration.components[RENDERING::VC_COLOR] = 4;
    bool ok = r->cacheVertexDeclaration(&declaration);
    ok = ok && r->cacheVertexBufferElement(&lineBuffer, RENDERING::VC_POSITION, pos.data(), std::uint32_t(pos.size()));
    ok = ok && r->cacheVertexBufferElement(&lineBuffer, RENDERING::VC_COLOR, col.data(), std::uint32_t(col.size()));
    cached = ok ? 1 : 0;
    dirty = 0;
    if (!ok) return;
    RENDERING::RENDERSTATE::renderStateStack* stack = context->pRenderStateStack;
    // Remembers whether the push took place, so that the pop below keeps the stack balanced, also
    // when there is no stack.
    const bool pushed =
        stack && stack->pushState(RENDERING::RENDERSTATE::renderstate::RS_MATERIAL, &material, true);
    r->renderGeometry(RENDERING::PT_LINES, &lineBuffer, 0, lineBuffer.vertexCount);
    if (pushed) stack->popState(RENDERING::RENDERSTATE::renderstate::RS_MATERIAL, true);
}

bSplineCurveNode::~bSplineCurveNode() = default;

// Samples the curve and notes for each sample the control point it belongs to. That table must be
// complete before the mask and marks are expanded through it.
void bSplineCurveNode::init(const std::vector<point>& ctrl, const std::vector<std::uint8_t>& mask,
                            const std::vector<std::uint8_t>& marks, bool closedLine)
{
    sampleControlPoint.clear();
    const std::size_t n = ctrl.size();
    std::vector<point> samples;
    if (n < 3) {
        // Too few control points for a cubic: the control polygon itself.
        samples = ctrl;
        for (std::size_t i = 0; i < n; ++i) sampleControlPoint.push_back(std::uint32_t(i));
    } else {
        // Control polygon, padded so that an open curve starts and ends at its end points.
        std::vector<point> p;
        // A closed curve needs no padding, as its spans wrap round by the modulo below.
        if (closedLine) p = ctrl;
        else {
            // With the copy inserted below, each end point stands three times in a row, which
            // pulls the curve onto it. Four control points give m = 8 and so 5 spans.
            p.push_back(ctrl.front());
            p.push_back(ctrl.front());
            p.insert(p.end(), ctrl.begin(), ctrl.end());
            p.push_back(ctrl.back());
            p.push_back(ctrl.back());
        }
        const std::size_t m = p.size();
        const std::size_t spans = closedLine ? m : m - 3;
        for (std::size_t s = 0; s < spans; ++s) {
            const point &p0 = p[s % m], &p1 = p[(s + 1) % m], &p2 = p[(s + 2) % m], &p3 = p[(s + 3) % m];
            // The end of a span is the start of the next, so it is left out, except on the last
            // span of an open curve, where t = 1 adds the end point.
            const std::uint32_t last = (!closedLine && s + 1 == spans) ? samplesPerSpan + 1 : samplesPerSpan;
            for (std::uint32_t k = 0; k < last; ++k) {
                const float t = float(k) / float(samplesPerSpan), t2 = t * t, t3 = t2 * t;
                // The cubic B-spline weights, which add up to 1 for every t. At t = 0 they are
                // 1/6, 4/6, 1/6 and 0, so a span starts nearest to p1.
                const float b0 = (1 - t) * (1 - t) * (1 - t) / 6, b1 = (3 * t3 - 6 * t2 + 4) / 6,
                            b2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6, b3 = t3 / 6;
                samples.push_back(p0 * b0 + p1 * b1 + p2 * b2 + p3 * b3);
                // The span's nearest control point in the caller's numbering.
                const std::size_t c = closedLine ? (s + 1) % n : std::min(n - 1, s > 0 ? s - 1 : 0);
                sampleControlPoint.push_back(std::uint32_t(c));
            }
        }
    }
    const std::vector<std::uint8_t> m = mask.size() == n ? mask : std::vector<std::uint8_t>();
    const std::vector<std::uint8_t> h = marks.size() == n ? marks : std::vector<std::uint8_t>();
    // Expand per-control-point marks to the samples.
    auto expand = [&](const std::vector<std::uint8_t>& v) {
        std::vector<std::uint8_t> out;
        if (v.empty()) return out;
        for (std::uint32_t c : sampleControlPoint) out.push_back(v[c]);
        return out;
    };
    setDrawn(samples, expand(m), expand(h), closedLine && n >= 3);
}

std::vector<std::uint8_t> bSplineCurveNode::expandMask(const std::vector<std::uint8_t>& mask) const
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t c : sampleControlPoint) {
        // A mask too short for the table gives an empty result, which the callers treat as no
        // mask.
        if (c >= mask.size()) return {};
        out.push_back(mask[c]);
    }
    return out;
}

} // namespace NUX::MESH::EDITING
