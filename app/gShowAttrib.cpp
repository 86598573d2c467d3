/*
 * Drives a group of check boxes from one static table that gives each its widget id, caption text,
 * default and enabling states. init must find the boxes before clicks, captions or rules can reach
 * them; bindConditions then gives each found box a rule computed from the state manager's current
 * state. Clicks and programmatic switches meet in flip, which copies the box's checked flag into
 * the settings. Table row, items_ slot, rules_ slot and settings flag share one index, and the
 * index after the table belongs to the aligner box, which is assigned from outside.
 */
#include "app/gShowAttrib.h"

#include "app/application.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widget.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <vector>

using NUX::SYSTEM::engineBase;

namespace {

// A row's position is its index everywhere, so reordering rows would redirect the settings flags
// and the fixed indices passed to switchOn.
struct row {
    const char* id;
    int text;
    bool onByDefault;
    std::initializer_list<std::uint32_t> states;
};

const row& rowOf(int index)
{
    // The state lists stay valid as long as this static table because row is an aggregate; a
    // constructor taking the list could leave states dangling.
    static const row rows[gShowAttrib::itemCount] = {
        {"gShowAttachments", 482, true, {0, 110, 1401, 1700, 1701, 10}},
        {"gShowBrackets", 539, true, {0, 1700, 1701, 10}},
        {"gShowBracketKeys", 540, false, {0, 1700, 1701, 10}},
        {"gShowJigs", 795, false, {0, 111, 1700, 1701, 10}},
        {"gShowLabels", 489, true, {0, 110, 1401, 1700, 1701, 10}},
        {"gShowTeethAndArch", 387, true, {0, 110, 111, 6, 1091, 10}},
        {"gShowBone", 831, true, {0, 110, 111, 10}},
        {"gShowFace", 852, false, {0, 10}},
    };
    return rows[index];
}

constexpr int alignerIndex = 8;
constexpr int andArchText = 137;

} // namespace

gShowAttrib::gShowAttrib() = default;
gShowAttrib::~gShowAttrib() = default;

bool gShowAttrib::enabledIn(int index, std::uint32_t state)
{
    // The aligner index 8 has no row and so yields false. With the table above, enabledIn(0, 110)
    // is true, while enabledIn(1, 110) is false because row 1 lists just 0, 1700, 1701 and 10.
    if (index < 0 || index >= itemCount)
        return false;
    const auto& s = rowOf(index).states;
    return std::find(s.begin(), s.end(), state) != s.end();
}

NUX::GUI::widget* gShowAttrib::getItem(int index) const
{
    if (index >= 0 && index < itemCount)
        return items_[std::size_t(index)];
    return index == alignerIndex ? alignerItem : nullptr;
}

bool gShowAttrib::init(application* app, NUX::GUI::guiController* gui, const std::string& prefix)
{
    // Stored before the gui test, so onNew can still write the default flags when there is no
    // controller.
    app_ = app;
    if (gui == nullptr)
        return false;
    bool complete = true;
    for (int i = 0; i < itemCount; ++i) {
        items_[std::size_t(i)] = gui->getCheckbox(prefix + rowOf(i).id);
        // A missing box leaves a null slot and the loop goes on, so the boxes that were found
        // still work; later loops test the slot for this reason.
        if (items_[std::size_t(i)] == nullptr) {
            std::printf("gShowAttrib::init missing %s%s\n", prefix.c_str(), rowOf(i).id);
            complete = false;
            continue;
        }
        NUX::SYSTEM::INPUT::inputEventDelegate d(this, NUX::SYSTEM::stubOf<&gShowAttrib::onItemClick>);
        items_[std::size_t(i)]->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
    }
    return complete;
}

void gShowAttrib::onNew()
{
    if (app_ == nullptr)
        return;
    for (int i = 0; i < itemCount; ++i) {
        const bool on = rowOf(i).onByDefault;
        if (NUX::GUI::widget* item = items_[std::size_t(i)])
            item->setChecked(on);
        app_->settings->flags[i] = on;
    }
    if (alignerItem != nullptr)
        alignerItem->setChecked(false);
    app_->settings->flags[alignerIndex] = false;
    selectedIndex_ = 0;
}

void gShowAttrib::setGuiLanguage()
{
    if (app_ == nullptr)
        return;
    for (int i = 0; i < itemCount; ++i)
        if (NUX::GUI::widget* item = items_[std::size_t(i)]) {
            NUX::wstring caption = app_->getText(std::size_t(rowOf(i).text));
            // The teeth and arch caption is joined from two texts, its own and the arch part.
            if (i == 5)
                caption += u" " + app_->getText(andArchText);
            item->setCaption(caption, true);
            item->setToolTip(caption);
        }
}

void gShowAttrib::bindConditions()
{
    applicationStateManagerInterface* manager = app_ != nullptr ? app_->stateManager : nullptr;
    if (manager == nullptr)
        return;
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    for (int i = 0; i < itemCount; ++i) {
        if (items_[std::size_t(i)] == nullptr)
            continue;
        rules_[std::size_t(i)] = std::make_unique<engineBase<bool>>();
        // The rule must already sit in rules_ when evaluate runs below, since evaluateRule finds
        // the item's index by comparing this pointer.
        engineBase<bool>* rule = rules_[std::size_t(i)].get();
        rule->addEntry("CURRENT_STATE", static_cast<link*>(&manager->currentState));
        rule->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gShowAttrib::evaluateRule>, NUX::SYSTEM::toArgument(rule)));
        items_[std::size_t(i)]->enabled.connect(rule, true);
        rule->setDirty();
        rule->evaluate();
    }
}

void gShowAttrib::evaluateRule(engineBase<bool>* rule)
{
    for (int i = 0; i < itemCount; ++i)
        if (rules_[std::size_t(i)].get() == rule) {
            rule->setValue(enabledIn(i, app_->stateManager->currentState.cV()));
            return;
        }
    rule->setValue(false);
}

void gShowAttrib::flip(int index, bool clicked)
{
    NUX::GUI::widget* item = getItem(index);
    if (item == nullptr || app_ == nullptr)
        return;
    // A clicked box has already changed its own flag, so inverting it again here would undo the
    // click.
    if (!clicked)
        item->setChecked(!item->isChecked());
    item->refresh();
    selectedIndex_ = index;
    app_->settings->flags[index] = item->isChecked();
}

void gShowAttrib::toggleItem(int index)
{
    if (index >= 0 && index <= alignerIndex)
        flip(index, false);
}

void gShowAttrib::onItemClick(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    if (event == nullptr)
        return;
    for (int i = 0; i <= alignerIndex; ++i) {
        NUX::GUI::widget* item = getItem(i);
        // The boxes share one handler; the event's source holds the address of the widget it came
        // from.
        if (item != nullptr && reinterpret_cast<std::uintptr_t>(item) == event->source) {
            flip(i, true);
            return;
        }
    }
}

void gShowAttrib::switchOn(int index)
{
    // The settings flag decides, but flip inverts the box, so this relies on the two agreeing:
    // flag off and box unchecked ends with both on.
    if (app_ != nullptr && !app_->settings->flags[index].cV())
        flip(index, false);
}

void gShowAttrib::toggleAttachments() { switchOn(0); }
void gShowAttrib::toggleBrackets() { switchOn(1); }
void gShowAttrib::toggleNumbers() { switchOn(4); }
void gShowAttrib::toggleTeethAndArch() { switchOn(5); }
void gShowAttrib::toggleAligners() { switchOn(alignerIndex); }
