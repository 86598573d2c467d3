// Input events as the main loop hands them to handlers, the keyboard and
// pointer state it keeps, and the context every widget and scene node is
// updated with. A handler receives a pointer to a constant inputEvent that is
// valid only during the call.
#pragma once

#include "engine_types/system/fieldBase.h"

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace NUX::SYSTEM::INPUT {

// The engine's event numbers. The values are fixed: handlers are registered
// under them and stored bindings name them.
enum EVENT_TYPE : std::int32_t {
    MOUSE_MOVE_ENTER = 0,
    MOUSE_MOVE = 1,
    MOUSE_MOVE_LEAVE = 2,
    MOUSE_LEFT_BUTTON_DOWN = 3,
    MOUSE_LEFT_BUTTON_UP = 4,
    MOUSE_RIGHT_BUTTON_DOWN = 5,
    MOUSE_RIGHT_BUTTON_UP = 6,
    MOUSE_MIDDLE_BUTTON_DOWN = 7,
    MOUSE_MIDDLE_BUTTON_UP = 8,
    MOUSE_WHEEL = 9,
    MOUSE_LEFT_DOUBLE_CLICK = 10,
    MOUSE_RIGHT_DOUBLE_CLICK = 11,
    MOUSE_DRAG_ENTER = 12,
    MOUSE_DRAG = 13,
    MOUSE_DRAG_LEAVE = 14,
    MOUSE_RIGHT_CLICK = 15,
    MOUSE_MIDDLE_CLICK = 16,
    MOUSE_LEFT_CLICK = 17,        // click on a button or an item
    MOUSE_LEFT_PRESS = 18,        // press that starts an edit or a pick
    MOUSE_RIGHT_PRESS = 19,
    FOCUS_ENTER = 20,
    FOCUS_LEAVE = 21,
    WINDOW_RESIZE = 22,
    WINDOW_CLOSE = 23,
    DROP_FILE = 24,
    SCENE_PICK = 25,              // a point picked in the 3D scene
    SCENE_PICK_MOVE = 26,
    SCENE_PICK_END = 27,
    MOUSE_DRAG_RIGHT = 28,
    MOUSE_DRAG_MIDDLE = 29,
    KEY_DOWN = 30,
    KEY_CHAR = 31,
    KEY_UP = 32,
    CHECKED = 33,                 // a check box became ticked
    UNCHECKED = 34,               // a check box became unticked
    TEXT_CHANGE = 35,
    VALUE_CHANGE = 36,
    SELECTION_CHANGE = 37,        // button group, combo box, tree item
    ITEM_ACTIVATE = 38,           // a tree item double-clicked or entered
    ITEM_EXPAND = 39,
    ITEM_COLLAPSE = 40,
    ITEM_CHECKED = 41,
    ITEM_UNCHECKED = 42,
    ITEM_RENAME_BEGIN = 43,
    ITEM_RENAME_END = 44,
    TAB_CHANGE = 45,
    MENU_OPEN = 46,
    MENU_CLOSE = 47,
    TOOLBOX_OPEN = 48,
    TOOLBOX_CLOSE = 49,
    SCROLL_CHANGE = 50,
    TEXT_ENTER = 51,
    POPUP_MENU = 52,
    TOOLTIP_SHOW = 53,
    TOOLTIP_HIDE = 54,
    USER_EVENT = 55,
    EVENT_TYPE_COUNT = 56
};

// Windows virtual-key codes for the keys the handlers compare against; the
// desktop back end translates its key numbers into these.
namespace KEY {
inline constexpr std::int32_t BACK = 0x08, TAB = 0x09, RETURN = 0x0D, SHIFT = 0x10, CONTROL = 0x11, MENU = 0x12,
                              ESCAPE = 0x1B, SPACE = 0x20, PRIOR = 0x21, NEXT = 0x22, END = 0x23, HOME = 0x24,
                              LEFT = 0x25, UP = 0x26, RIGHT = 0x27, DOWN = 0x28, INSERT = 0x2D, DELETE_ = 0x2E,
                              F1 = 0x70;
}

class inputEvent {
public:
    inputEvent() = default;
    inputEvent(const inputEvent&) = default;
    inputEvent& operator=(const inputEvent&) = default;
    virtual ~inputEvent() = default;

    float getX() const { return x; }
    float getY() const { return y; }
    std::int32_t getKeyCode() const { return keyCode; }

    std::int32_t eventType = 0;
    // The widget or item that raised the event; tree handlers pass it on to
    // the tree's own item operations.
    std::uintptr_t source = 0;
    std::uint64_t time = 0;
    // The seven 32-bit values: pointer position first, key code sixth.
    float x = 0.0f;
    float y = 0.0f;
    std::int32_t button = 0;
    std::int32_t wheel = 0;
    std::int32_t modifiers = 0;
    std::int32_t keyCode = 0;
    std::int32_t character = 0;
    std::uint64_t userData = 0;
    std::int32_t repeat = 0;
    std::uint64_t previousSource = 0;
    std::uint64_t reserved = 0;
};

class dropFileEvent {
public:
    dropFileEvent() = default;
    dropFileEvent(const dropFileEvent&) = default;
    dropFileEvent& operator=(const dropFileEvent&) = default;
    virtual ~dropFileEvent() = default;

    std::uint64_t source = 0;
    std::uint64_t time = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string fileName;   // the dropped file (UTF-8)
    std::string extension;  // its extension, without the dot
    bool isFolder = false;
    std::uint64_t count = 0;
    std::array<std::uint8_t, 592> raw{};
};

class transformMouseEvent {
public:
    transformMouseEvent() = default;
    transformMouseEvent(const transformMouseEvent&) = default;
    transformMouseEvent& operator=(const transformMouseEvent&) = default;
    virtual ~transformMouseEvent() = default;

    std::uint64_t source = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

using keyField = fieldBase<bool, dummyLinkerType, mtLinker>;

// Keyboard and pointer state: one observable flag per key code for "down"
// and one for "pressed since the last pass". The 2 x 65536 fields live on
// the heap; copying copies every field's value in index order.
class inputContext {
public:
    static constexpr std::size_t keyCount = 65536;

    inputContext();
    inputContext(const inputContext& other);
    inputContext& operator=(const inputContext& other);
    virtual ~inputContext();

    keyField& keyDown(std::size_t code) { return (*keysDown_)[code & 0xFFFF]; }
    const keyField& keyDown(std::size_t code) const { return (*keysDown_)[code & 0xFFFF]; }
    keyField& keyPressed(std::size_t code) { return (*keysPressed_)[code & 0xFFFF]; }
    const keyField& keyPressed(std::size_t code) const { return (*keysPressed_)[code & 0xFFFF]; }
    // Number of keys held down now.
    std::size_t getKeyDownCount() const;

    std::int32_t lastKey = 0;
    bool shift = false, control = false, alt = false;
    bool leftButton = false, rightButton = false, middleButton = false;
    float mouseX = 0.0f, mouseY = 0.0f;
    std::int32_t wheel = 0;
    std::int32_t modifiers = 0;
    std::uint64_t frame = 0, lastEventTime = 0, focus = 0;
    std::list<inputEvent> pending;

private:
    std::unique_ptr<std::vector<keyField>> keysDown_;
    std::unique_ptr<std::vector<keyField>> keysPressed_;
};

// What delivers input events to call-backs registered by event type: the
// windows of the system (winBase). Scene tools such as the manipulators
// register through it, so they need nothing of the window layer.
class inputEventSource {
public:
    inputEventSource() = default;
    inputEventSource(const inputEventSource&) = default;
    inputEventSource& operator=(const inputEventSource&) = default;
    virtual ~inputEventSource() = default;

    virtual void registerAbsoluteInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback) = 0;
    virtual void unRegisterAbsoluteInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback) = 0;
    virtual void registerInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback) = 0;
    virtual void unRegisterInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback) = 0;
    virtual void registerDropFileEventCallBack(dropFileEventDelegate& callback) = 0;
    virtual void unRegisterDropFileEventCallBack(dropFileEventDelegate& callback) = 0;
};

} // namespace NUX::SYSTEM::INPUT

namespace NUX::SYSTEM {

// Frame-rate statistics: the last 36 frame times, their mean and the count.
struct FPS {
    FPS& operator=(const FPS&) = default;
    std::array<float, 36> frameTimes{};
    double framesPerSecond = 0.0;
    std::int32_t index = 0;
};

// What every widget and scene node is updated with on each pass.
class updateContext {
public:
    updateContext() = default;
    updateContext(const updateContext& other);
    updateContext& operator=(const updateContext& other);
    virtual ~updateContext() = default;

    fieldBase<float> elapsedSeconds; // since the previous pass
    fieldBase<float> totalSeconds;
    fieldBase<unsigned int> frame;
    fieldBase<unsigned int> viewportWidth;
    fieldBase<unsigned int> viewportHeight;
    fieldBase<bool> paused;
    std::uint64_t window = 0;
    std::deque<INPUT::inputEvent> events; // the events of this pass
    FPS updateRate;
    FPS drawRate;
};

} // namespace NUX::SYSTEM
