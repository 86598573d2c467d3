/*
 * Keeps ordered entries for list-like widgets and turns user actions on them into selection,
 * submenu, drag, scroll and rename state plus events. Entries come in through addEntry and leave
 * through eraseAt, which calls the onRemove hook after the erase so that a derived list can drop
 * its pointers to the entry. The shared list code reaches the widget side of the concrete class
 * through self(), because listwidget is not itself a widget. An entry either holds a shared
 * pointer to its widget or only refers to a connected child. User-facing methods first check that
 * input is accepted, then change state, and raise events last, on the row before the list.
 */
#include "engine_types/gui/listWidgets.h"

#include "engine_types/io/xmlNode.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"

#include <algorithm>
#include <functional>

namespace NUX::GUI {

using SYSTEM::sharedPointer;

// ---- listwidget

listwidget::listwidget(const listwidget& other)
    : listFlags(other.listFlags), separatorName_(other.separatorName_), styleName_(other.styleName_),
      reserved_(other.reserved_)
{
    // Entries belong to one list: a copy starts empty.
}

// Copies the flags, names and reserved value only; this list keeps the entries it already has and
// takes none from the other.
listwidget& listwidget::operator=(const listwidget& other)
{
    listFlags = other.listFlags;
    reserved_ = other.reserved_;
    if (this != &other) {
        separatorName_ = other.separatorName_;
        styleName_ = other.styleName_;
    }
    return *this;
}

listwidget::~listwidget() = default;

// The common way in for items, child widgets and separators. An empty owned pointer marks a widget
// that is kept alive elsewhere, and eraseAt later uses that to choose how to let it go. Null and
// widgets already listed give -1, so a widget occurs at most once and a lookup by pointer is
// unambiguous.
int listwidget::addEntry(widget* w, const sharedPointer<widget>& owned)
{
    if (w == nullptr || getWidgetIndex(w) >= 0)
        return -1;
    entries_.push_back({w, owned});
    // The back link stores the listwidget pointer; treeview::owns compares against this same
    // pointer to decide whether a root row is its own.
    if (auto* it = dynamic_cast<item*>(w))
        it->setItemOf(this, self()->getClass());
    onWidgetChange(w);
    return static_cast<int>(entries_.size()) - 1;
}

int listwidget::addItem(const sharedPointer<widget>& entryItem, bool refresh)
{
    // The cast yields null both for an empty pointer and for a widget that is not an item, so one
    // test refuses both.
    if (dynamic_cast<item*>(entryItem.get()) == nullptr)
        return -1;
    const int index = addEntry(entryItem.get(), entryItem);
    if (refresh && index >= 0)
        self()->refresh();
    return index;
}

int listwidget::addItem(GUI_ICON icon, const wstring& caption, int userValue, bool refresh)
{
    auto* made = new item(self()->getGuiController());
    sharedPointer<widget> created(made);
    made->setCaption(caption, false);
    made->setItemIcon(icon);
    made->userFlags.setMask(userValue);
    return addItem(created, refresh);
}

int listwidget::addItem(const wstring& caption, const wstring& icon, int userValue, bool refresh)
{
    auto* made = new item(self()->getGuiController());
    sharedPointer<widget> created(made);
    made->setCaption(caption, false);
    made->setItemIcon(icon);
    made->userFlags.setMask(userValue);
    return addItem(created, refresh);
}

// Refreshes after this one item; when adding many, use the overloads with refresh false and
// refresh once at the end.
int listwidget::addItem(const wstring& caption) { return addItem(caption, wstring(), 0, true); }

// The single way out for entries. With deleted set, a child widget is also removed from the
// controller; otherwise it is only disconnected. A widget held by the entry's shared pointer needs
// neither step, since dropping the entry gives up the list's share.
bool listwidget::eraseAt(int index, bool deleted)
{
    if (index < 0 || index >= getWidgetsCount())
        return false;
    // The copy keeps an owned widget alive until this method returns, so onRemove can still use
    // the pointer after the entry has left the vector.
    entry removed = entries_[static_cast<std::size_t>(index)];
    entries_.erase(entries_.begin() + index);
    // Runs after the erase, so overrides already see the reduced count and no longer find the
    // removed widget by index.
    onRemove(removed.w, deleted);
    if (removed.owned.get() == nullptr && removed.w->getParent() == self())
        self()->disconnect(removed.w);
    if (deleted && removed.owned.get() == nullptr && self()->getGuiController() != nullptr)
        self()->getGuiController()->removeWidget(removed.w);
    return true;
}

// A failed lookup gives -1, which eraseAt refuses, so unknown widgets and names simply return
// false.
bool listwidget::removeAndDeleteWidget(widget* w) { return eraseAt(getWidgetIndex(w), true); }
bool listwidget::removeAndDeleteWidget(const wstring& name) { return eraseAt(getWidgetIndex(name), true); }
bool listwidget::removeAndDeleteWidget(int index) { return eraseAt(index, true); }
bool listwidget::removeWidget(widget* w, bool refresh)
{
    const bool done = eraseAt(getWidgetIndex(w), false);
    if (done && refresh)
        self()->refresh();
    return done;
}
bool listwidget::removeWidget(const wstring& name) { return eraseAt(getWidgetIndex(name), false); }
bool listwidget::removeWidget(int index) { return eraseAt(index, false); }

bool listwidget::moveBefore(widget* w, widget* sibling)
{
    const int from = getWidgetIndex(w), to = getWidgetIndex(sibling);
    // Moving an entry next to itself must stop here: once it was erased, the second lookup of the
    // sibling would give -1.
    if (from < 0 || to < 0 || from == to)
        return false;
    entry moved = entries_[static_cast<std::size_t>(from)];
    entries_.erase(entries_.begin() + from);
    // The sibling is looked up again because the erase may have shifted it. With A B C D, moving A
    // before C leaves B C D, finds C at 1 and gives B A C D; the earlier index 2 would have put A
    // behind C.
    entries_.insert(entries_.begin() + getWidgetIndex(sibling), moved);
    return true;
}

bool listwidget::moveAfter(widget* w, widget* sibling)
{
    const int from = getWidgetIndex(w), to = getWidgetIndex(sibling);
    if (from < 0 || to < 0 || from == to)
        return false;
    entry moved = entries_[static_cast<std::size_t>(from)];
    entries_.erase(entries_.begin() + from);
    // Same second lookup, plus one. With A B C D, moving A after C finds C at 1, inserts at 2 and
    // gives B C A D. For a last sibling this is the end position, which insert accepts.
    entries_.insert(entries_.begin() + getWidgetIndex(sibling) + 1, moved);
    return true;
}

// Goes through eraseAt for each entry so that onRemove runs, and from the back so that no
// remaining entries have to shift.
void listwidget::clear()
{
    while (!entries_.empty())
        eraseAt(static_cast<int>(entries_.size()) - 1, true);
}

// Differs from clear only in passing false: child widgets are disconnected but stay with the
// controller.
void listwidget::disconnectAllChild()
{
    while (!entries_.empty())
        eraseAt(static_cast<int>(entries_.size()) - 1, false);
}

void listwidget::setWidgetCaption(int index, int caption)
{
    if (widget* w = getWidget(index))
        w->setCaption(caption, true);
}
void listwidget::setWidgetCaption(int index, float caption)
{
    if (widget* w = getWidget(index))
        w->setCaption(caption, true);
}
void listwidget::setWidgetCaption(int index, const wstring& caption)
{
    if (widget* w = getWidget(index))
        w->setCaption(caption, true);
}
wstring listwidget::getWidgetCaption(int index) const
{
    const widget* w = getWidget(index);
    return w != nullptr ? w->getCaption() : wstring();
}
void listwidget::setWidgetToolTip(int index, const wstring& toolTip)
{
    if (widget* w = getWidget(index))
        w->setToolTip(toolTip);
}
wstring listwidget::getWidgetToolTip(int index) const
{
    const widget* w = getWidget(index);
    return w != nullptr ? w->getToolTip() : wstring();
}
void listwidget::setWidgetIdFont(int index, const wstring& idFont)
{
    if (widget* w = getWidget(index))
        w->setIdFont(idFont, true);
}
wstring listwidget::getWidgetIdFont(int index) const
{
    const widget* w = getWidget(index);
    return w != nullptr ? w->getIdFont() : wstring();
}
int listwidget::getWidgetsCount() const { return static_cast<int>(entries_.size()); }
// Counts entries whose class is ITEM, so separators and other widgets are left out. Indices run
// over all entries; loop up to getWidgetsCount, not up to this number.
int listwidget::getItemCount() const
{
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const entry& e) { return e.w->getClass() == ITEM; }));
}
int listwidget::getIndexOfItem(const widget* w) const { return getWidgetIndex(w); }
item* listwidget::getItemAtIndex(std::size_t index) { return dynamic_cast<item*>(getWidget(static_cast<int>(index))); }
const item* listwidget::getItemAtIndex(std::size_t index) const
{
    return dynamic_cast<const item*>(getWidget(static_cast<int>(index)));
}
bool listwidget::isWidgetEnabled(int index) const
{
    const widget* w = getWidget(index);
    return w != nullptr && w->isEnabled();
}
void listwidget::setWidgetEnabled(int index, bool on)
{
    if (widget* w = getWidget(index))
        w->setEnabled(on);
}
bool listwidget::isWidgetVisible(int index) const
{
    const widget* w = getWidget(index);
    return w != nullptr && w->isVisible();
}
void listwidget::setWidgetVisible(int index, bool on)
{
    if (widget* w = getWidget(index))
        w->setVisible(on);
}
// Names are not checked for uniqueness when entries are added; with duplicates the first one in
// list order is found.
int listwidget::getWidgetIndex(const wstring& name) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].w->getName() == name)
            return static_cast<int>(i);
    return -1;
}
// Compares addresses only. Null gives -1, because addEntry never stores a null widget.
int listwidget::getWidgetIndex(const widget* w) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].w == w)
            return static_cast<int>(i);
    return -1;
}
void listwidget::setWidgetUserPointer(int index, void* pointer)
{
    if (widget* w = getWidget(index))
        w->userPointer = pointer;
}
void* listwidget::getWidgetUserPointer(int index)
{
    widget* w = getWidget(index);
    return w != nullptr ? w->userPointer : nullptr;
}
wstring listwidget::getWidgetUserString(int index) const
{
    const widget* w = getWidget(index);
    return w != nullptr ? w->userString : wstring();
}
void listwidget::setWidgetUserString(int index, const wstring& text)
{
    if (widget* w = getWidget(index))
        w->userString = text;
}
void listwidget::showAll()
{
    for (entry& e : entries_)
        e.w->setVisible(true);
}
void listwidget::hideAll()
{
    for (entry& e : entries_)
        e.w->setVisible(false);
}
// The range check behind the index-based accessors: they test for null here instead of checking
// the index themselves. Any index below 0 or from getWidgetsCount() upwards gives null.
widget* listwidget::getWidget(int index)
{
    return index >= 0 && index < getWidgetsCount() ? entries_[static_cast<std::size_t>(index)].w : nullptr;
}
const widget* listwidget::getWidget(int index) const
{
    return index >= 0 && index < getWidgetsCount() ? entries_[static_cast<std::size_t>(index)].w : nullptr;
}
bool listwidget::registerItemInputEventCallBack(int index, EVENT_TYPE type, inputEventDelegate& callback)
{
    widget* w = getWidget(index);
    if (w == nullptr)
        return false;
    w->registerInputEventCallBack(type, callback);
    return true;
}
bool listwidget::unRegisterItemInputEventCallBack(int index, EVENT_TYPE type, inputEventDelegate& callback)
{
    widget* w = getWidget(index);
    if (w == nullptr)
        return false;
    w->unRegisterInputEventCallBack(type, callback);
    return true;
}
void listwidget::computeAutoSize() { self()->refresh(); }
// Hook called by addEntry once the widget is in the list; the base does nothing.
void listwidget::onWidgetChange(widget*) {}
void listwidget::onRemove(widget*, bool) {}

// ---- combo box, button group

int combobox::addItem(const std::string& caption, const wstring& icon, int userValue, bool refresh)
{
    // The wide overload is visible here only through the using declaration in the class; without
    // it this narrow overload would hide the inherited ones.
    return addItem(widen(caption), icon, userValue, refresh);
}

// Keeps two records of the choice in step: the flag on each item and the index in the list. With
// -1 no row number matches, so all flags are cleared, and the caption stays as it was.
bool combobox::select(int index)
{
    if (index < -1 || index >= getWidgetsCount())
        return false;
    for (int i = 0; i < getWidgetsCount(); ++i)
        if (auto* row = getItemAtIndex(static_cast<std::size_t>(i)))
            row->selected = i == index;
    selected = index;
    // The chosen row's caption becomes the box's own caption.
    if (index >= 0)
        setCaption(getWidgetCaption(index), false);
    return true;
}

// Stricter than setItemSelect: the box must accept input, the row must be enabled, and -1 is
// refused because it names no row. Choosing the row that is already selected raises the events
// again.
bool combobox::userSelect(int index)
{
    widget* row = getWidget(index);
    if (row == nullptr || !acceptsInput() || !row->isEnabled())
        return false;
    // Selection and folding are done before the events, so handlers read the new state.
    select(index);
    opened = false;
    inputEvent onItem;
    onItem.source = reinterpret_cast<std::uintptr_t>(row);
    row->raiseEvent(SYSTEM::INPUT::SELECTION_CHANGE, onItem);
    // The list gets an event object of its own, so nothing the item's handlers did to theirs
    // carries over.
    inputEvent onList;
    onList.source = reinterpret_cast<std::uintptr_t>(row);
    return raiseEvent(SYSTEM::INPUT::SELECTION_CHANGE, onList);
}

bool combobox::setItemSelect(int index, bool notify)
{
    if (index < -1 || index >= getWidgetsCount())
        return false;
    select(index);
    // Clearing the selection stays silent even with notify, since there is no row to name as the
    // source.
    if (!notify || index < 0)
        return true;
    widget* row = getWidget(index);
    inputEvent onItem;
    onItem.source = reinterpret_cast<std::uintptr_t>(row);
    row->raiseEvent(SYSTEM::INPUT::SELECTION_CHANGE, onItem);
    inputEvent onList;
    onList.source = reinterpret_cast<std::uintptr_t>(row);
    raiseEvent(SYSTEM::INPUT::SELECTION_CHANGE, onList);
    return true;
}

// Takes the first row with this caption. When none matches, the current selection is left alone.
bool combobox::setItemSelect(const wstring& caption, bool notify)
{
    for (int i = 0; i < getWidgetsCount(); ++i)
        if (getWidgetCaption(i) == caption)
            return setItemSelect(i, notify);
    return false;
}

void buttongroup::openAttrib(IO::XML::xmlElement& element)
{
    combobox::openAttrib(element);
    // A missing attribute keeps the current setting; any value other than "true" switches it off.
    if (element.isAttribute(u"skinasitem"))
        skinAsItem_ = element.getAttributeValueW(u"skinasitem") == u"true";
}

void buttongroup::saveAttrib(IO::XML::xmlElement& element) const
{
    combobox::saveAttrib(element);
    // Written only when on. A new group starts with it off, so the missing attribute reads back
    // the same.
    if (skinAsItem_)
        element.setAttribute("skinasitem", "true");
}

void combobox::onRemove(widget* removed, bool)
{
    const int current = selected.cV();
    if (current >= getWidgetsCount() || (current >= 0 && getWidget(current) == removed))
        selected = -1;
}

GUI_ICON listwidget::getItemIcon(int index)
{
    auto* row = dynamic_cast<item*>(getWidget(index));
    return row != nullptr ? row->getItemIcon() : ICON_NONE;
}

void listwidget::setItemIcon(int index, const wstring& icon)
{
    if (auto* row = dynamic_cast<item*>(getWidget(index)))
        row->setItemIcon(icon);
}

void listwidget::setItemIcon(int index, GUI_ICON icon)
{
    if (auto* row = dynamic_cast<item*>(getWidget(index)))
        row->setItemIcon(icon);
}

int listwidget::getItemSizeIcon(int index)
{
    auto* row = dynamic_cast<item*>(getWidget(index));
    return row != nullptr ? row->getItemSizeIcon() : 0;
}

void listwidget::setItemSizeIcon(int index, int size)
{
    // A size of zero or less is ignored and the item keeps its present size.
    if (auto* row = dynamic_cast<item*>(getWidget(index)); row != nullptr && size > 0)
        row->setItemSizeIcon(size);
}

// Walks each entry recursively, which is why the writer is a std::function: it has to call itself.
// An item's child rows are written inside the item's own element, so the nesting of the XML
// follows the nesting of the rows.
void listwidget::saveChilds(IO::XML::xmlNode& parent) const
{
    // Items with their child rows; other entries as their kind.
    std::function<void(const widget&, IO::XML::xmlNode&)> write = [&](const widget& w, IO::XML::xmlNode& under) {
        IO::XML::xmlElement element(std::string(kindName(w.getClass())));
        w.saveAttrib(element);
        if (auto* row = dynamic_cast<const item*>(&w))
            for (const auto& child : row->getChildItems())
                write(*child, element);
        element.connect(&under, false);
    };
    for (const entry& e : entries_)
        if (e.w != nullptr)
            write(*e.w, parent);
}

// ---- widget group, menu, tool box

bool widgetgroup::addWidget(widget* child)
{
    // Connecting comes before listing, so a widget that refuses the new parent never becomes an
    // entry. The entry gets no shared pointer, and eraseAt therefore disconnects the child again
    // on removal.
    if (child == nullptr || !child->connect(static_cast<widget*>(this), true))
        return false;
    return addEntry(child, sharedPointer<widget>()) >= 0;
}

bool widgetgroup::addWidget(const wstring& name)
{
    return getGuiController() != nullptr && addWidget(getGuiController()->getWidget(name));
}

bool widgetgroup::addSeparator()
{
    sharedPointer<widget> line(new separator(getGuiController()));
    // The line runs across the group's direction: horizontal in a vertical group, vertical
    // otherwise.
    line->setOrientation(getOrientation() == ORIENTATION_VERTICAL ? ORIENTATION_HORIZONTAL : ORIENTATION_VERTICAL);
    // Unlike addWidget, the separator is not connected as a child; the entry's shared pointer
    // holds it.
    return addEntry(line.get(), line) >= 0;
}

// Does not mark the menu as a pop-up, so closePopUp leaves a menu shown this way visible unless it
// was opened as a submenu.
void menu::show(float x, float y)
{
    setPosition(x, y);
    setVisible(true);
}

void menu::showPopUp(float x, float y)
{
    // A pop-up lies on the desktop, over everything else, inside the window.
    guiController* gui = getGuiController();
    if (gui != nullptr && getParent() != gui->getDesktop())
        connect(static_cast<widget*>(gui->getDesktop()), true);
    setVisible(true);
    if (gui != nullptr) {
        // Kept inside the desktop so that every item can be reached.
        place(x, y);
        // The layout has to run before the clamping below, which reads the menu's width and
        // height.
        gui->layoutAll();
        const float right = gui->getDesktop()->getWidth(), bottom = gui->getDesktop()->getHeight();
        // On a desktop 800 wide, a menu 200 wide asked for at 700 moves to 600. If the menu is
        // wider than the desktop, the inner limit turns negative and the outer max gives 0, so the
        // left edge stays reachable.
        x = std::max(0.0f, std::min(x, right - getWidth()));
        y = std::max(0.0f, std::min(y, bottom - getHeight()));
        gui->openPopUp(this);
    }
    // Set before MENU_OPEN is raised, so handlers already see isPopUp() true; closePopUp depends
    // on the flag too.
    popUp_ = true;
    show(x, y);
    raiseEvent(SYSTEM::INPUT::MENU_OPEN);
}

void menu::closePopUp()
{
    // Open submenus close first, each closing its own in turn, so the innermost menu goes first.
    for (const auto& [row, sub] : submenus_)
        if (sub != nullptr && sub->isVisible())
            sub->closePopUp();
    // A menu that is neither a pop-up nor a submenu, such as a menu bar, stops here: its submenus
    // are closed but it stays on screen itself.
    if (!popUp_ && !(parentMenu_ != nullptr))
        return;
    // Remembered before hiding so that MENU_CLOSE fires only when something visible closed; a
    // second call stays silent.
    const bool wasShown = isVisible();
    popUp_ = false;
    // A pop-up that sits inside some other widget is not hidden, only submenus, menus without a
    // parent and menus on the desktop.
    if (parentMenu_ != nullptr || getParent() == nullptr ||
        (getGuiController() != nullptr && getParent() == getGuiController()->getDesktop()))
        setVisible(false);
    if (getGuiController() != nullptr)
        getGuiController()->closedPopUp(this);
    if (wasShown) {
        inputEvent event;
        fireEvent(SYSTEM::INPUT::MENU_CLOSE, event); // hidden by now: raiseEvent would refuse
    }
}

menu* menu::getOpenSubmenu() const
{
    for (const auto& [row, sub] : submenus_)
        if (sub != nullptr && sub->isVisible())
            return sub;
    return nullptr;
}

bool menu::userClickItem(int index)
{
    widget* row = getWidget(index);
    if (row == nullptr || !acceptsInput() || !row->isEnabled())
        return false;
    // A row with a submenu acts as a switch: submenus of other rows are closed, then this one is
    // closed if it was open and opened if not. No click event is raised on this path.
    if (menu* sub = getSubmenu(row)) {
        for (const auto& [other, open] : submenus_)
            if (open != nullptr && open != sub && open->isVisible())
                open->closePopUp();
        if (sub->isVisible()) {
            sub->closePopUp();
            return true;
        }
        // The upward link lets a later choice in the submenu find the outermost pop-up, and marks
        // the submenu as one that closePopUp may hide.
        sub->parentMenu_ = this;
        // Beside the row in a pop-up, below it in a menu bar.
        const point3f p = row->getAbsolutePos();
        // A row at (100, 20), 120 wide and 24 high, opens its submenu at (100, 44) from a menu bar
        // and at (220, 20) from a pop-up, before showPopUp shifts it to fit the desktop.
        if (isMenuBar())
            sub->showPopUp(p.x, p.y + row->getHeight());
        else
            sub->showPopUp(p.x + row->getWidth(), p.y);
        return true;
    }
    // A pop-up closes on the choice, with the menus that opened it, before
    // the choice acts: a command that asks something (a message box, a file
    // dialog) must not find the menu still open over its question. What took
    // the click is asked before the menu hides.
    const bool rowTakesIt = row->acceptsInput();
    // Choosing the sticky item leaves the menus open.
    if (sticky_ != row) {
        menu* top = this;
        // Climbs only while the parent is a pop-up. From a bar that opened pop-up A, which opened
        // pop-up B, a choice in B stops at A; closing A closes B first, and the bar stays.
        while (top->parentMenu_ != nullptr && top->parentMenu_->isPopUp())
            top = top->parentMenu_;
        if (top->isPopUp())
            top->closePopUp();
        else if (top != this || parentMenu_ != nullptr)
            top->getOpenSubmenu() != nullptr ? top->getOpenSubmenu()->closePopUp() : void();
        else if (getParent() == nullptr)
            setVisible(false);
    }
    inputEvent onItem;
    onItem.source = reinterpret_cast<std::uintptr_t>(row);
    if (rowTakesIt)
        row->fireEvent(SYSTEM::INPUT::MOUSE_LEFT_CLICK, onItem);
    inputEvent onMenu;
    onMenu.source = reinterpret_cast<std::uintptr_t>(row);
    // fireEvent is needed because the menu may be hidden by now, when raiseEvent would refuse. The
    // menu's event fires even when the row did not take the click.
    fireEvent(SYSTEM::INPUT::MOUSE_LEFT_CLICK, onMenu);
    return true;
}

bool menu::convertItemToSubmenu(item* entry, menu* submenu)
{
    if (entry == nullptr || submenu == nullptr || submenu == this || getWidgetIndex(entry) < 0)
        return false;
    // An item has at most one submenu: converting it again replaces the pointer instead of adding
    // a second pair. The pointer is borrowed, so the submenu must stay alive for as long as the
    // pair exists.
    for (auto& [row, sub] : submenus_)
        if (row == entry) {
            sub = submenu;
            submenu->setVisible(false);
            return true;
        }
    submenus_.emplace_back(entry, submenu);
    submenu->setVisible(false);
    return true;
}

bool menu::convertItemToSubmenu(int index, menu* submenu)
{
    // An index out of range or an entry that is not an item casts to null and is refused.
    return convertItemToSubmenu(dynamic_cast<item*>(getWidget(index)), submenu);
}

// The name is resolved now and only the pointer is kept, so the submenu has to exist before this
// call.
bool menu::convertItemToSubmenu(item* entry, const wstring& submenuName)
{
    guiController* gui = getGuiController();
    return gui != nullptr && convertItemToSubmenu(entry, dynamic_cast<menu*>(gui->getWidget(submenuName)));
}

bool menu::convertItemToSubmenu(int index, const wstring& submenuName)
{
    return convertItemToSubmenu(dynamic_cast<item*>(getWidget(index)), submenuName);
}

bool menu::convertSubmenuToItem(item* entry)
{
    const auto it = std::find_if(submenus_.begin(), submenus_.end(), [&](const auto& s) { return s.first == entry; });
    if (entry == nullptr || it == submenus_.end())
        return false;
    // Only the link goes; the former submenu still exists and its visibility is not touched.
    submenus_.erase(it);
    return true;
}

bool menu::convertSubmenuToItem(int index) { return convertSubmenuToItem(dynamic_cast<item*>(getWidget(index))); }

menu* menu::getSubmenu(const widget* entry) const
{
    for (const auto& [row, sub] : submenus_)
        if (row == entry)
            return sub;
    return nullptr;
}

// Drops the submenu pair and the sticky mark of the removed row, which would otherwise keep
// pointing at a widget that may be gone.
void menu::onRemove(widget* removed, bool)
{
    submenus_.erase(std::remove_if(submenus_.begin(), submenus_.end(),
                                   [&](const auto& s) { return s.first == removed; }),
                    submenus_.end());
    if (sticky_ == removed)
        sticky_ = nullptr;
}

bool toolbox::addWidget(widget* child)
{
    if (child == nullptr || !child->connect(static_cast<widget*>(this), true))
        return false;
    return addEntry(child, sharedPointer<widget>()) >= 0;
}

bool toolbox::addWidget(const wstring& name)
{
    return getGuiController() != nullptr && addWidget(getGuiController()->getWidget(name));
}

bool toolbox::addSeparator(const wstring& name)
{
    guiController* gui = getGuiController();
    if (gui == nullptr)
        return false;
    // The controller creates the line, so the entry has no shared pointer and eraseAt removes it
    // through the controller. Without a controller no separator can be added, unlike in a widget
    // group.
    widget* line = name.empty() ? gui->add(SEPARATOR, this) : gui->add(SEPARATOR, name, this);
    return line != nullptr && addEntry(line, sharedPointer<widget>()) >= 0;
}

// A line height of 16 gives a bar of 24, which is also the value used without a controller. A
// hidden bar has height 0, so beginCaptionDrag finds no press inside it.
float toolbox::getCaptionBarHeight() const
{
    if (!captionBar_)
        return 0.0f;
    const guiController* gui = getGuiController();
    return static_cast<float>(gui != nullptr ? gui->getLineHeight() + 8 : 24);
}

// Tests only the vertical range of the press against the absolute position. A press that does not
// qualify also ends any earlier drag, because the flag is overwritten.
void toolbox::beginCaptionDrag(const inputEvent* press)
{
    const point3f p = getAbsolutePos();
    dragging_ = press != nullptr && hasPosition() && !fixed_ && acceptsInput() && press->y >= p.y &&
                press->y < p.y + getCaptionBarHeight();
    if (dragging_)
        dragX_ = press->x - getPositionX(), dragY_ = press->y - getPositionY();
}

void toolbox::onMouseDrag(const inputEvent* event)
{
    if (event != nullptr && dragging_)
        setPosition(event->x - dragX_, event->y - dragY_);
}

void toolbox::onMouseLeftClick(const inputEvent*)
{
    if (hasPosition())
        gotoInFirstPlane();
}

float toolbox::getRealHeight()
{
    if (getGuiController() != nullptr)
        getGuiController()->layoutAll();
    return isOpen() ? getHeight() : getCaptionBarHeight();
}

void toolbox::autosize()
{
    // The explicit size is dropped before the layout runs; the other way round the layout would
    // still see the old size.
    clearSize();
    if (getGuiController() != nullptr)
        getGuiController()->layoutAll();
}

bool toolbox::userClose()
{
    if (!acceptsInput() || !buttonClose_)
        return false;
    // The opened flag is not changed, so a box shown again comes back folded or unfolded as it
    // was.
    setVisible(false);
    inputEvent event;
    event.source = reinterpret_cast<std::uintptr_t>(this);
    // The box is hidden now; its handlers still hear that it closed.
    fireCallbacks(SYSTEM::INPUT::TOOLBOX_CLOSE, event);
    return true;
}

bool toolbox::userToggleMinimized()
{
    if (!acceptsInput() || !buttonMinimized_)
        return false;
    opened = !opened.cV();
    refresh();
    // Folding raises the same TOOLBOX_CLOSE as closing does. Handlers can tell them apart by
    // visibility: userClose hides the box, folding does not.
    return raiseEvent(opened.cV() ? SYSTEM::INPUT::TOOLBOX_OPEN : SYSTEM::INPUT::TOOLBOX_CLOSE);
}

void toolbox::openAttrib(IO::XML::xmlElement& element)
{
    widget::openAttrib(element);
    auto flag = [&](const char16_t* name, bool fallback) {
        return element.isAttribute(name) ? element.getAttributeValueW(name) == u"true" : fallback;
    };
    buttonClose_ = flag(u"closebutton", buttonClose_);
    buttonMinimized_ = flag(u"minimizebutton", buttonMinimized_);
    captionBar_ = flag(u"captionbar", captionBar_);
    fixed_ = flag(u"fixed", fixed_);
    autoResize_ = flag(u"autoresize", autoResize_);
    // The attribute states the opposite of opened, hence the two negations: minimized="true" sets
    // opened to false, and a missing attribute negates the fallback back to the present value.
    opened = !flag(u"minimized", !opened.cV());
}

void widgetgroup::autosize()
{
    clearSize();
    if (getGuiController() != nullptr)
        getGuiController()->layoutAll();
}

bool widgetgroup::isScrollbarOrArrowsVisible() const
{
    // Only the plain group scrolls; a menu shares this class but has another kind. The half pixel
    // absorbs rounding: content of 300.4 in a height of 300 shows no bar, 301 does.
    return scrollbar_ && getClass() == WIDGETGROUP && contentHeight_ > getHeight() + 0.5f;
}

float widgetgroup::getScrollMax() const
{
    return isScrollbarOrArrowsVisible() ? contentHeight_ - getHeight() : 0.0f;
}

// The limit comes from the content height of the last layout, and setContentHeight does not clamp,
// so call this after the height changes. With content 500 and height 300 the limit is 200: a
// scroll of 250 becomes 200, and -10 becomes 0. Once the content fits, the scroll returns to 0.
void widgetgroup::adjustScroll()
{
    const float clamped = std::clamp(scroll.cV(), 0.0f, getScrollMax());
    if (clamped != scroll.cV())
        scroll = clamped;
    setContentScrollY(clamped);
}

void widgetgroup::openAttrib(IO::XML::xmlElement& element)
{
    panel::openAttrib(element);
    if (element.isAttribute(u"autoresize"))
        autoResize_ = element.getAttributeValueW(u"autoresize") == u"true";
    if (element.isAttribute(u"scrollbar"))
        scrollbar_ = element.getAttributeValueW(u"scrollbar") == u"true";
}

// ---- tree view

item* treeview::attachItem(item* parent, const sharedPointer<widget>& child)
{
    if (child.get() == nullptr)
        return nullptr;
    // The static cast is sound because addItem has already refused anything that is not an item.
    if (parent == nullptr)
        return addItem(child, true) >= 0 ? static_cast<item*>(child.get()) : nullptr;
    // A parent row from another tree, or one that is no longer in this tree, is refused.
    if (!owns(parent))
        return nullptr;
    return parent->addChild(child);
}

item* treeview::attachItem(item* parent, const wstring& caption)
{
    sharedPointer<widget> created(new item(getGuiController()));
    created->setCaption(caption, false);
    return attachItem(parent, created);
}

item* treeview::attachItem(item* parent, GUI_ICON icon, const wstring& caption, int userValue, bool doRefresh)
{
    sharedPointer<widget> created(new item(getGuiController()));
    auto* row = static_cast<item*>(created.get());
    row->setCaption(caption, false);
    row->setItemIcon(icon);
    row->userFlags = SYSTEM::flags<int>(userValue);
    item* attached = attachItem(parent, created);
    if (attached != nullptr && doRefresh)
        refresh();
    return attached;
}

item* treeview::attachItem(item* parent, const wstring& caption, const wstring& icon, int userValue, bool doRefresh)
{
    sharedPointer<widget> created(new item(getGuiController()));
    auto* row = static_cast<item*>(created.get());
    row->setCaption(caption, false);
    row->setItemIcon(icon);
    row->userFlags = SYSTEM::flags<int>(userValue);
    item* attached = attachItem(parent, created);
    if (attached != nullptr && doRefresh)
        refresh();
    return attached;
}

// Inserts a free row next to `sibling`, under the sibling's parent row or at
// the top level.
item* treeview::attachItemBeside(item* row, item* sibling, bool after)
{
    // Only a free row may be placed: owns(row) catches rows of this tree, and the parent test
    // catches rows under any other item.
    if (row == nullptr || !owns(sibling) || owns(row) || row->getParentItem() != nullptr)
        return nullptr;
    // The row goes into a shared pointer only after the checks, so a row refused above stays with
    // the caller.
    sharedPointer<widget> holder(row);
    if (item* parent = sibling->getParentItem()) {
        if (parent->addChild(holder) == nullptr)
            return nullptr;
        if (after)
            parent->moveChildItemAfter(row, sibling);
        else
            parent->moveChildItemBefore(row, sibling);
        return row;
    }
    // addItem appends, then the move puts the row in place: with A B, placing C before B goes from
    // A B C to A C B. The refresh is left to the caller.
    if (addItem(holder, false) < 0)
        return nullptr;
    if (after)
        moveAfter(row, sibling);
    else
        moveBefore(row, sibling);
    return row;
}

item* treeview::attachItemAfter(item* row, item* sibling) { return attachItemBeside(row, sibling, true); }

item* treeview::attachItemBefore(item* row, item* sibling) { return attachItemBeside(row, sibling, false); }

void treeview::setItemSelect(int index)
{
    const std::vector<item*> all = getAllItems();
    if (index >= 0 && static_cast<std::size_t>(index) < all.size())
        setItemSelect(all[static_cast<std::size_t>(index)]);
}

void treeview::setItemDeSelect(int index)
{
    const std::vector<item*> all = getAllItems();
    if (index >= 0 && static_cast<std::size_t>(index) < all.size())
        setItemDeSelect(all[static_cast<std::size_t>(index)]);
}

void treeview::setPopUpMenuMultipleSelection(menu* popUp, bool)
{
    multiMenu_ = popUp;
    multiMenuName_ = popUp != nullptr ? popUp->getName() : wstring();
}

void treeview::setPopUpMenuMultipleSelection(const wstring& menuName, bool doRefresh)
{
    setPopUpMenuMultipleSelection(getGuiController() != nullptr ? getGuiController()->getMenu(menuName) : nullptr,
                                  doRefresh);
    // Assigned last, because the pointer overload fills the name from the menu it gets. This way
    // the requested name is kept even if no such menu was found.
    multiMenuName_ = menuName;
}

void treeview::removePopUpMenuMultipleSelection()
{
    multiMenu_ = nullptr;
    multiMenuName_.clear();
}

void treeview::openAttrib(IO::XML::xmlElement& element)
{
    panel::openAttrib(element);
    if (element.isAttribute(u"multiple"))
        setSelectionMode(element.getAttributeValueW(u"multiple") == u"true" ? SELECTION_MULTIPLE : SELECTION_SINGLE);
    // Column headers of a multi-column list, separated by '|'.
    if (element.isAttribute(u"headers")) {
        std::vector<wstring> headers;
        const wstring all(element.getAttributeValueW(u"headers"));
        std::size_t start = 0;
        while (true) {
            // For "Name|Size" the first bar is at 4, giving "Name"; the search resumes at 5, finds
            // no further bar and takes "Size" to the end. Two adjacent bars keep an empty header
            // between them, so columns do not shift.
            const std::size_t bar = all.find(u'|', start);
            headers.push_back(all.substr(start, bar == wstring::npos ? wstring::npos : bar - start));
            if (bar == wstring::npos)
                break;
            start = bar + 1;
        }
        setColumns(headers);
    }
}

// Lists a row before its children: A with children A1 and A2, followed by B, gives A, A1, A2, B,
// so B has index 3. Folding plays no part. The result holds plain pointers and should not be kept
// across removals.
std::vector<item*> treeview::getAllItems() const
{
    std::vector<item*> out;
    std::function<void(item*)> walk = [&](item* row) {
        out.push_back(row);
        for (const auto& child : row->getChildItems())
            walk(static_cast<item*>(child.get()));
    };
    for (const entry& e : entries_)
        if (auto* row = dynamic_cast<item*>(e.w))
            walk(row);
    return out;
}

bool treeview::owns(const item* row) const
{
    // A row belongs to this tree when its root row is one of the tree's entries.
    if (row == nullptr)
        return false;
    const item* root = row;
    while (root->getParentItem() != nullptr)
        root = root->getParentItem();
    // Both tests are needed: eraseAt itself does not reset the item's back link, so only the
    // lookup shows that a root has left the list. The cast matches the pointer type that addEntry
    // stored.
    return root->getItemOf() == static_cast<const listwidget*>(this) && getWidgetIndex(root) >= 0;
}

// Captions may repeat; the first match in depth-first order is returned.
item* treeview::findItem(const wstring& caption) const
{
    for (item* row : getAllItems())
        if (row->getCaption() == caption)
            return row;
    return nullptr;
}

void treeview::setItemSelect(item* row)
{
    if (!owns(row))
        return;
    // Must come before the flag is set, since deSelectAll clears this row as well.
    if (mode_ == SELECTION_SINGLE)
        deSelectAll();
    row->selected = true;
}

void treeview::setItemDeSelect(item* row)
{
    if (owns(row))
        row->selected = false;
}

void treeview::deSelectAll()
{
    for (item* row : getAllItems())
        row->selected = false;
}

bool treeview::itemIsSelected(const item* row) const { return owns(row) && row->selected.cV(); }

std::vector<item*> treeview::getSelectedItems() const
{
    std::vector<item*> out;
    for (item* row : getAllItems())
        if (row->selected.cV())
            out.push_back(row);
    return out;
}

// The row must not be null; callers check it with owns first. The result is that of the tree's
// event, and what the item's event returned is dropped.
bool treeview::raiseOnItem(item* row, EVENT_TYPE type)
{
    inputEvent onItem;
    onItem.source = reinterpret_cast<std::uintptr_t>(row);
    row->raiseEvent(type, onItem);
    inputEvent onTree;
    onTree.source = reinterpret_cast<std::uintptr_t>(row);
    return raiseEvent(type, onTree);
}

bool treeview::userSelect(item* row, bool additive)
{
    if (!owns(row) || !acceptsInput() || !row->isEnabled())
        return false;
    // additive counts only in multiple mode. Such a pick adds the row and never takes one out of
    // the selection.
    if (!(additive && mode_ == SELECTION_MULTIPLE))
        deSelectAll();
    row->selected = true;
    return raiseOnItem(row, SYSTEM::INPUT::SELECTION_CHANGE);
}

bool treeview::userActivate(item* row)
{
    if (!owns(row) || !acceptsInput() || !row->isEnabled())
        return false;
    return raiseOnItem(row, SYSTEM::INPUT::ITEM_ACTIVATE);
}

bool treeview::beginRename(item* row)
{
    // One rename at a time: a second one is refused until endRename or the removal of the row
    // clears renaming_.
    if (!owns(row) || !acceptsInput() || !row->isEnabled() || renaming_ != nullptr)
        return false;
    renaming_ = row;
    // The caption is saved before the event, so a handler or editor that changes it can still be
    // undone by endRename.
    renameBackup_ = row->getCaption();
    return raiseOnItem(row, SYSTEM::INPUT::ITEM_RENAME_BEGIN);
}

bool treeview::endRename(const wstring& caption, bool accept)
{
    item* row = renaming_;
    if (row == nullptr)
        return false;
    // Cleared before the event, so a handler of ITEM_RENAME_END may start the next rename. The
    // event is raised for a cancelled rename too.
    renaming_ = nullptr;
    // An empty name is refused: the row keeps its caption.
    row->setCaption(accept && !caption.empty() ? caption : renameBackup_, true);
    return raiseOnItem(row, SYSTEM::INPUT::ITEM_RENAME_END);
}

// The removed root has already left the list, so owns fails for a row below it and a rename of
// that row is dropped as well. eraseAt's copy of the entry keeps an owned root alive while owns
// climbs to it. A later endRename then returns false without an event.
void treeview::onRemove(widget* removed, bool)
{
    if (renaming_ != nullptr && (renaming_ == removed || !owns(renaming_)))
        renaming_ = nullptr;
}

} // namespace NUX::GUI
