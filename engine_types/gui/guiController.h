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
#include <list>
#include <string>
#include <vector>

namespace NUX::SYSTEM {
class winMain;
}

namespace NUX::GUI {

enum GUI_SKIN : std::int32_t { SKIN_DARK = 0, SKIN_LIGHT = 1 };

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
    std::uint64_t reserved_ = 0;
    std::list<std::uintptr_t> pending_;
};

class guiController {
public:
    static constexpr int nuiVersion = 1;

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

    // ---- per frame
    // Places the widgets without position in their parents, in order.
    void layoutAll();
    // Calls every widget's update (the desktop tree, depth first).
    void render();

    // ---- headless driving: what a user does, by widget name
    bool click(const std::string& name);
    bool raiseEvent(const std::string& name, EVENT_TYPE type);
    bool selectItem(const std::string& name, int index);
    bool typeText(const std::string& name, const std::string& text);
    bool setSliderValue(const std::string& name, float v);
    // Key events reach the windows' absolute callbacks and the main window.
    bool pressKey(std::int32_t keyCode);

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
    void layoutChildren(widget& container);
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
};

// Creates an unowned widget of `kind` (null for an unknown kind).
SYSTEM::sharedPointer<widget> createWidget(WIDGET_CLASS kind, guiController* owner);
// The descriptor element name of a kind ("button") and back; WIDGET_CLASS_COUNT when unknown.
const char* kindName(WIDGET_CLASS kind);
WIDGET_CLASS kindFromName(const std::string& name);

} // namespace NUX::GUI
