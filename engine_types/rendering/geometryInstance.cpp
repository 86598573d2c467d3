/*
 * Implements the named mesh storage and the scene node that draws a mesh from it. A node without a
 * storage remembers the requested name, and the first update or render with a usable context makes
 * the connection before the mesh is needed.
 */
#include "engine_types/rendering/geometryInstance.h"

#include "engine_types/scene/renderingContext.h"

namespace NUX::CORE {

namespace {
// Every rendering context gets its mesh storage from here, installed when
// the library is loaded.
[[maybe_unused]] const bool meshStorageInstalled = (RENDERING::installMeshStorageFactory(
    [](RENDERING::renderer* target) { return new meshStorage(target); },
    [](meshStorage* storage) { delete storage; }), true);
} // namespace

meshStorage::~meshStorage() = default;

bool meshStorage::addMesh(const wstring& name, const meshResource& mesh, SRS_MEMORY_MANAGEMENT mode,
                          bool cacheNow)
{
    // Null is refused here, so a name in the storage is not taken by an empty mesh through this
    // call.
    if (mesh.isNull())
        return false;
    return addResource(name, mesh, mode, cacheNow);
}

bool meshStorage::addMesh(const std::string& name, const meshResource& mesh, SRS_MEMORY_MANAGEMENT mode,
                          bool cacheNow)
{
    return addMesh(IO::toUtf16(name), mesh, mode, cacheNow);
}

meshResource meshStorage::findMesh(const wstring& name) const
{
    const entryType entry = getEntry(name);
    return entry.isNull() ? meshResource() : entry->getSharedResource();
}

} // namespace NUX::CORE

namespace NUX::RENDERING::INSTANCING {

geometryInstance::~geometryInstance() = default;

bool geometryInstance::connectToResourceStorage(const wstring& name)
{
    if (storage_ == nullptr) {
        id_ = name;
        pending_ = true;
        return true;
    }
    pending_ = false;
    return CORE::meshInstanceBase::connectToResourceStorage(name);
}

void geometryInstance::connectPending(renderingContext* context)
{
    if (!pending_ || context == nullptr || context->pMeshStorage == nullptr)
        return;
    storage_ = context->pMeshStorage;
    // Cleared before the look-up, so the deferred connection is tried once; a name that is not
    // found is not searched for again every frame.
    pending_ = false;
    // A copy, so the argument stays intact if the base call assigns id_.
    const wstring name = id_;
    CORE::meshInstanceBase::connectToResourceStorage(name);
}

void geometryInstance::update(renderingContext* context, SYSTEM::updateContext* updateContext)
{
    if (!flag.cV())
        return;
    connectPending(context);
    node::update(context, updateContext);
}

void geometryInstance::render(renderingContext* context)
{
    if (!flag.cV())
        return;
    connectPending(context);
    CORE::meshResource& m = getSharedResource();
    if (!m.isNull()) {
        // The renderer must be set before the mesh draws itself; one that is already set is kept.
        if (m->getRender() == nullptr && context != nullptr)
            m->setRender(context->getRenderer());
        m->render();
    }
    node::render(context);
}

} // namespace NUX::RENDERING::INSTANCING
