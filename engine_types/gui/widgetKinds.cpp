#include "engine_types/gui/widgetKinds.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"

#include <algorithm>

namespace NUX::GUI {

using SYSTEM::INPUT::CHECKED;
using SYSTEM::INPUT::MOUSE_LEFT_CLICK;
using SYSTEM::INPUT::UNCHECKED;

void separator::setSize(float width, float height)
{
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
    icon_ = icon == ICON_NONE ? wstring() : widen("icon:" + std::to_string(static_cast<int>(icon)));
    return true;
}
void button::onMouseEnter(const inputEvent*) { highlighted_ = true; }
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
    if (getRedirect() != nullptr)
        return widget::userClick();
    if (!acceptsInput())
        return false;
    inputEvent event;
    event.source = reinterpret_cast<std::uintptr_t>(this);
    onMouseLeftButtonClick(&event);
    return raiseEvent(MOUSE_LEFT_CLICK, event);
}

// ---- slider

void slider::vChange()
{
    const float lo = valueMin.cV(), hi = valueMax.cV();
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
    checked = !checked.cV();
    raiseEvent(checked.cV() ? CHECKED : UNCHECKED);
    return raiseEvent(MOUSE_LEFT_CLICK);
}

bool radiobutton::userClick()
{
    if (!acceptsInput())
        return false;
    const bool was = checked.cV();
    checked = true;
    if (!was)
        raiseEvent(CHECKED);
    return raiseEvent(MOUSE_LEFT_CLICK);
}

void radiobutton::onCheckedChange()
{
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
    for (auto& child : children_)
        static_cast<item*>(child.get())->parentItem_ = nullptr;
}

item* item::addChild(const SYSTEM::sharedPointer<widget>& child)
{
    auto* row = dynamic_cast<item*>(child.get());
    if (row == nullptr || row == this || isMyItemChild(row) || row->parentItem_ != nullptr)
        return nullptr;
    for (item* up = this; up != nullptr; up = up->parentItem_)
        if (up == row)
            return nullptr; // would make a loop
    children_.push_back(child);
    row->parentItem_ = this;
    row->setItemOf(list_, ownerKind_);
    return row;
}

void item::removeAndDeleteAllChilds()
{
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
template <typename V>
bool moveNextTo(V& list, item* child, item* sibling, bool after)
{
    auto find = [&](item* w) {
        return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == w; });
    };
    auto from = find(child);
    if (from == list.end() || find(sibling) == list.end() || child == sibling)
        return false;
    auto moved = *from;
    list.erase(from);
    auto to = find(sibling);
    list.insert(after ? to + 1 : to, moved);
    return true;
}
} // namespace

bool item::moveChildItemBefore(item* child, item* sibling) { return moveNextTo(children_, child, sibling, false); }
bool item::moveChildItemAfter(item* child, item* sibling) { return moveNextTo(children_, child, sibling, true); }

void item::sortChildren(bool ascending, bool recursive)
{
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
    if (maxLength.cV() != 0 && accepted.size() > maxLength.cV())
        accepted.resize(maxLength.cV());
    if (accepted == getCaption())
        return true;
    setCaption(accepted, false);
    return raiseEvent(SYSTEM::INPUT::TEXT_CHANGE);
}

bool textedit::userEnter()
{
    if (!acceptsInput())
        return false;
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
    const std::size_t at = index < 0 || static_cast<std::size_t>(index) > captions_.size()
                               ? captions_.size()
                               : static_cast<std::size_t>(index);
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
    selectedTab = index;
    if (getGuiController() != nullptr)
        for (int i = 0; i < getTabCount(); ++i)
            if (widget* page = getGuiController()->getWidget(pages_[static_cast<std::size_t>(i)]))
                page->setVisible(i == index);
    return true;
}

bool tab::userSelect(int index)
{
    if (!acceptsInput() || !select(index))
        return false;
    return raiseEvent(SYSTEM::INPUT::TAB_CHANGE);
}

const wstring& tab::getTabCaption(int index) const
{
    static const wstring none;
    return index >= 0 && index < getTabCount() ? captions_[static_cast<std::size_t>(index)] : none;
}

} // namespace NUX::GUI
