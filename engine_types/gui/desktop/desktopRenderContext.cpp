// The GLFW side of the renderer's contexts: hidden windows for off-screen
// work and the lookup of the context current on a thread. Installed when the
// desktop library is loaded, so the engine library itself needs no GLFW.
#include "engine_types/gui/desktop/desktopRenderContext.h"
#include "engine_types/rendering/renderContext.h"

#include <GLFW/glfw3.h>

#include <atomic>
#include <cstdio>

namespace NUX::GUI {

namespace {

class glfwRenderContext final : public RENDERING::renderContextProvider {
public:
    void* createHiddenContext(int width, int height) override
    {
        if (!ready())
            return nullptr;
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_DEPTH_BITS, 24);
        glfwWindowHint(GLFW_STENCIL_BITS, 8);
        GLFWwindow* w = glfwCreateWindow(width, height, "renderGL", nullptr, nullptr);
        if (w != nullptr)
            ++live_;
        return w;
    }

    void destroyContext(void* context) override
    {
        if (context == nullptr)
            return;
        if (glfwGetCurrentContext() == context)
            glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(static_cast<GLFWwindow*>(context));
        --live_;
    }

    bool makeCurrent(void* context) override
    {
        if (context != nullptr && !ready())
            return false;
        glfwMakeContextCurrent(static_cast<GLFWwindow*>(context));
        return true;
    }

    void* currentContext() const override
    {
        // Before any GLFW initialisation no context can be current.
        return initialised_.load(std::memory_order_acquire) ? glfwGetCurrentContext() : nullptr;
    }

    bool swapBuffers(void* context) override
    {
        if (context == nullptr)
            return false;
        glfwSwapBuffers(static_cast<GLFWwindow*>(context));
        return true;
    }

    bool framebufferSize(void* context, int& width, int& height) const override
    {
        width = height = 0;
        if (context == nullptr)
            return false;
        glfwGetFramebufferSize(static_cast<GLFWwindow*>(context), &width, &height);
        return true;
    }

    void noteInitialised() { initialised_.store(true, std::memory_order_release); }
    bool initialise() { return ready(); }
    bool anyAlive() const { return live_.load() > 0; }

private:
    bool ready()
    {
        // glfwInit does nothing when GLFW is up; it may have been shut
        // down by the desktop window since.
        if (glfwInit() == GLFW_FALSE) {
            std::printf("renderGL: GLFW could not be initialised\n");
            return false;
        }
        initialised_.store(true, std::memory_order_release);
        return true;
    }
    // Set once GLFW was first initialised by this provider (asked from any thread).
    std::atomic<bool> initialised_{false};
    std::atomic<int> live_{0};
};

glfwRenderContext provider;
[[maybe_unused]] const bool installed = (RENDERING::setRenderContextProvider(&provider), true);

} // namespace

bool installDesktopRenderContext()
{
    RENDERING::setRenderContextProvider(&provider);
    return provider.initialise();
}

void noteGlfwInitialised() { provider.noteInitialised(); }

bool hiddenContextsAlive() { return provider.anyAlive(); }

} // namespace NUX::GUI
