// Desktop back end: one GLFW window with an OpenGL context; the widgets are
// drawn with Dear ImGui every frame. Window-system input goes through one
// path (the GLFW callbacks, or postMouseButton/postKey which feed the same
// queue): mouse buttons are applied to ImGui one change per frame so a press
// and its release always span a frame, and keys are delivered to the main
// window as KEY_DOWN / KEY_UP with Windows key codes. What a widget does on
// a click runs after the ImGui frame ends, so a handler may open a dialog,
// which runs its own modal frames.
#include "engine_types/gui/desktop/desktopRenderContext.h"
#include "engine_types/gui/fileBrowser.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/winMain.h"
#include "engine_types/scene/texture.h"
#include "engine_types/system/guiQueue.h"
#include "platform/os/osFile.h"
#include "platform/os/osAtomicFile.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui_stdlib.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cfloat>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace NUX::GUI {

namespace {

using SYSTEM::INPUT::KEY_DOWN;
using SYSTEM::INPUT::KEY_UP;
using namespace SYSTEM::INPUT;

// Draw-list callback of a 3D view: fixed-function drawing through the
// canvas's hook, with ImGui's shader and vertex array set aside (the next
// command restores them).
void drawCanvas(const ImDrawList*, const ImDrawCmd* command)
{
    auto* view = static_cast<canvas*>(command->UserCallbackData);
    if (view == nullptr)
        return;
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
    const point3f p = view->getAbsolutePos();
    view->renderOn(p.x, p.y, view->getWidth(), view->getHeight());
}

// GLFW key number -> Windows virtual-key code (0 when it has none).
std::int32_t virtualKey(int key)
{
    if ((key >= GLFW_KEY_A && key <= GLFW_KEY_Z) || (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) || key == GLFW_KEY_SPACE)
        return key;
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F24)
        return 0x70 + (key - GLFW_KEY_F1);
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9)
        return 0x60 + (key - GLFW_KEY_KP_0);
    switch (key) {
    case GLFW_KEY_ESCAPE: return 0x1B;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return 0x0D;
    case GLFW_KEY_TAB: return 0x09;
    case GLFW_KEY_BACKSPACE: return 0x08;
    case GLFW_KEY_INSERT: return 0x2D;
    case GLFW_KEY_DELETE: return 0x2E;
    case GLFW_KEY_RIGHT: return 0x27;
    case GLFW_KEY_LEFT: return 0x25;
    case GLFW_KEY_DOWN: return 0x28;
    case GLFW_KEY_UP: return 0x26;
    case GLFW_KEY_PAGE_UP: return 0x21;
    case GLFW_KEY_PAGE_DOWN: return 0x22;
    case GLFW_KEY_HOME: return 0x24;
    case GLFW_KEY_END: return 0x23;
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT: return 0x10;
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL: return 0x11;
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT: return 0x12;
    case GLFW_KEY_SEMICOLON: return 0xBA;
    case GLFW_KEY_EQUAL: return 0xBB;
    case GLFW_KEY_COMMA: return 0xBC;
    case GLFW_KEY_MINUS: return 0xBD;
    case GLFW_KEY_PERIOD: return 0xBE;
    case GLFW_KEY_SLASH: return 0xBF;
    case GLFW_KEY_GRAVE_ACCENT: return 0xC0;
    case GLFW_KEY_LEFT_BRACKET: return 0xDB;
    case GLFW_KEY_BACKSLASH: return 0xDC;
    case GLFW_KEY_RIGHT_BRACKET: return 0xDD;
    case GLFW_KEY_APOSTROPHE: return 0xDE;
    default: return 0;
    }
}

// Ends glfwWaitEvents from any thread (a worker handing work to the GUI).
void wakeGlfw() { glfwPostEmptyEvent(); }

// How long the loop sleeps while nothing happens; it wakes at once for
// input, for work handed to the GUI thread and for a worker's change.
constexpr double idleWaitSeconds = 0.5;
// Frames drawn after the last input, so that a press, its release and the
// hover they leave all reach the picture.
constexpr int settleFrames = 3;
// Shortest frame period when only fields changed (a worker's progress).
constexpr double changeSeconds = 1.0 / 60.0;
// Frame period of what moves on its own (a looping progress bar).
constexpr double animationSeconds = 1.0 / 30.0;
// Frame period while a text edit is active (its caret blinks).
constexpr double caretSeconds = 0.5;

struct mouseChange {
    float x = 0, y = 0;
    int button = 0;
    bool down = false;
};

class desktopBackend;

// Modal message boxes and file dialogs drawn in the main window.
class desktopDialogs : public dialogService {
public:
    explicit desktopDialogs(desktopBackend& owner) : owner_(owner) {}
    int messageBox(const dialogRequest& request) override;
    bool fileDialog(const dialogRequest& request, wstring& path) override;

private:
    desktopBackend& owner_;
};

class desktopBackend : public guiBackend {
public:
    desktopBackend() : dialogs_(*this) {}
    ~desktopBackend() override { close(); }

    const char* name() const override { return "desktop"; }

    bool open(SYSTEM::winMain& main) override
    {
        main_ = &main;
        if (glfwInit() == GLFW_FALSE) {
            std::printf("desktopBackend::open no display\n");
            return false;
        }
        noteGlfwInitialised();
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        const int width = static_cast<int>(main.getWidth()), height = static_cast<int>(main.getHeight());
        window_ = glfwCreateWindow(width, height, narrow(main.getCaption()).c_str(), nullptr, nullptr);
        if (window_ != nullptr)
            glfwSetWindowPos(window_, static_cast<int>(main.getPositionX()), static_cast<int>(main.getPositionY()));
        if (window_ == nullptr) {
            std::printf("desktopBackend::open cannot create a %dx%d window\n", width, height);
            if (!hiddenContextsAlive())
                glfwTerminate();
            return false;
        }
        glfwMakeContextCurrent(window_);
        glfwSwapInterval(1);
        glfwSetWindowUserPointer(window_, this);
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        // The GUI font, and the layout measuring text with it, so that what
        // the layout places is what is drawn.
        if (!guiController::defaultFontPath().empty())
            font_ = ImGui::GetIO().Fonts->AddFontFromFileTTF(guiController::defaultFontPath().c_str(),
                                                             static_cast<float>(guiController::defaultFontPixels));
        if (font_ == nullptr)
            font_ = ImGui::GetIO().Fonts->AddFontDefault();
        ImGui::GetIO().Fonts->Build();
        if (guiController* gui = main.getGuiController())
            gui->setTextMeasure([f = font_](const wstring& text, const wstring&, int& w, int& h) {
                const std::string utf8 = narrow(text);
                const ImVec2 extent = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, utf8.c_str());
                w = static_cast<int>(std::ceil(extent.x));
                h = static_cast<int>(std::ceil(std::max(extent.y, f->FontSize)));
                return true;
            });
        ImGui_ImplGlfw_InitForOpenGL(window_, false);
        ImGui_ImplOpenGL3_Init("#version 130");
        glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
            ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
            self(w).inputSeen_ = true;
            self(w).modifiers_ = ((mods & GLFW_MOD_SHIFT) != 0 ? MOD_SHIFT : 0) |
                                 ((mods & GLFW_MOD_CONTROL) != 0 ? MOD_CONTROL : 0) |
                                 ((mods & GLFW_MOD_ALT) != 0 ? MOD_ALT : 0);
            if (action != GLFW_REPEAT)
                self(w).postKey(key, action == GLFW_PRESS);
        });
        glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned int c) {
            ImGui_ImplGlfw_CharCallback(w, c);
            desktopBackend& me = self(w);
            me.inputSeen_ = true;
            if (!me.inModal_ && !ImGui::GetIO().WantTextInput)
                me.routed_.push_back([c](guiController& g) { g.charEvent(static_cast<std::int32_t>(c)); });
        });
        glfwSetScrollCallback(window_, [](GLFWwindow* w, double dx, double dy) {
            ImGui_ImplGlfw_ScrollCallback(w, dx, dy);
            desktopBackend& me = self(w);
            me.inputSeen_ = true;
            if (dy != 0.0)
                me.postWheel(me.mouseX_, me.mouseY_, dy > 0 ? 1 : -1);
        });
        glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int buttonIndex, int action, int) {
            double x = 0, y = 0;
            glfwGetCursorPos(w, &x, &y);
            self(w).postMouseButton(static_cast<float>(x), static_cast<float>(y), buttonIndex, action == GLFW_PRESS);
        });
        glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
            self(w).inputSeen_ = true;
            self(w).mouseX_ = static_cast<float>(x);
            self(w).mouseY_ = static_cast<float>(y);
        });
        // Shown again, uncovered, focused or left: the picture is drawn anew.
        glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) { self(w).inputSeen_ = true; });
        glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int) { self(w).inputSeen_ = true; });
        glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int) { self(w).inputSeen_ = true; });
        glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int width, int height) {
            self(w).inputSeen_ = true;
            if (self(w).main_ != nullptr && width > 0 && height > 0)
                self(w).main_->setSize(static_cast<float>(width), static_cast<float>(height));
        });
        glfwSetDropCallback(window_, [](GLFWwindow* w, int count, const char** paths) {
            self(w).inputSeen_ = true;
            for (int i = 0; i < count; ++i) {
                SYSTEM::INPUT::dropFileEvent event;
                event.fileName = paths[i];
                event.isFolder = OS::folderExists(event.fileName);
                event.extension = std::filesystem::path(event.fileName).extension().string();
                if (!event.extension.empty())
                    event.extension.erase(0, 1);
                event.count = static_cast<std::uint64_t>(count);
                self(w).main_->raiseDropFile(event);
            }
        });
        SYSTEM::guiQueue::setWakeUp(&wakeGlfw);
        return true;
    }

    void* getNativeWindow() const override { return window_; }

    bool canFullscreen() const override { return window_ != nullptr && glfwGetPrimaryMonitor() != nullptr; }

    // Full screen takes the primary monitor at its current mode; leaving it
    // puts the window back where and as large as it was.
    bool setFullscreen(bool on) override
    {
        if (window_ == nullptr)
            return false;
        const bool isOn = glfwGetWindowMonitor(window_) != nullptr;
        if (on == isOn)
            return true;
        if (on) {
            GLFWmonitor* monitor = glfwGetPrimaryMonitor();
            const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
            if (mode == nullptr)
                return false;
            glfwGetWindowPos(window_, &windowedX_, &windowedY_);
            glfwGetWindowSize(window_, &windowedW_, &windowedH_);
            glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        } else {
            glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedW_, windowedH_, GLFW_DONT_CARE);
        }
        return true;
    }

    void close() override
    {
        if (window_ == nullptr)
            return;
        SYSTEM::guiQueue::setWakeUp(nullptr);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window_);
        window_ = nullptr;
        if (!hiddenContextsAlive())
            glfwTerminate();
    }

    bool beginFrame() override
    {
        if (window_ == nullptr)
            return false;
        // A loop driven frame by frame (a frame limit or a frame callback)
        // runs without pause; otherwise it sleeps until something happens.
        if (isDriven() || inputPending() || SYSTEM::guiQueue::pendingCount() != 0) {
            glfwPollEvents();
        } else if (SYSTEM::guiQueue::changeCount() != drawnChanges_) {
            // Only fields changed (a worker's progress, say): shown at a
            // steady pace, not once per change.
            const double wait = changeSeconds - (glfwGetTime() - drawnAt_);
            if (wait > 0)
                glfwWaitEventsTimeout(wait);
            else
                glfwPollEvents();
        } else {
            glfwWaitEventsTimeout(nextWait());
        }
        if (!frameTick())
            return false;
        return glfwWindowShouldClose(window_) == GLFW_FALSE;
    }

    bool keepOpen() override
    {
        if (window_ == nullptr || frameLimitReached())
            return false;
        // The close button's request is answered: the next frame asks no more.
        glfwSetWindowShouldClose(window_, GLFW_FALSE);
        return true;
    }

    void drawWidgets(guiController& gui) override
    {
        drawn_ = false;
        if (window_ == nullptr)
            return;
        gui_ = &gui;
        if (!isDriven() && !mustDraw())
            return;
        noteDrawn();
        startImGuiFrame();
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        drawScene(gui, width, height);
        ImGui::Render();
        glViewport(0, 0, width, height);
        const color desk = gui.getColor(COLOR_DESKTOP, SHADE_NORMAL);
        glClearColor(desk.r / 255.0f, desk.g / 255.0f, desk.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // 3D views draw from callbacks inside the widgets' draw list: over
        // the panel that holds them, under what is drawn after them.
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        drawn_ = true;
        // What drawing itself changed (a 3D view keeps its camera's matrices
        // in fields) is in this frame already; what the input and the
        // widgets' reactions below change is for the next one.
        drawnChanges_ = SYSTEM::guiQueue::changeCount();
        // What the widgets do runs now, outside the ImGui frame: first the
        // window system's input through the GUI's routing, then the widgets'
        // own reactions.
        if (mouseX_ != routedX_ || mouseY_ != routedY_) {
            routedX_ = mouseX_, routedY_ = mouseY_;
            const float x = mouseX_, y = mouseY_;
            routed_.insert(routed_.begin(), [x, y](guiController& g) { g.pointerMove(x, y); });
        }
        std::vector<std::function<void(guiController&)>> routed;
        routed.swap(routed_);
        for (auto& event : routed)
            event(gui);
        std::vector<std::function<void()>> actions;
        actions.swap(actions_);
        for (auto& action : actions)
            action();
    }

    // The widgets of `gui` as ImGui draw commands: the desktop with its
    // windows, then the modal windows over it, then the open pop-up menus.
    // Under a message box or file dialog (inModal_) everything is drawn and
    // nothing takes input.
    void drawScene(guiController& gui, int width, int height)
    {
        if (inModal_)
            ImGui::BeginDisabled();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##desktop", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings);
        canvases_.clear();
        // Modal windows come last, framed with their caption, over a dimmed
        // desktop whose widgets refuse input meanwhile.
        std::vector<widget*> modals;
        for (widget* child : gui.getDesktop()->getChildren()) {
            auto* w = dynamic_cast<window*>(child);
            if (w != nullptr && w->modal.cV())
                modals.push_back(child);
            else
                drawWidget(*child);
        }
        // Over a free window's border the pointer shows the resize it does.
        if (const int edges = gui.getBorderEdges(); edges != 0) {
            const bool across = (edges & (window::EDGE_LEFT | window::EDGE_RIGHT)) != 0;
            const bool upDown = (edges & (window::EDGE_TOP | window::EDGE_BOTTOM)) != 0;
            const bool falling = edges == (window::EDGE_LEFT | window::EDGE_TOP) ||
                                 edges == (window::EDGE_RIGHT | window::EDGE_BOTTOM);
            ImGui::SetMouseCursor(across && upDown ? (falling ? ImGuiMouseCursor_ResizeNWSE : ImGuiMouseCursor_ResizeNESW)
                                                   : (across ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS));
        }
        ImGui::End();
        // A shown modal window lies in an ImGui window of its own in front
        // of the desktop, over all of it: the pointer is the modal window's
        // even where it lies over the desktop's buttons, which are drawn
        // (dimmed) but neither hovered nor hit.
        if (gui.getModalWindow() != nullptr) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
            ImGui::SetNextWindowFocus();
            ImGui::Begin("##modal", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoSavedSettings);
            ImDrawList* layer = ImGui::GetWindowDrawList();
            layer->AddRectFilled(ImVec2(0, 0), ImVec2(float(width), float(height)), IM_COL32(0, 0, 0, 110));
            for (widget* m : modals) {
                if (!m->isVisible())
                    continue;
                // A shadowed frame; the window draws its own caption.
                const point3f p = m->getAbsolutePos();
                layer->AddRectFilled(ImVec2(p.x + 4.0f, p.y + 4.0f),
                                     ImVec2(p.x + m->getWidth() + 6.0f, p.y + m->getHeight() + 6.0f),
                                     IM_COL32(0, 0, 0, 120));
                layer->AddRect(ImVec2(p.x - 1.0f, p.y - 1.0f), ImVec2(p.x + m->getWidth() + 1.0f, p.y + m->getHeight() + 1.0f),
                               IM_COL32(0, 0, 0, 220));
                drawWidget(*m);
            }
            ImGui::End();
        }
        // Open pop-up menus lie over everything, modal windows included, each
        // in a window of its own in front so that it takes the pointer.
        drawingPopUps_ = true;
        for (menu* popUp : std::vector<menu*>(gui.getOpenPopUps())) {
            if (!popUp->isVisible())
                continue;
            const point3f p = popUp->getAbsolutePos();
            ImGui::SetNextWindowPos(ImVec2(p.x, p.y));
            ImGui::SetNextWindowSize(ImVec2(popUp->getWidth(), popUp->getHeight()));
            // Under a message box the box keeps the focus: a pop-up that took
            // it would hide the question from the user.
            if (!inModal_)
                ImGui::SetNextWindowFocus();
            const std::string id = "##popup" + std::to_string(reinterpret_cast<std::uintptr_t>(popUp));
            ImGui::Begin(id.c_str(), nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoSavedSettings);
            drawWidget(*popUp);
            ImGui::End();
        }
        drawingPopUps_ = false;
        ImGui::PopStyleVar();
        if (inModal_)
            ImGui::EndDisabled();
    }

    void endFrame() override
    {
        if (window_ != nullptr && drawn_)
            glfwSwapBuffers(window_);
        drawn_ = false;
    }

    dialogService& dialogs() override { return dialogs_; }

    bool saveScreenshot(const std::string& path) override
    {
        if (window_ == nullptr)
            return false;
        // Under a message box or file dialog the frame it draws next is
        // saved, dialog and all, before it is shown.
        if (inModal_) {
            modalShot_ = path;
            return true;
        }
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        // The front buffer cannot be read back everywhere: draw the frame
        // again into the back buffer, read it there, then show it.
        if (gui_ != nullptr) {
            gui_->waitGuiMutex(SYSTEM::mutex::infinite);
            gui_->layoutAll();
            redraw_ = true;
            drawWidgets(*gui_);
            gui_->releaseGuiMutex();
        }
        const bool written = writeBackBuffer(path, width, height);
        glfwSwapBuffers(window_);
        drawn_ = false; // shown already
        return written;
    }

    // The back buffer as a PNG.
    static bool writeBackBuffer(const std::string& path, int width, int height)
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(std::max(width, 0)) *
                                          static_cast<std::size_t>(std::max(height, 0)) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // GL rows run bottom-up; PNG rows top-down. The rows are turned here,
        // not through the encoder's process-wide flip setting.
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(pixels.begin() + long(row * std::size_t(y)), pixels.begin() + long(row * std::size_t(y + 1)),
                             pixels.begin() + long(row * std::size_t(height - 1 - y)));
        // Encoded in memory, then written by the checked writer: a failed
        // write leaves no half file and is reported.
        std::vector<std::uint8_t> png;
        auto append = [](void* context, void* data, int size) {
            auto* target = static_cast<std::vector<std::uint8_t>*>(context);
            target->insert(target->end(), static_cast<const std::uint8_t*>(data),
                           static_cast<const std::uint8_t*>(data) + size);
        };
        std::string error;
        if (width <= 0 || height <= 0 ||
            stbi_write_png_to_func(append, &png, width, height, 4, pixels.data(), width * 4) == 0 ||
            !OS::writeFileAtomically(std::filesystem::path(path), png, &error)) {
            std::printf("desktopBackend::saveScreenshot cannot write %s %s\n", path.c_str(), error.c_str());
            return false;
        }
        return true;
    }

    bool postMouseButton(float x, float y, int buttonIndex, bool down) override
    {
        if (buttonIndex < 0 || buttonIndex > 4)
            return false;
        mouse_.push_back({x, y, buttonIndex, down});
        inputSeen_ = true;
        return true;
    }

    bool postWheel(float x, float y, int notches) override
    {
        if (inModal_ || notches == 0)
            return false;
        routed_.push_back([x, y, notches](guiController& g) { g.pointerWheel(x, y, notches > 0 ? 1 : -1); });
        return true;
    }

    bool postKey(int key, bool down) override
    {
        const std::int32_t code = virtualKey(key);
        if (code == 0 || main_ == nullptr)
            return false;
        // The modifier keys themselves keep the modifier state.
        const int bit = code == 0x10 ? MOD_SHIFT : (code == 0x11 ? MOD_CONTROL : (code == 0x12 ? MOD_ALT : 0));
        if (bit != 0)
            modifiers_ = down ? (modifiers_ | bit) : (modifiers_ & ~bit);
        // Printable keys typed into a text edit are the edit's, not the window's.
        if (ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantTextInput && code != 0x1B && code != 0x0D &&
            (modifiers_ & (MOD_CONTROL | MOD_ALT)) == 0)
            return true;
        inputSeen_ = true;
        if (inModal_) {
            // Enter and Escape answer the message box or file dialog.
            if (down && (code == 0x0D || code == 0x1B) && (modifiers_ & (MOD_CONTROL | MOD_ALT)) == 0)
                modalKeys_.push_back(code);
            return true;
        }
        const int mods = modifiers_;
        routed_.push_back([code, down, mods](guiController& g) { g.keyEvent(code, down, mods); });
        return true;
    }

    // One ImGui frame begun with the queued mouse state applied.
    void startImGuiFrame()
    {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        if (!mouse_.empty()) {
            const mouseChange change = mouse_.front();
            mouse_.pop_front();
            mouseX_ = change.x, mouseY_ = change.y;
            buttons_[change.button] = change.down;
            // GLFW numbers the middle button 2, as the routing does.
            if (!inModal_ && change.button <= 2) {
                const auto time = static_cast<std::uint64_t>(glfwGetTime() * 1000.0);
                const int mods = modifiers_;
                routed_.push_back([change, time, mods](guiController& g) {
                    g.pointerMove(change.x, change.y);
                    g.pointerButton(change.x, change.y, change.button, change.down, mods, time);
                });
            }
        }
        io.MousePos = ImVec2(mouseX_, mouseY_);
        for (int i = 0; i < 5; ++i)
            io.MouseDown[i] = buttons_[i];
        ImGui::NewFrame();
    }

    GLFWwindow* glfwHandle() const { return window_; }

private:
    static desktopBackend& self(GLFWwindow* w) { return *static_cast<desktopBackend*>(glfwGetWindowUserPointer(w)); }

    // What a widget does when it is used, run after the frame; nothing under
    // a message box or file dialog, which takes all input.
    void later(std::function<void()> action)
    {
        if (!inModal_)
            actions_.push_back(std::move(action));
    }

    // ---- when to sleep and when to draw

    // Input or routed work still to be handled, or a frame asked for.
    bool inputPending() const
    {
        return settle_ > 0 || redraw_ || inputSeen_ || !mouse_.empty() || !routed_.empty() || !actions_.empty();
    }

    // Anything to show: input, work handed to the GUI thread, a change.
    bool workPending() const
    {
        return inputPending() || SYSTEM::guiQueue::pendingCount() != 0 ||
               SYSTEM::guiQueue::changeCount() != drawnChanges_;
    }

    // The longest sleep: until the next frame of what moves, else the idle
    // period.
    double nextWait() const { return animateEvery_ > 0 ? animateEvery_ : idleWaitSeconds; }

    // Something the picture shows may have changed since the last frame.
    bool mustDraw()
    {
        if (workPending())
            return true;
        // Something moves on its own: a frame at its pace.
        return animateEvery_ > 0 && glfwGetTime() - drawnAt_ >= animateEvery_ * 0.9;
    }

    void noteDrawn()
    {
        if (inputSeen_ || !mouse_.empty())
            settle_ = settleFrames;
        else if (settle_ > 0)
            --settle_;
        inputSeen_ = false;
        redraw_ = false;
        drawnChanges_ = SYSTEM::guiQueue::changeCount();
        drawnAt_ = glfwGetTime();
        // Set again by what is drawn in this frame.
        animateEvery_ = 0;
    }

    void animateAt(double seconds)
    {
        if (animateEvery_ <= 0 || seconds < animateEvery_)
            animateEvery_ = seconds;
    }

    // ---- drawing: one function per widget kind, chosen through a table

    using painter = void (desktopBackend::*)(widget&, const ImVec2&, const ImVec2&);
    struct kindPainter {
        WIDGET_CLASS kind;
        painter paint;
        bool drawsChildren; // the kind draws its own entries, not its child widgets
    };

    const kindPainter& painterOf(WIDGET_CLASS kind) const
    {
        static const kindPainter table[] = {
            {LABEL, &desktopBackend::drawLabel, false},
            {RICHTEXTBOX, &desktopBackend::drawRichText, false},
            {BUTTON, &desktopBackend::drawButton, false},
            {CHECKBOX, &desktopBackend::drawCheckbox, false},
            {RADIOBUTTON, &desktopBackend::drawRadio, false},
            {SLIDER, &desktopBackend::drawSlider, false},
            {SCROLLBAR, &desktopBackend::drawSlider, false},
            {PROGRESSBAR, &desktopBackend::drawProgress, false},
            {TEXTEDIT, &desktopBackend::drawEdit, false},
            {COMBOBOX, &desktopBackend::drawCombo, true},
            {BUTTONGROUP, &desktopBackend::drawButtonGroup, true},
            {MENU, &desktopBackend::drawMenu, true},
            {TREEVIEW, &desktopBackend::drawTree, true},
            {TAB, &desktopBackend::drawTabs, false},
            {SEPARATOR, &desktopBackend::drawSeparator, false},
            {PICTUREBOX, &desktopBackend::drawPicture, false},
            {VIDEOBOX, &desktopBackend::drawFrame, false},
            {CANVAS, &desktopBackend::drawCanvas3D, false},
            {WINDOW, &desktopBackend::drawWindow, false},
            {TOOLBOX, &desktopBackend::drawToolbox, false},
            {PANEL, &desktopBackend::drawPanel, false},
            {WIDGETGROUP, &desktopBackend::drawPanel, false},
            {FULLSCREENTITLEBAR, &desktopBackend::drawTitleBar, false},
        };
        static const kindPainter none{WIDGET, &desktopBackend::drawNothing, false};
        for (const kindPainter& entry : table)
            if (entry.kind == kind)
                return entry;
        return none;
    }

    void drawWidget(widget& w)
    {
        if (!w.isVisible())
            return;
        // Open pop-ups are drawn last, over everything.
        if (auto* m = dynamic_cast<menu*>(&w); m != nullptr && m->isPopUp() && !drawingPopUps_)
            return;
        const point3f p = w.getAbsolutePos();
        const ImVec2 at(p.x, p.y), size(w.getWidth(), w.getHeight());
        ImGui::PushID(&w);
        ImGui::SetCursorScreenPos(at);
        const bool disabled = !w.acceptsInput();
        if (disabled)
            ImGui::BeginDisabled();
        const kindPainter& kind = painterOf(w.getClass());
        (this->*kind.paint)(w, at, size);
        w.renderText();
        if (!w.getToolTip().empty() && gui_->getOpenPopUps().empty() && ImGui::IsMouseHoveringRect(at, ImVec2(at.x + size.x, at.y + size.y)) &&
            gui_->getHoverChain().size() > 0 && gui_->getHoverChain().front() == &w)
            ImGui::SetTooltip("%s", narrow(w.getToolTip()).c_str());
        if (disabled)
            ImGui::EndDisabled();
        if (!kind.drawsChildren) {
            const bool open = w.getClass() != TOOLBOX || static_cast<toolbox&>(w).isOpen();
            // A group taller inside than outside clips its scrolled widgets.
            auto* scrolled = w.getClass() == WIDGETGROUP ? dynamic_cast<widgetgroup*>(&w) : nullptr;
            const bool clips = scrolled != nullptr && scrolled->isScrollbarOrArrowsVisible();
            if (clips)
                ImGui::PushClipRect(at, ImVec2(at.x + size.x, at.y + size.y), true);
            if (open)
                for (widget* child : w.getChildren())
                    drawWidget(*child);
            if (clips) {
                ImGui::PopClipRect();
                drawScrollBar(*scrolled, at, size);
            }
        }
        ImGui::PopID();
    }

    static ImU32 rgba(const color& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

    ImU32 textColor(const widget& w) const
    {
        return rgba(w.acceptsInput() ? w.getTextColorNormal() : w.getTextColorDisabled());
    }

    // The caption placed by the widget's text alignment inside the rectangle.
    void alignedText(const widget& w, const ImVec2& at, const ImVec2& size, const std::string& text, float inset)
    {
        if (text.empty())
            return;
        ImVec2 extent = ImGui::CalcTextSize(text.c_str());
        float free = size.x - 2 * inset - extent.x;
        if (free < 0 && size.x > 2 * inset) {
            // Wider than its widget: cut at a character boundary and end with
            // dots, so the text never runs over its neighbours.
            std::string cut = text;
            std::string shown = "...";
            while (!cut.empty()) {
                std::size_t end = cut.size() - 1;
                while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80)
                    --end;
                cut.erase(end);
                shown = cut + "...";
                if (ImGui::CalcTextSize(shown.c_str()).x <= size.x - 2 * inset)
                    break;
            }
            extent = ImGui::CalcTextSize(shown.c_str());
            free = size.x - 2 * inset - extent.x;
            drawTextAt(w, at, size, shown, inset, extent, free);
            return;
        }
        drawTextAt(w, at, size, text, inset, extent, free);
    }

    void drawTextAt(const widget& w, const ImVec2& at, const ImVec2& size, const std::string& text, float inset,
                    const ImVec2& extent, float free)
    {
        float x = at.x + inset;
        if (w.getTextHorizontalAlign() == ALIGN_CENTER)
            x += std::max(0.0f, free / 2);
        else if (w.getTextHorizontalAlign() == ALIGN_RIGHT)
            x += std::max(0.0f, free);
        float y = at.y + (size.y - extent.y) / 2;
        if (w.getTextVerticalAlign() == ALIGN_TOP)
            y = at.y + 2;
        else if (w.getTextVerticalAlign() == ALIGN_BOTTOM)
            y = at.y + size.y - extent.y - 2;
        ImGui::GetWindowDrawList()->AddText(ImVec2(x, y), textColor(w), text.c_str());
    }

    // Built-in icons are small drawings; a named icon is an image file (the
    // path, or relative to the executable), else its first letter in a box.
    void drawIcon(const wstring& name, GUI_ICON kind, const ImVec2& at, float side)
    {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 end(at.x + side, at.y + side);
        const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
        if (kind == ICON_NONE && name.rfind(u"icon:", 0) == 0)
            kind = static_cast<GUI_ICON>(std::atoi(narrow(name).c_str() + 5));
        if (kind == ICON_NONE && !name.empty() && name.rfind(u"icon:", 0) != 0) {
            if (const GLuint id = iconTexture(name)) {
                draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), at, end);
                return;
            }
            draw->AddRect(at, end, ink, 3.0f);
            const std::string letter = narrow(name.substr(name.find_last_of(u"/\\") == wstring::npos
                                                              ? 0
                                                              : name.find_last_of(u"/\\") + 1,
                                                          1));
            draw->AddText(ImVec2(at.x + side * 0.25f, at.y + side * 0.05f), ink, letter.c_str());
            return;
        }
        const ImVec2 c(at.x + side / 2, at.y + side / 2);
        const float r = side * 0.4f;
        switch (kind) {
        case ICON_FOLDER:
            draw->AddRectFilled(ImVec2(at.x + 1, at.y + side * 0.3f), ImVec2(end.x - 1, end.y - 2), IM_COL32(210, 170, 80, 255), 2);
            draw->AddRectFilled(ImVec2(at.x + 1, at.y + side * 0.18f), ImVec2(c.x, at.y + side * 0.36f), IM_COL32(210, 170, 80, 255), 2);
            break;
        case ICON_FILE:
            draw->AddRect(ImVec2(at.x + side * 0.2f, at.y + 1), ImVec2(end.x - side * 0.2f, end.y - 1), ink, 1);
            break;
        case ICON_TOOTH:
            draw->AddRectFilled(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r * 0.2f), IM_COL32(240, 236, 220, 255), r * 0.6f);
            draw->AddTriangleFilled(ImVec2(c.x - r, c.y), ImVec2(c.x - r * 0.3f, c.y), ImVec2(c.x - r * 0.6f, end.y - 1), IM_COL32(240, 236, 220, 255));
            draw->AddTriangleFilled(ImVec2(c.x + r * 0.3f, c.y), ImVec2(c.x + r, c.y), ImVec2(c.x + r * 0.6f, end.y - 1), IM_COL32(240, 236, 220, 255));
            break;
        case ICON_EYE:
            draw->AddCircle(c, r, ink, 16, 1.5f);
            draw->AddCircleFilled(c, r * 0.4f, ink);
            break;
        case ICON_LOCK:
            draw->AddRectFilled(ImVec2(c.x - r, c.y - r * 0.1f), ImVec2(c.x + r, c.y + r), ink, 2);
            draw->AddCircle(ImVec2(c.x, c.y - r * 0.2f), r * 0.6f, ink, 12, 1.5f);
            break;
        case ICON_WARNING:
            draw->AddTriangleFilled(ImVec2(c.x, at.y + 1), ImVec2(end.x - 1, end.y - 1), ImVec2(at.x + 1, end.y - 1), IM_COL32(230, 180, 40, 255));
            draw->AddText(ImVec2(c.x - 3, c.y - side * 0.3f), IM_COL32(0, 0, 0, 255), "!");
            break;
        default: break;
        }
    }

    GLuint uploadPixels(const TEXTURE::imageLayer& pixels)
    {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width, pixels.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.rgba.data());
        return id;
    }

    GLuint iconTexture(const wstring& name)
    {
        auto it = icons_.find(name);
        if (it != icons_.end())
            return it->second;
        picturebox reader(nullptr);
        GLuint id = 0;
        if (reader.setImage(name) && reader.getPixels() != nullptr)
            id = uploadPixels(*reader.getPixels());
        icons_.emplace(name, id);
        return id;
    }

    void drawNothing(widget&, const ImVec2&, const ImVec2&) {}

    void drawLabel(widget& w, const ImVec2& at, const ImVec2& size)
    {
        alignedText(w, at, size, narrow(w.getCaption()), 2);
    }

    void drawRichText(widget& w, const ImVec2& at, const ImVec2& size)
    {
        ImGui::PushTextWrapPos(at.x + size.x);
        ImGui::TextUnformatted(narrow(w.getCaption()).c_str());
        ImGui::PopTextWrapPos();
    }

    void drawButton(widget& w, const ImVec2& at, const ImVec2& size)
    {
        auto& b = static_cast<button&>(w);
        const std::string caption = narrow(w.getCaption());
        if (b.getColorPicker()) {
            const color& c = b.getPickedColor();
            const ImVec4 shown(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            const float side = size.y - 4;
            if (ImGui::ColorButton("##swatch", shown, ImGuiColorEditFlags_AlphaPreview, ImVec2(side, side)))
                ImGui::OpenPopup("##picker");
            ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + side + 8, at.y + (size.y - ImGui::GetTextLineHeight()) / 2),
                                                textColor(w), caption.c_str());
            if (ImGui::BeginPopup("##picker")) {
                float edit[4] = {shown.x, shown.y, shown.z, shown.w};
                if (ImGui::ColorPicker4("##choose", edit, ImGuiColorEditFlags_AlphaBar)) {
                    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
                    const color chosen(byte(edit[0]), byte(edit[1]), byte(edit[2]), byte(edit[3]));
                    later([&b, chosen] { b.userPickColor(chosen); });
                }
                ImGui::EndPopup();
            }
            return;
        }
        const bool toggled = b.getCheckable() && b.isChecked();
        // A button given its own colour (a tooth of a chart) shows it.
        const bool ownColor = !toggled && !w.getUseSchemaColor();
        if (toggled)
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
        if (ownColor)
            ImGui::PushStyleColor(ImGuiCol_Button, rgba(w.getColorNormal()));
        if (ImGui::Button("##button", size))
            later([&b] { b.userClick(); });
        if (toggled || ownColor)
            ImGui::PopStyleColor();
        const bool hasIcon = !b.getIcon().empty();
        const float side = hasIcon ? std::min(static_cast<float>(b.getSizeIcon()), size.y - 4) : 0.0f;
        if (hasIcon) {
            const float x = caption.empty() ? at.x + (size.x - side) / 2 : at.x + 6;
            drawIcon(b.getIcon(), b.getIconKind(), ImVec2(x, at.y + (size.y - side) / 2), side);
        }
        if (!caption.empty()) {
            const float inset = hasIcon ? side + 10 : 6;
            // Captions are centred unless the button asks otherwise.
            const ImVec2 extent = ImGui::CalcTextSize(caption.c_str());
            float x = at.x + inset + std::max(0.0f, (size.x - inset - 6 - extent.x) / 2);
            if (w.getTextHorizontalAlign() == ALIGN_RIGHT)
                x = at.x + size.x - 6 - extent.x;
            ImGui::GetWindowDrawList()->AddText(ImVec2(x, at.y + (size.y - extent.y) / 2), textColor(w),
                                                caption.c_str());
        }
    }

    void drawCheckbox(widget& w, const ImVec2&, const ImVec2&)
    {
        bool on = w.isChecked();
        if (ImGui::Checkbox(narrow(w.getCaption()).c_str(), &on))
            later([&w] { w.userClick(); });
    }

    void drawRadio(widget& w, const ImVec2&, const ImVec2&)
    {
        if (ImGui::RadioButton(narrow(w.getCaption()).c_str(), w.isChecked()))
            later([&w] { w.userClick(); });
    }

    void drawSlider(widget& w, const ImVec2&, const ImVec2& size)
    {
        float v = w.getValue();
        ImGui::SetNextItemWidth(size.x);
        if (ImGui::SliderFloat("##slider", &v, w.valueMin.cV(), w.valueMax.cV()))
            later([&w, v] { static_cast<slider&>(w).userSetValue(v); });
    }

    void drawProgress(widget& w, const ImVec2&, const ImVec2& size)
    {
        auto& bar = static_cast<progressbar&>(w);
        if (bar.isLooping())
            animateAt(animationSeconds);
        const float f = bar.isLooping() ? static_cast<float>(ImGui::GetTime() - static_cast<int>(ImGui::GetTime()))
                                        : bar.getFraction();
        const std::string caption = narrow(w.getCaption());
        ImGui::ProgressBar(f, size, caption.empty() ? nullptr : caption.c_str());
    }

    void drawEdit(widget& w, const ImVec2& at, const ImVec2& size)
    {
        auto& edit = static_cast<textedit&>(w);
        const std::string caption = narrow(w.getCaption());
        std::string text = caption;
        const bool spin = edit.numeric.cV();
        const float unitWidth = edit.unit.empty() ? 0.0f : ImGui::CalcTextSize(narrow(edit.unit).c_str()).x + 6;
        const float stepWidth = spin ? 2 * (size.y + 2) : 0.0f;
        ImGui::SetNextItemWidth(std::max(20.0f, size.x - unitWidth - stepWidth));
        const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue |
                                          (edit.readOnly.cV() ? ImGuiInputTextFlags_ReadOnly : 0) |
                                          (edit.password.cV() ? ImGuiInputTextFlags_Password : 0) |
                                          (spin ? ImGuiInputTextFlags_CharsScientific : 0);
        const bool entered = ImGui::InputText("##edit", &text, flags);
        if (ImGui::IsItemActive())
            animateAt(caretSeconds);
        if (text != caption)
            later([&edit, t = widen(text)] { edit.userType(t); });
        if (entered)
            later([&edit] { edit.userEnter(); });
        if (ImGui::IsItemActivated())
            later([this, &edit] {
                edit.onFocusOnClickEnter(nullptr);
                gui_->setFocus(&edit);
            });
        if (ImGui::IsItemDeactivated())
            later([this, &edit] {
                edit.onFocusOnClickLeave(nullptr);
                if (edit.numeric.cV())
                    edit.showValue();
                if (gui_->getFocus() == &edit)
                    gui_->setFocus(nullptr);
            });
        if (spin) {
            ImGui::SameLine(0, 2);
            if (ImGui::Button("-", ImVec2(size.y, size.y)))
                later([&edit] { edit.userStep(-1); });
            ImGui::SameLine(0, 2);
            if (ImGui::Button("+", ImVec2(size.y, size.y)))
                later([&edit] { edit.userStep(+1); });
        }
        if (!edit.unit.empty())
            ImGui::GetWindowDrawList()->AddText(
                ImVec2(at.x + size.x - unitWidth + 4, at.y + (size.y - ImGui::GetTextLineHeight()) / 2), textColor(w),
                narrow(edit.unit).c_str());
    }

    void drawCombo(widget& w, const ImVec2&, const ImVec2& size)
    {
        auto& list = static_cast<combobox&>(w);
        ImGui::SetNextItemWidth(size.x);
        const std::string current = narrow(list.getWidgetCaption(list.getSelected()));
        if (ImGui::BeginCombo("##combo", current.c_str())) {
            for (int i = 0; i < list.getWidgetsCount(); ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(narrow(list.getWidgetCaption(i)).c_str(), i == list.getSelected()))
                    later([&list, i] { list.userSelect(i); });
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }

    // The width drawButtonGroup gives the group's visible entries.
    float buttonGroupWidth(buttongroup& group, float height = 0.0f)
    {
        float width = 0.0f;
        int shown = 0;
        for (int i = 0; i < group.getWidgetsCount(); ++i) {
            const widget* entry = group.getWidget(i);
            if (entry == nullptr || !entry->isVisible())
                continue;
            const std::string caption = narrow(group.getWidgetCaption(i));
            const float text = caption.empty() ? 0.0f : ImGui::CalcTextSize(caption.c_str()).x;
            if (group.isSkinAsItem()) {
                const item* row = group.getItemAtIndex(static_cast<std::size_t>(i));
                const bool hasIcon = row != nullptr && (row->getItemIcon() != ICON_NONE || !row->getItemIconName().empty());
                const float side = hasIcon ? static_cast<float>(row->getItemSizeIcon()) : 0.0f;
                width += (height > 0 ? std::min(height - 4, side) : side) + (caption.empty() ? 0.0f : text + 8) + 8;
            } else {
                width += text + 16;
            }
            width += shown++ != 0 ? (group.isSkinAsItem() ? 2.0f : 4.0f) : 0.0f;
        }
        return width;
    }

    void drawButtonGroup(widget& w, const ImVec2&, const ImVec2& size)
    {
        auto& group = static_cast<buttongroup&>(w);
        int shown = 0;
        for (int i = 0; i < group.getWidgetsCount(); ++i) {
            const widget* member = group.getWidget(i);
            if (member == nullptr || !member->isVisible())
                continue;
            if (shown++ != 0)
                ImGui::SameLine(0.0f, group.isSkinAsItem() ? 2.0f : 4.0f);
            const std::string entry = narrow(group.getWidgetCaption(i));
            const bool chosen = i == group.getSelected();
            ImGui::PushID(i);
            // An entry disabled by its own rule takes no click.
            const bool off = !member->isEnabled() && w.acceptsInput();
            if (off)
                ImGui::BeginDisabled();
            bool pressed = false;
            if (group.isSkinAsItem()) {
                // Flat items, each with its icon before the caption.
                const item* row = group.getItemAtIndex(static_cast<std::size_t>(i));
                const bool hasIcon = row != nullptr && (row->getItemIcon() != ICON_NONE || !row->getItemIconName().empty());
                const float side = hasIcon ? std::min(size.y - 4, static_cast<float>(row->getItemSizeIcon())) : 0.0f;
                const float textW = entry.empty() ? 0.0f : ImGui::CalcTextSize(entry.c_str()).x + 8;
                const ImVec2 start = ImGui::GetCursorScreenPos();
                pressed = ImGui::Selectable(("##item" + std::to_string(i)).c_str(), chosen, 0,
                                            ImVec2(side + textW + 8, size.y));
                if (hasIcon)
                    drawIcon(row->getItemIconName(), row->getItemIcon(), ImVec2(start.x + 4, start.y + (size.y - side) / 2),
                             side);
                if (!entry.empty())
                    ImGui::GetWindowDrawList()->AddText(
                        ImVec2(start.x + 4 + side + (hasIcon ? 4 : 0), start.y + (size.y - ImGui::GetTextLineHeight()) / 2),
                        off ? rgba(w.getTextColorDisabled()) : textColor(w), entry.c_str());
            } else {
                // A row of framed buttons, the chosen one lit.
                if (chosen)
                    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
                pressed = ImGui::Button(entry.c_str(), ImVec2(ImGui::CalcTextSize(entry.c_str()).x + 16, size.y));
                if (chosen)
                    ImGui::PopStyleColor();
            }
            if (off)
                ImGui::EndDisabled();
            if (pressed)
                later([&group, i] { group.userSelect(i); });
            ImGui::PopID();
        }
    }

    // A pop-up lists its items one per row; a menu bar side by side, each
    // opening its submenu below it.
    void drawMenu(widget& w, const ImVec2& at, const ImVec2& size)
    {
        auto& m = static_cast<menu&>(w);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 end(at.x + size.x, at.y + size.y);
        const ImU32 fill = rgba(gui_->getColor(COLOR_MENU, SHADE_NORMAL));
        const ImU32 edge = rgba(gui_->getColor(COLOR_MENU, SHADE_HIGHLIGHTED));
        draw->AddRectFilled(at, end, fill, m.isMenuBar() ? 0.0f : 3.0f);
        if (!m.isMenuBar())
            draw->AddRect(at, end, edge, 3.0f);
        const float line = ImGui::GetTextLineHeight();
        float x = at.x + 4, y = at.y + 4;
        for (int i = 0; i < m.getWidgetsCount(); ++i) {
            widget* row = m.getWidget(i);
            if (row == nullptr || !row->isVisible())
                continue;
            // A button group in a menu bar is drawn as its own row of entries
            // (it has no caption of its own to show as an item).
            if (auto* group = dynamic_cast<buttongroup*>(row); group != nullptr && m.isMenuBar()) {
                const ImVec2 place(x, y), extent(buttonGroupWidth(*group), size.y - 8);
                row->place(x, y);
                row->placeSize(extent.x, extent.y);
                ImGui::SetCursorScreenPos(place);
                ImGui::PushID(i);
                if (!row->acceptsInput())
                    ImGui::BeginDisabled();
                drawButtonGroup(*row, place, extent);
                if (!row->acceptsInput())
                    ImGui::EndDisabled();
                ImGui::PopID();
                x += extent.x + 2;
                continue;
            }
            const std::string caption = narrow(row->getCaption());
            const float rowW = m.isMenuBar() ? ImGui::CalcTextSize(caption.c_str()).x + 16 : size.x - 8;
            const float rowH = m.isMenuBar() ? size.y - 8 : line + 4;
            // The row's place, so that a submenu opens beside or below it.
            row->place(x, y);
            row->placeSize(rowW, rowH);
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            ImGui::PushID(i);
            if (!row->isEnabled())
                ImGui::BeginDisabled();
            menu* sub = m.getSubmenu(row);
            if (ImGui::Selectable(caption.c_str(), sub != nullptr && sub->isVisible(), 0, ImVec2(rowW, rowH)))
                later([&m, i] { m.userClickItem(i); });
            if (!row->isEnabled())
                ImGui::EndDisabled();
            if (sub != nullptr && !m.isMenuBar())
                draw->AddText(ImVec2(x + rowW - 12, y), textColor(w), ">");
            if (auto* entry = dynamic_cast<item*>(row); entry != nullptr && entry->getCheckable() && entry->isChecked())
                draw->AddText(ImVec2(x + rowW - 26, y), textColor(w), "x");
            ImGui::PopID();
            if (m.isMenuBar())
                x += rowW + 2;
            else
                y += rowH + 2;
        }
    }

    // Rows of items with their children; several columns with a header when
    // the tree has column headers (a multi-column list).
    void drawTree(widget& w, const ImVec2&, const ImVec2& size)
    {
        auto& tree = static_cast<treeview&>(w);
        const int columns = tree.getColumnCount();
        ImGui::BeginChild("##tree", size, true);
        const bool table = columns > 1 && ImGui::BeginTable("##columns", columns,
                                                            ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg |
                                                                ImGuiTableFlags_BordersInnerV);
        if (table) {
            for (const wstring& header : tree.getColumns())
                ImGui::TableSetupColumn(narrow(header).c_str());
            ImGui::TableHeadersRow();
        }
        std::function<void(item&)> row = [&](item& entry) {
            if (!entry.isVisible())
                return;
            if (table) {
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
            }
            ImGui::PushID(&entry);
            if (tree.getRenamingItem() == &entry) {
                std::string text = renameText_;
                ImGui::SetKeyboardFocusHere();
                if (ImGui::InputText("##rename", &text, ImGuiInputTextFlags_EnterReturnsTrue))
                    later([&tree, t = widen(text)] { tree.endRename(t, true); });
                else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
                    later([&tree] { tree.endRename(wstring(), false); });
                renameText_ = text;
                ImGui::PopID();
                return;
            }
            ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
            if (entry.getChildItems().empty())
                flags |= ImGuiTreeNodeFlags_Leaf;
            if (entry.selected.cV())
                flags |= ImGuiTreeNodeFlags_Selected;
            ImGui::SetNextItemOpen(entry.expanded.cV());
            const bool hasIcon = entry.getItemIcon() != ICON_NONE || !entry.getItemIconName().empty();
            const std::string label = (hasIcon ? "      " : "") + narrow(entry.getCaption());
            const bool open = ImGui::TreeNodeEx("##row", flags, "%s", label.c_str());
            if (hasIcon) {
                const ImVec2 start = ImGui::GetItemRectMin();
                const float side = ImGui::GetTextLineHeight();
                drawIcon(entry.getItemIconName(), entry.getItemIcon(),
                         ImVec2(start.x + ImGui::GetTreeNodeToLabelSpacing(), start.y + 1), side - 2);
            }
            if (ImGui::IsItemToggledOpen())
                entry.expanded = !entry.expanded.cV();
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
                const bool additive = ImGui::GetIO().KeyCtrl;
                later([&tree, &entry, additive] { tree.userSelect(&entry, additive); });
            }
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && !entry.selected.cV())
                later([&tree, &entry] { tree.userSelect(&entry, false); });
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                later([&tree, &entry] { tree.userActivate(&entry); });
            if (entry.selected.cV() && ImGui::IsWindowFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)))
                later([&tree, &entry] { tree.userActivate(&entry); });
            if (entry.selected.cV() && ImGui::IsWindowFocused() && ImGui::IsKeyPressed(GLFW_KEY_F2))
                later([this, &tree, &entry] {
                    renameText_ = narrow(entry.getCaption());
                    tree.beginRename(&entry);
                });
            if (table)
                for (int c = 1; c < columns; ++c) {
                    ImGui::TableSetColumnIndex(c);
                    ImGui::TextUnformatted(narrow(entry.getCellText(c)).c_str());
                }
            if (open) {
                for (const auto& child : entry.getChildItems())
                    row(static_cast<item&>(*child));
                ImGui::TreePop();
            }
            ImGui::PopID();
        };
        for (int i = 0; i < tree.getWidgetsCount(); ++i)
            if (auto* entry = tree.getItemAtIndex(static_cast<std::size_t>(i)))
                row(*entry);
        if (table)
            ImGui::EndTable();
        ImGui::EndChild();
    }

    void drawTabs(widget& w, const ImVec2& at, const ImVec2& size)
    {
        auto& tabs = static_cast<tab&>(w);
        ImGui::GetWindowDrawList()->AddRect(ImVec2(at.x, at.y + ImGui::GetFrameHeight()),
                                            ImVec2(at.x + size.x, at.y + size.y), rgba(w.getColorHighlighted()));
        ImGui::PushClipRect(at, ImVec2(at.x + size.x, at.y + size.y), true);
        if (ImGui::BeginTabBar("##tabs")) {
            for (int i = 0; i < tabs.getTabCount(); ++i) {
                ImGui::PushID(i);
                const ImGuiTabItemFlags flags = i == tabs.selectedTab.cV() ? ImGuiTabItemFlags_SetSelected : 0;
                if (ImGui::TabItemButton(narrow(tabs.getTabCaption(i)).c_str(), flags))
                    later([&tabs, i] { tabs.userSelect(i); });
                ImGui::PopID();
            }
            ImGui::EndTabBar();
        }
        ImGui::PopClipRect();
    }

    void drawSeparator(widget& w, const ImVec2& at, const ImVec2& size)
    {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        if (w.getOrientation() == ORIENTATION_VERTICAL && size.y > size.x)
            draw->AddLine(ImVec2(at.x + size.x / 2, at.y), ImVec2(at.x + size.x / 2, at.y + size.y), rgba(w.getColorHighlighted()));
        else
            draw->AddLine(ImVec2(at.x, at.y + size.y / 2), ImVec2(at.x + size.x, at.y + size.y / 2), rgba(w.getColorHighlighted()));
    }

    // The image scaled into the widget, keeping its proportions.
    void drawPicture(widget& w, const ImVec2& at, const ImVec2& size)
    {
        auto& picture = static_cast<picturebox&>(w);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const TEXTURE::imageLayer* pixels = picture.getPixels();
        if (pixels == nullptr || pixels->width <= 0 || pixels->height <= 0) {
            draw->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), rgba(w.getColorHighlighted()));
            return;
        }
        auto& cached = pictures_[&picture];
        if (cached.id == 0 || cached.version != picture.getImageVersion() || cached.source != picture.getImage()) {
            if (cached.id != 0)
                glDeleteTextures(1, &cached.id);
            cached.id = uploadPixels(*pixels);
            cached.version = picture.getImageVersion();
            cached.source = picture.getImage();
        }
        const float scale = std::min(size.x / static_cast<float>(pixels->width), size.y / static_cast<float>(pixels->height));
        const ImVec2 shown(pixels->width * scale, pixels->height * scale);
        const ImVec2 start(at.x + (size.x - shown.x) / 2, at.y + (size.y - shown.y) / 2);
        draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(cached.id)), start,
                       ImVec2(start.x + shown.x, start.y + shown.y));
    }

    void drawFrame(widget& w, const ImVec2& at, const ImVec2& size)
    {
        ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), rgba(w.getColorHighlighted()));
    }

    void drawCanvas3D(widget& w, const ImVec2&, const ImVec2& size)
    {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        canvases_.push_back(static_cast<canvas*>(&w));
        draw->AddCallback(&drawCanvas, &w);
        draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        if (w.acceptsInput())
            canvasInput(w, size);
    }

    // The scroll bar of a scrolled group at its right edge: the thumb is
    // dragged, a click on the track pages up or down.
    void drawScrollBar(widgetgroup& group, const ImVec2& at, const ImVec2& size)
    {
        const float barW = widgetgroup::scrollBarWidth;
        const ImVec2 track(at.x + size.x - barW, at.y);
        const float content = std::max(group.getContentHeight(), 1.0f);
        const float thumbH = std::max(16.0f, size.y * size.y / content);
        const float range = std::max(1.0f, size.y - thumbH);
        const float maxScroll = std::max(1.0f, group.getScrollMax());
        const float thumbY = track.y + range * group.scroll.cV() / maxScroll;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddRectFilled(track, ImVec2(track.x + barW, track.y + size.y), ImGui::GetColorU32(ImGuiCol_ScrollbarBg));
        ImGui::SetCursorScreenPos(track);
        ImGui::InvisibleButton("##scroll", ImVec2(barW, std::max(size.y, 1.0f)));
        const bool active = ImGui::IsItemActive();
        const ImU32 thumb = ImGui::GetColorU32(active ? ImGuiCol_ScrollbarGrabActive
                                                      : (ImGui::IsItemHovered() ? ImGuiCol_ScrollbarGrabHovered
                                                                                : ImGuiCol_ScrollbarGrab));
        draw->AddRectFilled(ImVec2(track.x + 2, thumbY), ImVec2(track.x + barW - 2, thumbY + thumbH), thumb, 3.0f);
        if (ImGui::IsItemActivated()) {
            const float y = ImGui::GetIO().MousePos.y;
            scrollGrab_ = y >= thumbY && y < thumbY + thumbH ? y - thumbY : -1.0f;
            if (scrollGrab_ < 0)
                group.scrollBy(y < thumbY ? -size.y : size.y);
        }
        if (active && scrollGrab_ >= 0) {
            const float top = ImGui::GetIO().MousePos.y - scrollGrab_ - track.y;
            group.setScrollValue(top / range * group.getScrollMax());
        }
    }

    void drawPanel(widget& w, const ImVec2& at, const ImVec2& size)
    {
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), rgba(w.getColorNormal()));
    }

    void captionBar(widget& w, const ImVec2& at, float width, float height)
    {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddRectFilled(at, ImVec2(at.x + width, at.y + height), rgba(gui_->getColor(COLOR_CAPTION, SHADE_NORMAL)));
        draw->AddText(ImVec2(at.x + 6, at.y + (height - ImGui::GetTextLineHeight()) / 2), textColor(w),
                      narrow(w.getCaption()).c_str());
    }

    void drawWindow(widget& w, const ImVec2& at, const ImVec2& size)
    {
        auto& win = static_cast<window&>(w);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), rgba(w.getColorNormal()));
        const float bar = win.getCaptionBarHeight();
        if (bar > 0) {
            captionBar(w, at, size.x, bar);
            draw->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), rgba(w.getColorHighlighted()));
        }
    }

    // Caption bar with the minimise and close buttons the box shows.
    void drawToolbox(widget& w, const ImVec2& at, const ImVec2& size)
    {
        auto& box = static_cast<toolbox&>(w);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), rgba(w.getColorNormal()), 3.0f);
        draw->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), rgba(w.getColorHighlighted()), 3.0f);
        const float bar = box.getCaptionBarHeight();
        if (bar <= 0)
            return;
        captionBar(w, at, size.x, bar);
        const float side = bar - 6;
        float x = at.x + size.x - side - 3;
        if (box.isButtonClose()) {
            ImGui::SetCursorScreenPos(ImVec2(x, at.y + 3));
            if (ImGui::Button("x##close", ImVec2(side, side)))
                later([&box] { box.userClose(); });
            x -= side + 3;
        }
        if (box.isButtonMinimized()) {
            ImGui::SetCursorScreenPos(ImVec2(x, at.y + 3));
            if (ImGui::Button(box.isOpen() ? "-##fold" : "+##fold", ImVec2(side, side)))
                later([&box] { box.userToggleMinimized(); });
        }
    }

    void drawTitleBar(widget& w, const ImVec2& at, const ImVec2& size) { captionBar(w, at, size.x, size.y); }

    // Pointer input over a 3D view: the canvas raises drag enter, drag and
    // drag leave (button 0 left, 1 right, 2 middle), a click of the button
    // when the pointer barely moved, moves while hovered and the wheel.
    void canvasInput(widget& w, const ImVec2& size)
    {
        ImGui::InvisibleButton("##view", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                                   ImGuiButtonFlags_MouseButtonMiddle);
        const ImGuiIO& io = ImGui::GetIO();
        auto post = [&](EVENT_TYPE type, int button) {
            inputEvent e;
            e.eventType = type;
            e.x = io.MousePos.x;
            e.y = io.MousePos.y;
            e.button = button;
            e.wheel = static_cast<std::int32_t>(io.MouseWheel);
            e.source = reinterpret_cast<std::uintptr_t>(&w);
            later([&w, type, e]() mutable { w.raiseEvent(type, e); });
        };
        if (ImGui::IsItemActivated()) {
            for (int b = 0; b < 3; ++b)
                if (ImGui::IsMouseClicked(b))
                    dragButton_ = b;
            post(MOUSE_DRAG_ENTER, dragButton_);
        } else if (ImGui::IsItemActive() && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)) {
            post(MOUSE_DRAG, dragButton_);
        }
        if (ImGui::IsItemDeactivated()) {
            post(MOUSE_DRAG_LEAVE, dragButton_);
            const ImVec2 moved = ImGui::GetMouseDragDelta(dragButton_, 0.0f);
            if (moved.x * moved.x + moved.y * moved.y < 9.0f)
                post(dragButton_ == 0 ? MOUSE_LEFT_CLICK : (dragButton_ == 1 ? MOUSE_RIGHT_CLICK : MOUSE_MIDDLE_CLICK),
                     dragButton_);
        }
        if (ImGui::IsItemHovered()) {
            if (!ImGui::IsItemActive() && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f))
                post(MOUSE_MOVE, -1);
            if (io.MouseWheel != 0.0f)
                post(MOUSE_WHEEL, -1);
        }
    }

    friend class desktopDialogs;
    template <typename Body>
    friend void modalLoop(desktopBackend& backend, const char* title, Body&& body);

    SYSTEM::winMain* main_ = nullptr;
    guiController* gui_ = nullptr;
    GLFWwindow* window_ = nullptr;
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 1280, windowedH_ = 800;
    desktopDialogs dialogs_;
    std::deque<mouseChange> mouse_;
    float mouseX_ = 0, mouseY_ = 0;
    bool buttons_[5] = {false, false, false, false, false};
    std::vector<std::function<void()>> actions_;
    int dragButton_ = 0;
    float scrollGrab_ = -1.0f;
    std::vector<canvas*> canvases_;
    std::string renameText_;
    bool drawingPopUps_ = false;
    bool inModal_ = false;
    // Enter and Escape pressed while a message box or file dialog is shown.
    std::vector<std::int32_t> modalKeys_;
    // Where the next dialog frame is saved (empty: nowhere).
    std::string modalShot_;
    // Idle loop: input arrived since the last frame, a frame is asked for,
    // frames still to draw after input, the change count the last frame
    // showed, when it was drawn, the pace of what moves (0: nothing), and
    // whether this pass drew a frame (so endFrame shows it).
    bool inputSeen_ = true;
    bool redraw_ = true;
    int settle_ = settleFrames;
    std::uint64_t drawnChanges_ = 0;
    double drawnAt_ = 0;
    double animateEvery_ = 0;
    bool drawn_ = false;
    ImFont* font_ = nullptr;
    std::map<wstring, GLuint> icons_;
    struct pictureTexture {
        GLuint id = 0;
        std::uint32_t version = 0;
        wstring source;
    };
    std::map<const picturebox*, pictureTexture> pictures_;
    // Window-system input for the GUI's routing, run under the GUI mutex.
    std::vector<std::function<void(guiController&)>> routed_;
    float routedX_ = -1, routedY_ = -1;
    int modifiers_ = 0;
};

// Runs modal frames until `body` reports an answer (or the window closes):
// the main window's widgets drawn as they are, dimmed and deaf, and the
// dialog over them in the middle. `body` gets the Enter or Escape key of
// the frame (0 when none). Between frames the loop sleeps until input or a
// worker's change arrives.
template <typename Body>
void modalLoop(desktopBackend& backend, const char* title, Body&& body)
{
    GLFWwindow* w = backend.glfwHandle();
    if (w == nullptr)
        return;
    bool done = false;
    // Input during a dialog is the dialog's: nothing reaches the GUI behind it.
    const bool wasModal = backend.inModal_;
    backend.inModal_ = true;
    std::vector<std::int32_t> outerKeys;
    outerKeys.swap(backend.modalKeys_);
    int settle = settleFrames;
    double animateEvery = 0;
    std::uint64_t shownChanges = SYSTEM::guiQueue::changeCount();
    while (!done && glfwWindowShouldClose(w) == GLFW_FALSE) {
        // A driven loop (a test acting as the user) goes on frame by frame
        // here too; at its frame limit the dialog ends unanswered.
        if (backend.isDriven() && !backend.frameTick())
            break;
        const bool pending = settle > 0 || backend.inputSeen_ || !backend.mouse_.empty() ||
                             !backend.modalKeys_.empty() || SYSTEM::guiQueue::changeCount() != shownChanges;
        if (pending || backend.isDriven())
            glfwPollEvents();
        else
            glfwWaitEventsTimeout(animateEvery > 0 ? animateEvery : idleWaitSeconds);
        const bool input = backend.inputSeen_ || !backend.mouse_.empty() || !backend.modalKeys_.empty();
        if (input)
            settle = settleFrames;
        else if (settle > 0)
            --settle;
        if (!input && settle == 0 && !backend.isDriven() && animateEvery <= 0 &&
            SYSTEM::guiQueue::changeCount() == shownChanges)
            continue;
        backend.inputSeen_ = false;
        shownChanges = SYSTEM::guiQueue::changeCount();
        std::int32_t key = 0;
        if (!backend.modalKeys_.empty()) {
            key = backend.modalKeys_.front();
            backend.modalKeys_.erase(backend.modalKeys_.begin());
        }
        backend.startImGuiFrame();
        int width = 0, height = 0;
        glfwGetFramebufferSize(w, &width, &height);
        // The main window under the dialog. A worker holding the GUI lock
        // (it may be the one waiting for this answer) leaves it out of the
        // frame rather than stalling the dialog.
        guiController* gui = backend.gui_;
        bool locked = false;
        if (gui != nullptr && gui->getDesktop() != nullptr &&
            gui->waitGuiMutex(20) == SYSTEM::mutex::waitObject) {
            locked = true;
            backend.animateEvery_ = 0;
            backend.drawScene(*gui, width, height);
            animateEvery = backend.animateEvery_;
        }
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(width) / 2, static_cast<float>(height) / 2),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(title);
        if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
            done = body(key);
            ImGui::EndPopup();
        }
        ImGui::Render();
        glViewport(0, 0, width, height);
        const color desk = gui != nullptr ? gui->getColor(COLOR_DESKTOP, SHADE_NORMAL) : color(25, 25, 25, 255);
        glClearColor(desk.r / 255.0f, desk.g / 255.0f, desk.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        shownChanges = SYSTEM::guiQueue::changeCount();
        if (locked)
            gui->releaseGuiMutex();
        if (!backend.modalShot_.empty()) {
            desktopBackend::writeBackBuffer(backend.modalShot_, width, height);
            backend.modalShot_.clear();
        }
        glfwSwapBuffers(w);
    }
    backend.modalKeys_.swap(outerKeys);
    backend.inModal_ = wasModal;
    // The frame behind the dialog is drawn again without it.
    backend.redraw_ = true;
}

int desktopDialogs::messageBox(const dialogRequest& request)
{
    int result = MB::IDCANCEL;
    const int kind = request.style & 0xF;
    const std::string title = narrow(request.caption) + "##messagebox";
    const std::string text = narrow(request.text);
    struct choice {
        const char* label;
        int id;
    };
    std::vector<choice> buttons;
    if (kind == MB::YESNO || kind == MB::YESNOCANCEL)
        buttons = {{"Yes", MB::IDYES}, {"No", MB::IDNO}};
    else
        buttons = {{"OK", MB::IDOK}};
    if (kind == MB::YESNOCANCEL || kind == MB::OKCANCEL)
        buttons.push_back({"Cancel", MB::IDCANCEL});
    // Enter picks the default button (the style's second or third when it
    // names one); Escape cancels, or says No to a question without Cancel,
    // or acknowledges a plain message.
    const std::size_t defaultIndex = std::min(buttons.size() - 1, static_cast<std::size_t>((request.style >> 8) & 0xF));
    const int onEscape = buttons.back().id == MB::IDCANCEL ? MB::IDCANCEL : (kind == MB::YESNO ? MB::IDNO : MB::IDOK);
    modalLoop(owner_, title.c_str(), [&](std::int32_t key) {
        ImGui::TextUnformatted(text.c_str());
        ImGui::Separator();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (i != 0)
                ImGui::SameLine();
            const bool isDefault = i == defaultIndex;
            if (isDefault) {
                ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
                ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
            }
            const bool pressed = ImGui::Button(buttons[i].label, ImVec2(80, 0));
            if (isDefault) {
                ImGui::PopStyleVar();
                ImGui::PopStyleColor();
            }
            if (pressed) {
                result = buttons[i].id;
                return true;
            }
        }
        if (key == 0x0D) {
            result = buttons[defaultIndex].id;
            return true;
        }
        if (key == 0x1B) {
            result = onEscape;
            return true;
        }
        return false;
    });
    return result;
}

bool desktopDialogs::fileDialog(const dialogRequest& request, wstring& path)
{
    // What is listed and decided lives in fileBrowser; this only draws it.
    fileBrowser browser(request.kind, request.text, request.filter);
    const bool folders = request.kind == DIALOG_KIND::BROWSE_FOLDER;
    bool accepted = false;
    bool confirming = false;
    const std::string title = (request.caption.empty() ? std::string(folders ? "Choose a folder" : "Choose a file")
                                                      : narrow(request.caption)) + "##filedialog";
    modalLoop(owner_, title.c_str(), [&](std::int32_t key) {
        // Escape cancels the dialog (or the question whether to replace).
        if (key == 0x1B) {
            if (!confirming)
                return true;
            confirming = false;
        }
        ImGui::TextUnformatted(browser.folder().string().c_str());
        if (ImGui::Button("Up"))
            browser.up();
        ImGui::SameLine();
        if (ImGui::Button("Refresh"))
            browser.refresh();
        ImGui::BeginChild("##entries", ImVec2(480, 260), true);
        const auto& entries = browser.entries();
        std::size_t picked = entries.size();
        bool pickedTwice = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string label = entries[i].name + (entries[i].isFolder ? "/" : "") + "##" + std::to_string(i);
            if (ImGui::Selectable(label.c_str(), !entries[i].isFolder && entries[i].name == browser.typedName(),
                                  ImGuiSelectableFlags_AllowDoubleClick)) {
                picked = i;
                pickedTwice = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
            }
        }
        ImGui::EndChild();
        // Picking changes the listing, so it is applied after the loop.
        bool decide = false;
        if (picked < entries.size()) {
            const bool isFile = !entries[picked].isFolder;
            browser.pick(picked);
            confirming = false;
            decide = isFile && pickedTwice;
        }
        if (!folders) {
            const auto& filters = browser.filters();
            ImGui::SetNextItemWidth(480);
            if (ImGui::BeginCombo("##filter", filters[std::size_t(browser.filterIndex())].description.c_str())) {
                for (std::size_t i = 0; i < filters.size(); ++i) {
                    if (ImGui::Selectable(filters[i].description.c_str(), int(i) == browser.filterIndex()))
                        browser.setFilterIndex(int(i));
                }
                ImGui::EndCombo();
            }
        }
        ImGui::SetNextItemWidth(480);
        if (ImGui::InputText("##path", &browser.typedName(), ImGuiInputTextFlags_EnterReturnsTrue))
            decide = true;
        if (ImGui::IsItemEdited())
            confirming = false;
        // Enter is OK (a question whether to replace waits for its answer).
        if (key == 0x0D && !confirming)
            decide = true;
        if (!browser.message().empty())
            ImGui::TextColored(ImVec4(1.0f, 0.55f, 0.3f, 1.0f), "%s", browser.message().c_str());
        if (confirming) {
            if (ImGui::Button("Yes", ImVec2(80, 0))) {
                browser.confirmReplace();
                decide = true;
            }
            ImGui::SameLine();
            if (ImGui::Button("No", ImVec2(80, 0)))
                confirming = false;
        } else {
            if (ImGui::Button("OK", ImVec2(80, 0)))
                decide = true;
            ImGui::SameLine();
            if (ImGui::Button("Cancel", ImVec2(80, 0)))
                return true;
        }
        if (decide) {
            switch (browser.decide()) {
            case fileBrowser::DECISION::ACCEPT: accepted = true; return true;
            case fileBrowser::DECISION::CONFIRM_REPLACE: confirming = true; break;
            case fileBrowser::DECISION::REFUSE: confirming = false; break;
            }
        }
        return false;
    });
    if (accepted)
        path = widen(browser.resolvedPath());
    return accepted;
}

} // namespace

std::unique_ptr<guiBackend> createDesktopBackend() { return std::make_unique<desktopBackend>(); }

namespace {
// The primary monitor's current mode (GLFW is initialised for the question
// and stays so for the window that follows).
bool primaryScreenSize(int& width, int& height)
{
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        return false;
    if (glfwInit() == GLFW_FALSE)
        return false;
    noteGlfwInitialised();
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr)
        return false;
    width = mode->width;
    height = mode->height;
    return true;
}

// Loading the library makes the desktop back end the main loop's default.
[[maybe_unused]] const bool registered = (registerDesktopBackend(&createDesktopBackend),
                                          registerScreenSize(&primaryScreenSize), true);
} // namespace

} // namespace NUX::GUI
