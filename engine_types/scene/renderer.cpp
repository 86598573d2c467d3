/*
 * Converts between world space and window pixels, and queues meshes for drawing in depth order.
 * The conversions read the back end's current camera and viewport through currentViewProjection,
 * and pickRay is built from two unproject calls. For drawing, insertToDepthOrdering snapshots a
 * mesh's transform, render states and depth into a list, which renderDepthOrdering later sorts and
 * hands entry by entry to drawEntry. Meshes are reached through one process-wide set of callbacks,
 * so these have to be installed before the first insertion for an entry to get its mesh's own
 * states and centre.
 */
#include "engine_types/scene/renderer.h"

#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"

#include <algorithm>
#include <cstdio>

namespace NUX::RENDERING {

namespace {
// The record is built on the first call, so code that installs callbacks during static
// initialisation finds it ready.
renderer::meshAccess& access()
{
    static renderer::meshAccess a;
    return a;
}
} // namespace

void renderer::setMeshAccess(const meshAccess& a) { access() = a; }
const renderer::meshAccess& renderer::getMeshAccess() { return access(); }

// The entry holds raw mesh pointers and does not own them: clearing the vector deletes no mesh. A
// mesh must therefore outlive the drawing of the lists it was inserted into.
depthOrderingEntry::~depthOrderingEntry()
{
    translucent = 0;
    centres.clear();
    states.clear();
    meshes.clear();
}

renderer::depthOrderingVector::~depthOrderingVector()
{
    // Each entry goes with the last list that shares it.
    entries.clear();
}

// A back end that does not override this returns false and leaves the buffer untouched.
bool renderer::readPixels(int, int, int, int, std::uint8_t*) const { return false; }

bool renderer::currentViewProjection(MATH::matrix4<float>& viewProj, float& vx, float& vy, float& vw,
                                     float& vh) const
{
    const cameraState* camera = getCurrentCameraState();
    const RENDERSTATE::viewportstate* viewport = getCurrentViewportState();
    // The test comes before the first write, so on a false return the outputs keep their old
    // values. Requiring a positive size also keeps unproject from dividing by zero.
    if (camera == nullptr || viewport == nullptr || viewport->appliedWidth() <= 0 ||
        viewport->appliedHeight() <= 0)
        return false;
    // Matrices apply from left to right here, so the view has to stand before the projection.
    viewProj = camera->viewMatrix.cV() * camera->projMatrix.cV();
    vx = float(viewport->appliedX());
    vy = float(viewport->appliedY());
    vw = float(viewport->appliedWidth());
    vh = float(viewport->appliedHeight());
    return true;
}

bool renderer::project(const MATH::point3<float>& world, MATH::point3<float>& screen) const
{
    MATH::matrix4<float> vp;
    float vx, vy, vw, vh;
    if (!currentViewProjection(vp, vx, vy, vw, vh))
        return false;
    const MATH::point4<float> clip = vp.transform(MATH::point4<float>(world, 1.0f));
    // Written as a negation so that a NaN w is rejected too, along with points at or behind the
    // eye.
    if (!(clip.w > 0.0f))
        return false;
    const float nx = clip.x / clip.w, ny = clip.y / clip.w, nz = clip.z / clip.w;
    // The y axis flips because window rows grow downwards. In an 800 by 600 viewport at (0, 0), nx
    // = 0.5 and ny = 0.5 give x = 1.5 * 0.5 * 800 = 600 and y = 0.5 * 0.5 * 600 = 150.
    screen = {vx + (nx + 1.0f) * 0.5f * vw, vy + (1.0f - ny) * 0.5f * vh, nz};
    return true;
}

bool renderer::unproject(const MATH::point3<float>& screen, MATH::point3<float>& world) const
{
    MATH::matrix4<float> vp;
    float vx, vy, vw, vh;
    // The matrix is inverted in place once it has been filled; one that cannot be inverted ends
    // the call with world unchanged.
    if (!currentViewProjection(vp, vx, vy, vw, vh) || !vp.invert())
        return false;
    const float nx = (screen.x - vx) / vw * 2.0f - 1.0f;
    const float ny = 1.0f - (screen.y - vy) / vh * 2.0f;
    // Reverses the mapping of project: pixel (600, 150) in that 800 by 600 viewport gives nx = ny
    // = 0.5 again. The depth passes through unscaled, as it does there.
    const MATH::point4<float> p = vp.transform(MATH::point4<float>(nx, ny, screen.z, 1.0f));
    if (p.w == 0.0f)
        return false;
    world = {p.x / p.w, p.y / p.w, p.z / p.w};
    return true;
}

bool renderer::pickRay(float x, float y, MATH::point3<float>& origin, MATH::point3<float>& direction) const
{
    MATH::point3<float> nearPoint, farPoint;
    // Depth 0 lies on the near plane and depth 1 on the far plane, so the difference of the two
    // points runs away from the eye. The outputs are written after both calls succeed.
    if (!unproject({x, y, 0.0f}, nearPoint) || !unproject({x, y, 1.0f}, farPoint))
        return false;
    const MATH::point3<float> d = farPoint - nearPoint;
    if (d.lengthSquared() == 0.0f)
        return false;
    origin = nearPoint;
    direction = d.normalized();
    return true;
}

void renderer::insertToDepthOrdering(renderingContext* context, depthOrderingVector& list,
                                     const transformState& transform, MESH::meshInterface* mesh,
                                     depthOrderingType type)
{
    insertToDepthOrdering(context, list, transform, mesh, false, type);
}

void renderer::insertToDepthOrdering(renderingContext* context, depthOrderingVector& list,
                                     const transformState& transform, MESH::meshInterface* mesh, bool forceBlend,
                                     depthOrderingType type)
{
    if (mesh == nullptr)
        return;
    auto entry = std::make_shared<depthOrderingEntry>();
    // Assigns just the transformState part of the entry; its own fields are filled in below.
    static_cast<transformState&>(*entry) = transform;
    entry->meshes.push_back(mesh);
    const meshAccess& a = access();
    // Without a callback, or when it returns null, the entry gets default render states. The
    // record is copied, so later changes to the mesh's states do not reach this entry.
    const RENDERSTATE::meshRenderStates* states = a.states != nullptr ? a.states(mesh) : nullptr;
    entry->states.push_back(states != nullptr ? *states : RENDERSTATE::meshRenderStates());
    const MATH::point3<float> centre = a.centre != nullptr ? a.centre(mesh) : MATH::point3<float>(0, 0, 0);
    entry->centres.push_back(centre);
    // Depth along the view axis: the world transform in force, then the view.
    MATH::matrix4<float> toView = transform.worldMatrix.cV();
    // Multiplied on the right, the stack's transform acts after the entry's own. It is read now,
    // so the list should be filled under the same transform stack and camera that it will be drawn
    // with.
    if (context != nullptr && context->pTransformStack != nullptr)
        toView = toView * context->pTransformStack->current();
    if (const cameraState* camera = getCurrentCameraState())
        toView = toView * camera->viewMatrix.cV();
    entry->depth = toView.transformPoint(centre).z;
    entry->type = type;
    entry->sequence = list.entries.size();
    // A diffuse alpha of 254 marks the entry translucent; 255 does so only with forceBlend.
    entry->translucent = (forceBlend || entry->states.front().material.diffuse.cV().a < 255) ? 1u : 0u;
    list.entries.push_back({entry->sequence, entry});
}

namespace {

void drawEntry(renderingContext* context, depthOrderingEntry& entry, bool blended)
{
    transformStack* transforms = context != nullptr ? context->pTransformStack : nullptr;
    RENDERSTATE::renderStateStack* stack = context != nullptr ? context->pRenderStateStack : nullptr;
    using RS = RENDERSTATE::renderstate;
    if (transforms != nullptr)
        transforms->pushTransformState(entry, true);
    for (std::size_t i = 0; i < entry.meshes.size(); ++i) {
        // When there are fewer records than meshes, the last record serves the rest: with three
        // meshes and one record, i = 0, 1 and 2 all use record 0. There must be at least one
        // record, which insertToDepthOrdering provides.
        RENDERSTATE::meshRenderStates& s = entry.states[std::min(i, entry.states.size() - 1)];
        // A local copy, so that turning blending on for this pass does not alter the entry. A
        // record that already has blending enabled keeps its own factors.
        RENDERSTATE::blendstate blend = s.blend;
        if (blended && !blend.enabled)
            blend.set(true, RENDERSTATE::BLEND_SRC_ALPHA, RENDERSTATE::BLEND_ONE_MINUS_SRC_ALPHA);
        if (stack != nullptr) {
            stack->pushState(RS::RS_MATERIAL, &s.material, true);
            stack->pushState(RS::RS_COLOR_MATERIAL, &s.colorMaterial, true);
            stack->pushState(RS::RS_ALPHA, &s.alpha, true);
            stack->pushState(RS::RS_BLEND, &blend, true);
            stack->pushState(RS::RS_CULL, &s.cull, true);
            stack->pushState(RS::RS_POINT_SIZE, &s.pointSize, true);
        }
        if (renderer::getMeshAccess().draw != nullptr)
            renderer::getMeshAccess().draw(entry.meshes[i], context);
        if (stack != nullptr) {
            // The pops mirror the pushes in reverse. They run before the iteration ends, while the
            // local blend whose address was pushed still exists.
            stack->popState(RS::RS_POINT_SIZE, true);
            stack->popState(RS::RS_CULL, true);
            stack->popState(RS::RS_BLEND, true);
            stack->popState(RS::RS_ALPHA, true);
            stack->popState(RS::RS_COLOR_MATERIAL, true);
            stack->popState(RS::RS_MATERIAL, true);
        }
    }
    if (transforms != nullptr)
        transforms->popTransformState(true);
}

} // namespace

void renderer::renderDepthOrdering(renderingContext* context, depthOrderingVector& list, bool blend)
{
    // With blend false, every entry goes into the opaque list, whatever its translucent value.
    std::vector<depthOrderingEntry*> opaque, translucent;
    for (auto& item : list.entries) {
        if (!item.entry)
            continue;
        (blend && item.entry->translucent != 0 ? translucent : opaque).push_back(item.entry.get());
    }
    // View space is left-handed: a larger z is farther from the eye.
    auto nearFirst = [](const depthOrderingEntry* a, const depthOrderingEntry* b) { return a->depth < b->depth; };
    auto farFirst = [](const depthOrderingEntry* a, const depthOrderingEntry* b) { return a->depth > b->depth; };
    std::stable_sort(opaque.begin(), opaque.end(), [&](const depthOrderingEntry* a, const depthOrderingEntry* b) {
        return a->type == DEPTH_ORDERING_FRONT_TO_BACK && b->type == DEPTH_ORDERING_FRONT_TO_BACK && nearFirst(a, b);
    });
    // The sort is stable, so entries of equal depth keep their insertion order. Back-to-front
    // entries at depths 2, 9 and 5 are drawn as 9, 5, 2.
    std::stable_sort(translucent.begin(), translucent.end(),
                     [&](const depthOrderingEntry* a, const depthOrderingEntry* b) {
                         if (a->type == DEPTH_ORDERING_NONE || b->type == DEPTH_ORDERING_NONE)
                             return false;
                         return a->type == DEPTH_ORDERING_FRONT_TO_BACK ? nearFirst(a, b) : farFirst(a, b);
                     });
    for (depthOrderingEntry* e : opaque)
        drawEntry(context, *e, false);
    for (depthOrderingEntry* e : translucent)
        drawEntry(context, *e, true);
}

// Reads the stored alpha and not the translucent flag, so an entry inserted with forceBlend and
// alpha 255 does not make this true.
bool renderer::useBlendDepthOrdering(depthOrderingVector& list)
{
    for (const auto& item : list.entries) {
        if (!item.entry)
            continue;
        for (const RENDERSTATE::meshRenderStates& s : item.entry->states)
            if (s.material.diffuse.cV().a < 255)
                return true;
    }
    return false;
}

} // namespace NUX::RENDERING
