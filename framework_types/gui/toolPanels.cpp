/*
 * Loads three tool panels from named GUI resources and keeps their widgets in step with plain
 * values. Each initialisation opens its resource under a prefix, finds the widgets by prefix plus
 * id and returns false if one is missing; the other methods work on the pointers found there. In
 * the choice panel a value set by code goes to the combo box, while a selection event brings the
 * user's choice back and may invoke the delegate. The workflow list is rebuilt from its steps on
 * each refresh. The colour ramp keeps its own limits, so its labels can be rewritten whenever
 * needed.
 */
#include "framework_types/gui/toolPanels.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/gui/winInterface.h"

#include <algorithm>
#include <cstdio>

// ---- gSetMultiValue

bool gSetMultiValue::widgetInit(const std::string& name, NUX::GUI::guiController* gui, applicationInterface*)
{
    if (gui == nullptr || !gui->openFromResource("gSetMultiValue", "nui", nullptr, name + "_", true))
        return false;
    const std::string p = name + "_";
    NUX::GUI::widget* box = gui->getWidget(p + "gSetMultiValueContainer");
    title_ = gui->getLabel(p + "gTitle");
    combobox_ = gui->getCombobox(p + "gCombobox");
    if (box == nullptr || title_ == nullptr || combobox_ == nullptr) {
        std::printf("gSetMultiValue::widgetInit %s: the descriptor lacks a widget\n", name.c_str());
        gui->removeWidget(box);
        return false;
    }
    container = box;
    container->enabled.connect(&enabled, true);
    // The delegate is bound to this object's address, so events reach this panel and not a copy
    // made from it.
    NUX::SYSTEM::INPUT::inputEventDelegate select(this, NUX::SYSTEM::stubOf<&gSetMultiValue::onSelect>);
    combobox_->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, select);
    return true;
}

int gSetMultiValue::getValue() const { return value.cV(); }

void gSetMultiValue::setValue(int v, bool notify)
{
    // The range comes from the entries now in the combo box, so setChoices has to run first. With
    // three entries 0 to 2 are accepted, while -1 and 3 leave everything as it was.
    if (combobox_ == nullptr || v < 0 || v >= combobox_->getItemCount())
        return;
    // Compared before the value is overwritten; afterwards the two would be equal and no change
    // could be seen.
    const bool changed = v != value.cV();
    // Stored before the selection moves: should select() raise SELECTION_CHANGE, onSelect finds
    // the same value and does not invoke the delegate.
    value = v;
    combobox_->select(v);
    if (notify && changed && valueChangeDelegate)
        valueChangeDelegate->invoke();
}

// Takes over the user's choice. Choosing the current entry again does not invoke the delegate.
void gSetMultiValue::onSelect(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (combobox_ == nullptr)
        return;
    const int chosen = combobox_->getSelected();
    const bool changed = chosen != value.cV();
    value = chosen;
    if (changed && valueChangeDelegate)
        valueChangeDelegate->invoke();
}

void gSetMultiValue::setCaption(const NUX::wstring& caption)
{
    if (title_ != nullptr)
        title_->setCaption(caption, true);
}

void gSetMultiValue::setToolTip(const NUX::wstring& toolTip)
{
    if (combobox_ != nullptr)
        combobox_->setToolTip(toolTip);
}

void gSetMultiValue::setChoices(const std::vector<NUX::wstring>& choices)
{
    if (combobox_ == nullptr)
        return;
    combobox_->clear();
    for (const NUX::wstring& c : choices)
        combobox_->addItem(c);
    // Keeps the old index where it still fits: value 4 with three new choices becomes 2. The inner
    // max keeps the upper bound at 0 for an empty list, since clamp needs bounds in order. This
    // method does not itself invoke the delegate when the index moves.
    const int keep = std::clamp(value.cV(), 0, std::max(0, static_cast<int>(choices.size()) - 1));
    value = keep;
    // With no entries the combo box gets -1, although value stays at 0.
    combobox_->select(choices.empty() ? -1 : keep);
}

void gSetMultiValue::setGuiLanguage()
{
    if (title_ != nullptr)
        title_->applyLanguage();
}

// ---- gToolboxWorkflow

bool gToolboxWorkflow::widgetInit(NUX::GUI::guiController* gui, applicationInterface*)
{
    if (gui == nullptr || !gui->openFromResource("gToolboxWorkflow", "nui", nullptr, "gToolboxWorkflow_", true))
        return false;
    list_ = gui->getTreeview("gToolboxWorkflow_gList");
    return list_ != nullptr;
}

// Steps added with pushStep appear only after the next call. If no step has the state `current`,
// no row is selected here.
void gToolboxWorkflow::refresh(NUX::ulong32 current)
{
    if (list_ == nullptr)
        return;
    list_->clear();
    for (const stepType& s : steps) {
        NUX::GUI::item* row = list_->attachItem(nullptr, s.caption);
        if (row != nullptr && s.state == current)
            list_->setItemSelect(row);
    }
}

// ---- gToolboxColorRamp

namespace {
// Near (red) to far (blue), as distance maps are read.
const NUX::CORE::color bandColors[gToolboxColorRamp::bandCount] = {
    {220, 40, 40, 255}, {240, 140, 40, 255}, {240, 220, 60, 255},
    {90, 200, 90, 255}, {60, 170, 220, 255}, {50, 80, 200, 255}};
} // namespace

bool gToolboxColorRamp::init(NUX::GUI::guiController* gui, const std::string& p)
{
    if (gui == nullptr || !gui->openFromResource("gToolboxColorRamp", "nui", nullptr, p, true))
        return false;
    box_ = gui->getWidget(p + "gColorRampBox");
    command_ = gui->getWidgetgroup(p + "gWidgetgroupCmd");
    showHide_ = gui->getItem(p + "gShowHide");
    distance_ = gui->getCheckbox(p + "gCheckboxProximity");
    intersectItem_ = gui->getItem(p + "gItemComputeIntersect");
    // Gathers the result of all lookups, so one test and one message cover the whole panel.
    bool ok = box_ != nullptr && command_ != nullptr && showHide_ != nullptr && distance_ != nullptr &&
              intersectItem_ != nullptr;
    for (int i = 0; i < bandCount; ++i) {
        colors_[i] = gui->getPanel(p + "gColor" + std::to_string(i));
        labels_[i] = gui->getLabel(p + "gLabel" + std::to_string(i));
        ok = ok && colors_[i] != nullptr && labels_[i] != nullptr;
    }
    if (!ok) {
        std::printf("gToolboxColorRamp::init %s: the descriptor lacks a widget\n", p.c_str());
        gui->removeWidget(box_);
        box_ = nullptr;
        return false;
    }
    box_->visible.connect(&shown, true);
    distance_->checked.connect(&proximity, true);
    for (int i = 0; i < bandCount; ++i) {
        // The schema colour is switched off so that the panel shows its band colour, which
        // getPanelColor reads back.
        colors_[i]->setUseSchemaColor(false);
        colors_[i]->setColorNormal(bandColors[i]);
    }
    // Fills the labels from the defaults, or from limits that were set before the panel was
    // loaded.
    setLimits(limits_);
    return true;
}

void gToolboxColorRamp::onNew()
{
    proximity = false;
    intersect = false;
    if (distance_ != nullptr)
        distance_->setChecked(false);
}

void gToolboxColorRamp::setGuiLanguage() { setLimits(limits_); }

// Works before init too: the limits are stored, labels not yet found are passed over, and init
// calls this again.
void gToolboxColorRamp::setLimits(const std::array<float, bandCount + 1>& limits)
{
    limits_ = limits;
    for (int i = 0; i < bandCount; ++i) {
        if (labels_[i] == nullptr)
            continue;
        char text[48];
        // Neighbouring bands share a limit, so seven values give six bands. With the defaults band
        // 0 reads "0.00 - 0.05 mm" and band 5 "0.50 - 1.00 mm".
        std::snprintf(text, sizeof text, "%.2f - %.2f mm", limits_[i], limits_[i + 1]);
        labels_[i]->setCaption(NUX::GUI::widen(text), true);
    }
}

void gToolboxColorRamp::hideGuiShowHide()
{
    // Needs a successful init, as do the other two hide methods: the pointers are used without a
    // null test.
    showHide_->visible = false;
    command_->autosize();
}

void gToolboxColorRamp::hideGuiDistanceCheckbox()
{
    distance_->visible = false;
    command_->autosize();
}

void gToolboxColorRamp::hideGuiIntersect()
{
    intersectItem_->visible = false;
    command_->autosize();
}

void gToolboxColorRamp::checkDistanceCheckbox(bool checked) { distance_->checked = checked; }

NUX::CORE::color gToolboxColorRamp::getPanelColor(int index) const { return colors_[index]->getColorNormal(); }

const NUX::wstring& gToolboxColorRamp::getLabel(int index) const { return labels_[index]->getCaption(); }
