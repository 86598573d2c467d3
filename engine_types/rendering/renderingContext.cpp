/*
 * Creates the state stacks and resource storages that work for one renderer, and frees them when
 * the context is destroyed. The renderer and window pointers are only stored, so the destructor
 * leaves both alone.
 */
#include "engine_types/rendering/renderingContext.h"

#include "engine_types/rendering/geometryInstance.h"
#include "engine_types/rendering/particleSystem.h"
#include "engine_types/rendering/renderStacks.h"
#include "engine_types/rendering/resourceStorage.h"

namespace NUX::RENDERING {

renderingContext::renderingContext(renderer* target, SYSTEM::winBase* window)
    : pWindow(window), viewportX(0), viewportY(0), viewportWidth(0), viewportHeight(0), pRenderer(target)
{
    pTransformStack = new transformStack();
    // The stacks are built without arguments, so each is given its renderer by assignment; the
    // storages below take it in their constructors.
    pTransformStack->target = target;
    pRenderStateStack = new RENDERSTATE::renderStateStack();
    pRenderStateStack->target = target;
    pCameraStack = new cameraStack();
    pCameraStack->target = target;
    pTextureStorage = new CORE::textureStorage(target);
    pFontStorage = new CORE::fontStorage(target);
    // Needs the texture storage to exist already, because the textures that targets draw into are
    // created and looked up there.
    pRenderTargetStorage = new CORE::renderTargetStorage(target, pTextureStorage);
    pParticleSystemStorage = new CORE::particleSystemStorage(target);
    pMeshStorage = new CORE::meshStorage(target);
}

renderingContext::~renderingContext()
{
    // Render targets refer to textures: they go first.
    delete pMeshStorage;
    delete pParticleSystemStorage;
    delete pRenderTargetStorage;
    delete pFontStorage;
    delete pTextureStorage;
    delete pCameraStack;
    delete pRenderStateStack;
    delete pTransformStack;
}

} // namespace NUX::RENDERING
