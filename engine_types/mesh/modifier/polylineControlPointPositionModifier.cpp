/*
 * Edits the control points of a polyline with the mouse, by casting rays against a list of
 * registered meshes. A ray hit becomes a point's position, face index and mesh index; the edit
 * then rebuilds the drawn handles, usually pushes a snapshot on the undo stack, and notifies
 * listeners. Handles and control points are paired by index, so code that changes the number of
 * points must call rebuildHandles before picking, hovering or drawing. The manager at the end owns
 * several polylines, points the inherited editor at one of them at a time, joins points of
 * different polylines with edges, and stores everything as XML.
 */
#include "engine_types/mesh/modifier/polylineControlPointPositionModifier.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/mesh/meshInterface.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace NUX::MESH::EDITING::MODIFIER {

namespace RS = RENDERING::RENDERSTATE;
using IO::XML::xmlElement;
using MANIPULATOR::manipulatorWidget;
using polylinePoint = polylineDescriptor::polylineControlPoint;

namespace {

point3f origin(const ray3f& r) { return {r.origin[0], r.origin[1], r.origin[2]}; }
point3f direction(const ray3f& r) { return {r.direction[0], r.direction[1], r.direction[2]}; }

// Nearest hit of a ray with the live triangles of a mesh (fans of polygons).
bool rayMesh(const meshInterface& m, const point3f& o, const point3f& d, point3f& hit, unsigned& face, float& best)
{
    // This is the Möller-Trumbore test without culling, so triangles are hit from both sides. The
    // parameter best goes in as well as out: only a hit nearer than the incoming value is
    // accepted, which lets hitMeshes carry one limit through several meshes.
    bool found = false;
    const ulong32 vn = m.vn();
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 n = m.f2vNum(f);
        // A face with n corners is split into the triangles (0, k, k+1). With n = 4 these are
        // (0,1,2) and (0,2,3). Writing the test as k + 1 < n avoids unsigned underflow, so a face
        // with 0 corners gives no triangles.
        for (ulong32 k = 1; k + 1 < n; ++k) {
            const ulong32 i0 = m.fV(f, 0), i1 = m.fV(f, k), i2 = m.fV(f, k + 1);
            if (i0 >= vn || i1 >= vn || i2 >= vn)
                continue;
            const point3f a = m.vPos(i0), e1 = m.vPos(i1) - a, e2 = m.vPos(i2) - a;
            const point3f p = d.cross(e2);
            const float det = e1.dot(p);
            // A determinant near zero means the ray runs parallel to the triangle or the triangle
            // has no area; dividing by it below would give useless values.
            if (std::fabs(det) < 1e-12f)
                continue;
            const point3f s = o - a;
            const float u = s.dot(p) / det;
            // u and v are barycentric coordinates. A hit lies inside when u >= 0, v >= 0 and u + v
            // <= 1; for example u = 0.7, v = 0.5 lies in the parallelogram but outside the
            // triangle.
            if (u < 0.0f || u > 1.0f)
                continue;
            const point3f q = s.cross(e1);
            const float v = d.dot(q) / det;
            if (v < 0.0f || u + v > 1.0f)
                continue;
            const float t = e2.dot(q) / det;
            // A negative t is behind the ray's origin. t counts in lengths of d, so it is a true
            // distance only for a unit direction.
            if (t >= 0.0f && t < best) {
                best = t;
                face = unsigned(f);
                hit = o + d * t;
                found = true;
            }
        }
    }
    return found;
}

// Distance from p to the segment ab.
float segmentDistance(const point3f& p, const point3f& a, const point3f& b)
{
    const point3f ab = b - a;
    const float l2 = ab.lengthSquared();
    // A segment of zero length would divide by zero, so it is treated as the point a.
    float t = l2 > 0.0f ? (p - a).dot(ab) / l2 : 0.0f;
    // Clamping makes an end point the nearest one when p lies beyond it. For a = (0,0,0), b =
    // (4,0,0), p = (6,0,0), t is 24 / 16 = 1.5, becomes 1, and the distance is 2.
    t = std::clamp(t, 0.0f, 1.0f);
    return (a + ab * t - p).length();
}

// Makes a cube centred on the origin with edges of 2 * half; the handle's world matrix later moves
// it to its control point.
void buildHandle(editMeshNode& m, float half)
{
    m.clear();
    // Bits 0, 1 and 2 of i choose the sign of x, y and z, so corner 5 (binary 101) is (half,
    // -half, half). The quad table below relies on this numbering.
    for (int i = 0; i < 8; ++i)
        m.addVertex(point3f((i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half));
    // Each quad runs counter-clockwise seen from outside, and both triangles cut from it keep that
    // order, so the computed normals point outwards. A reordered row would turn its side inwards.
    static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        m.addTriFace(ulong32(q[0]), ulong32(q[1]), ulong32(q[2]));
        m.addTriFace(ulong32(q[0]), ulong32(q[2]), ulong32(q[3]));
    }
    m.computeVertexFaceNormalizedNormals(true);
    m.invalidateRenderData();
}

} // namespace

// ---- polylineControlPointPositionModifier

polylineControlPointPositionModifier::polylineControlPointPositionModifier(bool closed_)
    : manipulator(true, true, true)
{
    // -1 stands for no selection; other values index the control points.
    selected = -1;
    pickRadius = 1.0f;
    handleSize = 0.3f;
    pointColor = CORE::color(40, 120, 255);
    firstPointColor = CORE::color(40, 220, 80);
    selectedPointColor = CORE::color(255, 200, 0);
    lineColor = CORE::color(255, 255, 255);
    closed = closed_;
    allowAdd = true;
    allowMove = true;
    allowRemove = true;
    showLine = true;
    // The delegate holds a plain pointer to this object. Undo records share it, which is why each
    // object needs its own and the destructor resets it.
    restoreDelegate_ = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(this, SYSTEM::stubOf<&polylineControlPointPositionModifier::restore>));
}

// The copy refers to the same polyline descriptor, meshes and undo stack as the source. A drag in
// progress is not taken over.
polylineControlPointPositionModifier::polylineControlPointPositionModifier(
    const polylineControlPointPositionModifier& other)
    : manipulator(other), selected(other.selected), pickRadius(other.pickRadius), handleSize(other.handleSize),
      pointColor(other.pointColor), firstPointColor(other.firstPointColor),
      selectedPointColor(other.selectedPointColor), lineColor(other.lineColor), closed(other.closed),
      allowAdd(other.allowAdd), allowMove(other.allowMove), allowRemove(other.allowRemove),
      showLine(other.showLine), polyline_(other.polyline_), meshes_(other.meshes_),
      lastInsertion_(other.lastInsertion_), undoStack_(other.undoStack_)
{
    // The copy restores itself: its own delegate, its own handles.
    restoreDelegate_ = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(this, SYSTEM::stubOf<&polylineControlPointPositionModifier::restore>));
    rebuildHandles();
}

// Leaves restoreDelegate_ alone, since it is already bound to this object. Taking the other
// object's delegate would send restored snapshots there.
polylineControlPointPositionModifier& polylineControlPointPositionModifier::operator=(
    const polylineControlPointPositionModifier& other)
{
    if (this != &other) {
        manipulator::operator=(other);
        selected = other.selected;
        pickRadius = other.pickRadius;
        handleSize = other.handleSize;
        pointColor = other.pointColor;
        firstPointColor = other.firstPointColor;
        selectedPointColor = other.selectedPointColor;
        lineColor = other.lineColor;
        closed = other.closed;
        allowAdd = other.allowAdd;
        allowMove = other.allowMove;
        allowRemove = other.allowRemove;
        showLine = other.showLine;
        polyline_ = other.polyline_;
        meshes_ = other.meshes_;
        lastInsertion_ = other.lastInsertion_;
        undoStack_ = other.undoStack_;
        // A drag in progress belonged to the old polyline, so it ends here without a snapshot.
        moving_ = false;
        rebuildHandles();
    }
    return *this;
}

polylineControlPointPositionModifier::~polylineControlPointPositionModifier()
{
    // Snapshots left on a shared stack must not call back into this object.
    if (restoreDelegate_)
        restoreDelegate_->reset();
}

// Control points refer to a mesh by its position in this list, so meshes must be added in the same
// order for stored mesh indices to keep their meaning. A null mesh is dropped and uses up no
// index. The destructor does not free the meshes.
void polylineControlPointPositionModifier::addMesh(meshInterface* mesh)
{
    if (mesh != nullptr)
        meshes_.push_back(mesh);
}

meshInterface* polylineControlPointPositionModifier::getCPMesh(std::size_t i)
{
    if (polyline_ == nullptr || i >= polyline_->controlPoints.size())
        return nullptr;
    // The index is compared in 64 bits before it is narrowed, so a large stored value cannot wrap
    // round to an existing mesh.
    const std::uint64_t m = polyline_->controlPoints[i].meshIndex;
    return m < meshes_.size() ? meshes_[std::size_t(m)] : nullptr;
}

// Finds the nearest hit over all visible meshes. The outputs are written only on a hit, so after a
// false return the caller's values are unchanged.
bool polylineControlPointPositionModifier::hitMeshes(const ray3f& ray, point3f& hit, unsigned& meshIndex,
                                                     unsigned& face) const
{
    float best = std::numeric_limits<float>::max();
    bool found = false;
    const point3f o = origin(ray), d = direction(ray);
    for (std::size_t i = 0; i < meshes_.size(); ++i) {
        if (meshes_[i] == nullptr || !meshes_[i]->isVisible())
            continue;
        unsigned f = 0;
        point3f p;
        // best keeps the nearest distance so far, so a later mesh replaces the result only when it
        // is strictly closer; on a tie the earlier mesh stays.
        if (rayMesh(*meshes_[i], o, d, p, f, best)) {
            hit = p;
            face = f;
            meshIndex = unsigned(i);
            found = true;
        }
    }
    return found;
}

// The screen position plays no part; the ray alone decides. moveControlPoint gets its target
// through here, while addControlPoint calls hitMeshes directly.
bool polylineControlPointPositionModifier::getNewCPPos(int, int, const ray3f& ray, point3f& out,
                                                       unsigned& meshIndex, unsigned& face)
{
    return hitMeshes(ray, out, meshIndex, face);
}

bool polylineControlPointPositionModifier::getNewCPPos(int x, int y, const ray3f& ray, point3f& out)
{
    unsigned m = 0, f = 0;
    return getNewCPPos(x, y, ray, out, m, f);
}

// A point keeps only indices, and its mesh can change after the point was placed. The mesh must
// therefore still be listed, and the face must be in range and not deleted.
bool polylineControlPointPositionModifier::isControlPointValid(std::size_t i) const
{
    if (polyline_ == nullptr || i >= polyline_->controlPoints.size())
        return false;
    const polylinePoint& p = polyline_->controlPoints[i];
    if (p.meshIndex >= meshes_.size() || meshes_[std::size_t(p.meshIndex)] == nullptr)
        return false;
    const meshInterface* m = meshes_[std::size_t(p.meshIndex)];
    return p.faceIndex != polylinePoint::invalidFace && p.faceIndex < m->fn() && !m->isFaceDeleted(p.faceIndex);
}

// Attaches the polyline to edit, or detaches with null. The selection comes from the descriptor's
// own current point, and the starting state is recorded so that the first edit has a snapshot
// before it.
void polylineControlPointPositionModifier::set(polylineDescriptor* polyline)
{
    polyline_ = polyline;
    selected = polyline != nullptr && !polyline->controlPoints.empty() ? int(polyline->currentControlPoint.cV()) : -1;
    rebuildHandles();
    if (polyline_ != nullptr)
        record();
}

// Call this after a change, since it hands over the polyline as it is now. The same delegate is
// passed twice, so both directions end in restore. Without a stack or a polyline nothing happens.
void polylineControlPointPositionModifier::record()
{
    if (undoStack_ != nullptr && polyline_ != nullptr)
        undoStack_->push(new polylineUndoRedoRecord(*polyline_, restoreDelegate_, restoreDelegate_));
}

// Overwrites the contents of the attached descriptor instead of switching pointers, so whoever
// owns it sees the restored state. It must not call record, or restoring would itself add a
// snapshot.
void polylineControlPointPositionModifier::restore(polylineDescriptor* snapshot)
{
    if (polyline_ == nullptr || snapshot == nullptr)
        return;
    *polyline_ = *snapshot;
    const int n = int(polyline_->controlPoints.size());
    // The stored current point can lie past the end: with 3 points and a current point of 5, the
    // selection becomes 2. An empty polyline gives -1.
    selected = n == 0 ? -1 : std::min(int(polyline_->currentControlPoint.cV()), n - 1);
    rebuildHandles();
    notifyChange();
}

// Rebuilds the spline from the current positions at each call and returns the address of a member.
// The caller must not delete it, and the next call overwrites its contents.
bSplineCurveNode* polylineControlPointPositionModifier::getSplineNode()
{
    std::vector<point3f> points;
    if (polyline_ != nullptr)
        for (const auto& cp : polyline_->controlPoints)
            points.push_back(cp.position);
    spline_.init(points, {}, {}, closed.cV());
    return &spline_;
}

// Brings the handles in line with the control points: first the count, then position, colour and
// selection of each. Existing widgets are reused; only missing ones are created, and the cube is
// built at that moment from handleSize.
void polylineControlPointPositionModifier::rebuildHandles()
{
    const std::size_t n = polyline_ != nullptr ? polyline_->controlPoints.size() : 0;
    while (controlPoints_.size() > n)
        controlPoints_.pop_back();
    while (controlPoints_.size() < n) {
        auto h = std::make_unique<manipulatorWidget>();
        buildHandle(h->geometry(), 0.5f * handleSize.cV());
        controlPoints_.push_back(std::move(h));
    }
    for (std::size_t i = 0; i < n; ++i) {
        manipulatorWidget& h = *controlPoints_[i];
        h.placement().worldMatrix = MANIPULATOR::matrix4f::translation(polyline_->controlPoints[i].position);
        h.setColor(pointColor.cV());
        h.selected = int(i) == selected.cV();
        h.selectedColor = selectedPointColor.cV();
    }
    // Must follow the loop, which has just given the first handle the ordinary point colour.
    adjustFirstControlPointColor();
}

void polylineControlPointPositionModifier::adjustFirstControlPointColor()
{
    if (!controlPoints_.empty())
        controlPoints_.front()->setColor(firstPointColor.cV());
}

// Common end of the edits that add or remove points. Listeners are notified last, when the handles
// already match the points and the snapshot has been pushed.
void polylineControlPointPositionModifier::updatePolyline(bool rec)
{
    rebuildHandles();
    if (rec)
        record();
    notifyChange();
}

void polylineControlPointPositionModifier::addControlPoint(unsigned, unsigned, ray3f& ray, bool append, bool select)
{
    // Reset before the early returns, so a refused or missed insertion reads as INSERTION_NONE and
    // not as the previous result.
    lastInsertion_ = INSERTION_NONE;
    if (polyline_ == nullptr || !allowAdd.cV())
        return;
    point3f p;
    unsigned mesh = 0, face = 0;
    if (!hitMeshes(ray, p, mesh, face))
        return;
    auto& cps = polyline_->controlPoints;
    polylinePoint cp(p, face, 0);
    cp.meshIndex = mesh;
    std::size_t at = cps.size();
    // With fewer than two points there is no segment to measure against, so the new point goes to
    // the end.
    if (append || cps.size() < 2) {
        lastInsertion_ = INSERTION_APPENDED;
    } else {
        // Smart insertion: into the segment passing nearest to the point,
        // or before the first / after the last when an end is nearer.
        float best = std::numeric_limits<float>::max();
        std::size_t bestSegment = 0;
        // A closed line has one more segment, from the last point back to the first; the modulo
        // below supplies its end. With 4 points that is 4 segments instead of 3.
        const std::size_t segments = closed.cV() ? cps.size() : cps.size() - 1;
        for (std::size_t s = 0; s < segments; ++s) {
            const float d = segmentDistance(p, cps[s].position, cps[(s + 1) % cps.size()].position);
            if (d < best) {
                best = d;
                bestSegment = s;
            }
        }
        const float toFirst = (p - cps.front().position).length();
        const float toLast = (p - cps.back().position).length();
        // Beyond an end, the nearest place on the line is the end point itself, so both distances
        // agree; the factor 1.0001 absorbs rounding. For an open line with points at x = 0 and x =
        // 4, a hit at x = 6 gives best = 2 and toLast = 2, so it is appended. A hit at x = -1 is
        // prepended, and one at (1, 0.5) has best = 0.5 and goes between.
        if (!closed.cV() && toLast <= best * 1.0001f && toLast <= toFirst) {
            lastInsertion_ = INSERTION_APPENDED;
        } else if (!closed.cV() && toFirst <= best * 1.0001f) {
            at = 0;
            lastInsertion_ = INSERTION_PREPENDED;
        } else {
            // On a closed line the closing segment has index size - 1, so its new point lands at
            // the end of the list but still counts as INSERTION_BETWEEN.
            at = bestSegment + 1;
            lastInsertion_ = INSERTION_BETWEEN;
        }
    }
    cps.insert(cps.begin() + std::ptrdiff_t(at), cp);
    // Without select, the selection must still follow its point: inserting at 1 while 2 is
    // selected makes it 3. A selection before the insertion place stays.
    if (select || selected.cV() >= int(at))
        selected = select ? int(at) : selected.cV() + 1;
    // currentControlPoint is unsigned, so the value -1 must not be written to it.
    if (selected.cV() >= 0)
        polyline_->currentControlPoint = unsigned(selected.cV());
    updatePolyline(true);
}

void polylineControlPointPositionModifier::addControlPointBetween(point3f& p, unsigned meshIndex, unsigned face,
                                                                  unsigned after, unsigned tag)
{
    if (polyline_ == nullptr)
        return;
    auto& cps = polyline_->controlPoints;
    polylinePoint cp(p, face, tag);
    cp.meshIndex = meshIndex;
    // The value 0xFFFFFFFF asks for a place before the first point. Otherwise the point goes
    // behind after, limited to the end: with 3 points, after = 0 gives 1 and after = 9 gives 3.
    const std::size_t at = after == 0xFFFFFFFFu ? 0 : std::min<std::size_t>(std::size_t(after) + 1, cps.size());
    cps.insert(cps.begin() + std::ptrdiff_t(at), cp);
    // Evaluated after the insertion, so at + 1 == size means the new point is the last. Position 0
    // is tested first, hence a point added to an empty line counts as prepended.
    lastInsertion_ = at == 0 ? INSERTION_PREPENDED : (at + 1 == cps.size() ? INSERTION_APPENDED : INSERTION_BETWEEN);
    if (selected.cV() >= int(at))
        selected = selected.cV() + 1;
    updatePolyline(true);
}

// Moves the selected point to where the ray meets a mesh. If the ray misses, the point stays where
// it was. No snapshot is taken here, because this runs for every step of a drag; onMouseDragLeave
// records the result.
bool polylineControlPointPositionModifier::moveControlPoint(int x, int y, const ray3f& ray)
{
    if (polyline_ == nullptr || !allowMove.cV())
        return false;
    const int s = selected.cV();
    if (s < 0 || std::size_t(s) >= polyline_->controlPoints.size())
        return false;
    point3f p;
    unsigned mesh = 0, face = 0;
    if (!getNewCPPos(x, y, ray, p, mesh, face))
        return false;
    polylinePoint& cp = polyline_->controlPoints[std::size_t(s)];
    cp.position = p;
    cp.faceIndex = face;
    cp.meshIndex = mesh;
    rebuildHandles();
    notifyChange();
    return true;
}

bool polylineControlPointPositionModifier::removeControlPoint(std::size_t i)
{
    if (polyline_ == nullptr || !allowRemove.cV() || i >= polyline_->controlPoints.size())
        return false;
    polyline_->controlPoints.erase(polyline_->controlPoints.begin() + std::ptrdiff_t(i));
    const int n = int(polyline_->controlPoints.size());
    // A selection behind the removed point moves down by one: removing 1 while 3 is selected gives
    // 2. If the selected point itself goes, its successor takes over, or the new last point:
    // removing 3 of 4 points while 3 is selected gives 2.
    if (selected.cV() > int(i) || selected.cV() >= n)
        selected = n == 0 ? -1 : std::min(selected.cV() - (selected.cV() > int(i) ? 1 : 0), n - 1);
    // With nothing selected this stores 0, since -1 would turn into a huge unsigned number.
    polyline_->currentControlPoint = unsigned(std::max(selected.cV(), 0));
    updatePolyline(true);
    return true;
}

// Selecting is not an edit: it pushes no snapshot and sends no notification.
bool polylineControlPointPositionModifier::selectControlPoint(std::size_t i)
{
    if (polyline_ == nullptr || i >= polyline_->controlPoints.size())
        return false;
    selected = int(i);
    polyline_->currentControlPoint = unsigned(i);
    rebuildHandles();
    return true;
}

// The mesh index is kept, so face must belong to the mesh the point already refers to. Neither a
// snapshot nor a notification follows; the caller has to see to them if they are wanted.
bool polylineControlPointPositionModifier::updateControlPoint(std::size_t i, const point3f& p, unsigned face)
{
    if (polyline_ == nullptr || i >= polyline_->controlPoints.size())
        return false;
    polyline_->controlPoints[i].position = p;
    polyline_->controlPoints[i].faceIndex = face;
    rebuildHandles();
    return true;
}

// An already empty polyline returns early, so repeated calls do not fill the undo stack with equal
// snapshots.
void polylineControlPointPositionModifier::clear()
{
    if (polyline_ == nullptr || polyline_->controlPoints.empty())
        return;
    polyline_->controlPoints.clear();
    polyline_->currentControlPoint = 0u;
    selected = -1;
    updatePolyline(true);
}

// Selects the visible handle closest to the ray, within pickRadius, and starts a drag if moving is
// allowed. It returns true for a successful selection even when no drag starts.
bool polylineControlPointPositionModifier::startPicking(int, int, const ray3f& ray)
{
    if (polyline_ == nullptr)
        return false;
    const point3f o = origin(ray), d = direction(ray);
    float best = pickRadius.cV();
    int found = -1;
    for (std::size_t i = 0; i < polyline_->controlPoints.size(); ++i) {
        if (!controlPoints_[i]->isVisible())
            continue;
        const point3f v = polyline_->controlPoints[i].position - o;
        const float t = v.dot(d);
        if (t < 0.0f)
            continue;
        // Subtracting the part of v along the ray leaves the perpendicular distance, provided the
        // direction has unit length. For a ray from the origin along z and a point (0.6, 0, 5), t
        // is 5 and dist is 0.6, inside the default radius of 1.
        const float dist = (v - d * t).length();
        if (dist <= best) {
            best = dist;
            found = int(i);
        }
    }
    if (found < 0)
        return false;
    selectControlPoint(std::size_t(found));
    moving_ = allowMove.cV();
    dragging = moving_;
    return true;
}

void polylineControlPointPositionModifier::onMouseMove(int, int, ray3f& ray)
{
    // During a drag the highlights stay as they are.
    if (moving_ || polyline_ == nullptr)
        return;
    const point3f o = origin(ray), d = direction(ray);
    for (std::size_t i = 0; i < controlPoints_.size(); ++i) {
        const point3f v = polyline_->controlPoints[i].position - o;
        controlPoints_[i]->highlighted = (v - d * v.dot(d)).length() <= pickRadius.cV();
    }
}

void polylineControlPointPositionModifier::onMouseClick(int x, int y, ray3f& ray)
{
    // Negative coordinates are raised to 0 before the conversion to unsigned. The click uses the
    // smart insertion and selects the new point.
    addControlPoint(unsigned(std::max(x, 0)), unsigned(std::max(y, 0)), ray, false, true);
}

void polylineControlPointPositionModifier::onMouseDragEnter(int x, int y, ray3f& ray) { startPicking(x, y, ray); }

void polylineControlPointPositionModifier::onMouseDrag(int x, int y, ray3f& ray)
{
    if (moving_)
        moveControlPoint(x, y, ray);
}

void polylineControlPointPositionModifier::onMouseDragLeave(int x, int y, ray3f& ray)
{
    if (!moving_)
        return;
    // Takes in the final mouse position before recording. The whole drag thus becomes one
    // snapshot, however many moves it had; if this last ray misses, the position from the previous
    // move is recorded.
    moveControlPoint(x, y, ray);
    moving_ = false;
    dragging = false;
    record();
    notifyEnd();
}

void polylineControlPointPositionModifier::testControlPointOcclusion(RENDERING::renderingContext*)
{
    if (polyline_ == nullptr)
        return;
    // A handle is hidden when a mesh lies between it and the eye.
    MANIPULATOR::matrix4f view = camera_.viewMatrix.cV();
    // The inverse of the view matrix holds the eye position as its translation. If it cannot be
    // inverted, the handles keep their visibility.
    if (!view.invert())
        return;
    const point3f eye = view.getTranslation();
    for (std::size_t i = 0; i < controlPoints_.size(); ++i) {
        const point3f p = polyline_->controlPoints[i].position;
        point3f dir = p - eye;
        const float length = dir.normalize();
        ray3f ray;
        for (int k = 0; k < 3; ++k) {
            ray.origin[k] = eye[k];
            ray.direction[k] = dir[k];
        }
        point3f hit;
        unsigned m = 0, f = 0;
        // A point lying on a mesh is hit by its own ray at about its own distance, so the margin
        // keeps it from hiding itself. With handleSize 0.3 the margin is 0.015: for a point 10
        // away, a hit at 10 leaves it visible and a hit at 4 hides it.
        const bool blocked = hitMeshes(ray, hit, m, f) && (hit - eye).length() < length - 0.05f * handleSize.cV();
        controlPoints_[i]->setVisible(!blocked);
    }
}

void polylineControlPointPositionModifier::render(RENDERING::renderingContext* context)
{
    // An empty mask hides nothing, so all handles are drawn.
    render(context, std::vector<std::uint8_t>());
}

void polylineControlPointPositionModifier::render(RENDERING::renderingContext* context,
                                                  const std::vector<std::uint8_t>& mask)
{
    // The call must name the base class: a plain render(context) would come back to this overload
    // and recurse without end.
    manipulator::render(context);
    if (!flag.cV() || !isVisible())
        return;
    for (std::size_t i = 0; i < controlPoints_.size(); ++i)
        if (i >= mask.size() || mask[i] != 0)
            controlPoints_[i]->render(context);
}

void polylineControlPointPositionModifier::render(RENDERING::renderingContext* context,
                                                  const std::vector<std::uint8_t>& mask, RS::zbufferstate& zbuffer)
{
    RS::renderStateStack* stack = context != nullptr ? context->pRenderStateStack : nullptr;
    // The push and the pop form a pair around the drawing. Without a context or a state stack, the
    // handles are drawn with the state already in force.
    if (stack != nullptr)
        stack->pushState(RS::renderstate::RS_ZBUFFER, &zbuffer, true);
    render(context, mask);
    if (stack != nullptr)
        stack->popState(RS::renderstate::RS_ZBUFFER, true);
}

// ---- polylineControlPointPositionModifierManager

polylineControlPointPositionModifierManager::polylineControlPointPositionModifierManager()
{
    showEdges = true;
}

// Unlike the base class, the manager copies its polylines, so edits to the copy leave the source's
// descriptors alone. Edges and schemes refer to polylines by index and can be copied as they are.
polylineControlPointPositionModifierManager::polylineControlPointPositionModifierManager(
    const polylineControlPointPositionModifierManager& other)
    : polylineControlPointPositionModifier(other), schemes(other.schemes), showEdges(other.showEdges),
      edgeCallback(other.edgeCallback), edges_(other.edges_)
{
    std::size_t editing = other.polylines_.size();
    for (std::size_t i = 0; i < other.polylines_.size(); ++i) {
        polylines_.push_back(std::make_unique<polylineDescriptor>(*other.polylines_[i]));
        if (other.polyline_ == other.polylines_[i].get())
            editing = i;
    }
    // The base constructor left polyline_ pointing into the other manager. The edited polyline is
    // found by address and replaced by its copy at the same index; if it was not in the list,
    // nothing is edited.
    polyline_ = editing < polylines_.size() ? polylines_[editing].get() : nullptr;
    rebuildHandles();
}

polylineControlPointPositionModifierManager& polylineControlPointPositionModifierManager::operator=(
    const polylineControlPointPositionModifierManager& other)
{
    if (this != &other) {
        // The copy constructor does the deep copy and finds the edited polyline. Moving the vector
        // of unique_ptr later keeps the descriptors' addresses, so copy.polyline_ still holds
        // after the move.
        polylineControlPointPositionModifierManager copy(other);
        polylineControlPointPositionModifier::operator=(other);
        schemes = other.schemes;
        showEdges = other.showEdges;
        edgeCallback = other.edgeCallback;
        edges_ = other.edges_;
        polylines_ = std::move(copy.polylines_);
        // Must come after the base assignment, which set polyline_ to the other manager's
        // descriptor; the handles are then rebuilt for the new one.
        polyline_ = copy.polyline_;
        rebuildHandles();
    }
    return *this;
}

bool polylineControlPointPositionModifierManager::addPolyline(const polylineDescriptor& p)
{
    // Stores a copy and makes it the edited polyline. Each descriptor sits in its own allocation,
    // so polyline_ stays valid when the vector grows.
    polylines_.push_back(std::make_unique<polylineDescriptor>(p));
    polylineScheme s;
    s.polyline = polylines_.size() - 1;
    s.count = p.controlPoints.size();
    schemes.push_back(s);
    set(polylines_.back().get());
    return true;
}

// Switching goes through set, so the selection is taken from the new polyline and its state is
// recorded.
bool polylineControlPointPositionModifierManager::editPolyline(std::size_t i)
{
    if (i >= polylines_.size())
        return false;
    set(polylines_[i].get());
    return true;
}

// An edge joins point c0 of polyline p0 to point c1 of polyline p1. The polyline indices are
// tested first because the point tests use them. The callback runs once the edge is stored.
bool polylineControlPointPositionModifierManager::addEdge(const edge& e)
{
    if (e.p0 >= polylines_.size() || e.p1 >= polylines_.size() ||
        e.c0 >= polylines_[e.p0]->controlPoints.size() || e.c1 >= polylines_[e.p1]->controlPoints.size())
        return false;
    edges_.emplace_back(e);
    if (edgeCallback)
        edgeCallback->invoke(SYSTEM::toArgument(this));
    return true;
}

// Gives one entry per stored edge in the same order, which renderEdge needs to match them by
// index. An edge whose end no longer exists keeps its previous polyline.
void polylineControlPointPositionModifierManager::computeEdgeVector(std::vector<edge>& out) const
{
    // Each edge's own polyline runs between the two points it joins.
    out.clear();
    for (const edgeScheme& s : edges_) {
        edge e = s.value;
        if (e.p0 < polylines_.size() && e.p1 < polylines_.size() && e.c0 < polylines_[e.p0]->controlPoints.size() &&
            e.c1 < polylines_[e.p1]->controlPoints.size()) {
            e.polyline.controlPoints = {polylines_[e.p0]->controlPoints[e.c0], polylines_[e.p1]->controlPoints[e.c1]};
        }
        out.push_back(e);
    }
}

void polylineControlPointPositionModifierManager::clear()
{
    // Empties only the polyline being edited; the others keep their points. Edges attached to the
    // emptied one then lose their end and are removed below: an edge with c0 = 2 fails the test 2
    // >= 0.
    polylineControlPointPositionModifier::clear();
    edges_.erase(std::remove_if(edges_.begin(), edges_.end(),
                                [&](const edgeScheme& s) {
                                    // p0 and p1 are used unchecked here, relying on addEdge and
                                    // openFromXML having refused edges with bad polyline indices.
                                    return s.value.c0 >= polylines_[s.value.p0]->controlPoints.size() ||
                                           s.value.c1 >= polylines_[s.value.p1]->controlPoints.size();
                                }),
                 edges_.end());
}

void polylineControlPointPositionModifierManager::onMouseMove(int x, int y, ray3f& ray)
{
    polylineControlPointPositionModifier::onMouseMove(x, y, ray);
}

void polylineControlPointPositionModifierManager::render(RENDERING::renderingContext* context)
{
    polylineControlPointPositionModifier::render(context);
    if (showEdges.cV())
        renderEdge(context);
}

void polylineControlPointPositionModifierManager::renderEdge(RENDERING::renderingContext*)
{
    // Edges are kept as polylines between their points; refresh them so the
    // view draws them where the points now are.
    std::vector<edge> current;
    computeEdgeVector(current);
    for (std::size_t i = 0; i < current.size() && i < edges_.size(); ++i)
        edges_[i].value.polyline = current[i].polyline;
}

// Writes the polylines in list order, because the edges name them by position. A failing polyline
// does not stop the rest from being written, but the result is false.
bool polylineControlPointPositionModifierManager::saveToXML(IO::XML::xmlNode* parent) const
{
    if (parent == nullptr)
        return false;
    xmlElement* root = xmlElement(u"POLYLINE_MANAGER").connect(parent, true);
    if (root == nullptr)
        return false;
    root->setAttribute(u"VERSION", 1u);
    bool ok = true;
    // The save call stands left of && so that it also runs after an earlier failure.
    for (const auto& p : polylines_)
        ok = p->saveToXML(root, wstring(u"POLYLINE")) && ok;
    for (const edgeScheme& s : edges_) {
        xmlElement* e = xmlElement(u"EDGE").connect(root, true);
        if (e == nullptr)
            return false;
        e->setAttribute(u"P0", s.value.p0);
        e->setAttribute(u"C0", s.value.c0);
        e->setAttribute(u"P1", s.value.p1);
        e->setAttribute(u"C1", s.value.c1);
        ok = s.value.polyline.saveToXML(e, wstring(u"POLYLINE")) && ok;
    }
    return ok;
}

bool polylineControlPointPositionModifierManager::saveToXML(const wstring& path) const
{
    IO::XML::xmlDocument doc;
    return saveToXML(&doc) && doc.writeToFile(path);
}

// Reads everything into local lists and replaces the members only at the end, so a false return
// leaves the manager as it was. Child elements with other names are skipped.
bool polylineControlPointPositionModifierManager::openFromXML(IO::XML::xmlElement& element)
{
    if (element.getValueW() != u"POLYLINE_MANAGER")
        return false;
    unsigned int version = 0;
    if (!element.queryUnsignedIntValue(u"VERSION", version) || version != 1) {
        std::printf("polylineControlPointPositionModifierManager::openFromXML: unknown version\n");
        return false;
    }
    std::vector<std::unique_ptr<polylineDescriptor>> lines;
    std::vector<edgeScheme> edges;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        auto* child = dynamic_cast<xmlElement*>(element.getSlaveAtIndex(i));
        if (child == nullptr)
            continue;
        if (child->getValueW() == u"POLYLINE") {
            auto p = std::make_unique<polylineDescriptor>();
            if (!p->openFromXML(*child))
                return false;
            lines.push_back(std::move(p));
        } else if (child->getValueW() == u"EDGE") {
            edge e;
            unsigned int v[4] = {0, 0, 0, 0};
            const char16_t* names[4] = {u"P0", u"C0", u"P1", u"C1"};
            // All four indices are required; a missing one rejects the whole document.
            for (int k = 0; k < 4; ++k)
                if (!child->queryUnsignedIntValue(names[k], v[k]))
                    return false;
            e.p0 = v[0];
            e.c0 = v[1];
            e.p1 = v[2];
            e.c1 = v[3];
            for (int k = 0; k < child->getSlavesCount(); ++k) {
                auto* line = dynamic_cast<xmlElement*>(child->getSlaveAtIndex(k));
                if (line != nullptr && line->getValueW() == u"POLYLINE" && !e.polyline.openFromXML(*line))
                    return false;
            }
            edges.emplace_back(e);
        }
    }
    // Checked only after all children are read, since an EDGE may come before the polylines it
    // names. With two polylines, P1 = 2 is refused.
    for (const edgeScheme& s : edges)
        if (s.value.p0 >= lines.size() || s.value.p1 >= lines.size() ||
            s.value.c0 >= lines[s.value.p0]->controlPoints.size() ||
            s.value.c1 >= lines[s.value.p1]->controlPoints.size())
            return false;
    // This frees the old descriptors, so polyline_ must be set anew before rebuildHandles reads
    // it.
    polylines_ = std::move(lines);
    edges_ = std::move(edges);
    schemes.clear();
    for (std::size_t i = 0; i < polylines_.size(); ++i) {
        polylineScheme s;
        s.polyline = i;
        s.count = polylines_[i]->controlPoints.size();
        schemes.push_back(s);
    }
    // The first polyline becomes the edited one with nothing selected. As set is bypassed, loading
    // pushes no snapshot.
    polyline_ = polylines_.empty() ? nullptr : polylines_.front().get();
    selected = -1;
    rebuildHandles();
    return true;
}

bool polylineControlPointPositionModifierManager::openFromXML(const wstring& path)
{
    IO::XML::xmlDocument doc;
    if (!doc.readFromFile(path))
        return false;
    xmlElement* root = doc.getRootElement();
    return root != nullptr && openFromXML(*root);
}

} // namespace NUX::MESH::EDITING::MODIFIER
