// The GUI editors of the typed settings parameters: a number input for a
// float parameter, two-choice lists for a switch and for the implant kind,
// and the shade list. An editor copies a parameter's value (for numbers also
// its range, default and step) into its widget and the widget's value back
// into a parameter; it holds no parameter itself. An editor handed a
// parameter of another kind refuses it and leaves both sides untouched.
// The choice texts are language texts, resolved again on every language
// change.
#pragma once

#include "restoration/settings/parameterConfigurationType.h"
#include "restoration/settings/toothSettingsInterface.h"

#include "engine_types/system/delegate.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"
#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/toolPanels.h"
#include "platform/os/osTypes.h"

#include <array>
#include <string>
#include <vector>

namespace NUX::GUI {
class guiController;
class widget;
}
class applicationInterface;

namespace NUX::PONTICA {

class gParameterConfigurationTypeInterface {
public:
    static constexpr int editorCount = propertyCount;
    // One row per TOOTH_PROPERTY_TYPE: the widget name (below a prefix) and
    // the caption's language text; an empty suffix text is -1.
    struct editorRow {
        const char* widgetName;
        int captionText;
        int suffixText;
    };
    static const std::array<editorRow, editorCount>& editorTable();

    gParameterConfigurationTypeInterface() = default;
    gParameterConfigurationTypeInterface(const gParameterConfigurationTypeInterface&) = default;
    gParameterConfigurationTypeInterface& operator=(const gParameterConfigurationTypeInterface&) = default;
    virtual ~gParameterConfigurationTypeInterface() = default;

    virtual void setOnChangeDelegate(const SYSTEM::sharedPointer<SYSTEM::delegate>&) {}
    // The widget that holds the input (the owner adds it to its panel).
    virtual GUI::widget* getMainWidget() { return nullptr; }
    virtual bool widgetInit(const std::string&, GUI::guiController*, applicationInterface*) { return true; }
    virtual void setGuiLanguage(const wstring&, const wstring&) {}
    // False, and nothing shown or written, for a parameter of another kind
    // (or none).
    virtual bool importValueFrom(const parameterConfigurationTypeInterface*, bool) { return false; }
    virtual bool exportValueTo(parameterConfigurationTypeInterface*) { return false; }
    const std::string& getName() const { return name_; }

    // The 18 editors in index order, each initialised as prefix + its widget
    // name; false at the first that cannot be built (it is deleted, the
    // ones before stay in `editors`).
    static bool initParam(applicationInterface* application, GUI::guiController* controller, const std::string& prefix,
                          gParameterConfigurationTypeInterface* editors[editorCount]);
    // Every editor's caption and tool tip from the current language table.
    static void setCaptionToParam(applicationInterface* application,
                                  gParameterConfigurationTypeInterface* editors[editorCount]);
    // A new editor of the kind that edits property `property` (null outside).
    static gParameterConfigurationTypeInterface* create(int property);

    // The input's panel is shown while `visible`; it takes input while `enabled`.
    SYSTEM::fieldBase<bool> visible{false};
    SYSTEM::fieldBase<bool> enabled{true};

protected:
    std::string name_;
};

class gFloatParameterConfigurationType : public gParameterConfigurationTypeInterface {
public:
    void setOnChangeDelegate(const SYSTEM::sharedPointer<SYSTEM::delegate>& d) override;
    GUI::widget* getMainWidget() override { return widget.container; }
    bool widgetInit(const std::string& name, GUI::guiController* controller, applicationInterface* application) override;
    void setGuiLanguage(const wstring& caption, const wstring& toolTip) override;
    bool importValueFrom(const parameterConfigurationTypeInterface* parameter, bool notify) override;
    bool exportValueTo(parameterConfigurationTypeInterface* parameter) override;

    gSetValue widget;
};

// The three list editors: a choice index is the stored value.
class gChoiceParameterConfigurationType : public gParameterConfigurationTypeInterface {
public:
    void setOnChangeDelegate(const SYSTEM::sharedPointer<SYSTEM::delegate>& d) override;
    GUI::widget* getMainWidget() override { return widget.container; }
    bool widgetInit(const std::string& name, GUI::guiController* controller, applicationInterface* application) override;
    // Also the choice texts, from the language table current now.
    void setGuiLanguage(const wstring& caption, const wstring& toolTip) override;
    // The choice texts as shown now.
    std::vector<wstring> choiceTexts() const;

    gSetMultiValue widget;

protected:
    // A choice: its language text, or (text -1) a literal caption.
    struct choice {
        int text;
        const char* literal;
    };
    virtual std::vector<choice> choices() const = 0;
    void resolveChoices();
    applicationInterface* application_ = nullptr;
};

class gBoolParameterConfigurationType : public gChoiceParameterConfigurationType {
public:
    bool importValueFrom(const parameterConfigurationTypeInterface* parameter, bool notify) override;
    bool exportValueTo(parameterConfigurationTypeInterface* parameter) override;

protected:
    std::vector<choice> choices() const override;
};

class gImplantParameterConfigurationType : public gChoiceParameterConfigurationType {
public:
    bool importValueFrom(const parameterConfigurationTypeInterface* parameter, bool notify) override;
    bool exportValueTo(parameterConfigurationTypeInterface* parameter) override;

protected:
    std::vector<choice> choices() const override;
};

class gColorParameterConfigurationType : public gChoiceParameterConfigurationType {
public:
    bool importValueFrom(const parameterConfigurationTypeInterface* parameter, bool notify) override;
    bool exportValueTo(parameterConfigurationTypeInterface* parameter) override;

protected:
    std::vector<choice> choices() const override;
};

} // namespace NUX::PONTICA
