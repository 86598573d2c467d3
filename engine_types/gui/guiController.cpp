#include "engine_types/gui/guiController.h"

#include "engine_types/gui/guiText.h"
#include "engine_types/gui/winMain.h"
#include "platform/os/osResource.h"

#include <pugixml.hpp>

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

struct kindEntry {
    const char* name;
    WIDGET_CLASS kind;
};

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

bool holdsItems(WIDGET_CLASS k) { return k == COMBOBOX || k == BUTTONGROUP || k == MENU || k == TREEVIEW; }

void skinTable(GUI_SKIN skin, std::array<color, WIDGET_CLASS_COLOR_COUNT * 4>& table)
{
    const bool dark = skin == SKIN_DARK;
    for (int c = 0; c < WIDGET_CLASS_COLOR_COUNT; ++c) {
        float base = dark ? 0.20f : 0.85f;
        if (c == COLOR_DESKTOP)
            base = dark ? 0.12f : 0.93f;
        else if (c == COLOR_BUTTON || c == COLOR_ITEM || c == COLOR_COMBOBOX)
            base = dark ? 0.28f : 0.78f;
        else if (c == COLOR_TEXT)
            base = dark ? 0.92f : 0.08f;
        const float accent = dark ? 0.10f : -0.10f;
        // Shades are worked out in 0..1 and stored as bytes.
        auto shade = [](float r, float g, float b, float a) {
            auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            return color(byte(r), byte(g), byte(b), byte(a));
        };
        const color normal = shade(base, base, base * (dark ? 1.1f : 1.0f), 1.0f);
        const color high = shade(base + accent, base + accent, base + accent * 2, 1.0f);
        const color disabled = shade(base * 0.7f + 0.15f, base * 0.7f + 0.15f, base * 0.7f + 0.15f, 0.6f);
        const color down = shade(0.20f, 0.45f, 0.75f, 1.0f);
        table[static_cast<std::size_t>(c * 4 + 0)] = normal;
        table[static_cast<std::size_t>(c * 4 + 1)] = high;
        table[static_cast<std::size_t>(c * 4 + 2)] = disabled;
        table[static_cast<std::size_t>(c * 4 + 3)] = down;
    }
}

// ---- descriptor reading

bool readBool(const pugi::xml_attribute& a, bool fallback)
{
    if (!a)
        return fallback;
    const std::string v = a.as_string();
    if (v == "true" || v == "1" || v == "yes")
        return true;
    if (v == "false" || v == "0" || v == "no")
        return false;
    return fallback;
}

bool isNumber(const char* text)
{
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    while (end != nullptr && *end == ' ')
        ++end;
    return end != text && end != nullptr && *end == '\0' && std::isfinite(v);
}

class nuiReader {
public:
    nuiReader(guiController& gui, const wstring& prefix, std::string origin)
        : gui_(gui), prefix_(prefix), origin_(std::move(origin))
    {
    }

    // Checks the whole document first so that a bad descriptor adds nothing.
    bool validate(const pugi::xml_node& root, std::string& error)
    {
        if (std::strcmp(root.name(), "nui") != 0) {
            error = "the root element is not <nui>";
            return false;
        }
        const int version = root.attribute("version").as_int(0);
        if (version < 1 || version > guiController::nuiVersion) {
            error = "unsupported version " + std::string(root.attribute("version").as_string("(none)"));
            return false;
        }
        for (pugi::xml_node child : root.children())
            if (child.type() == pugi::node_element && !check(child, WIDGET_CLASS_COUNT, error))
                return false;
        return true;
    }

    void create(const pugi::xml_node& root, widget* parent, bool show)
    {
        for (pugi::xml_node child : root.children())
            if (child.type() == pugi::node_element)
                if (widget* w = build(child, parent, WIDGET_CLASS_COUNT, nullptr))
                    if (!show)
                        w->setVisible(false);
    }

private:
    bool check(const pugi::xml_node& node, WIDGET_CLASS parentKind, std::string& error)
    {
        const WIDGET_CLASS kind = kindFromName(node.name());
        if (kind == WIDGET_CLASS_COUNT) {
            error = "unknown element <" + std::string(node.name()) + ">";
            return false;
        }
        if (kind == ITEM && !holdsItems(parentKind) && parentKind != ITEM) {
            error = "<item> outside a combobox, buttongroup, menu or treeview";
            return false;
        }
        if (parentKind == ITEM && kind != ITEM) {
            error = "<" + std::string(node.name()) + "> inside an <item>";
            return false;
        }
        if (holdsItems(parentKind) && kind != ITEM && parentKind != MENU) {
            error = "<" + std::string(node.name()) + "> inside a list of items";
            return false;
        }
        const std::string id = node.attribute("id").as_string();
        if (!id.empty()) {
            const wstring full = prefix_ + widen(id);
            if (!names_.insert(full).second || gui_.getWidget(full) != nullptr) {
                error = "the name \"" + narrow(full) + "\" is used twice";
                return false;
            }
        }
        for (const char* number : {"x", "y", "width", "height"}) {
            const pugi::xml_attribute a = node.attribute(number);
            if (a && !isNumber(a.as_string())) {
                error = "attribute " + std::string(number) + " of \"" + id + "\" is not a number";
                return false;
            }
        }
        for (pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element && !check(child, kind, error))
                return false;
        return true;
    }

    void apply(widget& w, const pugi::xml_node& node)
    {
        if (auto a = node.attribute("caption"))
            w.setCaption(widen(a.as_string()), false);
        if (auto a = node.attribute("tooltip"))
            w.setToolTip(widen(a.as_string()));
        if (auto a = node.attribute("font"))
            w.setIdFont(std::string(a.as_string()), false);
        if (auto a = node.attribute("orientation"))
            w.setOrientation(std::string(a.as_string()) == "horizontal" ? ORIENTATION_HORIZONTAL
                                                                        : ORIENTATION_VERTICAL);
        const auto x = node.attribute("x"), y = node.attribute("y");
        if (x || y)
            w.setPosition(x.as_float(0), y.as_float(0));
        const auto width = node.attribute("width"), height = node.attribute("height");
        if (width || height)
            w.setSize(width.as_float(w.getWidth()), height.as_float(w.getHeight()));
        if (auto a = node.attribute("min"))
            w.valueMin = a.as_float();
        if (auto a = node.attribute("max"))
            w.valueMax = a.as_float();
        if (auto a = node.attribute("value"))
            w.setValue(a.as_float());
        w.setEnabled(readBool(node.attribute("enabled"), true));
        w.setVisible(readBool(node.attribute("visible"), true));
        w.setChecked(readBool(node.attribute("checked"), false));
        if (auto* b = dynamic_cast<button*>(&w)) {
            b->setCheckable(readBool(node.attribute("checkable"), false));
            if (auto a = node.attribute("icon"))
                b->setIcon(std::string(a.as_string()));
        }
        if (auto* p = dynamic_cast<picturebox*>(&w))
            p->setImage(widen(node.attribute("image").as_string()));
        if (auto* t = dynamic_cast<textedit*>(&w)) {
            t->readOnly = readBool(node.attribute("readonly"), false);
            t->maxLength = node.attribute("maxlength").as_uint(0);
        }
        if (auto* tv = dynamic_cast<treeview*>(&w))
            tv->setSelectionMode(readBool(node.attribute("multiple"), false) ? SELECTION_MULTIPLE : SELECTION_SINGLE);
    }

    widget* build(const pugi::xml_node& node, widget* parent, WIDGET_CLASS parentKind, item* parentItem)
    {
        const WIDGET_CLASS kind = kindFromName(node.name());
        const std::string id = node.attribute("id").as_string();
        const wstring name = id.empty() ? wstring() : prefix_ + widen(id);
        widget* w = nullptr;
        if (kind == ITEM) {
            auto* row = new item(&gui_);
            sharedPointer<widget> entry(row);
            row->setName(name);
            apply(*row, node);
            if (auto a = node.attribute("icon"))
                row->setItemIcon(widen(a.as_string()));
            row->expanded = readBool(node.attribute("expanded"), false);
            if (parentItem != nullptr) {
                parentItem->addChild(entry);
            } else if (auto* list = dynamic_cast<listwidget*>(parent)) {
                list->addItem(entry, false);
            }
            if (!name.empty())
                gui_.addWidget(name, entry, nullptr);
            // addWidget connected it to the desktop: items live in their list.
            row->link::disconnectFromAllMaster();
            w = row;
            for (pugi::xml_node child : node.children())
                if (child.type() == pugi::node_element)
                    build(child, parent, ITEM, row);
            return w;
        }
        w = name.empty() ? gui_.add(kind, parent) : gui_.add(kind, name, parent);
        if (w == nullptr)
            return nullptr;
        apply(*w, node);
        if (parentKind == TAB)
            if (auto* t = dynamic_cast<tab*>(parent))
                t->addTab(w->getCaption(), w->getName(), widen(node.attribute("icon").as_string()), -1);
        if ((parentKind == WIDGETGROUP || parentKind == TOOLBOX || parentKind == MENU) && kind != ITEM) {
            if (auto* g = dynamic_cast<widgetgroup*>(parent))
                g->addWidget(w);
            else if (auto* t = dynamic_cast<toolbox*>(parent))
                t->addWidget(w);
        }
        for (pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element)
                build(child, w, kind, nullptr);
        if (auto* list = dynamic_cast<combobox*>(w)) {
            if (auto a = node.attribute("selected"))
                list->select(a.as_int(-1));
        }
        if (auto* t = dynamic_cast<tab*>(w))
            if (auto a = node.attribute("selected"))
                t->select(a.as_int(0));
        return w;
    }

    guiController& gui_;
    wstring prefix_;
    std::string origin_;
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

WIDGET_CLASS kindFromName(const std::string& name)
{
    for (const kindEntry& e : kinds)
        if (name == e.name)
            return e.kind;
    return WIDGET_CLASS_COUNT;
}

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
    desktop_ = static_cast<canvas*>(desktopHolder_.get());
    desktop_->setName(u"desktop");
    desktop_->setPosition(0, 0);
    desktop_->setSize(1280, 800);
    skinTable(skin_, colors_);
}

guiController::guiController(const guiController& other)
    : dirty(other.dirty), busy(other.busy), guiMutex_(other.guiMutex_), timer_(other.timer_),
      schedule_(other.schedule_), colors_(other.colors_), skin_(other.skin_), texteditFocus_(other.texteditFocus_)
{
    desktopHolder_ = sharedPointer<widget>(new canvas(this));
    desktop_ = static_cast<canvas*>(desktopHolder_.get());
    desktop_->setName(u"desktop");
}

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
    timer_.stop();
    // Widgets may outlive the controller in a caller's share: cut them loose.
    for (widget* w : getAllWidgets())
        w->setGuiController(nullptr);
    desktop_->setGuiController(nullptr);
    widgets_.clear();
}

int guiController::getWidgetsCount() const { return widgets_.getEntryCount(); }

wstring guiController::uniqueName() { return u"#" + widen(std::to_string(++unnamed_)); }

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

bool guiController::removeWidget(widget* w)
{
    if (w == nullptr || w == desktop_)
        return false;
    for (widget* child : w->getChildren())
        removeWidget(child);
    if (focus_ == w)
        focus_ = nullptr;
    const int count = widgets_.getEntryCount();
    for (int i = 0; i < count; ++i)
        if (widgets_.getEntry(i).get() == w) {
            const wstring key = widgets_.getName(i);
            w->link::disconnectFromAllMaster();
            return widgets_.erase(key);
        }
    return false;
}

void guiController::forgetWidget(widget* w)
{
    if (focus_ == w)
        focus_ = nullptr;
}

void guiController::setFocus(widget* w)
{
    focus_ = w;
    texteditFocus_ = w != nullptr && w->getClass() == TEXTEDIT;
}

// ---- descriptors

bool guiController::openFromMemory(const std::string& text, widget* parent, const wstring& prefix, bool show,
                                   const std::string& origin)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        std::printf("guiController::open %s: malformed XML at offset %td: %s\n", origin.c_str(), parsed.offset,
                    parsed.description());
        return false;
    }
    nuiReader reader(*this, prefix, origin);
    std::string error;
    const pugi::xml_node root = document.document_element();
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
    window* found = nullptr;
    for (widget* child : desktop_->getChildren())
        if (auto* w = dynamic_cast<window*>(child); w != nullptr && w->modal.cV() && w->isVisible())
            found = w;
    return found;
}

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

void guiController::setSkin(GUI_SKIN skin)
{
    skin_ = skin;
    skinTable(skin, colors_);
    dirty = true;
}

// ---- GUI mutex

ulong32 guiController::waitGuiMutex(ulong32 timeoutMs) { return guiMutex_.wait(timeoutMs); }
bool guiController::releaseGuiMutex() { return guiMutex_.release(); }

// ---- layout

namespace {
void defaultSize(widget& w)
{
    if (w.hasSize())
        return;
    const float text = 7.0f * static_cast<float>(w.getCaption().size());
    float width = 100, height = 24;
    switch (w.getClass()) {
    case BUTTON: width = std::max(80.0f, text + 20); break;
    case LABEL: width = std::max(40.0f, text + 8), height = 20; break;
    case CHECKBOX:
    case RADIOBUTTON: width = text + 32, height = 22; break;
    case SLIDER:
    case SCROLLBAR:
    case PROGRESSBAR:
    case TEXTEDIT:
    case COMBOBOX: width = 180, height = 22; break;
    case TREEVIEW: width = 220, height = 160; break;
    case CANVAS: width = 320, height = 240; break;
    case PICTUREBOX: width = 64, height = 64; break;
    case SEPARATOR: width = 180, height = 2; break;
    case BUTTONGROUP: width = 200, height = 24; break;
    default: width = 0, height = 0; break; // containers fit their children
    }
    w.placeSize(width, height);
}
} // namespace

void guiController::layoutChildren(widget& container)
{
    const layout& rule = container.widgetLayout;
    const bool horizontal = container.getOrientation() == ORIENTATION_HORIZONTAL;
    float cursor = static_cast<float>(horizontal ? rule.paddingLeft : rule.paddingTop);
    float extentW = 0, extentH = 0;
    for (widget* child : container.getChildren()) {
        if (!child->isVisible())
            continue;
        defaultSize(*child);
        layoutChildren(*child);
        if (!child->hasPosition()) {
            if (horizontal)
                child->place(cursor, static_cast<float>(rule.paddingTop));
            else
                child->place(static_cast<float>(rule.paddingLeft), cursor);
            cursor += (horizontal ? child->getWidth() : child->getHeight()) + static_cast<float>(rule.spacing);
        }
        extentW = std::max(extentW, child->getPositionX() + child->getWidth());
        extentH = std::max(extentH, child->getPositionY() + child->getHeight());
    }
    if (!container.hasSize() && &container != desktop_) {
        const float w = std::max(extentW + static_cast<float>(rule.paddingRight), container.getWidth());
        const float h = std::max(extentH + static_cast<float>(rule.paddingBottom), container.getHeight());
        container.placeSize(w, h);
    }
    container.widgetLayout.dirty = false;
}

void guiController::layoutAll() { layoutChildren(*desktop_); }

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
    noteEvent(SYSTEM::INPUT::MOUSE_LEFT_CLICK);
    if (w->getClass() == TEXTEDIT && w->acceptsInput())
        setFocus(w);
    return w->userClick();
}

bool guiController::raiseEvent(const std::string& name, EVENT_TYPE type)
{
    if (type == SYSTEM::INPUT::MOUSE_LEFT_CLICK)
        return click(name);
    widget* w = getWidget(name);
    if (w == nullptr)
        return false;
    noteEvent(type);
    return w->raiseEvent(type);
}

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
        return index >= 0 && static_cast<std::size_t>(index) < all.size() &&
               tree->userSelect(all[static_cast<std::size_t>(index)], false);
    }
    return false;
}

bool guiController::typeText(const std::string& name, const std::string& text)
{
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

bool guiController::pressKey(std::int32_t keyCode)
{
    inputEvent down;
    down.keyCode = keyCode;
    down.x = mouseX_, down.y = mouseY_;
    inputEvent up = down;
    if (mainWindow_ != nullptr) {
        mainWindow_->raiseInputEvent(SYSTEM::INPUT::KEY_DOWN, down);
        mainWindow_->raiseInputEvent(SYSTEM::INPUT::KEY_UP, up);
    } else {
        raiseWindowEvent(SYSTEM::INPUT::KEY_DOWN, down);
        raiseWindowEvent(SYSTEM::INPUT::KEY_UP, up);
    }
    return true;
}

void guiController::raiseWindowEvent(EVENT_TYPE type, inputEvent& event)
{
    noteEvent(type);
    for (widget* w : getAllWidgets())
        if (auto* win = dynamic_cast<window*>(w))
            if (win->acceptsInput()) {
                inputEvent copy = event;
                win->raiseAbsoluteEvent(type, copy);
            }
}

} // namespace NUX::GUI
