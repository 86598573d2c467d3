// The renderer's contexts made through GLFW. Loading the desktop library
// installs them; a program that draws with renderGL but uses nothing else of
// the library calls installDesktopRenderContext, so that the library is
// linked and the provider is in place before its first createContext. It
// also initialises GLFW (harmless when the program did so already); false
// when GLFW cannot be initialised (no display).
#pragma once

namespace NUX::GUI {
bool installDesktopRenderContext();
// Inside the desktop library: GLFW was initialised by the desktop window;
// whether renderers still own hidden contexts (GLFW must then stay up when
// the desktop window closes, or their windows would be destroyed under them).
void noteGlfwInitialised();
bool hiddenContextsAlive();
} // namespace NUX::GUI
