// The work-type panel of the designer's first page: tooth by tooth what is
// made (work type), the milling mode, the material and the tooth's design
// parameters, on the page's working copy of the job. The teeth are picked on
// the panel's tooth chart (a single job, mode 0) or on the main window's
// stumps holder (mode 1: place k is lower-jaw position k; only an offset coping or
// no work). A plain click makes a tooth current and the source of copies;
// Ctrl copies the source's work to the clicked tooth; Shift takes its work
// away. The chart shows every tooth in the colour of its work type.
#pragma once

#include "restoration/job/treatment.h"
#include "restoration/settings/gParameterConfigurationType.h"
#include "restoration/settings/toothSettingsInterface.h"

#include "framework_types/gui/gToolboxTeeth.h"

#include "engine_types/scene/color.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>

class applicationInterface;
class gStumpsHolder;
class gwWizardContainer;
namespace NUX::GUI {
class buttongroup;
class combobox;
class guiController;
class label;
class widget;
class widgetgroup;
}
namespace NUX::SYSTEM {
class winBase;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}

namespace NUX::PONTICA {

class gToothParam {
public:
    // Language texts of the panel (work types 0..7, milling modes, materials).
    static constexpr int workTypeText = 10550, axisText = 10558, materialText = 10560, singleJobText = 10565,
                         stumpsHolderText = 10566, refusedInHolderText = 10568, modeQuestionText = 10569;
    static constexpr int holderPlaces = 8;

    gToothParam() = default;
    gToothParam(const gToothParam&) = default;
    gToothParam& operator=(const gToothParam&) = default;
    virtual ~gToothParam();

    // Set by the container before widgetsInit: the working copy of the job,
    // the material settings and the main window's stumps holder (null: mode
    // 1 picks nothing).
    applicationInterface* application = nullptr;
    toothSettingsInterface* settings = nullptr;
    treatment* job = nullptr;
    gStumpsHolder* holder = nullptr;
    // The panel's own tooth chart (built by widgetsInit under the prefix
    // followed by "gChart").
    gToolboxTeeth chart;

    // The panel's widgets from "gToothParam.nui" under `prefix`, the 18
    // editors; false when a widget or an editor cannot be built.
    bool widgetsInit(GUI::guiController* gui, gwWizardContainer* container, const std::string& prefix);
    void addVisibleState(NUX::ulong32 state);
    void show();
    // The view back to new (not the job): no current tooth, defaults chosen.
    void onNew();
    void setGuiLanguage();
    void setTeethColorFromCurrentTreatment();
    GUI::widget* getToolbox() const { return toolbox_; }

    // What a user does (the handlers call these).
    // A click on tooth (jaw, position) with the keys held (GUI::MOD_*).
    void clickTooth(std::int64_t jaw, std::int64_t position, std::int32_t modifiers);
    void chooseWork(int type);
    void chooseAxis(int axis);
    void chooseMaterial(int material);
    // Asks first when some tooth has work; false when the user declined.
    bool changeJobMode(int mode);
    // The parameter of editor `index` written into the current tooth and
    // into the in-memory material settings of its work configuration.
    void chooseParam(int index);

    toothTreatment* getCurrentToothSelected() const;
    gParameterConfigurationTypeInterface* editor(int index) const
    {
        return index >= 0 && index < propertyCount ? parameterEditors_[std::size_t(index)] : nullptr;
    }
    // The colour a work type is shown in (7: no work, white).
    static CORE::color colorOfType(int type);
    // The material choice k is offered now.
    bool materialOffered(int material) const;

    std::int64_t copySourceJaw = -1, copySourcePosition = -1;
    std::int64_t currentJaw = -1, currentPosition = -1;
    int lastAxis = 0, lastMaterial = 1;

protected:
    void readValueFromCurrentSelect();
    void setPropertyItemFrom(int type, int axis, int material);
    void setMaterialItemFrom(int axis);
    void setCurrentToothPropertyValueFromSettingsToothPropertyValue();
    void colourTooth(std::int64_t jaw, std::int64_t position, int type);
    void layout();

private:
    // Clicks count in the panel's states only.
    bool clickCounts() const;
    void onToothClick(const SYSTEM::INPUT::inputEvent* event);
    void onHolderClick(const SYSTEM::INPUT::inputEvent* event);
    void onChooseWork(const SYSTEM::INPUT::inputEvent* event);
    void onChooseAxis(const SYSTEM::INPUT::inputEvent* event);
    void onChooseMaterial(const SYSTEM::INPUT::inputEvent* event);
    void onChangeJobMode(const SYSTEM::INPUT::inputEvent* event);
    void onParam(gParameterConfigurationTypeInterface* editor);
    // Escape (on the main window, while the panel is shown and no text
    // field has the keys): no current tooth.
    void onKeyUp(const SYSTEM::INPUT::inputEvent* event);
    void showMode();

    gwWizardContainer* container_ = nullptr;
    GUI::guiController* gui_ = nullptr;
    SYSTEM::winBase* keysHost_ = nullptr;
    std::set<NUX::ulong32> visibleStates_;
    GUI::widget* toolbox_ = nullptr;
    GUI::label* toothLabel_ = nullptr;
    GUI::buttongroup* modes_ = nullptr;
    GUI::combobox* workTypeList_ = nullptr;
    GUI::combobox* axisList_ = nullptr;
    GUI::combobox* materialList_ = nullptr;
    GUI::widgetgroup* editors_ = nullptr;
    GUI::widgetgroup* chartPanel_ = nullptr;
    GUI::widgetgroup* stumpsPanel_ = nullptr;
    std::array<gParameterConfigurationTypeInterface*, propertyCount> parameterEditors_{};
    bool filling_ = false;
};

} // namespace NUX::PONTICA
