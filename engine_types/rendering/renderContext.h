// renderContext: the window system's OpenGL contexts as renderGL uses them.
// The rendering layer knows no window system; the desktop library installs
// the provider when it is loaded. Without a provider renderGL makes and finds
// no context, so every GL call reports false and headless programs need no
// window-system libraries. Contexts are opaque handles.
#pragma once

namespace NUX::RENDERING {

class renderContextProvider {
public:
    virtual ~renderContextProvider() = default;
    // A hidden context whose default frame buffer is width x height; null
    // when none can be made.
    virtual void* createHiddenContext(int width, int height) = 0;
    // Destroys a context made by createHiddenContext (released first when it
    // is current on this thread).
    virtual void destroyContext(void* context) = 0;
    // Makes `context` current on the calling thread (null: none).
    virtual bool makeCurrent(void* context) = 0;
    // The context current on the calling thread, null when there is none.
    virtual void* currentContext() const = 0;
    virtual bool swapBuffers(void* context) = 0;
    // Size in pixels of the context's default frame buffer.
    virtual bool framebufferSize(void* context, int& width, int& height) const = 0;
};

// Installs the provider (null removes it); the provider outlives its use.
void setRenderContextProvider(renderContextProvider* provider);
renderContextProvider* getRenderContextProvider();

} // namespace NUX::RENDERING
