/*
 * Caches and discards a texture render target through its renderer, skipping the renderer's work
 * when the target is already in the wanted state.
 */
#include "engine_types/scene/renderTarget.h"

#include "engine_types/scene/renderer.h"

namespace NUX::RENDERING {

renderTargetOnTexture::~renderTargetOnTexture() = default;

bool renderTargetOnTexture::cache()
{
    if (render_ == nullptr || !render_->isSupportRenderTargetOnTexture())
        return false;
    // An existing cache counts as success without a second renderer call.
    return cached_ || render_->cacheRenderTargetOnTexture(this);
}

bool renderTargetOnTexture::discard()
{
    if (!cached_)
        return true;
    return render_ != nullptr && render_->discardRenderTargetOnTexture(this);
}

bool renderTargetOnTexture::clear()
{
    // Discarded before the storage is disconnected; the disconnect happens even if discarding
    // fails, and the result reports only the discard.
    const bool ok = discard();
    target.disconnectToResourceStorage();
    return ok;
}

} // namespace NUX::RENDERING
