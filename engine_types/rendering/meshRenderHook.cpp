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

namespace NUX::RENDERING {

namespace {

struct versionTable {
    std::mutex lock;
    std::unordered_map<const MESH::meshInterface*, std::uint64_t> versions;
    std::uint64_t counter = 0;
};

versionTable& table()
{
    static versionTable t;
    return t;
}

const RENDERSTATE::meshRenderStates* noStates(const MESH::meshInterface*) { return nullptr; }

MATH::point3<float> boxCentre(const MESH::meshInterface* mesh)
{
    if (mesh == nullptr || mesh->vn() == 0)
        return {0.0f, 0.0f, 0.0f};
    constexpr float big = std::numeric_limits<float>::max();
    MATH::point3<float> lo(big, big, big), hi(-big, -big, -big);
    for (ulong32 v = 0; v < mesh->vn(); ++v) {
        if (mesh->isVertexDeleted(v))
            continue;
        const MATH::point3<float>& p = mesh->vPos(v);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    return lo.x > hi.x ? MATH::point3<float>(0.0f, 0.0f, 0.0f) : (lo + hi) * 0.5f;
}

void drawFromList(MESH::meshInterface* mesh, renderingContext* context)
{
    if (mesh != nullptr)
        drawMesh(*mesh, context);
}

// Installed when the library is loaded, so depth-ordered meshes draw without
// any set-up by the program.
[[maybe_unused]] const bool installed = (installMeshRenderHook(), true);

} // namespace

void installMeshRenderHook()
{
    renderer::meshAccess access;
    access.states = &noStates;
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
        std::lock_guard<std::mutex> guard(t.lock);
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

void invalidateMeshRenderData(const MESH::meshInterface* mesh)
{
    if (mesh == nullptr)
        return;
    versionTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.versions[mesh] = ++t.counter;
}

void forgetMeshRenderData(const MESH::meshInterface* mesh)
{
    versionTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.versions.find(mesh);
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

// The node's drawing lives beside the renderers it draws through.
void editMeshNode::render(RENDERING::renderingContext* context)
{
    if (!flag.cV())
        return;
    if (isVisible() && context != nullptr) {
        RENDERING::RENDERSTATE::renderStateStack* stack = context->pRenderStateStack;
        RENDERING::RENDERSTATE::wireframestate fill;
        const bool filled = displayMode_ != DISPLAY_SURFACE && stack != nullptr;
        if (filled) {
            fill.mode = displayMode_ == DISPLAY_WIRE ? RENDERING::RENDERSTATE::wireframestate::FILL_WIREFRAME
                                                     : RENDERING::RENDERSTATE::wireframestate::FILL_POINT;
            stack->pushState(RENDERING::RENDERSTATE::renderstate::RS_WIREFRAME, &fill, true);
        }
        RENDERING::drawMesh(*this, context);
        if (filled)
            stack->popState(RENDERING::RENDERSTATE::renderstate::RS_WIREFRAME, true);
    }
    renderChildren(context);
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
