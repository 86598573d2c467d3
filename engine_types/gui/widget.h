// The widget base of the GUI, its layout record and the GUI window. Widgets
// form a tree through the link graph (a child is a slave of its parent, in
// layout order); the GUI controller owns them and finds them by name. Each
// widget keeps its enabled, visible and checked flags and its value as
// observable fields, so conditions and computed fields can drive them, and
// raises input events to the delegates registered per event number.
//
// User interaction enters through the user* operations (a click, a typed
// text, a chosen item): both back ends call them, so a click raised headless
// does exactly what a click in the desktop window does. A disabled or hidden
// widget (or one inside a disabled or hidden parent) ignores them.
#pragma once

#include "engine_types/system/inputEvent.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/math/point.h"
#include "engine_types/scene/color.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/linkerBase.h"
#include "engine_types/system/sharedPointer.h"

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace NUX::RENDERING {
class renderingContext;
}
namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
}

namespace NUX::GUI {

class guiController;
class menu;
class button;

// Widget kinds, in the order of the controller's add operations.
enum WIDGET_CLASS : std::int32_t {
    WIDGET = 0, PANEL, TREEVIEW, SEPARATOR, PICTUREBOX, LABEL, RICHTEXTBOX, BUTTON, ITEM, BUTTONGROUP, SLIDER,
    CHECKBOX, COMBOBOX, RADIOBUTTON, TEXTEDIT, WIDGETGROUP, MENU, PROGRESSBAR, SCROLLBAR, VIDEOBOX, WINDOW, TOOLBOX,
    CANVAS, TAB, FULLSCREENTITLEBAR, WIDGET_CLASS_COUNT
};

enum WIDGET_ORIENTATION : std::int32_t { ORIENTATION_HORIZONTAL = 0, ORIENTATION_VERTICAL = 1 };
enum WIDGET_SHADOW : std::int32_t { SHADOW_NONE = 0, SHADOW_IN = 1, SHADOW_OUT = 2 };
enum TEXT_ALIGNMENT_HORIZONTAL : std::int32_t { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };
enum TEXT_ALIGNMENT_VERTICAL : std::int32_t { ALIGN_TOP = 0, ALIGN_MIDDLE = 1, ALIGN_BOTTOM = 2 };

// The 19 colour classes of the skin; each has four shades (normal,
// highlighted, disabled, down).
enum WIDGET_CLASS_COLOR : std::int32_t {
    COLOR_DESKTOP = 0, COLOR_WINDOW, COLOR_CAPTION, COLOR_PANEL, COLOR_LABEL, COLOR_BUTTON, COLOR_CHECKBOX,
    COLOR_SLIDER, COLOR_SCROLLBAR, COLOR_PROGRESSBAR, COLOR_TEXTEDIT, COLOR_COMBOBOX, COLOR_ITEM, COLOR_MENU,
    COLOR_TOOLBOX, COLOR_TREEVIEW, COLOR_TAB, COLOR_SEPARATOR, COLOR_TEXT, WIDGET_CLASS_COLOR_COUNT
};
enum COLOR_SHADE : std::int32_t { SHADE_NORMAL = 0, SHADE_HIGHLIGHTED = 1, SHADE_DISABLED = 2, SHADE_DOWN = 3 };

// Widgets use the engine's colour and point values.
using color = CORE::color;
using point3f = MATH::point3<float>;

// How a widget is sized and placed by the layout pass, and how it places
// its own children that have no position (guiController::layoutAll; the
// attributes of resources/gui/README.md write these members).
//
// A widget's width (the same for the height) comes from its size mode:
// SIZE_FIXED uses the explicit size (setWidth, or the fixed value of
// setWidthSizeLayout), SIZE_CONTENT its content (text through the font, or
// its children plus padding), SIZE_FILL the whole length its parent gives
// it. Never below minWidth / minHeight. Children flow one below the other
// (or side by side when the orientation is horizontal, wrapping to a new row
// when `wrap` is set), `spacing` apart, inside the padding; with columns > 1
// they fill a grid row by row. Along the flow a child with a stretch weight
// takes that share of the free length; in its cell a child is aligned by its
// alignment (0 start, 0.5 centre, 1 end).
class layout {
public:
    enum SIZE_MODE : std::uint8_t { SIZE_FIXED = 0, SIZE_CONTENT = 1, SIZE_FILL = 2 };

    layout() = default;
    layout(const layout&) = default;
    layout& operator=(const layout&) = default;
    virtual ~layout() = default;
    // Marks the layout to be recomputed on the next pass.
    virtual void update() { dirty = true; }

    // mode as SIZE_MODE; `value` is the fixed length for SIZE_FIXED (0 keeps
    // the widget's own size). `refresh` marks the layout dirty.
    void setWidthSizeLayout(int mode, float value, bool refresh);
    void setHeightSizeLayout(int mode, float value, bool refresh);
    void setHorizontalAlignment(TEXT_ALIGNMENT_HORIZONTAL align);
    void setVerticalAlignment(TEXT_ALIGNMENT_VERTICAL align);
    TEXT_ALIGNMENT_HORIZONTAL getHorizontalAlignment() const;
    TEXT_ALIGNMENT_VERTICAL getVerticalAlignment() const;
    void setPadding(std::int32_t all) { paddingLeft = paddingTop = paddingRight = paddingBottom = all, update(); }
    void setSpacing(std::int32_t value) { spacing = value, update(); }
    void setColumns(std::int32_t value) { columns = value < 1 ? 1 : value, update(); }
    void setStretch(float weight) { alignment.z = weight < 0 ? 0 : weight, update(); }
    float getStretch() const { return alignment.z; }

    SYSTEM::fieldBase<bool> dirty{true};
    std::uint64_t reserved = 0;
    std::int32_t paddingLeft = 4, paddingTop = 4, paddingRight = 4, paddingBottom = 4;
    std::int32_t spacing = 4;
    std::int32_t columns = 1;
    std::int32_t minWidth = 0, minHeight = 0;
    // Size modes of width and height (SIZE_MODE), flow wrapping, reversed order.
    std::uint8_t autoWidth = SIZE_CONTENT, autoHeight = SIZE_CONTENT, wrap = 0, reverse = 0;
    // x, y: alignment in the cell (0 to 1); z: stretch weight along the flow.
    MATH::point3<float> alignment{0.0f, 0.0f, 0.0f};
    // x, y: fixed width and height of setWidthSizeLayout / setHeightSizeLayout (0: none).
    MATH::point3<float> fixedSize{0.0f, 0.0f, 0.0f};
};

using SYSTEM::INPUT::EVENT_TYPE;
using SYSTEM::INPUT::dropFileEventDelegate;
using SYSTEM::INPUT::inputEvent;
using SYSTEM::INPUT::inputEventDelegate;

class widget : public SYSTEM::linkerBase<SYSTEM::dummyLinkerType> {
public:
    using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;

    explicit widget(guiController* owner = nullptr, WIDGET_CLASS kind = WIDGET);
    widget(const widget& other);
    widget& operator=(const widget& other);
    ~widget() override;

    // ---- link graph: a widget leaves its parent
    using link::connect;
    using link::disconnect;
    void disconnect() override;
    void disconnectFromAllMaster() override;

    // ---- input registration: the delegate is copied; registering the same
    // delegate twice for one event keeps one copy
    virtual void registerInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback);
    virtual void unRegisterInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback);
    virtual void unRegisterAllInputEventCallBack();
    virtual void unRegisterAllInputEventCallBack(EVENT_TYPE type);
    virtual void registerDropFileEventCallBack(dropFileEventDelegate& callback);
    virtual void unRegisterDropFileEventCallBack(dropFileEventDelegate& callback);
    virtual void unRegisterAllDropFileEventCallBack();
    // Asks the layout of this widget (and its parents) to be recomputed.
    virtual void refresh();

    // ---- geometry (pixels, relative to the parent's client area)
    virtual void setOrientation(WIDGET_ORIENTATION orientation);
    virtual WIDGET_ORIENTATION getOrientation() const;
    virtual void setRect2D(float x, float y, float width, float height);
    virtual void setPosition(float x, float y);
    virtual void setPositionX(float x);
    virtual float getPositionX() const;
    virtual void setPositionY(float y);
    virtual float getPositionY() const;
    virtual void setSize(float width, float height);
    virtual void setWidth(float width);
    virtual float getWidth() const;
    virtual void setHeight(float height);
    virtual float getHeight() const;
    virtual void setShadow(WIDGET_SHADOW shadow);
    virtual WIDGET_SHADOW getShadow() const;
    virtual void setTextHorizontalAlign(TEXT_ALIGNMENT_HORIZONTAL align);
    virtual TEXT_ALIGNMENT_HORIZONTAL getTextHorizontalAlign() const;
    virtual void setTextVerticalAlign(TEXT_ALIGNMENT_VERTICAL align);
    virtual TEXT_ALIGNMENT_VERTICAL getTextVerticalAlign() const;

    // ---- texts
    // Converts with utf8ToUtf16 and calls the wide form through the table.
    virtual void setIdFont(const std::string& idFont, bool refresh);
    virtual void setIdFont(const wstring& idFont, bool refresh);
    virtual const wstring& getIdFont() const;
    // An integer caption padded with zeros to `digits` digits.
    virtual void setCaption(int value, unsigned short digits, bool refresh);
    virtual void setCaption(int value, bool refresh);
    virtual void setCaption(float value, bool refresh);
    virtual void setCaption(const wstring& caption, bool refresh);
    // The same, then the widget's size follows the text.
    virtual void setCaptionAutosize(const wstring& caption, bool refresh);
    virtual void setCaptionAutosize(int value, unsigned short digits, bool refresh);
    virtual void setCaptionAutosize(int value, bool refresh);
    virtual void setCaptionAutosize(float value, bool refresh);
    virtual const wstring& getCaption() const;
    // The caption as a number; `fallback` when it does not read as one.
    virtual int getCaption2Int(int fallback) const;
    virtual float getCaption2Float(float fallback, unsigned int decimals) const;
    virtual double getCaption2Double(double fallback, unsigned int decimals) const;
    virtual void setToolTip(const wstring& toolTip);
    virtual const wstring& getToolTip() const;

    // ---- colours (the skin's colours unless setUseSchemaColor(false))
    virtual void setUseSchemaColor(bool use);
    virtual bool getUseSchemaColor() const;
    virtual void setColorNormal(const color& c);
    virtual void setColorHighlighted(const color& c);
    virtual void setColorDisabled(const color& c);
    virtual void setColorDown(const color& c);
    virtual void setTextColorNormal(const color& c);
    virtual void setTextColorHighlighted(const color& c);
    virtual void setTextColorDisabled(const color& c);
    virtual void setTextColorDown(const color& c);
    virtual color getColorNormal() const;
    virtual color getColorHighlighted() const;
    virtual color getColorDisabled() const;
    virtual color getColorDown() const;
    virtual color getTextColorNormal() const;
    virtual color getTextColorHighlighted() const;
    virtual color getTextColorDisabled() const;
    virtual color getTextColorDown() const;

    // ---- tree: this widget becomes a child of the parent (by name through
    // the controller), last or before / after a sibling
    virtual bool connect(const wstring& parentName, bool refresh);
    virtual bool connect(widget* parent, bool refresh);
    // These hide the linker's forms on purpose: a widget is placed among
    // widgets, never linked to a bare link.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    virtual bool connectBefore(const wstring& parentName, const wstring& siblingName, bool refresh);
    virtual bool connectBefore(widget* parent, widget* sibling, bool refresh);
    virtual bool connectAfter(const wstring& parentName, const wstring& siblingName, bool refresh);
    virtual bool connectAfter(widget* parent, widget* sibling, bool refresh);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    // Removes `child` from this widget's children.
    virtual void disconnect(widget* child);
    // Brings the widget in front of its siblings: drawn last and found
    // first under the pointer. False without a parent.
    bool gotoInFirstPlane();

    // ---- per pass
    virtual void updateWidget(RENDERING::renderingContext* rc, SYSTEM::updateContext& uc);
    virtual void render(RENDERING::renderingContext* rc);

    // ---- pop-up menu shown on a right click
    virtual void setPopUpMenu(menu* popUp, bool refresh);
    virtual void setPopUpMenu(const wstring& menuName, bool refresh);
    virtual const wstring& getPopUpMenu() const;
    virtual const menu* getPopUpMenuPointer() const;
    virtual menu* getPopUpMenuPointer();
    virtual void removePopUpMenu();

    // Position in the window's client area (parents' positions added).
    virtual point3f getAbsolutePos() const;
    // Hides the widget.
    virtual void close();
    virtual void invalidate();
    virtual void setOnFocusOnClick();
    // Events raised on this widget go to `target` instead (null: none).
    virtual void setRedirect(widget* target);
    virtual widget* getRedirect() const;
    virtual void setjustColor(WIDGET_CLASS_COLOR colorClass);
    virtual void doRefresh();
    // Writes the children as descriptor elements under `parent` (their kind,
    // id and attributes), so a built GUI can be saved as a descriptor.
    virtual void saveChilds(IO::XML::xmlNode& parent) const;
    // Writes this widget's attributes in the descriptor's names.
    virtual void saveAttrib(IO::XML::xmlElement& element) const;
    // Reads this widget's attributes from a descriptor element (the same
    // names as saveAttrib); unknown attributes are left alone.
    virtual void openAttrib(IO::XML::xmlElement& element);
    virtual void config();
    // True when the absolute point lies inside the widget.
    virtual bool isInRect(float x, float y) const;
    virtual void preUpdate(RENDERING::renderingContext* rc, SYSTEM::updateContext& uc);
    virtual void postUpdate(RENDERING::renderingContext* rc, SYSTEM::updateContext& uc);
    virtual void preRender(RENDERING::renderingContext* rc);
    virtual void postRender(RENDERING::renderingContext* rc);
    virtual void onCaptionAutosize(bool refresh);
    virtual void onCaptionChange();
    virtual void onEnabledChange();
    virtual void onCheckedChange();
    virtual void onValueChange();
    virtual void onValueMinChange();
    virtual void onValueMaxChange();
    virtual void onValueTypeChange();
    virtual void onGradientChange();
    virtual void onIdFontChange();
    virtual void sizePositionChanged();
    // Called by the layout pass after it gave the widget a new position or
    // size (sizePositionChanged is for explicit changes).
    virtual void computeSizePositionChanged();
    virtual void computeOrientation();
    virtual void computeVChange();
    virtual void doHighlighted();
    virtual void doNormal();
    virtual void doDown();
    virtual void widgetUpdate();
    // Draws the caption (the back end's text drawing calls it per frame).
    virtual void renderText();

    // ---- user interaction (both back ends)
    // A left click: the kind's own reaction, then the click delegates.
    virtual bool userClick();
    // Raises `type` with `event` on this widget: delegates of that number in
    // registration order. False when the widget ignores input.
    bool raiseEvent(EVENT_TYPE type, inputEvent& event);
    bool raiseEvent(EVENT_TYPE type);
    // Runs the delegates of `type` without the input checks of raiseEvent
    // (an accelerator of a menu that is hidden until opened).
    void fireEvent(EVENT_TYPE type, inputEvent& event)
    {
        event.eventType = type;
        if (event.source == 0)
            event.source = reinterpret_cast<std::uintptr_t>(this);
        fireCallbacks(type, event);
    }
    // Enabled and visible, and so are all its parents.
    bool acceptsInput() const;

    // ---- state
    WIDGET_CLASS getClass() const { return kind_; }
    const wstring& getName() const { return name_; }
    void setName(const wstring& name) { name_ = name; }
    guiController* getGuiController() const { return owner_; }
    void setGuiController(guiController* owner) { owner_ = owner; }
    widget* getParent() const;
    std::vector<widget*> getChildren() const;
    bool isEnabled() const { return enabled.cV(); }
    bool isVisible() const { return visible.cV(); }
    bool isChecked() const { return checked.cV(); }
    void setEnabled(bool on) { enabled = on; }
    void setVisible(bool on) { visible = on; }
    void setChecked(bool on) { checked = on; }
    float getValue() const { return value.cV(); }
    // Sets the value clamped to [min, max] when max > min.
    void setValue(float v);
    bool hasPosition() const { return hasPosition_; }
    // Explicit width and height (setSize, setWidth, setHeight or the descriptor).
    bool hasSize() const { return hasWidth_ && hasHeight_; }
    bool hasWidth() const { return hasWidth_; }
    bool hasHeight() const { return hasHeight_; }
    // Forgets the explicit size: the layout sizes the widget again.
    void clearSize() { hasWidth_ = hasHeight_ = false, refresh(); }
    void clearPosition() { hasPosition_ = false, refresh(); }
    // Placement by the layout (does not mark an explicit position or size).
    void place(float x, float y) { x_ = x, y_ = y; }
    void placeSize(float w, float h) { width_ = w, height_ = h; }
    // How far the content is scrolled up (pixels): the children of a
    // scrolled widget group lie this much higher on screen.
    float getContentScrollY() const { return scrollY_; }

    // ---- language: a caption or tool tip given as a text number of the
    // language table is looked up through the controller's text source at
    // load and again on every language change (guiController::applyLanguage).
    // Setting a literal caption or tool tip forgets the number. -1: none.
    void setCaptionTextNumber(int number);
    int getCaptionTextNumber() const { return captionNumber_; }
    void setToolTipTextNumber(int number);
    int getToolTipTextNumber() const { return toolTipNumber_; }
    // Looks the numbers up again (nothing when there is no text source).
    void applyLanguage();
    std::size_t getCallbackCount(EVENT_TYPE type) const;
    // Kind-specific drawing by the desktop back end (widgets drawn by the
    // renderer, like a 3D view, keep the default).
    void* userPointer = nullptr;
    SYSTEM::flags<int> userFlags;
    wstring userString;

    layout widgetLayout;
    SYSTEM::fieldBase<bool> enabled{true};
    SYSTEM::fieldBase<bool> visible{true};
    SYSTEM::fieldBase<bool> checked{false};
    std::int32_t valueType = 0;
    SYSTEM::fieldBase<float, SYSTEM::dummyLinkerType, SYSTEM::mtLinker> value;
    SYSTEM::fieldBase<float> valueMin;
    SYSTEM::fieldBase<float> valueMax;
    SYSTEM::fieldBase<unsigned char> gradient;
    SYSTEM::sharedPointer<SYSTEM::delegate> userDelegate;

protected:
    // Runs the delegates registered for `type`.
    void fireCallbacks(EVENT_TYPE type, inputEvent& event);
    widget* redirectTarget();

protected:
    void setContentScrollY(float y) { scrollY_ = y; }

private:
    void hookFields();
    void copyState(const widget& other);

    guiController* owner_ = nullptr;
    WIDGET_CLASS kind_ = WIDGET;
    wstring name_;
    WIDGET_ORIENTATION orientation_ = ORIENTATION_VERTICAL;
    WIDGET_SHADOW shadow_ = SHADOW_NONE;
    TEXT_ALIGNMENT_HORIZONTAL alignH_ = ALIGN_LEFT;
    TEXT_ALIGNMENT_VERTICAL alignV_ = ALIGN_MIDDLE;
    float x_ = 0.0f, y_ = 0.0f, width_ = 0.0f, height_ = 0.0f;
    bool hasPosition_ = false, hasWidth_ = false, hasHeight_ = false;
    float scrollY_ = 0.0f;
    int captionNumber_ = -1, toolTipNumber_ = -1;
    wstring caption_, toolTip_, idFont_, popUpMenuName_;
    menu* popUpMenu_ = nullptr;
    widget* redirect_ = nullptr;
    bool useSchemaColor_ = true;
    WIDGET_CLASS_COLOR colorClass_ = COLOR_PANEL;
    std::array<color, 8> colors_{};
    std::array<std::vector<inputEventDelegate>, SYSTEM::INPUT::EVENT_TYPE_COUNT> callbacks_;
    std::vector<dropFileEventDelegate> dropCallbacks_;
    std::array<SYSTEM::sharedPointer<SYSTEM::delegate>, 5> fieldHooks_;
};

// A plain container.
class panel : public widget {
public:
    explicit panel(guiController* owner = nullptr, WIDGET_CLASS kind = PANEL) : widget(owner, kind) {}
    panel(const panel&) = default;
    panel& operator=(const panel&) = default;
    virtual void adjustConfig(RENDERING::renderingContext* rc);
};

// A widget that is also a window: pages, tool windows and the secondary
// top-level windows (drawn modal inside the one main window).
class window : public widget, public SYSTEM::winBase {
public:
    explicit window(SYSTEM::winBase* parent = nullptr, guiController* owner = nullptr);
    window(const window& other);
    window& operator=(const window& other);
    ~window() override;

    // ---- widget side
    void registerInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback) override;
    void unRegisterInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback) override;
    void registerDropFileEventCallBack(dropFileEventDelegate& callback) override;
    void unRegisterDropFileEventCallBack(dropFileEventDelegate& callback) override;
    void refresh() override;
    void setCaption(const wstring& caption, bool refresh) override;
    using widget::setCaption;
    virtual bool addWidget(const wstring& name);
    virtual bool removeWidget(const wstring& name);
    virtual bool removeAndDeleteWidget(widget* child);
    void saveChilds(IO::XML::xmlNode& parent) const override;
    void saveAttrib(IO::XML::xmlElement& element) const override;
    void openAttrib(IO::XML::xmlElement& element) override;
    void computeSizePositionChanged() override;
    virtual void setWindowShowMode(WINDOW_SHOW_MODE mode);
    virtual void showOnlyClientArea(bool only);
    virtual bool isOnlyClientArea() const;
    virtual void _sizePositionChanged();
    // Dragging the caption bar moves a window that is not fixed; a click on
    // it brings the window to the front. Pages override these.
    virtual void onMouseDragEnter(const inputEvent* event);
    virtual void onMouseDrag(const inputEvent* event);
    virtual void onMouseDragLeave(const inputEvent* event);
    virtual void onMouseLeftClick(const inputEvent* event);
    virtual void onBorderMouseMoveEnter(const inputEvent* event);
    virtual void onBorderMouseMoveLeave(const inputEvent* event);
    virtual void windowDraw();
    // Height of the caption bar above the client area (0 with only the client area).
    float getCaptionBarHeight() const;
    bool isDragging() const { return dragging_; }
    // A free window (placed by position, with a caption bar, movable, not
    // filled by the layout) is resized by dragging the band of borderWidth
    // pixels inside its edges; borderAt gives the edges of that band under
    // an absolute point (0: none).
    enum BORDER_EDGE { EDGE_LEFT = 1, EDGE_RIGHT = 2, EDGE_TOP = 4, EDGE_BOTTOM = 8 };
    static constexpr float borderWidth = 5.0f;
    int borderAt(float x, float y) const;
    bool isResizing() const { return resizeEdges_ != 0; }
    // Whether the main loop has called init (guiController::runPages).
    bool isInitialised() const { return initialised_; }
    void markInitialised() { initialised_ = true; }

    // ---- winBase side
    void closeWindow() override;
    void showButtonClose(bool show) override { buttonClose_ = show; }
    bool isButtonClose() const override { return buttonClose_; }
    void showButtonRestore(bool show) override { buttonRestore_ = show; }
    bool isButtonRestore() const override { return buttonRestore_; }
    void showButtonMinimized(bool show) override { buttonMinimized_ = show; }
    bool isButtonMinimized() const override { return buttonMinimized_; }
    void setResizable(bool resizable) override { resizable_ = resizable; }
    SYSTEM::point2f getAbsoluteBaricenter() override;
    void setMousePosition(const SYSTEM::point2f& position) override;
    void setMousePosition(float x, float y) override;
    void registerAbsoluteInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback) override;
    void unRegisterAbsoluteInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback) override;
    void setMouseCursor(SYSTEM::iconHandle cursor) override;
    void setPreviousMouseCursor() override;
    const SYSTEM::iconHandle& getMouseCursor() const override { return cursor_; }
    const SYSTEM::iconHandle& getPreviousMouseCursor() const override { return previousCursor_; }

    button* getCaptionButton() const { return captionButton_; }
    SYSTEM::winBase* getParentWindow() const { return parentWindow_; }
    // Delivers a window-level event (keyboard) to the absolute delegates.
    void raiseAbsoluteEvent(EVENT_TYPE type, inputEvent& event);

    SYSTEM::fieldBase<bool> modal{false};

private:
    SYSTEM::winBase* parentWindow_ = nullptr;
    button* captionButton_ = nullptr;
    bool buttonClose_ = true, buttonRestore_ = true, buttonMinimized_ = true, onlyClientArea_ = false;
    bool dragging_ = false, initialised_ = false;
    float dragX_ = 0.0f, dragY_ = 0.0f;
    int resizeEdges_ = 0;
    float startX_ = 0.0f, startY_ = 0.0f, startW_ = 0.0f, startH_ = 0.0f, pressX_ = 0.0f, pressY_ = 0.0f;
    SYSTEM::iconHandle cursor_ = nullptr, previousCursor_ = nullptr;
    std::array<std::vector<inputEventDelegate>, SYSTEM::INPUT::EVENT_TYPE_COUNT> absoluteCallbacks_;
};

} // namespace NUX::GUI
