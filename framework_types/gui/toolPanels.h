// Further tool panels of the framework that pages embed: the multi-choice
// input gSetMultiValue, the workflow list gToolboxWorkflow and the distance
// colour ramp gToolboxColorRamp. Like gSetValue they hold pointers to the
// widgets their initialisation looked up and never own them.
#pragma once

#include "framework_types/applicationStateManagerInterface.h"

#include "engine_types/scene/color.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace NUX::GUI {
class guiController;
class widget;
class widgetgroup;
class combobox;
class label;
class panel;
class item;
class checkbox;
class treeview;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;

// A labelled choice among texts (a combo box); the value is the chosen index.
class gSetMultiValue {
public:
    gSetMultiValue() = default;
    gSetMultiValue(const gSetMultiValue&) = default;
    gSetMultiValue& operator=(const gSetMultiValue&) = default;
    virtual ~gSetMultiValue() = default;

    // Loads gSetMultiValue.nui as "<name>_..." (ids gSetMultiValueContainer,
    // gTitle, gCombobox) on the desktop; owners move the container.
    bool widgetInit(const std::string& name, NUX::GUI::guiController* gui, applicationInterface* app);
    int getValue() const;
    // Chooses entry `v` (ignored out of range); with `notify` a change
    // invokes the value-change delegate.
    void setValue(int v, bool notify);
    void setCaption(const NUX::wstring& caption);
    void setToolTip(const NUX::wstring& toolTip);
    // Replaces the entries.
    void setChoices(const std::vector<NUX::wstring>& choices);
    void setGuiLanguage();
    NUX::GUI::combobox* getCombobox() const { return combobox_; }
    void onSelect(const NUX::SYSTEM::INPUT::inputEvent* event);

    NUX::SYSTEM::fieldBase<int> value{0};
    NUX::SYSTEM::fieldBase<bool> enabled{true};
    NUX::GUI::widget* container = nullptr;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> valueChangeDelegate;

private:
    NUX::GUI::label* title_ = nullptr;
    NUX::GUI::combobox* combobox_ = nullptr;
};

// The list of the workflow's steps shown beside the pages.
class gToolboxWorkflow {
public:
    struct stepType {
        NUX::ulong32 state = 0;
        std::string name;
        NUX::wstring caption;
    };

    gToolboxWorkflow() = default;
    gToolboxWorkflow(const gToolboxWorkflow&) = default;
    gToolboxWorkflow& operator=(const gToolboxWorkflow&) = default;
    virtual ~gToolboxWorkflow() = default;

    // Loads gToolboxWorkflow.nui ("gToolboxWorkflow_gList").
    bool widgetInit(NUX::GUI::guiController* gui, applicationInterface* app);
    // Appends a copy of the step (a step of this workflow too).
    void pushStep(const stepType& step) { steps.push_back(stepType(step)); }
    // Rows of the list from the steps; the step of `current` is selected.
    void refresh(NUX::ulong32 current);
    void addVisibleState(NUX::ulong32 state) { visibleStates.insert(state); }

    std::set<NUX::ulong32> visibleStates;
    std::vector<stepType> steps;
    NUX::wstring title;

private:
    NUX::GUI::treeview* list_ = nullptr;
};

// The colour ramp of a distance map: six coloured bands with their labels,
// the show/hide and intersection commands and the proximity check box.
class gToolboxColorRamp {
public:
    static constexpr int bandCount = 6;

    gToolboxColorRamp() = default;
    gToolboxColorRamp(const gToolboxColorRamp&) = default;
    gToolboxColorRamp& operator=(const gToolboxColorRamp&) = default;
    virtual ~gToolboxColorRamp() = default;

    virtual void onNew();
    virtual void setGuiLanguage();
    // Loads gToolboxColorRamp.nui under `prefix` (ids gColorRampBox,
    // gWidgetgroupCmd, gShowHide, gItemComputeIntersect,
    // gCheckboxProximity, gColor0..5, gLabel0..5).
    virtual bool init(NUX::GUI::guiController* gui, const std::string& prefix = "gToolboxColorRamp_");

    // Each hides its widget, then lets the command group close the gap.
    void hideGuiShowHide();
    void hideGuiDistanceCheckbox();
    void hideGuiIntersect();
    void checkDistanceCheckbox(bool checked);
    // Band 0 to 5 (not checked: callers stay in range).
    NUX::CORE::color getPanelColor(int index) const;
    const NUX::wstring& getLabel(int index) const;
    // Shows the band limits (millimetres, bandCount + 1 values ascending).
    void setLimits(const std::array<float, bandCount + 1>& limits);
    void addVisibleState(NUX::ulong32 state) { visibleStates.insert(state); }
    NUX::GUI::widgetgroup* getCommand() const { return command_; }

    NUX::SYSTEM::fieldBase<bool> shown{true};
    NUX::SYSTEM::fieldBase<bool> proximity{false};
    NUX::SYSTEM::fieldBase<bool> intersect{false};
    std::set<NUX::ulong32> visibleStates;

private:
    std::array<NUX::GUI::panel*, bandCount> colors_{};
    std::array<NUX::GUI::label*, bandCount> labels_{};
    NUX::GUI::widget* box_ = nullptr;
    NUX::GUI::widgetgroup* command_ = nullptr;
    NUX::GUI::item* showHide_ = nullptr;
    NUX::GUI::checkbox* distance_ = nullptr;
    NUX::GUI::item* intersectItem_ = nullptr;
    std::array<float, bandCount + 1> limits_{0.0f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 1.0f};
};
