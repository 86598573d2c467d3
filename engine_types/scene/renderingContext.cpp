/*
 * Builds the stacks and storages of one rendering context, binds them to its renderer and deletes
 * them with the context. The mesh storage is made and destroyed through a process-wide pair of
 * functions, which has to be installed before a context is constructed for that context to get
 * one.
 */
#include "engine_types/scene/renderingContext.h"

#include "engine_types/scene/particleSystem.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/resourceStorage.h"

namespace NUX::RENDERING {

namespace {
struct meshStorageFactory {
    meshStorageMaker make = nullptr;
    meshStorageDestroyer destroy = nullptr;
};
meshStorageFactory& factory()
{
    static meshStorageFactory f;
    return f;
}
} // namespace

void installMeshStorageFactory(meshStorageMaker make, meshStorageDestroyer destroy)
{
    // Contexts that already exist gain no mesh storage from this call, but their destructors will
    // use the new destroy function.
    factory() = {make, destroy};
}

renderingContext::renderingContext(renderer* target, SYSTEM::winBase* window)
    : pWindow(window), viewportX(0), viewportY(0), viewportWidth(0), viewportHeight(0), pRenderer(target)
{
    pTransformStack = new transformStack();
    pTransformStack->target = target;
    pRenderStateStack = new RENDERSTATE::renderStateStack();
    pRenderStateStack->target = target;
    pCameraStack = new cameraStack();
    pCameraStack->target = target;
    pTextureStorage = new CORE::textureStorage(target);
    pFontStorage = new CORE::fontStorage(target);
    // Takes the texture storage pointer, so the texture storage has to be created first.
    pRenderTargetStorage = new CORE::renderTargetStorage(target, pTextureStorage);
    pParticleSystemStorage = new CORE::particleSystemStorage(target);
    if (factory().make != nullptr)
        pMeshStorage = factory().make(target);
}

renderingContext::~renderingContext()
{
    // Render targets refer to textures: they go first.
    if (pMeshStorage != nullptr && factory().destroy != nullptr)
        factory().destroy(pMeshStorage);
    delete pParticleSystemStorage;
    delete pRenderTargetStorage;
    delete pFontStorage;
    delete pTextureStorage;
    delete pCameraStack;
    delete pRenderStateStack;
    delete pTransformStack;
}

} // namespace NUX::RENDERING
