// Mesh resources in the scene graph: the mesh storage (named renderable
// meshes, cached on the storage's renderer) and the geometry node that draws
// one of them. A geometry node holds the mesh while connected, so copies of
// the node share it and it outlives its storage entry while a node holds it.
#pragma once

#include "engine_types/mesh/mesh.h"
#include "engine_types/scene/node.h"
#include "engine_types/scene/resourceInstance.h"
#include "engine_types/scene/resourceStorage.h"

namespace NUX::CORE {

using meshResource = SYSTEM::sharedPointer<MESH::mesh>;
using meshServer = sharedResourceServer<meshResource>;
using meshClient = sharedResourceClient<meshResource>;

class meshStorage : public mtResourceStorage<SYSTEM::sharedPointer<meshServer>> {
  public:
    using entryType = SYSTEM::sharedPointer<meshServer>;
    using base = mtResourceStorage<entryType>;
    meshStorage() = default;
    explicit meshStorage(RENDERING::renderer* r) : base(r) {}
    meshStorage(const meshStorage&) = default;
    meshStorage& operator=(const meshStorage&) = default;
    ~meshStorage() override;

    // Stores `mesh` under `name` (the storage's renderer is set on it);
    // false when the mesh is null or the name empty or taken. `cacheNow`
    // uploads it at once.
    bool addMesh(const wstring& name, const meshResource& mesh, SRS_MEMORY_MANAGEMENT mode, bool cacheNow);
    bool addMesh(const std::string& name, const meshResource& mesh, SRS_MEMORY_MANAGEMENT mode,
                 bool cacheNow);
    // The mesh stored under `name`, or an empty pointer.
    meshResource findMesh(const wstring& name) const;
};

using meshInstanceBase = resourceInstance<meshStorage, meshClient, meshResource>;

} // namespace NUX::CORE

namespace NUX::RENDERING::INSTANCING {

class geometryInstance : public SG::node, public CORE::meshInstanceBase {
  public:
    geometryInstance() = default;
    explicit geometryInstance(CORE::meshStorage* storage) : CORE::meshInstanceBase(storage) {}
    geometryInstance(const geometryInstance&) = default;
    geometryInstance& operator=(const geometryInstance&) = default;
    ~geometryInstance() override;

    using CORE::meshInstanceBase::connectToResourceStorage;
    // As the base; without a storage yet the name is kept and the
    // connection made at the first update or render, with the rendering
    // context's mesh storage (true is returned then; isNull() tells whether
    // the mesh was found).
    bool connectToResourceStorage(const wstring& name) override;

    void update(renderingContext* context, SYSTEM::updateContext* updateContext) override;
    // Draws the mesh (cached first when needed), then the subtree.
    void render(renderingContext* context) override;

  private:
    void connectPending(renderingContext* context);
    bool pending_ = false;
};

} // namespace NUX::RENDERING::INSTANCING
