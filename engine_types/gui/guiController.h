// guiController: the GUI of one top-level window. It reads `.nui`
// descriptors (resources/gui/README.md) from the embedded resources or from
// files, owns every widget it creates in a named storage, finds widgets by
// name (null when absent or of another kind), lays out the widgets that have
// no position, holds the colour table of the skin and the GUI mutex that
// serialises every touch of widgets between the main loop and workers.
//
// Every narrow (UTF-8) overload converts its texts with utf8ToUtf16 and
// calls the wide operation, returning its result unchanged.
#pragma once

#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widget.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/mutex.h"
#include "engine_types/system/sharedPointer.h"
#include "engine_types/system/storage.h"
#include "engine_types/system/threadTimer.h"

#include <array>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace NUX::SYSTEM {
class winMain;
}

namespace NUX::GUI {

enum GUI_SKIN : std::int32_t { SKIN_DARK = 0, SKIN_LIGHT = 1 };

// Modifier bits of key events and accelerators (inputEvent::modifiers).
enum KEY_MODIFIER : std::int32_t { MOD_NONE = 0, MOD_SHIFT = 1, MOD_CONTROL = 2, MOD_ALT = 4 };

// The last two input events the GUI evaluated.
class eventSchedule {
public:
    virtual ~eventSchedule() = default;
    EVENT_TYPE getLastEvaluateEventype() const { return last_; }
    EVENT_TYPE getSecondLastEvaluateEventype() const { return secondLast_; }
    void note(EVENT_TYPE type)
    {
        secondLast_ = last_;
        last_ = type;
    }

private:
    EVENT_TYPE last_ = SYSTEM::INPUT::EVENT_TYPE_COUNT;
    EVENT_TYPE secondLast_ = SYSTEM::INPUT::EVENT_TYPE_COUNT;
    std::list<std::uintptr_t> pending_;
};

class guiController {
public:
    static constexpr int nuiVersion = 2;

    guiController();
    // A copy names the same GUI lock; it owns no widgets of its own (widgets
    // belong to one GUI) but keeps the colours and skin.
    guiController(const guiController& other);
    guiController& operator=(const guiController& other);
    virtual ~guiController();
    virtual int getWidgetsCount() const;

    canvas* getDesktop() { return desktop_; }
    // The last shown modal top-level window (a visible window with `modal`
    // set among the desktop's children), null when none: while there is one,
    // every other widget refuses input.
    window* getModalWindow() const;
    bool thereIsTexteditWithFocusEnter() const { return texteditFocus_; }
    EVENT_TYPE getLastEvaluateEventype() const { return schedule_.getLastEvaluateEventype(); }
    EVENT_TYPE getSecondLastEvaluateEventype() const { return schedule_.getSecondLastEvaluateEventype(); }

    // ---- creating: a new widget of that kind under `name` (null when the
    // name is taken), a child of `parent` (the desktop when null)
    widget* add(WIDGET_CLASS kind, const wstring& name, widget* parent);
    widget* add(WIDGET_CLASS kind, const std::string& name, widget* parent);
    widget* add(WIDGET_CLASS kind, widget* parent); // an unnamed widget
    // Registers an existing widget under `name` (the controller takes a share).
    widget* addWidget(const wstring& name, const SYSTEM::sharedPointer<widget>& w, widget* parent);
    widget* addWidget(const std::string& name, const SYSTEM::sharedPointer<widget>& w, widget* parent);
    widget* addWidget(const wstring& name, widget* parent) { return add(WIDGET, name, parent); }
    widget* addWidget(const std::string& name, widget* parent) { return add(WIDGET, name, parent); }
#define NUX_GUI_KIND(Kind, Type, Add, Get)                                                                            \
    Type* Add(const wstring& name, widget* parent) { return static_cast<Type*>(add(Kind, name, parent)); }             \
    Type* Add(const std::string& name, widget* parent) { return static_cast<Type*>(add(Kind, name, parent)); }         \
    Type* Get(const wstring& name) { return dynamic_cast<Type*>(getWidget(name)); }                                   \
    Type* Get(const std::string& name) { return dynamic_cast<Type*>(getWidget(name)); }
    NUX_GUI_KIND(PANEL, panel, addPanel, getPanel)
    NUX_GUI_KIND(TREEVIEW, treeview, addTreeview, getTreeview)
    NUX_GUI_KIND(SEPARATOR, separator, addSeparator, getSeparator)
    NUX_GUI_KIND(PICTUREBOX, picturebox, addPicturebox, getPicturebox)
    NUX_GUI_KIND(LABEL, label, addLabel, getLabel)
    NUX_GUI_KIND(RICHTEXTBOX, richtextbox, addRichtextbox, getRichtextbox)
    NUX_GUI_KIND(BUTTON, button, addButton, getButton)
    NUX_GUI_KIND(ITEM, item, addItem, getItem)
    NUX_GUI_KIND(BUTTONGROUP, buttongroup, addButtongroup, getButtongroup)
    NUX_GUI_KIND(SLIDER, slider, addSlider, getSlider)
    NUX_GUI_KIND(CHECKBOX, checkbox, addCheckbox, getCheckbox)
    NUX_GUI_KIND(COMBOBOX, combobox, addCombobox, getCombobox)
    NUX_GUI_KIND(RADIOBUTTON, radiobutton, addRadiobutton, getRadiobutton)
    NUX_GUI_KIND(TEXTEDIT, textedit, addTextedit, getTextedit)
    NUX_GUI_KIND(WIDGETGROUP, widgetgroup, addWidgetgroup, getWidgetgroup)
    NUX_GUI_KIND(MENU, menu, addMenu, getMenu)
    NUX_GUI_KIND(PROGRESSBAR, progressbar, addProgressbar, getProgressbar)
    NUX_GUI_KIND(SCROLLBAR, scrollbar, addScrollbar, getScrollbar)
    NUX_GUI_KIND(VIDEOBOX, videobox, addVideobox, getVideobox)
    NUX_GUI_KIND(WINDOW, window, addWindow, getWindow)
    NUX_GUI_KIND(TOOLBOX, toolbox, addToolbox, getToolbox)
    NUX_GUI_KIND(CANVAS, canvas, addCanvas, getCanvas)
    NUX_GUI_KIND(TAB, tab, addTab, getTab)
#undef NUX_GUI_KIND

    // ---- finding: null when no widget has that name
    widget* getWidget(const wstring& name);
    widget* getWidget(const std::string& name);
    const widget* getWidget(const wstring& name) const;
    const widget* getWidget(const std::string& name) const;
    // Removes the widget and its children from the GUI.
    bool removeWidget(widget* w);
    // Every registered widget (for the back ends and the headless driver).
    std::vector<widget*> getAllWidgets() const;

    // ---- descriptors: every widget is registered as prefix + its id and
    // created under `parent` (the desktop when null); `show` false creates
    // the top-level widgets of the descriptor hidden. A descriptor with an
    // error (unknown kind, bad version, duplicate name, malformed XML) adds
    // nothing and returns false with a diagnostic.
    bool openFromFile(const wstring& path, widget* parent, const wstring& prefix, bool show);
    bool openFromFile(const std::string& path, widget* parent, const std::string& prefix, bool show);
    // Finds the resource "gui.nui" of type "nui" as the embedded resource
    // named "gui" of type "NUI" (names as resources/README.md gives them).
    bool openFromResource(const wstring& name, const wstring& type, widget* parent, const wstring& prefix, bool show);
    bool openFromResource(const std::string& name, const std::string& type, widget* parent,
                          const std::string& prefix, bool show);
    bool openFromMemory(const std::string& text, widget* parent, const wstring& prefix, bool show,
                        const std::string& origin = "memory");

    // ---- colours and skin
    color getColor(WIDGET_CLASS_COLOR colorClass, COLOR_SHADE shade) const;
    void setColor(WIDGET_CLASS_COLOR colorClass, COLOR_SHADE shade, const color& c);
    void setSkin(GUI_SKIN skin);
    GUI_SKIN getSkin() const { return skin_; }

    // ---- GUI mutex
    SYSTEM::mutex& getGuiMutexHandle() { return guiMutex_; }
    ulong32 waitGuiMutex(ulong32 timeoutMs);
    bool releaseGuiMutex();

    // ---- text: measuring and the language table
    // Measures `text` in pixels with the font the widgets are drawn with.
    // The default measures through FreeType with the default GUI font
    // (DejaVu Sans, defaultFontPixels); the desktop back end installs the
    // measure of its own drawing so that layout and drawing agree.
    using textMeasure = std::function<bool(const wstring& text, const wstring& font, int& width, int& height)>;
    void setTextMeasure(textMeasure measure);
    void measureText(const wstring& text, const wstring& font, int& width, int& height) const;
    // Line height of the widgets' font.
    int getLineHeight() const;
    static constexpr unsigned defaultFontPixels = 15;
    // The default GUI font file (empty when it is not installed).
    static const std::string& defaultFontPath();
    // Where text numbers of descriptors are looked up (the language table of
    // the program); a number the source does not know keeps the caption.
    using textSource = std::function<bool(int number, wstring& text)>;
    void setTextSource(textSource source);
    bool lookUpText(int number, wstring& text) const;
    // Looks every widget's text numbers up again (after a language change).
    void applyLanguage();
    // The prefix saveAttrib strips from the ids it writes.
    void setSavePrefix(const wstring& prefix) { savePrefix_ = prefix; }
    const wstring& getSavePrefix() const { return savePrefix_; }

    // ---- per frame
    // Sizes and places every widget (layout rules of widget.h): the desktop
    // takes the main window's size, so a resize re-lays the whole GUI.
    void layoutAll();
    // Calls every widget's update (the desktop tree, depth first).
    void render();
    // The one place child pages are driven (the main loop calls it every
    // frame, after its top-level window's update and draw, with the GUI
    // mutex held): every GUI window that is shown (it and all its parents
    // visible), parents before children in the desktop tree's order, gets
    // init() the first time it is shown (once; a false result is reported
    // and the page still runs), then update() and draw() on every frame.
    // Hidden pages get nothing; a page shown again is not initialised again.
    void runPages();

    // ---- headless driving: what a user does, by widget name
    bool click(const std::string& name);
    bool raiseEvent(const std::string& name, EVENT_TYPE type);
    bool selectItem(const std::string& name, int index);
    bool typeText(const std::string& name, const std::string& text);
    bool setSliderValue(const std::string& name, float v);
    // A key pressed and released, as keyEvent delivers it.
    bool pressKey(std::int32_t keyCode, std::int32_t modifiers = MOD_NONE);

    // ---- input routing: what the window system reports, in window pixels.
    // Both back ends call these (the desktop one from its input, a test
    // directly); each raises the engine's events on the widget under the
    // pointer and its parents:
    //   move: MOUSE_MOVE_ENTER / MOUSE_MOVE_LEAVE along the hovered chain,
    //     MOUSE_MOVE on the hovered widget, MOUSE_DRAG_ENTER / DRAG on the
    //     pressed one once the pointer moved with the left button held,
    //     SCENE_PICK_MOVE while a pick on a 3D view goes on;
    //   button: MOUSE_*_BUTTON_DOWN / UP, MOUSE_LEFT_PRESS on a widget whose
    //     value the press starts to edit, MOUSE_RIGHT_PRESS, SCENE_PICK /
    //     SCENE_PICK_END on a 3D view, MOUSE_RIGHT_CLICK / MIDDLE_CLICK,
    //     MOUSE_LEFT / RIGHT_DOUBLE_CLICK, MOUSE_DRAG_LEAVE; a right click
    //     opens the pop-up menu of the widget or of its nearest parent that
    //     has one (POPUP_MENU on that widget); a press outside the open
    //     pop-ups closes them; a press makes the window under it the focus
    //     window. 3D views raise their own move, wheel and click events.
    // `button` is 0 left, 1 right, 2 middle; `time` in milliseconds.
    void pointerMove(float x, float y);
    void pointerButton(float x, float y, int button, bool down, std::int32_t modifiers, std::uint64_t time);
    void pointerWheel(float x, float y, int delta);
    // A key (Windows key code): on a press the accelerators come first; a key
    // no accelerator took goes, as KEY_DOWN or KEY_UP, to the main window's
    // callbacks and to the focus window (and the windows holding it), not to
    // every window shown.
    bool keyEvent(std::int32_t keyCode, bool down, std::int32_t modifiers);
    // A typed character: KEY_CHAR to the same windows.
    bool charEvent(std::int32_t character);
    // The deepest shown widget at (x, y): open pop-ups first, then a modal
    // window, then the desktop's children from the top down; null when none.
    widget* widgetAt(float x, float y) const;
    // The window keys go to: the modal window while one is shown, else the
    // window last clicked or holding the focused widget (null: none).
    window* getFocusWindow() const;
    void setFocusWindow(window* w) { focusWindow_ = w; }
    const std::vector<widget*>& getHoverChain() const { return hovered_; }
    // The free window whose border the pointer is on (onBorderMouseMoveEnter
    // was raised on it), and which edges (window::BORDER_EDGE); null and 0
    // when none.
    window* getBorderWindow() const { return borderWindow_; }
    int getBorderEdges() const { return borderEdges_; }

    // ---- accelerators: a key with modifiers fires a command, only while the
    // command is enabled (a disabled or hidden command's key does nothing and
    // goes on to the windows). A widget command clicks the button, or the
    // menu item, of that name; its enabling is the widget's own (for a menu
    // item: the item's and its menu's enabled flags, since a menu is hidden
    // until opened). A second accelerator on the same key replaces the first.
    bool addAccelerator(std::int32_t keyCode, std::int32_t modifiers, const wstring& widgetName);
    bool addAccelerator(std::int32_t keyCode, std::int32_t modifiers, std::function<void()> command,
                        std::function<bool()> isEnabled);
    bool removeAccelerator(std::int32_t keyCode, std::int32_t modifiers);
    std::size_t getAcceleratorCount() const { return accelerators_.size(); }
    // "Ctrl+Shift+S", "F5", "Delete", "Alt+Left"... false when not a key.
    static bool parseShortcut(const std::string& text, std::int32_t& keyCode, std::int32_t& modifiers);

    // ---- pop-up menus (menu::showPopUp and closePopUp keep this list)
    void openPopUp(menu* popUp);
    void closedPopUp(menu* popUp);
    void closeAllPopUps();
    const std::vector<menu*>& getOpenPopUps() const { return popUps_; }

    // ---- engine internals
    void noteEvent(EVENT_TYPE type) { schedule_.note(type); }
    void setFocus(widget* w);
    widget* getFocus() const { return focus_; }
    void setMousePosition(float x, float y) { mouseX_ = x, mouseY_ = y; }
    float getMouseX() const { return mouseX_; }
    float getMouseY() const { return mouseY_; }
    void forgetWidget(widget* w);
    void raiseWindowEvent(EVENT_TYPE type, inputEvent& event);
    void setMainWindow(SYSTEM::winMain* main) { mainWindow_ = main; }
    SYSTEM::winMain* getMainWindow() const { return mainWindow_; }

    SYSTEM::fieldBase<bool> dirty{true};
    SYSTEM::fieldBase<bool, SYSTEM::dummyLinkerType, SYSTEM::mtLinker> busy{false};

private:
    widget* registerWidget(const wstring& name, const SYSTEM::sharedPointer<widget>& w, widget* parent);
    wstring uniqueName();

    SYSTEM::mutex guiMutex_;
    CORE::mtStorage<SYSTEM::sharedPointer<widget>> widgets_;
    SYSTEM::sharedPointer<widget> desktopHolder_;
    canvas* desktop_ = nullptr;
    SYSTEM::winMain* mainWindow_ = nullptr;
    widget* focus_ = nullptr;
    float mouseX_ = 0.0f, mouseY_ = 0.0f;
    std::uint64_t unnamed_ = 0;
    SYSTEM::threadTimer timer_;
    eventSchedule schedule_;
    std::array<color, WIDGET_CLASS_COLOR_COUNT * 4> colors_{};
    GUI_SKIN skin_ = SKIN_DARK;
    bool texteditFocus_ = false;
    textMeasure measure_;
    textSource textSource_;
    wstring savePrefix_;

    struct accelerator {
        std::int32_t keyCode = 0, modifiers = 0;
        wstring target;
        std::function<void()> command;
        std::function<bool()> isEnabled;
    };
    bool fireAccelerator(const accelerator& entry);
    void deliverKey(EVENT_TYPE type, inputEvent& event);
    std::vector<accelerator> accelerators_;
    std::vector<menu*> popUps_;
    std::vector<widget*> hovered_;
    window* focusWindow_ = nullptr;
    window* borderWindow_ = nullptr;
    int borderEdges_ = 0;
    std::vector<window*>* runningPages_ = nullptr;
    widget* pressed_ = nullptr;
    int pressedButton_ = -1;
    bool dragging_ = false, picking_ = false;
    float pressX_ = 0, pressY_ = 0;
    std::uint64_t lastDownTime_ = 0;
    int lastDownButton_ = -1;
    float lastDownX_ = 0, lastDownY_ = 0;
};

// Creates an unowned widget of `kind` (null for an unknown kind).
SYSTEM::sharedPointer<widget> createWidget(WIDGET_CLASS kind, guiController* owner);
// The descriptor element name of a kind ("button") and back; WIDGET_CLASS_COUNT when unknown.
const char* kindName(WIDGET_CLASS kind);
WIDGET_CLASS kindFromName(const std::string& name);

} // namespace NUX::GUI
