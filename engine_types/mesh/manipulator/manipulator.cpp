/*
 * Draws draggable 3D handles and turns mouse input into changes of a pose or a position. Widgets
 * hold small meshes and answer ray hits; a manipulator records camera, viewport and transform
 * while it renders, and eventRay later uses that record to turn an event position into a ray, so
 * picking depends on an earlier render. Drag enter stores what was grabbed, drag compares the new
 * ray with that start, and drag leave ends the drag and fires the end callback. Matrices act on
 * row vectors: in A * B, A is applied first.
 */
#include "engine_types/mesh/manipulator/manipulator.h"

#include "engine_types/system/inputEvent.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace NUX::MESH::EDITING::MANIPULATOR {

namespace RS = RENDERING::RENDERSTATE;
using SYSTEM::INPUT::inputEvent;

namespace {

constexpr float pi = 3.14159265358979f;

// ray3f stores plain arrays, so these helpers convert to and from point3f for the vector
// arithmetic below.
point3f rayOrigin(const ray3f& r) { return {r.origin[0], r.origin[1], r.origin[2]}; }
point3f rayDirection(const ray3f& r) { return {r.direction[0], r.direction[1], r.direction[2]}; }
// The direction is stored as given, not normalised; code that reads a ray parameter as a distance
// needs a unit direction from its caller.
ray3f makeRay(const point3f& o, const point3f& d)
{
    ray3f r;
    r.origin[0] = o.x;
    r.origin[1] = o.y;
    r.origin[2] = o.z;
    r.direction[0] = d.x;
    r.direction[1] = d.y;
    r.direction[2] = d.z;
    return r;
}

// Column-vector product M x (x, y, z, w).
MATH::point4<float> mulColumn(const matrix4f& m, const MATH::point4<float>& p)
{
    // The matrices here are built for row vectors, so callers pass the transposed matrix:
    // transpose(M) times a column gives the same four numbers as the row times M.
    MATH::point4<float> r;
    for (int i = 0; i < 4; ++i)
        r[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3) * p.w;
    return r;
}

// Two unit vectors completing `axis` to a right-handed frame.
void frameOf(const point3f& axis, point3f& u, point3f& v)
{
    // The cross products give u x v = axis, which is what makes the faces of the tubes and rings
    // below wind outwards.
    const point3f a = axis.normalized();
    // The helper must not be parallel to the axis, or the cross product vanishes. A unit axis with
    // |x| of at least 0.9 has |y| below 0.44, so switching to the y axis there keeps the two well
    // apart.
    const point3f helper = std::fabs(a.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    u = a.cross(helper).normalized();
    v = a.cross(u).normalized();
}

// A closed tube or cone between `from` and `to` (radius r0 at from, r1 at to),
// with caps; `sides` segments around.
void addFrustum(editMeshNode& m, const point3f& from, const point3f& to, float r0, float r1, int sides)
{
    // Adds 2 * sides + 2 vertices: the ring at `from`, the ring at `to`, then the two cap centres.
    // `from` and `to` must differ, since their difference is the axis.
    point3f u, v;
    frameOf(to - from, u, v);
    // Indices start at the current vertex count, so a shape can be appended to a mesh that already
    // holds others.
    const ulong32 base = m.vn();
    for (int ring = 0; ring < 2; ++ring) {
        const point3f c = ring == 0 ? from : to;
        const float r = ring == 0 ? r0 : r1;
        for (int s = 0; s < sides; ++s) {
            const float a = 2.0f * pi * float(s) / float(sides);
            m.addVertex(c + u * (r * std::cos(a)) + v * (r * std::sin(a)));
        }
    }
    // With r1 = 0 the second ring collapses onto `to`: the tube becomes a cone, and the triangles
    // of that cap have no area.
    const ulong32 c0 = m.addVertex(from), c1 = m.addVertex(to);
    for (int s = 0; s < sides; ++s) {
        // The modulo closes the ring: with 12 sides, segment 11 joins vertex 11 to vertex 0
        // instead of running into the next ring.
        const ulong32 a = base + ulong32(s), b = base + ulong32((s + 1) % sides);
        const ulong32 a1 = a + ulong32(sides), b1 = b + ulong32(sides);
        // Two triangles make the side wall and one goes to each cap; the caps run in opposite
        // directions so that both face away from the tube.
        m.addTriFace(a, b, b1);
        m.addTriFace(a, b1, a1);
        m.addTriFace(c0, b, a);
        m.addTriFace(c1, a1, b1);
    }
}

// A torus about `axis` through `centre`.
void addRing(editMeshNode& m, const point3f& centre, const point3f& axis, float radius, float tube)
{
    // Sweeps a hexagonal section around the axis in 48 steps, which gives 288 vertices and 576
    // triangles. `radius` reaches the middle of the tube, so the outer edge lies at radius + tube.
    point3f u, v;
    frameOf(axis, u, v);
    const point3f n = axis.normalized();
    constexpr int around = 48, section = 6;
    const ulong32 base = m.vn();
    for (int i = 0; i < around; ++i) {
        const float a = 2.0f * pi * float(i) / float(around);
        const point3f radial = u * std::cos(a) + v * std::sin(a);
        for (int j = 0; j < section; ++j) {
            const float b = 2.0f * pi * float(j) / float(section);
            m.addVertex(centre + radial * (radius + tube * std::cos(b)) + n * (tube * std::sin(b)));
        }
    }
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < section; ++j) {
            // Vertex (i, j) is number i * 6 + j after base. Both indices wrap, so the last section
            // joins the first and the last edge of a section joins its first.
            const ulong32 a = base + ulong32(i * section + j);
            const ulong32 b = base + ulong32(((i + 1) % around) * section + j);
            const ulong32 c = base + ulong32(((i + 1) % around) * section + (j + 1) % section);
            const ulong32 d = base + ulong32(i * section + (j + 1) % section);
            m.addTriFace(a, b, c);
            m.addTriFace(a, c, d);
        }
}

void addBox(editMeshNode& m, const point3f& centre, float half)
{
    // `half` is half the side length. Bits 0, 1 and 2 of a corner's number choose the positive
    // side in x, y and z, so corner 5 is (+, -, +).
    const ulong32 base = m.vn();
    for (int i = 0; i < 8; ++i)
        m.addVertex(centre + point3f((i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half));
    // Corners are listed so that each quad's normal points out of the box; for example 0, 2, 3 on
    // the lower z face gives a normal along -z.
    static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        m.addTriFace(base + ulong32(q[0]), base + ulong32(q[1]), base + ulong32(q[2]));
        m.addTriFace(base + ulong32(q[0]), base + ulong32(q[2]), base + ulong32(q[3]));
    }
}

void resetMesh(editMeshNode& m)
{
    // The add helpers append to what a mesh already holds, so a rebuild has to empty it first or
    // the new shape would be stacked on the old one.
    m.clear();
    m.invalidateRenderData();
}

// Nearest live face of `mesh` (placed by `world`) hit by the world ray.
bool hitMesh(const editMeshNode& mesh, const matrix4f& world, const ray3f& ray, point3f& hit, ulong32& face,
             float& t)
{
    if (mesh.fn() == 0)
        return false;
    // The ray is moved into the mesh's own space instead of moving the mesh. A placement that
    // cannot be inverted, such as one with a zero scale, counts as no hit.
    matrix4f toLocal = world;
    if (!toLocal.invert())
        return false;
    const point3f o = toLocal.transformPoint(rayOrigin(ray));
    // The direction is not normalised after the transform, so the parameter found by the mesh need
    // not be a world distance.
    const point3f d = toLocal.transformVector(rayDirection(ray));
    point3f localHit;
    if (!mesh.getRayIntersect(o, d, localHit, face, t))
        return false;
    hit = world.transformPoint(localHit);
    // Replaces the local parameter by the world distance from the ray's origin, so that hits on
    // meshes with different placements can be compared and sorted.
    t = (hit - rayOrigin(ray)).length();
    return true;
}

} // namespace

// ---- manipulatorWidget

manipulatorWidget::manipulatorWidget(bool visible, bool pickable_) : editableObject(visible)
{
    pickable = pickable_;
    highlighted = false;
    selected = false;
    color = CORE::color(200, 200, 200);
    auxColor = CORE::color(120, 120, 120);
    highlightColor = CORE::color(255, 230, 0);
    selectedColor = CORE::color(255, 150, 0);
}

void manipulatorWidget::setColor(const CORE::color& c) { color = c; }
void manipulatorWidget::setAuxColor(const CORE::color& c) { auxColor = c; }

void manipulatorWidget::render(RENDERING::renderingContext* context)
{
    // A cleared flag leaves out the children as well, while a hidden widget or a missing renderer
    // leaves out just this widget's own meshes: renderChildren still runs.
    if (!flag.cV())
        return;
    RENDERING::renderer* target = context != nullptr ? context->getRenderer() : nullptr;
    if (isVisible() && target != nullptr) {
        RS::renderStateStack* stack = context->pRenderStateStack;
        RENDERING::transformStack* transforms = context->pTransformStack;
        RS::lightingstate unlit;
        unlit.set(false, false);
        // The colours go into local copies, so `material` itself is unchanged. Highlight wins over
        // selection for the main mesh; the auxiliary mesh shows the highlight but ignores
        // selection.
        RS::materialstate mainMaterial = material;
        mainMaterial.diffuse = highlighted.cV() ? highlightColor.cV() : (selected.cV() ? selectedColor.cV() : color.cV());
        RS::materialstate auxMaterial = material;
        auxMaterial.diffuse = highlighted.cV() ? highlightColor.cV() : auxColor.cV();
        // Without a transform stack the placement is set directly on the renderer, and this method
        // does not put the earlier transform back afterwards.
        if (transforms != nullptr)
            transforms->pushTransformState(placement_, true);
        else
            target->setTransformState(placement_.worldMatrix.cV());
        if (stack != nullptr)
            stack->pushState(RS::renderstate::RS_LIGHTING, &unlit, true);
        for (int i = 0; i < 2; ++i) {
            editMeshNode& g = i == 0 ? geometry_ : auxGeometry_;
            // A widget may fill just one of its two meshes, as the rings and the centre box do; an
            // empty one gets no material and no draw call.
            if (g.fn() == 0)
                continue;
            RS::materialstate& m = i == 0 ? mainMaterial : auxMaterial;
            if (stack != nullptr)
                stack->pushState(RS::renderstate::RS_MATERIAL, &m, true);
            else
                target->setMaterialState(m);
            if (auto* draw = RENDERING::renderer::getMeshAccess().draw)
                draw(&g, context);
            // Every push is matched by a pop in reverse order: material inside the loop, then
            // lighting, then transform. A return between them would leave the stacks unbalanced,
            // and the pushed states are locals of this call.
            if (stack != nullptr)
                stack->popState(RS::renderstate::RS_MATERIAL, true);
        }
        if (stack != nullptr)
            stack->popState(RS::renderstate::RS_LIGHTING, true);
        if (transforms != nullptr)
            transforms->popTransformState(true);
    }
    renderChildren(context);
}

void manipulatorWidget::drawBBox(int colorIndex)
{
    // The box's twelve edges become the widget's segments, drawn with it.
    if (box.isNull())
        return;
    // Corner numbers use one bit per box axis, as in addBox, so the two ends of an edge differ in
    // exactly one bit.
    point3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = box.center + box.axes[0] * ((i & 1) ? box.extents.x : -box.extents.x) +
                     box.axes[1] * ((i & 2) ? box.extents.y : -box.extents.y) +
                     box.axes[2] * ((i & 4) ? box.extents.z : -box.extents.z);
    static const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                     {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Replaces whatever segments the widget had, so repeated calls do not pile up boxes.
    segments.clear();
    for (const auto& e : edges)
        segments.emplace_back(corners[e[0]], corners[e[1]]);
    // This overwrites the widget's main colour, which also affects later draws of its mesh until
    // setColor is called.
    if (colorIndex == 1)
        color = auxColor.cV();
}

void manipulatorWidget::intersectRay(const ray3f& ray, std::vector<hitPoint>& hits)
{
    // New hits are appended to `hits`, and entries already there keep their place. A widget that
    // is hidden or not pickable adds nothing.
    if (!pickable.cV() || !isVisible())
        return;
    const std::size_t first = hits.size();
    for (editMeshNode* g : {&geometry_, &auxGeometry_}) {
        point3f p;
        ulong32 face = 0;
        float t = 0.0f;
        if (hitMesh(*g, placement_.worldMatrix.cV(), ray, p, face, t)) {
            hitPoint h(g, std::int32_t(face), p, -1);
            h.distance = t;
            hits.push_back(h);
        }
    }
    // Sorts just the part added by this call, nearest first. With an empty list passed in, as
    // pickHandle does, front() is therefore the nearest hit on this widget.
    std::sort(hits.begin() + std::ptrdiff_t(first), hits.end(),
              [](const hitPoint& a, const hitPoint& b) { return a.distance < b.distance; });
}

bool manipulatorWidget::closestPointToRay(const MATH::line3<float>& line, const ray3f& ray, float& t)
{
    // Closest points of two lines: solve for the parameters along each.
    const point3f d1 = line.p1 - line.p0, d2 = rayDirection(ray);
    // Example: the line from (0,0,0) to (1,0,0) and a ray from (3,5,1) along (0,-1,0) give a = 1,
    // b = 0, c = 1, d = -3, e = 5, so t = (0 + 3) / 1 = 3.
    const point3f r = line.p0 - rayOrigin(ray);
    const float a = d1.dot(d1), b = d1.dot(d2), c = d2.dot(d2), d = d1.dot(r), e = d2.dot(r);
    const float denom = a * c - b * b;
    // Rejects a line or ray of zero length and directions that are nearly parallel, where no
    // single closest point exists. The limit is scaled by a * c, so the lengths of the two
    // directions do not matter.
    if (a <= 0.0f || c <= 0.0f || std::fabs(denom) <= 1e-9f * a * c)
        return false;
    // t counts in lengths of p1 - p0 and is not clamped: it can be negative or above 1, and the
    // ray's side of the solution may lie behind its origin. Callers check the range where it
    // matters.
    t = (b * e - c * d) / denom;
    return std::isfinite(t);
}

bool manipulatorWidget::closestPointToRay(const MATH::line3<float>& line, const ray3f& ray, point3f& out)
{
    float t = 0.0f;
    if (!closestPointToRay(line, ray, t))
        return false;
    out = line.p0 + (line.p1 - line.p0) * t;
    return true;
}

void manipulatorWidget::manipUnproject(const RENDERING::transformState& transform,
                                       const RENDERING::cameraState& camera, const RS::viewportstate& viewport,
                                       const point3f& p, point3f& out)
{
    // Takes x and y in pixels counted from the bottom left and depth from 0 to 1, and maps them to
    // -1..1. In a viewport 800 wide, x = 600 becomes 2 * 600 / 800 - 1 = 0.5. Width and height
    // must not be zero.
    const float w = float(viewport.width.cV()), h = float(viewport.height.cV());
    const MATH::point4<float> n(2.0f * p.x / w - 1.0f, 2.0f * p.y / h - 1.0f, 2.0f * p.z - 1.0f, 1.0f);
    // Undoes projection, view and then world, the reverse of the order in projectPoint, so the
    // result lies in the space that `transform` maps from.
    const matrix4f m = ((camera.projMatrix.cV().inverted() * camera.viewMatrix.cV().inverted()) *
                        transform.worldMatrix.cV().inverted())
                           .transposed();
    const MATH::point4<float> q = mulColumn(m, n);
    // The perspective divide; a zero w is left undivided instead of producing infinities.
    const float s = q.w == 0.0f ? 1.0f : 1.0f / q.w;
    out = {s * q.x, s * q.y, s * q.z};
}

void manipulatorWidget::manipPickRay(int x, int y, const RS::viewportstate& viewport,
                                     const RENDERING::cameraState& camera, const RENDERING::transformState& transform,
                                     point3f& origin, point3f& direction)
{
    // Unprojects the pixel at the near depth 0 and the far depth 1. `direction` holds the far
    // point until the near one is subtracted, so the order of these lines matters.
    manipUnproject(transform, camera, viewport, point3f(float(x), float(y), 0.0f), origin);
    manipUnproject(transform, camera, viewport, point3f(float(x), float(y), 1.0f), direction);
    direction -= origin;
    direction.normalize();
}

// ---- manipulator

manipulator::manipulator(bool visible, bool dragOnLeft, bool pickable_) : manipulatorWidget(visible, pickable_)
{
    active = true;
    dragging = false;
    dragOnLeftButton = dragOnLeft;
    // A 1 x 1 viewport keeps the divisions by width and height defined until the first render
    // stores the real size.
    viewport_.width = 1;
    viewport_.height = 1;
}

manipulator::~manipulator()
{
    // The registered delegates hold a pointer to this object, so they have to be withdrawn before
    // it goes away.
    if (registration_.window != nullptr)
        unRegisterCallbacks(registration_.window);
}

void manipulator::render(RENDERING::renderingContext* context)
{
    // Keeps the view for the mouse events that arrive between frames. A state the renderer does
    // not supply leaves the previous value in place.
    if (RENDERING::renderer* target = context != nullptr ? context->getRenderer() : nullptr) {
        if (const RENDERING::cameraState* camera = target->getCurrentCameraState()) {
            camera_.projMatrix = camera->projMatrix.cV();
            camera_.viewMatrix = camera->viewMatrix.cV();
        }
        if (const RS::viewportstate* vp = target->getCurrentViewportState()) {
            viewport_.x = vp->appliedX();
            viewport_.y = vp->appliedY();
            viewport_.width = vp->appliedWidth();
            viewport_.height = vp->appliedHeight();
        }
        // This has to be read before the base class draws, because drawing puts the widget's own
        // placement on top of the current transform.
        viewTransform_.worldMatrix = target->getCurrentTransformState();
    }
    manipulatorWidget::render(context);
}

ray3f manipulator::getManipSpaceRay(const ray3f& ray)
{
    // Maps a ray into the space of this manipulator's placement. If the placement cannot be
    // inverted, the ray comes back unchanged.
    matrix4f toLocal = placement_.worldMatrix.cV();
    if (!toLocal.invert())
        return ray;
    const point3f o = toLocal.transformPoint(rayOrigin(ray));
    point3f d = toLocal.transformVector(rayDirection(ray));
    // A scaled placement changes the vector's length, so it is brought back to one and distances
    // along the result are in local units.
    d.normalize();
    return makeRay(o, d);
}

void manipulator::addManipulatorWidget(manipulatorWidget* widget)
{
    // Stores a plain pointer without taking ownership, so the widget must outlive its place in the
    // list. Null and repeated pointers are ignored.
    if (widget != nullptr && std::find(widgets.begin(), widgets.end(), widget) == widgets.end())
        widgets.push_back(widget);
}

void manipulator::projectPoint(const point3f& p, point3f& out)
{
    // The counterpart of manipUnproject: the result is in pixels from the bottom left with depth 0
    // to 1. An x of 0.5 after the divide becomes (0.5 + 1) * 800 * 0.5 = 600 in a viewport 800
    // wide.
    const float w = float(viewport_.width.cV()), h = float(viewport_.height.cV());
    const matrix4f m =
        ((viewTransform_.worldMatrix.cV() * camera_.viewMatrix.cV()) * camera_.projMatrix.cV()).transposed();
    MATH::point4<float> q = mulColumn(m, MATH::point4<float>(p.x, p.y, p.z, 1.0f));
    const float s = q.w == 0.0f ? 1.0f : 1.0f / q.w;
    q = MATH::point4<float>(s * q.x, s * q.y, s * q.z, s * q.w);
    out = {(q.x + 1.0f) * w * 0.5f, (q.y + 1.0f) * h * 0.5f, (q.z + 1.0f) * 0.5f};
}

void manipulator::unProjectPoint(const point3f& p, point3f& out)
{
    manipUnproject(viewTransform_, camera_, viewport_, p, out);
}

bool manipulator::eventRay(float x, float y, ray3f& ray)
{
    // `ray` is written only when true is returned, so callers must not use it after a failure.
    const int w = viewport_.width.cV(), h = viewport_.height.cV();
    if (w <= 0 || h <= 0)
        return false;
    // Main-loop positions count from the top left of the window.
    const float lx = x - float(viewport_.x.cV());
    // The unprojection counts y from the bottom, so the event's y is flipped: with a height of 600
    // and a viewport y of 0, an event at 100 becomes 500.
    const float ly = float(h) - (y - float(viewport_.y.cV()));
    point3f o, d;
    manipPickRay(int(std::lround(lx)), int(std::lround(ly)), viewport_, camera_, viewTransform_, o, d);
    if (!std::isfinite(d.x) || !std::isfinite(o.x))
        return false;
    ray = makeRay(o, d);
    return true;
}

namespace {

using rayForm = void (manipulator::*)(int, int, ray3f&);

// The input-event forms: the ray through the event's position handed to the
// (x, y, ray) form, while the manipulator is active unless `always` (a drag
// ends even when the manipulator was switched off meanwhile).
void forwardEventRay(manipulator& m, const inputEvent& event, bool always, rayForm form)
{
    ray3f ray;
    // The handler receives the event's own coordinates cut to whole numbers, still counted from
    // the top left; the flipped ones are used just to build the ray.
    if ((always || m.active.cV()) && m.eventRay(event.getX(), event.getY(), ray))
        (m.*form)(int(event.getX()), int(event.getY()), ray);
}

} // namespace

// clang-format off
void manipulator::onMouseDragEnter(const inputEvent& e) { forwardEventRay(*this, e, false, &manipulator::onMouseDragEnter); }
// The handler names are overloaded; the rayForm parameter type is what selects the (int, int,
// ray3f&) version, so passing the address does not lead back to this function.
void manipulator::onMouseDrag(const inputEvent& e) { forwardEventRay(*this, e, false, &manipulator::onMouseDrag); }
void manipulator::onMouseDragLeave(const inputEvent& e) { forwardEventRay(*this, e, true, &manipulator::onMouseDragLeave); }
void manipulator::onMouseMove(const inputEvent& e) { forwardEventRay(*this, e, false, &manipulator::onMouseMove); }
void manipulator::onMouseClick(const inputEvent& e) { forwardEventRay(*this, e, false, &manipulator::onMouseClick); }
void manipulator::onMouseDoubleClick(const inputEvent& e) { forwardEventRay(*this, e, false, &manipulator::onMouseDoubleClick); }
// clang-format on

void manipulator::registerCallbacks(SYSTEM::INPUT::inputEventSource* window)
{
    if (window == nullptr)
        return;
    // One window at a time: registering again first withdraws the earlier delegates, which avoids
    // double calls and a stale window pointer.
    if (registration_.window != nullptr)
        unRegisterCallbacks(registration_.window);
    using namespace SYSTEM::INPUT;
    using SYSTEM::stubOf;
    registration_.delegates = {
        {MOUSE_DRAG_ENTER, inputEventDelegate(this, stubOf<&manipulator::eventDragEnter>)},
        {MOUSE_DRAG, inputEventDelegate(this, stubOf<&manipulator::eventDrag>)},
        {MOUSE_DRAG_LEAVE, inputEventDelegate(this, stubOf<&manipulator::eventDragLeave>)},
        {MOUSE_MOVE, inputEventDelegate(this, stubOf<&manipulator::eventMove>)},
        {MOUSE_LEFT_CLICK, inputEventDelegate(this, stubOf<&manipulator::eventClick>)},
        {MOUSE_LEFT_DOUBLE_CLICK, inputEventDelegate(this, stubOf<&manipulator::eventDoubleClick>)},
    };
    // The delegates stay stored because unRegisterCallbacks has to hand the same type and delegate
    // pairs back to the window.
    for (auto& [type, d] : registration_.delegates)
        window->registerInputEventCallBack(EVENT_TYPE(type), d);
    registration_.window = window;
}

void manipulator::unRegisterCallbacks(SYSTEM::INPUT::inputEventSource* window)
{
    // A window other than the registered one is ignored, which also makes a second call harmless
    // since the stored window is null by then.
    if (window == nullptr || window != registration_.window)
        return;
    for (auto& [type, d] : registration_.delegates)
        window->unRegisterInputEventCallBack(SYSTEM::INPUT::EVENT_TYPE(type), d);
    registration_.delegates.clear();
    registration_.window = nullptr;
}

void manipulator::notifyChange()
{
    // The callback is optional and receives the manipulator itself as its argument, so one
    // receiver can serve several manipulators.
    if (changeCallback)
        changeCallback->invoke(SYSTEM::toArgument(this));
}

void manipulator::notifyEnd()
{
    if (endCallback)
        endCallback->invoke(SYSTEM::toArgument(this));
}

// ---- globalManipulatorArrow

globalManipulatorArrow::globalManipulatorArrow()
{
    origin = point3f(0.0f, 0.0f, 0.0f);
    direction = point3f(1.0f, 0.0f, 0.0f);
    length = 1.0f;
    // Both radii and the head length are fractions of `length`, so an arrow keeps its proportions
    // at any length.
    bodyRadius = 0.03f;
    headRadius = 0.08f;
    headLength = 0.25f;
    updateGeom();
}

globalManipulatorArrow::globalManipulatorArrow(const globalManipulatorArrow& other)
    : manipulatorWidget(other), origin(other.origin), direction(other.direction), length(other.length),
      bodyRadius(other.bodyRadius), headRadius(other.headRadius), headLength(other.headLength)
{
}

globalManipulatorArrow& globalManipulatorArrow::operator=(const globalManipulatorArrow& other)
{
    if (this != &other) {
        manipulatorWidget::operator=(other);
        origin = other.origin;
        direction = other.direction;
        length = other.length;
        bodyRadius = other.bodyRadius;
        headRadius = other.headRadius;
        headLength = other.headLength;
        // These pointers must lead to this object's own meshes; with the other arrow's pointers,
        // updateGeom would rebuild that arrow instead of this one.
        head_ = &auxGeometry_;
        body_ = &geometry_;
    }
    return *this;
}

void globalManipulatorArrow::updateGeom()
{
    // Rebuilds both meshes from the fields. Setting a field here does not reshape the arrow, so
    // call this after changing origin, direction, length or a radius.
    resetMesh(*body_);
    resetMesh(*head_);
    const point3f dir = direction.cV().normalized();
    const float len = std::max(length.cV(), 1e-6f);
    // The head takes at most half the arrow, so the body never has zero or negative length. With
    // length 10 and headLength 0.25 the head is 2.5 long and the neck lies at 7.5; a headLength of
    // 0.8 would be cut to 5.
    const float headLen = std::min(headLength.cV() * len, 0.5f * len);
    const point3f o = origin.cV(), neck = o + dir * (len - headLen), tip = o + dir * len;
    addFrustum(*body_, o, neck, bodyRadius.cV() * len, bodyRadius.cV() * len, 12);
    addFrustum(*head_, neck, tip, headRadius.cV() * len, 0.0f, 16);
    body_->computeVertexFaceNormalizedNormals(true);
    head_->computeVertexFaceNormalizedNormals(true);
}

// ---- globalManipulator

globalManipulator::globalManipulator() : manipulator(true, false, true)
{
    size = 10.0f;
    pickTolerance = 0.12f;
    minimumScale = 0.01f;
    // Comes last because the handle meshes are built from `size`.
    buildWidgets();
}

globalManipulator::globalManipulator(const globalManipulator& other)
    : manipulator(other), size(other.size), pickTolerance(other.pickTolerance), minimumScale(other.minimumScale),
      pose_(other.pose_), pivot_(other.pivot_), activeHandle_(HANDLE_NONE)
{
    std::copy(std::begin(other.enabled_), std::end(other.enabled_), std::begin(enabled_));
    std::copy(std::begin(other.shown_), std::end(other.shown_), std::begin(shown_));
    std::copy(std::begin(other.captionShown_), std::end(other.captionShown_), std::begin(captionShown_));
    std::copy(std::begin(other.captions_), std::end(other.captions_), std::begin(captions_));
    std::copy(std::begin(other.captionColors_), std::end(other.captionColors_), std::begin(captionColors_));
    // `widgets` holds pointers to a manipulator's own members, so the list is rebuilt here to name
    // this object's handles and not those of `other`. The arrows, rings and centre are built
    // afresh, not copied.
    buildWidgets();
}

globalManipulator& globalManipulator::operator=(const globalManipulator& other)
{
    if (this != &other) {
        manipulator::operator=(other);
        size = other.size;
        pickTolerance = other.pickTolerance;
        minimumScale = other.minimumScale;
        pose_ = other.pose_;
        pivot_ = other.pivot_;
        std::copy(std::begin(other.enabled_), std::end(other.enabled_), std::begin(enabled_));
        std::copy(std::begin(other.shown_), std::end(other.shown_), std::begin(shown_));
        std::copy(std::begin(other.captionShown_), std::end(other.captionShown_), std::begin(captionShown_));
        std::copy(std::begin(other.captions_), std::end(other.captions_), std::begin(captions_));
        std::copy(std::begin(other.captionColors_), std::end(other.captionColors_), std::begin(captionColors_));
        // The target takes over no drag: with HANDLE_NONE, onRightMouseButtonDrag returns at once
        // whatever `dragging` says.
        activeHandle_ = HANDLE_NONE;
        buildWidgets();
    }
    return *this;
}

void globalManipulator::init() { buildWidgets(); }

void globalManipulator::buildWidgets()
{
    // Builds the handles around the local origin along the local axes; placeWidgets then moves
    // them to the pivot. Run this after a change of `size`, because pickHandle reads the field
    // directly while the meshes take their dimensions here.
    static const CORE::color axisColors[3] = {CORE::color(220, 40, 40), CORE::color(40, 200, 40),
                                              CORE::color(50, 80, 230)};
    widgets.clear();
    const float s = size.cV();
    for (int i = 0; i < 3; ++i) {
        point3f axis(0, 0, 0);
        axis[i] = 1.0f;
        globalManipulatorArrow& a = arrows_[i];
        a.origin = point3f(0, 0, 0);
        a.direction = axis;
        a.length = s;
        a.bodyRadius = 0.03f;
        a.headRadius = 0.08f;
        a.updateGeom();
        a.setColor(axisColors[i]);
        a.setAuxColor(axisColors[i]);
        manipulatorWidget& r = rings_[i];
        resetMesh(r.geometry());
        // With size 10 the ring has radius 8 and tube radius 0.2. pickHandle repeats the factor
        // 0.8 for its tolerance test, so the two must change together.
        addRing(r.geometry(), point3f(0, 0, 0), axis, 0.8f * s, 0.02f * s);
        r.geometry().computeVertexFaceNormalizedNormals(true);
        r.setColor(axisColors[i]);
        addManipulatorWidget(&a);
    }
    for (manipulatorWidget& r : rings_)
        addManipulatorWidget(&r);
    resetMesh(centre_.geometry());
    // The argument is a half side: with size 10 it is 0.8, so the box is 1.6 wide.
    addBox(centre_.geometry(), point3f(0, 0, 0), 0.08f * s);
    centre_.geometry().computeVertexFaceNormalizedNormals(true);
    centre_.setColor(CORE::color(230, 230, 230));
    addManipulatorWidget(&centre_);
    placeWidgets();
}

void globalManipulator::placeWidgets()
{
    // Handles sit at the current pivot along the current (normalised) axes,
    // so they keep their size however the object was scaled.
    matrix4f frame(true);
    // Each row holds the image of one local axis, which is how a row-vector matrix stores its
    // frame.
    for (int i = 0; i < 3; ++i) {
        const point3f a = currentAxis(i);
        frame(i, 0) = a.x;
        frame(i, 1) = a.y;
        frame(i, 2) = a.z;
    }
    frame.setTranslation(currentPivot());
    // The manipulator and its handles share one placement, as the handle meshes are already built
    // relative to the pivot.
    placement_.worldMatrix = frame;
    for (manipulatorWidget* w : widgets)
        w->placement().worldMatrix = frame;
    // Visibility slots 0 to 2 belong to the arrows, 3 to 5 to the rings and 9 to the centre box.
    for (int i = 0; i < 3; ++i) {
        arrows_[i].setVisible(shown_[i]);
        rings_[i].setVisible(shown_[3 + i]);
    }
    centre_.setVisible(shown_[9]);
}

point3f globalManipulator::currentAxis(int i) const
{
    // The axes are normalised one by one but not made perpendicular to each other, so a sheared
    // pose gives slanted handles.
    point3f a(0, 0, 0);
    a[i] = 1.0f;
    point3f d = pose_.transformVector(a);
    // A pose that flattens this axis to nothing gives no direction, so the untransformed axis is
    // used in its place.
    if (d.lengthSquared() == 0.0f)
        return a;
    d.normalize();
    return d;
}

bool globalManipulator::isHandleEnabled(HANDLE h) const
{
    // A handle must be both enabled and shown to be grabbed. Arrows and rings use their HANDLE
    // value as the index, and the free scale uses slot 9, the one placeWidgets reads for the
    // centre box.
    switch (h) {
    case HANDLE_TRANSLATE_X: case HANDLE_TRANSLATE_Y: case HANDLE_TRANSLATE_Z:
    case HANDLE_ROTATE_X: case HANDLE_ROTATE_Y: case HANDLE_ROTATE_Z:
        return enabled_[h] && shown_[h];
    case HANDLE_SCALE_FREE: return enabled_[9] && shown_[9];
    default: return false;
    }
}

void globalManipulator::render(RENDERING::renderingContext* context)
{
    placeWidgets();
    // Capture the view, then draw the handles (not the base's own geometry).
    if (!flag.cV())
        return;
    // Runs before the visibility test, so a hidden manipulator still records the view for later
    // events.
    manipulator::render(context);
    if (!isVisible())
        return;
    for (manipulatorWidget* w : widgets)
        w->render(context);
}

bool globalManipulator::rayPlane(const ray3f& ray, const point3f& origin, const point3f& normal,
                                 point3f& out) const
{
    const point3f o = rayOrigin(ray), d = rayDirection(ray);
    // Example: a ray from (0,0,5) along (0,0,-1) against the plane z = 0 with normal (0,0,1) gives
    // denom = -1 and t = -5 / -1 = 5, so `out` is the origin.
    const float denom = d.dot(normal);
    if (std::fabs(denom) < 1e-6f)
        return false;
    const float t = (origin - o).dot(normal) / denom;
    // Written as a negated comparison so that NaN is refused too, along with planes behind the
    // ray's origin.
    if (!(t >= 0.0f))
        return false;
    out = o + d * t;
    return true;
}

globalManipulator::HANDLE globalManipulator::pickHandle(const ray3f& ray)
{
    // Picks in four passes: exact hits on centre and arrows, exact hits on rings, near misses of
    // arrows, near misses of rings. The first pass that finds something decides. Placement comes
    // first because the hit tests use each widget's matrix and visibility.
    placeWidgets();
    // A ring seen edge-on gives no usable angle: it cannot be grabbed.
    auto ringUsable = [&](int i) { return std::fabs(rayDirection(ray).dot(currentAxis(i))) > 0.2f; };
    HANDLE best = HANDLE_NONE;
    float bestT = std::numeric_limits<float>::max();
    auto consider = [&](HANDLE h, manipulatorWidget& w) {
        if (!isHandleEnabled(h))
            return;
        std::vector<hitPoint> hits;
        w.intersectRay(ray, hits);
        // Within a pass the nearest hit wins. bestT is still at its maximum when the rings are
        // tried, since that pass is reached just when nothing was hit before.
        if (!hits.empty() && hits.front().distance < bestT) {
            bestT = hits.front().distance;
            best = h;
        }
    };
    // The centre and the arrows come before the rings that pass behind or
    // in front of them.
    consider(HANDLE_SCALE_FREE, centre_);
    for (int i = 0; i < 3; ++i)
        consider(HANDLE(HANDLE_TRANSLATE_X + i), arrows_[i]);
    if (best != HANDLE_NONE)
        return best;
    // The 0.2 limit in ringUsable means that the ray must meet the ring's plane at more than about
    // 11.5 degrees, given a unit ray direction.
    for (int i = 0; i < 3; ++i)
        if (ringUsable(i))
            consider(HANDLE(HANDLE_ROTATE_X + i), rings_[i]);
    if (best != HANDLE_NONE)
        return best;
    // Thin handles are hard to hit exactly: take the arrow or ring that
    // passes within the tolerance of the ray.
    const float tol = pickTolerance.cV() * size.cV();
    // The tolerance is relative to the handle size: 0.12 * 10 gives 1.2 units with the default
    // values.
    const point3f c = currentPivot();
    float bestDistance = tol;
    for (int i = 0; i < 3; ++i) {
        if (!isHandleEnabled(HANDLE(HANDLE_TRANSLATE_X + i)))
            continue;
        // The second point is one unit along the axis, so t is a length and can be compared with
        // `size`, which is the arrow's full length.
        const MATH::line3<float> axis(c, c + currentAxis(i));
        float t = 0.0f;
        if (!closestPointToRay(axis, ray, t) || t < 0.0f || t > size.cV())
            continue;
        const point3f p = c + currentAxis(i) * t;
        const point3f o = rayOrigin(ray), d = rayDirection(ray);
        // Removes the part of p - o that runs along the ray; what remains is the perpendicular
        // distance. This holds only for a unit direction.
        const float dist = ((p - o) - d * (p - o).dot(d)).length();
        if (dist < bestDistance) {
            bestDistance = dist;
            best = HANDLE(HANDLE_TRANSLATE_X + i);
        }
    }
    if (best != HANDLE_NONE)
        return best;
    for (int i = 0; i < 3; ++i) {
        if (!isHandleEnabled(HANDLE(HANDLE_ROTATE_X + i)) || !ringUsable(i))
            continue;
        point3f p;
        if (!rayPlane(ray, c, currentAxis(i), p))
            continue;
        // The distance is measured in the ring's plane, from its centre line: with size 10 a point
        // 8.5 from the pivot is 0.5 off and within the tolerance of 1.2.
        const float dist = std::fabs((p - c).length() - 0.8f * size.cV());
        if (dist < bestDistance) {
            bestDistance = dist;
            best = HANDLE(HANDLE_ROTATE_X + i);
        }
    }
    return best;
}

void globalManipulator::onMouseMove(int, int, ray3f& ray)
{
    // Highlights stay frozen during a drag, so passing over another handle does not light it up.
    if (dragging.cV())
        return;
    const HANDLE h = pickHandle(ray);
    for (int i = 0; i < 3; ++i) {
        arrows_[i].highlighted = h == HANDLE(HANDLE_TRANSLATE_X + i);
        rings_[i].highlighted = h == HANDLE(HANDLE_ROTATE_X + i);
    }
    centre_.highlighted = h == HANDLE_SCALE_FREE;
}

void globalManipulator::onRightMouseButtonDragEnter(int, int, ray3f& ray)
{
    // Records the reference for the whole drag. grabbedT_ is a position along the axis for a move
    // and a distance from the pivot for a scale; grabbed_ is the point in the ring's plane for a
    // rotation.
    activeHandle_ = pickHandle(ray);
    if (activeHandle_ == HANDLE_NONE)
        return;
    dragging = true;
    dragPose_ = pose_;
    const point3f c = currentPivot();
    // These comparisons rely on the HANDLE order: the three moves, then the three rotations, then
    // the scale.
    if (activeHandle_ <= HANDLE_TRANSLATE_Z) {
        const int i = activeHandle_ - HANDLE_TRANSLATE_X;
        if (!closestPointToRay(MATH::line3<float>(c, c + currentAxis(i)), ray, grabbedT_))
            activeHandle_ = HANDLE_NONE;
    } else if (activeHandle_ <= HANDLE_ROTATE_Z) {
        const int i = activeHandle_ - HANDLE_ROTATE_X;
        if (!rayPlane(ray, c, currentAxis(i), grabbed_))
            activeHandle_ = HANDLE_NONE;
    } else {
        // Uniform scale: the distance of the ray from the pivot grows and shrinks.
        const point3f o = rayOrigin(ray), d = rayDirection(ray);
        // The lower limit, 0.01 at size 10, keeps the later division away from zero when the pivot
        // itself is grabbed. From there, a ray 0.05 away already gives a factor of 5.
        grabbedT_ = std::max(((c - o) - d * (c - o).dot(d)).length(), 1e-3f * size.cV());
        grabbed_ = o + d * (c - o).dot(d);
    }
    // The grab can fail after a handle was picked, for example when the ray runs along the arrow;
    // then no drag is started.
    if (activeHandle_ == HANDLE_NONE)
        dragging = false;
}

void globalManipulator::onRightMouseButtonDrag(int, int, ray3f& ray)
{
    if (!dragging.cV() || activeHandle_ == HANDLE_NONE)
        return;
    // Every step is computed from the pose at drag enter, so that rounding
    // does not accumulate over a long drag.
    const matrix4f start = dragPose_;
    const point3f c = start.transformPoint(pivot_);
    // Must come before the branches: currentAxis reads pose_, and rotateManip and scaleManip
    // multiply onto it, so without this each step would build on the one before.
    pose_ = start;
    if (activeHandle_ <= HANDLE_TRANSLATE_Z) {
        const int i = activeHandle_ - HANDLE_TRANSLATE_X;
        const point3f axis = currentAxis(i);
        float t = 0.0f;
        if (!closestPointToRay(MATH::line3<float>(c, c + axis), ray, t))
            return;
        // Only the difference from the grab counts, so the handle does not jump to the pointer:
        // grabbed at 2 and now at 5 moves the pose by 3 along the axis.
        pose_ = start * matrix4f::translation(axis * (t - grabbedT_));
    } else if (activeHandle_ <= HANDLE_ROTATE_Z) {
        const int i = activeHandle_ - HANDLE_ROTATE_X;
        const point3f axis = currentAxis(i);
        point3f p;
        if (!rayPlane(ray, c, axis, p))
            return;
        const point3f a = (grabbed_ - c).normalized(), b = (p - c).normalized();
        // The cross product measured along the axis gives the sine and the dot product the cosine,
        // so the angle is signed. With axis z, going from (1,0,0) to (0,1,0) gives atan2(1, 0), a
        // quarter turn.
        const float angle = std::atan2(a.cross(b).dot(axis), a.dot(b));
        rotateManip(matrix4f::rotation(axis, angle));
    } else {
        const point3f o = rayOrigin(ray), d = rayDirection(ray);
        const float dist = ((c - o) - d * (c - o).dot(d)).length();
        // Moving from distance 3 to 6 gives factor 2. The lower limit keeps the factor positive,
        // as scaleManip requires, and it applies to this drag alone, not to the total scale of the
        // pose.
        const float f = std::max(dist / grabbedT_, minimumScale.cV());
        scaleManip(point3f(f, f, f));
    }
    // The move branch needs this call, because it sets pose_ directly; the other two have already
    // placed the handles through their helpers.
    placeWidgets();
    notifyChange();
}

void globalManipulator::onRightMouseButtonDragLeave(int, int, ray3f&)
{
    // Without a drag in progress nothing happens, so the end callback is fired only after a
    // successful grab. The drag state is cleared first, so the callback sees it finished.
    if (!dragging.cV())
        return;
    dragging = false;
    activeHandle_ = HANDLE_NONE;
    notifyEnd();
}

void globalManipulator::getState(globalManipulatorState& state) const
{
    // Describes the pose by four points, the pivot and one unit step along each axis, together
    // with their images. With pivot (1,2,3) the second reference point is (2,2,3). poseFromState
    // turns this back into a matrix.
    state.reference = {pivot_, pivot_ + point3f(1, 0, 0), pivot_ + point3f(0, 1, 0), pivot_ + point3f(0, 0, 1)};
    state.current.clear();
    for (const point3f& p : state.reference)
        state.current.push_back(pose_.transformPoint(p));
}

bool globalManipulator::setState(const globalManipulatorState& state)
{
    matrix4f pose;
    // The pose goes into a local first, so a state that is refused leaves pivot and pose as they
    // were. Success also guarantees at least four reference points, so front() is valid.
    if (!poseFromState(state, pose))
        return false;
    pivot_ = state.reference.front();
    pose_ = pose;
    placeWidgets();
    return true;
}

void globalManipulator::transform(const matrix4f& m)
{
    // m is applied after the existing pose, so it acts in the space the pose leads to, not along
    // the object's own axes.
    pose_ = pose_ * m;
    placeWidgets();
}

void globalManipulator::rotateManip(const MATH::quaternion<float>& q)
{
    // Row i of a row-vector matrix is the image of the i-th axis.
    matrix4f m(true);
    const point3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const point3f r = q.rotate(axes[i]);
        m(i, 0) = r.x;
        m(i, 1) = r.y;
        m(i, 2) = r.z;
    }
    rotateManip(m);
}

void globalManipulator::rotateManip(const matrix4f& m)
{
    matrix4f r = m;
    // Any translation in m is dropped, so the pivot stays where it is.
    r.setTranslation(point3f(0, 0, 0));
    const point3f c = currentPivot();
    // Read from left to right: apply the pose, bring the pivot to the origin, rotate, and move it
    // back.
    pose_ = pose_ * matrix4f::translation(-c) * r * matrix4f::translation(c);
    placeWidgets();
}

void globalManipulator::translateManip(const point3f& t)
{
    // The offset is added after the pose, so it is not affected by the pose's rotation or scale.
    pose_ = pose_ * matrix4f::translation(t);
    placeWidgets();
}

void globalManipulator::scaleManip(const point3f& s)
{
    // Zero, negative, NaN and infinite factors are ignored without a notice, which keeps the pose
    // invertible and finite as far as the scale is concerned.
    if (!(s.x > 0.0f) || !(s.y > 0.0f) || !(s.z > 0.0f) || !std::isfinite(s.x) || !std::isfinite(s.y) ||
        !std::isfinite(s.z))
        return;
    // Scale along the current axes: into the axis frame, scale, back.
    matrix4f frame(true);
    for (int i = 0; i < 3; ++i) {
        const point3f a = currentAxis(i);
        frame(i, 0) = a.x;
        frame(i, 1) = a.y;
        frame(i, 2) = a.z;
    }
    frame.setTranslation(currentPivot());
    matrix4f toFrame = frame;
    // The frame cannot be inverted when the current axes lie in one plane; the pose is then left
    // alone.
    if (!toFrame.invert())
        return;
    // The pivot is the frame's origin and so stays fixed: with factors of 2, a point one unit from
    // it ends up two units away.
    pose_ = pose_ * toFrame * matrix4f::scaling(s) * frame;
    placeWidgets();
}

void globalManipulator::reset()
{
    // Drops the pose and any drag but keeps the pivot, and calls neither callback.
    pose_.setIdentity();
    activeHandle_ = HANDLE_NONE;
    dragging = false;
    placeWidgets();
}

void globalManipulator::setPivot(const point3f& p)
{
    // The pivot is given in the space before the pose, as the drag code transforms it by the pose.
    // Changing it moves the handles, not the object.
    pivot_ = p;
    placeWidgets();
}

void globalManipulator::setAxisCaption(std::uint64_t axis, const wstring& caption, const CORE::color& c)
{
    if (axis > 2)
        return;
    captions_[axis] = caption;
    captionColors_[axis] = c;
    // The arrow gets the text at once, but updateLabels blanks it again unless the caption is
    // marked as shown, which addLabels does for captions that are not empty.
    arrows_[axis].caption = caption;
}

void globalManipulator::updateLabels(RENDERING::renderingContext*)
{
    // Captions follow the arrow tips: kept on the arrows for the view to draw.
    for (int i = 0; i < 3; ++i) {
        arrows_[i].caption = captionShown_[i] ? captions_[i] : wstring();
        // Clearing first keeps repeated calls from piling up segments, and removes the old one
        // when a caption is switched off.
        arrows_[i].segments.clear();
        if (captionShown_[i])
            arrows_[i].segments.emplace_back(point3f(0, 0, 0), currentAxis(i) * size.cV());
    }
}

void globalManipulator::addLabels(GUI::window*)
{
    for (int i = 0; i < 3; ++i)
        captionShown_[i] = !captions_[i].empty();
}

// ---- arrowManipulator

arrowManipulator::arrowManipulator(const point3f& start, const point3f& end)
    : manipulator(true, false, true), start_(start), end_(end)
{
    // Has to be set before init, whose two-argument form reads the radius from this field.
    radius = 0.05f;
    init(start, end);
}

arrowManipulator::arrowManipulator(const arrowManipulator& other)
    : manipulator(other), position(other.position), radius(other.radius), start_(other.start_), end_(other.end_),
      arrow_(other.arrow_)
{
    // A copied list would still name the other object's arrow, so it is emptied and refilled with
    // this one's.
    widgets.clear();
    addManipulatorWidget(&arrow_);
}

arrowManipulator& arrowManipulator::operator=(const arrowManipulator& other)
{
    if (this != &other) {
        manipulator::operator=(other);
        position = other.position;
        radius = other.radius;
        start_ = other.start_;
        end_ = other.end_;
        arrow_ = other.arrow_;
        widgets.clear();
        addManipulatorWidget(&arrow_);
        grabbed_ = false;
    }
    return *this;
}

void arrowManipulator::init(const point3f& start, const point3f& end) { init(start, end, radius.cV()); }

void arrowManipulator::init(const point3f& start, const point3f& end, float r)
{
    start_ = start;
    end_ = end;
    radius = r;
    position = start;
    const float len = (end - start).length();
    // The arrow is modelled at the local origin and moved by its placement, so a drag changes one
    // matrix and never rebuilds the mesh.
    arrow_.origin = point3f(0, 0, 0);
    // Coinciding points give no direction, so a unit arrow along x is shown. It cannot be dragged,
    // since closestPointToRay refuses a line of zero length.
    arrow_.direction = len > 0.0f ? (end - start) / len : point3f(1, 0, 0);
    arrow_.length = len > 0.0f ? len : 1.0f;
    // `r` is a fraction of the arrow's length, not an absolute size: 0.05 on an arrow 4 long gives
    // a body radius of 0.2 and a head radius of 0.5.
    arrow_.bodyRadius = r;
    arrow_.headRadius = 2.5f * r;
    arrow_.updateGeom();
    arrow_.placement().worldMatrix = matrix4f::translation(start);
    widgets.clear();
    addManipulatorWidget(&arrow_);
}

void arrowManipulator::onRightMouseButtonDragEnter(int, int, ray3f& ray)
{
    std::vector<hitPoint> hits;
    arrow_.intersectRay(ray, hits);
    // A grab needs both a hit on the mesh and a usable position on the line; grabbedT_ is valid
    // only while grabbed_ is true.
    grabbed_ = !hits.empty() && closestPointToRay(MATH::line3<float>(start_, end_), ray, grabbedT_);
    grabStart_ = position.cV();
    dragging = grabbed_;
}

void arrowManipulator::onRightMouseButtonDrag(int, int, ray3f& ray)
{
    if (!grabbed_)
        return;
    float t = 0.0f;
    if (!closestPointToRay(MATH::line3<float>(start_, end_), ray, t))
        return;
    // t is a fraction of the line from start_ to end_, not a length. With ends (0,0,0) and
    // (4,0,0), going from 0.25 to 0.75 moves the arrow by 4 * 0.5 = 2. start_ and end_ stay fixed
    // during the drag, so both values refer to the same line.
    const point3f p = grabStart_ + (end_ - start_) * (t - grabbedT_);
    position = p;
    arrow_.placement().worldMatrix = matrix4f::translation(p);
    notifyChange();
}

void arrowManipulator::onRightMouseButtonDragLeave(int, int, ray3f&)
{
    if (!grabbed_)
        return;
    grabbed_ = false;
    dragging = false;
    // The arrow's line follows it for the next drag.
    const point3f shift = position.cV() - start_;
    // Both ends move by the same amount, so length and direction are kept: after a move of 2 the
    // ends (0,0,0) and (4,0,0) become (2,0,0) and (6,0,0).
    start_ += shift;
    end_ += shift;
    notifyEnd();
}

// ---- states

bool poseFromState(const globalManipulatorState& state, matrix4f& pose)
{
    // Each list needs an origin and three axis points, in that order; further points are ignored.
    // `pose` is written only on success.
    if (state.reference.size() < 4 || state.current.size() < 4)
        return false;
    // Rows of the reference and current frames: axes relative to the origin.
    matrix4f ref(true), cur(true);
    for (int i = 0; i < 3; ++i) {
        const point3f r = state.reference[std::size_t(i) + 1] - state.reference[0];
        const point3f c = state.current[std::size_t(i) + 1] - state.current[0];
        ref(i, 0) = r.x; ref(i, 1) = r.y; ref(i, 2) = r.z;
        cur(i, 0) = c.x; cur(i, 1) = c.y; cur(i, 2) = c.z;
    }
    ref.setTranslation(state.reference[0]);
    cur.setTranslation(state.current[0]);
    // Reference axes that lie in one plane do not determine a pose, so such a state is refused.
    if (!ref.invert())
        return false;
    // Goes from reference space into the local frame and out through the current one. For a state
    // from getState, cur equals ref * pose, so the product gives back that pose.
    const matrix4f m = ref * cur;
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.m[i]))
            return false;
    pose = m;
    return true;
}

} // namespace NUX::MESH::EDITING::MANIPULATOR
