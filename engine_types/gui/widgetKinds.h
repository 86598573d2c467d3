// The single-base widget kinds: labels, buttons, check and radio boxes,
// sliders, scroll and progress bars, text edits, pictures, the canvas a 3D
// view draws into, rich text, tabs and items (the entries of list widgets and
// trees). Each reacts to user interaction as the desktop GUI does and raises
// the engine's events.
#pragma once

#include "engine_types/gui/widget.h"

#include <functional>
#include <memory>
#include <vector>

namespace NUX::TEXTURE {
struct imageLayer;
}

namespace NUX::GUI {

enum GUI_ICON : std::int32_t { ICON_NONE = 0, ICON_FOLDER, ICON_FILE, ICON_TOOTH, ICON_EYE, ICON_LOCK, ICON_WARNING };
enum BUTTON_STYLE : std::int32_t { BUTTON_STYLE_NORMAL = 0, BUTTON_STYLE_FLAT, BUTTON_STYLE_TOGGLE, BUTTON_STYLE_ICON };

class label : public widget {
public:
    explicit label(guiController* owner = nullptr) : widget(owner, LABEL) {}
};

class separator : public panel {
public:
    explicit separator(guiController* owner = nullptr) : panel(owner, SEPARATOR) { widgetLayout.setPadding(0); }
    // A separator keeps its thickness across its orientation.
    void setSize(float width, float height) override;
};

// Shows an image (PNG, JPEG or BMP), scaled into the widget.
class picturebox : public widget {
public:
    explicit picturebox(guiController* owner = nullptr) : widget(owner, PICTUREBOX) {}
    // Reads the image file: the path as given, else relative to the
    // executable's folder. False (the old image kept) when it cannot be read.
    bool setImage(const wstring& source);
    const wstring& getImage() const { return image_; }
    // The pixels (null when there is no image) and their size.
    const TEXTURE::imageLayer* getPixels() const { return pixels_.get(); }
    int getImageWidth() const;
    int getImageHeight() const;
    // Bumped whenever the pixels change, so a back end re-uploads them.
    std::uint32_t getImageVersion() const { return version_; }
    void openAttrib(IO::XML::xmlElement& element) override;
    void saveAttrib(IO::XML::xmlElement& element) const override;

private:
    wstring image_;
    std::shared_ptr<TEXTURE::imageLayer> pixels_;
    std::uint32_t version_ = 0;
};

// The rectangle a renderer draws into (a 3D view). The back end calls the
// render hook with the canvas's absolute rectangle each frame, under the GUI
// mutex; the hook owns what it draws.
class canvas : public widget {
public:
    using renderHook = std::function<void(canvas& target, float x, float y, float width, float height)>;
    explicit canvas(guiController* owner = nullptr) : widget(owner, CANVAS) {}
    void setRenderHook(renderHook hook) { hook_ = std::move(hook); }
    bool hasRenderHook() const { return static_cast<bool>(hook_); }
    // Calls the hook (nothing when none is set).
    void renderOn(float x, float y, float width, float height);

private:
    renderHook hook_;
};

class richtextbox : public widget {
public:
    explicit richtextbox(guiController* owner = nullptr) : widget(owner, RICHTEXTBOX) {}
    // Appends a line; the caption holds all lines separated by '\n'.
    bool appendBreakLine(const wstring& text);
    bool appendBreakLine(const std::string& text);
    virtual void clearCaption();
    const std::vector<wstring>& getLines() const { return lines_; }

private:
    std::vector<wstring> lines_;
};

class button : public panel {
public:
    explicit button(guiController* owner = nullptr, WIDGET_CLASS kind = BUTTON) : panel(owner, kind) {}
    virtual void setButtonStyle(BUTTON_STYLE style) { style_ = style; }
    virtual BUTTON_STYLE getButtonStyle() const { return style_; }
    // A checkable button toggles its checked flag on every click.
    virtual void setCheckable(bool checkable) { checkable_ = checkable; }
    virtual bool getCheckable() const { return checkable_; }
    virtual const wstring& getIcon() const { return icon_; }
    // Converts with utf8ToUtf16 and calls the wide form through the table.
    virtual bool setIcon(const std::string& icon);
    virtual bool setIcon(const wstring& icon);
    virtual bool setIcon(GUI_ICON icon);
    // The built-in icon set by setIcon(GUI_ICON), ICON_NONE otherwise.
    GUI_ICON getIconKind() const;
    virtual int getSizeIcon() const { return sizeIcon_; }
    virtual void setSizeIcon(int size) { sizeIcon_ = size; }
    virtual void onMouseEnter(const inputEvent* event);
    virtual void onMouseLeave(const inputEvent* event);
    virtual void onMouseLeftButtonDown(const inputEvent* event);
    virtual void onMouseLeftButtonUp(const inputEvent* event);
    virtual void onMouseLeftButtonClick(const inputEvent* event);
    virtual void doCheckedChange();
    bool userClick() override;
    bool isHighlighted() const { return highlighted_; }
    bool isDown() const { return down_; }
    // A colour button shows its colour; the desktop back end opens a colour
    // chooser on a click, and a choice goes through userPickColor.
    void setColorPicker(bool on) { colorPicker_ = on; }
    bool getColorPicker() const { return colorPicker_; }
    void setPickedColor(const color& c) { picked_ = c; }
    const color& getPickedColor() const { return picked_; }
    // The user chose `c`: the colour, then VALUE_CHANGE.
    virtual bool userPickColor(const color& c);
    void openAttrib(IO::XML::xmlElement& element) override;
    void saveAttrib(IO::XML::xmlElement& element) const override;

private:
    bool colorPicker_ = false;
    color picked_{255, 255, 255, 255};
    BUTTON_STYLE style_ = BUTTON_STYLE_NORMAL;
    bool checkable_ = false, highlighted_ = false, down_ = false;
    wstring icon_;
    int sizeIcon_ = 16;
};

class slider : public widget {
public:
    explicit slider(guiController* owner = nullptr, WIDGET_CLASS kind = SLIDER) : widget(owner, kind)
    {
        valueMax = 100.0f;
    }
    // Recomputes the cursor from the value.
    virtual void vChange();
    void updateCursorPosition() { vChange(); }
    // Cursor position along the track, 0 to 1.
    float getCursorPosition() const { return cursor_; }
    void onValueChange() override { vChange(); }
    void onValueMinChange() override { vChange(); }
    void onValueMaxChange() override { vChange(); }
    // The user moved the cursor: the value (clamped), then VALUE_CHANGE.
    virtual bool userSetValue(float v);

private:
    float cursor_ = 0.0f;
};

class scrollbar : public slider {
public:
    explicit scrollbar(guiController* owner = nullptr) : slider(owner, SCROLLBAR) {}
};

class checkbox : public widget {
public:
    explicit checkbox(guiController* owner = nullptr, WIDGET_CLASS kind = CHECKBOX) : widget(owner, kind) {}
    // A click toggles the flag and raises CHECKED or UNCHECKED, then the click.
    bool userClick() override;
};

// Ticking a radio button unticks the radio buttons beside it (same parent).
class radiobutton : public checkbox {
public:
    explicit radiobutton(guiController* owner = nullptr) : checkbox(owner, RADIOBUTTON) {}
    bool userClick() override;
    void onCheckedChange() override;
};

class listwidget;

// An entry of a list widget or a tree; tree items hold child items.
class item : public panel {
public:
    explicit item(guiController* owner = nullptr);
    ~item() override;
    virtual GUI_ICON getItemIcon() const { return icon_; }
    virtual void setItemIcon(GUI_ICON icon) { icon_ = icon; }
    virtual void setItemIcon(const wstring& icon) { iconName_ = icon; }
    virtual int getItemSizeIcon() const { return sizeIcon_; }
    virtual void setItemSizeIcon(int size) { sizeIcon_ = size; }
    // Appends a child item (tree rows); the item takes a share of it.
    item* addChild(const SYSTEM::sharedPointer<widget>& child);
    virtual void removeAndDeleteAllChilds();
    virtual void removeAllChilds();
    virtual bool isMyItemChild(const item* child) const;
    virtual bool isATreeviewItem() const { return ownerKind_ == TREEVIEW; }
    virtual bool isAComboboxItem() const { return ownerKind_ == COMBOBOX; }
    virtual bool isAButtongroupItem() const { return ownerKind_ == BUTTONGROUP; }
    virtual bool isAWidgetgroupItem() const { return ownerKind_ == WIDGETGROUP; }
    virtual bool isAToolboxItem() const { return ownerKind_ == TOOLBOX; }
    virtual bool isAMenuItem() const { return ownerKind_ == MENU; }
    virtual listwidget* getItemOf() { return list_; }
    virtual const listwidget* getItemOf() const { return list_; }
    virtual bool moveChildItemBefore(item* child, item* sibling);
    virtual bool moveChildItemAfter(item* child, item* sibling);
    virtual void sortChildsByCaptionAscending(bool recursive);
    virtual void sortChildsByCaptionDescending(bool recursive);
    virtual void setCheckable(bool checkable) { checkable_ = checkable; }
    virtual bool getCheckable() const { return checkable_; }
    // Expanded (children shown) in a tree.
    virtual void setChildVisible(bool show) { expanded = show; }
    virtual void disconnectAllChild() { removeAllChilds(); }
    void onCaptionChange() override;
    // Texts of the further columns of a multi-column tree or list (column 0
    // is the caption).
    void setCellText(int column, const wstring& text);
    wstring getCellText(int column) const;
    const wstring& getItemIconName() const { return iconName_; }
    void openAttrib(IO::XML::xmlElement& element) override;
    void saveAttrib(IO::XML::xmlElement& element) const override;

    label* getLabelCaption() const { return captionLabel_.get(); }
    item* getParentItem() const { return parentItem_; }
    // Child items (tree rows) in order; null out of range.
    int getItemCount() const { return static_cast<int>(children_.size()); }
    item* getChildItemAtIndex(int index) const;
    bool isSelected() const { return selected.cV(); }
    const std::vector<SYSTEM::sharedPointer<widget>>& getChildItems() const { return children_; }
    void setItemOf(listwidget* list, WIDGET_CLASS kind) { list_ = list, ownerKind_ = kind; }

    SYSTEM::fieldBase<bool> expanded{false};
    SYSTEM::fieldBase<bool> selected{false};
    SYSTEM::fieldBase<bool> highlighted{false};

private:
    void sortChildren(bool ascending, bool recursive);
    GUI_ICON icon_ = ICON_NONE;
    wstring iconName_;
    std::vector<wstring> cells_;
    int sizeIcon_ = 16;
    bool checkable_ = false;
    WIDGET_CLASS ownerKind_ = WIDGET;
    listwidget* list_ = nullptr;
    item* parentItem_ = nullptr;
    std::unique_ptr<label> captionLabel_;
    std::vector<SYSTEM::sharedPointer<widget>> children_;
};

class progressbar : public panel {
public:
    explicit progressbar(guiController* owner = nullptr) : panel(owner, PROGRESSBAR) { valueMax = 100.0f; }
    // Runs the bar in a loop (busy without a known end) until stopLoopValue.
    virtual void startLoopValue(ulong32 periodMs);
    // Ends the loop and shows `v`.
    virtual void stopLoopValue(float v);
    virtual void vChange();
    bool isLooping() const { return looping_; }
    // Fraction shown, 0 to 1.
    float getFraction() const { return fraction_; }
    void onValueChange() override { vChange(); }

private:
    bool looping_ = false;
    ulong32 period_ = 0;
    float fraction_ = 0.0f;
};

class textedit : public panel {
public:
    explicit textedit(guiController* owner = nullptr) : panel(owner, TEXTEDIT) {}
    // The user typed: the caption takes `text`, then TEXT_CHANGE.
    virtual bool userType(const wstring& text);
    // The user pressed enter in the edit: TEXT_ENTER.
    virtual bool userEnter();
    // A numeric edit (spin box) keeps a value in [valueMin, valueMax] shown
    // with `decimals` digits and the unit; typing a number or a step sets the
    // value, then VALUE_CHANGE. `direction` steps by +step or -step.
    virtual bool userStep(int direction);
    // The value shown as the caption, with the edit's decimals.
    void showValue();
    void openAttrib(IO::XML::xmlElement& element) override;
    void saveAttrib(IO::XML::xmlElement& element) const override;
    virtual void onFocusOnClickEnter(const inputEvent* event);
    virtual void onFocusOnClickLeave(const inputEvent* event);
    // Keeps the caption to restore on escape.
    wstring& getBackupCaption() { return backupCaption_; }
    bool isSelectionWidget(const widget* w) const { return w == selectionWidget_; }
    bool isCursorWidget(const widget* w) const { return w == cursorWidget_; }
    void setCursorWidget(widget* w) { cursorWidget_ = w; }
    void setSelectionWidget(widget* w) { selectionWidget_ = w; }

    SYSTEM::fieldBase<bool> readOnly{false};
    SYSTEM::fieldBase<bool> password{false};
    SYSTEM::fieldBase<unsigned int> maxLength{0};
    SYSTEM::fieldBase<bool> numeric{false};
    SYSTEM::fieldBase<bool> focused{false};
    float step = 1.0f;
    unsigned decimals = 0;
    wstring unit;

private:
    widget* cursorWidget_ = nullptr;
    widget* selectionWidget_ = nullptr;
    wstring backupCaption_;
};

class videobox : public widget {
public:
    explicit videobox(guiController* owner = nullptr) : widget(owner, VIDEOBOX) {}
    void setSource(const wstring& source) { source_ = source; }
    const wstring& getSource() const { return source_; }

private:
    wstring source_;
};

// Tabs: each tab shows one page (a widget found by name) and hides the others.
class tab : public widget {
public:
    explicit tab(guiController* owner = nullptr) : widget(owner, TAB) {}
    // Adds a tab with `caption` showing the widget named `page`.
    bool addTab(const wstring& caption, const wstring& page, const wstring& icon, int index);
    bool addTab(const wstring& caption, const std::string& page, const wstring& icon, int index);
    virtual void setHeadShadowNormal(WIDGET_SHADOW shadow) { headNormal_ = shadow; }
    virtual void setHeadShadowSelected(WIDGET_SHADOW shadow) { headSelected_ = shadow; }
    // Shows tab `index` (silently; userSelect raises TAB_CHANGE).
    bool select(int index);
    bool userSelect(int index);
    int getTabCount() const { return static_cast<int>(captions_.size()); }
    const wstring& getTabCaption(int index) const;
    // Each head whose page is captioned from the language table takes the
    // page's caption again (after a language change).
    void followPageCaptions();

    SYSTEM::fieldBase<int> selectedTab{-1};

private:
    std::vector<wstring> captions_, pages_, icons_;
    WIDGET_SHADOW headNormal_ = SHADOW_NONE, headSelected_ = SHADOW_OUT;
};

class fullscreentitlebar : public widget {
public:
    explicit fullscreentitlebar(guiController* owner = nullptr) : widget(owner, FULLSCREENTITLEBAR) {}
    virtual void on() { visible = true; }
    virtual void off() { visible = false; }
};

} // namespace NUX::GUI
