#include "framework_types/gui/gSetValue.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

gSetValue::gSetValue() { hookFields(); }

gSetValue::gSetValue(const gSetValue& other)
    : enabled(other.enabled), container(other.container), valueChangeDelegate(other.valueChangeDelegate),
      editStartDelegate(other.editStartDelegate), maximum(other.maximum), minimum(other.minimum),
      defaultValue(other.defaultValue), step(other.step), decimals(other.decimals), value_(other.value_),
      prevValue_(other.prevValue_), gui_(other.gui_), title_(other.title_), edit_(other.edit_),
      minus_(other.minus_), plus_(other.plus_), default_(other.default_), slider_(other.slider_)
{
    hookFields();
}

gSetValue& gSetValue::operator=(const gSetValue& other)
{
    if (this == &other)
        return *this;
    enabled = other.enabled;
    container = other.container;
    valueChangeDelegate = other.valueChangeDelegate;
    editStartDelegate = other.editStartDelegate;
    maximum = other.maximum, minimum = other.minimum, defaultValue = other.defaultValue, step = other.step;
    decimals = other.decimals;
    value_ = other.value_, prevValue_ = other.prevValue_;
    gui_ = other.gui_, title_ = other.title_, edit_ = other.edit_, minus_ = other.minus_, plus_ = other.plus_;
    default_ = other.default_, slider_ = other.slider_;
    return *this;
}

gSetValue::~gSetValue() { unhookFields(); }

void gSetValue::hookFields()
{
    // A change of range, step or digits reconfigures the widgets and clamps the value.
    rangeHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gSetValue::applyRange>));
    for (auto* f : {&maximum, &minimum, &defaultValue, &step})
        f->registerEventOnChangeValue(rangeHook_);
    decimals.registerEventOnChangeValue(rangeHook_);
}

void gSetValue::unhookFields()
{
    for (auto* f : {&maximum, &minimum, &defaultValue, &step})
        f->removeEventOnChangeValue(rangeHook_);
    decimals.removeEventOnChangeValue(rangeHook_);
}

bool gSetValue::widgetInit(const std::string& name, NUX::GUI::guiController* gui, applicationInterface*)
{
    if (gui == nullptr)
        return false;
    if (!gui->openFromResource("gSetValue", "nui", nullptr, name + "_", true))
        return false;
    const std::string p = name + "_";
    NUX::GUI::widget* box = gui->getWidget(p + "gSetValueContainer");
    title_ = gui->getLabel(p + "gTitle");
    edit_ = gui->getTextedit(p + "gEdit");
    minus_ = gui->getButton(p + "gMinus");
    plus_ = gui->getButton(p + "gPlus");
    default_ = gui->getButton(p + "gDefault");
    slider_ = gui->getSlider(p + "gSlider");
    if (box == nullptr || title_ == nullptr || edit_ == nullptr || minus_ == nullptr || plus_ == nullptr ||
        default_ == nullptr || slider_ == nullptr) {
        std::printf("gSetValue::widgetInit %s: the descriptor lacks a widget\n", name.c_str());
        gui->removeWidget(box);
        return false;
    }
    gui_ = gui;
    container = box;
    container->enabled.connect(&enabled, true);
    using NUX::SYSTEM::INPUT::inputEventDelegate;
    inputEventDelegate minus(this, NUX::SYSTEM::stubOf<&gSetValue::onMinus>);
    minus_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, minus);
    inputEventDelegate plus(this, NUX::SYSTEM::stubOf<&gSetValue::onPlus>);
    plus_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, plus);
    inputEventDelegate reset(this, NUX::SYSTEM::stubOf<&gSetValue::onDefault>);
    default_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, reset);
    inputEventDelegate slide(this, NUX::SYSTEM::stubOf<&gSetValue::onSlider>);
    slider_->registerInputEventCallBack(NUX::SYSTEM::INPUT::VALUE_CHANGE, slide);
    // The edit is plain text (the minus and plus buttons are the steps): a
    // typed number sets the value as it is typed, enter shows it as kept.
    edit_->numeric = false;
    inputEventDelegate typed(this, NUX::SYSTEM::stubOf<&gSetValue::onEdit>);
    edit_->registerInputEventCallBack(NUX::SYSTEM::INPUT::TEXT_CHANGE, typed);
    inputEventDelegate entered(this, NUX::SYSTEM::stubOf<&gSetValue::onEditEnter>);
    edit_->registerInputEventCallBack(NUX::SYSTEM::INPUT::TEXT_ENTER, entered);
    applyRange();
    return true;
}

void gSetValue::applyRange()
{
    if (minimum.cV() > maximum.cV())
        return; // the owner is between its two assignments
    if (slider_ != nullptr) {
        slider_->valueMin = minimum.cV();
        slider_->valueMax = maximum.cV();
    }
    if (edit_ != nullptr)
        edit_->decimals = static_cast<unsigned>(std::clamp(decimals.cV(), 0, 6));
    const float clamped = std::clamp(value_, minimum.cV(), maximum.cV());
    if (clamped != value_)
        setValue(clamped, false);
    else
        showValue();
}

void gSetValue::showValue()
{
    if (showing_)
        return;
    showing_ = true;
    if (slider_ != nullptr)
        slider_->setValue(value_);
    if (edit_ != nullptr && !typing_)
        edit_->setCaption(NUX::SYSTEM::winBase::floatToWstring(value_, std::clamp(decimals.cV(), 0, 6)), true);
    showing_ = false;
}

void gSetValue::setValue(float v, bool notify)
{
    if (std::isnan(v))
        return;
    const float lo = std::min(minimum.cV(), maximum.cV()), hi = std::max(minimum.cV(), maximum.cV());
    v = std::clamp(v, lo, hi);
    const bool changed = v != value_;
    prevValue_ = value_;
    value_ = v;
    showValue();
    if (notify && changed && valueChangeDelegate)
        valueChangeDelegate->invoke();
}

void gSetValue::onMinus(const NUX::SYSTEM::INPUT::inputEvent*) { setValue(value_ - step.cV(), true); }
void gSetValue::onPlus(const NUX::SYSTEM::INPUT::inputEvent*) { setValue(value_ + step.cV(), true); }
void gSetValue::onDefault(const NUX::SYSTEM::INPUT::inputEvent*) { setValue(defaultValue.cV(), true); }

void gSetValue::onSlider(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (slider_ != nullptr && !showing_)
        setValue(slider_->getValue(), true);
}

void gSetValue::onEdit(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (edit_ == nullptr || showing_)
        return;
    const std::string text = NUX::GUI::narrow(edit_->getCaption());
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0')
        return; // not a number (yet): the value stays
    typing_ = true;
    setValue(v, true);
    typing_ = false;
}

void gSetValue::onEditEnter(const NUX::SYSTEM::INPUT::inputEvent*) { showValue(); }

void gSetValue::setCaption(const NUX::wstring& caption)
{
    if (title_ != nullptr)
        title_->setCaption(caption, true);
}

void gSetValue::setCaptionColor(const NUX::CORE::color& c)
{
    if (title_ != nullptr) {
        title_->setUseSchemaColor(false);
        title_->setTextColorNormal(c);
    }
}

void gSetValue::setToolTip(const NUX::wstring& toolTip)
{
    for (NUX::GUI::widget* w : {static_cast<NUX::GUI::widget*>(title_), static_cast<NUX::GUI::widget*>(edit_),
                                static_cast<NUX::GUI::widget*>(slider_)})
        if (w != nullptr)
            w->setToolTip(toolTip);
}

void gSetValue::showDefaultButton(bool show)
{
    if (default_ != nullptr)
        default_->setVisible(show);
}

void gSetValue::showSlider(bool show, bool refresh)
{
    if (slider_ != nullptr) {
        slider_->setVisible(show);
        if (refresh)
            slider_->refresh();
    }
}

void gSetValue::onNew() { setValue(defaultValue.cV(), false); }

void gSetValue::setGuiLanguage()
{
    if (gui_ != nullptr && container != nullptr)
        for (NUX::GUI::widget* w : {static_cast<NUX::GUI::widget*>(title_), static_cast<NUX::GUI::widget*>(default_)})
            if (w != nullptr)
                w->applyLanguage();
}
