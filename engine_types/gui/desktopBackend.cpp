// Desktop back end: one GLFW window with an OpenGL context; the widgets are
// drawn with Dear ImGui every frame. Window-system input goes through one
// path (the GLFW callbacks, or postMouseButton/postKey which feed the same
// queue): mouse buttons are applied to ImGui one change per frame so a press
// and its release always span a frame, and keys are delivered to the main
// window as KEY_DOWN / KEY_UP with Windows key codes. What a widget does on
// a click runs after the ImGui frame ends, so a handler may open a dialog,
// which runs its own modal frames.
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/winMain.h"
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

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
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

ImVec4 toImGui(const color& c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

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
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        const int width = static_cast<int>(main.getWidth()), height = static_cast<int>(main.getHeight());
        window_ = glfwCreateWindow(width, height, narrow(main.getCaption()).c_str(), nullptr, nullptr);
        if (window_ == nullptr) {
            std::printf("desktopBackend::open cannot create a %dx%d window\n", width, height);
            glfwTerminate();
            return false;
        }
        glfwMakeContextCurrent(window_);
        glfwSwapInterval(1);
        glfwSetWindowUserPointer(window_, this);
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplGlfw_InitForOpenGL(window_, false);
        ImGui_ImplOpenGL3_Init("#version 130");
        glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
            ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
            if (action != GLFW_REPEAT)
                self(w).postKey(key, action == GLFW_PRESS);
        });
        glfwSetCharCallback(window_, ImGui_ImplGlfw_CharCallback);
        glfwSetScrollCallback(window_, ImGui_ImplGlfw_ScrollCallback);
        glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int buttonIndex, int action, int) {
            double x = 0, y = 0;
            glfwGetCursorPos(w, &x, &y);
            self(w).postMouseButton(static_cast<float>(x), static_cast<float>(y), buttonIndex, action == GLFW_PRESS);
        });
        glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
            self(w).mouseX_ = static_cast<float>(x);
            self(w).mouseY_ = static_cast<float>(y);
        });
        glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int width, int height) {
            if (self(w).main_ != nullptr && width > 0 && height > 0)
                self(w).main_->setSize(static_cast<float>(width), static_cast<float>(height));
        });
        glfwSetDropCallback(window_, [](GLFWwindow* w, int count, const char** paths) {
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
        return true;
    }

    void close() override
    {
        if (window_ == nullptr)
            return;
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window_);
        window_ = nullptr;
        glfwTerminate();
    }

    bool beginFrame() override
    {
        if (window_ == nullptr)
            return false;
        glfwPollEvents();
        if (!frameTick())
            return false;
        return glfwWindowShouldClose(window_) == GLFW_FALSE;
    }

    void drawWidgets(guiController& gui) override
    {
        if (window_ == nullptr)
            return;
        gui_ = &gui;
        startImGuiFrame();
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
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
        if (gui.getModalWindow() != nullptr) {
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
        }
        ImGui::End();
        ImGui::PopStyleVar();
        ImGui::Render();
        glViewport(0, 0, width, height);
        const color desk = gui.getColor(COLOR_DESKTOP, SHADE_NORMAL);
        glClearColor(desk.r / 255.0f, desk.g / 255.0f, desk.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // 3D views draw from callbacks inside the widgets' draw list: over
        // the panel that holds them, under what is drawn after them.
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // What the widgets do runs now, outside the ImGui frame.
        std::vector<std::function<void()>> actions;
        actions.swap(actions_);
        for (auto& action : actions)
            action();
    }

    void endFrame() override
    {
        if (window_ != nullptr)
            glfwSwapBuffers(window_);
    }

    dialogService& dialogs() override { return dialogs_; }

    bool saveScreenshot(const std::string& path) override
    {
        if (window_ == nullptr)
            return false;
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        // The front buffer cannot be read back everywhere: draw the frame
        // again into the back buffer, read it there, then show it.
        if (gui_ != nullptr) {
            gui_->waitGuiMutex(SYSTEM::mutex::infinite);
            gui_->layoutAll();
            drawWidgets(*gui_);
            gui_->releaseGuiMutex();
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glfwSwapBuffers(window_);
        // GL rows run bottom-up; PNG rows top-down. Written beside the
        // target and renamed, so a failed write leaves no half file.
        stbi_flip_vertically_on_write(1);
        const bool saved =
            OS::writeFileAtomically(std::filesystem::path(path), [&](const std::filesystem::path& temp) {
                return stbi_write_png(temp.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
            });
        if (!saved)
            std::printf("desktopBackend::saveScreenshot cannot write %s\n", path.c_str());
        return saved;
    }

    bool postMouseButton(float x, float y, int buttonIndex, bool down) override
    {
        if (buttonIndex < 0 || buttonIndex > 4)
            return false;
        mouse_.push_back({x, y, buttonIndex, down});
        return true;
    }

    bool postKey(int key, bool down) override
    {
        const std::int32_t code = virtualKey(key);
        if (code == 0 || main_ == nullptr)
            return false;
        // Printable keys typed into a text edit are the edit's, not the window's.
        if (ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantTextInput && code != 0x1B && code != 0x0D)
            return true;
        SYSTEM::INPUT::inputEvent event;
        event.keyCode = code;
        event.x = mouseX_, event.y = mouseY_;
        main_->raiseInputEvent(down ? KEY_DOWN : KEY_UP, event);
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
        }
        io.MousePos = ImVec2(mouseX_, mouseY_);
        for (int i = 0; i < 5; ++i)
            io.MouseDown[i] = buttons_[i];
        ImGui::NewFrame();
    }

    GLFWwindow* glfwHandle() const { return window_; }

private:
    static desktopBackend& self(GLFWwindow* w) { return *static_cast<desktopBackend*>(glfwGetWindowUserPointer(w)); }

    void later(std::function<void()> action) { actions_.push_back(std::move(action)); }

    void drawWidget(widget& w)
    {
        if (!w.isVisible())
            return;
        const point3f p = w.getAbsolutePos();
        const ImVec2 size(w.getWidth(), w.getHeight());
        ImGui::PushID(&w);
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y));
        const bool disabled = !w.acceptsInput();
        if (disabled)
            ImGui::BeginDisabled();
        const std::string caption = narrow(w.getCaption());
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 corner(p.x + size.x, p.y + size.y);
        switch (w.getClass()) {
        case LABEL:
            ImGui::TextUnformatted(caption.c_str());
            break;
        case RICHTEXTBOX:
            ImGui::PushTextWrapPos(p.x + size.x);
            ImGui::TextUnformatted(caption.c_str());
            ImGui::PopTextWrapPos();
            break;
        case BUTTON: {
            auto& b = static_cast<button&>(w);
            if (b.getCheckable() && b.isChecked())
                ImGui::PushStyleColor(ImGuiCol_Button, toImGui(w.getColorDown()));
            if (ImGui::Button(caption.empty() ? "##button" : caption.c_str(), size))
                later([&b] { b.userClick(); });
            if (b.getCheckable() && b.isChecked())
                ImGui::PopStyleColor();
            break;
        }
        case CHECKBOX: {
            bool on = w.isChecked();
            if (ImGui::Checkbox(caption.c_str(), &on))
                later([&w] { w.userClick(); });
            break;
        }
        case RADIOBUTTON:
            if (ImGui::RadioButton(caption.c_str(), w.isChecked()))
                later([&w] { w.userClick(); });
            break;
        case SLIDER:
        case SCROLLBAR: {
            float v = w.getValue();
            ImGui::SetNextItemWidth(size.x);
            if (ImGui::SliderFloat("##slider", &v, w.valueMin.cV(), w.valueMax.cV()))
                later([&w, v] { static_cast<slider&>(w).userSetValue(v); });
            break;
        }
        case PROGRESSBAR: {
            auto& bar = static_cast<progressbar&>(w);
            const float f = bar.isLooping() ? static_cast<float>(ImGui::GetTime() - static_cast<int>(ImGui::GetTime()))
                                            : bar.getFraction();
            ImGui::ProgressBar(f, size, caption.empty() ? nullptr : caption.c_str());
            break;
        }
        case TEXTEDIT: {
            auto& edit = static_cast<textedit&>(w);
            std::string text = caption;
            ImGui::SetNextItemWidth(size.x);
            const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue |
                                              (edit.readOnly.cV() ? ImGuiInputTextFlags_ReadOnly : 0) |
                                              (edit.password.cV() ? ImGuiInputTextFlags_Password : 0);
            const bool entered = ImGui::InputText("##edit", &text, flags);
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
                    if (gui_->getFocus() == &edit)
                        gui_->setFocus(nullptr);
                });
            break;
        }
        case COMBOBOX: {
            auto& list = static_cast<combobox&>(w);
            ImGui::SetNextItemWidth(size.x);
            const std::string current = narrow(list.getWidgetCaption(list.getSelected()));
            if (ImGui::BeginCombo("##combo", current.c_str())) {
                for (int i = 0; i < list.getWidgetsCount(); ++i) {
                    const std::string entry = narrow(list.getWidgetCaption(i));
                    ImGui::PushID(i);
                    if (ImGui::Selectable(entry.c_str(), i == list.getSelected()))
                        later([&list, i] { list.userSelect(i); });
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        case BUTTONGROUP: {
            auto& group = static_cast<buttongroup&>(w);
            for (int i = 0; i < group.getWidgetsCount(); ++i) {
                if (i != 0)
                    ImGui::SameLine();
                const std::string entry = narrow(group.getWidgetCaption(i));
                ImGui::PushID(i);
                if (ImGui::Selectable(entry.c_str(), i == group.getSelected(), 0,
                                      ImVec2(ImGui::CalcTextSize(entry.c_str()).x + 12, size.y)))
                    later([&group, i] { group.userSelect(i); });
                ImGui::PopID();
            }
            break;
        }
        case MENU: {
            auto& m = static_cast<menu&>(w);
            draw->AddRectFilled(ImVec2(p.x, p.y), corner, ImGui::GetColorU32(toImGui(w.getColorNormal())));
            for (int i = 0; i < m.getWidgetsCount(); ++i) {
                const widget* row = m.getWidget(i);
                if (row == nullptr || row->getClass() != ITEM || !row->isVisible())
                    continue;
                ImGui::SetCursorScreenPos(ImVec2(p.x + 4, p.y + 4 + 20.0f * static_cast<float>(i)));
                ImGui::PushID(i);
                if (ImGui::Selectable(narrow(row->getCaption()).c_str(), false, 0, ImVec2(size.x - 8, 18)))
                    later([&m, i] { m.userClickItem(i); });
                ImGui::PopID();
            }
            break;
        }
        case TREEVIEW:
            drawTree(static_cast<treeview&>(w), p, size);
            break;
        case TAB: {
            auto& tabs = static_cast<tab&>(w);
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
            break;
        }
        case SEPARATOR:
            draw->AddLine(ImVec2(p.x, p.y), ImVec2(corner.x, p.y), ImGui::GetColorU32(toImGui(w.getColorNormal())));
            break;
        case PICTUREBOX:
        case VIDEOBOX:
            draw->AddRect(ImVec2(p.x, p.y), corner, ImGui::GetColorU32(toImGui(w.getColorNormal())));
            break;
        case CANVAS:
            canvases_.push_back(static_cast<canvas*>(&w));
            draw->AddCallback(&drawCanvas, &w);
            draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
            if (!disabled)
                canvasInput(w, size);
            break;
        case WINDOW:
        case TOOLBOX:
            draw->AddRectFilled(ImVec2(p.x, p.y), corner, ImGui::GetColorU32(toImGui(w.getColorNormal())));
            draw->AddRect(ImVec2(p.x, p.y), corner, ImGui::GetColorU32(toImGui(w.getColorHighlighted())));
            if (!caption.empty())
                draw->AddText(ImVec2(p.x + 6, p.y + 3), ImGui::GetColorU32(toImGui(w.getTextColorNormal())),
                              caption.c_str());
            break;
        default: // panels and groups: a filled frame
            if (w.getClass() == PANEL || w.getClass() == WIDGETGROUP)
                draw->AddRectFilled(ImVec2(p.x, p.y), corner, ImGui::GetColorU32(toImGui(w.getColorNormal())));
            break;
        }
        if (!w.getToolTip().empty() && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", narrow(w.getToolTip()).c_str());
        if (disabled)
            ImGui::EndDisabled();
        if (w.getClass() != TREEVIEW && w.getClass() != MENU)
            for (widget* child : w.getChildren())
                drawWidget(*child);
        ImGui::PopID();
    }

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

    void drawTree(treeview& tree, const point3f& p, const ImVec2& size)
    {
        ImGui::BeginChild("##tree", size, true);
        std::function<void(item&)> row = [&](item& entry) {
            if (!entry.isVisible())
                return;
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
            const bool open = ImGui::TreeNodeEx("##row", flags, "%s", narrow(entry.getCaption()).c_str());
            if (ImGui::IsItemToggledOpen())
                entry.expanded = !entry.expanded.cV();
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
                const bool additive = ImGui::GetIO().KeyCtrl;
                later([&tree, &entry, additive] { tree.userSelect(&entry, additive); });
            }
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                later([&tree, &entry] { tree.userActivate(&entry); });
            if (entry.selected.cV() && ImGui::IsWindowFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)))
                later([&tree, &entry] { tree.userActivate(&entry); });
            if (entry.selected.cV() && ImGui::IsWindowFocused() && ImGui::IsKeyPressed(GLFW_KEY_F2))
                later([this, &tree, &entry] {
                    renameText_ = narrow(entry.getCaption());
                    tree.beginRename(&entry);
                });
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
        ImGui::EndChild();
        (void)p;
    }

    friend class desktopDialogs;

    SYSTEM::winMain* main_ = nullptr;
    guiController* gui_ = nullptr;
    GLFWwindow* window_ = nullptr;
    desktopDialogs dialogs_;
    std::deque<mouseChange> mouse_;
    float mouseX_ = 0, mouseY_ = 0;
    bool buttons_[5] = {false, false, false, false, false};
    std::vector<std::function<void()>> actions_;
    int dragButton_ = 0;
    std::vector<canvas*> canvases_;
    std::string renameText_;
};

// Runs modal frames until `body` reports an answer (or the window closes).
template <typename Body>
void modalLoop(desktopBackend& backend, const char* title, Body&& body)
{
    GLFWwindow* w = backend.glfwHandle();
    if (w == nullptr)
        return;
    bool done = false;
    while (!done && glfwWindowShouldClose(w) == GLFW_FALSE) {
        glfwPollEvents();
        backend.startImGuiFrame();
        int width = 0, height = 0;
        glfwGetFramebufferSize(w, &width, &height);
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(width) / 2, static_cast<float>(height) / 2),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(title);
        if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            done = body();
            ImGui::EndPopup();
        }
        ImGui::Render();
        glViewport(0, 0, width, height);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(w);
    }
}

int desktopDialogs::messageBox(const dialogRequest& request)
{
    int result = MB::IDCANCEL;
    const int kind = request.style & 0xF;
    const std::string title = narrow(request.caption) + "##messagebox";
    const std::string text = narrow(request.text);
    modalLoop(owner_, title.c_str(), [&] {
        ImGui::TextUnformatted(text.c_str());
        ImGui::Separator();
        auto answer = [&](const char* label, int id, bool sameLine) {
            if (sameLine)
                ImGui::SameLine();
            if (ImGui::Button(label, ImVec2(80, 0))) {
                result = id;
                return true;
            }
            return false;
        };
        if (kind == MB::YESNO || kind == MB::YESNOCANCEL) {
            if (answer("Yes", MB::IDYES, false) || answer("No", MB::IDNO, true))
                return true;
            return kind == MB::YESNOCANCEL && answer("Cancel", MB::IDCANCEL, true);
        }
        if (answer("OK", MB::IDOK, false))
            return true;
        return kind == MB::OKCANCEL && answer("Cancel", MB::IDCANCEL, true);
    });
    return result;
}

bool desktopDialogs::fileDialog(const dialogRequest& request, wstring& path)
{
    namespace fs = std::filesystem;
    const bool folders = request.kind == DIALOG_KIND::BROWSE_FOLDER;
    std::string chosen = narrow(request.text);
    fs::path folder = chosen.empty() ? fs::current_path() : fs::path(chosen);
    if (!fs::is_directory(folder))
        folder = folder.parent_path().empty() ? fs::current_path() : folder.parent_path();
    bool accepted = false;
    const std::string title = (request.caption.empty() ? std::string(folders ? "Choose a folder" : "Choose a file")
                                                      : narrow(request.caption)) + "##filedialog";
    modalLoop(owner_, title.c_str(), [&] {
        ImGui::TextUnformatted(folder.string().c_str());
        ImGui::BeginChild("##entries", ImVec2(480, 260), true);
        if (ImGui::Selectable("..") && folder.has_parent_path())
            folder = folder.parent_path();
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        for (const auto& e : fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, ec))
            entries.push_back(e);
        std::sort(entries.begin(), entries.end());
        for (const auto& e : entries) {
            const bool isFolder = e.is_directory(ec);
            if (folders && !isFolder)
                continue;
            const std::string label = e.path().filename().string() + (isFolder ? "/" : "");
            if (ImGui::Selectable(label.c_str())) {
                if (isFolder && !folders)
                    folder = e.path();
                else
                    chosen = e.path().string();
            }
        }
        ImGui::EndChild();
        ImGui::SetNextItemWidth(480);
        ImGui::InputText("##path", &chosen);
        if (ImGui::Button("OK", ImVec2(80, 0)) && !chosen.empty()) {
            accepted = true;
            return true;
        }
        ImGui::SameLine();
        return ImGui::Button("Cancel", ImVec2(80, 0));
    });
    if (accepted)
        path = widen(chosen);
    return accepted;
}

} // namespace

std::unique_ptr<guiBackend> makeDesktopBackend() { return std::make_unique<desktopBackend>(); }

} // namespace NUX::GUI
