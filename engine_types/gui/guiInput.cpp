// Input routing of guiController: pointer and key reports of a back end
// become the engine's events on the widgets, the focus window and the
// accelerators (contracts in guiController.h).
#include "engine_types/gui/guiController.h"

#include "engine_types/gui/guiText.h"
#include "engine_types/gui/winMain.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace NUX::GUI {

namespace INPUT = SYSTEM::INPUT;

namespace {

// Kinds for which pointerButton follows the left button's down event with MOUSE_LEFT_PRESS. Other
// kinds get just the down event.
bool editsAValue(WIDGET_CLASS kind)
{
    return kind == SLIDER || kind == SCROLLBAR || kind == TEXTEDIT || kind == COMBOBOX || kind == BUTTONGROUP;
}

// The search starts at the widget itself, so a window yields itself and not the window around it.
// Null in gives null out, which lets pointerButton pass a missed hit straight in.
window* windowOf(widget* w)
{
    for (; w != nullptr; w = w->getParent())
        if (auto* win = dynamic_cast<window*>(w))
            return win;
    return nullptr;
}

// Decides whether deepest may look below a widget. A closed tool box hides its children from the
// pointer. Tree views, combo boxes and button groups answer for their whole area, so events reach
// them and not their parts.
bool shownChildren(const widget& w)
{
    if (w.getClass() == TOOLBOX && !static_cast<const toolbox&>(w).isOpen())
        return false;
    return w.getClass() != TREEVIEW && w.getClass() != COMBOBOX && w.getClass() != BUTTONGROUP;
}

// Depth-first search for the innermost visible widget at a point. A child is reached only through
// parents that contain the point too, so a part that sticks out of its parent cannot be hit there.
// When no child matches, the widget itself is the hit.
widget* deepest(widget& w, float x, float y)
{
    if (!w.isVisible() || !w.isInRect(x, y))
        return nullptr;
    // The border band of a free window is the window's, for resizing.
    if (auto* win = dynamic_cast<window*>(&w); win != nullptr && win->borderAt(x, y) != 0)
        return &w;
    if (shownChildren(w)) {
        const std::vector<widget*> children = w.getChildren();
        // Backwards, because later siblings lie in front of earlier ones; a forward walk would
        // return the covered widget where two overlap.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            // Open pop-ups are searched first, by widgetAt.
            if (auto* m = dynamic_cast<menu*>(*it); m != nullptr && m->isPopUp())
                continue;
            if (widget* hit = deepest(**it, x, y))
                return hit;
        }
    }
    return &w;
}

inputEvent pointerEvent(float x, float y, int button, std::int32_t modifiers, widget* source)
{
    inputEvent e;
    e.x = x, e.y = y;
    e.button = button;
    e.modifiers = modifiers;
    // The source travels as the integer value of a widget pointer, so code that fills it from a
    // derived pointer must convert to widget* first, as pointerMove does for border windows.
    e.source = reinterpret_cast<std::uintptr_t>(source);
    return e;
}

// The event comes in by value, so a handler that changes it does not affect the caller's copy. A
// null widget is skipped, which spares callers the test when nothing was hit.
void raiseOn(widget* w, EVENT_TYPE type, inputEvent event)
{
    if (w != nullptr)
        w->raiseEvent(type, event);
}

} // namespace

// Layers are asked from front to back: pop-ups with the last opened first, then the modal window,
// then the desktop. While a modal window is shown the desktop is not searched, so a point outside
// that window gives null. The bare desktop also counts as no hit.
widget* guiController::widgetAt(float x, float y) const
{
    for (auto it = popUps_.rbegin(); it != popUps_.rend(); ++it)
        if ((*it)->isVisible() && (*it)->isInRect(x, y))
            return *it;
    if (window* modal = getModalWindow())
        return deepest(*modal, x, y);
    if (desktop_ == nullptr)
        return nullptr;
    widget* hit = deepest(*desktop_, x, y);
    return hit == desktop_ ? nullptr : hit;
}

// A modal window wins over all else, without asking whether it accepts input. Next comes the
// window last pressed in, then the window around the focused widget. Each of these two is passed
// over while it refuses input, so the result can be null.
window* guiController::getFocusWindow() const
{
    if (window* modal = getModalWindow())
        return modal;
    if (focusWindow_ != nullptr && focusWindow_->acceptsInput())
        return focusWindow_;
    if (focus_ != nullptr)
        if (window* w = windowOf(focus_); w != nullptr && w->acceptsInput())
            return w;
    return nullptr;
}

void guiController::pointerMove(float x, float y)
{
    mouseX_ = x, mouseY_ = y;
    widget* hit = widgetAt(x, y);
    std::vector<widget*> chain;
    // The chain runs from the hit up to, but without, the desktop. Going from one button to
    // another in the same window therefore leaves the first and enters the second, while the
    // window, present in both chains, gets neither event.
    for (widget* w = hit; w != nullptr && w != desktop_; w = w->getParent())
        chain.push_back(w);
    // Leave what is no longer under the pointer (innermost first), then
    // enter what is new (outermost first).
    const std::vector<widget*> before = hovered_;
    // Stored before any event goes out, so a handler that causes another pointerMove compares
    // against the new chain. The loops below work on the local copies.
    hovered_ = chain;
    for (widget* w : before)
        if (std::find(chain.begin(), chain.end(), w) == chain.end())
            raiseOn(w, INPUT::MOUSE_MOVE_LEAVE, pointerEvent(x, y, -1, 0, w));
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (std::find(before.begin(), before.end(), *it) == before.end())
            raiseOn(*it, INPUT::MOUSE_MOVE_ENTER, pointerEvent(x, y, -1, 0, *it));
    // A canvas gets enter and leave events but no plain move; while a pick is running its moves go
    // out as SCENE_PICK_MOVE further down.
    if (hit != nullptr && hit->getClass() != CANVAS)
        raiseOn(hit, INPUT::MOUSE_MOVE, pointerEvent(x, y, -1, 0, hit));
    // The border of a free window: entered and left as the pointer crosses
    // it (a resize in progress keeps its window).
    if (pressed_ == nullptr || !dragging_) {
        // deepest returns the window itself for its border band, so a hit on a child widget gives
        // no border window here. A hit inside the window but off the band has edges 0 and is
        // dropped as well.
        auto* border = dynamic_cast<window*>(hit);
        const int edges = border != nullptr ? border->borderAt(x, y) : 0;
        if (edges == 0)
            border = nullptr;
        if (border != borderWindow_) {
            // One event serves both calls: it first names the window being left, then its source
            // is changed to the window being entered.
            inputEvent e = pointerEvent(x, y, -1, 0, borderWindow_);
            if (borderWindow_ != nullptr)
                borderWindow_->onBorderMouseMoveLeave(&e);
            borderWindow_ = border;
            e.source = reinterpret_cast<std::uintptr_t>(static_cast<widget*>(border));
            if (border != nullptr)
                border->onBorderMouseMoveEnter(&e);
        }
        // Refreshed even when the window stays the same, since the pointer can slide from one edge
        // to another. During a drag the whole block is skipped, so the edges stay as they were
        // when the drag began.
        borderEdges_ = edges;
    }
    // Only a left press turns moves into picking or dragging. These events go to the pressed
    // widget, wherever the pointer is now.
    if (pressed_ != nullptr && pressedButton_ == 0) {
        if (picking_) {
            raiseOn(pressed_, INPUT::SCENE_PICK_MOVE, pointerEvent(x, y, 0, 0, pressed_));
        } else if (pressed_->getClass() != CANVAS) {
            const float dx = x - pressX_, dy = y - pressY_;
            // A drag starts once the pointer is 3 units away from the press point, compared as
            // squares: an offset of (2, 2) gives 8 and is still a press, (3, 0) gives 9 and starts
            // it. After that dragging_ holds until the button state is reset, even if the pointer
            // comes back.
            if (!dragging_ && dx * dx + dy * dy >= 9.0f) {
                dragging_ = true;
                // The start is reported at the press point, not at the present position, so a
                // handler can measure the movement from where the user took hold.
                inputEvent e = pointerEvent(pressX_, pressY_, 0, 0, pressed_);
                if (auto* win = dynamic_cast<window*>(pressed_); win != nullptr && win->acceptsInput())
                    win->onMouseDragEnter(&e);
                if (auto* box = dynamic_cast<toolbox*>(pressed_))
                    box->beginCaptionDrag(&e);
                raiseOn(pressed_, INPUT::MOUSE_DRAG_ENTER, e);
            }
            // Not an else: the move that starts the drag also delivers its first drag step, so the
            // distance covered up to the threshold is not lost.
            if (dragging_) {
                inputEvent e = pointerEvent(x, y, 0, 0, pressed_);
                if (auto* win = dynamic_cast<window*>(pressed_); win != nullptr && win->acceptsInput())
                    win->onMouseDrag(&e);
                if (auto* box = dynamic_cast<toolbox*>(pressed_))
                    box->onMouseDrag(&e);
                raiseOn(pressed_, INPUT::MOUSE_DRAG, e);
            }
        }
    }
}

void guiController::pointerButton(float x, float y, int buttonIndex, bool down, std::int32_t modifiers,
                                  std::uint64_t time)
{
    // Buttons are 0 left, 1 right and 2 middle. The index selects from the two event tables below,
    // so any other value has to be turned away here.
    if (buttonIndex < 0 || buttonIndex > 2)
        return;
    mouseX_ = x, mouseY_ = y;
    widget* hit = widgetAt(x, y);
    static constexpr EVENT_TYPE downs[3] = {INPUT::MOUSE_LEFT_BUTTON_DOWN, INPUT::MOUSE_RIGHT_BUTTON_DOWN,
                                            INPUT::MOUSE_MIDDLE_BUTTON_DOWN};
    static constexpr EVENT_TYPE ups[3] = {INPUT::MOUSE_LEFT_BUTTON_UP, INPUT::MOUSE_RIGHT_BUTTON_UP,
                                          INPUT::MOUSE_MIDDLE_BUTTON_UP};
    if (down) {
        // A press outside every open pop-up closes them.
        if (!popUps_.empty()) {
            // widgetAt returns an open pop-up itself and not one of its rows, so comparing
            // pointers is enough. A press on a menu bar leaves the pop-ups open. The hit was found
            // before the closing, so the same press still acts on the widget it landed on.
            const bool onPopUp = std::any_of(popUps_.begin(), popUps_.end(), [&](menu* m) { return m == hit; });
            const auto* bar = dynamic_cast<const menu*>(hit);
            if (!onPopUp && (bar == nullptr || !bar->isMenuBar()))
                closeAllPopUps();
        }
        // Any button moves the keyboard focus window. A press that hits nothing leaves it as it
        // was, and the function then returns without starting a press.
        if (window* w = windowOf(hit))
            focusWindow_ = w;
        if (hit == nullptr)
            return;
        // A left press brings the free windows and tool boxes around the
        // widget in front of their siblings.
        if (buttonIndex == 0) {
            inputEvent e = pointerEvent(x, y, 0, modifiers, hit);
            for (widget* w = hit; w != nullptr && w != desktop_; w = w->getParent()) {
                // Only widgets that accept input and have a position of their own take part; the
                // walk goes on to the outer ones, so nested free windows are all reached.
                if (!w->acceptsInput() || !w->hasPosition())
                    continue;
                if (auto* win = dynamic_cast<window*>(w))
                    win->onMouseLeftClick(&e);
                else if (auto* box = dynamic_cast<toolbox*>(w))
                    box->onMouseLeftClick(&e);
            }
        }
        noteEvent(downs[buttonIndex]);
        pressed_ = hit;
        pressedButton_ = buttonIndex;
        pressX_ = x, pressY_ = y;
        dragging_ = false;
        // The second press must use the same button, come at most 400 time units later and lie
        // less than 5 units away in both x and y. The time difference is unsigned, so a clock that
        // steps back gives a huge value and no double click.
        const bool twice = lastDownButton_ == buttonIndex && time - lastDownTime_ <= 400 &&
                           std::fabs(x - lastDownX_) < 5 && std::fabs(y - lastDownY_) < 5;
        // A double click clears the remembered button, so a third quick press starts anew. Left
        // presses at 0, 300 and 600 give single, double, single; without the -1 the third would be
        // a double click too.
        lastDownButton_ = twice ? -1 : buttonIndex;
        lastDownTime_ = time, lastDownX_ = x, lastDownY_ = y;
        raiseOn(hit, downs[buttonIndex], pointerEvent(x, y, buttonIndex, modifiers, hit));
        if (buttonIndex == 0 && editsAValue(hit->getClass()))
            raiseOn(hit, INPUT::MOUSE_LEFT_PRESS, pointerEvent(x, y, 0, modifiers, hit));
        if (buttonIndex == 1)
            raiseOn(hit, INPUT::MOUSE_RIGHT_PRESS, pointerEvent(x, y, 1, modifiers, hit));
        if (buttonIndex == 0 && hit->getClass() == CANVAS) {
            // From here until the release, pointerMove sends pick moves to the canvas in place of
            // drag events.
            picking_ = true;
            raiseOn(hit, INPUT::SCENE_PICK, pointerEvent(x, y, 0, modifiers, hit));
        }
        // The double click is raised on the second press, after its normal down event and not on
        // the release. The middle button has none.
        if (twice && buttonIndex < 2)
            raiseOn(hit, buttonIndex == 0 ? INPUT::MOUSE_LEFT_DOUBLE_CLICK : INPUT::MOUSE_RIGHT_DOUBLE_CLICK,
                    pointerEvent(x, y, buttonIndex, modifiers, hit));
        return;
    }
    widget* source = pressed_;
    // A release ends only the press of its own button. After left down and right down,
    // pressedButton_ is 1, so left up raises just its up event and the right press goes on.
    const bool sameButton = pressedButton_ == buttonIndex;
    if (!sameButton)
        source = nullptr;
    noteEvent(ups[buttonIndex]);
    // The up event goes to whatever lies under the pointer now, whereas the end of a pick or drag
    // below goes to the widget that was pressed, even if the pointer has left it.
    raiseOn(hit, ups[buttonIndex], pointerEvent(x, y, buttonIndex, modifiers, hit));
    if (source != nullptr) {
        if (picking_ && buttonIndex == 0)
            raiseOn(source, INPUT::SCENE_PICK_END, pointerEvent(x, y, 0, modifiers, source));
        if (dragging_) {
            inputEvent e = pointerEvent(x, y, 0, modifiers, source);
            if (auto* win = dynamic_cast<window*>(source); win != nullptr && win->acceptsInput())
                win->onMouseDragLeave(&e);
            if (auto* box = dynamic_cast<toolbox*>(source))
                box->endCaptionDrag();
            raiseOn(source, INPUT::MOUSE_DRAG_LEAVE, e);
        } else if (source == hit && source->getClass() != CANVAS && buttonIndex > 0) {
            // A click needs press and release on the same widget. Only the right and middle
            // buttons get a click event here. They never start a drag, so the pointer may wander
            // off and return in between.
            raiseOn(source, buttonIndex == 1 ? INPUT::MOUSE_RIGHT_CLICK : INPUT::MOUSE_MIDDLE_CLICK,
                    pointerEvent(x, y, buttonIndex, modifiers, source));
        }
        if (source == hit && buttonIndex == 1 && !dragging_) {
            // The pop-up of the widget or of the nearest parent that has one.
            for (widget* w = source; w != nullptr; w = w->getParent()) {
                // The menu set by pointer comes before the one looked up by name. A tree view with
                // more than one selected item replaces either with its multiple-selection menu, if
                // it has one.
                menu* popUp = w->getPopUpMenuPointer();
                if (popUp == nullptr && !w->getPopUpMenu().empty())
                    popUp = getMenu(w->getPopUpMenu());
                if (auto* tree = dynamic_cast<treeview*>(w);
                    tree != nullptr && tree->getSelectedItems().size() > 1 &&
                    tree->getPopUpMenuPointerMultipleSelection() != nullptr)
                    popUp = tree->getPopUpMenuPointerMultipleSelection();
                // A widget that refuses input does not end the search; its parents may still offer
                // a menu. The menu is chosen before POPUP_MENU is raised, so a handler can alter
                // its content before it is shown but not swap it for another.
                if (popUp != nullptr && w->acceptsInput()) {
                    raiseOn(w, INPUT::POPUP_MENU, pointerEvent(x, y, 1, modifiers, w));
                    popUp->showPopUp(x, y);
                    break;
                }
            }
        }
    }
    // Reset last, so the handlers above still find the press state in place.
    if (sameButton) {
        pressed_ = nullptr;
        pressedButton_ = -1;
        dragging_ = picking_ = false;
    }
}

void guiController::pointerWheel(float x, float y, int delta)
{
    widget* hit = widgetAt(x, y);
    if (hit == nullptr || hit->getClass() == CANVAS)
        return;
    inputEvent e = pointerEvent(x, y, -1, 0, hit);
    e.wheel = delta;
    noteEvent(INPUT::MOUSE_WHEEL);
    hit->raiseEvent(INPUT::MOUSE_WHEEL, e);
    // Then the nearest scrolled group around it moves its content (three
    // lines a notch; the wheel turned away from the user scrolls down).
    // Widgets that edit a value with the wheel keep it to themselves.
    if (hit->getClass() == SLIDER || hit->getClass() == SCROLLBAR || hit->getClass() == COMBOBOX)
        return;
    for (widget* w = hit; w != nullptr; w = w->getParent()) {
        // The walk starts at the hit itself and stops at the innermost group that can scroll;
        // groups that show no scrollbar or arrows, or refuse input, are passed over in favour of
        // an outer one.
        if (w->getClass() != WIDGETGROUP)
            continue;
        auto* group = dynamic_cast<widgetgroup*>(w);
        if (group != nullptr && group->isScrollbarOrArrowsVisible() && group->acceptsInput()) {
            // The sign is turned round: with a line height of 16, a delta of -1 scrolls by +48 and
            // a delta of 2 by -96.
            group->scrollBy(-static_cast<float>(delta) * 3.0f * static_cast<float>(getLineHeight()));
            pointerMove(x, y); // what lies under the pointer has changed
            return;
        }
    }
}

// ---- keys

void guiController::deliverKey(EVENT_TYPE type, inputEvent& event)
{
    noteEvent(type);
    // Without a main window the event goes straight to the windows, so keys work in that case as
    // well.
    if (mainWindow_ != nullptr)
        mainWindow_->raiseInputEvent(type, event); // the main window's own callbacks, then raiseWindowEvent
    else
        raiseWindowEvent(type, event);
}

namespace {

// The button of a modal window that Enter (its OK) or Escape (its Cancel,
// else its Close, else its OK) presses: found by the name the window's
// descriptor gives it, shown and taking input; null when it has none.
button* dialogButton(window& modal, bool enter)
{
    static const wstring okName = u"gOk", cancelName = u"gCancel", closeName = u"gClose";
    const std::vector<const wstring*> wanted =
        enter ? std::vector<const wstring*>{&okName} : std::vector<const wstring*>{&cancelName, &closeName, &okName};
    // The names form the outer loop, so a Cancel button anywhere in the window wins over a Close
    // button that the walk would meet earlier.
    for (const wstring* name : wanted) {
        button* found = nullptr;
        std::function<void(widget&)> walk = [&](widget& w) {
            // An invisible widget ends its whole branch, so a button on a hidden page cannot
            // answer the dialog.
            if (found != nullptr || !w.isVisible())
                return;
            const wstring& id = w.getName();
            // Only the end of the name has to match: "dlgOk" fits "gOk" by comparing from position
            // 2. The length test must come first, since a shorter name would make the subtraction
            // wrap and compare throw.
            if (auto* b = dynamic_cast<button*>(&w); b != nullptr && id.size() >= name->size() &&
                                                      id.compare(id.size() - name->size(), name->size(), *name) == 0 &&
                                                      b->acceptsInput())
                found = b;
            for (widget* child : w.getChildren())
                walk(*child);
        };
        walk(modal);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

} // namespace

// Offers a key press to the open pop-ups, the accelerators and the modal window's buttons in turn,
// and delivers it to the windows if none takes it. A key release skips those steps, so a window
// can see KEY_UP for a key whose press was taken earlier. Each path returns true, so the result
// does not tell who used the key.
bool guiController::keyEvent(std::int32_t keyCode, bool down, std::int32_t modifiers)
{
    // Escape closes the open menus before anything else sees it.
    if (down && keyCode == INPUT::KEY::ESCAPE && modifiers == MOD_NONE && !popUps_.empty()) {
        closeAllPopUps();
        return true;
    }
    // While a text edit has the focus, plain and shifted keys belong to the text; only
    // combinations with Ctrl or Alt are tried as accelerators. Delete then reaches the text even
    // if it is also a shortcut, and Ctrl+S still fires.
    if (down && !(texteditFocus_ && (modifiers & (MOD_CONTROL | MOD_ALT)) == 0)) {
        for (const accelerator& entry : accelerators_)
            if (entry.keyCode == keyCode && entry.modifiers == modifiers) {
                // An enabled command takes the key; a disabled one lets it pass.
                if (fireAccelerator(entry))
                    return true;
                break;
            }
    }
    // In a modal window Enter presses its OK button and Escape its Cancel,
    // as in a dialog box; the window's own key handlers see neither.
    if (down && modifiers == MOD_NONE && (keyCode == INPUT::KEY::RETURN || keyCode == INPUT::KEY::ESCAPE))
        if (window* modal = getModalWindow())
            if (button* answer = dialogButton(*modal, keyCode == INPUT::KEY::RETURN)) {
                answer->userClick();
                return true;
            }
    inputEvent event;
    event.keyCode = keyCode;
    event.modifiers = modifiers;
    // A key report brings no position, so the last one seen by pointerMove or pointerButton is
    // used.
    event.x = mouseX_, event.y = mouseY_;
    deliverKey(down ? INPUT::KEY_DOWN : INPUT::KEY_UP, event);
    return true;
}

// Characters go straight to delivery, past the accelerators and dialog buttons, which react to key
// codes in keyEvent. The character is stored in keyCode too, so there keyCode is no key number.
bool guiController::charEvent(std::int32_t character)
{
    inputEvent event;
    event.character = character;
    event.keyCode = character;
    event.x = mouseX_, event.y = mouseY_;
    deliverKey(INPUT::KEY_CHAR, event);
    return true;
}

// Sends the press and the release only; no KEY_CHAR is produced here.
bool guiController::pressKey(std::int32_t keyCode, std::int32_t modifiers)
{
    keyEvent(keyCode, true, modifiers);
    keyEvent(keyCode, false, modifiers);
    return true;
}

// Keys go from the focus window outwards through the windows around it, and are dropped if there
// is no focus window. Other events go to all windows that accept input, focused or not.
void guiController::raiseWindowEvent(EVENT_TYPE type, inputEvent& event)
{
    noteEvent(type);
    const bool isKey = type == INPUT::KEY_DOWN || type == INPUT::KEY_UP || type == INPUT::KEY_CHAR;
    if (isKey) {
        // The focus window and the windows that hold it.
        for (widget* w = getFocusWindow(); w != nullptr; w = w->getParent())
            if (auto* win = dynamic_cast<window*>(w); win != nullptr && win->acceptsInput()) {
                // A fresh copy for each window, so what one handler changes in the event does not
                // reach the next.
                inputEvent copy = event;
                win->raiseAbsoluteEvent(type, copy);
            }
        return;
    }
    for (widget* w : getAllWidgets())
        if (auto* win = dynamic_cast<window*>(w))
            if (win->acceptsInput()) {
                inputEvent copy = event;
                win->raiseAbsoluteEvent(type, copy);
            }
}

// ---- accelerators

bool guiController::addAccelerator(std::int32_t keyCode, std::int32_t modifiers, const wstring& widgetName)
{
    // Checked before the removal, so a rejected call leaves an existing accelerator for the same
    // keys in place.
    if (keyCode <= 0 || widgetName.empty())
        return false;
    // Keeps one entry per key and modifier combination. keyEvent relies on this when it stops at
    // the first match.
    removeAccelerator(keyCode, modifiers);
    // Only the name is kept; fireAccelerator looks the widget up at each press, so it need not
    // exist yet when the accelerator is added.
    accelerators_.push_back({keyCode, modifiers, widgetName, {}, {}});
    return true;
}

bool guiController::addAccelerator(std::int32_t keyCode, std::int32_t modifiers, std::function<void()> command,
                                   std::function<bool()> isEnabled)
{
    if (keyCode <= 0 || !command)
        return false;
    removeAccelerator(keyCode, modifiers);
    accelerators_.push_back({keyCode, modifiers, wstring(), std::move(command), std::move(isEnabled)});
    return true;
}

bool guiController::removeAccelerator(std::int32_t keyCode, std::int32_t modifiers)
{
    const auto before = accelerators_.size();
    accelerators_.erase(std::remove_if(accelerators_.begin(), accelerators_.end(),
                                       [&](const accelerator& a) {
                                           return a.keyCode == keyCode && a.modifiers == modifiers;
                                       }),
                        accelerators_.end());
    return accelerators_.size() != before;
}

// True means the key was used up; false lets keyEvent carry on with it.
bool guiController::fireAccelerator(const accelerator& entry)
{
    if (entry.command) {
        // An entry without an isEnabled function counts as enabled.
        if (entry.isEnabled && !entry.isEnabled())
            return false;
        entry.command();
        return true;
    }
    widget* target = getWidget(entry.target);
    if (target == nullptr)
        return false;
    if (auto* row = dynamic_cast<item*>(target)) {
        auto* owner = dynamic_cast<menu*>(row->getItemOf());
        if (owner == nullptr || !row->isEnabled())
            return false;
        // One disabled menu or parent blocks the row. Visibility is not asked for, so a command
        // works while its menu is closed.
        for (widget* w = owner; w != nullptr; w = w->getParent())
            if (!w->isEnabled())
                return false;
        // While a modal window is shown only its own commands take keys.
        if (getModalWindow() != nullptr && windowOf(owner) != getModalWindow())
            return false;
        // The row hears the click first, then its menu. Both events name the row as source, so a
        // handler on the menu can tell which row was chosen.
        inputEvent onItem;
        onItem.source = reinterpret_cast<std::uintptr_t>(row);
        row->fireEvent(INPUT::MOUSE_LEFT_CLICK, onItem);
        inputEvent onMenu;
        onMenu.source = reinterpret_cast<std::uintptr_t>(row);
        owner->fireEvent(INPUT::MOUSE_LEFT_CLICK, onMenu);
        return true;
    }
    // A widget that refuses input is not clicked, and the key passes on.
    return target->acceptsInput() && target->userClick();
}

// Reads modifiers up to the last part, which must be the key, ignoring case. "Ctrl+Shift+F5"
// collects two modifiers and ends with the code of F5. An unknown part gives false, and the two
// outputs are written only on success.
bool guiController::parseShortcut(const std::string& text, std::int32_t& keyCode, std::int32_t& modifiers)
{
    std::int32_t mods = 0, key = 0;
    std::size_t start = 0;
    // The test allows start to equal the size, so "Ctrl+" ends with an empty last part, finds no
    // key and fails. An empty text fails the same way.
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        // "Ctrl++" names the plus key.
        if (plus == start && plus + 1 == text.size())
            plus = std::string::npos;
        std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        std::string lower = part;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const bool last = plus == std::string::npos;
        if (!last) {
            if (lower == "ctrl" || lower == "control")
                mods |= MOD_CONTROL;
            else if (lower == "shift")
                mods |= MOD_SHIFT;
            else if (lower == "alt")
                mods |= MOD_ALT;
            else
                return false;
            start = plus + 1;
            continue;
        }
        struct named {
            const char* name;
            std::int32_t code;
        };
        // Compared with the lowered text, so names in this table have to be in lower case to be
        // found.
        static constexpr named keys[] = {
            {"backspace", INPUT::KEY::BACK}, {"tab", INPUT::KEY::TAB},       {"enter", INPUT::KEY::RETURN},
            {"return", INPUT::KEY::RETURN},  {"escape", INPUT::KEY::ESCAPE}, {"esc", INPUT::KEY::ESCAPE},
            {"space", INPUT::KEY::SPACE},    {"pageup", INPUT::KEY::PRIOR},  {"pagedown", INPUT::KEY::NEXT},
            {"end", INPUT::KEY::END},        {"home", INPUT::KEY::HOME},     {"left", INPUT::KEY::LEFT},
            {"up", INPUT::KEY::UP},          {"right", INPUT::KEY::RIGHT},   {"down", INPUT::KEY::DOWN},
            {"insert", INPUT::KEY::INSERT},  {"delete", INPUT::KEY::DELETE_}, {"del", INPUT::KEY::DELETE_},
            {"+", 0xBB},                     {"-", 0xBD},                    {"plus", 0xBB},
            {"minus", 0xBD},
        };
        for (const named& k : keys)
            if (lower == k.name)
                key = k.code;
        // Letters and digits use their upper-case character as code: "a" and "A" both give 65, "7"
        // gives 55. A lone "f" is taken here as the letter, not as a function key.
        if (key == 0 && lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0])))
            key = std::toupper(static_cast<unsigned char>(lower[0]));
        if (key == 0 && lower.size() >= 2 && lower[0] == 'f') {
            // atoi stops at the first non-digit, so "f1x" would read as 1; the search for other
            // characters rejects it. "f5" gives F1 + 4, and "f25" is out of range.
            const int n = std::atoi(lower.c_str() + 1);
            if (n >= 1 && n <= 24 && lower.find_first_not_of("0123456789", 1) == std::string::npos)
                key = INPUT::KEY::F1 + n - 1;
        }
        break;
    }
    if (key == 0)
        return false;
    keyCode = key;
    modifiers = mods;
    return true;
}

// ---- pop-ups

void guiController::openPopUp(menu* popUp)
{
    // Opening a listed pop-up again changes nothing. New ones go to the back, and widgetAt depends
    // on that order to find the front one first.
    if (popUp != nullptr && std::find(popUps_.begin(), popUps_.end(), popUp) == popUps_.end())
        popUps_.push_back(popUp);
}

// Only takes the menu off the list and does not close it; a menu that is not listed does no harm.
void guiController::closedPopUp(menu* popUp)
{
    popUps_.erase(std::remove(popUps_.begin(), popUps_.end(), popUp), popUps_.end());
}

void guiController::closeAllPopUps()
{
    // Closing one menu may take others off the list, so the front is read anew each time instead
    // of using an iterator. The explicit closedPopUp makes sure the list shrinks on each turn,
    // without which the loop might not end.
    while (!popUps_.empty()) {
        menu* top = popUps_.front();
        top->closePopUp();
        closedPopUp(top);
    }
}

} // namespace NUX::GUI
