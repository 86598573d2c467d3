/*
 * Builds a GUI's widgets from XML descriptors or from direct calls, keeps them in a storage keyed
 * by name, and drives pages and simulated user input on them. A descriptor goes from file,
 * resource or memory into one parser, then through a checking pass and a building pass that ends
 * in the same registration as a direct call. Registration stores a share under the key and
 * connects the widget below a parent or the desktop. Several raw pointers (focus, hover, pop-ups,
 * running pages) refer to widgets, so forgetWidget must run for a widget that goes away. Only
 * waitGuiMutex takes the GUI lock; other methods leave locking to their caller.
 */
#include "engine_types/gui/guiController.h"

#include "engine_types/gui/guiText.h"
#include "engine_types/gui/winMain.h"
#include "engine_types/system/guiQueue.h"
#include "platform/os/osResource.h"

#include "engine_types/io/xmlNode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace NUX::GUI {

using SYSTEM::sharedPointer;

namespace {

// Pairs a descriptor element name with its kind; kindName and kindFromName scan the same table in
// opposite directions.
struct kindEntry {
    const char* name;
    WIDGET_CLASS kind;
};

// Names and kinds must both stay unique, because each scan stops at its first match. The
// comparison is exact, so <Button> is an unknown element while <button> is found.
constexpr kindEntry kinds[] = {
    {"widget", WIDGET},           {"panel", PANEL},           {"treeview", TREEVIEW},
    {"separator", SEPARATOR},     {"picturebox", PICTUREBOX}, {"label", LABEL},
    {"richtextbox", RICHTEXTBOX}, {"button", BUTTON},         {"item", ITEM},
    {"buttongroup", BUTTONGROUP}, {"slider", SLIDER},         {"checkbox", CHECKBOX},
    {"combobox", COMBOBOX},       {"radiobutton", RADIOBUTTON}, {"textedit", TEXTEDIT},
    {"widgetgroup", WIDGETGROUP}, {"menu", MENU},             {"progressbar", PROGRESSBAR},
    {"scrollbar", SCROLLBAR},     {"videobox", VIDEOBOX},     {"window", WINDOW},
    {"toolbox", TOOLBOX},         {"canvas", CANVAS},         {"tab", TAB},
    {"fullscreentitlebar", FULLSCREENTITLEBAR},
};

// The kinds whose descriptor children are <item> elements. A menu is the lenient one: check also
// lets other widgets stand directly inside it.
bool holdsItems(WIDGET_CLASS k) { return k == COMBOBOX || k == BUTTONGROUP || k == MENU || k == TREEVIEW; }

// Fills four consecutive slots for each colour class: normal, highlighted, disabled, pressed.
// getColor and setColor index the table as class * 4 + shade, so this order has to match
// COLOR_SHADE.
void skinTable(GUI_SKIN skin, std::array<color, WIDGET_CLASS_COLOR_COUNT * 4>& table)
{
    const bool dark = skin == SKIN_DARK;
    for (int c = 0; c < WIDGET_CLASS_COLOR_COUNT; ++c) {
        float base = dark ? 0.20f : 0.85f;
        if (c == COLOR_DESKTOP)
            base = dark ? 0.12f : 0.93f;
        else if (c == COLOR_BUTTON || c == COLOR_ITEM || c == COLOR_COMBOBOX)
            base = dark ? 0.28f : 0.78f;
        else if (c == COLOR_MENU || c == COLOR_CAPTION)
            base = dark ? 0.30f : 0.75f;
        else if (c == COLOR_TEXT)
            base = dark ? 0.92f : 0.08f;
        // Highlighting moves away from the background: lighter on the dark skin, darker on the
        // light one. A dark button has base 0.28, so its normal red is 71 and its highlighted red
        // is 0.38 * 255, rounded to 97.
        const float accent = dark ? 0.10f : -0.10f;
        // Shades are worked out in 0..1 and stored as bytes.
        auto shade = [](float r, float g, float b, float a) {
            // The clamp matters at the ends of the range. Dark text highlighted is 0.92 + 0.10 =
            // 1.02, which would round to 260 and wrap to 4 in a byte; light text gives 0.08 -
            // 0.10, below zero. They become 255 and 0 instead.
            auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            return color(byte(r), byte(g), byte(b), byte(a));
        };
        const color normal = shade(base, base, base * (dark ? 1.1f : 1.0f), 1.0f);
        const color high = shade(base + accent, base + accent, base + accent * 2, 1.0f);
        // Pulls the base towards a middle grey (0.7 * base + 0.15 leaves 0.5 unchanged) and makes
        // it partly transparent, so a disabled widget loses contrast on both skins. The alpha of
        // 0.6 is stored as 153.
        const color disabled = shade(base * 0.7f + 0.15f, base * 0.7f + 0.15f, base * 0.7f + 0.15f, 0.6f);
        // The pressed shade does not depend on the class or the skin: it is the bytes 51, 115, 191
        // throughout the table.
        const color down = shade(0.20f, 0.45f, 0.75f, 1.0f);
        table[static_cast<std::size_t>(c * 4 + 0)] = normal;
        table[static_cast<std::size_t>(c * 4 + 1)] = high;
        table[static_cast<std::size_t>(c * 4 + 2)] = disabled;
        table[static_cast<std::size_t>(c * 4 + 3)] = down;
    }
}

// ---- descriptor reading (engine XML classes)

using IO::XML::xmlElement;
using IO::XML::xmlNode;

std::string attribute(const xmlElement& node, const char16_t* name) { return narrow(wstring(node.getAttributeValueW(name))); }

// Accepts exact lower-case words only. Other text, such as "TRUE", gives the fallback just as a
// missing attribute does, and no error is reported.
bool readBool(const xmlElement& node, const char16_t* name, bool fallback)
{
    if (!node.isAttribute(name))
        return fallback;
    const std::string v = attribute(node, name);
    if (v == "true" || v == "1" || v == "yes")
        return true;
    if (v == "false" || v == "0" || v == "no")
        return false;
    return fallback;
}

// The element children of a node, in document order.
std::vector<xmlElement*> elements(xmlNode& node)
{
    // The pointers are borrowed from the document, so they are valid only while it lives. Text and
    // comment nodes are dropped here, and the type test is what makes the downcast valid.
    std::vector<xmlElement*> out;
    for (int i = 0; i < node.getSlavesCount(); ++i)
        if (xmlNode* child = node.getSlaveAtIndex(i); child != nullptr && child->getType() == IO::XML::XML_NODE_ELEMENT)
            out.push_back(static_cast<xmlElement*>(child));
    return out;
}

// Reads one descriptor in two passes over the same tree: validate walks it without touching the
// GUI, then create builds the widgets. build relies on what check has established, so a new rule
// about nesting or attributes belongs in check.
class nuiReader {
public:
    nuiReader(guiController& gui, const wstring& prefix, std::string origin)
        : gui_(gui), prefix_(prefix), origin_(std::move(origin))
    {
    }

    // Checks the whole document first so that a bad descriptor adds nothing.
    bool validate(xmlElement& root, std::string& error)
    {
        if (root.getValue() != "nui") {
            error = "the root element is not <nui>";
            return false;
        }
        int version = 0;
        // Accepts 1 up to nuiVersion, which is 2. A missing version, text that is not an integer,
        // 0 and 3 are all refused.
        if (!root.queryIntValue(u"version", version) || version < 1 || version > guiController::nuiVersion) {
            error = "unsupported version " + (root.isAttribute(u"version") ? attribute(root, u"version") : "(none)");
            return false;
        }
        // WIDGET_CLASS_COUNT stands for "no parent kind" at the top level. It does not hold items,
        // so a top-level <item> is refused by the ordinary nesting rule.
        for (xmlElement* child : elements(root))
            if (!check(*child, WIDGET_CLASS_COUNT, error))
                return false;
        return true;
    }

    // Hides only the top-level widgets when show is false. When show is true their visibility is
    // left as build set it, so a pop-up menu that build hid stays hidden.
    void create(xmlElement& root, widget* parent, bool show)
    {
        for (xmlElement* child : elements(root))
            if (widget* w = build(*child, parent, WIDGET_CLASS_COUNT, nullptr))
                if (!show)
                    w->setVisible(false);
    }

private:
    // Checks a node before its children and stops at the first problem, leaving its message in
    // error. The node's own kind is passed down as the parent kind for the next level.
    bool check(xmlElement& node, WIDGET_CLASS parentKind, std::string& error)
    {
        const std::string& tag = node.getValue();
        const WIDGET_CLASS kind = kindFromName(tag);
        if (kind == WIDGET_CLASS_COUNT) {
            error = "unknown element <" + tag + ">";
            return false;
        }
        if (kind == ITEM && !holdsItems(parentKind) && parentKind != ITEM) {
            error = "<item> outside a combobox, buttongroup, menu or treeview";
            return false;
        }
        // An item may hold only nested items or a menu, which becomes its submenu. build handles
        // just these two cases below an item.
        if (parentKind == ITEM && kind != ITEM && kind != MENU) {
            error = "<" + tag + "> inside an <item>";
            return false;
        }
        // Menus are exempt, so a separator or a button may stand directly in a menu, while a
        // combobox, buttongroup or treeview takes items and nothing else.
        if (holdsItems(parentKind) && kind != ITEM && parentKind != MENU) {
            error = "<" + tag + "> inside a list of items";
            return false;
        }
        const std::string id = attribute(node, u"id");
        if (!id.empty()) {
            const wstring full = prefix_ + widen(id);
            // The set catches a name repeated within this descriptor, and getWidget catches one
            // already registered in the GUI. Both use the prefixed name, so one descriptor can be
            // opened twice under different prefixes: id "ok" becomes "a.ok" and then "b.ok".
            if (!names_.insert(full).second || gui_.getWidget(full) != nullptr) {
                error = "the name \"" + narrow(full) + "\" is used twice";
                return false;
            }
        }
        for (const char16_t* number : {u"x", u"y", u"width", u"height", u"stretch"}) {
            float v = 0;
            // The finite test is separate because a value such as infinity or NaN may parse as a
            // float and would then spread through every layout sum it enters.
            if (node.isAttribute(number) && (!node.queryFloatValue(number, v) || !std::isfinite(v))) {
                error = "attribute " + narrow(wstring(number)) + " of \"" + id + "\" is not a number";
                return false;
            }
        }
        for (const char16_t* number : {u"text", u"tooltiptext", u"columns", u"spacing", u"minwidth", u"minheight"}) {
            int v = 0;
            if (node.isAttribute(number) && !node.queryIntValue(number, v)) {
                error = "attribute " + narrow(wstring(number)) + " of \"" + id + "\" is not a whole number";
                return false;
            }
        }
        if (node.isAttribute(u"shortcut")) {
            std::int32_t key = 0, mods = 0;
            if (!guiController::parseShortcut(attribute(node, u"shortcut"), key, mods)) {
                error = "shortcut \"" + attribute(node, u"shortcut") + "\" of \"" + id + "\" is not a key";
                return false;
            }
            // An accelerator stores its target by widget name, so without an id there would be
            // nothing for the key to find.
            if (id.empty()) {
                error = "a widget with a shortcut needs an id";
                return false;
            }
        }
        for (xmlElement* child : elements(node))
            if (!check(*child, kind, error))
                return false;
        return true;
    }

    // Does nothing without a shortcut attribute, so build may call it with an empty name: check
    // has already refused a shortcut on a widget that has no id.
    void shortcutOf(xmlElement& node, const wstring& name)
    {
        std::int32_t key = 0, mods = 0;
        if (node.isAttribute(u"shortcut") && guiController::parseShortcut(attribute(node, u"shortcut"), key, mods))
            gui_.addAccelerator(key, mods, name);
    }

    // Creates the widget for one element and then its descendants. parentItem is set only for
    // elements nested in an <item>; parent then still means the list that owns the items, not the
    // item. Returns null when the controller could not register the widget, and in that case its
    // children are not built.
    widget* build(xmlElement& node, widget* parent, WIDGET_CLASS parentKind, item* parentItem)
    {
        const WIDGET_CLASS kind = kindFromName(node.getValue());
        const std::string id = attribute(node, u"id");
        const wstring name = id.empty() ? wstring() : prefix_ + widen(id);
        if (kind == MENU && parentKind == ITEM && parentItem != nullptr) {
            // A menu inside a menu item is the submenu that item opens.
            widget* sub = name.empty() ? gui_.add(MENU, nullptr) : gui_.add(MENU, name, nullptr);
            if (sub == nullptr)
                return nullptr;
            sub->openAttrib(node);
            buildChildren(node, sub, MENU);
            if (auto* owner = dynamic_cast<menu*>(parentItem->getItemOf()))
                owner->convertItemToSubmenu(parentItem, static_cast<menu*>(sub));
            return sub;
        }
        if (kind == ITEM) {
            auto* row = new item(&gui_);
            // The share is taken straight away, so the item is owned before it is handed to a
            // list, a parent item or the storage.
            sharedPointer<widget> entry(row);
            row->setName(name);
            row->openAttrib(node);
            // A nested item goes below its parent item; an item directly in a list goes into the
            // list. The two are exclusive, so a nested item is not also added as a row of its own.
            if (parentItem != nullptr) {
                parentItem->addChild(entry);
            } else if (auto* list = dynamic_cast<listwidget*>(parent)) {
                list->addItem(entry, false);
            }
            if (!name.empty()) {
                gui_.addWidget(name, entry, nullptr);
                shortcutOf(node, name);
            }
            // addWidget connected it to the desktop: items live in their list.
            row->link::disconnectFromAllMaster();
            // Passes the list on as parent and this row as parentItem, so items nested at any
            // depth still know their list, and a <menu> child reaches the submenu branch above.
            for (xmlElement* child : elements(node))
                build(*child, parent, ITEM, row);
            return row;
        }
        widget* w = name.empty() ? gui_.add(kind, parent) : gui_.add(kind, name, parent);
        if (w == nullptr)
            return nullptr;
        w->openAttrib(node);
        shortcutOf(node, name);
        // A menu at the top of a descriptor is a pop-up: hidden until opened.
        if (kind == MENU && parentKind == WIDGET_CLASS_COUNT && w->getOrientation() != ORIENTATION_HORIZONTAL &&
            !node.isAttribute(u"visible"))
            w->setVisible(false);
        // Runs after openAttrib, so the tab entry is made from a page whose attributes have
        // already been read.
        if (parentKind == TAB)
            if (auto* t = dynamic_cast<tab*>(parent))
                t->addTab(w->getCaption(), w->getName(), wstring(node.getAttributeValueW(u"icon")), -1);
        // The widget is already a child of parent through registration; addWidget additionally
        // enters it in the container's own list of members.
        if (parentKind == WIDGETGROUP || parentKind == TOOLBOX || parentKind == MENU) {
            if (auto* g = dynamic_cast<widgetgroup*>(parent))
                g->addWidget(w);
            else if (auto* t = dynamic_cast<toolbox*>(parent))
                t->addWidget(w);
        }
        buildChildren(node, w, kind);
        // Selections name entries, so they are read once the entries exist.
        int index = 0;
        if (auto* list = dynamic_cast<combobox*>(w); list != nullptr && node.queryIntValue(u"selected", index))
            list->select(index);
        if (auto* t = dynamic_cast<tab*>(w); t != nullptr && node.queryIntValue(u"selected", index))
            t->select(index);
        // Comes after the children are built, because a container sized to its content needs that
        // content first.
        if (readBool(node, u"autosize", false)) {
            if (auto* g = dynamic_cast<widgetgroup*>(w))
                g->autosize();
            else if (auto* t = dynamic_cast<toolbox*>(w))
                t->autosize();
        }
        return w;
    }

    // Builds children in document order with no parent item. Items nested in an item do not pass
    // through here; build handles those itself.
    void buildChildren(xmlElement& node, widget* w, WIDGET_CLASS kind)
    {
        for (xmlElement* child : elements(node))
            build(*child, w, kind, nullptr);
    }

    guiController& gui_;
    wstring prefix_;
    std::string origin_;
    // Prefixed names met so far by check. They are not cleared between runs, so validating twice
    // with one reader would report the names as duplicates; openFromMemory makes a new reader for
    // each descriptor.
    std::set<wstring> names_;
};

} // namespace

const char* kindName(WIDGET_CLASS kind)
{
    for (const kindEntry& e : kinds)
        if (e.kind == kind)
            return e.name;
    return "";
}

// The WIDGET_CLASS_COUNT result doubles as the "unknown element" signal in check, and createWidget
// turns it into an empty pointer.
WIDGET_CLASS kindFromName(const std::string& name)
{
    for (const kindEntry& e : kinds)
        if (name == e.name)
            return e.kind;
    return WIDGET_CLASS_COUNT;
}

// Only constructs: the widget has no name, parent or storage entry until registerWidget runs. A
// new kind needs a case here and a row in kinds, or descriptors cannot create it.
sharedPointer<widget> createWidget(WIDGET_CLASS kind, guiController* owner)
{
    switch (kind) {
    case WIDGET: return sharedPointer<widget>(new widget(owner));
    case PANEL: return sharedPointer<widget>(new panel(owner));
    case TREEVIEW: return sharedPointer<widget>(new treeview(owner));
    case SEPARATOR: return sharedPointer<widget>(new separator(owner));
    case PICTUREBOX: return sharedPointer<widget>(new picturebox(owner));
    case LABEL: return sharedPointer<widget>(new label(owner));
    case RICHTEXTBOX: return sharedPointer<widget>(new richtextbox(owner));
    case BUTTON: return sharedPointer<widget>(new button(owner));
    case ITEM: return sharedPointer<widget>(new item(owner));
    case BUTTONGROUP: return sharedPointer<widget>(new buttongroup(owner));
    case SLIDER: return sharedPointer<widget>(new slider(owner));
    case CHECKBOX: return sharedPointer<widget>(new checkbox(owner));
    case COMBOBOX: return sharedPointer<widget>(new combobox(owner));
    case RADIOBUTTON: return sharedPointer<widget>(new radiobutton(owner));
    case TEXTEDIT: return sharedPointer<widget>(new textedit(owner));
    case WIDGETGROUP: return sharedPointer<widget>(new widgetgroup(owner));
    case MENU: return sharedPointer<widget>(new menu(owner));
    case PROGRESSBAR: return sharedPointer<widget>(new progressbar(owner));
    case SCROLLBAR: return sharedPointer<widget>(new scrollbar(owner));
    case VIDEOBOX: return sharedPointer<widget>(new videobox(owner));
    case WINDOW: return sharedPointer<widget>(new window(nullptr, owner));
    case TOOLBOX: return sharedPointer<widget>(new toolbox(owner));
    case CANVAS: return sharedPointer<widget>(new canvas(owner));
    case TAB: return sharedPointer<widget>(new tab(owner));
    case FULLSCREENTITLEBAR: return sharedPointer<widget>(new fullscreentitlebar(owner));
    case WIDGET_CLASS_COUNT: break;
    }
    return sharedPointer<widget>();
}

guiController::guiController() : guiMutex_(true)
{
    desktopHolder_ = sharedPointer<widget>(new canvas(this));
    // The desktop is held by its own share and is not in widgets_. It therefore does not appear in
    // getWidget, getAllWidgets or the widget count, and code that must reach it handles it
    // separately.
    desktop_ = static_cast<canvas*>(desktopHolder_.get());
    desktop_->setName(u"desktop");
    desktop_->setPosition(0, 0);
    desktop_->setSize(1280, 800);
    desktop_->widgetLayout.setPadding(0);
    skinTable(skin_, colors_);
}

// Fields missing from the list keep their default values: the copy starts with no widgets,
// accelerators, pop-ups, focus or pointer state, since all of these refer to the other GUI's
// widgets. It gets a desktop of its own for the same reason.
guiController::guiController(const guiController& other)
    : dirty(other.dirty), busy(other.busy), guiMutex_(other.guiMutex_), timer_(other.timer_),
      schedule_(other.schedule_), colors_(other.colors_), skin_(other.skin_), texteditFocus_(other.texteditFocus_)
{
    desktopHolder_ = sharedPointer<widget>(new canvas(this));
    desktop_ = static_cast<canvas*>(desktopHolder_.get());
    desktop_->setName(u"desktop");
}

// Takes over state and colours but leaves this controller's widgets and desktop in place.
guiController& guiController::operator=(const guiController& other)
{
    dirty = other.dirty;
    busy = other.busy;
    guiMutex_ = other.guiMutex_;
    timer_ = other.timer_;
    schedule_ = other.schedule_;
    for (std::size_t i = 0; i < colors_.size(); ++i)
        colors_[i] = other.colors_[i];
    skin_ = other.skin_;
    texteditFocus_ = other.texteditFocus_;
    return *this;
}

guiController::~guiController()
{
    // The timer stops before any widget is detached. Detaching comes before clear because clear
    // drops the controller's shares, after which the raw pointers in the list could be dangling.
    timer_.stop();
    // Widgets may outlive the controller in a caller's share: cut them loose.
    for (widget* w : getAllWidgets())
        w->setGuiController(nullptr);
    desktop_->setGuiController(nullptr);
    widgets_.clear();
}

int guiController::getWidgetsCount() const { return widgets_.getEntryCount(); }

// The counter only grows, so keys run "#1", "#2" and so on, and the key of a removed widget is not
// handed out again.
wstring guiController::uniqueName() { return u"#" + widen(std::to_string(++unnamed_)); }

// The single way into the storage for all add and addWidget overloads. It refuses a null widget,
// an empty name and a taken name before changing anything, so a null result leaves both the GUI
// and the widget as they were. A null parent means the desktop.
widget* guiController::registerWidget(const wstring& name, const sharedPointer<widget>& w, widget* parent)
{
    if (w.get() == nullptr || name.empty() || widgets_.isValid(name))
        return nullptr;
    if (!widgets_.addEntry(name, w))
        return nullptr;
    w->setName(name);
    w->setGuiController(this);
    w->connect(parent != nullptr ? parent : desktop_, true);
    return w.get();
}

widget* guiController::add(WIDGET_CLASS kind, const wstring& name, widget* parent)
{
    if (name.empty())
        return add(kind, parent);
    return registerWidget(name, createWidget(kind, this), parent);
}

widget* guiController::add(WIDGET_CLASS kind, const std::string& name, widget* parent)
{
    return add(kind, widen(name), parent);
}

// The storage needs a key, so the widget is registered under a generated one and then its visible
// name is blanked. From here on the key and getName differ, which matters when it is removed.
widget* guiController::add(WIDGET_CLASS kind, widget* parent)
{
    sharedPointer<widget> w = createWidget(kind, this);
    widget* made = registerWidget(uniqueName(), w, parent);
    if (made != nullptr)
        made->setName(wstring()); // found by no name
    return made;
}

widget* guiController::addWidget(const wstring& name, const sharedPointer<widget>& w, widget* parent)
{
    return registerWidget(name, w, parent);
}

widget* guiController::addWidget(const std::string& name, const sharedPointer<widget>& w, widget* parent)
{
    return registerWidget(widen(name), w, parent);
}

widget* guiController::getWidget(const wstring& name)
{
    if (name.empty())
        return nullptr;
    return widgets_.getEntry(name).get();
}

widget* guiController::getWidget(const std::string& name) { return getWidget(widen(name)); }

const widget* guiController::getWidget(const wstring& name) const
{
    if (name.empty())
        return nullptr;
    return widgets_.getEntry(name).get();
}

const widget* guiController::getWidget(const std::string& name) const { return getWidget(widen(name)); }

std::vector<widget*> guiController::getAllWidgets() const
{
    std::vector<widget*> out;
    const int count = widgets_.getEntryCount();
    for (int i = 0; i < count; ++i)
        if (widget* w = widgets_.getEntry(i).get())
            out.push_back(w);
    return out;
}

// Works depth first, so descendants leave the storage before their parent. Null and the desktop
// are refused, and a widget that is not registered gives false.
bool guiController::removeWidget(widget* w)
{
    if (w == nullptr || w == desktop_)
        return false;
    for (widget* child : w->getChildren())
        removeWidget(child);
    if (focus_ == w)
        focus_ = nullptr;
    const int count = widgets_.getEntryCount();
    // Searches by pointer and takes the key from the storage, because getName is empty for an
    // unnamed widget. The widget is disconnected before erase, which may release the last share
    // and end its life.
    for (int i = 0; i < count; ++i)
        if (widgets_.getEntry(i).get() == w) {
            const wstring key = widgets_.getName(i);
            w->link::disconnectFromAllMaster();
            return widgets_.erase(key);
        }
    return false;
}

// Clears the raw pointers to w held for focus, press, hover, border, pop-ups and the running page
// list. It only compares addresses and does not call into w.
void guiController::forgetWidget(widget* w)
{
    if (focus_ == w)
        focus_ = nullptr;
    if (pressed_ == w)
        pressed_ = nullptr, pressedButton_ = -1;
    if (static_cast<widget*>(focusWindow_) == w)
        focusWindow_ = nullptr;
    if (static_cast<widget*>(borderWindow_) == w)
        borderWindow_ = nullptr, borderEdges_ = 0;
    hovered_.erase(std::remove(hovered_.begin(), hovered_.end(), w), hovered_.end());
    // The entry is set to null instead of erased, because runPages is walking this vector by index
    // and erasing would shift the next page into a position already passed.
    if (runningPages_ != nullptr)
        std::replace_if(runningPages_->begin(), runningPages_->end(),
                        [w](window* page) { return static_cast<widget*>(page) == w; }, nullptr);
    popUps_.erase(std::remove(popUps_.begin(), popUps_.end(), w), popUps_.end());
}

// Setting the current focus again raises no events. Otherwise the old widget hears FOCUS_LEAVE
// before the new one hears FOCUS_ENTER, and getFocus already returns the new widget during both.
void guiController::setFocus(widget* w)
{
    if (focus_ == w)
        return;
    widget* old = focus_;
    focus_ = w;
    texteditFocus_ = w != nullptr && w->getClass() == TEXTEDIT;
    if (old != nullptr)
        old->raiseEvent(SYSTEM::INPUT::FOCUS_LEAVE);
    if (w != nullptr) {
        // The search starts at the widget itself and stops at the nearest window. If there is none
        // on the way up, the focus window stays as it was.
        for (widget* up = w; up != nullptr; up = up->getParent())
            if (auto* win = dynamic_cast<window*>(up)) {
                focusWindow_ = win;
                break;
            }
        w->raiseEvent(SYSTEM::INPUT::FOCUS_ENTER);
    }
}

// ---- descriptors

bool guiController::openFromMemory(const std::string& text, widget* parent, const wstring& prefix, bool show,
                                   const std::string& origin)
{
    // The document must outlive the reader's work, since both passes use pointers into it.
    // Creation starts only after validation has passed, and dirty is set only when something may
    // have been created.
    IO::XML::xmlDocument document;
    if (!document.readFrom(text.data(), text.size()) || document.getRootElement() == nullptr) {
        std::printf("guiController::open %s: malformed XML\n", origin.c_str());
        return false;
    }
    nuiReader reader(*this, prefix, origin);
    std::string error;
    xmlElement& root = *document.getRootElement();
    if (!reader.validate(root, error)) {
        std::printf("guiController::open %s: %s\n", origin.c_str(), error.c_str());
        return false;
    }
    reader.create(root, parent, show);
    dirty = true;
    return true;
}

bool guiController::openFromFile(const wstring& path, widget* parent, const wstring& prefix, bool show)
{
    const std::string file = narrow(path);
    // Binary mode keeps the bytes as they are, so no line-ending translation happens before the
    // parser sees them.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::printf("guiController::openFromFile cannot read %s\n", file.c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return openFromMemory(text.str(), parent, prefix, show, file);
}

bool guiController::openFromFile(const std::string& path, widget* parent, const std::string& prefix, bool show)
{
    const wstring widePrefix = widen(prefix);
    return openFromFile(widen(path), parent, widePrefix, show);
}

bool guiController::openFromResource(const wstring& name, const wstring& type, widget* parent,
                                     const wstring& prefix, bool show)
{
    std::string resource = narrow(name);
    const std::string kind = narrow(type);
    auto bytes = OS::findResource(resource, kind);
    if (bytes.data() == nullptr) {
        // "gui.nui" of type "nui" is embedded as "gui" of type "NUI".
        const std::string suffix = "." + kind;
        // The strict comparison leaves at least one character for the base name. For "gui.nui" and
        // type "nui" the suffix is 4 of 7 characters, and the second lookup asks for "gui". Both
        // sides are lowered, so "gui.NUI" matches too; the name as given has already been tried
        // first.
        if (resource.size() > suffix.size()) {
            std::string tail = resource.substr(resource.size() - suffix.size());
            std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string lowered = suffix;
            std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (tail == lowered)
                bytes = OS::findResource(resource.substr(0, resource.size() - suffix.size()), kind);
        }
    }
    if (bytes.data() == nullptr) {
        std::printf("guiController::openFromResource no resource %s of type %s\n", resource.c_str(), kind.c_str());
        return false;
    }
    // The length is passed explicitly, because resource data need not end in a zero byte.
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return openFromMemory(text, parent, prefix, show, resource);
}

bool guiController::openFromResource(const std::string& name, const std::string& type, widget* parent,
                                     const std::string& prefix, bool show)
{
    const wstring widePrefix = widen(prefix);
    const wstring wideType = widen(type);
    const wstring wideName = widen(name);
    return openFromResource(wideName, wideType, parent, widePrefix, show);
}

// ---- colours

window* guiController::getModalWindow() const
{
    if (desktop_ == nullptr)
        return nullptr;
    // The loop runs on to the end, so with several modal windows visible the last child wins. Only
    // direct children of the desktop count; a modal window nested deeper is not found.
    window* found = nullptr;
    for (widget* child : desktop_->getChildren())
        if (auto* w = dynamic_cast<window*>(child); w != nullptr && w->modal.cV() && w->isVisible())
            found = w;
    return found;
}

// Both indexes are checked because enums can carry out-of-range values. A bad pair gives a default
// colour here and is ignored by setColor. Class value 3 with shade 2 reads slot 14.
color guiController::getColor(WIDGET_CLASS_COLOR colorClass, COLOR_SHADE shade) const
{
    if (colorClass < 0 || colorClass >= WIDGET_CLASS_COLOR_COUNT || shade < 0 || shade > 3)
        return {};
    return colors_[static_cast<std::size_t>(colorClass * 4 + shade)];
}

void guiController::setColor(WIDGET_CLASS_COLOR colorClass, COLOR_SHADE shade, const color& c)
{
    if (colorClass < 0 || colorClass >= WIDGET_CLASS_COLOR_COUNT || shade < 0 || shade > 3)
        return;
    colors_[static_cast<std::size_t>(colorClass * 4 + shade)] = c;
}

// Rewrites the whole table, so colours set earlier through setColor are lost. Set the skin first
// and individual colours afterwards.
void guiController::setSkin(GUI_SKIN skin)
{
    skin_ = skin;
    skinTable(skin, colors_);
    dirty = true;
}

// ---- GUI mutex

ulong32 guiController::waitGuiMutex(ulong32 timeoutMs) { return guiMutex_.wait(timeoutMs); }
bool guiController::releaseGuiMutex()
{
    // A worker that held the lock changed widgets or the scene: the next
    // pass of the main loop shows it.
    if (!SYSTEM::guiQueue::isGuiThread())
        SYSTEM::guiQueue::noteChange();
    return guiMutex_.release();
}

// Works in two steps: it collects the visible windows, then runs them. Callbacks can change the
// tree without disturbing the walk, and a page that was hidden while collecting waits for the next
// call even if a callback shows it.
void guiController::runPages()
{
    std::vector<window*> pages;
    std::function<void(widget&)> walk = [&](widget& w) {
        // Returning here cuts off the whole subtree, so a window inside a hidden parent is not run
        // even if its own flag says visible.
        if (!w.isVisible())
            return;
        if (auto* page = dynamic_cast<window*>(&w))
            pages.push_back(page);
        for (widget* child : w.getChildren())
            walk(*child);
    };
    walk(*desktop_);
    // A page's init or update may hide or delete pages: a deleted one is
    // taken off the list (forgetWidget), a hidden one skipped.
    runningPages_ = &pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        window* page = pages[i];
        if (page == nullptr || !page->isVisible())
            continue;
        if (!page->isInitialised()) {
            // Marked before init is called, so a page whose init fails, or which leads back here
            // during init, is not initialised a second time.
            page->markInitialised();
            if (!page->init())
                std::printf("guiController::runPages the page %s failed to initialise\n", narrow(page->getName()).c_str());
        }
        page->update();
        page->draw();
    }
    // The pointer refers to a local vector, so it must be cleared before this method returns;
    // forgetWidget would otherwise write into a dead object.
    runningPages_ = nullptr;
}

void guiController::render()
{
    SYSTEM::updateContext context;
    desktop_->updateWidget(nullptr, context);
}

// ---- headless driving

bool guiController::click(const std::string& name)
{
    widget* w = getWidget(name);
    if (w == nullptr) {
        std::printf("guiController::click no widget %s\n", name.c_str());
        return false;
    }
    // The event is recorded once the widget is found, even if the widget then refuses the click.
    // The result comes from userClick alone.
    noteEvent(SYSTEM::INPUT::MOUSE_LEFT_CLICK);
    if (w->getClass() == TEXTEDIT && w->acceptsInput())
        setFocus(w);
    // Needed besides setFocus, which is called only for a textedit and returns early when that
    // already has the focus. A widget that refuses input does not move the focus window.
    for (widget* up = w; up != nullptr; up = up->getParent())
        if (auto* win = dynamic_cast<window*>(up); win != nullptr && w->acceptsInput()) {
            focusWindow_ = win;
            break;
        }
    return w->userClick();
}

bool guiController::raiseEvent(const std::string& name, EVENT_TYPE type)
{
    // A left click is sent through click so that it acts as a user's click, with focus handling
    // and userClick, instead of only raising the event. click records the event itself, so it is
    // not noted twice.
    if (type == SYSTEM::INPUT::MOUSE_LEFT_CLICK)
        return click(name);
    widget* w = getWidget(name);
    if (w == nullptr)
        return false;
    noteEvent(type);
    return w->raiseEvent(type);
}

// What index means depends on the kind: an entry of a combobox, a page of a tab, an item to click
// in a menu, or a position in the treeview's getAllItems list. The event is recorded even when no
// widget of a fitting kind is found.
bool guiController::selectItem(const std::string& name, int index)
{
    widget* w = getWidget(name);
    noteEvent(SYSTEM::INPUT::SELECTION_CHANGE);
    if (auto* list = dynamic_cast<combobox*>(w))
        return list->userSelect(index);
    if (auto* tabs = dynamic_cast<tab*>(w))
        return tabs->userSelect(index);
    if (auto* m = dynamic_cast<menu*>(w))
        return m->userClickItem(index);
    if (auto* tree = dynamic_cast<treeview*>(w)) {
        const std::vector<item*> all = tree->getAllItems();
        // Checks the sign before the cast, since -1 as an unsigned size would be a huge number.
        // With 3 items, indexes 0 to 2 pass and 3 gives false.
        return index >= 0 && static_cast<std::size_t>(index) < all.size() &&
               tree->userSelect(all[static_cast<std::size_t>(index)], false);
    }
    return false;
}

bool guiController::typeText(const std::string& name, const std::string& text)
{
    // A dynamic_cast of null gives null, so an unknown name and a widget of another kind both end
    // in false. setSliderValue relies on the same.
    auto* edit = dynamic_cast<textedit*>(getWidget(name));
    noteEvent(SYSTEM::INPUT::TEXT_CHANGE);
    return edit != nullptr && edit->userType(widen(text));
}

bool guiController::setSliderValue(const std::string& name, float v)
{
    auto* s = dynamic_cast<slider*>(getWidget(name));
    noteEvent(SYSTEM::INPUT::VALUE_CHANGE);
    return s != nullptr && s->userSetValue(v);
}

} // namespace NUX::GUI
