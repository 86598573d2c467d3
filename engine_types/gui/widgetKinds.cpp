/*
 * Carries user actions and descriptor attributes into widget state and turns them into events. The
 * user* methods test acceptsInput, change the state, then raise the event, so a handler reads the
 * new state; buttons and check boxes hand a redirected click to the base class before that test.
 * Change hooks such as vChange and onCheckedChange keep derived state (cursor, fraction, sibling
 * radio buttons) in step with the fields. Items form a tree in which a parent shares ownership of
 * its children and each child keeps a raw pointer back. The openAttrib and saveAttrib pairs call
 * the base class first, then read or write their own attributes.
 */
#include "engine_types/gui/widgetKinds.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/io/xmlNode.h"
#include "engine_types/scene/ioTexture.h"
#include "engine_types/scene/texture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace NUX::GUI {

using SYSTEM::INPUT::CHECKED;
using SYSTEM::INPUT::MOUSE_LEFT_CLICK;
using SYSTEM::INPUT::UNCHECKED;

void separator::setSize(float width, float height)
{
    // Only the thin side is clamped, to between 1 and 4: a horizontal separator asked for height
    // 10 gets 4, and for height 0 gets 1. The length passes through unchanged.
    if (getOrientation() == ORIENTATION_HORIZONTAL)
        panel::setSize(width, std::max(1.0f, std::min(height, 4.0f)));
    else
        panel::setSize(std::max(1.0f, std::min(width, 4.0f)), height);
}

void canvas::renderOn(float x, float y, float width, float height)
{
    if (hook_)
        hook_(*this, x, y, width, height);
}

bool richtextbox::appendBreakLine(const wstring& text)
{
    lines_.push_back(text);
    // The caption is rebuilt from lines_ on each append, so lines_ is the source and text set on
    // the caption by other means is lost at the next append.
    wstring all;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i != 0)
            all += u'\n';
        all += lines_[i];
    }
    setCaption(all, true);
    return true;
}
bool richtextbox::appendBreakLine(const std::string& text) { return appendBreakLine(widen(text)); }
void richtextbox::clearCaption()
{
    lines_.clear();
    setCaption(wstring(), true);
}

// ---- button

bool button::setIcon(const std::string& icon) { return setIcon(widen(icon)); }
bool button::setIcon(const wstring& icon)
{
    icon_ = icon;
    return true;
}
bool button::setIcon(GUI_ICON icon)
{
    // A built-in icon shares the string field with named icons, encoded by number: ICON_TOOTH
    // becomes "icon:3". getIconKind decodes this form, and saveAttrib writes it out like any other
    // name.
    icon_ = icon == ICON_NONE ? wstring() : widen("icon:" + std::to_string(static_cast<int>(icon)));
    return true;
}
void button::onMouseEnter(const inputEvent*) { highlighted_ = true; }
// Leaving also clears the pressed state, so a button whose release happens elsewhere does not stay
// drawn as down.
void button::onMouseLeave(const inputEvent*) { highlighted_ = down_ = false; }
void button::onMouseLeftButtonDown(const inputEvent*) { down_ = true; }
void button::onMouseLeftButtonUp(const inputEvent*) { down_ = false; }
void button::onMouseLeftButtonClick(const inputEvent*)
{
    if (checkable_)
        checked = !checked.cV();
}
void button::doCheckedChange() {}

bool button::userClick()
{
    // The redirect is checked first, so a redirected button neither toggles itself nor applies its
    // own input test here.
    if (getRedirect() != nullptr)
        return widget::userClick();
    if (!acceptsInput())
        return false;
    inputEvent event;
    event.source = reinterpret_cast<std::uintptr_t>(this);
    // The click hook runs before the event, so a handler of MOUSE_LEFT_CLICK on a checkable button
    // already sees the toggled flag.
    onMouseLeftButtonClick(&event);
    return raiseEvent(MOUSE_LEFT_CLICK, event);
}

// ---- slider

void slider::vChange()
{
    const float lo = valueMin.cV(), hi = valueMax.cV();
    // An empty or reversed range puts the cursor at 0, which also avoids dividing by zero. With a
    // range of 0 to 100, a value of 25 gives 0.25.
    cursor_ = hi > lo ? std::clamp((value.cV() - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
}

bool slider::userSetValue(float v)
{
    if (!acceptsInput())
        return false;
    setValue(v);
    return raiseEvent(SYSTEM::INPUT::VALUE_CHANGE);
}

// ---- check and radio boxes

bool checkbox::userClick()
{
    if (getRedirect() != nullptr)
        return widget::userClick();
    if (!acceptsInput())
        return false;
    // The flag flips before either event is raised, and CHECKED or UNCHECKED is chosen from the
    // new state. The result returned is that of the click event alone.
    checked = !checked.cV();
    raiseEvent(checked.cV() ? CHECKED : UNCHECKED);
    return raiseEvent(MOUSE_LEFT_CLICK);
}

bool radiobutton::userClick()
{
    if (!acceptsInput())
        return false;
    // The old state decides whether CHECKED is raised: clicking a button that is already ticked
    // leaves it ticked and raises only the click.
    const bool was = checked.cV();
    checked = true;
    if (!was)
        raiseEvent(CHECKED);
    return raiseEvent(MOUSE_LEFT_CLICK);
}

void radiobutton::onCheckedChange()
{
    // Unticking does nothing further. This also ends the chain when the loop below unticks a
    // sibling and that sibling's own change hook runs.
    if (!checked.cV())
        return;
    widget* parent = getParent();
    if (parent == nullptr)
        return;
    for (widget* sibling : parent->getChildren())
        if (sibling != this && sibling->getClass() == RADIOBUTTON && sibling->isChecked())
            sibling->setChecked(false);
}

// ---- item

item::item(guiController* owner) : panel(owner, ITEM), captionLabel_(std::make_unique<label>(owner)) {}

item::~item()
{
    // Children are shared, so one may outlive this item through another holder; clearing its raw
    // back pointer keeps it from dangling.
    for (auto& child : children_)
        static_cast<item*>(child.get())->parentItem_ = nullptr;
}

item* item::getChildItemAtIndex(int index) const
{
    if (index < 0 || index >= getItemCount())
        return nullptr;
    // The unchecked cast relies on addChild, which lets only item objects into children_.
    return static_cast<item*>(children_[static_cast<std::size_t>(index)].get());
}

item* item::addChild(const SYSTEM::sharedPointer<widget>& child)
{
    // A null pointer or a widget that is not an item fails the cast and is refused. So is a row
    // that already has a parent: it must be removed there first, which keeps each row under one
    // parent.
    auto* row = dynamic_cast<item*>(child.get());
    if (row == nullptr || row == this || isMyItemChild(row) || row->parentItem_ != nullptr)
        return nullptr;
    // Climbs from this item to the root. If the new row is found on the way, adding it would make
    // it its own descendant, and recursive walks such as sortChildren would not end.
    for (item* up = this; up != nullptr; up = up->parentItem_)
        if (up == row)
            return nullptr; // would make a loop
    children_.push_back(child);
    row->parentItem_ = this;
    // The row takes over this item's list and owner kind, which getItemOf and the isA... queries
    // answer from.
    row->setItemOf(list_, ownerKind_);
    return row;
}

void item::removeAndDeleteAllChilds()
{
    // Back pointers are cleared before the shares are dropped, because a child held elsewhere
    // survives the clear and must be free to be added to another parent.
    for (auto& child : children_)
        static_cast<item*>(child.get())->parentItem_ = nullptr;
    children_.clear();
}

void item::removeAllChilds() { removeAndDeleteAllChilds(); }

bool item::isMyItemChild(const item* child) const
{
    return std::any_of(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
}

namespace {
// Moves child directly before or after sibling, and returns false with the list untouched if
// either is absent or both are the same. In A, B, C, moving A after C first leaves B, C and then
// gives B, C, A.
template <typename V>
bool moveNextTo(V& list, item* child, item* sibling, bool after)
{
    auto find = [&](item* w) {
        return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == w; });
    };
    auto from = find(child);
    if (from == list.end() || find(sibling) == list.end() || child == sibling)
        return false;
    // The copy holds a share of the child, so erasing its entry cannot destroy it.
    auto moved = *from;
    list.erase(from);
    // The sibling is searched for again because erase shifts the elements and invalidates
    // iterators from the erased position on.
    auto to = find(sibling);
    list.insert(after ? to + 1 : to, moved);
    return true;
}
} // namespace

bool item::moveChildItemBefore(item* child, item* sibling) { return moveNextTo(children_, child, sibling, false); }
bool item::moveChildItemAfter(item* child, item* sibling) { return moveNextTo(children_, child, sibling, true); }

void item::sortChildren(bool ascending, bool recursive)
{
    // The stable sort keeps rows with equal captions in their present order. Descending swaps the
    // operands instead of negating the result, since a comparison that returns true for equal
    // captions would break the sort's ordering rule.
    std::stable_sort(children_.begin(), children_.end(), [&](const auto& a, const auto& b) {
        return ascending ? a->getCaption() < b->getCaption() : b->getCaption() < a->getCaption();
    });
    if (recursive)
        for (auto& child : children_)
            static_cast<item*>(child.get())->sortChildren(ascending, true);
}
void item::sortChildsByCaptionAscending(bool recursive) { sortChildren(true, recursive); }
void item::sortChildsByCaptionDescending(bool recursive) { sortChildren(false, recursive); }

void item::onCaptionChange() { captionLabel_->setCaption(getCaption(), false); }

// ---- progress bar

void progressbar::startLoopValue(ulong32 periodMs)
{
    looping_ = true;
    period_ = periodMs;
}

void progressbar::stopLoopValue(float v)
{
    looping_ = false;
    setValue(v);
    // Called directly so that the fraction matches the final value without depending on setValue
    // to send a notification.
    vChange();
}

void progressbar::vChange()
{
    // Copies taken under the fields' locks: a worker may set the value while
    // the GUI thread runs this notification.
    const float lo = float(valueMin), hi = float(valueMax);
    fraction_ = hi > lo ? std::clamp((float(value) - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
}

// ---- text edit

bool textedit::userType(const wstring& text)
{
    if (!acceptsInput() || readOnly.cV())
        return false;
    wstring accepted = text;
    // A limit of 0 means no limit. With a limit of 4, "abcdef" is cut to "abcd".
    if (maxLength.cV() != 0 && accepted.size() > maxLength.cV())
        accepted.resize(maxLength.cV());
    // Unchanged text counts as success but raises no event. The comparison comes after the cut, so
    // typing past a full limit also ends here.
    if (accepted == getCaption())
        return true;
    setCaption(accepted, false);
    const bool raised = raiseEvent(SYSTEM::INPUT::TEXT_CHANGE);
    if (numeric.cV()) {
        // A number typed into a numeric edit becomes its value (clamped).
        wstring digits = accepted;
        // The unit is stripped only from the end, and only when something precedes it: with the
        // unit "mm", "12mm" becomes "12".
        if (!unit.empty() && digits.size() > unit.size() && digits.compare(digits.size() - unit.size(), unit.size(), unit) == 0)
            digits.resize(digits.size() - unit.size());
        char* end = nullptr;
        const std::string text = narrow(digits);
        const float v = std::strtof(text.c_str(), &end);
        // strtof moves end only if it read a number, so "abc" leaves the value alone while "12x"
        // sets 12. showValue is not called here, so the caption is not reformatted while the user
        // types.
        if (end != text.c_str()) {
            setValue(v);
            raiseEvent(SYSTEM::INPUT::VALUE_CHANGE);
        }
    }
    return raised;
}

bool textedit::userEnter()
{
    if (!acceptsInput())
        return false;
    // Enter makes the current caption the new backup, so a later restore returns to this text and
    // not to the one from when the edit gained focus.
    backupCaption_ = getCaption();
    return raiseEvent(SYSTEM::INPUT::TEXT_ENTER);
}

void textedit::onFocusOnClickEnter(const inputEvent*)
{
    backupCaption_ = getCaption();
    focused = true;
}

void textedit::onFocusOnClickLeave(const inputEvent*) { focused = false; }

// ---- tab

bool tab::addTab(const wstring& caption, const wstring& page, const wstring& icon, int index)
{
    // A negative index, or one past the end, appends the tab.
    const std::size_t at = index < 0 || static_cast<std::size_t>(index) > captions_.size()
                               ? captions_.size()
                               : static_cast<std::size_t>(index);
    // captions_, pages_ and icons_ are parallel: entry i of each describes tab i, so insertions
    // must be made in all three at the same position.
    captions_.insert(captions_.begin() + static_cast<long>(at), caption);
    pages_.insert(pages_.begin() + static_cast<long>(at), page);
    icons_.insert(icons_.begin() + static_cast<long>(at), icon);
    if (selectedTab.cV() < 0)
        select(0);
    else
        select(selectedTab.cV() >= static_cast<int>(at) ? selectedTab.cV() + 1 : selectedTab.cV());
    return true;
}

bool tab::addTab(const wstring& caption, const std::string& page, const wstring& icon, int index)
{
    return addTab(caption, widen(page), icon, index);
}

bool tab::select(int index)
{
    if (index < 0 || index >= getTabCount())
        return false;
    // The selection is stored even without a controller; page visibility is then left alone. Page
    // names the controller does not find are skipped.
    selectedTab = index;
    if (getGuiController() != nullptr)
        for (int i = 0; i < getTabCount(); ++i)
            if (widget* page = getGuiController()->getWidget(pages_[static_cast<std::size_t>(i)]))
                page->setVisible(i == index);
    return true;
}

bool tab::userSelect(int index)
{
    // Input is tested first, so a tab widget that refuses input does not switch pages.
    if (!acceptsInput() || !select(index))
        return false;
    return raiseEvent(SYSTEM::INPUT::TAB_CHANGE);
}

void tab::followPageCaptions()
{
    if (getGuiController() == nullptr)
        return;
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (const widget* page = getGuiController()->getWidget(pages_[i]);
            page != nullptr && page->getCaptionTextNumber() >= 0)
            captions_[i] = page->getCaption();
}

const wstring& tab::getTabCaption(int index) const
{
    // The result is a reference, so an index out of range needs an empty string that outlives the
    // call.
    static const wstring none;
    return index >= 0 && index < getTabCount() ? captions_[static_cast<std::size_t>(index)] : none;
}

} // namespace NUX::GUI

// ---- descriptor attributes, pictures, colour buttons, numeric edits, cells

namespace NUX::GUI {

namespace {
bool flagOf(IO::XML::xmlElement& element, const char16_t* name, bool fallback)
{
    // A missing attribute keeps the fallback, and callers pass the current setting. A present one
    // is true only for the exact texts "true", "1" and "yes", so "TRUE" reads as false.
    if (!element.isAttribute(name))
        return fallback;
    const wstring v(element.getAttributeValueW(name));
    return v == u"true" || v == u"1" || v == u"yes";
}

// "#rrggbb" or "#rrggbbaa"; false when it is neither.
bool parseColor(const wstring& text, color& out)
{
    const std::string t = narrow(text);
    if (t.size() != 7 && t.size() != 9)
        return false;
    if (t[0] != '#')
        return false;
    // Alpha starts at 255, so the short form is opaque: "#ff8000" gives 255, 128, 0, 255.
    unsigned v[4] = {0, 0, 0, 255};
    const std::size_t count = (t.size() - 1) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string pair = t.substr(1 + 2 * i, 2);
        char* end = nullptr;
        v[i] = static_cast<unsigned>(std::strtoul(pair.c_str(), &end, 16));
        // Both characters must have been consumed: "1g" stops after one digit and is rejected. out
        // is assigned only after the loop, so a failed parse leaves the caller's colour as it was.
        if (end != pair.c_str() + 2)
            return false;
    }
    out = color(static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]),
                static_cast<std::uint8_t>(v[3]));
    return true;
}

std::string colorText(const color& c)
{
    // The text takes nine characters and a terminator. Alpha is written every time, and parseColor
    // reads this long form back.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return buffer;
}
} // namespace

GUI_ICON button::getIconKind() const
{
    const std::string text = narrow(icon_);
    // rfind from position 0 is a prefix test. "icon:3" yields 3 from the digits after the
    // five-character prefix, and any other name yields ICON_NONE.
    if (text.rfind("icon:", 0) != 0)
        return ICON_NONE;
    return static_cast<GUI_ICON>(std::atoi(text.c_str() + 5));
}

bool button::userPickColor(const color& c)
{
    if (!acceptsInput())
        return false;
    picked_ = c;
    return raiseEvent(SYSTEM::INPUT::VALUE_CHANGE);
}

void button::openAttrib(IO::XML::xmlElement& element)
{
    panel::openAttrib(element);
    setCheckable(flagOf(element, u"checkable", getCheckable()));
    if (element.isAttribute(u"icon"))
        setIcon(wstring(element.getAttributeValueW(u"icon")));
    int size = 0;
    if (element.queryIntValue(u"iconsize", size) && size > 0)
        setSizeIcon(size);
    // The mere presence of the attribute makes this a colour button. Text that does not parse
    // leaves the picked colour unchanged.
    if (element.isAttribute(u"color")) {
        colorPicker_ = true;
        parseColor(wstring(element.getAttributeValueW(u"color")), picked_);
    }
}

void button::saveAttrib(IO::XML::xmlElement& element) const
{
    panel::saveAttrib(element);
    if (getCheckable())
        element.setAttribute("checkable", "true");
    if (!icon_.empty())
        element.setAttribute("icon", icon_);
    if (colorPicker_)
        element.setAttribute("color", colorText(picked_));
}

bool picturebox::setImage(const wstring& source)
{
    // An empty source removes the image and counts as success. The version still rises, so a back
    // end notices that the pixels are gone.
    if (source.empty()) {
        image_.clear();
        pixels_.reset();
        ++version_;
        return true;
    }
    wstring path = source;
    if (!SYSTEM::winBase::fileExists(path)) {
        wstring folder;
        SYSTEM::winBase::getApplicationPath(folder);
        path = folder + source;
    }
    TEXTURE::texture picture;
    // Failure returns before any member is changed, so the previous image, its pixels and its
    // version stay together.
    if (!IO::ioTexture::loadTextureFromFile(path, picture, false) || picture.currentLayer() == nullptr) {
        std::printf("picturebox::setImage cannot read %s\n", narrow(source).c_str());
        return false;
    }
    // Keeps the source as the caller gave it, not the resolved path, so saveAttrib does not write
    // the executable's folder into the descriptor.
    image_ = source;
    // The layer is copied because picture is local and ends with this call.
    pixels_ = std::make_shared<TEXTURE::imageLayer>(*picture.currentLayer());
    ++version_;
    refresh();
    return true;
}

int picturebox::getImageWidth() const { return pixels_ ? pixels_->width : 0; }
int picturebox::getImageHeight() const { return pixels_ ? pixels_->height : 0; }

void picturebox::openAttrib(IO::XML::xmlElement& element)
{
    widget::openAttrib(element);
    if (element.isAttribute(u"image"))
        setImage(wstring(element.getAttributeValueW(u"image")));
}

void picturebox::saveAttrib(IO::XML::xmlElement& element) const
{
    widget::saveAttrib(element);
    if (!image_.empty())
        element.setAttribute("image", image_);
}

void textedit::showValue()
{
    wstring text = SYSTEM::winBase::floatToWstring(getValue(), static_cast<int>(decimals));
    setCaption(text, false);
}

bool textedit::userStep(int direction)
{
    if (!acceptsInput() || readOnly.cV() || !numeric.cV() || direction == 0)
        return false;
    // Only the sign of direction counts: with a step of 0.5, a direction of 3 still adds 0.5.
    setValue(getValue() + (direction > 0 ? step : -step));
    // Must follow setValue, so that the caption is made from the value actually stored.
    showValue();
    return raiseEvent(SYSTEM::INPUT::VALUE_CHANGE);
}

void textedit::openAttrib(IO::XML::xmlElement& element)
{
    panel::openAttrib(element);
    readOnly = flagOf(element, u"readonly", readOnly.cV());
    password = flagOf(element, u"password", password.cV());
    unsigned length = 0;
    if (element.queryUnsignedIntValue(u"maxlength", length))
        maxLength = length;
    numeric = flagOf(element, u"numeric", numeric.cV());
    float f = 0;
    // Zero and negative steps are ignored, since they would stall userStep or reverse its
    // direction.
    if (element.queryFloatValue(u"step", f) && f > 0)
        step = f;
    if (element.queryUnsignedIntValue(u"decimals", length))
        decimals = std::min(length, 9u);
    if (element.isAttribute(u"unit"))
        unit = element.getAttributeValueW(u"unit");
    // Runs last because it needs the numeric flag and the decimals read above. A caption or text
    // given in the descriptor takes precedence over the formatted value.
    if (numeric.cV() && !element.isAttribute(u"caption") && !element.isAttribute(u"text"))
        showValue();
}

void textedit::saveAttrib(IO::XML::xmlElement& element) const
{
    panel::saveAttrib(element);
    if (readOnly.cV())
        element.setAttribute("readonly", "true");
    if (password.cV())
        element.setAttribute("password", "true");
    if (maxLength.cV() != 0)
        element.setAttribute("maxlength", maxLength.cV());
    // The step, decimals and unit are written only for numeric edits, so a plain edit drops them
    // on saving.
    if (numeric.cV()) {
        element.setAttribute("numeric", "true");
        element.setAttribute("step", step);
        element.setAttribute("decimals", decimals);
        if (!unit.empty())
            element.setAttribute("unit", unit);
    }
}

void item::setCellText(int column, const wstring& text)
{
    // Column 0 or below is the caption, so cells_ starts at column 1. Setting column 3 on an item
    // without cells creates three entries, with columns 1 and 2 empty.
    if (column <= 0) {
        setCaption(text, true);
        return;
    }
    if (cells_.size() < static_cast<std::size_t>(column))
        cells_.resize(static_cast<std::size_t>(column));
    cells_[static_cast<std::size_t>(column - 1)] = text;
}

wstring item::getCellText(int column) const
{
    if (column <= 0)
        return getCaption();
    // Columns that were never set read as empty text, without growing cells_.
    return static_cast<std::size_t>(column) <= cells_.size() ? cells_[static_cast<std::size_t>(column - 1)] : wstring();
}

void item::saveAttrib(IO::XML::xmlElement& element) const
{
    panel::saveAttrib(element);
    // A named icon wins over a built-in one, as both share the same attribute.
    if (!iconName_.empty())
        element.setAttribute("icon", iconName_);
    else if (icon_ != ICON_NONE)
        element.setAttribute("icon", "icon:" + std::to_string(static_cast<int>(icon_)));
    // 16 is the member's initial size, so the attribute is written only when the size differs from
    // it.
    if (sizeIcon_ != 16)
        element.setAttribute("iconsize", sizeIcon_);
    if (checkable_)
        element.setAttribute("checkable", "true");
    if (expanded.cV())
        element.setAttribute("expanded", "true");
    if (!cells_.empty()) {
        wstring all;
        // Empty cells keep their separators, so positions survive a reload: "a", empty and "b"
        // become "a||b".
        for (std::size_t i = 0; i < cells_.size(); ++i)
            all += (i == 0 ? wstring() : wstring(u"|")) + cells_[i];
        element.setAttribute(u"cells", all);
    }
}

void item::openAttrib(IO::XML::xmlElement& element)
{
    panel::openAttrib(element);
    if (element.isAttribute(u"icon"))
        setItemIcon(wstring(element.getAttributeValueW(u"icon")));
    int size = 0;
    if (element.queryIntValue(u"iconsize", size) && size > 0)
        setItemSizeIcon(size);
    expanded = flagOf(element, u"expanded", expanded.cV());
    setCheckable(flagOf(element, u"checkable", getCheckable()));
    // Further columns: "cells" holds their texts separated by '|'.
    if (element.isAttribute(u"cells")) {
        const wstring all(element.getAttributeValueW(u"cells"));
        int column = 1;
        std::size_t start = 0;
        // The test is <= so that a trailing separator still yields a cell: for "a|", start reaches
        // 2, the length of the text, and column 2 is set to empty.
        while (start <= all.size()) {
            const std::size_t bar = all.find(u'|', start);
            setCellText(column++, all.substr(start, bar == wstring::npos ? wstring::npos : bar - start));
            if (bar == wstring::npos)
                break;
            start = bar + 1;
        }
    }
}

} // namespace NUX::GUI
