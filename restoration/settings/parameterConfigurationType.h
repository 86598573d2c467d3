// Typed restoration parameters: a number with its default, range and step, a
// switch, a tooth shade or an implant kind. Each resets itself, copies from a
// parameter of the same kind and writes / reads its own XML element, which
// always sits inside an element naming the property:
//   float:  "floatParameterConfigurationType" "Value" "DefaultValue" "MaxValue" "MinValue" "StepSize"
//   bool:   "boolParameterConfigurationType"  "Value" (1 / 0)
//   colour: "colorParameterConfigurationType" "Value" (COLOR_TYPE)
//   implant: no XML form (the tooth record carries the implant kind).
// Readers reset the fields first, so what the element lacks reads as 0 / false,
// and answer false when the element or one of its attributes is missing.
#pragma once

#include "engine_types/system/fieldBase.h"

#include <cstdint>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::PONTICA {

// Tooth shades in the order of the shade list: 0 none, then A1 .. D4.
enum COLOR_TYPE : std::uint32_t {
    COLOR_NONE = 0,
    COLOR_A1, COLOR_A2, COLOR_A3, COLOR_A3_5, COLOR_A4,
    COLOR_B1, COLOR_B2, COLOR_B3, COLOR_B4,
    COLOR_C1, COLOR_C2, COLOR_C3, COLOR_C4,
    COLOR_D2, COLOR_D3, COLOR_D4,
};

enum IMPLANT_TYPE : std::uint32_t { IMPLANT_NONE = 0, IMPLANT_CUSTOM_ABUTMENT = 1 };

class parameterConfigurationTypeInterface {
public:
    parameterConfigurationTypeInterface() = default;
    parameterConfigurationTypeInterface(const parameterConfigurationTypeInterface&) = default;
    virtual ~parameterConfigurationTypeInterface() = default;

    // Copies the value fields of other, which must be of the same concrete
    // kind (another kind copies nothing).
    virtual parameterConfigurationTypeInterface& operator=(const parameterConfigurationTypeInterface&)
    {
        return *this;
    }
    virtual void onNew() {}
    // Appends the parameter's element to parent.
    virtual bool saveToXML(IO::XML::xmlNode*) const { return false; }
    // Reads the parameter's element below parent.
    virtual bool openFromXML(IO::XML::xmlElement&) { return false; }
};

class floatParameterConfigurationType : public parameterConfigurationTypeInterface {
public:
    floatParameterConfigurationType() { onNew(); }
    floatParameterConfigurationType(const floatParameterConfigurationType& o);
    floatParameterConfigurationType& operator=(const floatParameterConfigurationType& o);
    floatParameterConfigurationType& operator=(const parameterConfigurationTypeInterface& o) override;

    void onNew() override;
    bool saveToXML(IO::XML::xmlNode* parent) const override;
    bool openFromXML(IO::XML::xmlElement& parent) override;

    // value and defaultValue = v, maxValue, minValue, then the step from the maximum.
    void set(float v, float max, float min);
    // The same with the given step, kept as it is.
    void set(float v, float max, float min, float step);
    // stepSize from maxValue: <= 1: 0.05, <= 3: 0.1, <= 6: 0.5, <= 20: 1, <= 100: 5, else (NaN too) 10.
    void autoComputeStepSize();

    SYSTEM::fieldBase<float> value;
    SYSTEM::fieldBase<float> defaultValue;
    SYSTEM::fieldBase<float> maxValue;
    SYSTEM::fieldBase<float> minValue;
    SYSTEM::fieldBase<float> stepSize;
};

class boolParameterConfigurationType : public parameterConfigurationTypeInterface {
public:
    boolParameterConfigurationType() = default;
    boolParameterConfigurationType(const boolParameterConfigurationType& o);
    boolParameterConfigurationType& operator=(const boolParameterConfigurationType& o);
    boolParameterConfigurationType& operator=(const parameterConfigurationTypeInterface& o) override;

    void onNew() override { value = false; }
    bool saveToXML(IO::XML::xmlNode* parent) const override;
    bool openFromXML(IO::XML::xmlElement& parent) override;
    void set(bool v) { value = v; }

    SYSTEM::fieldBase<bool> value;
};

class colorParameterConfigurationType : public parameterConfigurationTypeInterface {
public:
    colorParameterConfigurationType() = default;
    colorParameterConfigurationType(const colorParameterConfigurationType& o);
    colorParameterConfigurationType& operator=(const colorParameterConfigurationType& o);
    colorParameterConfigurationType& operator=(const parameterConfigurationTypeInterface& o) override;

    void onNew() override { value = 0u; }
    bool saveToXML(IO::XML::xmlNode* parent) const override;
    bool openFromXML(IO::XML::xmlElement& parent) override;
    void set(COLOR_TYPE v) { value = static_cast<unsigned int>(v); }

    SYSTEM::fieldBase<unsigned int> value;
};

class implantParameterConfigurationType : public parameterConfigurationTypeInterface {
public:
    implantParameterConfigurationType() = default;
    implantParameterConfigurationType(const implantParameterConfigurationType& o);
    implantParameterConfigurationType& operator=(const implantParameterConfigurationType& o);
    implantParameterConfigurationType& operator=(const parameterConfigurationTypeInterface& o) override;

    void onNew() override { value = 0u; }
    // No XML form: nothing is written or read, the value stays, true.
    bool saveToXML(IO::XML::xmlNode*) const override { return true; }
    bool openFromXML(IO::XML::xmlElement&) override { return true; }
    void set(IMPLANT_TYPE v) { value = static_cast<unsigned int>(v); }

    SYSTEM::fieldBase<unsigned int> value;
};

} // namespace NUX::PONTICA
