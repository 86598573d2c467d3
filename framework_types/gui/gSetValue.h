// The labelled numeric input: a title, an edit field, minus and plus
// buttons, a default button and a slider (which can be hidden), keeping a
// value within [minimum, maximum]. Owners configure it after widgetInit:
// showSlider, then maximum, minimum, default value and step through the
// fields' assignment, the value-change delegate, and setValue(value, true).
//
// Its widgets come from gSetValue.nui under the prefix "<name>_" (ids
// gSetValueContainer, gTitle, gEdit, gMinus, gPlus, gDefault, gSlider). The
// container is created on the desktop; owners move it into their widget
// group (widgetgroup::addWidget) and show or hide the whole input through
// the container's visible flag.
#pragma once

#include "engine_types/scene/color.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <string>

namespace NUX::GUI {
class guiController;
class widget;
class label;
class textedit;
class button;
class slider;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;

class gSetValue {
public:
    gSetValue();
    // Copies the fields' values and the widget pointers; shares the delegates.
    gSetValue(const gSetValue& other);
    gSetValue& operator=(const gSetValue& other);
    virtual ~gSetValue();

    // Loads the input's widgets as "<name>_..." into `gui`; false (nothing
    // added) when the descriptor cannot be loaded or lacks a widget.
    bool widgetInit(const std::string& name, NUX::GUI::guiController* gui, applicationInterface* app);
    float getValue() const { return value_; }
    float getPrevValue() const { return prevValue_; }
    // Sets `v` clamped to [minimum, maximum] and shows it; with `notify`, a
    // change of value invokes the value-change delegate.
    void setValue(float v, bool notify);
    void setCaption(const NUX::wstring& caption);
    void setCaptionColor(const NUX::CORE::color& c);
    void setToolTip(const NUX::wstring& toolTip);
    void showDefaultButton(bool show);
    void showSlider(bool show, bool refresh);
    // The default value, silently.
    void onNew();
    void setGuiLanguage();

    // Minus, plus and default buttons, the slider and the edit.
    void onMinus(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onPlus(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onDefault(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onSlider(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onEdit(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onEditEnter(const NUX::SYSTEM::INPUT::inputEvent* event);

    // Owners tie it to their page's enabling rules; the input's widgets follow.
    NUX::SYSTEM::fieldBase<bool> enabled{true};
    // The widget that holds the input's widgets (not owned).
    NUX::GUI::widget* container = nullptr;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> valueChangeDelegate;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> editStartDelegate;
    NUX::SYSTEM::fieldBase<float> maximum{100.0f};
    NUX::SYSTEM::fieldBase<float> minimum{0.0f};
    NUX::SYSTEM::fieldBase<float> defaultValue{0.0f};
    NUX::SYSTEM::fieldBase<float> step{1.0f};
    // Digits after the point shown in the edit; owners set 0 for whole numbers.
    NUX::SYSTEM::fieldBase<int> decimals{2};

private:
    void applyRange();
    void showValue();
    void hookFields();
    void unhookFields();

    float value_ = 0.0f, prevValue_ = 0.0f;
    NUX::GUI::guiController* gui_ = nullptr;
    NUX::GUI::label* title_ = nullptr;
    NUX::GUI::textedit* edit_ = nullptr;
    NUX::GUI::button* minus_ = nullptr;
    NUX::GUI::button* plus_ = nullptr;
    NUX::GUI::button* default_ = nullptr;
    NUX::GUI::slider* slider_ = nullptr;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> rangeHook_;
    bool showing_ = false, typing_ = false;
};
