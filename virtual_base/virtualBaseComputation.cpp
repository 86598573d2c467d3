/*
 * Lets a user shape the base blocks of two jaws by dragging outline corners, arrows, border points
 * and the height, and keeps blocks, border lines and marks in step. Mouse events enter through
 * virtualBaseComputation, which takes the ray into base coordinates and passes it to a child
 * editor; the editor changes its fields, and handlers registered in the constructor do the
 * rebuilding. An outline drag is first tried on copies for both jaws, then committed and passed to
 * the other jaw, or else taken back. A rebuild runs from parameters to descriptor to plain prism
 * to the join with the border, then seats the border arrows again. One plain state value serves
 * undo, XML and the question whether an edit changed anything.
 */
#include "virtual_base/virtualBaseComputation.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/system/delegateStub.h"
#include "platform/os/osText.h"
#include "virtual_base/baseJoin.h"
#include "virtual_base/closedBaseModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>

namespace NUX::ORTHOENGINE {

using MESH::EDITING::MANIPULATOR::hitPoint;
using controlPoint = polylineDescriptor::polylineControlPoint;

namespace {

// Degrees per radian: dividing an angle in degrees by it gives radians, so 90 becomes about
// 1.5708.
constexpr float kDeg = 57.295776f;
// Shaft radius of every arrow of the base, in millimetres: thick enough to see and grab.
constexpr float arrowRadius = 0.6f;

point3f rayOrigin(const ray3f& r) { return {r.origin[0], r.origin[1], r.origin[2]}; }
point3f rayDirection(const ray3f& r) { return {r.direction[0], r.direction[1], r.direction[2]}; }

// Distance from p to the ray's line and the ray parameter of its foot.
float rayDistance(const ray3f& ray, const point3f& p)
{
    // The direction is normalised so that t is a length. With origin (0,0,0), direction (0,0,2)
    // and p (3,0,5), t is 5 and the distance 3; with the raw direction the foot would land at z
    // 20. t is not limited, so the whole line counts, also behind the origin.
    const point3f o = rayOrigin(ray), d = rayDirection(ray).normalized();
    const float t = (p - o).dot(d);
    return (o + d * t - p).length();
}

// Appends to hits without clearing it, and adds nothing for a hidden or inactive manipulator.
// Callers ask hits.empty() to learn whether this one was struck, so they must start with an empty
// list.
void hitsOfWidgets(manipulator& m, const ray3f& ray, std::vector<hitPoint>& hits)
{
    if (!m.isVisible() || !m.active.cV()) return;
    for (auto* w : m.widgets)
        if (w != nullptr) w->intersectRay(ray, hits);
}

// An arrow is drawn as a mark at its tip by its owner; this keeps its view
// for the ray it gets.
void renderArrow(arrowManipulator& a, RENDERING::renderingContext* context) { a.render(context); }

// Adds a cube with centre c and half edge h; the edge is 2 * h long. Face data such as normals is
// left to the caller, which usually adds many cubes first.
void addCube(MESH::editMesh& m, const point3f& c, float h)
{
    // The corners are wound counter-clockwise seen from outside, so that the normals point
    // outwards. Turning one row round would turn that face inside out.
    static const ulong32 quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    // Read before the vertices are added: the cube's corners are numbered on from those already in
    // the mesh.
    const ulong32 first = m.vn();
    // Bit 4 of k chooses the z side and bit 2 the y side; x is the exclusive or of the two low
    // bits. So k = 0, 1, 2, 3 gives (-,-), (+,-), (+,+), (-,+), a walk round the square, which the
    // index table relies on.
    for (int k = 0; k < 8; ++k)
        m.addVertex(c + point3f((k & 1) ^ ((k >> 1) & 1) ? h : -h, (k & 2) ? h : -h, (k & 4) ? h : -h));
    for (const auto& q : quads) {
        const ulong32 f[4] = {first + q[0], first + q[1], first + q[2], first + q[3]};
        m.addFace(f, 4);
    }
}

// The tips of the shown arrows as small cubes in `g`.
void markArrows(editMeshNode& g, const std::vector<arrowManipulator*>& arrows, float h)
{
    // Adds to what `g` holds already: the caller clears the node before and computes edges and
    // normals afterwards.
    MESH::editMesh& m = *g.getEditMesh();
    using MESH::EDITING::MANIPULATOR::globalManipulatorArrow;
    for (arrowManipulator* a : arrows) {
        if (a == nullptr || !a->isVisible() || a->widgets.empty()) continue;
        // The direction and length come from the arrow's first widget, which must be a
        // globalManipulatorArrow; an arrow that starts with another kind of widget gets no mark.
        const auto* w = dynamic_cast<const globalManipulatorArrow*>(a->widgets.front());
        if (w == nullptr) continue;
        // A row of cubes from the origin to the tip reads as an arrow.
        for (int k = 1; k <= 4; ++k)
            addCube(m, a->position.cV() + w->direction.cV() * (w->length.cV() * float(k) / 4.0f), h * (k == 4 ? 1.6f : 1.0f));
    }
}

// Visibility and activity are switched together because picking asks for both, while drawing asks
// for visibility alone.
void showArrow(arrowManipulator& a, bool shown)
{
    a.setVisible(shown);
    a.active = shown;
}

// The point where the line through x along d meets y = c (the origin when parallel).
point3f lineAtY(const point3f& x, const point3f& d, float c)
{
    // An exact zero is tested since it is the divisor below. For x (0,10), d (1,-2) and c = 4 the
    // factor is 3 and the result (3,4). d need not have unit length, and the factor may be
    // negative.
    if (d.y == 0.0f) return {0, 0, 0};
    return x + d * ((c - x.y) / d.y);
}

// Even-odd test in x and y; z is ignored. Each edge crossed by the half line from p towards larger
// x flips the answer, and an empty polygon gives false.
bool insidePolygon(const std::vector<point3f>& poly, const point3f& p)
{
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const point3f &a = poly[i], &b = poly[j];
        // The two comparisons differ only when the edge really passes p's height, so a.y and b.y
        // are unequal and the division is defined. Using > on both ends counts a corner lying
        // exactly at p's height for one side only.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// Carries over the three angles alone. The remaining values of `fresh` stay as constructed until
// fillDescriptorFromParameters writes the sizes of the group being tried.
void resetValues(baseDescriptor& fresh, const baseDescriptor& angles)
{
    fresh.frontAngle = angles.frontAngle;
    fresh.middleAngle = angles.middleAngle;
    fresh.rearAngle = angles.rearAngle;
}

} // namespace

// ---- parameter groups

baseParameterGroup& baseParameterGroup::operator=(const baseParameterGroup& o)
{
    // Copies value by value into the fields this group already has, so the target's fields stay
    // the same objects. A new parameter must be added here too, or a committed drag would lose it.
    usePresetHeight.V() = o.usePresetHeight.cV();
    middleDepth.V() = o.middleDepth.cV();
    rearDepth.V() = o.rearDepth.cV();
    backY.V() = o.backY.cV();
    width.V() = o.width.cV();
    mirroredValue.V() = o.mirroredValue.cV();
    flag = o.flag;
    return *this;
}

// Gives the opposite jaw the same footprint. The preset height is switched off, so that jaw takes
// half the base height, and the mirrored value changes sign: 3 becomes -3. `flag` is left as it
// was.
void baseParameterGroup::assignMirrored(const baseParameterGroup& source)
{
    usePresetHeight.V() = false;
    width.V() = source.width.cV();
    backY.V() = source.backY.cV();
    rearDepth.V() = source.rearDepth.cV();
    middleDepth.V() = source.middleDepth.cV();
    mirroredValue.V() = -source.mirroredValue.cV();
}

// ---- shape modifier

virtualBaseShapeModifier::virtualBaseShapeModifier() : manipulator(true, true, true)
{
    resetEditPlane();
    color = CORE::color(230, 120, 40, 255);
    // Picked by the modifier's own test, not by its marks' faces.
    pickable = false;
}

void virtualBaseShapeModifier::resetEditPlane()
{
    // Starts again from a flat square of 2048 by 2048 at z = 0. reseat moves these vertices in
    // place, so without the reset the shifts of successive calls would add up.
    editPlane.clear();
    MESH::editMesh& m = *editPlane.getEditMesh();
    for (const point3f& p : {point3f(-1024, -1024, 0), point3f(1024, -1024, 0), point3f(1024, 1024, 0),
                             point3f(-1024, 1024, 0)})
        m.addVertex(p);
    const ulong32 quad[4] = {0, 1, 2, 3};
    m.addFace(quad, 4);
    m.computeEVEF();
}

// Gives null outside the range, which includes the -1 that IsDraggingArrow holds when no arrow is
// in hand; callers test the result instead of the index.
arrowManipulator* virtualBaseShapeModifier::outlineArrow(int i) const
{
    return i >= 0 && std::size_t(i) < outlineArrows.size() && i < 8 ? outlineArrows[std::size_t(i)] : nullptr;
}

// Gives the origin for an index outside the outline, which cannot be told from a real point there.
// Code that computes with the positions therefore asks for at least 7 points first.
point3f virtualBaseShapeModifier::controlPointPosition(int i) const
{
    return i >= 0 && std::size_t(i) < controlPointCount() ? outline.controlPoints[std::size_t(i)].position
                                                           : point3f(0, 0, 0);
}

// An index outside the outline changes no point, but the marks are still drawn anew.
void virtualBaseShapeModifier::updateControlPoint(int i, const point3f& p)
{
    if (i >= 0 && std::size_t(i) < controlPointCount()) outline.controlPoints[std::size_t(i)].position = p;
    rebuildMarks();
}

void virtualBaseShapeModifier::rebuildMarks()
{
    // The marks are rebuilt from nothing on each change. controlPointSize is a half edge: at 2.0
    // the corner cubes are 4 wide, and the arrow cubes get half edge 1.0, or 1.6 at the tip.
    editMeshNode& g = geometry();
    g.clear();
    MESH::editMesh& m = *g.getEditMesh();
    for (const auto& c : outline.controlPoints) addCube(m, c.position, controlPointSize);
    markArrows(g, outlineArrows, 0.5f * controlPointSize);
    m.computeEVEF();
    g.computeVertexFaceNormalizedNormals(true);
}

void virtualBaseShapeModifier::placeArrows()
{
    // The tables below read corners 0 to 6, so a shorter outline, such as a cleared one, leaves
    // the arrows where they are.
    if (controlPointCount() < 7) return;
    auto C = [&](int k) { return controlPointPosition(k); };
    // Middle of the back edge, which joins corners 3 and 4. The last two arrows run along the line
    // from corner 0 through it.
    const point3f M = (C(3) + C(4)) * 0.5f;
    // Arrows 0 to 5 sit on corners 1 to 6, and arrows 6 and 7 on the back corners 3 and 4 again.
    // dragOutlineArrowOn holds the same assignment and must change together with this table.
    const point3f origins[8] = {C(1), C(2), C(3), C(4), C(5), C(6), C(3), C(4)};
    // Each of the first six directions leads away from a neighbouring corner, along the edge that
    // joins them. With C(3) at (30,-20) and C(4) at (-30,-20), arrow 2 points along +x and ends at
    // (40,-20).
    const point3f dirs[8] = {C(1) - C(2), C(2) - C(3), C(3) - C(4), C(4) - C(3),
                             C(5) - C(4), C(6) - C(5), M - C(0),    M - C(0)};
    for (int i = 0; i < 8; ++i)
        if (arrowManipulator* a = outlineArrow(i)) a->init(origins[i], origins[i] + dirs[i].normalized() * 10.0f, arrowRadius);
}

void virtualBaseShapeModifier::restoreControlPoint(int i)
{
    // The snapshot is used only while it has as many points as the outline; after a change of the
    // point count the call does nothing.
    if (i >= 0 && std::size_t(i) < controlPointCount() && controlPointsAtDrag.size() == controlPointCount())
        updateControlPoint(i, controlPointsAtDrag[std::size_t(i)]);
}

void virtualBaseShapeModifier::restoreArrow(int i)
{
    // Also catches -1 for no arrow, and a snapshot taken with another number of arrows.
    if (i < 0 || std::size_t(i) >= outlineArrows.size() || arrowPositionsAtDrag.size() != outlineArrows.size())
        return;
    outlineArrows[std::size_t(i)]->position = arrowPositionsAtDrag[std::size_t(i)];
    // Seats all arrows on the outline as it is now, so the refused one returns to its corner
    // together with the others.
    placeArrows();
}

void virtualBaseShapeModifier::reseat(const baseDescriptor& d, const std::vector<point3f>& points, unsigned index)
{
    // The plane has to be reset before its vertices are moved below, since the move is applied to
    // the vertices themselves.
    resetEditPlane();
    planeZ = d.zOffset;
    MESH::editMesh& m = *editPlane.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v) = baseFrame.transformPoint(m.vPos(v) + point3f(0, 0, planeZ));
    // `points` lie in the outline's own plane at z = 0. Each is lifted by zOffset first and then
    // taken through baseFrame; dragOutlinePointOn undoes these two steps in the opposite order.
    outline.controlPoints.resize(points.size());
    currentPoint.V() = index;
    for (std::size_t k = 0; k < points.size(); ++k)
        outline.controlPoints[k] = controlPoint(baseFrame.transformPoint(points[k] + point3f(0, 0, planeZ)), 0, 0);
    rebuildMarks();
    for (arrowManipulator* a : outlineArrows)
        if (a != nullptr) showArrow(*a, true);
    // Runs after the loop that shows all arrows, so the ones listed as hidden end up hidden.
    for (unsigned h : hiddenArrows)
        if (arrowManipulator* a = outlineArrow(int(h))) showArrow(*a, false);
    placeArrows();
}

void virtualBaseShapeModifier::acceptOutline(const baseDescriptor& d, unsigned index)
{
    // Takes the outline the descriptor gives through getOutlinePoints, whereas revertOutline takes
    // the stored d.points as they stand. The first follows a committed change, the second a
    // refused one.
    std::vector<point3f> pts;
    d.getOutlinePoints(pts);
    reseat(d, pts, index);
}

void virtualBaseShapeModifier::revertOutline(const baseDescriptor& d, unsigned index) { reseat(d, d.points, index); }

void virtualBaseShapeModifier::clear()
{
    outline.controlPoints.clear();
    rebuildMarks();
    for (arrowManipulator* a : outlineArrows)
        if (a != nullptr) showArrow(*a, false);
}

bool virtualBaseShapeModifier::planePoint(const ray3f& ray, point3f& out) const
{
    // Cuts the ray with the horizontal plane z = planeZ. From z = 100 with a direction z of -2 to
    // a plane at 20 the factor is 40. A ray parallel to the plane returns false and leaves `out`
    // untouched.
    const point3f o = rayOrigin(ray), d = rayDirection(ray);
    if (d.z == 0.0f) return false;
    out = o + d * ((planeZ - o.z) / d.z);
    return true;
}

void virtualBaseShapeModifier::snapshotControlPoints()
{
    // Taken at the start of a drag and again before each step, so restoreControlPoint goes back by
    // one step and not to where the drag began.
    controlPointsAtDrag.clear();
    for (const auto& c : outline.controlPoints) controlPointsAtDrag.push_back(c.position);
}

void virtualBaseShapeModifier::intersectRay(const ray3f& ray, std::vector<hitPoint>& hits)
{
    // Corners come before arrows, and the first one within pickRadius ends the search, so at most
    // one corner is reported. It answers whether the editor is struck; onMouseDragEnter then looks
    // for the nearest corner itself.
    if (!isVisible()) return;
    for (std::size_t k = 0; k < controlPointCount(); ++k)
        if (rayDistance(ray, outline.controlPoints[k].position) <= pickRadius) {
            hits.emplace_back(&editPlane, 0, outline.controlPoints[k].position, std::int32_t(k));
            return;
        }
    for (arrowManipulator* a : outlineArrows) {
        if (a == nullptr) continue;
        hitsOfWidgets(*a, ray, hits);
        if (!hits.empty()) return;
    }
}

void virtualBaseShapeModifier::onMouseDragEnter(int x, int y, ray3f& ray)
{
    // The value -1 announces the start: onShapeDragged answers a negative value with its snapshot
    // of the jaw. It has to come before the 0 set further down, which means idle.
    IsDragging = -1;
    snapshotControlPoints();
    taken_ = false;
    // Starting at pickRadius makes one comparison do two jobs: corners farther away are ignored,
    // and among the rest the nearest wins. On equal distances the later corner is taken.
    float best = pickRadius;
    for (std::size_t k = 0; k < controlPointCount(); ++k) {
        const float d = rayDistance(ray, outline.controlPoints[k].position);
        if (d <= best) best = d, taken_ = true, currentPoint = unsigned(k);
    }
    const int current = int(currentPoint.cV());
    if (taken_ && std::find(lockedControlPoints.begin(), lockedControlPoints.end(), current) !=
                      lockedControlPoints.end())
        restoreControlPoint(current);
    IsDragging = 0;
    // Arrows are tried only when no corner was struck, so a corner lying under an arrow is the one
    // that gets dragged.
    arrowMode = !taken_;
    if (!arrowMode) return;
    // Cleared first, so that -1 remains if none of the arrows accepts the drag.
    IsDraggingArrow = -1;
    for (std::size_t i = 0; i < outlineArrows.size(); ++i) {
        arrowManipulator* a = outlineArrows[i];
        if (a == nullptr || !a->isVisible() || !a->active.cV()) continue;
        a->onMouseDragEnter(x, y, ray);
        // The arrow decides for itself whether it was grabbed. The first that does ends the loop,
        // so one arrow at most is in hand.
        if (a->dragging.cV()) {
            IsDraggingArrow = int(i);
            break;
        }
    }
}

void virtualBaseShapeModifier::onMouseDrag(int x, int y, ray3f& ray)
{
    const int current = int(currentPoint.cV());
    if (std::find(lockedControlPoints.begin(), lockedControlPoints.end(), current) != lockedControlPoints.end())
        return;
    // Has to precede the move: if the new outline is refused, the handler puts the corner back
    // from this snapshot.
    snapshotControlPoints();
    if (taken_) {
        point3f p;
        if (!planePoint(ray, p)) return;
        // The corner is moved before the counter is raised, because the handler of IsDragging
        // reads the moved corner. The counter goes 0, 1, 2 and so on, so each step is a change of
        // value.
        updateControlPoint(current, p);
        IsDragging = IsDragging.cV() + 1;
        return;
    }
    const int a = IsDraggingArrow.cV();
    if (arrowMode && a >= 0 && std::size_t(a) < outlineArrows.size()) {
        arrowPositionsAtDrag.clear();
        // Recorded before the arrow moves, for restoreArrow. The list needs one entry per arrow,
        // or restoreArrow refuses it.
        for (arrowManipulator* arrow : outlineArrows) arrowPositionsAtDrag.push_back(arrow->position.cV());
        outlineArrows[std::size_t(a)]->onMouseDrag(x, y, ray);
        // The index stays the same from step to step, so the handlers have to be called by hand.
        IsDraggingArrow.touch();
    }
}

void virtualBaseShapeModifier::onMouseDragLeave(int x, int y, ray3f& ray)
{
    // The arrow gets its own end of the drag while IsDraggingArrow still names it; after that the
    // index and both modes are cleared. The final 0 in IsDragging makes onShapeDragged return
    // without doing anything.
    if (arrowMode && IsDraggingArrow.cV() >= 0) {
        if (arrowManipulator* a = outlineArrow(IsDraggingArrow.cV())) a->onMouseDragLeave(x, y, ray);
        IsDraggingArrow = -1;
    }
    arrowMode = false;
    taken_ = false;
    IsDragging = 0;
}

void virtualBaseShapeModifier::onMouseMove(int x, int y, ray3f& ray)
{
    for (arrowManipulator* a : outlineArrows)
        if (a != nullptr) a->onMouseMove(x, y, ray);
}

void virtualBaseShapeModifier::render(RENDERING::renderingContext* context)
{
    if (!isVisible()) return;
    manipulator::render(context);
    for (arrowManipulator* a : outlineArrows)
        if (a != nullptr && a->isVisible()) renderArrow(*a, context);
}

// ---- border modifier

virtualBaseBorderModifier::virtualBaseBorderModifier() : manipulator(true, true, true)
{
    color = CORE::color(60, 170, 230, 255);
    pickable = false;
}

arrowManipulator* virtualBaseBorderModifier::borderArrow(int i) const
{
    return i >= 0 && std::size_t(i) < borderArrows.size() ? borderArrows[std::size_t(i)] : nullptr;
}

bool virtualBaseBorderModifier::placeBorderArrows(const std::vector<point3f>& points)
{
    // All arrows are hidden first and then as many shown as there are points. With 5 points and 7
    // arrows the last two stay hidden.
    for (arrowManipulator* a : borderArrows) {
        showArrow(*a, false);
        a->dragging = false;
    }
    anchors_.assign(borderArrows.size(), point3f(0, 0, 0));
    for (std::size_t i = 0; i < points.size() && i < borderArrows.size(); ++i) {
        borderArrows[i]->init(points[i], points[i] + arrowDirection * 10.0f, arrowRadius);
        // The anchor is the place from which arrowOffset measures, so it is set together with the
        // arrow and in the same coordinates.
        anchors_[i] = points[i];
        showArrow(*borderArrows[i], true);
    }
    geometry().clear();
    markArrows(geometry(), borderArrows, 0.5f);
    geometry().getEditMesh()->computeEVEF();
    geometry().computeVertexFaceNormalizedNormals(true);
    // False means that no arrow was placed, for want of points or of arrows.
    return !points.empty() && !borderArrows.empty();
}

point3f virtualBaseBorderModifier::arrowOffset(int i) const
{
    // Movement since the last accepted step, not since the drag began. With the anchor at z = 5
    // and the arrow at 6.5 the offset is 1.5; once acceptArrowStep has moved the anchor, an arrow
    // at 7 gives 0.5. An unknown index gives zero, which the caller takes as no movement.
    const arrowManipulator* a = borderArrow(i);
    return a != nullptr && std::size_t(i) < anchors_.size() ? a->position.cV() - anchors_[std::size_t(i)]
                                                            : point3f(0, 0, 0);
}

void virtualBaseBorderModifier::acceptArrowStep(int i)
{
    if (arrowManipulator* a = borderArrow(i); a != nullptr && std::size_t(i) < anchors_.size())
        anchors_[std::size_t(i)] = a->position.cV();
}

void virtualBaseBorderModifier::restoreArrowStep(int i)
{
    if (arrowManipulator* a = borderArrow(i); a != nullptr && std::size_t(i) < anchors_.size())
        a->position = anchors_[std::size_t(i)];
}

void virtualBaseBorderModifier::intersectRay(const ray3f& ray, std::vector<hitPoint>& hits)
{
    if (!active.cV() || !ShowArrows.cV()) return;
    for (arrowManipulator* a : borderArrows) {
        hitsOfWidgets(*a, ray, hits);
        if (!hits.empty()) return;
    }
}

void virtualBaseBorderModifier::onMouseDragEnter(int x, int y, ray3f& ray)
{
    // Three things are tried in turn: an arrow, a border point, and last a trim on the wall. Each
    // one that succeeds ends the search.
    if (locked || !active.cV()) return;
    arrowMode = false;
    IsDraggingArrow = -1;
    if (ShowArrows.cV())
        for (std::size_t i = 0; i < borderArrows.size(); ++i) {
            arrowManipulator* a = borderArrows[i];
            if (!a->isVisible() || !a->active.cV()) continue;
            a->onMouseDragEnter(x, y, ray);
            if (a->dragging.cV()) {
                arrowMode = true;
                // arrowOffset gives zero for an index beyond the anchors, so there must be one
                // anchor per arrow before the drag is announced.
                anchors_.resize(borderArrows.size());
                IsDraggingArrow = int(i);
                return;
            }
        }
    trimming = false;
    if (startPicking(ray)) {
        IsDragging = 1;
        return;
    }
    // A value left from an earlier drag would make onMouseDrag move a point instead of trimming.
    if (IsDragging.cV() != 0) IsDragging = 0;
    std::uint32_t w = 0;
    // The dot product compares the height of the hit with the arrow direction. For the upper jaw,
    // with direction (0,0,-1), a hit at z = 4 gives -4 and starts a trim, while one at z = 0.5
    // gives -0.5 and does not.
    const bool hit = hitWall(ray, trimStart, w);
    std::cout << "virtualBaseBorderModifier::onMouseDragEnter wall hit " << (hit ? 1 : 0) << std::endl;
    // A trim starts only on the wall away from the arch.
    trimming = hit && trimStart.dot(arrowDirection) < -1.0f;
    std::cout << "virtualBaseBorderModifier::onMouseDragEnter trim " << (trimming ? 1 : 0) << std::endl;
    if (trimming) {
        // In IsTrimming 0 stands for a trim under way and -1 for its end; onBorderChanged stores
        // the border at -1.
        IsTrimming = 0;
        insertTrimPoint(w, trimStart);
    }
}

void virtualBaseBorderModifier::onMouseDrag(int x, int y, ray3f& ray)
{
    if (locked || !active.cV()) return;
    if (arrowMode && IsDraggingArrow.cV() >= 0) {
        if (arrowManipulator* a = borderArrow(IsDraggingArrow.cV())) {
            a->onMouseDrag(x, y, ray);
            // The arrow has moved but its index has not changed, so the handler that lifts the
            // border must be called by hand.
            IsDraggingArrow.touch();
        } else {
            std::cout << "virtualBaseBorderModifier warning invalid IsDraggingArrow.value() " << IsDraggingArrow.cV()
                      << std::endl;
        }
        return;
    }
    if (arrowMode || edited == nullptr) return;
    if (IsDragging.cV() > 0) {
        const int c = selectedPoint;
        point3f hit;
        std::uint32_t f = 0;
        // When the ray leaves the wall the step is dropped, and the point keeps its last place on
        // it.
        if (c < 0 || std::size_t(c) >= edited->controlPoints.size() || !hitWall(ray, hit, f)) return;
        controlPoint& cp = edited->controlPoints[std::size_t(c)];
        // Flag 2 is set by storeBorderPolyline for rim points that came with a nonzero flag. Such
        // a point keeps its x, y and face and changes in height alone, which holds it on its
        // vertical edge.
        const bool verticalOnly = std::size_t(c) < pointFlags.size() && pointFlags[std::size_t(c)].isSet(2);
        if (verticalOnly) {
            // Up and down only: the vertical here is z.
            cp.position.z = hit.z;
        } else {
            cp.position = hit;
            cp.faceIndex = f;
        }
        // onMouseDragEnter left 1 here, so the first move makes it 2, and a value above 1 makes
        // onBorderChanged store the border. That refills the control points: cp must not be used
        // after this line.
        IsDragging = IsDragging.cV() + 1;
    } else if (trimming) {
        trimStep(ray);
    }
    for (auto& cp : edited->controlPoints) cp.tag = 0;
}

void virtualBaseBorderModifier::onMouseDragLeave(int x, int y, ray3f& ray)
{
    if (locked || !active.cV()) return;
    if (arrowMode && IsDraggingArrow.cV() > -1) {
        if (arrowManipulator* a = borderArrow(IsDraggingArrow.cV())) {
            a->onMouseDragLeave(x, y, ray);
            a->dragging = false;
        }
        IsDraggingArrow = -1;
        arrowMode = false;
        // Returns here so that an arrow drag does not reach the code below, which would announce
        // the end of a trim.
        return;
    }
    // Only the editor that took the drag ends it: the border is seated again.
    if (IsDragging.cV() > 0 || trimming) {
        trimming = false;
        // Whether the value changes or is -1 already, the handlers run once and find -1, at which
        // onBorderChanged stores the border on the new rim.
        if (IsTrimming.cV() != -1) IsTrimming = -1;
        else IsTrimming.touch();
    }
}

void virtualBaseBorderModifier::onMouseMove(int x, int y, ray3f& ray)
{
    for (arrowManipulator* a : borderArrows) a->onMouseMove(x, y, ray);
}

void virtualBaseBorderModifier::render(RENDERING::renderingContext* context)
{
    if (!isVisible()) return;
    manipulator::render(context);
    if (ShowArrows.cV())
        for (arrowManipulator* a : borderArrows)
            if (a->isVisible()) renderArrow(*a, context);
}

// ---- border line helpers

void storeBorderPolyline(const std::vector<point3f>& rimPoints, const std::vector<int>& rimFlags,
                         const std::vector<std::uint32_t>& rimFaces, polylineDescriptor& polyline,
                         const editMeshNode* node, virtualBaseBorderModifier* modifier, int selected)
{
    // Points closer than this are merged. Without a modifier it is 0, and since the test below is
    // a strict less-than, even coinciding points are then kept.
    const float K = modifier != nullptr ? modifier->mergeDistance.cV() : 0.0f;
    // `input` remembers each point's place in the caller's list, so the selected point can be
    // found again after neighbours have gone.
    struct entry {
        point3f pos;
        int flag;
        std::uint32_t face;
        int input;
    };
    std::vector<entry> in;
    // Flag and face lists may be shorter than the point list; the points beyond them count as
    // unflagged and get the invalid face.
    for (std::size_t i = 0; i < rimPoints.size(); ++i)
        in.push_back({rimPoints[i], i < rimFlags.size() ? rimFlags[i] : 0,
                      i < rimFaces.size() ? rimFaces[i] : controlPoint::invalidFace, int(i)});
    const std::size_t inputCount = in.size();
    bool merged = true;
    // Repeats until a pass merges nothing, since removing a point makes new neighbours. A pass
    // that merges drops at least one entry, so the loop ends.
    while (merged && !in.empty()) {
        merged = false;
        std::vector<entry> out;
        const std::size_t w = in.size();
        for (std::size_t A = 0; A < w;) {
            out.push_back(in[A]);
            // The border is a closed ring: the neighbour of the last point is the first.
            const std::size_t B = (A + 1) % w;
            const float d2 = (in[A].pos - in[B].pos).lengthSquared();
            const float d = d2 > 0 ? std::sqrt(d2) : 0.0f;
            // Both limits must hold, so the merge distance has no effect beyond 0.2. With K = 0.5
            // two points 0.1 apart are merged, and two points 0.3 apart stay.
            if (d2 < K * K && d <= 0.2f) {
                merged = true;
                // Here A is dropped: because it is the last point and the ring's first one stays,
                // or because its neighbour is flagged and must survive. In the other case A stays
                // and skipping two entries drops B. The selection passes to the survivor.
                if (A == w - 1 || in[B].flag != 0) {
                    out.pop_back();
                    if (in[A].input == selected) selected = A == w - 1 ? (out.empty() ? selected : out.front().input)
                                                                       : in[B].input;
                    ++A;
                } else {
                    if (in[B].input == selected) selected = in[A].input;
                    A += 2;
                }
            } else {
                ++A;
            }
        }
        in.swap(out);
    }
    // Turns the selected input index into a position in the result. If input 1 was merged into 0
    // and input 2 is selected, the result is position 1.
    int selectedOut = selected;
    if (!in.empty() && in.size() <= inputCount)
        for (std::size_t i = 0; i < in.size(); ++i)
            if (in[i].input == selected) selectedOut = int(i);
    polyline.controlPoints.clear();
    // pointFlags is refilled in the same loop as the control points, so that entry i of one
    // belongs to entry i of the other.
    if (modifier != nullptr) modifier->pointFlags.clear();
    for (const entry& e : in) {
        polyline.controlPoints.emplace_back(e.pos, e.face, 0u);
        if (modifier != nullptr) {
            SYSTEM::flags<int> f;
            if (e.flag != 0) f.addFlag(2);
            modifier->pointFlags.push_back(f);
        }
    }
    (void)node;
    if (modifier != nullptr) {
        modifier->selectedPoint = selectedOut;
        modifier->controlPointSize = 1.0f;
        modifier->set(&polyline);
    }
}

void transferBorderPoints(const editMeshNode& source, const editMeshNode& target, const polylineDescriptor& polyline,
                          std::vector<point3f>& out)
{
    std::vector<point3f> points;
    std::vector<std::uint32_t> faces;
    virtualBaseComputation::polylineToVectors(polyline, points, faces);
    mapPointsBetweenMeshes(source, target, points, faces, out);
}

// ---- the computation

ulong32 virtualBaseComputation::virtualBaseComputationCurrentState::getNumBytes() const
{
    // Estimates the memory from the sizes in use, not the reserved capacity. Two outlines of 7
    // points and two borders of 20 count as 54 points plus 40 face indexes of 4 bytes, on top of
    // the object itself.
    return ulong32(sizeof(*this) + (upOutline.size() + downOutline.size() + upBorder.size() + downBorder.size()) *
                                       sizeof(point3f) +
                   (upBorderFaces.size() + downBorderFaces.size()) * sizeof(std::uint32_t));
}

virtualBaseComputation::virtualBaseComputation(const editMeshNode* upperArch, const editMeshNode* lowerArch,
                                               const MATH::matrix4<float>& caseFrame)
    : manipulator(true, true, true), arches_{upperArch, lowerArch}, caseFrame_(caseFrame)
{
    turned_ = !(caseFrame_ == MATH::matrix4<float>(true));
    if (turned_) {
        // The case frame is a rotation: its transpose takes the arches back.
        const MATH::matrix4<float> toBase = caseFrame_.transposed();
        for (unsigned j = 0; j < 2; ++j) {
            if (arches_[j] == nullptr) continue;
            // The arches are turned as copies, and arches_ is then pointed at them; the caller's
            // meshes stay as they are. Without a turn arches_ keeps the caller's pointers, so
            // those meshes must live as long as this object.
            baseArches_[j] = *arches_[j];
            MESH::editMesh& m = *baseArches_[j].getEditMesh();
            // transformVector applies no translation, which suits a pure rotation. The normals are
            // computed again afterwards because the vertices were moved one by one.
            for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v) = toBase.transformVector(m.vPos(v));
            baseArches_[j].computeVertexFaceNormalizedNormals(true);
            arches_[j] = &baseArches_[j];
        }
    }
    // Drawn in the case's frame; rays come from it.
    placement().worldMatrix = caseFrame_;
    color = CORE::color(120, 200, 90, 255);
    pickable = false;
    // These arrays hold pointers to members of this same object. Copying or moving it would leave
    // them pointing at the old one.
    baseDescriptors = {&upDescriptor_, &downDescriptor_};
    for (unsigned j = 0; j < 2; ++j) {
        borderPolylines[j] = &borders_[j];
        // The base mesh and the rim mesh of a jaw are one and the same node, the prism joined to
        // the border. worldBaseMeshes holds the plain prism, on which border points are picked.
        baseMeshes[j] = &joined_[j];
        rimMeshes[j] = &joined_[j];
        shape_[j] = std::make_unique<virtualBaseShapeModifier>();
        border_[j] = std::make_unique<virtualBaseBorderModifier>();
        shapeModifiers[j] = shape_[j].get();
        borderModifiers[j] = border_[j].get();
        // From each jaw's base plane towards the other jaw. The trim test in the border editor
        // relies on this sign.
        border_[j]->arrowDirection = j == up ? point3f(0, 0, -1) : point3f(0, 0, 1);
        border_[j]->set(&borders_[j]);
        border_[j]->pickMesh = &worldBaseMeshes[j];
        for (int i = 0; i < 8; ++i) {
            // arrows_ owns every arrow and the editors hold plain pointers. The arrows are
            // separate allocations, so the pointers stay valid while the vector grows.
            arrows_.push_back(std::make_unique<arrowManipulator>());
            shape_[j]->outlineArrows.push_back(arrows_.back().get());
        }
        // The two back arrows along the axis duplicate the back corners'.
        shape_[j]->hiddenArrows = {6, 7};
        // One arrow for each vertex that rebuildJaw takes as an anchor: 7 to 13 are seven for the
        // upper jaw, 20 to 25 are six for the lower.
        const int borderArrowCount = j == up ? 7 : 6;
        for (int i = 0; i < borderArrowCount; ++i) {
            arrows_.push_back(std::make_unique<arrowManipulator>());
            border_[j]->borderArrows.push_back(arrows_.back().get());
        }
    }
    // The apex of the lower, rounded outline is not a corner a user moves.
    shape_[down]->lockedControlPoints = {0};
    for (unsigned j = 0; j < 2; ++j) {
        arrows_.push_back(std::make_unique<arrowManipulator>());
        heightArrows[j] = arrows_.back().get();
    }
    // The order matters: onMouseDragEnter picks the entries 0 to 3 by ray and asks 4 and 5 as
    // border editors. It is also the order of precedence when several lie under the pointer.
    children = {shape_[up].get(), shape_[down].get(), heightArrows[up], heightArrows[down], border_[up].get(),
                border_[down].get()};

    // Done before any handler is registered, so the many values set while fitting start no rebuild
    // of their own.
    fitToArches();

    listen(shape_[up]->IsDragging, SYSTEM::stubOf<&virtualBaseComputation::onUpShapeDragged>);
    listen(shape_[up]->IsDraggingArrow, SYSTEM::stubOf<&virtualBaseComputation::onUpShapeArrowDragged>);
    listen(shape_[down]->IsDragging, SYSTEM::stubOf<&virtualBaseComputation::onDownShapeDragged>);
    listen(shape_[down]->IsDraggingArrow, SYSTEM::stubOf<&virtualBaseComputation::onDownShapeArrowDragged>);
    listen(border_[up]->IsDragging, SYSTEM::stubOf<&virtualBaseComputation::onUpBorderChanged>);
    listen(border_[up]->IsTrimming, SYSTEM::stubOf<&virtualBaseComputation::onUpBorderChanged>);
    listen(border_[up]->PreviousPointCount, SYSTEM::stubOf<&virtualBaseComputation::onUpBorderChanged>);
    listen(border_[down]->IsDragging, SYSTEM::stubOf<&virtualBaseComputation::onDownBorderChanged>);
    listen(border_[down]->IsTrimming, SYSTEM::stubOf<&virtualBaseComputation::onDownBorderChanged>);
    listen(border_[down]->PreviousPointCount, SYSTEM::stubOf<&virtualBaseComputation::onDownBorderChanged>);
    listen(border_[up]->IsDraggingArrow, SYSTEM::stubOf<&virtualBaseComputation::onUpBorderArrowDragged>);
    listen(border_[down]->IsDraggingArrow, SYSTEM::stubOf<&virtualBaseComputation::onDownBorderArrowDragged>);
    auto hook = [&](auto& field, auto member) {
        hooks_.emplace_back(new SYSTEM::delegate(this, member));
        field.registerEventOnChangeValue(hooks_.back());
    };
    hook(heightArrows[up]->position, SYSTEM::stubOf<&virtualBaseComputation::onUpperHeightArrowMoved>);
    hook(heightArrows[down]->position, SYSTEM::stubOf<&virtualBaseComputation::onLowerHeightArrowMoved>);
    hook(baseHeight, SYSTEM::stubOf<&virtualBaseComputation::onBaseHeightChanged>);
    // The fitted state is the first record, to which undo can return.
    pushUndo();
}

virtualBaseComputation::~virtualBaseComputation()
{
    // Handlers go first, so no editor torn down below notifies this object.
    hooks_.clear();
}

void virtualBaseComputation::listen(SYSTEM::fieldBase<int>& field, SYSTEM::stubFunction handler)
{
    hooks_.emplace_back(new SYSTEM::delegate(this, handler));
    field.registerEventOnChangeValue(hooks_.back());
}

baseMeshSettings virtualBaseComputation::meshSettings() const
{
    baseMeshSettings s;
    s.arcCount = arcCount;
    s.baseHeight = baseHeight.cV();
    // The row-vector frame stored row by row is the column-major placement.
    for (int k = 0; k < 16; ++k) s.baseFrame[std::size_t(k)] = baseFrame(k / 4, k % 4);
    return s;
}

bool virtualBaseComputation::buildJawMesh(unsigned jaw, baseDescriptor& d, editMeshNode* node) const
{
    // `node` may be null, as in the trials, which want the descriptor worked out and no mesh kept.
    return jaw == up ? buildUpBaseMesh(d, node, meshSettings()) : buildDownBaseMesh(d, node, meshSettings());
}

void virtualBaseComputation::fillDescriptorFromParameters(unsigned jaw, const baseParameterGroup& g,
                                                          baseDescriptor& d) const
{
    // A preset height is taken as it is, while the base height is the distance between both planes
    // and is halved. A base height of 40 puts the upper plane at +20 and the lower at -20.
    const float h = g.usePresetHeight.cV() ? d.presetHeight : baseHeight.cV() * 0.5f;
    d.width = g.width.cV();
    d.backY = g.backY.cV();
    d.rearDepth = g.rearDepth.cV();
    d.middleDepth = g.middleDepth.cV();
    d.spare = 0;
    d.zOffset = jaw == up ? h : -h;
}

void virtualBaseComputation::fillDescriptorFromParameters(unsigned jaw, baseDescriptor& d) const
{
    fillDescriptorFromParameters(jaw, parameters(jaw), d);
}

bool virtualBaseComputation::rebuildBaseFromParameters(unsigned jaw, baseDescriptor& d, editMeshNode& node) const
{
    fillDescriptorFromParameters(jaw, d);
    return buildJawMesh(jaw, d, &node);
}

// Fills `d` from the trial group and tests its outline. The points of both arches are used, so an
// outline that holds its own arch but cuts the other is refused. Parameters and meshes of this
// object stay unchanged.
bool virtualBaseComputation::tryUpBase(const baseParameterGroup& g, baseDescriptor& d) const
{
    fillDescriptorFromParameters(up, g, d);
    buildJawMesh(up, d, nullptr);
    std::vector<point3f> points = jawModelPoints[up];
    points.insert(points.end(), jawModelPoints[down].begin(), jawModelPoints[down].end());
    return isOutlineValid(up, d, points);
}

bool virtualBaseComputation::tryDownBase(const baseParameterGroup& g, baseDescriptor& d) const
{
    fillDescriptorFromParameters(down, g, d);
    buildJawMesh(down, d, nullptr);
    std::vector<point3f> points = jawModelPoints[up];
    points.insert(points.end(), jawModelPoints[down].begin(), jawModelPoints[down].end());
    return isOutlineValid(down, d, points);
}

bool virtualBaseComputation::isOutlineValid(unsigned jaw, baseDescriptor& d, const std::vector<point3f>& points) const
{
    std::vector<point3f> P;
    d.computeOutline(P);
    if (P.size() < 7) return false;
    // Written before the limits are tested, so `d` carries the computed outline even when the
    // answer is false. Callers that must keep their descriptor pass a copy.
    d.points = P;
    // Depths are measured along y between corners 1, 2 and 3, and the width along x between the
    // back corners 3 and 4.
    const float middle = std::fabs(P[1].y - P[2].y), rear = std::fabs(P[2].y - P[3].y),
                width = std::fabs(P[3].x - P[4].x);
    // Corner 1 must lie at larger x than corner 6 and at least 10 away, or the front would
    // collapse or cross itself. The rear must stay under 0.7 of the middle depth: with a middle of
    // 30 it must be less than 21. backY may lie from 50 below to 15 above the fitted reference.
    const bool ok = (P[1] - P[6]).length() >= 10.0f && P[1].x > P[6].x && minMiddleDepth <= middle &&
                    middle <= maxMiddleDepth && minRearDepth <= rear && rear <= maxRearDepth && minWidth <= width &&
                    width <= maxWidth && rear < 0.7f * middle && referenceBackY - 50.0f <= d.backY &&
                    d.backY <= referenceBackY + 15.0f;
    // The cheap limits decide first; the points are tested only for an outline that meets them.
    if (!ok || !checkModelPointsInside || points.empty()) return ok;
    std::vector<point3f> inset;
    // The outline is drawn in by 2 before the test, so model points must keep that distance from
    // the edge and not merely lie within it.
    if (jaw == up) offsetUpOutline(d, -2.0f, inset);
    else offsetDownOutline(d, -2.0f, inset);
    // Counts the points passed so far, for the message alone.
    std::size_t inside = 0;
    for (const point3f& p : points) {
        if (!insidePolygon(inset, p)) {
            if (verbose) std::cout << " false0 " << inside << std::endl;
            return false;
        }
        ++inside;
    }
    return true;
}

void virtualBaseComputation::clampBaseHeight(float& h) const
{
    // Starts at the lowest float. If neither border has a point, doubling it gives minus infinity,
    // which loses against the other two limits below.
    float m = -3.4028235e38f;
    for (const polylineDescriptor* p : borderPolylines)
        if (p != nullptr)
            for (const auto& c : p->controlPoints) m = std::max(m, std::fabs(c.position.z));
    // The planes must clear the highest border point on either side. With a point at a height of
    // 12 the least base height is 29, which puts the planes at 14.5, so 2.5 beyond it.
    const float low = std::max({heightFloor, minHeight, 2.0f * m + 5.0f});
    if (h <= low) h = low;
    // Applied last, so maxHeight wins should the lower limit ever exceed it.
    if (h >= maxHeight) h = maxHeight;
}

void virtualBaseComputation::syncShapeModifier(virtualBaseShapeModifier& m, const baseDescriptor& d) const
{
    m.baseFrame = baseFrame;
    m.controlPointSize = 2.0f;
    // An outline has the indexes 0 to 6, so 8 selects no corner.
    m.acceptOutline(d, 8);
}

void virtualBaseComputation::syncShapeModifierIfAny(virtualBaseShapeModifier* m, const baseDescriptor* d) const
{
    if (m != nullptr && d != nullptr) syncShapeModifier(*m, *d);
}

void virtualBaseComputation::polylineToVectors(const polylineDescriptor& p, std::vector<point3f>& points,
                                               std::vector<std::uint32_t>& faces)
{
    points.clear();
    faces.clear();
    for (const auto& c : p.controlPoints) {
        points.push_back(c.position);
        faces.push_back(c.faceIndex);
    }
}

// ---- outline drags

bool virtualBaseComputation::dragOutlinePointOn(unsigned jaw, baseParameterGroup& group, baseDescriptor& d,
                                                bool dryRun)
{
    // Turns one moved corner back into parameters while the edge angles stay fixed. The result is
    // built up in L and tried on a separate descriptor; `group` takes it over only when the
    // outline is valid. In a dry run the caller passes copies, and no mesh is rebuilt.
    virtualBaseShapeModifier& S = *shapeModifiers[jaw];
    if (S.controlPointCount() < 7) return false;
    // The marks lie in the placed base. The inverse frame and the removal of zOffset bring them
    // back into the outline's plane, where x gives half widths and y gives depths.
    MATH::matrix4<float> toOutline = baseFrame;
    toOutline.invert();
    point3f P[7];
    for (int i = 0; i < 7; ++i) P[i] = toOutline.transformPoint(S.controlPointPosition(i)) - point3f(0, 0, d.zOffset);
    const int k = int(S.currentPoint.cV());
    const float h = d.middleAngle / kDeg, r = d.rearAngle / kDeg;
    baseParameterGroup L = group;
    switch (k) {
    case 0: {
        // Moving the apex grows or shrinks the whole outline: each corner is shifted by the apex's
        // change in y, and the sizes are then read from the shifted corners 1 to 3.
        std::vector<point3f> S0 = d.points;
        if (S0.size() != 7) d.computeOutline(S0);
        const float delta = P[0].y - S0[0].y;
        std::vector<point3f> moved(7);
        for (int i = 0; i < 7; ++i) {
            // a and b point to the previous and the next corner; adding 6 modulo 7 steps back by
            // one, so corner 0 finds corner 6. Their negated sum points outwards at a convex
            // corner, and a delta of 2 moves the corner 2 along it.
            const point3f a = (S0[std::size_t((i + 6) % 7)] - S0[std::size_t(i)]).normalized();
            const point3f b = (S0[std::size_t((i + 1) % 7)] - S0[std::size_t(i)]).normalized();
            moved[std::size_t(i)] = S0[std::size_t(i)] + (-(a + b)).normalized() * delta;
        }
        L.middleDepth.V() = std::fabs(moved[2].y - moved[1].y);
        L.rearDepth.V() = std::fabs(moved[3].y - moved[2].y);
        L.backY.V() = moved[3].y;
        L.width.V() = 2 * std::fabs(moved[3].x);
        break;
    }
    case 1: {
        // The back corners follow the two edges. With both angles at 45 degrees, P[1] at (10,20)
        // and the next corners at y = 10 and 0, the first line ends at (20,10) and the second at
        // (30,0), which makes a width of 60.
        L.middleDepth.V() = std::fabs(P[2].y - P[1].y);
        const point3f X1 = lineAtY(P[1], {std::cos(h), -std::sin(h), 0}, P[2].y);
        const point3f X2 = lineAtY(X1, {std::cos(r), -std::sin(r), 0}, P[3].y);
        L.width.V() = 2 * std::fabs(X2.x);
        break;
    }
    case 2: {
        // This corner ends both the rear and the middle part, so both depths change; the width
        // follows from running the rear edge on to the back line. The back line itself stays.
        L.rearDepth.V() = std::fabs(P[3].y - P[2].y);
        L.middleDepth.V() = std::fabs(P[2].y - P[1].y);
        L.width.V() = 2 * std::fabs(lineAtY(P[2], {std::cos(r), -std::sin(r), 0}, P[3].y).x);
        break;
    }
    // A back corner sets width and back line while both depths stay, so the whole outline moves
    // along y. The outline is symmetric about x = 0, so an x of 31 means a width of 62.
    case 3:
        L.width.V() = 2 * std::fabs(P[3].x);
        L.backY.V() = P[3].y;
        break;
    case 4:
        L.width.V() = 2 * std::fabs(P[4].x);
        L.backY.V() = P[4].y;
        break;
    case 5: {
        L.rearDepth.V() = std::fabs(P[4].y - P[5].y);
        L.middleDepth.V() = std::fabs(P[5].y - P[6].y);
        // Mirror image of corner 2: the sine changes sign because this edge leans the other way.
        // From (-20,10) at 45 degrees to y = 0 it ends at x = -30, again a width of 60.
        L.width.V() = 2 * std::fabs(lineAtY(P[5], {std::cos(r), std::sin(r), 0}, P[4].y).x);
        break;
    }
    case 6: {
        L.middleDepth.V() = std::fabs(P[5].y - P[6].y);
        const point3f X1 = lineAtY(P[6], {std::cos(h), std::sin(h), 0}, P[5].y);
        L.width.V() = 2 * std::fabs(lineAtY(X1, {std::cos(r), std::sin(r), 0}, P[4].y).x);
        break;
    }
    // Also reached with 8, the value for no selected corner.
    default:
        return false;
    }
    // The concrete type has to match the jaw, since the upper and lower outlines are computed
    // differently; the assignment copies the values of `d` into it. A refused trial leaves `d` as
    // it was.
    std::unique_ptr<baseDescriptor> trial =
        jaw == up ? std::unique_ptr<baseDescriptor>(new upBaseDescriptor()) : std::make_unique<downBaseDescriptor>();
    *trial = d;
    const bool valid = jaw == up ? tryUpBase(L, *trial) : tryDownBase(L, *trial);
    if (valid) {
        // Must come before rebuildJaw, which reads the jaw's own parameters. In a real run `group`
        // is that very object, as dragOutlinePoint passes it.
        group = L;
        if (!dryRun) {
            S.currentPoint.V() = unsigned(k);
            rebuildJaw(jaw, true);
            // After the rebuild, which fills `d` with the new values that the marks are drawn
            // from.
            S.acceptOutline(d, unsigned(k));
        }
        return true;
    }
    if (!dryRun) S.revertOutline(d, unsigned(k));
    return false;
}

bool virtualBaseComputation::dragOutlinePoint(unsigned jaw, bool dryRun)
{
    // The dry run gets copies of the parameters and the descriptor, so a later refusal by the
    // other jaw has nothing to undo in them.
    if (dryRun) {
        baseParameterGroup g = parameters(jaw);
        baseDescriptor d = *baseDescriptors[jaw];
        return dragOutlinePointOn(jaw, g, d, true);
    }
    return dragOutlinePointOn(jaw, parameters(jaw), *baseDescriptors[jaw], false);
}

bool virtualBaseComputation::dragOutlineArrowOn(unsigned jaw, baseParameterGroup& group, baseDescriptor& d,
                                                bool dryRun)
{
    virtualBaseShapeModifier& S = *shapeModifiers[jaw];
    const int a = S.IsDraggingArrow.cV();
    const unsigned entry = S.currentPoint.cV();
    // Arrows 0 to 5 drive corners 1 to 6, and arrows 6 and 7 the back corners 3 and 4, as in
    // placeArrows. So arrow 2 acts as a drag of corner 3.
    const int point = a >= 0 && a <= 5 ? a + 1 : a == 6 ? 3 : a == 7 ? 4 : -1;
    arrowManipulator* arrow = S.outlineArrow(a);
    if (point < 0 || arrow == nullptr) {
        if (dryRun) S.currentPoint.V() = entry;
        return false;
    }
    S.currentPoint.V() = unsigned(point);
    // An arrow drag is carried out as a corner drag: the corner is put where the arrow is, and
    // dragOutlinePointOn does the rest. A dry run must then put back corner and selection, while a
    // real one has the outline seated again by accept or revert.
    const point3f remembered = S.controlPointPosition(point);
    S.updateControlPoint(point, arrow->position.cV());
    const bool result = dragOutlinePointOn(jaw, group, d, dryRun);
    if (dryRun) {
        S.updateControlPoint(point, remembered);
        S.currentPoint.V() = entry;
    }
    return result;
}

bool virtualBaseComputation::dragOutlineArrow(unsigned jaw, bool dryRun)
{
    if (dryRun) {
        baseParameterGroup g = parameters(jaw);
        baseDescriptor d = *baseDescriptors[jaw];
        return dragOutlineArrowOn(jaw, g, d, true);
    }
    return dragOutlineArrowOn(jaw, parameters(jaw), *baseDescriptors[jaw], false);
}

bool virtualBaseComputation::updateBase(unsigned jaw, bool pointVariant)
{
    // Answers whether the present drag fits both jaws, using copies and new descriptors. A handler
    // commits only after true, so one jaw does not change when the other cannot follow.
    const unsigned other = 1u - jaw;
    baseParameterGroup G = parameters(jaw);
    baseDescriptor D = *baseDescriptors[jaw];
    // On success G holds the new parameters, which the two trials below start from.
    const bool dry = pointVariant ? dragOutlinePointOn(jaw, G, D, true) : dragOutlineArrowOn(jaw, G, D, true);
    if (!dry) {
        if (verbose) std::cout << "OK0_ " << 0 << std::endl << "!needUpdate " << std::endl;
        return false;
    }
    // Makes a descriptor of the jaw's concrete type that knows the angles and nothing else of the
    // present shape, so the trial rests on the parameters alone.
    auto fresh = [](unsigned j, const baseDescriptor& angles) {
        std::unique_ptr<baseDescriptor> f =
            j == up ? std::unique_ptr<baseDescriptor>(new upBaseDescriptor()) : std::make_unique<downBaseDescriptor>();
        resetValues(*f, angles);
        return f;
    };
    auto own = fresh(jaw, D);
    const bool ok = jaw == up ? tryUpBase(G, *own) : tryDownBase(G, *own);
    if (verbose) std::cout << "OK_ " << ok << std::endl;
    if (ok) {
        baseParameterGroup G2;
        G2.assignMirrored(G);
        // Width, back line and rear depth are shared by both jaws in any case. With the jaws
        // unlinked the other one keeps its own middle depth, just as propagate leaves it.
        if (!linkedJaws.cV()) G2.middleDepth.V() = parameters(other).middleDepth.cV();
        auto theirs = fresh(other, *baseDescriptors[other]);
        if (other == up ? tryUpBase(G2, *theirs) : tryDownBase(G2, *theirs)) return true;
    }
    if (verbose) std::cout << "OK_ " << 0 << std::endl;
    return false;
}

void virtualBaseComputation::propagate(unsigned jaw)
{
    // Commits to the other jaw what updateBase has tried there. Calling it without that trial
    // could give the other jaw an outline outside its limits.
    const unsigned other = 1u - jaw;
    baseParameterGroup& o = parameters(other);
    const baseParameterGroup& g = parameters(jaw);
    o.width.V() = g.width.cV();
    o.rearDepth.V() = g.rearDepth.cV();
    if (linkedJaws.cV()) o.middleDepth.V() = g.middleDepth.cV();
    o.backY.V() = g.backY.cV();
    // The rebuild fills the other descriptor from the new parameters, so the marks can be taken
    // from it only afterwards.
    rebuildJaw(other, true);
    syncShapeModifier(*shapeModifiers[other], *baseDescriptors[other]);
}

void virtualBaseComputation::takeSnapshot(unsigned jaw)
{
    // Keeps border, meshes and outline of one jaw as they were when the drag began.
    dragSnapshot& s = dragSnapshots[jaw];
    s.border = *borderPolylines[jaw];
    s.base = *baseMeshes[jaw];
    s.worldBase = worldBaseMeshes[jaw];
    s.outline = baseDescriptors[jaw]->points;
    std::vector<std::uint32_t> faces;
    polylineToVectors(*borderPolylines[jaw], s.borderPoints, faces);
    s.borderFaces.assign(faces.begin(), faces.end());
}

void virtualBaseComputation::onShapeDragged(unsigned jaw)
{
    virtualBaseShapeModifier& S = *shapeModifiers[jaw];
    const int current = int(S.currentPoint.cV());
    // A locked corner is not edited, so none of the steps below is taken for it.
    if (std::find(S.lockedControlPoints.begin(), S.lockedControlPoints.end(), current) != S.lockedControlPoints.end())
        return;
    const int dragging = S.IsDragging.cV();
    // IsDragging has three meanings: negative for the start of a drag, 0 for none, and positive
    // for one step.
    if (dragging < 0) {
        takeSnapshot(jaw);
        return;
    }
    if (dragging == 0) return;
    // A refused step puts the corner back to where it was before this step, so the outline stops
    // at its limit and follows again once the pointer returns.
    if (!updateBase(jaw, true)) {
        S.restoreControlPoint(current);
        return;
    }
    // Order matters: propagate reads the parameters that this call commits.
    dragOutlinePoint(jaw, false);
    propagate(jaw);
}

void virtualBaseComputation::onShapeArrowDragged(unsigned jaw)
{
    virtualBaseShapeModifier& S = *shapeModifiers[jaw];
    if (S.IsDraggingArrow.cV() == -1) return;
    if (updateBase(jaw, false)) {
        dragOutlineArrow(jaw, false);
        propagate(jaw);
    } else {
        // Puts the arrow back as well, since it has already moved with the pointer.
        S.restoreArrow(S.IsDraggingArrow.cV());
    }
}

bool virtualBaseComputation::liftBorder(unsigned jaw, const point3f& delta)
{
    const unsigned other = 1u - jaw;
    // The border must stay 5 short of the jaw's base plane. With a base height of 50 the upper
    // border may rise to 20 and the lower may sink to -20.
    const float m = baseHeight.cV() * 0.5f - 5.0f;
    const float dz = delta.z;
    auto fits = [&](unsigned j, float shift) {
        for (const auto& c : borderPolylines[j]->controlPoints) {
            const float z = c.position.z + shift;
            if (j == down ? z < -m : z > m) return false;
        }
        return true;
    };
    // Both jaws are tested before either moves, so a refused lift changes neither.
    if (!fits(jaw, dz)) return false;
    const bool both = linkedJaws.cV();
    // Linked jaws mirror each other: lifting the upper border by 1.5, from 10 to 11.5, lowers the
    // other from -10 to -11.5.
    if (both && !fits(other, -dz)) return false;
    auto move = [&](unsigned j, float shift) {
        for (auto& c : borderPolylines[j]->controlPoints) c.position.z += shift;
        // No carrying over to a new wall is needed, since x, y and the outline are unchanged.
        rebuildJaw(j, false);
    };
    if (both) move(other, -dz);
    move(jaw, dz);
    return true;
}

void virtualBaseComputation::onBorderArrowDragged(unsigned jaw)
{
    virtualBaseBorderModifier& M = *borderModifiers[jaw];
    const int i = M.IsDraggingArrow.cV();
    if (i < 0 || M.borderArrow(i) == nullptr) return;
    const point3f delta = M.arrowOffset(i);
    // Nothing moved in height, as when the arrow has just been grabbed and still stands on its
    // anchor; a rebuild would be wasted.
    if (delta.z == 0.0f) return;
    if (liftBorder(jaw, delta)) {
        // The rebuild re-seated the arrows on the rim; the one in the hand
        // stays where the pointer has it.
        M.borderArrow(i)->position = M.borderArrow(i)->position.cV();
        M.acceptArrowStep(i);
    } else {
        M.restoreArrowStep(i);
    }
}

// ---- height

void virtualBaseComputation::placeHeightArrows()
{
    // Seating the arrows writes their positions, which calls the two handlers below. The flag
    // keeps those from taking it for a drag.
    placingArrows_ = true;
    const float H = baseHeight.cV();
    // The difference of two transformed points removes any translation, which leaves the pure
    // direction of the base's z axis.
    const point3f zUp = (baseFrame.transformPoint({0, 0, 1}) - baseFrame.transformPoint({0, 0, 0})).normalized();
    // An arrow on hold keeps its place, so a rebuild cannot pull it away from the pointer.
    if (!heightArrowHold[up]) {
        const point3f o = baseFrame.transformPoint({0, 0, H / 2});
        heightArrows[up]->init(o, o + zUp * 30.0f, arrowRadius);
    }
    if (!heightArrowHold[down]) {
        const point3f o = baseFrame.transformPoint({0, 0, -H / 2});
        heightArrows[down]->init(o, o - zUp * 30.0f, arrowRadius);
    }
    heightArrowHold = {false, false};
    // The seated positions are remembered; a handler that finds its arrow exactly there knows that
    // it has not moved.
    heightOrigins_ = {heightArrows[up]->position.cV(), heightArrows[down]->position.cV()};
    geometry().clear();
    markArrows(geometry(), {heightArrows[up], heightArrows[down]}, 0.8f);
    geometry().getEditMesh()->computeEVEF();
    geometry().computeVertexFaceNormalizedNormals(true);
    placingArrows_ = false;
}

void virtualBaseComputation::onUpperHeightArrowMoved()
{
    if (placingArrows_ || heightArrows[up]->position.cV() == heightOrigins_[up]) return;
    heightArrowHold = {true, true};
    // The arrow starts on the base plane, half a height from the origin, so its distance is
    // doubled: at (0,0,22) the height becomes 44.
    float h = 2.0f * heightArrows[up]->position.cV().length();
    clampBaseHeight(h);
    // Assigning to the field starts onBaseHeightChanged, which rebuilds both jaws; the clamped
    // value therefore has to be ready first.
    baseHeight = h;
    heightArrowHold = {false, false};
    placeHeightArrows();
}

void virtualBaseComputation::onLowerHeightArrowMoved()
{
    if (placingArrows_ || heightArrows[down]->position.cV() == heightOrigins_[down]) return;
    heightArrowHold = {true, true};
    float h = 2.0f * heightArrows[down]->position.cV().length();
    clampBaseHeight(h);
    baseHeight = h;
}

void virtualBaseComputation::onBaseHeightChanged()
{
    // applyState suspends this while it sets the height, because it rebuilds each jaw itself once
    // all values are in place.
    if (suspendHeightUpdate || borderPolylines[up] == nullptr || borderPolylines[down] == nullptr) return;
    rebuildUpBase(false);
    rebuildDownBase(false);
    syncShapeModifierIfAny(shapeModifiers[up], baseDescriptors[up]);
    syncShapeModifierIfAny(shapeModifiers[down], baseDescriptors[down]);
}

// ---- rebuilds

void virtualBaseComputation::rebuildJawCore(unsigned jaw, bool reproject)
{
    // node becomes the prism joined to the border, while world keeps the plain prism. The border's
    // face indexes refer to world, so the two must not be exchanged.
    baseDescriptor& d = *baseDescriptors[jaw];
    polylineDescriptor& border = *borderPolylines[jaw];
    editMeshNode& node = *baseMeshes[jaw];
    editMeshNode& world = worldBaseMeshes[jaw];
    const point3f direction = jaw == up ? point3f(0, 0, -1) : point3f(0, 0, 1);
    fillDescriptorFromParameters(jaw, d);
    buildJawMesh(jaw, d, &node);
    if (offsetBorderMode) {
        // The border is the prism's far rim brought down to one height.
        world = node;
        std::vector<point3f> rim;
        std::vector<std::uint32_t> rimFaces;
        // direction.z is -1 for the upper jaw and 1 for the lower, so the rim is brought to +13 or
        // -13.
        flattenBaseRim(node, -13.0f * direction.z, rim, rimFaces);
        std::vector<int> flags(rim.size(), 0);
        // Marks the rim points that belong to the prism's corners. A prism has half its vertices
        // on each rim: with 14 vertices the first 7 points are flagged, and these can later be
        // dragged up and down only.
        for (std::size_t i = 0; i < flags.size() && i < world.vn() / 2; ++i) flags[i] = 1;
        storeBorderPolyline(rim, flags, rimFaces, border, &world, borderModifiers[jaw], 0);
        return;
    }
    // The border can be carried over only if both walls have the same number of faces, so that a
    // face index means the same side. It must happen before world is overwritten, since world
    // still holds the old wall.
    if (reproject && world.fn() == node.fn() && !border.controlPoints.empty()) {
        std::vector<point3f> carried;
        transferBorderPoints(world, node, border, carried);
        for (std::size_t i = 0; i < carried.size(); ++i) {
            // Only x and y follow the new wall; each point keeps the height it was given.
            border.controlPoints[i].position.x = carried[i].x;
            border.controlPoints[i].position.y = carried[i].y;
        }
    }
    world = node;
    // A border point on a vertical edge of the wall is left to the corner,
    // which the join seats on the rim itself; splitting the rim there would
    // leave a second vertex on the corner.
    const MESH::editMesh& m = *world.getEditMesh();
    std::vector<point3f> points;
    std::vector<std::uint32_t> faces;
    for (const auto& c : border.controlPoints) {
        if (c.faceIndex + 1 >= m.fn()) continue;
        bool nearCorner = false;
        for (ulong32 i = 0; i < m.fVNum(c.faceIndex); ++i) {
            const point3f& v = m.vPos(m.fV(c.faceIndex, i));
            // Measured in plan, without z, because a vertical edge has the same x and y over its
            // whole height.
            if (std::hypot(v.x - c.position.x, v.y - c.position.y) < 0.3f) nearCorner = true;
        }
        if (nearCorner) continue;
        points.push_back(c.position);
        faces.push_back(c.faceIndex);
    }
    std::vector<point3f> rimPoints;
    std::vector<std::uint32_t> rimFaces, rimLoop;
    std::vector<std::int32_t> vertexOf;
    joinBaseToBorder(node, points, faces, direction, rimPoints, rimFaces, rimLoop, vertexOf);
    std::vector<int> flags(rimPoints.size(), 0);
    // Counted on world, the plain prism, because the join has by now changed the vertices of node.
    for (std::size_t i = 0; i < flags.size() && i < world.vn() / 2; ++i) flags[i] = 1;
    storeBorderPolyline(rimPoints, flags, rimFaces, border, &world, borderModifiers[jaw], 0);
}

void virtualBaseComputation::onBorderChanged(unsigned jaw)
{
    const virtualBaseBorderModifier& M = *borderModifiers[jaw];
    // applyState rebuilds the jaws itself, so changes reported meanwhile are ignored.
    if (applying_ || M.get() == nullptr) return;
    // The border is seated on the new rim after the first move of a point,
    // at the end of a trim and after a double click; in between the base
    // only follows it.
    rebuildAlongBorder(jaw, M.IsDragging.cV() > 1 || M.IsTrimming.cV() == -1);
}

void virtualBaseComputation::rebuildAlongBorder(unsigned jaw, bool store)
{
    // In this mode the border is derived from the prism and not dragged freely, so the ordinary
    // rebuild does the whole work.
    if (offsetBorderMode) {
        rebuildJaw(jaw, false);
        return;
    }
    baseDescriptor& d = *baseDescriptors[jaw];
    polylineDescriptor& border = *borderPolylines[jaw];
    editMeshNode& node = *baseMeshes[jaw];
    editMeshNode& world = worldBaseMeshes[jaw];
    virtualBaseBorderModifier& M = *borderModifiers[jaw];
    const point3f direction = jaw == up ? point3f(0, 0, -1) : point3f(0, 0, 1);
    // The outline has not changed during a border drag, so the faces keep their indexes and no
    // point has to be carried over, unlike in rebuildJawCore.
    fillDescriptorFromParameters(jaw, d);
    buildJawMesh(jaw, d, &node);
    world = node;
    const MESH::editMesh& m = *world.getEditMesh();
    std::vector<point3f> points;
    std::vector<std::uint32_t> faces;
    int current = -1;
    for (std::size_t i = 0; i < border.controlPoints.size(); ++i) {
        const auto& c = border.controlPoints[i];
        if (c.faceIndex + 1 >= m.fn()) continue;
        bool nearCorner = false;
        for (ulong32 k = 0; k < m.fVNum(c.faceIndex); ++k) {
            const point3f& v = m.vPos(m.fV(c.faceIndex, k));
            if (std::hypot(v.x - c.position.x, v.y - c.position.y) < 0.3f) nearCorner = true;
        }
        if (nearCorner) continue;
        // Points near a corner are skipped, so the selected one moves up in the list: with
        // selection 5 and two earlier points skipped it becomes 3. It stays -1 when the selected
        // point is skipped itself.
        if (int(i) == M.selectedPoint) current = int(points.size());
        points.push_back(c.position);
        faces.push_back(c.faceIndex);
    }
    std::vector<point3f> rimPoints;
    std::vector<std::uint32_t> rimFaces, rimLoop;
    std::vector<std::int32_t> vertexOf;
    joinBaseToBorder(node, points, faces, direction, rimPoints, rimFaces, rimLoop, vertexOf);
    node.invalidateRenderData();
    // Without storing, the control points stay exactly as the drag left them and only the mesh
    // follows. Storing replaces them by the points of the new rim.
    if (store) {
        int j = 0;
        // Finds the dragged point on the new rim: from its place in the passed list to its vertex
        // in node, and from there to its position in the rim loop. If any link fails, point 0 is
        // selected.
        if (current >= 0 && std::size_t(current) < vertexOf.size() && vertexOf[std::size_t(current)] >= 0) {
            const auto it = std::find(rimLoop.begin(), rimLoop.end(), std::uint32_t(vertexOf[std::size_t(current)]));
            if (it != rimLoop.end()) j = int(it - rimLoop.begin());
        }
        std::vector<int> flags(rimPoints.size(), 0);
        for (std::size_t i = 0; i < flags.size() && i < world.vn() / 2; ++i) flags[i] = 1;
        storeBorderPolyline(rimPoints, flags, rimFaces, border, &world, &M, j);
        // Copied after the border is stored, since merging may have dropped points and their
        // flags.
        verticalOnlyPoints[jaw].clear();
        for (const auto& f : M.pointFlags) verticalOnlyPoints[jaw].push_back(f.isSet(2) ? 1 : 0);
    }
    const MESH::editMesh& n = *node.getEditMesh();
    std::vector<point3f> anchors;
    // The vertices that carry the border arrows, seven for the upper jaw and six for the lower, as
    // many as the constructor made arrows. The loop also stops at the end of a smaller mesh.
    const ulong32 first = jaw == up ? 7 : 20, last = jaw == up ? 13 : 25;
    for (ulong32 v = first; v <= last && v < n.vn(); ++v) anchors.push_back(baseFrame.transformPoint(n.vPos(v)));
    M.placeBorderArrows(anchors);
}

bool virtualBaseComputation::rebuildJaw(unsigned jaw, bool reproject)
{
    // The flags and the anchors below are read from what this call leaves behind, so it has to
    // come first.
    rebuildJawCore(jaw, reproject);
    virtualBaseBorderModifier& M = *borderModifiers[jaw];
    verticalOnlyPoints[jaw].clear();
    for (const auto& f : M.pointFlags) verticalOnlyPoints[jaw].push_back(f.isSet(2) ? 1 : 0);
    const MESH::editMesh& m = *baseMeshes[jaw]->getEditMesh();
    std::vector<point3f> anchors;
    const ulong32 first = jaw == up ? 7 : 20, last = jaw == up ? 13 : 25;
    for (ulong32 v = first; v <= last && v < m.vn(); ++v) anchors.push_back(baseFrame.transformPoint(m.vPos(v)));
    return M.placeBorderArrows(anchors);
}

// ---- fitting

void virtualBaseComputation::seedBorder(unsigned jaw, float height)
{
    // Expects world to hold the plain prism of the present outline. Existing border points are
    // discarded.
    editMeshNode& world = worldBaseMeshes[jaw];
    const MESH::editMesh& m = *world.getEditMesh();
    polylineDescriptor& border = *borderPolylines[jaw];
    border.controlPoints.clear();
    for (ulong32 f = 0; f + 1 < m.fn(); ++f) {
        std::vector<point3f> corners;
        for (ulong32 i = 0; i < m.fVNum(f); ++i) {
            // Corners with equal x and y count once, so an upright wall is reduced to two and a
            // cap keeps more. The comparison is exact and relies on the upper and lower corner of
            // a wall having identical x and y.
            const point3f& v = m.vPos(m.fV(f, i));
            if (std::none_of(corners.begin(), corners.end(),
                             [&](const point3f& c) { return c.x == v.x && c.y == v.y; }))
                corners.push_back(v);
        }
        if (corners.size() != 2) continue;
        // Two points at a third and two thirds of each wall, clear of its corners: from (0,0) to
        // (9,0) they lie at x = 3 and x = 6.
        for (float t : {1.0f / 3.0f, 2.0f / 3.0f}) {
            point3f p = corners[0] + (corners[1] - corners[0]) * t;
            p.z = height;
            border.controlPoints.emplace_back(p, unsigned(f), 0u);
        }
    }
}

void virtualBaseComputation::fitToArches()
{
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    std::array<float, 2> reach{0, 0}, borderZ{0, 0};
    for (unsigned j = 0; j < 2; ++j) {
        jawModelPoints[j].clear();
        const editMeshNode* a = arches_[j];
        // A jaw without an arch keeps a reach and a border height of 0 and adds no points, so the
        // other arch alone decides the size.
        if (a == nullptr || a->vn() == 0) continue;
        const MESH::editMesh& m = *a->getEditMesh();
        // Thins the points used in the inside test. 30000 vertices give a step of 20 and about
        // 1500 points; a mesh below 1500 gives 0, which max raises to 1 so that the modulo below
        // is defined.
        const ulong32 step = std::max<ulong32>(1, m.vn() / 1500);
        // The height farthest from the other jaw: the largest z for the upper arch and the
        // smallest for the lower.
        float far = j == up ? -1e30f : 1e30f;
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (m.isVertDeleted(v)) continue;
            const point3f& p = m.vPos(v);
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            far = j == up ? std::max(far, p.z) : std::min(far, p.z);
            if (v % step == 0) jawModelPoints[j].push_back(p);
        }
        reach[j] = std::fabs(far);
        // The border runs just beyond the arch's open border (or its far end).
        editMeshNode copy = *a;
        copy.getEditMesh()->computeEVEF();
        float edge = j == up ? -1e30f : 1e30f;
        for (std::uint32_t v : boundaryVertexLoop(copy))
            edge = j == up ? std::max(edge, m.vPos(v).z) : std::min(edge, m.vPos(v).z);
        // A closed arch has no boundary loop, so edge keeps its start value of 1e30 or -1e30, and
        // the far end of the arch is used instead.
        if (std::fabs(edge) > 1e29f) edge = far;
        // One unit beyond the edge: an upper edge at 14 puts the border at 15.
        borderZ[j] = edge + (j == up ? 1.0f : -1.0f);
    }
    // Without a single vertex the limits are still crossed over; a box of 60 by 50 then stands in
    // for the arches.
    if (minX > maxX) minX = -30, maxX = 30, minY = -25, maxY = 25;

    // Both arches and both borders must fit between the planes. With reaches of 18 and 16 and
    // borders at 15 and -13 the largest term is 21, so the height becomes 42.
    const float halfHeight =
        std::max({reach[up] + 3.0f, reach[down] + 3.0f, std::fabs(borderZ[up]) + 6.0f, std::fabs(borderZ[down]) + 6.0f});
    // The base planes never cut into the arches: the least height is the fitted one.
    heightFloor = std::max(heightFloor, 2.0f * halfHeight);
    baseHeight.V() = std::min(maxHeight, std::max({heightFloor, minHeight}));

    const float width = (maxX - minX) + 12.0f;
    const float backY = minY - 4.0f;
    // The fitted back line becomes the reference for the range that isOutlineValid allows for
    // later drags.
    referenceBackY = backY;
    float middle = std::max(minMiddleDepth, (maxY - minY) * 0.55f);
    // Lengthens the outline by 2 at a time until both jaws hold all the sampled points. After 60
    // attempts the last values tried are kept, fitting or not.
    for (int attempt = 0; attempt < 60; ++attempt) {
        for (unsigned j = 0; j < 2; ++j) {
            baseParameterGroup& g = parameters(j);
            g.width.V() = width;
            g.backY.V() = backY;
            g.middleDepth.V() = middle;
            g.rearDepth.V() = std::max(minRearDepth, middle * 0.4f);
        }
        // Each attempt starts from new descriptors, so nothing computed for the last one is
        // carried on.
        upDescriptor_ = upBaseDescriptor();
        downDescriptor_ = downBaseDescriptor();
        if (tryUpBase(upParameters, upDescriptor_) && tryDownBase(downParameters, downDescriptor_)) break;
        middle += 2.0f;
    }
    for (unsigned j = 0; j < 2; ++j) {
        // Order for each jaw: the plain prism goes into world, the border is seeded on its walls,
        // the join is built from both, and the marks are drawn last.
        fillDescriptorFromParameters(j, *baseDescriptors[j]);
        buildJawMesh(j, *baseDescriptors[j], &worldBaseMeshes[j]);
        const float limit = baseHeight.cV() * 0.5f - 5.0f;
        // halfHeight is at least 6, so the limit is at least 1 as long as maxHeight allows that
        // height; clamp needs the lower bound not to exceed the upper.
        seedBorder(j, std::clamp(borderZ[j], -limit, limit));
        rebuildJaw(j, false);
        syncShapeModifier(*shapeModifiers[j], *baseDescriptors[j]);
    }
    placeHeightArrows();
}

// ---- routing

ray3f virtualBaseComputation::toBase(const ray3f& ray) const
{
    // Rotates origin and direction with the transposed frame, the same turn the constructor gave
    // the arches, so ray and meshes meet in one frame.
    if (!turned_) return ray;
    const MATH::matrix4<float> back = caseFrame_.transposed();
    const point3f o = back.transformVector(rayOrigin(ray)), d = back.transformVector(rayDirection(ray));
    ray3f r;
    r.origin[0] = o.x, r.origin[1] = o.y, r.origin[2] = o.z;
    r.direction[0] = d.x, r.direction[1] = d.y, r.direction[2] = d.z;
    return r;
}

void virtualBaseComputation::onMouseDragEnter(int x, int y, ray3f& worldRay)
{
    ray3f ray = toBase(worldRay);
    // Recorded before any child sees the event, because a border editor may already add a trim
    // point when the drag begins.
    editStart_ = currentState();
    editing_ = true;
    currentManipulator = nullptr;
    // 666 stands for no manipulator; the real numbers are the positions 0 to 5 in children.
    currManipID = 666;
    unsigned found = 666;
    for (std::size_t i = 0; i < children.size(); ++i) {
        manipulator* child = children[i];
        if (child == nullptr) continue;
        // Shape editors and height arrows are struck by ray first and only then told of the drag.
        // Height arrows have their widgets tested directly.
        if (i < 4) {
            std::vector<hitPoint> hits;
            if (dynamic_cast<arrowManipulator*>(child) != nullptr) hitsOfWidgets(*child, ray, hits);
            else child->intersectRay(ray, hits);
            if (!hits.empty()) {
                child->onMouseDragEnter(x, y, ray);
                currentManipulator = child;
                found = unsigned(i);
                break;
            }
        } else if (i < 6) {
            if (auto* b = dynamic_cast<virtualBaseBorderModifier*>(child)) {
                // A border editor has no such test for its points and trims: it is given the
                // event, and its fields then tell whether it took it.
                b->onMouseDragEnter(x, y, ray);
                if (b->IsDraggingArrow.cV() != -1 || b->IsDragging.cV() > 0 || b->isTrimming()) {
                    currentManipulator = child;
                    found = unsigned(i);
                    break;
                }
            }
        } else {
            child->onMouseDragEnter(x, y, ray);
        }
    }
    if (currentManipulator != nullptr && found < 6) currManipID = found;
    else currentManipulator = nullptr;
    // The 3D view hands on the drag only to a manipulator that took it.
    dragging = currentManipulator != nullptr;
}

void virtualBaseComputation::onMouseDrag(int x, int y, ray3f& worldRay)
{
    ray3f ray = toBase(worldRay);
    // While one editor has the drag the others do not see it, even when the pointer passes over
    // them.
    if (currentManipulator != nullptr) {
        if (verbose) {
            std::cout << "currManipID " << currManipID << std::endl;
            if (auto* b = dynamic_cast<virtualBaseBorderModifier*>(currentManipulator))
                std::cout << "m->IsDragging " << b->IsDragging.cV() << std::endl
                          << "m->IsDraggingArrow " << b->IsDraggingArrow.cV() << std::endl
                          << "m->IsTrimming " << b->IsTrimming.cV() << std::endl;
            if (auto* s = dynamic_cast<virtualBaseShapeModifier*>(currentManipulator))
                std::cout << "(shape) m->IsDragging " << s->IsDragging.cV() << std::endl
                          << "(shape) m->IsDraggingArrow " << s->IsDraggingArrow.cV() << std::endl;
        }
        currentManipulator->onMouseDrag(x, y, ray);
        return;
    }
    for (manipulator* child : children)
        if (child != nullptr) child->onMouseDrag(x, y, ray);
}

void virtualBaseComputation::onMouseDragLeave(int x, int y, ray3f& worldRay)
{
    ray3f ray = toBase(worldRay);
    // All children are told, not just the one that had the drag, so each can drop its state.
    // finishEdit follows once the last border has been stored, so it compares the final state.
    for (manipulator* child : children)
        if (child != nullptr) child->onMouseDragLeave(x, y, ray);
    dragging = false;
    finishEdit();
}

void virtualBaseComputation::onMouseMove(int x, int y, ray3f& worldRay)
{
    ray3f ray = toBase(worldRay);
    for (manipulator* child : children)
        if (child != nullptr) child->onMouseMove(x, y, ray);
}

void virtualBaseComputation::onMouseDoubleClick(int x, int y, ray3f& worldRay)
{
    // A double click on a border adds or removes one of its points; any
    // other one is a drag enter and a drag leave.
    ray3f ray = toBase(worldRay);
    for (virtualBaseBorderModifier* b : borderModifiers) {
        if (b == nullptr || b->get() == nullptr) continue;
        // The count of points tells whether the editor used the click: adding and removing both
        // change it.
        const std::size_t before = b->get()->controlPoints.size();
        editStart_ = currentState();
        editing_ = true;
        b->onMouseDoubleClick(x, y, ray);
        if (b->get()->controlPoints.size() != before) {
            finishEdit();
            return;
        }
        editing_ = false;
    }
    // These two convert the ray themselves. They must get worldRay, since the converted one would
    // be turned twice.
    onMouseDragEnter(x, y, worldRay);
    onMouseDragLeave(x, y, worldRay);
}

void virtualBaseComputation::render(RENDERING::renderingContext* context)
{
    manipulator::render(context);
    // The editors work in base coordinates: they are drawn in the case's frame.
    RENDERING::transformStack* transforms = context != nullptr ? context->pTransformStack : nullptr;
    // Push and pop stand under the same condition, so the stack is left as it was found, also when
    // the context has none.
    if (transforms != nullptr) transforms->pushTransformState(placement(), true);
    for (manipulator* child : children) {
        if (child == nullptr || !child->isVisible()) continue;
        if (auto* arrow = dynamic_cast<arrowManipulator*>(child)) renderArrow(*arrow, context);
        else child->render(context);
    }
    if (transforms != nullptr) transforms->popTransformState(true);
}

void virtualBaseComputation::finishEdit()
{
    // A drag leave without a drag enter, or a second one, ends here.
    if (!editing_) return;
    editing_ = false;
    // A height drag leaves the arrows where the pointer let go: seat them.
    placeHeightArrows();
    // A click that changed nothing adds no undo step and does not raise `changes`.
    if (!(currentState() == editStart_)) {
        pushUndo();
        changes = changes.cV() + 1;
    }
}

// ---- state and undo

virtualBaseComputation::virtualBaseComputationCurrentState virtualBaseComputation::currentState() const
{
    virtualBaseComputationCurrentState s;
    s.upOutline = upDescriptor_.points;
    s.downOutline = downDescriptor_.points;
    polylineToVectors(borders_[up], s.upBorder, s.upBorderFaces);
    polylineToVectors(borders_[down], s.downBorder, s.downBorderFaces);
    for (unsigned j = 0; j < 2; ++j) {
        const baseParameterGroup& g = parameters(j);
        auto& v = j == up ? s.upValues : s.downValues;
        // The order is width, back line, rear depth, middle depth; applyState and both XML
        // functions use the same positions.
        v = {g.width.cV(), g.backY.cV(), g.rearDepth.cV(), g.middleDepth.cV()};
        s.presetHeights[j] = baseDescriptors[j]->presetHeight;
        s.usePresetHeight[j] = g.usePresetHeight.cV();
    }
    s.baseHeight = baseHeight.cV();
    s.linkedJaws = linkedJaws.cV();
    return s;
}

bool virtualBaseComputation::applyState(const virtualBaseComputationCurrentState& s)
{
    // All conditions are tested before the first value is set, so a refused state leaves the
    // object unchanged. Writing !(height > 0) also refuses a height that is not a number.
    if (s.upOutline.size() != 7 || s.downOutline.size() != 7 || s.upBorder.size() != s.upBorderFaces.size() ||
        s.downBorder.size() != s.downBorderFaces.size() || !(s.baseHeight > 0))
        return false;
    // Keeps border handlers from rebuilding a jaw while only some of its values are in place.
    applying_ = true;
    suspendHeightUpdate = true;
    baseHeight = s.baseHeight;
    suspendHeightUpdate = false;
    linkedJaws = s.linkedJaws;
    for (unsigned j = 0; j < 2; ++j) {
        baseParameterGroup& g = parameters(j);
        const auto& v = j == up ? s.upValues : s.downValues;
        g.width.V() = v[0], g.backY.V() = v[1], g.rearDepth.V() = v[2], g.middleDepth.V() = v[3];
        g.usePresetHeight.V() = s.usePresetHeight[j];
        baseDescriptors[j]->presetHeight = s.presetHeights[j];
        baseDescriptors[j]->points = j == up ? s.upOutline : s.downOutline;
        const auto& pts = j == up ? s.upBorder : s.downBorder;
        const auto& faces = j == up ? s.upBorderFaces : s.downBorderFaces;
        borders_[j].controlPoints.clear();
        for (std::size_t i = 0; i < pts.size(); ++i) borders_[j].controlPoints.emplace_back(pts[i], faces[i], 0u);
        // The stored border lies on the stored outline's wall.
        fillDescriptorFromParameters(j, *baseDescriptors[j]);
        buildJawMesh(j, *baseDescriptors[j], &worldBaseMeshes[j]);
        rebuildJaw(j, false);
        syncShapeModifier(*shapeModifiers[j], *baseDescriptors[j]);
    }
    placeHeightArrows();
    applying_ = false;
    return true;
}

void virtualBaseComputation::pushUndo()
{
    // A record holds the complete state, so one function serves for both undo and redo.
    SYSTEM::sharedPointer<SYSTEM::delegate> u(new SYSTEM::delegate(this, SYSTEM::stubOf<&virtualBaseComputation::undoTo>));
    undo_.push(new SYSTEM::undoRedoRecordT<virtualBaseComputationCurrentState>(currentState(), u, u));
}

bool virtualBaseComputation::restore(const virtualBaseComputationCurrentState& s)
{
    // A refused state leaves the history as it was. After success the history is emptied, since
    // its records belong to the previous work, and the restored state becomes its first entry.
    if (!applyState(s)) return false;
    undo_.clear();
    pushUndo();
    changes = changes.cV() + 1;
    return true;
}

void virtualBaseComputation::undoTo(const virtualBaseComputationCurrentState* s)
{
    if (s != nullptr) applyState(*s);
}

bool virtualBaseComputation::undo()
{
    if (!undo_.undo()) return false;
    // Raised for undo and redo as well: the counter says that something changed, not how many
    // edits there are.
    changes = changes.cV() + 1;
    return true;
}

bool virtualBaseComputation::redo()
{
    if (!undo_.redo()) return false;
    changes = changes.cV() + 1;
    return true;
}

// ---- XML

namespace {

using IO::XML::xmlElement;
using IO::XML::xmlNode;

const xmlElement* childElement(const xmlElement& e, const std::string& name)
{
    // Looks at direct children alone and returns the first match, or null.
    for (int i = 0; i < e.getSlavesCount(); ++i) {
        const xmlNode* c = e.getSlaveAtIndex(i);
        if (c->getType() == IO::XML::XML_NODE_ELEMENT && c->getValue() == name) return static_cast<const xmlElement*>(c);
    }
    return nullptr;
}

void savePoints(xmlElement& parent, const std::string& name, const std::vector<point3f>& points,
                const std::vector<std::uint32_t>* faces)
{
    // One element per point, in list order; that order is the outline's or border's own, so it
    // must not be changed. A face list needs an entry for each point.
    for (std::size_t i = 0; i < points.size(); ++i) {
        xmlElement p(name);
        p.setAttribute("X", points[i].x);
        p.setAttribute("Y", points[i].y);
        p.setAttribute("Z", points[i].z);
        if (faces != nullptr) p.setAttribute("Face", (*faces)[i]);
        p.connect(&parent, true);
    }
}

bool openPoints(const xmlElement& parent, const std::string& name, std::vector<point3f>& points,
                std::vector<std::uint32_t>* faces)
{
    // Finding no element of the name is not an error and gives an empty list; the caller decides
    // whether that will do. An element with an unreadable attribute fails the whole call and
    // leaves the lists partly filled.
    points.clear();
    if (faces != nullptr) faces->clear();
    for (int i = 0; i < parent.getSlavesCount(); ++i) {
        const xmlNode* c = parent.getSlaveAtIndex(i);
        if (c->getType() != IO::XML::XML_NODE_ELEMENT || c->getValue() != name) continue;
        const auto& e = *static_cast<const xmlElement*>(c);
        point3f p;
        unsigned int f = 0;
        if (!e.queryFloatValue("X", p.x) || !e.queryFloatValue("Y", p.y) || !e.queryFloatValue("Z", p.z)) return false;
        if (faces != nullptr && !e.queryUnsignedIntValue("Face", f)) return false;
        points.push_back(p);
        if (faces != nullptr) faces->push_back(f);
    }
    return true;
}

} // namespace

bool virtualBaseComputation::saveStateToXML(const virtualBaseComputationCurrentState& s, IO::XML::xmlNode* parent)
{
    if (parent == nullptr) return false;
    xmlElement root("VirtualBase");
    root.setAttribute("Height", s.baseHeight);
    root.setAttribute("LinkedJaws", s.linkedJaws ? 1 : 0);
    for (unsigned j = 0; j < 2; ++j) {
        xmlElement jaw(j == up ? "Up" : "Down");
        const auto& v = j == up ? s.upValues : s.downValues;
        jaw.setAttribute("Width", v[0]);
        jaw.setAttribute("BackY", v[1]);
        jaw.setAttribute("RearDepth", v[2]);
        jaw.setAttribute("MiddleDepth", v[3]);
        jaw.setAttribute("PresetHeight", s.presetHeights[j]);
        jaw.setAttribute("UsePresetHeight", s.usePresetHeight[j] ? 1 : 0);
        savePoints(jaw, "Outline", j == up ? s.upOutline : s.downOutline, nullptr);
        savePoints(jaw, "Border", j == up ? s.upBorder : s.downBorder, j == up ? &s.upBorderFaces : &s.downBorderFaces);
        jaw.connect(&root, true);
    }
    // The finished tree is hung into the parent last.
    return root.connect(parent, true) != nullptr;
}

bool virtualBaseComputation::openStateFromXML(const IO::XML::xmlElement& element, virtualBaseComputationCurrentState& s)
{
    // Read into a local state first, so `s` keeps its old value whenever an attribute or element
    // cannot be read.
    virtualBaseComputationCurrentState r;
    int linked = 1;
    if (!element.queryFloatValue("Height", r.baseHeight) || !element.queryIntValue("LinkedJaws", linked) ||
        !(r.baseHeight > 0))
        return false;
    r.linkedJaws = linked != 0;
    for (unsigned j = 0; j < 2; ++j) {
        const xmlElement* jaw = childElement(element, j == up ? "Up" : "Down");
        if (jaw == nullptr) return false;
        auto& v = j == up ? r.upValues : r.downValues;
        int preset = 0;
        if (!jaw->queryFloatValue("Width", v[0]) || !jaw->queryFloatValue("BackY", v[1]) ||
            !jaw->queryFloatValue("RearDepth", v[2]) || !jaw->queryFloatValue("MiddleDepth", v[3]) ||
            !jaw->queryFloatValue("PresetHeight", r.presetHeights[j]) || !jaw->queryIntValue("UsePresetHeight", preset))
            return false;
        r.usePresetHeight[j] = preset != 0;
        auto& outline = j == up ? r.upOutline : r.downOutline;
        // The outline must have exactly 7 points, the number applyState asks for; a border may
        // have any number, even none.
        if (!openPoints(*jaw, "Outline", outline, nullptr) || outline.size() != 7) return false;
        if (!openPoints(*jaw, "Border", j == up ? r.upBorder : r.downBorder, j == up ? &r.upBorderFaces : &r.downBorderFaces))
            return false;
    }
    s = std::move(r);
    return true;
}

// ---- closed model and files

bool virtualBaseComputation::buildClosedModel(unsigned jaw, editMeshNode& out, std::string* why) const
{
    // Masking with 1 keeps the index within the two jaws, so a 3 is taken as 1. `why` may be null
    // throughout.
    if (arches_[jaw & 1u] == nullptr) {
        if (why != nullptr) *why = "the jaw has no arch";
        return false;
    }
    if (!buildClosedArchWithBase(*arches_[jaw & 1u], *baseMeshes[jaw & 1u], out, why)) return false;
    // The model was built in base coordinates from the turned arches; here it goes back into the
    // case's frame, with normals to match.
    if (turned_) {
        MESH::editMesh& m = *out.getEditMesh();
        for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v) = caseFrame_.transformVector(m.vPos(v));
        out.computeVertexFaceNormalizedNormals(true);
    }
    return true;
}

bool virtualBaseComputation::exportModels(const std::string& folder, const std::string& stem, bool obj,
                                          std::string* why) const
{
    namespace fs = std::filesystem;
    bool any = false;
    for (unsigned j = 0; j < 2; ++j) {
        if (arches_[j] == nullptr) continue;
        editMeshNode model;
        if (!buildClosedModel(j, model, why)) return false;
        // With the stem "case" the upper jaw becomes case_up.obj or case_up.stl, written first
        // under the same name with .tmp added.
        const fs::path target = fs::path(folder) / (stem + (j == up ? "_up." : "_down.") + (obj ? "obj" : "stl"));
        fs::path temporary = target;
        temporary += ".tmp";
        const wstring path = OS::fromUtf8(temporary.string());
        const bool written = obj ? model.writeObjToFile(path, false) : model.writeStlToFile(path, true);
        // The error code forms of remove and rename report failure without throwing, so the reason
        // can be handed back through `why`.
        std::error_code ec;
        if (!written) {
            fs::remove(temporary, ec);
            if (why != nullptr) *why = "cannot write " + target.string();
            return false;
        }
        // The target is replaced only after the whole model has been written, so a failed write
        // leaves an existing file intact. If the lower jaw fails, the upper file already in place
        // remains.
        fs::rename(temporary, target, ec);
        if (ec) {
            fs::remove(temporary, ec);
            if (why != nullptr) *why = "cannot replace " + target.string();
            return false;
        }
        any = true;
    }
    // Without any arch no file is written, and the result is false with its own reason.
    if (!any && why != nullptr) *why = "no arch to export";
    return any;
}

} // namespace NUX::ORTHOENGINE
