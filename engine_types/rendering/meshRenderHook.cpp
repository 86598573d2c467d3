/*
 * Routes mesh drawing to the OpenGL or the recording renderer and tracks which meshes have
 * changed. A locked table maps mesh addresses to version numbers: invalidating or forgetting a
 * mesh raises its number, and the OpenGL renderer compares that number with the one it last saw
 * before it reuses its buffers. The edit-mesh node's drawing is here too; it pushes its render
 * states, draws the surface, pops them and then draws the selected faces on top.
 */
#include "engine_types/rendering/meshRenderHook.h"

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/rendering/renderGL.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace NUX::RENDERING {

namespace {

struct versionTable {
    std::mutex lock;
    std::unordered_map<const MESH::meshInterface*, std::uint64_t> versions;
    // Shared by all meshes, so a number handed out for one address is not handed out again for it,
    // even after another mesh has moved in there.
    std::uint64_t counter = 0;
};

versionTable& table()
{
    // A local static is built on first use, so the table is ready even if a call arrives while the
    // library is still loading.
    static versionTable t;
    return t;
}

const RENDERSTATE::meshRenderStates* meshStates(const MESH::meshInterface* mesh)
{
    return mesh != nullptr ? mesh->getMeshMaterial() : nullptr;
}

MATH::point3<float> boxCentre(const MESH::meshInterface* mesh)
{
    if (mesh == nullptr || mesh->vn() == 0)
        return {0.0f, 0.0f, 0.0f};
    constexpr float big = std::numeric_limits<float>::max();
    MATH::point3<float> lo(big, big, big), hi(-big, -big, -big);
    for (ulong32 v = 0; v < mesh->vn(); ++v) {
        // Deleted vertices would stretch the box. If x runs from 2 to 6 over the live ones, the
        // centre's x is 4.
        if (mesh->isVertexDeleted(v))
            continue;
        const MATH::point3<float>& p = mesh->vPos(v);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // When every vertex is deleted the limits keep their starting values, so lo.x is still above
    // hi.x and the origin is returned.
    return lo.x > hi.x ? MATH::point3<float>(0.0f, 0.0f, 0.0f) : (lo + hi) * 0.5f;
}

void drawFromList(MESH::meshInterface* mesh, renderingContext* context)
{
    auto* node = dynamic_cast<MESH::EDITING::editMeshNode*>(mesh);
    if (node != nullptr)
        node->syncRenderStamp();
    if (mesh != nullptr)
        drawMesh(*mesh, context);
    if (node != nullptr)
        drawFaceSelection(*node, node->getFaceSelectionColor(), context);
}

// Installed when the library is loaded, so depth-ordered meshes draw without
// any set-up by the program.
[[maybe_unused]] const bool installed = (installMeshRenderHook(), true);

} // namespace

void installMeshRenderHook()
{
    renderer::meshAccess access;
    access.states = &meshStates;
    access.centre = &boxCentre;
    access.draw = &drawFromList;
    renderer::setMeshAccess(access);
}

bool drawMesh(const MESH::meshInterface& mesh, renderingContext* context)
{
    renderer* target = context != nullptr ? context->getRenderer() : nullptr;
    if (target == nullptr || mesh.vn() == 0 || mesh.fn() == 0)
        return false;
    {
        // Remembered once drawn, so that its destruction is told to the
        // renderers (meshes never drawn leave no entry behind).
        versionTable& t = table();
        // The lock is held for this block only. renderMesh() below calls meshContentVersion(),
        // which takes the same non-recursive mutex, so keeping it any longer would deadlock.
        std::lock_guard<std::mutex> guard(t.lock);
        // try_emplace leaves an existing number alone; writing 0 over it would hide a change made
        // before this draw.
        t.versions.try_emplace(&mesh, 0);
    }
    if (auto* gl = dynamic_cast<renderGL*>(target))
        return gl->renderMesh(mesh);
    if (auto* recording = dynamic_cast<recordingRenderer*>(target)) {
        recording->log("renderMesh " + std::to_string(mesh.vn()) + " " + std::to_string(mesh.fn()));
        return true;
    }
    return false;
}

bool drawFaceSelection(const MESH::meshInterface& mesh, const MESH::vertexColor& c, renderingContext* context)
{
    renderer* target = context != nullptr ? context->getRenderer() : nullptr;
    // The selected count gives a quick way out before the scan over the faces.
    if (target == nullptr || mesh.getSelFn() == 0)
        return false;
    std::vector<ulong32> faces;
    const ulong32 vn = mesh.vn();
    for (ulong32 f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f) || !mesh.isFaceSelected(f))
            continue;
        const ulong32 n = mesh.f2vNum(f);
        // renderFaceSelection() reads corners without checking them, so faces with fewer than
        // three corners or with an index outside the vertex array are dropped here.
        bool valid = n >= 3;
        for (ulong32 i = 0; valid && i < n; ++i)
            valid = mesh.fV(f, i) < vn;
        if (valid)
            faces.push_back(f);
    }
    if (faces.empty())
        return false;
    if (auto* gl = dynamic_cast<renderGL*>(target))
        return gl->renderFaceSelection(mesh, faces, c);
    if (auto* recording = dynamic_cast<recordingRenderer*>(target)) {
        recording->log("renderFaceSelection " + std::to_string(faces.size()) + " " + std::to_string(c.r) + " " +
                       std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a));
        return true;
    }
    return false;
}

void invalidateMeshRenderData(const MESH::meshInterface* mesh)
{
    if (mesh == nullptr)
        return;
    versionTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // This creates an entry even for a mesh that was never drawn, unlike forgetMeshRenderData(),
    // which only raises an existing one.
    t.versions[mesh] = ++t.counter;
}

void forgetMeshRenderData(const MESH::meshInterface* mesh)
{
    versionTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.versions.find(mesh);
    // The entry stays and its number goes up. If it were erased, a new mesh at this address could
    // report the number the renderer already holds and be drawn from the old buffers.
    if (it != t.versions.end())
        it->second = ++t.counter;
}

std::uint64_t meshContentVersion(const MESH::meshInterface* mesh)
{
    versionTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.versions.find(mesh);
    return it == t.versions.end() ? 0 : it->second;
}

} // namespace NUX::RENDERING

namespace NUX::MESH::EDITING {

namespace {

// Draws the mesh with its own render states in force: material, colour
// material, alpha test, blending (switched on for a translucent material),
// culling, point size, and the fill mode of its shading and display mode.
void drawWithOwnStates(const MESH::meshInterface& mesh, bool wire, bool points,
                       RENDERING::renderingContext* context)
{
    namespace RS = RENDERING::RENDERSTATE;
    using slot = RS::renderstate;
    RS::renderStateStack* stack = context->pRenderStateStack;
    // Without a stack there is nothing to restore from, so the mesh is drawn with whatever states
    // are in force.
    if (stack == nullptr) {
        RENDERING::drawMesh(mesh, context);
        return;
    }
    const RS::meshRenderStates& s = *mesh.getMeshMaterial();
    // A local copy, so that switching blending on for a translucent mesh does not alter the mesh's
    // own record. Blending that the mesh has already enabled keeps its factors.
    RS::blendstate blend = s.blend;
    if (mesh.isTranslucent() && !blend.enabled)
        blend.set(true, RS::BLEND_SRC_ALPHA, RS::BLEND_ONE_MINUS_SRC_ALPHA);
    RS::wireframestate fill;
    // True when a wire or point mode has to be pushed; ordinary filled drawing leaves the fill
    // mode in force untouched. Points win when both flags are set.
    const bool filled = wire || points;
    fill.mode = points ? RS::wireframestate::FILL_POINT : RS::wireframestate::FILL_WIREFRAME;
    // The stack keeps pointers; the record's states are only read.
    stack->pushState(slot::RS_MATERIAL, const_cast<RS::materialstate*>(&s.material), true);
    stack->pushState(slot::RS_COLOR_MATERIAL, const_cast<RS::colorMaterialstate*>(&s.colorMaterial), true);
    stack->pushState(slot::RS_ALPHA, const_cast<RS::alphastate*>(&s.alpha), true);
    // The stack holds the address of a local here, as it does for the fill state, so both must be
    // popped before this function returns.
    stack->pushState(slot::RS_BLEND, &blend, true);
    stack->pushState(slot::RS_CULL, const_cast<RS::cullstate*>(&s.cull), true);
    stack->pushState(slot::RS_POINT_SIZE, const_cast<RS::pointSizestate*>(&s.pointSize), true);
    if (filled)
        stack->pushState(slot::RS_WIREFRAME, &fill, true);
    RENDERING::drawMesh(mesh, context);
    // States are popped in the reverse order of the pushes, under the same condition for the fill
    // mode.
    if (filled)
        stack->popState(slot::RS_WIREFRAME, true);
    stack->popState(slot::RS_POINT_SIZE, true);
    stack->popState(slot::RS_CULL, true);
    stack->popState(slot::RS_BLEND, true);
    stack->popState(slot::RS_ALPHA, true);
    stack->popState(slot::RS_COLOR_MATERIAL, true);
    stack->popState(slot::RS_MATERIAL, true);
}

} // namespace

// The node's drawing lives beside the renderers it draws through.
void editMeshNode::render(RENDERING::renderingContext* context)
{
    // A cleared flag skips the whole subtree, whereas an invisible node below still draws its
    // children.
    if (!flag.cV())
        return;
    if (isVisible() && context != nullptr) {
        updateRenderMatrix(context);
        syncRenderStamp();
        const bool wire = displayMode_ == DISPLAY_WIRE || getSurfaceDisplayMode() == MESH_SHADING_WIRE;
        drawWithOwnStates(*this, wire, displayMode_ == DISPLAY_POINTS, context);
        // Selected faces show in the selection colour over the surface.
        RENDERING::drawFaceSelection(*this, getFaceSelectionColor(), context);
    }
    renderChildren(context);
}

bool editMeshNode::discard()
{
    // Raising the number makes the next draw upload fresh buffers. `this` converts to the same
    // meshInterface address that drawMesh() used as the key.
    RENDERING::forgetMeshRenderData(this);
    return meshInterface::discard();
}

bool editMeshNode::invalidateRenderData()
{
    RENDERING::invalidateMeshRenderData(this);
    return true;
}

editMeshNode::~editMeshNode()
{
    // A later mesh at this address must not draw from this one's buffers.
    RENDERING::forgetMeshRenderData(this);
}

} // namespace NUX::MESH::EDITING
