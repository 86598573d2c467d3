/*
 * Connects tooth parameters to the widgets that edit them. initParam walks the editor table, lets
 * create choose the editor class for each property and binds it to its named widget;
 * setCaptionToParam then labels the editors. Values travel through importValueFrom and
 * exportValueTo, which check the parameter's class first and refuse a mismatch with a printed
 * line. The list editors share one base class and differ in the entries they offer and in how an
 * entry's index maps to the stored value.
 */
#include "restoration/settings/gParameterConfigurationType.h"

#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widget.h"
#include "framework_types/applicationInterface.h"

#include <cstdio>
#include <memory>

namespace NUX::PONTICA {

namespace {

// The choices' language texts.
constexpr int noText = 10546, yesText = 10547, abutmentText = 10548, noShadeText = 10549;

// The sign is checked before the cast, as a negative number would turn into a huge index. Without
// an application the answer is an empty text.
wstring languageText(applicationInterface* application, int number)
{
    return application != nullptr && number >= 0 ? application->getText(std::size_t(number)) : wstring();
}

} // namespace

// The row position is the property number, because initParam uses the same index for create and
// for this table. Rows must therefore stay in the order of the TPT values.
const std::array<gParameterConfigurationTypeInterface::editorRow, gParameterConfigurationTypeInterface::editorCount>&
gParameterConfigurationTypeInterface::editorTable()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. In the last column a negative number means no suffix.
    static const std::array<editorRow, editorCount> rows{{
        {"gToothParam_TPT_IMPLANT_TYPE", 10540, -1},
        {"gToothParam_TPT_SEPARATE_PRE_OP_SCAN", 10541, -1},
        {"gToothParam_TPT_SEPARATE_GINGIVA_SCAN", 10542, -1},
        {"gToothParam_TPT_SHIRINKING", 10521, -1},
        {"gToothParam_TPT_MIN_THICKNESS", 10503, -1},
        {"gToothParam_TPT_REMOVE_UNDERCUTS", 10511, -1},
        {"gToothParam_TPT_REMOVE_UNDERCUTS_NEAR_MARGIN", 10570, -1},
        {"gToothParam_TPT_EXTRA_CEMENT", 10504, -1},
        {"gToothParam_TPT_CEMENT_GAP_THICKNESS", 10505, -1},
        {"gToothParam_TPT_CEMENT_GAP_START", 10506, -1},
        {"gToothParam_TPT_CEMENT_GAP_END", 10538, -1},
        {"gToothParam_TPT_DRILL_DIAMETER", 10543, -1},
        {"gToothParam_TPT_HORIZ_CROWN_BORDER", 10507, -1},
        {"gToothParam_TPT_ANGLED_CROWN_BORDER", 10508, -1},
        {"gToothParam_TPT_ANGLE_BORDER", 10509, -1},
        {"gToothParam_TPT_VERTICAL_CROWN_BORDER", 10510, -1},
        {"gToothParam_TPT_CROSS_SECTION_CONNECTOR", 10544, -1},
        {"gToothParam_TPT_COLOR", 10545, -1},
    }};
    return rows;
}

// The caller owns the returned object.
gParameterConfigurationTypeInterface* gParameterConfigurationTypeInterface::create(int property)
{
    switch (property) {
    case TPT_IMPLANT_TYPE: return new gImplantParameterConfigurationType;
    case TPT_SEPARATE_PRE_OP_SCAN:
    case TPT_SEPARATE_GINGIVA_SCAN:
    case TPT_REMOVE_UNDERCUTS:
    case TPT_REMOVE_UNDERCUTS_NEAR_MARGIN: return new gBoolParameterConfigurationType;
    case TPT_COLOR: return new gColorParameterConfigurationType;
    // Any property in range without a case of its own gets a number editor, so a new switch or
    // list property needs a case above. Outside the range the answer is null.
    default: return property >= 0 && property < editorCount ? new gFloatParameterConfigurationType : nullptr;
    }
}

// Stops at the first widget that cannot be bound. Editors made before it stay in the array and the
// later entries are not written, so the caller should pass an array of nulls if it is to tell them
// apart.
bool gParameterConfigurationTypeInterface::initParam(applicationInterface* application, GUI::guiController* controller,
                                                     const std::string& prefix,
                                                     gParameterConfigurationTypeInterface* editors[editorCount])
{
    for (int i = 0; i < editorCount; ++i) {
        // Held by a unique_ptr until the binding succeeds, so a failed editor is deleted on
        // return. The pointer needs no null check because i stays within the range that create
        // covers.
        std::unique_ptr<gParameterConfigurationTypeInterface> editor(create(i));
        if (!editor->widgetInit(prefix + editorTable()[std::size_t(i)].widgetName, controller, application))
            return false;
        // Ownership passes to the caller's array here.
        editors[i] = editor.release();
    }
    return true;
}

void gParameterConfigurationTypeInterface::setCaptionToParam(applicationInterface* application,
                                                             gParameterConfigurationTypeInterface* editors[editorCount])
{
    for (int i = 0; i < editorCount; ++i) {
        // Lets captions be set on an array that is only partly filled.
        if (editors[i] == nullptr)
            continue;
        const editorRow& row = editorTable()[std::size_t(i)];
        wstring caption = languageText(application, row.captionText);
        // The suffix follows in brackets without a space: caption X with suffix Y becomes X(Y).
        if (row.suffixText >= 0)
            caption += u"(" + languageText(application, row.suffixText) + u")";
        // The same text serves as caption and tooltip.
        editors[i]->setGuiLanguage(caption, caption);
    }
}

// ---- number

void gFloatParameterConfigurationType::setOnChangeDelegate(const SYSTEM::sharedPointer<SYSTEM::delegate>& d)
{
    widget.valueChangeDelegate = d;
}

bool gFloatParameterConfigurationType::widgetInit(const std::string& name, GUI::guiController* controller,
                                                  applicationInterface* application)
{
    if (!widget.widgetInit(name, controller, application))
        return false;
    // Stored only after a successful binding; the mismatch messages below use it to tell which
    // editor refused.
    name_ = name;
    widget.showSlider(false, false);
    widget.decimals = 3;
    // Links the widget to the editor's own visible and enabled fields, so that callers work with
    // the editor and need not know the widget inside.
    widget.container->visible.connect(&visible, true);
    widget.enabled.connect(&enabled, true);
    return true;
}

void gFloatParameterConfigurationType::setGuiLanguage(const wstring& caption, const wstring& toolTip)
{
    widget.setGuiLanguage();
    widget.setCaption(caption);
    widget.setToolTip(toolTip);
}

// dynamic_cast gives null for a null pointer as well as for another parameter class, so both end
// in the message and false with the widget unchanged.
bool gFloatParameterConfigurationType::importValueFrom(const parameterConfigurationTypeInterface* parameter, bool notify)
{
    const auto* p = dynamic_cast<const floatParameterConfigurationType*>(parameter);
    if (p == nullptr) {
        std::printf("gFloatParameterConfigurationType %s: not a number parameter\n", name_.c_str());
        return false;
    }
    // Default, limits and step are set before the value, so that setValue runs against this
    // parameter's range and not that of the one shown before.
    widget.defaultValue = p->defaultValue.cV();
    widget.maximum = p->maxValue.cV();
    widget.minimum = p->minValue.cV();
    widget.step = p->stepSize.cV();
    widget.setValue(p->value.cV(), notify);
    return true;
}

bool gFloatParameterConfigurationType::exportValueTo(parameterConfigurationTypeInterface* parameter)
{
    auto* p = dynamic_cast<floatParameterConfigurationType*>(parameter);
    if (p == nullptr) {
        std::printf("gFloatParameterConfigurationType %s: not a number parameter\n", name_.c_str());
        return false;
    }
    // Only the value goes back; limits, step and default of the parameter stay as they are.
    p->value = widget.getValue();
    return true;
}

// ---- lists

void gChoiceParameterConfigurationType::setOnChangeDelegate(const SYSTEM::sharedPointer<SYSTEM::delegate>& d)
{
    widget.valueChangeDelegate = d;
}

bool gChoiceParameterConfigurationType::widgetInit(const std::string& name, GUI::guiController* controller,
                                                   applicationInterface* application)
{
    if (!widget.widgetInit(name, controller, application))
        return false;
    name_ = name;
    // Must be set before resolveChoices, which takes its language texts from it.
    application_ = application;
    resolveChoices();
    widget.container->visible.connect(&visible, true);
    widget.container->enabled.connect(&enabled, true);
    return true;
}

// Rebuilds the entries from the derived class's choices, so it serves both for the first filling
// and for a change of language. An entry with a negative text number shows its literal instead.
void gChoiceParameterConfigurationType::resolveChoices()
{
    std::vector<wstring> texts;
    for (const choice& c : choices())
        texts.push_back(c.text >= 0 ? languageText(application_, c.text) : GUI::widen(c.literal));
    // The chosen entry stays chosen, silently.
    const int kept = widget.getValue();
    widget.setChoices(texts);
    widget.setValue(kept, false);
}

// Reads the captions back from the combobox, so it returns what is shown there; without a combobox
// the result is empty.
std::vector<wstring> gChoiceParameterConfigurationType::choiceTexts() const
{
    std::vector<wstring> texts;
    if (const auto* list = widget.getCombobox())
        for (int i = 0; i < list->getItemCount(); ++i)
            texts.push_back(list->getWidgetCaption(i));
    return texts;
}

void gChoiceParameterConfigurationType::setGuiLanguage(const wstring& caption, const wstring& toolTip)
{
    widget.setGuiLanguage();
    // The entries are language texts too, so they are fetched again and not just the caption.
    resolveChoices();
    widget.setCaption(caption);
    widget.setToolTip(toolTip);
}

// The order carries meaning: entry 0 is read back as false and entry 1 as true.
std::vector<gChoiceParameterConfigurationType::choice> gBoolParameterConfigurationType::choices() const
{
    return {{noText, nullptr}, {yesText, nullptr}};
}

bool gBoolParameterConfigurationType::importValueFrom(const parameterConfigurationTypeInterface* parameter, bool notify)
{
    const auto* p = dynamic_cast<const boolParameterConfigurationType*>(parameter);
    if (p == nullptr) {
        std::printf("gBoolParameterConfigurationType %s: not a switch parameter\n", name_.c_str());
        return false;
    }
    widget.setValue(p->value.cV() ? 1 : 0, notify);
    return true;
}

bool gBoolParameterConfigurationType::exportValueTo(parameterConfigurationTypeInterface* parameter)
{
    auto* p = dynamic_cast<boolParameterConfigurationType*>(parameter);
    if (p == nullptr) {
        std::printf("gBoolParameterConfigurationType %s: not a switch parameter\n", name_.c_str());
        return false;
    }
    // Anything but entry 0 is stored as true.
    p->value = widget.getValue() != 0;
    return true;
}

// The entry index is itself the stored number: 0 for the no text, 1 for the abutment text.
std::vector<gChoiceParameterConfigurationType::choice> gImplantParameterConfigurationType::choices() const
{
    return {{noText, nullptr}, {abutmentText, nullptr}};
}

bool gImplantParameterConfigurationType::importValueFrom(const parameterConfigurationTypeInterface* parameter,
                                                         bool notify)
{
    const auto* p = dynamic_cast<const implantParameterConfigurationType*>(parameter);
    if (p == nullptr) {
        std::printf("gImplantParameterConfigurationType %s: not an implant parameter\n", name_.c_str());
        return false;
    }
    // No mapping takes place, so the parameter's number selects the entry at that position.
    widget.setValue(int(p->value.cV()), notify);
    return true;
}

bool gImplantParameterConfigurationType::exportValueTo(parameterConfigurationTypeInterface* parameter)
{
    auto* p = dynamic_cast<implantParameterConfigurationType*>(parameter);
    if (p == nullptr) {
        std::printf("gImplantParameterConfigurationType %s: not an implant parameter\n", name_.c_str());
        return false;
    }
    p->value = static_cast<unsigned int>(widget.getValue());
    return true;
}

// The position in this list is the stored shade number: 0 is no shade, 1 is A1, 4 is A3_5 and 16
// is D4. Inserting or reordering entries would change the meaning of values already stored, so new
// shades belong at the end.
std::vector<gChoiceParameterConfigurationType::choice> gColorParameterConfigurationType::choices() const
{
    return {{noShadeText, nullptr},  {-1, "A1"}, {-1, "A2"}, {-1, "A3"}, {-1, "A3_5"}, {-1, "A4"},
            {-1, "B1"},     {-1, "B2"}, {-1, "B3"}, {-1, "B4"}, {-1, "C1"},   {-1, "C2"},
            {-1, "C3"},     {-1, "C4"}, {-1, "D2"}, {-1, "D3"}, {-1, "D4"}};
}

bool gColorParameterConfigurationType::importValueFrom(const parameterConfigurationTypeInterface* parameter, bool notify)
{
    const auto* p = dynamic_cast<const colorParameterConfigurationType*>(parameter);
    if (p == nullptr) {
        std::printf("gColorParameterConfigurationType %s: not a shade parameter\n", name_.c_str());
        return false;
    }
    widget.setValue(int(p->value.cV()), notify);
    return true;
}

bool gColorParameterConfigurationType::exportValueTo(parameterConfigurationTypeInterface* parameter)
{
    auto* p = dynamic_cast<colorParameterConfigurationType*>(parameter);
    if (p == nullptr) {
        std::printf("gColorParameterConfigurationType %s: not a shade parameter\n", name_.c_str());
        return false;
    }
    // The reverse of the import: choosing B1, the entry at index 6, stores 6.
    p->value = static_cast<unsigned int>(widget.getValue());
    return true;
}

} // namespace NUX::PONTICA
