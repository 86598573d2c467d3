// renderingContext: what every update and render of a window's scene gets:
// the renderer, the transform, camera and render-state stacks, the window's
// resource storages and the viewport rectangle (four observable integers the
// viewport and render-target states link to). The context owns its stacks
// and storages; it is not copied.
#pragma once

#include "engine_types/scene/renderFields.h"

namespace NUX::SYSTEM {
class winBase;
}
namespace NUX::CORE {
class textureStorage;
class meshStorage;
class fontStorage;
class renderTargetStorage;
class particleSystemStorage;
} // namespace NUX::CORE

namespace NUX::RENDERING {

class renderer;
class transformStack;
class cameraStack;
namespace RENDERSTATE {
class renderStateStack;
}

class renderingContext {
public:
    // The stacks and storages are made here and bound to `target` (which may
    // be null: nothing is then applied or cached).
    explicit renderingContext(renderer* target, SYSTEM::winBase* window = nullptr);
    renderingContext(const renderingContext&) = delete;
    renderingContext& operator=(const renderingContext&) = delete;
    virtual ~renderingContext();

    renderer* getRenderer() const { return pRenderer; }

    SYSTEM::winBase* pWindow = nullptr;
    transformStack* pTransformStack = nullptr;
    RENDERSTATE::renderStateStack* pRenderStateStack = nullptr;
    cameraStack* pCameraStack = nullptr;
    CORE::textureStorage* pTextureStorage = nullptr;
    CORE::meshStorage* pMeshStorage = nullptr;
    CORE::fontStorage* pFontStorage = nullptr;
    CORE::renderTargetStorage* pRenderTargetStorage = nullptr;
    fieldInt viewportX, viewportY, viewportWidth, viewportHeight;
    renderer* pRenderer = nullptr;
    CORE::particleSystemStorage* pParticleSystemStorage = nullptr;
};

// The mesh storage holds meshes, so it is defined in the layer above the
// scene (geometryInstance.h). That layer installs how a context makes and
// destroys one, when the library loads; until then contexts have none.
using meshStorageMaker = CORE::meshStorage* (*)(renderer* target);
using meshStorageDestroyer = void (*)(CORE::meshStorage* storage);
void installMeshStorageFactory(meshStorageMaker make, meshStorageDestroyer destroy);

} // namespace NUX::RENDERING
