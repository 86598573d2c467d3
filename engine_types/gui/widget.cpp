/*
 * Implements the tree of GUI elements: widgets hang under one another through link, and windows
 * add a caption bar, dragging and resizing. Setters that affect size or place end in refresh,
 * which updates the layout records from the widget up to the root. Input goes through raiseEvent,
 * which asks acceptsInput about the ancestors and the modal window before the registered delegates
 * run. Captions and tooltips are either literal text or numbers that applyLanguage looks up
 * through the controller. The saveChilds, saveAttrib and openAttrib methods carry state to and
 * from XML elements.
 */
#include "engine_types/gui/widget.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/io/xmlNode.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace NUX::GUI {

using SYSTEM::delegate;
using SYSTEM::sharedPointer;
using SYSTEM::stubOf;

namespace {

bool sameEvent(const SYSTEM::INPUT::eventDelegateBase& a, const SYSTEM::INPUT::eventDelegateBase& b)
{
    return a.isEqualEvent(b);
}

// Keeps a list free of duplicates: registering an equal delegate again changes nothing, so a
// handler runs once per event. Equality is decided by isEqualEvent, so the caller need not hold on
// to the very object it registered.
template <typename List, typename D>
void addOnce(List& list, const D& callback)
{
    for (const auto& existing : list)
        if (sameEvent(existing, callback))
            return;
    list.push_back(callback);
}

template <typename List, typename D>
void removeAll(List& list, const D& callback)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return sameEvent(e, callback); }),
               list.end());
}

// Reads the number at the start of the text and ignores what follows, so "12 mm" gives 12.
// from_chars takes no leading blanks, hence the skip, and expects a point as decimal sign in any
// locale. It also reads "inf" and "nan", which the callers turn away with isfinite.
bool parseNumber(const wstring& text, double& out)
{
    const std::string s = narrow(text);
    const char* first = s.c_str();
    while (*first == ' ')
        ++first;
    const char* last = s.c_str() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr != first;
}

} // namespace

widget::widget(guiController* owner, WIDGET_CLASS kind) : owner_(owner), kind_(kind) { hookFields(); }

// The hooks are not taken from `other`, because a delegate holds the address of the widget it
// calls; hookFields makes new ones.
widget::widget(const widget& other)
    : link(other), userPointer(other.userPointer), userFlags(other.userFlags), userString(other.userString),
      widgetLayout(other.widgetLayout), enabled(other.enabled), visible(other.visible), checked(other.checked),
      valueType(other.valueType), value(other.value), valueMin(other.valueMin), valueMax(other.valueMax),
      gradient(other.gradient), userDelegate(other.userDelegate)
{
    copyState(other);
    callbacks_ = other.callbacks_;
    dropCallbacks_ = other.dropCallbacks_;
    hookFields();
}

widget& widget::operator=(const widget& other)
{
    link::operator=(other);
    widgetLayout = other.widgetLayout;
    enabled = other.enabled;
    visible = other.visible;
    checked = other.checked;
    valueType = other.valueType;
    value = other.value;
    valueMin = other.valueMin;
    valueMax = other.valueMax;
    gradient = other.gradient;
    userPointer = other.userPointer;
    userFlags = other.userFlags;
    if (this != &other) {
        userString = other.userString;
        userDelegate = other.userDelegate; // releases, then shares
        copyState(other);
        for (std::size_t i = 0; i < callbacks_.size(); ++i)
            callbacks_[i] = other.callbacks_[i];
        dropCallbacks_ = other.dropCallbacks_;
    }
    return *this;
}

// The plain members shared by the copy constructor and operator=; a new member of this kind has to
// be added here or copies lose it. The menu, redirect and controller pointers are copied as
// pointers, so both widgets refer to the same objects.
void widget::copyState(const widget& other)
{
    owner_ = other.owner_;
    kind_ = other.kind_;
    name_ = other.name_;
    orientation_ = other.orientation_;
    shadow_ = other.shadow_;
    alignH_ = other.alignH_;
    alignV_ = other.alignV_;
    x_ = other.x_, y_ = other.y_, width_ = other.width_, height_ = other.height_;
    hasPosition_ = other.hasPosition_, hasWidth_ = other.hasWidth_, hasHeight_ = other.hasHeight_;
    captionNumber_ = other.captionNumber_, toolTipNumber_ = other.toolTipNumber_;
    caption_ = other.caption_, toolTip_ = other.toolTip_, idFont_ = other.idFont_;
    popUpMenuName_ = other.popUpMenuName_;
    popUpMenu_ = other.popUpMenu_;
    redirect_ = other.redirect_;
    useSchemaColor_ = other.useSchemaColor_;
    colorClass_ = other.colorClass_;
    colors_ = other.colors_;
}

// The slot numbers must match those in the destructor, which removes each hook from the field it
// was registered on. fieldHooks_ keeps the delegates so that the same ones can be handed back.
void widget::hookFields()
{
    fieldHooks_[0] = sharedPointer<delegate>(new delegate(this, stubOf<&widget::onEnabledChange>));
    fieldHooks_[1] = sharedPointer<delegate>(new delegate(this, stubOf<&widget::onCheckedChange>));
    fieldHooks_[2] = sharedPointer<delegate>(new delegate(this, stubOf<&widget::onValueChange>));
    fieldHooks_[3] = sharedPointer<delegate>(new delegate(this, stubOf<&widget::onValueMinChange>));
    fieldHooks_[4] = sharedPointer<delegate>(new delegate(this, stubOf<&widget::onValueMaxChange>));
    enabled.registerEventOnChangeValue(fieldHooks_[0]);
    checked.registerEventOnChangeValue(fieldHooks_[1]);
    value.registerEventOnChangeValue(fieldHooks_[2]);
    valueMin.registerEventOnChangeValue(fieldHooks_[3]);
    valueMax.registerEventOnChangeValue(fieldHooks_[4]);
}

widget::~widget()
{
    // The hooks point at this object: let them go before the fields notify.
    enabled.removeEventOnChangeValue(fieldHooks_[0]);
    checked.removeEventOnChangeValue(fieldHooks_[1]);
    value.removeEventOnChangeValue(fieldHooks_[2]);
    valueMin.removeEventOnChangeValue(fieldHooks_[3]);
    valueMax.removeEventOnChangeValue(fieldHooks_[4]);
    if (owner_ != nullptr)
        owner_->forgetWidget(this);
    detachAll();
}

void widget::disconnect() { link::disconnect(); }
void widget::disconnectFromAllMaster() { link::disconnectFromAllMaster(); }

void widget::registerInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback)
{
    // The type indexes callbacks_, so a value outside the range is silently ignored, here and in
    // the other methods that register or unregister by type.
    if (type < 0 || type >= SYSTEM::INPUT::EVENT_TYPE_COUNT)
        return;
    addOnce(callbacks_[type], callback);
}

void widget::unRegisterInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback)
{
    if (type < 0 || type >= SYSTEM::INPUT::EVENT_TYPE_COUNT)
        return;
    removeAll(callbacks_[type], callback);
}

void widget::unRegisterAllInputEventCallBack()
{
    for (auto& list : callbacks_)
        list.clear();
}

void widget::unRegisterAllInputEventCallBack(EVENT_TYPE type)
{
    if (type >= 0 && type < SYSTEM::INPUT::EVENT_TYPE_COUNT)
        callbacks_[type].clear();
}

void widget::registerDropFileEventCallBack(dropFileEventDelegate& callback) { addOnce(dropCallbacks_, callback); }
void widget::unRegisterDropFileEventCallBack(dropFileEventDelegate& callback) { removeAll(dropCallbacks_, callback); }
void widget::unRegisterAllDropFileEventCallBack() { dropCallbacks_.clear(); }

void widget::refresh()
{
    // A change here can alter the size of the containers above, so the layout records are updated
    // all the way to the root and not just on this widget.
    for (widget* w = this; w != nullptr; w = w->getParent())
        w->widgetLayout.update();
}

void widget::setOrientation(WIDGET_ORIENTATION orientation)
{
    orientation_ = orientation;
    refresh();
}
WIDGET_ORIENTATION widget::getOrientation() const { return orientation_; }

void widget::setRect2D(float x, float y, float width, float height)
{
    setPosition(x, y);
    setSize(width, height);
}
void widget::setPosition(float x, float y)
{
    // Placed again where it is: nothing to lay out anew (a page that places
    // its panels on every pass must not keep the GUI busy).
    if (hasPosition_ && x_ == x && y_ == y)
        return;
    x_ = x, y_ = y;
    // Kept apart from the coordinates, since (0, 0) is a valid place. Windows use it to tell a
    // free window from one the layout places, and saveAttrib writes x and y only when it is set.
    hasPosition_ = true;
    sizePositionChanged();
}
void widget::setPositionX(float x) { setPosition(x, y_); }
float widget::getPositionX() const { return x_; }
void widget::setPositionY(float y) { setPosition(x_, y); }
float widget::getPositionY() const { return y_; }
void widget::setSize(float width, float height)
{
    // Compared after clamping, so that a repeated negative size, stored as 0, counts as unchanged.
    // The flags are tested too, because a size that merely equals the stored one but was not yet
    // given must still set them.
    if (hasWidth_ && hasHeight_ && width_ == std::max(0.0f, width) && height_ == std::max(0.0f, height))
        return;
    width_ = std::max(0.0f, width), height_ = std::max(0.0f, height);
    hasWidth_ = hasHeight_ = true;
    sizePositionChanged();
}
void widget::setWidth(float width)
{
    width_ = std::max(0.0f, width);
    hasWidth_ = true;
    sizePositionChanged();
}
float widget::getWidth() const { return width_; }
void widget::setHeight(float height)
{
    height_ = std::max(0.0f, height);
    hasHeight_ = true;
    sizePositionChanged();
}
float widget::getHeight() const { return height_; }
void widget::setShadow(WIDGET_SHADOW shadow) { shadow_ = shadow; }
WIDGET_SHADOW widget::getShadow() const { return shadow_; }
void widget::setTextHorizontalAlign(TEXT_ALIGNMENT_HORIZONTAL align) { alignH_ = align; }
TEXT_ALIGNMENT_HORIZONTAL widget::getTextHorizontalAlign() const { return alignH_; }
void widget::setTextVerticalAlign(TEXT_ALIGNMENT_VERTICAL align) { alignV_ = align; }
TEXT_ALIGNMENT_VERTICAL widget::getTextVerticalAlign() const { return alignV_; }

void widget::setIdFont(const std::string& idFont, bool refresh) { setIdFont(widen(idFont), refresh); }
void widget::setIdFont(const wstring& idFont, bool doRefreshNow)
{
    idFont_ = idFont;
    onIdFontChange();
    if (doRefreshNow)
        refresh();
}
const wstring& widget::getIdFont() const { return idFont_; }

void widget::setCaption(int v, unsigned short digits, bool doRefreshNow)
{
    // Negated as long long, because the smallest int has no positive int counterpart. The padding
    // goes in before the sign, so -7 with 3 digits becomes "7", "007" and then "-007".
    std::string text = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
    if (text.size() < digits)
        text.insert(0, digits - text.size(), '0');
    if (v < 0)
        text.insert(0, 1, '-');
    setCaption(widen(text), doRefreshNow);
}
void widget::setCaption(int v, bool doRefreshNow) { setCaption(widen(std::to_string(v)), doRefreshNow); }
void widget::setCaption(float v, bool doRefreshNow) { setCaption(SYSTEM::winBase::floatToWstring(v, 2), doRefreshNow); }
void widget::setCaption(const wstring& caption, bool doRefreshNow)
{
    // A literal text unties the caption from its language number, even if the text is the same as
    // before. applyLanguage has to put the number back for this reason.
    captionNumber_ = -1;
    if (caption_ == caption)
        return;
    caption_ = caption;
    onCaptionChange();
    if (doRefreshNow)
        refresh();
}
void widget::setCaptionAutosize(const wstring& caption, bool doRefreshNow)
{
    // Set without a refresh, because the width may still change in onCaptionAutosize; the layout
    // is then refreshed once at most.
    setCaption(caption, false);
    onCaptionAutosize(doRefreshNow);
}
void widget::setCaptionAutosize(int v, unsigned short digits, bool doRefreshNow)
{
    setCaption(v, digits, false);
    onCaptionAutosize(doRefreshNow);
}
void widget::setCaptionAutosize(int v, bool doRefreshNow)
{
    setCaption(v, false);
    onCaptionAutosize(doRefreshNow);
}
void widget::setCaptionAutosize(float v, bool doRefreshNow)
{
    setCaption(v, false);
    onCaptionAutosize(doRefreshNow);
}
const wstring& widget::getCaption() const { return caption_; }

int widget::getCaption2Int(int fallback) const
{
    double v = 0;
    // The range is tested before the cast, since casting an out-of-range double to int is
    // undefined. The cast cuts towards zero: "3.9" gives 3 and "-3.9" gives -3.
    if (!parseNumber(getCaption(), v) || !std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0)
        return fallback;
    return static_cast<int>(v);
}
float widget::getCaption2Float(float fallback, unsigned int decimals) const
{
    return static_cast<float>(getCaption2Double(fallback, decimals));
}
double widget::getCaption2Double(double fallback, unsigned int decimals) const
{
    double v = 0;
    if (!parseNumber(getCaption(), v) || !std::isfinite(v))
        return fallback;
    // Rounds to `decimals` places: 1.2367 with 2 becomes 123.67, then 124, then 1.24. The cap of
    // 15 stays within the digits a double can hold. The fallback above is returned unrounded.
    const double scale = std::pow(10.0, std::min(decimals, 15u));
    return std::round(v * scale) / scale;
}
void widget::setToolTip(const wstring& toolTip)
{
    toolTip_ = toolTip;
    toolTipNumber_ = -1;
}
const wstring& widget::getToolTip() const { return toolTip_; }

void widget::setUseSchemaColor(bool use) { useSchemaColor_ = use; }
bool widget::getUseSchemaColor() const { return useSchemaColor_; }
// colors_ holds four background shades (0 to 3) and then four text shades (4 to 7), in the order
// normal, highlighted, disabled, down. Setting one of them turns the schema off for all eight, so
// the other seven then show what colors_ holds for them.
void widget::setColorNormal(const color& c) { colors_[0] = c, useSchemaColor_ = false; }
void widget::setColorHighlighted(const color& c) { colors_[1] = c, useSchemaColor_ = false; }
void widget::setColorDisabled(const color& c) { colors_[2] = c, useSchemaColor_ = false; }
void widget::setColorDown(const color& c) { colors_[3] = c, useSchemaColor_ = false; }
void widget::setTextColorNormal(const color& c) { colors_[4] = c, useSchemaColor_ = false; }
void widget::setTextColorHighlighted(const color& c) { colors_[5] = c, useSchemaColor_ = false; }
void widget::setTextColorDisabled(const color& c) { colors_[6] = c, useSchemaColor_ = false; }
void widget::setTextColorDown(const color& c) { colors_[7] = c, useSchemaColor_ = false; }

namespace {
// `shade` is cast straight to COLOR_SHADE, so the 0 to 3 used below must match that enum. Without
// a controller there is no schema to ask, and a default-built colour is returned.
color schemaColor(const guiController* owner, WIDGET_CLASS_COLOR cls, int shade)
{
    return owner != nullptr ? owner->getColor(cls, static_cast<COLOR_SHADE>(shade)) : color{};
}
} // namespace

color widget::getColorNormal() const { return useSchemaColor_ ? schemaColor(owner_, colorClass_, 0) : colors_[0]; }
color widget::getColorHighlighted() const { return useSchemaColor_ ? schemaColor(owner_, colorClass_, 1) : colors_[1]; }
color widget::getColorDisabled() const { return useSchemaColor_ ? schemaColor(owner_, colorClass_, 2) : colors_[2]; }
color widget::getColorDown() const { return useSchemaColor_ ? schemaColor(owner_, colorClass_, 3) : colors_[3]; }
// Text takes its shade from COLOR_TEXT whatever colour class the widget has, so setjustColor does
// not touch it.
color widget::getTextColorNormal() const { return useSchemaColor_ ? schemaColor(owner_, COLOR_TEXT, 0) : colors_[4]; }
color widget::getTextColorHighlighted() const { return useSchemaColor_ ? schemaColor(owner_, COLOR_TEXT, 1) : colors_[5]; }
color widget::getTextColorDisabled() const { return useSchemaColor_ ? schemaColor(owner_, COLOR_TEXT, 2) : colors_[6]; }
color widget::getTextColorDown() const { return useSchemaColor_ ? schemaColor(owner_, COLOR_TEXT, 3) : colors_[7]; }

bool widget::connect(const wstring& parentName, bool doRefreshNow)
{
    widget* parent = owner_ != nullptr ? owner_->getWidget(parentName) : nullptr;
    return connect(parent, doRefreshNow);
}
bool widget::connect(widget* parent, bool doRefreshNow)
{
    if (parent == nullptr || parent == this)
        return false;
    // Old parents are let go before the new link is made, so the widget has one parent at a time;
    // if the link is then refused, it is left with none. gotoInFirstPlane relies on a newly
    // connected widget coming last among its siblings.
    link::disconnectFromAllMaster();
    if (link::connect(static_cast<link*>(parent), false) == nullptr)
        return false;
    if (doRefreshNow)
        refresh();
    return true;
}
bool widget::gotoInFirstPlane()
{
    widget* parent = getParent();
    if (parent == nullptr)
        return false;
    // The last child is the front one. back() is valid here, because this widget is itself among
    // the parent's children. A widget already in front is not relinked, which spares a refresh.
    if (parent->getChildren().back() != this) {
        link::disconnectFromAllMaster();
        widget::connect(parent, true);
    }
    return true;
}
bool widget::connectBefore(const wstring& parentName, const wstring& siblingName, bool doRefreshNow)
{
    if (owner_ == nullptr)
        return false;
    return connectBefore(owner_->getWidget(parentName), owner_->getWidget(siblingName), doRefreshNow);
}
bool widget::connectBefore(widget* parent, widget* sibling, bool doRefreshNow)
{
    if (parent == nullptr || parent == this)
        return false;
    link::disconnectFromAllMaster();
    if (link::connectBefore(parent, sibling, false) == nullptr)
        return false;
    if (doRefreshNow)
        refresh();
    return true;
}
bool widget::connectAfter(const wstring& parentName, const wstring& siblingName, bool doRefreshNow)
{
    if (owner_ == nullptr)
        return false;
    return connectAfter(owner_->getWidget(parentName), owner_->getWidget(siblingName), doRefreshNow);
}
bool widget::connectAfter(widget* parent, widget* sibling, bool doRefreshNow)
{
    if (parent == nullptr || parent == this)
        return false;
    link::disconnectFromAllMaster();
    if (link::connectAfter(parent, sibling, false) == nullptr)
        return false;
    if (doRefreshNow)
        refresh();
    return true;
}
void widget::disconnect(widget* child)
{
    if (child != nullptr)
        child->link::disconnect(static_cast<link*>(this));
    refresh();
}

void widget::updateWidget(RENDERING::renderingContext* rc, SYSTEM::updateContext& uc)
{
    preUpdate(rc, uc);
    widgetUpdate();
    // getChildren builds a separate list, so a child hung in during the pass is first updated on
    // the next one. Children run between this widget's pre and post steps.
    for (widget* child : getChildren())
        child->updateWidget(rc, uc);
    postUpdate(rc, uc);
}

void widget::render(RENDERING::renderingContext* rc)
{
    preRender(rc);
    postRender(rc);
}

void widget::setPopUpMenu(menu* popUp, bool)
{
    popUpMenu_ = popUp;
    popUpMenuName_ = popUp != nullptr ? popUp->getName() : wstring();
}
void widget::setPopUpMenu(const wstring& menuName, bool doRefreshNow)
{
    setPopUpMenu(owner_ != nullptr ? owner_->getMenu(menuName) : nullptr, doRefreshNow);
    // Written after the pointer overload, which stores the found menu's name or clears it when
    // there is none; the requested name is thus kept even if no menu was found.
    popUpMenuName_ = menuName;
}
const wstring& widget::getPopUpMenu() const { return popUpMenuName_; }
const menu* widget::getPopUpMenuPointer() const { return popUpMenu_; }
menu* widget::getPopUpMenuPointer() { return popUpMenu_; }
void widget::removePopUpMenu()
{
    popUpMenu_ = nullptr;
    popUpMenuName_.clear();
}

// Adds up the offsets to the root. A widget's scroll moves its contents and not itself, so an
// ancestor's scrollY_ is subtracted but its own is not: y 40 inside a parent at y 100 scrolled by
// 30 gives 110.
point3f widget::getAbsolutePos() const
{
    point3f p{x_, y_, 0.0f};
    for (const widget* w = getParent(); w != nullptr; w = w->getParent()) {
        p.x += w->x_;
        p.y += w->y_ - w->scrollY_;
    }
    return p;
}

void widget::close() { visible = false; }
void widget::invalidate() { refresh(); }
void widget::setOnFocusOnClick()
{
    if (owner_ != nullptr)
        owner_->setFocus(this);
}
void widget::setRedirect(widget* target) { redirect_ = target == this ? nullptr : target; }
widget* widget::getRedirect() const { return redirect_; }
void widget::setjustColor(WIDGET_CLASS_COLOR colorClass) { colorClass_ = colorClass; }
void widget::doRefresh() { refresh(); }
void widget::config() {}
bool widget::isInRect(float x, float y) const
{
    const point3f p = getAbsolutePos();
    // The right and bottom edges are left out, so two widgets side by side do not both claim the
    // point where they meet: x 5 with width 10 covers 5 up to, but not including, 15.
    return x >= p.x && y >= p.y && x < p.x + width_ && y < p.y + height_;
}
void widget::preUpdate(RENDERING::renderingContext*, SYSTEM::updateContext&) {}
void widget::postUpdate(RENDERING::renderingContext*, SYSTEM::updateContext&) {}
void widget::preRender(RENDERING::renderingContext*) {}
void widget::postRender(RENDERING::renderingContext*) {}
// The width grows to fit and does not shrink. Without a controller 7 units per character stand in
// for the measured text, so 10 characters give 70 + 16 = 86. width_ is written directly, because
// setWidth would refresh even when the caller asked for none.
void widget::onCaptionAutosize(bool doRefreshNow)
{
    // The width follows the text as the layout's font measures it.
    int textWidth = 7 * static_cast<int>(getCaption().size()), textHeight = 0;
    if (owner_ != nullptr)
        owner_->measureText(getCaption(), getIdFont(), textWidth, textHeight);
    width_ = std::max(width_, static_cast<float>(textWidth) + 16.0f);
    hasWidth_ = true;
    if (doRefreshNow)
        refresh();
}
void widget::onCaptionChange() {}
void widget::onEnabledChange() {}
void widget::onCheckedChange() {}
void widget::onValueChange() {}
void widget::onValueMinChange() {}
void widget::onValueMaxChange() {}
void widget::onValueTypeChange() {}
void widget::onGradientChange() {}
void widget::onIdFontChange() {}
void widget::sizePositionChanged() { refresh(); }
void widget::computeSizePositionChanged() {}
void widget::computeOrientation() { refresh(); }
void widget::computeVChange() {}
void widget::renderText() {}

void widget::setCaptionTextNumber(int number)
{
    // The number is kept even when no text is found for it, so that a later applyLanguage can try
    // again.
    captionNumber_ = number;
    applyLanguage();
}
void widget::setToolTipTextNumber(int number)
{
    toolTipNumber_ = number;
    applyLanguage();
}
void widget::applyLanguage()
{
    if (owner_ == nullptr)
        return;
    wstring text;
    // Copied first, because setCaption and setToolTip reset the numbers to -1; they are put back
    // after each call so that the texts stay bound to the language.
    const int caption = captionNumber_, tip = toolTipNumber_;
    if (caption >= 0 && owner_->lookUpText(caption, text)) {
        setCaption(text, true);
        captionNumber_ = caption;
    }
    if (tip >= 0 && owner_->lookUpText(tip, text)) {
        setToolTip(text);
        toolTipNumber_ = tip;
    }
}

// ---- layout record

void layout::setWidthSizeLayout(int mode, float value, bool doRefresh)
{
    autoWidth = static_cast<std::uint8_t>(std::clamp(mode, 0, 2));
    fixedSize.x = std::max(0.0f, value);
    if (doRefresh)
        update();
}
void layout::setHeightSizeLayout(int mode, float value, bool doRefresh)
{
    autoHeight = static_cast<std::uint8_t>(std::clamp(mode, 0, 2));
    fixedSize.y = std::max(0.0f, value);
    if (doRefresh)
        update();
}
void layout::setHorizontalAlignment(TEXT_ALIGNMENT_HORIZONTAL align)
{
    alignment.x = align == ALIGN_CENTER ? 0.5f : (align == ALIGN_RIGHT ? 1.0f : 0.0f);
    update();
}
void layout::setVerticalAlignment(TEXT_ALIGNMENT_VERTICAL align)
{
    alignment.y = align == ALIGN_MIDDLE ? 0.5f : (align == ALIGN_BOTTOM ? 1.0f : 0.0f);
    update();
}
TEXT_ALIGNMENT_HORIZONTAL layout::getHorizontalAlignment() const
{
    // The fraction is sorted to the nearest of 0, 0.5 and 1, so a value written directly into the
    // record, such as 0.6, still maps to a name (here the centre).
    return alignment.x >= 0.75f ? ALIGN_RIGHT : (alignment.x >= 0.25f ? ALIGN_CENTER : ALIGN_LEFT);
}
TEXT_ALIGNMENT_VERTICAL layout::getVerticalAlignment() const
{
    return alignment.y >= 0.75f ? ALIGN_BOTTOM : (alignment.y >= 0.25f ? ALIGN_MIDDLE : ALIGN_TOP);
}

// ---- descriptor writing and reading

namespace {
// The layout attributes of the descriptor (resources/gui/README.md).
void openLayoutAttrib(IO::XML::xmlElement& element, widget& w)
{
    // An attribute that is missing leaves its rule as it was, so a descriptor can change single
    // values of a widget that is already set up.
    layout& rule = w.widgetLayout;
    int n = 0;
    if (element.isAttribute(u"padding")) {
        const std::string text = narrow(wstring(element.getAttributeValueW(u"padding")));
        int v[4] = {0, 0, 0, 0};
        // One number goes to setPadding, four are left, top, right and bottom; text with two or
        // three readable numbers is ignored. So "4 8 x" reads 2 and changes nothing.
        const int read = std::sscanf(text.c_str(), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
        if (read == 1)
            rule.setPadding(v[0]);
        else if (read == 4)
            rule.paddingLeft = v[0], rule.paddingTop = v[1], rule.paddingRight = v[2], rule.paddingBottom = v[3];
    }
    if (element.queryIntValue(u"spacing", n))
        rule.spacing = std::max(0, n);
    if (element.queryIntValue(u"columns", n))
        rule.setColumns(n);
    if (element.queryIntValue(u"minwidth", n))
        rule.minWidth = std::max(0, n);
    if (element.queryIntValue(u"minheight", n))
        rule.minHeight = std::max(0, n);
    float f = 0;
    if (element.queryFloatValue(u"stretch", f))
        rule.setStretch(f);
    auto mode = [&](const char16_t* name, std::uint8_t& target) {
        if (!element.isAttribute(name))
            return;
        const wstring v(element.getAttributeValueW(name));
        if (v == u"fixed")
            target = layout::SIZE_FIXED;
        else if (v == u"content")
            target = layout::SIZE_CONTENT;
        else if (v == u"fill")
            target = layout::SIZE_FILL;
    };
    mode(u"widthmode", rule.autoWidth);
    mode(u"heightmode", rule.autoHeight);
    // Read after widthmode and heightmode, so `fill` wins on the axes it names: widthmode "fixed"
    // with fill "both" ends as SIZE_FILL.
    if (element.isAttribute(u"fill")) {
        const wstring v(element.getAttributeValueW(u"fill"));
        if (v == u"horizontal" || v == u"both")
            rule.autoWidth = layout::SIZE_FILL;
        if (v == u"vertical" || v == u"both")
            rule.autoHeight = layout::SIZE_FILL;
    }
    if (element.isAttribute(u"halign")) {
        const wstring v(element.getAttributeValueW(u"halign"));
        rule.setHorizontalAlignment(v == u"center" ? ALIGN_CENTER : (v == u"right" ? ALIGN_RIGHT : ALIGN_LEFT));
    }
    if (element.isAttribute(u"valign")) {
        const wstring v(element.getAttributeValueW(u"valign"));
        rule.setVerticalAlignment(v == u"middle" ? ALIGN_MIDDLE : (v == u"bottom" ? ALIGN_BOTTOM : ALIGN_TOP));
    }
    if (element.isAttribute(u"textalign")) {
        const wstring v(element.getAttributeValueW(u"textalign"));
        w.setTextHorizontalAlign(v == u"center" ? ALIGN_CENTER : (v == u"right" ? ALIGN_RIGHT : ALIGN_LEFT));
    }
    if (element.isAttribute(u"textvalign")) {
        const wstring v(element.getAttributeValueW(u"textvalign"));
        w.setTextVerticalAlign(v == u"top" ? ALIGN_TOP : (v == u"bottom" ? ALIGN_BOTTOM : ALIGN_MIDDLE));
    }
    // Stricter than the flags in openAttrib: "true" gives 1, and other text, "yes" and "1"
    // included, gives 0.
    auto byteFlag = [&](const char16_t* name, std::uint8_t& target) {
        if (element.isAttribute(name))
            target = element.getAttributeValueW(name) == u"true" ? 1 : 0;
    };
    byteFlag(u"wrap", rule.wrap);
    byteFlag(u"reverse", rule.reverse);
    // Several values above are written straight into the record, so the layout has to be told once
    // at the end.
    rule.update();
}

std::string numberText(float v)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}
} // namespace

void widget::saveChilds(IO::XML::xmlNode& parent) const
{
    for (widget* child : getChildren()) {
        // connect attaches a copy of the finished subtree.
        IO::XML::xmlElement element(std::string(kindName(child->getClass())));
        // Attributes and descendants are written before connect, because what is added to
        // `element` afterwards would miss the attached copy.
        child->saveAttrib(element);
        child->saveChilds(element);
        element.connect(&parent, false);
    }
}

// Writes what departs from the plain state, so absent attributes stand for enabled, visible, not
// checked, and no given place or size.
void widget::saveAttrib(IO::XML::xmlElement& element) const
{
    wstring id = name_;
    // rfind from position 0 tests whether the name starts with the prefix, which is then cut off:
    // prefix "a_" turns "a_ok" into "ok".
    if (owner_ != nullptr && !owner_->getSavePrefix().empty() && id.rfind(owner_->getSavePrefix(), 0) == 0)
        id.erase(0, owner_->getSavePrefix().size());
    if (!id.empty())
        element.setAttribute("id", id);
    // A bound caption is saved as its number, not as the text of the language in use, so that it
    // can be looked up again after loading.
    if (captionNumber_ >= 0)
        element.setAttribute("text", captionNumber_);
    else if (!caption_.empty())
        element.setAttribute("caption", caption_);
    if (toolTipNumber_ >= 0)
        element.setAttribute("tooltiptext", toolTipNumber_);
    else if (!toolTip_.empty())
        element.setAttribute("tooltip", toolTip_);
    if (!idFont_.empty())
        element.setAttribute("font", idFont_);
    if (hasPosition_) {
        element.setAttribute("x", numberText(x_));
        element.setAttribute("y", numberText(y_));
    }
    if (hasWidth_)
        element.setAttribute("width", numberText(width_));
    if (hasHeight_)
        element.setAttribute("height", numberText(height_));
    if (orientation_ == ORIENTATION_HORIZONTAL)
        element.setAttribute("orientation", "horizontal");
    if (!enabled.cV())
        element.setAttribute("enabled", "false");
    if (!visible.cV())
        element.setAttribute("visible", "false");
    if (checked.cV())
        element.setAttribute("checked", "true");
    if (valueMax.cV() > valueMin.cV()) {
        element.setAttribute("min", numberText(valueMin.cV()));
        element.setAttribute("max", numberText(valueMax.cV()));
        element.setAttribute("value", numberText(value.cV()));
    }
}

void widget::openAttrib(IO::XML::xmlElement& element)
{
    // The literal texts come before the numbers, because setCaption and setToolTip reset them.
    // With both given, the number wins if a text is found for it, and otherwise the literal stays
    // on show.
    if (element.isAttribute(u"caption"))
        setCaption(wstring(element.getAttributeValueW(u"caption")), false);
    if (element.isAttribute(u"tooltip"))
        setToolTip(wstring(element.getAttributeValueW(u"tooltip")));
    int number = -1;
    if (element.queryIntValue(u"text", number))
        setCaptionTextNumber(number);
    if (element.queryIntValue(u"tooltiptext", number))
        setToolTipTextNumber(number);
    if (element.isAttribute(u"font"))
        setIdFont(wstring(element.getAttributeValueW(u"font")), false);
    float a = 0, b = 0;
    const bool hasX = element.queryFloatValue(u"x", a), hasY = element.queryFloatValue(u"y", b);
    if (hasX || hasY)
        setPosition(hasX ? a : 0.0f, hasY ? b : 0.0f);
    if (element.queryFloatValue(u"width", a))
        setWidth(a);
    if (element.queryFloatValue(u"height", a))
        setHeight(a);
    if (element.isAttribute(u"orientation"))
        setOrientation(element.getAttributeValueW(u"orientation") == u"horizontal" ? ORIENTATION_HORIZONTAL
                                                                                   : ORIENTATION_VERTICAL);
    // A missing attribute or an unknown word gives `fallback`, which is the present state, so the
    // widget keeps it.
    auto flag = [&](const char16_t* name, bool fallback) {
        if (!element.isAttribute(name))
            return fallback;
        const wstring v(element.getAttributeValueW(name));
        if (v == u"true" || v == u"1" || v == u"yes")
            return true;
        if (v == u"false" || v == u"0" || v == u"no")
            return false;
        return fallback;
    };
    setEnabled(flag(u"enabled", isEnabled()));
    setVisible(flag(u"visible", isVisible()));
    setChecked(flag(u"checked", isChecked()));
    // The range has to be in place before the value, since setValue clamps to it: min 10, max 50
    // and value 80 end as 50.
    if (element.queryFloatValue(u"min", a))
        valueMin = a;
    if (element.queryFloatValue(u"max", a))
        valueMax = a;
    if (element.queryFloatValue(u"value", a))
        setValue(a);
    openLayoutAttrib(element, *this);
}
void widget::doHighlighted() {}
void widget::doNormal() {}
void widget::doDown() {}
void widget::widgetUpdate() {}

void widget::setValue(float v)
{
    // An empty or reversed range means no limits. With 0 to 100 a value of 120 is stored as 100;
    // with 0 to 0 it is stored as 120.
    const float lo = valueMin.cV(), hi = valueMax.cV();
    if (hi > lo)
        v = std::clamp(v, lo, hi);
    value = v;
}

widget* widget::getParent() const
{
    return dynamic_cast<widget*>(const_cast<link*>(getFrontMaster()));
}

std::vector<widget*> widget::getChildren() const
{
    // Skips slaves that are not widgets. A new vector is built per call, so linking and unlinking
    // during a caller's loop does not alter the list it walks.
    std::vector<widget*> out;
    for (link* l : slavesSnapshot())
        if (auto* w = dynamic_cast<widget*>(l))
            out.push_back(w);
    return out;
}

bool widget::acceptsInput() const
{
    // One disabled or hidden ancestor shuts off the whole branch, whatever the widget's own state.
    for (const widget* w = this; w != nullptr; w = w->getParent())
        if (!w->enabled.cV() || !w->visible.cV())
            return false;
    // While a modal top-level window is shown, only it and what it holds
    // take input.
    const window* modalWindow = getGuiController() != nullptr ? getGuiController()->getModalWindow() : nullptr;
    if (modalWindow == nullptr)
        return true;
    for (const widget* w = this; w != nullptr; w = w->getParent())
        if (w == modalWindow)
            return true;
    return false;
}

widget* widget::redirectTarget()
{
    widget* w = this;
    // The hop limit ends a loop of redirects: with two widgets pointing at each other the walk
    // stops after 8 steps.
    for (int hops = 0; w->redirect_ != nullptr && hops < 8; ++hops)
        w = w->redirect_;
    return w;
}

bool widget::userClick()
{
    // The redirect is followed before the input test, so it is the target's state that decides; a
    // disabled widget still passes the click on.
    widget* target = redirectTarget();
    if (target != this)
        return target->userClick();
    if (!acceptsInput())
        return false;
    return raiseEvent(SYSTEM::INPUT::MOUSE_LEFT_CLICK);
}

// True means that the event was allowed, not that a handler was there to take it.
bool widget::raiseEvent(EVENT_TYPE type, inputEvent& event)
{
    if (type < 0 || type >= SYSTEM::INPUT::EVENT_TYPE_COUNT || !acceptsInput())
        return false;
    event.eventType = type;
    if (event.source == 0)
        event.source = reinterpret_cast<std::uintptr_t>(this);
    fireCallbacks(type, event);
    return true;
}

bool widget::raiseEvent(EVENT_TYPE type)
{
    inputEvent event;
    const point3f p = getAbsolutePos();
    // With no pointer position to report, the widget's centre is used, in absolute coordinates:
    // left 10 and width 80 give x 50.
    event.x = p.x + width_ / 2, event.y = p.y + height_ / 2;
    return raiseEvent(type, event);
}

// `type` must be in range, as it indexes callbacks_ directly. Walking a copy also means that a
// handler unregistered during the round still gets this event.
void widget::fireCallbacks(EVENT_TYPE type, inputEvent& event)
{
    // A handler may register or unregister: walk a copy.
    const std::vector<inputEventDelegate> list = callbacks_[type];
    for (const inputEventDelegate& callback : list)
        callback.invoke(SYSTEM::toArgument(static_cast<const inputEvent*>(&event)));
}

std::size_t widget::getCallbackCount(EVENT_TYPE type) const
{
    return (type >= 0 && type < SYSTEM::INPUT::EVENT_TYPE_COUNT) ? callbacks_[type].size() : 0;
}

void panel::adjustConfig(RENDERING::renderingContext*) { refresh(); }

// ---- window

window::window(SYSTEM::winBase* parent, guiController* owner) : widget(owner, WINDOW), parentWindow_(parent)
{
    // Both bases have a setGuiController of their own, so the controller is handed to each.
    widget::setGuiController(owner);
    winBase::setGuiController(owner);
}

window::window(const window& other)
    : widget(other), winBase(other), modal(other.modal), parentWindow_(other.parentWindow_),
      captionButton_(other.captionButton_), buttonClose_(other.buttonClose_), buttonRestore_(other.buttonRestore_),
      buttonMinimized_(other.buttonMinimized_), onlyClientArea_(other.onlyClientArea_), cursor_(other.cursor_),
      previousCursor_(other.previousCursor_), absoluteCallbacks_(other.absoluteCallbacks_)
{
}

window& window::operator=(const window& other)
{
    widget::operator=(other);
    winBase::operator=(other);
    modal = other.modal;
    parentWindow_ = other.parentWindow_;
    captionButton_ = other.captionButton_;
    buttonClose_ = other.buttonClose_, buttonRestore_ = other.buttonRestore_;
    buttonMinimized_ = other.buttonMinimized_, onlyClientArea_ = other.onlyClientArea_;
    cursor_ = other.cursor_, previousCursor_ = other.previousCursor_;
    if (this != &other)
        absoluteCallbacks_ = other.absoluteCallbacks_;
    return *this;
}

window::~window() = default;

void window::registerInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback)
{
    // Forwarded to the widget's lists, the same ones that raiseEvent fires, so a window has one
    // set of handlers for its normal events.
    widget::registerInputEventCallBack(type, callback);
}
void window::unRegisterInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback)
{
    widget::unRegisterInputEventCallBack(type, callback);
}
void window::registerDropFileEventCallBack(dropFileEventDelegate& callback)
{
    widget::registerDropFileEventCallBack(callback);
}
void window::unRegisterDropFileEventCallBack(dropFileEventDelegate& callback)
{
    widget::unRegisterDropFileEventCallBack(callback);
}
void window::refresh() { widget::refresh(); }
void window::setCaption(const wstring& caption, bool doRefreshNow) { widget::setCaption(caption, doRefreshNow); }

bool window::addWidget(const wstring& name)
{
    widget* child = widget::getGuiController() != nullptr ? widget::getGuiController()->getWidget(name) : nullptr;
    return child != nullptr && child->connect(this, true);
}
bool window::removeWidget(const wstring& name)
{
    widget* child = widget::getGuiController() != nullptr ? widget::getGuiController()->getWidget(name) : nullptr;
    if (child == nullptr || child->getParent() != this)
        return false;
    widget::disconnect(child);
    return true;
}
bool window::removeAndDeleteWidget(widget* child)
{
    if (child == nullptr || child->getParent() != this)
        return false;
    // Detached before the controller removes it. Without a controller the child is still detached,
    // but the answer is false.
    widget::disconnect(child);
    return widget::getGuiController() != nullptr && widget::getGuiController()->removeWidget(child);
}
void window::setWindowShowMode(WINDOW_SHOW_MODE mode)
{
    showMode_ = mode;
    visible = mode != HIDE;
}
void window::showOnlyClientArea(bool only) { onlyClientArea_ = only; }
bool window::isOnlyClientArea() const { return onlyClientArea_; }
void window::windowDraw() { draw(); }

void window::closeWindow()
{
    winBase::closeWindow();
    // The base may leave the window open, so it is hidden only once isClosed says so.
    if (isClosed())
        visible = false;
}

SYSTEM::point2f window::getAbsoluteBaricenter()
{
    const point3f p = getAbsolutePos();
    return {p.x + getWidth() / 2, p.y + getHeight() / 2};
}
void window::setMousePosition(const SYSTEM::point2f& position) { setMousePosition(position.x, position.y); }
void window::setMousePosition(float x, float y)
{
    if (widget::getGuiController() != nullptr)
        widget::getGuiController()->setMousePosition(x, y);
}
void window::registerAbsoluteInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback)
{
    if (type >= 0 && type < SYSTEM::INPUT::EVENT_TYPE_COUNT)
        addOnce(absoluteCallbacks_[type], callback);
}
void window::unRegisterAbsoluteInputEventCallBack(EVENT_TYPE type, inputEventDelegate& callback)
{
    if (type >= 0 && type < SYSTEM::INPUT::EVENT_TYPE_COUNT)
        removeAll(absoluteCallbacks_[type], callback);
}
void window::setMouseCursor(SYSTEM::iconHandle cursor)
{
    // One step of history: after setting A and then B, setPreviousMouseCursor brings back A, and a
    // second call B.
    previousCursor_ = cursor_;
    cursor_ = cursor;
}
void window::setPreviousMouseCursor() { std::swap(cursor_, previousCursor_); }

// Needs the window to be visible but does not ask acceptsInput, so these handlers run for a
// disabled window and behind a modal one as well. The list is copied because a handler may change
// it.
void window::raiseAbsoluteEvent(EVENT_TYPE type, inputEvent& event)
{
    if (type < 0 || type >= SYSTEM::INPUT::EVENT_TYPE_COUNT || !visible.cV())
        return;
    event.eventType = type;
    const std::vector<inputEventDelegate> list = absoluteCallbacks_[type];
    for (const inputEventDelegate& callback : list)
        callback.invoke(SYSTEM::toArgument(static_cast<const inputEvent*>(&event)));
}

} // namespace NUX::GUI

// ---- window: caption bar, dragging, descriptor attributes

namespace NUX::GUI {

float window::getCaptionBarHeight() const
{
    // Zero also switches off moving and resizing by mouse, since borderAt and onMouseDragEnter
    // test this height. Otherwise a line height of 16 gives 24, the same as without a controller.
    if (onlyClientArea_ || getCaption().empty())
        return 0.0f;
    const guiController* gui = widget::getGuiController();
    return static_cast<float>(gui != nullptr ? gui->getLineHeight() + 8 : 24);
}

void window::saveChilds(IO::XML::xmlNode& parent) const { widget::saveChilds(parent); }

void window::saveAttrib(IO::XML::xmlElement& element) const
{
    widget::saveAttrib(element);
    if (modal.cV())
        element.setAttribute("modal", "true");
    if (onlyClientArea_)
        element.setAttribute("clientonly", "true");
}

void window::openAttrib(IO::XML::xmlElement& element)
{
    widget::openAttrib(element);
    if (element.isAttribute(u"modal"))
        modal = element.getAttributeValueW(u"modal") == u"true";
    if (element.isAttribute(u"clientonly"))
        onlyClientArea_ = element.getAttributeValueW(u"clientonly") == u"true";
    // One flag serves both: `movable` controls dragging by the caption bar as well as resizing at
    // the border.
    if (element.isAttribute(u"movable"))
        resizable_ = element.getAttributeValueW(u"movable") == u"true";
}

void window::computeSizePositionChanged() { _sizePositionChanged(); }
void window::_sizePositionChanged() {}

int window::borderAt(float x, float y) const
{
    // Pages (no caption bar) and windows the layout sizes have no border.
    if (!hasPosition() || !resizable_ || !isVisible() || getCaptionBarHeight() <= 0 ||
        widgetLayout.autoWidth == layout::SIZE_FILL || widgetLayout.autoHeight == layout::SIZE_FILL ||
        !isInRect(x, y))
        return 0;
    const point3f p = getAbsolutePos();
    int edges = 0;
    // The left and top edges are tested first, so they win in a window narrower than two borders.
    // Near a corner two bits are set, and both sides move.
    if (x < p.x + borderWidth)
        edges |= EDGE_LEFT;
    else if (x >= p.x + getWidth() - borderWidth)
        edges |= EDGE_RIGHT;
    if (y < p.y + borderWidth)
        edges |= EDGE_TOP;
    else if (y >= p.y + getHeight() - borderWidth)
        edges |= EDGE_BOTTOM;
    return edges;
}

void window::onMouseDragEnter(const inputEvent* event)
{
    dragging_ = false;
    // The border is tried first, because its top strip lies over the caption bar; a press there
    // resizes and does not move.
    resizeEdges_ = event != nullptr ? borderAt(event->x, event->y) : 0;
    if (resizeEdges_ != 0) {
        // onMouseDrag works from this starting rectangle and press point rather than from the last
        // step, so an edge held at the minimum meets the pointer again when it comes back.
        startX_ = getPositionX(), startY_ = getPositionY();
        startW_ = getWidth(), startH_ = getHeight();
        pressX_ = event->x, pressY_ = event->y;
        return;
    }
    // Only the caption bar of a window placed by position moves it.
    const point3f p = getAbsolutePos();
    dragging_ = event != nullptr && hasPosition() && resizable_ && event->y >= p.y &&
                event->y < p.y + getCaptionBarHeight();
    // The offset between pointer and window position at the press; keeping it constant stops the
    // window from jumping to the pointer.
    if (dragging_)
        dragX_ = event->x - getPositionX(), dragY_ = event->y - getPositionY();
}

void window::onMouseDrag(const inputEvent* event)
{
    if (event == nullptr)
        return;
    if (resizeEdges_ != 0) {
        // Never smaller than the layout's minimum, nor than a caption bar
        // with room below it; a dragged left or top edge keeps the opposite
        // edge where it was.
        const float minW = std::max(80.0f, static_cast<float>(widgetLayout.minWidth));
        const float minH = std::max(getCaptionBarHeight() + 24.0f, static_cast<float>(widgetLayout.minHeight));
        const float dx = event->x - pressX_, dy = event->y - pressY_;
        float x = startX_, y = startY_, w = startW_, h = startH_;
        if ((resizeEdges_ & EDGE_RIGHT) != 0)
            w = std::max(minW, startW_ + dx);
        // The width is limited first and x worked out from it. Start x 100, width 200, dx 150 and
        // minimum 80 give max(80, 50) = 80 and x = 100 + 200 - 80 = 220, so the right edge stays
        // at 300.
        if ((resizeEdges_ & EDGE_LEFT) != 0) {
            w = std::max(minW, startW_ - dx);
            x = startX_ + startW_ - w;
        }
        if ((resizeEdges_ & EDGE_BOTTOM) != 0)
            h = std::max(minH, startH_ + dy);
        if ((resizeEdges_ & EDGE_TOP) != 0) {
            h = std::max(minH, startH_ - dy);
            y = startY_ + startH_ - h;
        }
        setRect2D(x, y, w, h);
        return;
    }
    if (!dragging_)
        return;
    // A dragged window stays whole inside the one that holds it, so that its
    // buttons never leave the screen (a window larger than its holder keeps
    // its top left corner inside).
    float x = event->x - dragX_, y = event->y - dragY_;
    if (const widget* holder = getParent(); holder != nullptr && holder->getWidth() > 0 && holder->getHeight() > 0) {
        // The outer max comes last so that 0 wins: a 300 wide window in an 800 wide holder goes up
        // to x 500, while a 900 wide one gives min(x, -100) and then 0. A holder with no size sets
        // no limit.
        x = std::max(0.0f, std::min(x, holder->getWidth() - getWidth()));
        y = std::max(0.0f, std::min(y, holder->getHeight() - getHeight()));
    }
    setPosition(x, y);
}

// Clears both modes, so a later drag event without a new press does nothing.
void window::onMouseDragLeave(const inputEvent*) { dragging_ = false, resizeEdges_ = 0; }

void window::onMouseLeftClick(const inputEvent*)
{
    // A free window comes to the front of its siblings (a page placed by
    // the layout keeps its place in the flow).
    if (hasPosition())
        gotoInFirstPlane();
}

void window::onBorderMouseMoveEnter(const inputEvent*) {}
void window::onBorderMouseMoveLeave(const inputEvent*) {}

} // namespace NUX::GUI
