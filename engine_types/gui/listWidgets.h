// Widgets that hold an ordered list of entries: combo box and button group
// (items, one selected), widget group and tool box (child widgets laid out in
// order), menu (items that are clicked) and tree view (items with children,
// selection, activation and renaming). listwidget is the shared list
// interface; indices count from 0 and an index out of range is ignored
// (getters then return an empty value).
#pragma once

#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/threadTimer.h"

#include <vector>

namespace NUX::GUI {

enum SELECTION_MODE : std::int32_t { SELECTION_SINGLE = 0, SELECTION_MULTIPLE = 1 };

class listwidget {
public:
    listwidget() = default;
    listwidget(const listwidget& other);
    listwidget& operator=(const listwidget& other);
    virtual ~listwidget();

    // Appends an item (shared with the caller); returns its index, -1 when
    // refused. The caption forms create the item.
    virtual int addItem(const SYSTEM::sharedPointer<widget>& entry, bool refresh);
    virtual int addItem(GUI_ICON icon, const wstring& caption, int userValue, bool refresh);
    virtual int addItem(const wstring& caption, const wstring& icon, int userValue, bool refresh);
    virtual int addItem(const wstring& caption);
    virtual bool removeAndDeleteWidget(widget* entry);
    virtual bool removeAndDeleteWidget(const wstring& name);
    virtual bool removeAndDeleteWidget(int index);
    virtual bool removeWidget(widget* entry, bool refresh);
    virtual bool removeWidget(const wstring& name);
    virtual bool removeWidget(int index);
    virtual bool moveBefore(widget* entry, widget* sibling);
    virtual bool moveAfter(widget* entry, widget* sibling);
    virtual void clear();
    virtual void disconnectAllChild();
    virtual void setWidgetCaption(int index, int caption);
    virtual void setWidgetCaption(int index, float caption);
    virtual void setWidgetCaption(int index, const wstring& caption);
    virtual wstring getWidgetCaption(int index) const;
    virtual void setWidgetToolTip(int index, const wstring& toolTip);
    virtual wstring getWidgetToolTip(int index) const;
    virtual void setWidgetIdFont(int index, const wstring& idFont);
    virtual wstring getWidgetIdFont(int index) const;
    virtual int getWidgetsCount() const;
    virtual int getItemCount() const;
    virtual int getIndexOfItem(const widget* entry) const;
    virtual item* getItemAtIndex(std::size_t index);
    virtual const item* getItemAtIndex(std::size_t index) const;
    virtual bool isWidgetEnabled(int index) const;
    virtual void setWidgetEnabled(int index, bool on);
    virtual bool isWidgetVisible(int index) const;
    virtual void setWidgetVisible(int index, bool on);
    // Icons of item entries (ignored for entries that are not items).
    virtual GUI_ICON getItemIcon(int index);
    virtual void setItemIcon(int index, const wstring& icon);
    virtual void setItemIcon(int index, GUI_ICON icon);
    virtual int getItemSizeIcon(int index);
    virtual void setItemSizeIcon(int index, int size);
    virtual int getWidgetIndex(const wstring& name) const;
    virtual int getWidgetIndex(const widget* entry) const;
    virtual void setWidgetUserPointer(int index, void* pointer);
    virtual void* getWidgetUserPointer(int index);
    virtual wstring getWidgetUserString(int index) const;
    virtual void setWidgetUserString(int index, const wstring& text);
    virtual void showAll();
    virtual void hideAll();
    virtual widget* getWidget(int index);
    virtual const widget* getWidget(int index) const;
    virtual bool registerItemInputEventCallBack(int index, EVENT_TYPE type, inputEventDelegate& callback);
    virtual bool unRegisterItemInputEventCallBack(int index, EVENT_TYPE type, inputEventDelegate& callback);
    virtual void computeAutoSize();
    virtual void onWidgetChange(widget* entry);
    virtual void onRemove(widget* entry, bool deleted);
    // Writes the entries as descriptor elements under `parent`.
    virtual void saveChilds(IO::XML::xmlNode& parent) const;

    SYSTEM::flags<int> listFlags;

protected:
    // The widget part of the list kind (set by the kind's constructor).
    virtual widget* self() = 0;
    virtual const widget* self() const = 0;
    // Entries: owned items, or child widgets that the tree owns elsewhere.
    struct entry {
        widget* w = nullptr;
        SYSTEM::sharedPointer<widget> owned;
    };
    int addEntry(widget* w, const SYSTEM::sharedPointer<widget>& owned);
    bool eraseAt(int index, bool deleted);
    std::vector<entry> entries_;
    wstring separatorName_, styleName_;
    std::uint64_t reserved_ = 0;
};

// One of several items, shown folded.
class combobox : public listwidget, public widget {
public:
    explicit combobox(guiController* owner = nullptr, WIDGET_CLASS kind = COMBOBOX) : widget(owner, kind) {}
    using listwidget::addItem;
    // Converts the caption with utf8ToUtf16 and calls the wide addItem.
    int addItem(const std::string& caption, const wstring& icon, int userValue, bool refresh);
    // Selects without raising events; -1 clears the selection.
    virtual bool select(int index);
    int getSelected() const { return selected.cV(); }
    // The user chose item `index`: selection, then SELECTION_CHANGE on the
    // item and on the list (source: the item).
    virtual bool userSelect(int index);
    virtual void open() { opened = true; }
    // The selected index, -1 when nothing is selected.
    int getItemSelect() const { return selected.cV(); }
    // Selects the entry at `index` (-1: none) or the first with `caption`;
    // with `notify` the item and the list raise SELECTION_CHANGE as for
    // a user's choice (also on a disabled list: the program chose). False
    // when there is no such entry.
    bool setItemSelect(int index, bool notify);
    bool setItemSelect(const wstring& caption, bool notify);
    panel* getFocusPanel() const { return focusPanel_; }
    void saveChilds(IO::XML::xmlNode& parent) const override { listwidget::saveChilds(parent); }

    SYSTEM::fieldBase<int> selected{-1};
    SYSTEM::fieldBase<bool> opened{false};

protected:
    widget* self() override { return this; }
    const widget* self() const override { return this; }
    void onRemove(widget* entry, bool deleted) override;

private:
    panel* focusPanel_ = nullptr;
};

class buttongroup : public combobox {
public:
    explicit buttongroup(guiController* owner = nullptr) : combobox(owner, BUTTONGROUP) {}
    virtual void setButtonStyle(BUTTON_STYLE style) { style_ = style; }
    virtual BUTTON_STYLE getButtonStyle() const { return style_; }
    // Drawn as items (flat, with their icons, like a tool bar) rather than
    // as a row of framed buttons.
    void setSkinAsItem(bool asItem) { skinAsItem_ = asItem, refresh(); }
    bool isSkinAsItem() const { return skinAsItem_; }
    void openAttrib(IO::XML::xmlElement& element) override;
    void saveAttrib(IO::XML::xmlElement& element) const override;

private:
    BUTTON_STYLE style_ = BUTTON_STYLE_TOGGLE;
    bool skinAsItem_ = false;
};

// Child widgets in a row or column, scrolled when they do not fit.
class widgetgroup : public listwidget, public panel {
public:
    explicit widgetgroup(guiController* owner = nullptr, WIDGET_CLASS kind = WIDGETGROUP) : panel(owner, kind) {}
    // Appends a child widget (connected as this group's child).
    virtual bool addWidget(widget* child);
    virtual bool addWidget(const wstring& name);
    virtual bool addSeparator();
    virtual void setAutoResizeWidget(bool on) { autoResize_ = on; }
    virtual bool getAutoResizeWidget() const { return autoResize_; }
    virtual void setEnabledScrollbar(bool on) { scrollbar_ = on; }
    virtual bool getEnabledScrollbar() const { return scrollbar_; }
    // `scroll` is how far the content is scrolled up, in pixels; it is kept
    // within [0, getScrollMax()] (adjustScroll).
    virtual void setScrollValue(float v) { scroll = v, adjustScroll(); }
    // True when the content is taller than the group and the scroll bar is
    // enabled: the group then clips its widgets and scrolls them.
    virtual bool isScrollbarOrArrowsVisible() const;
    // Clamps `scroll` to what the content allows and applies it.
    virtual void adjustScroll();
    // Scrolls by `pixels` (positive: further down the content).
    void scrollBy(float pixels) { setScrollValue(scroll.cV() + pixels); }
    float getScrollMax() const;
    // Height of everything the group holds, as the last layout found it.
    float getContentHeight() const { return contentHeight_; }
    void setContentHeight(float h) { contentHeight_ = h; }
    // Width of the scroll bar drawn at the right edge while it is visible.
    static constexpr float scrollBarWidth = 10.0f;
    // Fits the group to its widgets now (forgets an explicit size).
    virtual void autosize();
    void saveChilds(IO::XML::xmlNode& parent) const override { widget::saveChilds(parent); }
    void openAttrib(IO::XML::xmlElement& element) override;

    SYSTEM::fieldBase<float> scroll{0.0f};

protected:
    widget* self() override { return this; }
    const widget* self() const override { return this; }

private:
    bool autoResize_ = true, scrollbar_ = true;
    float contentHeight_ = 0.0f;
};

// Items that are clicked (a pop-up or a bar menu).
class menu : public widgetgroup {
public:
    explicit menu(guiController* owner = nullptr) : widgetgroup(owner, MENU) {}
    // Shows the menu at (x, y).
    virtual void show(float x, float y);
    // Opens the menu as a pop-up at (x, y) in the window (MENU_OPEN): it
    // closes after a choice, on a click outside it, or with closePopUp.
    void showPopUp(float x, float y);
    void closePopUp();
    bool isPopUp() const { return popUp_; }
    // The open submenu of this menu, null when none.
    menu* getOpenSubmenu() const;
    // A horizontal menu is a menu bar: its items open their submenus below.
    bool isMenuBar() const { return getOrientation() == ORIENTATION_HORIZONTAL; }
    void saveChilds(IO::XML::xmlNode& parent) const override { listwidget::saveChilds(parent); }
    // The user clicked item `index`: MOUSE_LEFT_CLICK on the item, then on
    // the menu (source: the item); a pop-up closes. An item turned into a
    // submenu opens its menu beside it instead, raising nothing.
    virtual bool userClickItem(int index);
    // Makes an item of this menu open `submenu` (hidden until then); false
    // when the item is not this menu's, the submenu is null or this menu.
    virtual bool convertItemToSubmenu(item* entry, menu* submenu);
    virtual bool convertItemToSubmenu(int index, menu* submenu);
    // The submenu found by name through the GUI controller.
    virtual bool convertItemToSubmenu(item* entry, const wstring& submenuName);
    virtual bool convertItemToSubmenu(int index, const wstring& submenuName);
    // The item becomes a plain choice again; false when it opened nothing.
    virtual bool convertSubmenuToItem(item* entry);
    virtual bool convertSubmenuToItem(int index);
    // The submenu an item opens, null for a plain item.
    menu* getSubmenu(const widget* entry) const;
    void onRemove(widget* entry, bool deleted) override;
    void setSticky(item* sticky) { sticky_ = sticky; }
    item* getSticky() const { return sticky_; }

private:
    SYSTEM::threadTimer closeTimer_;
    item* sticky_ = nullptr;
    bool popUp_ = false;
    menu* parentMenu_ = nullptr;
    std::vector<std::pair<const widget*, menu*>> submenus_;
};

// A titled panel of tools that opens and closes.
class toolbox : public listwidget, public widget {
public:
    explicit toolbox(guiController* owner = nullptr) : widget(owner, TOOLBOX) {}
    virtual bool addWidget(widget* child);
    virtual bool addWidget(const wstring& name);
    virtual bool isOpen() const { return opened.cV(); }
    virtual void open() { opened = true; }
    virtual void setToolboxMinimized() { opened = false; }
    virtual void setToolboxRestore() { opened = true; }
    virtual void setFixed(bool fixed) { fixed_ = fixed; }
    virtual bool isFixed() const { return fixed_; }
    virtual bool addSeparator(const wstring& name);
    // Height with the tools shown (the caption bar alone when minimised).
    virtual float getRealHeight();
    // Fits the box to its tools now (forgets an explicit size).
    virtual void autosize();
    virtual void showButtonClose(bool show) { buttonClose_ = show; }
    virtual bool isButtonClose() const { return buttonClose_; }
    virtual void showCaptionBar(bool show) { captionBar_ = show, refresh(); }
    bool isCaptionBar() const { return captionBar_; }
    virtual void showButtonMinimized(bool show) { buttonMinimized_ = show; }
    virtual bool isButtonMinimized() const { return buttonMinimized_; }
    virtual void setAutoResizeWidget(bool on) { autoResize_ = on, refresh(); }
    virtual bool getAutoResizeWidget() const { return autoResize_; }
    // The close button hides the box (TOOLBOX_CLOSE); the minimise button
    // folds it to its caption bar and back.
    virtual bool userClose();
    virtual bool userToggleMinimized();
    float getCaptionBarHeight() const;
    // A box placed by position and not fixed follows a drag that starts on
    // its caption bar (beginCaptionDrag with the press); a press brings a
    // box placed by position in front of its siblings.
    void beginCaptionDrag(const inputEvent* press);
    void endCaptionDrag() { dragging_ = false; }
    virtual void onMouseDrag(const inputEvent* event);
    virtual void onMouseLeftClick(const inputEvent* event);
    bool isDragging() const { return dragging_; }
    void saveChilds(IO::XML::xmlNode& parent) const override { widget::saveChilds(parent); }
    void openAttrib(IO::XML::xmlElement& element) override;
    button* getButtonCaption() const { return captionButton_; }
    void setButtonCaption(button* b) { captionButton_ = b; }

    SYSTEM::fieldBase<bool> opened{true};

protected:
    widget* self() override { return this; }
    const widget* self() const override { return this; }

private:
    button* captionButton_ = nullptr;
    bool fixed_ = false, buttonClose_ = false, captionBar_ = true, buttonMinimized_ = true, autoResize_ = true;
    bool dragging_ = false;
    float dragX_ = 0.0f, dragY_ = 0.0f;
};

// Rows of items with children; selection, activation and renaming.
class treeview : public listwidget, public panel {
public:
    explicit treeview(guiController* owner = nullptr) : panel(owner, TREEVIEW) {}
    // Attaches a child under `parent` (null: a root row).
    virtual item* attachItem(item* parent, const SYSTEM::sharedPointer<widget>& child);
    virtual item* attachItem(item* parent, GUI_ICON icon, const wstring& caption, int userValue, bool refresh);
    virtual item* attachItem(item* parent, const wstring& caption, const wstring& icon, int userValue, bool refresh);
    virtual item* attachItem(item* parent, const wstring& caption);
    // Attaches `row` beside `sibling` (same parent); null when the sibling is
    // not in the tree or the row is already placed.
    virtual item* attachItemAfter(item* row, item* sibling);
    virtual item* attachItemBefore(item* row, item* sibling);
    virtual void setSelectionMode(SELECTION_MODE mode) { mode_ = mode; }
    virtual SELECTION_MODE getSelectionMode() const { return mode_; }
    // Selection without events; in single mode the others are deselected.
    virtual void setItemSelect(item* row);
    virtual void setItemDeSelect(item* row);
    // By position in getAllItems order (depth first); ignored out of range.
    virtual void setItemSelect(int index);
    virtual void setItemDeSelect(int index);
    virtual void deSelectAll();
    virtual bool itemIsSelected(const item* row) const;
    virtual std::vector<item*> getSelectedItems() const;
    virtual bool isVisibleTextEditRename() const { return renaming_ != nullptr; }
    // The menu a right click opens while several rows are selected.
    virtual void setPopUpMenuMultipleSelection(menu* popUp, bool refresh);
    virtual void setPopUpMenuMultipleSelection(const wstring& menuName, bool refresh);
    virtual const wstring& getPopUpMenuMultipleSelection() const { return multiMenuName_; }
    virtual menu* getPopUpMenuPointerMultipleSelection() const { return multiMenu_; }
    virtual void removePopUpMenuMultipleSelection();
    // Column headers of a multi-column list (empty: one column, no header).
    void setColumns(const std::vector<wstring>& headers) { columns_ = headers, refresh(); }
    const std::vector<wstring>& getColumns() const { return columns_; }
    int getColumnCount() const { return std::max<int>(1, static_cast<int>(columns_.size())); }
    void openAttrib(IO::XML::xmlElement& element) override;
    void saveChilds(IO::XML::xmlNode& parent) const override { listwidget::saveChilds(parent); }
    // Every item of the tree, depth first.
    std::vector<item*> getAllItems() const;
    item* findItem(const wstring& caption) const;

    // ---- user interaction: each raises its event on the item, then on the
    // tree, with the item as the event's source
    virtual bool userSelect(item* row, bool additive);
    virtual bool userActivate(item* row);
    // Starts renaming (ITEM_RENAME_BEGIN); endRename with `accept` sets the
    // new caption and raises ITEM_RENAME_END, without it restores the old.
    virtual bool beginRename(item* row);
    virtual bool endRename(const wstring& caption, bool accept);
    item* getRenamingItem() const { return renaming_; }
    panel* getClientArea() const { return clientArea_; }

protected:
    widget* self() override { return this; }
    const widget* self() const override { return this; }
    void onRemove(widget* entry, bool deleted) override;

private:
    bool raiseOnItem(item* row, EVENT_TYPE type);
    bool owns(const item* row) const;
    item* attachItemBeside(item* row, item* sibling, bool after);
    SELECTION_MODE mode_ = SELECTION_SINGLE;
    std::vector<wstring> columns_;
    menu* multiMenu_ = nullptr;
    wstring multiMenuName_;
    panel* clientArea_ = nullptr;
    item* renaming_ = nullptr;
    wstring renameBackup_;
};

} // namespace NUX::GUI
