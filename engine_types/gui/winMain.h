// winMain: a top-level window of the system (the main window, settings,
// input, language, about and splash windows). It owns the GUI controller its
// widgets live in, keeps its caption, position and size, and receives the
// window-level input (keyboard) that the back end delivers through its
// registered callbacks. Only the first top-level window is a real desktop
// window; the others are drawn as modal windows inside it.
#pragma once

#include "engine_types/gui/winBase.h"
#include "engine_types/system/mutex.h"

#include <array>
#include <memory>
#include <vector>

namespace NUX::GUI {
class guiController;
}

namespace NUX::SYSTEM {

class winMain : public winBase {
public:
    winMain();
    // The copy shares the source's GUI controller (it does not own it).
    winMain(const winMain& other);
    winMain& operator=(const winMain& other);
    ~winMain() override;

    void showButtonClose(bool show) override { buttonClose_ = show; }
    bool isButtonClose() const override { return buttonClose_; }
    void showButtonRestore(bool show) override { buttonRestore_ = show; }
    bool isButtonRestore() const override { return buttonRestore_; }
    void showButtonMinimized(bool show) override { buttonMinimized_ = show; }
    bool isButtonMinimized() const override { return buttonMinimized_; }
    void setResizable(bool resizable) override { resizable_ = resizable; }
    point2f getAbsoluteBaricenter() override { return {x_ + width_ / 2, y_ + height_ / 2}; }
    void setMousePosition(const point2f& position) override { setMousePosition(position.x, position.y); }
    void setMousePosition(float x, float y) override;
    void registerAbsoluteInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback) override;
    void unRegisterAbsoluteInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback) override;
    void registerInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback) override;
    void unRegisterInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback) override;
    void registerDropFileEventCallBack(INPUT::dropFileEventDelegate& callback) override;
    void unRegisterDropFileEventCallBack(INPUT::dropFileEventDelegate& callback) override;
    void setMouseCursor(iconHandle cursor) override;
    void setPreviousMouseCursor() override;
    const iconHandle& getMouseCursor() const override { return cursor_; }
    const iconHandle& getPreviousMouseCursor() const override { return previousCursor_; }
    virtual void setCaption(const wstring& caption);
    virtual const wstring& getCaption() const { return caption_; }
    virtual void showToolWindow(bool tool) { toolWindow_ = tool; }
    virtual bool isToolWindow() const { return toolWindow_; }
    virtual void setRect2D(float x, float y, float width, float height);
    virtual void setPosition(float x, float y);
    virtual void setPositionX(float x) { x_ = x; }
    virtual float getPositionX() { return x_; }
    virtual void setPositionY(float y) { y_ = y; }
    virtual float getPositionY() { return y_; }
    virtual void setSize(float width, float height);
    virtual void setWidth(float width) { setSize(width, height_); }
    virtual float getWidth() { return width_; }
    virtual void setHeight(float height) { setSize(width_, height); }
    virtual float getHeight() { return height_; }
    // Desktop power management is left to the system: both only log.
    virtual void startScreenSaver();
    virtual void startMonitorPower();
    // A raw window message: WM_CLOSE (0x10) closes, WM_SIZE (0x05) resizes
    // (width and height in the low and high words of the second parameter).
    virtual void wndProcMsg(ulong32 message, std::uint64_t wParam, std::int64_t lParam);
    virtual bool deInit();
    virtual void setWindowShowMode(WINDOW_SHOW_MODE mode);
    // A line shown in the window's notification area (empty when none).
    virtual void addNotification(const wchar* text);
    virtual void removeNotification();

    void setDropFiles(bool accept) { dropFiles_ = accept; }
    bool getDropFiles() const { return dropFiles_; }
    void setHIcon(iconHandle icon) { icon_ = icon; }
    void setMainWindow(bool main) { mainWindow_ = main; }
    bool isMainWindow() const { return mainWindow_; }
    const wstring& getNotification() const { return notification_; }

    // ---- delivered by the back end (on the GUI thread)
    // Window-level input: the absolute callbacks, then the plain ones.
    void raiseInputEvent(INPUT::EVENT_TYPE type, INPUT::inputEvent& event);
    void raiseDropFile(INPUT::dropFileEvent& event);
    bool isInitialised() const { return initialised_; }
    void markInitialised() { initialised_ = true; }

    fieldBase<int> windowWidth;
    fieldBase<int> windowHeight;

private:
    std::shared_ptr<GUI::guiController> gui_;
    bool buttonClose_ = true, buttonRestore_ = true, buttonMinimized_ = true, toolWindow_ = false;
    wstring caption_;
    float x_ = 0.0f, y_ = 0.0f, width_ = 1280.0f, height_ = 800.0f;
    bool dropFiles_ = false, mainWindow_ = false, initialised_ = false;
    wstring notification_;
    iconHandle cursor_ = nullptr, previousCursor_ = nullptr, icon_ = nullptr;
    mutex callbacksMutex_;
    std::array<std::vector<INPUT::inputEventDelegate>, INPUT::EVENT_TYPE_COUNT> absoluteCallbacks_;
    std::array<std::vector<INPUT::inputEventDelegate>, INPUT::EVENT_TYPE_COUNT> callbacks_;
    std::vector<INPUT::dropFileEventDelegate> dropCallbacks_;
};

} // namespace NUX::SYSTEM
