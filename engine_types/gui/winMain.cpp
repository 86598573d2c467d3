/*
 * Implements the main window as recorded state plus event dispatch, with no call to a native
 * window API here. The constructor creates a GUI controller and links it back to the window;
 * copies share that controller. Callbacks are kept in per-type lists for absolute and plain input
 * and in one list for dropped files. raiseInputEvent serves the absolute list, then the plain one,
 * then the controller. Size changes pass through setSize, which updates the stored sizes before
 * calling the virtual resize.
 */
#include "engine_types/gui/winMain.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/system/application.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cstdio>

namespace NUX::SYSTEM {

namespace {
// Equality is decided by isEqualEvent, so registering the same callback twice still gives one call
// per event and needs one unregister.
template <typename List, typename D>
void addOnce(List& list, const D& callback)
{
    for (const auto& e : list)
        if (e.isEqualEvent(callback))
            return;
    list.push_back(callback);
}
template <typename List, typename D>
void removeAll(List& list, const D& callback)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.isEqualEvent(callback); }),
               list.end());
}
// Guards the indexing of the callback arrays; the register, unregister and raise methods silently
// ignore a type outside the range.
bool validType(INPUT::EVENT_TYPE type) { return type >= 0 && type < INPUT::EVENT_TYPE_COUNT; }
} // namespace

winMain::winMain() : gui_(std::make_shared<GUI::guiController>())
{
    callbacksMutex_.create();
    // gui_ holds the ownership, and the base keeps this raw pointer for getGuiController. Whoever
    // replaces gui_ must update both.
    guiController_ = gui_.get();
    gui_->setMainWindow(this);
    windowWidth = static_cast<int>(width_);
    windowHeight = static_cast<int>(height_);
}

// The copy shares the controller, whose main window is not changed here. mainWindow_ and
// initialised_ start false because a copy does not inherit the role or the initialised state of
// its source.
winMain::winMain(const winMain& other)
    : winBase(other), windowWidth(other.windowWidth), windowHeight(other.windowHeight), gui_(other.gui_),
      buttonClose_(other.buttonClose_), buttonRestore_(other.buttonRestore_),
      buttonMinimized_(other.buttonMinimized_), toolWindow_(other.toolWindow_), caption_(other.caption_),
      x_(other.x_), y_(other.y_), width_(other.width_), height_(other.height_), dropFiles_(other.dropFiles_),
      mainWindow_(false), initialised_(false), notification_(other.notification_), cursor_(other.cursor_),
      previousCursor_(other.previousCursor_), icon_(other.icon_), callbacksMutex_(other.callbacksMutex_),
      absoluteCallbacks_(other.absoluteCallbacks_), callbacks_(other.callbacks_), dropCallbacks_(other.dropCallbacks_)
{
}

winMain& winMain::operator=(const winMain& other)
{
    // Also copies the raw guiController_, which matches gui_ once the shared pointer is assigned
    // below. mainWindow_ and initialised_ are not assigned: the target keeps its own.
    winBase::operator=(other);
    windowWidth = other.windowWidth;
    windowHeight = other.windowHeight;
    if (this != &other) {
        gui_ = other.gui_;
        caption_ = other.caption_;
        notification_ = other.notification_;
        absoluteCallbacks_ = other.absoluteCallbacks_;
        callbacks_ = other.callbacks_;
        dropCallbacks_ = other.dropCallbacks_;
    }
    buttonClose_ = other.buttonClose_, buttonRestore_ = other.buttonRestore_;
    buttonMinimized_ = other.buttonMinimized_, toolWindow_ = other.toolWindow_;
    x_ = other.x_, y_ = other.y_, width_ = other.width_, height_ = other.height_;
    dropFiles_ = other.dropFiles_;
    cursor_ = other.cursor_, previousCursor_ = other.previousCursor_, icon_ = other.icon_;
    callbacksMutex_ = other.callbacksMutex_;
    return *this;
}

winMain::~winMain()
{
    // The application is told first, while this object's members still exist.
    if (application* app = application::getInstance())
        app->removeWin(this);
    // Only the last holder of the controller clears its link to the window, so destroying a copy
    // does not detach the original.
    if (gui_ && gui_.use_count() == 1)
        gui_->setMainWindow(nullptr);
}

void winMain::setMousePosition(float x, float y)
{
    if (gui_)
        gui_->setMousePosition(x, y);
}

void winMain::registerAbsoluteInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback)
{
    if (validType(type))
        addOnce(absoluteCallbacks_[type], callback);
}
void winMain::unRegisterAbsoluteInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback)
{
    if (validType(type))
        removeAll(absoluteCallbacks_[type], callback);
}
void winMain::registerInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback)
{
    if (validType(type))
        addOnce(callbacks_[type], callback);
}
void winMain::unRegisterInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback)
{
    if (validType(type))
        removeAll(callbacks_[type], callback);
}
void winMain::registerDropFileEventCallBack(INPUT::dropFileEventDelegate& callback) { addOnce(dropCallbacks_, callback); }
void winMain::unRegisterDropFileEventCallBack(INPUT::dropFileEventDelegate& callback)
{
    removeAll(dropCallbacks_, callback);
}

void winMain::setMouseCursor(iconHandle cursor)
{
    // The history is one step deep. Going from A to B stores A; setPreviousMouseCursor then swaps,
    // giving A with B stored, and a second call returns to B.
    previousCursor_ = cursor_;
    cursor_ = cursor;
}
void winMain::setPreviousMouseCursor() { std::swap(cursor_, previousCursor_); }
void winMain::setCaption(const wstring& caption) { caption_ = caption; }
void winMain::setRect2D(float x, float y, float width, float height)
{
    setPosition(x, y);
    setSize(width, height);
}
void winMain::setPosition(float x, float y) { x_ = x, y_ = y; }
void winMain::setSize(float width, float height)
{
    // Each side is at least 1, so a size of 0 by 0 becomes 1 by 1. The float sizes keep their
    // fraction while the integer ones are truncated: 800.7 is stored as such but reported as 800.
    width_ = std::max(1.0f, width), height_ = std::max(1.0f, height);
    windowWidth = static_cast<int>(width_);
    windowHeight = static_cast<int>(height_);
    resize(static_cast<int>(width_), static_cast<int>(height_));
}
void winMain::startScreenSaver() { std::printf("winMain::startScreenSaver left to the desktop\n"); }
void winMain::startMonitorPower() { std::printf("winMain::startMonitorPower left to the desktop\n"); }

void winMain::wndProcMsg(ulong32 message, std::uint64_t wParam, std::int64_t lParam)
{
    (void)wParam;
    if (message == 0x10) {
        // Goes through closeWindow so that windowIsClosing can still refuse.
        closeWindow();
    } else if (message == 0x05) {
        // Width is in the low 16 bits and height in the next 16: 0x02580320 gives 0x0320 = 800 by
        // 0x0258 = 600. The unsigned cast keeps the sign bit out of the shift.
        const auto packed = static_cast<std::uint64_t>(lParam);
        setSize(static_cast<float>(packed & 0xFFFF), static_cast<float>((packed >> 16) & 0xFFFF));
    }
}

bool winMain::deInit()
{
    initialised_ = false;
    return true;
}

void winMain::setWindowShowMode(WINDOW_SHOW_MODE mode)
{
    // HIDE is only recorded here; it calls none of the three handlers, so the minimized state
    // stays as it was.
    showMode_ = mode;
    if (mode == SHOW_MINIMIZED)
        minimized();
    else if (mode == SHOW_MAXIMIZED)
        maximized();
    else if (mode == SHOW_NORMAL)
        restored();
}

// Building a string from a null pointer is undefined, so null is turned into an empty
// notification.
void winMain::addNotification(const wchar* text) { notification_ = text != nullptr ? wstring(text) : wstring(); }
void winMain::removeNotification() { notification_.clear(); }

void winMain::raiseInputEvent(INPUT::EVENT_TYPE type, INPUT::inputEvent& event)
{
    if (!validType(type))
        return;
    event.eventType = type;
    // Iterates over a copy, so a callback may register or unregister without invalidating the
    // loop. A callback removed during this pass is therefore still called in it.
    const auto absolute = absoluteCallbacks_[type];
    for (const auto& callback : absolute)
        callback.invoke(toArgument(static_cast<const INPUT::inputEvent*>(&event)));
    // Copied only after the absolute callbacks have run, so changes they make to the plain list
    // already apply to this event.
    const auto plain = callbacks_[type];
    for (const auto& callback : plain)
        callback.invoke(toArgument(static_cast<const INPUT::inputEvent*>(&event)));
    if (gui_)
        gui_->raiseWindowEvent(type, event);
}

void winMain::raiseDropFile(INPUT::dropFileEvent& event)
{
    // With dropping switched off the event is discarded, while registered callbacks stay in the
    // list.
    if (!dropFiles_)
        return;
    const auto list = dropCallbacks_;
    for (const auto& callback : list)
        callback.invoke(toArgument(static_cast<const INPUT::dropFileEvent*>(&event)));
}

} // namespace NUX::SYSTEM
