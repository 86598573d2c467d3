/*
 * Implements copying, resetting and XML storage for the typed parameters. An assignment through
 * the interface lands in the overload taking the base class, which tests the concrete kind and
 * hands a match to the overload of its own kind. Saving connects an element named after the class
 * to the given parent; loading resets the fields first and then looks that element up, so old
 * contents do not survive a failed load. The implant kind has copy code here and no XML code.
 */
#include "restoration/settings/parameterConfigurationType.h"

#include "engine_types/io/xmlNode.h"

#include <cmath>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace NUX::PONTICA {

// ---- float

floatParameterConfigurationType::floatParameterConfigurationType(const floatParameterConfigurationType& o)
    : parameterConfigurationTypeInterface(o)
{
    *this = o;
}

// Copies field by field, so the step is taken over as it stands and not worked out again; a step
// given explicitly to set() survives the copy.
floatParameterConfigurationType& floatParameterConfigurationType::operator=(const floatParameterConfigurationType& o)
{
    value = o.value.cV();
    defaultValue = o.defaultValue.cV();
    maxValue = o.maxValue.cV();
    minValue = o.minValue.cV();
    stepSize = o.stepSize.cV();
    return *this;
}

floatParameterConfigurationType& floatParameterConfigurationType::operator=(
    const parameterConfigurationTypeInterface& o)
{
    // The cast gives null for another kind, which leaves this object unchanged. Since *f has the
    // concrete type, the assignment below picks the typed overload and does not come back here.
    if (const auto* f = dynamic_cast<const floatParameterConfigurationType*>(&o); f != nullptr && f != this)
        *this = *f;
    return *this;
}

void floatParameterConfigurationType::onNew()
{
    value = 0.0f;
    defaultValue = 0.0f;
    maxValue = 0.0f;
    minValue = 0.0f;
    stepSize = 0.0f;
}

void floatParameterConfigurationType::set(float v, float max, float min)
{
    value = v;
    defaultValue = v;
    maxValue = max;
    minValue = min;
    // Must follow the assignment of maxValue, because the step is worked out from that field.
    autoComputeStepSize();
}

void floatParameterConfigurationType::set(float v, float max, float min, float step)
{
    value = v;
    defaultValue = v;
    maxValue = max;
    minValue = min;
    stepSize = step;
}

void floatParameterConfigurationType::autoComputeStepSize()
{
    // The limits are inclusive and tested from small to large, so the first match decides: a
    // maximum of 3 gives 0.1, while 30 fails four tests and gets 5 from the fifth.
    const float max = maxValue.cV();
    // Comparisons with NaN are false, so a NaN maximum falls through to 10.
    if (max <= 1.0f)
        stepSize = 0.05f;
    else if (max <= 3.0f)
        stepSize = 0.1f;
    else if (max <= 6.0f)
        stepSize = 0.5f;
    else if (max <= 20.0f)
        stepSize = 1.0f;
    else if (max <= 100.0f)
        stepSize = 5.0f;
    else
        stepSize = 10.0f;
}

bool floatParameterConfigurationType::saveToXML(xmlNode* parent) const
{
    xmlElement e("floatParameterConfigurationType");
    e.setAttribute("Value", value.cV());
    e.setAttribute("DefaultValue", defaultValue.cV());
    e.setAttribute("MaxValue", maxValue.cV());
    e.setAttribute("MinValue", minValue.cV());
    e.setAttribute("StepSize", stepSize.cV());
    e.connect(parent, true);
    return true;
}

bool floatParameterConfigurationType::openFromXML(xmlElement& parent)
{
    // Clears the default, range and step as well as the value, so a missing element leaves zeros
    // and not the factory values.
    onNew();
    const xmlElement* e = parent.findNode("floatParameterConfigurationType");
    if (e == nullptr)
        return false;
    // One missing or unreadable attribute turns the result false, but the others are still read. A
    // field is written after a successful query only, so a failed one keeps the 0 from onNew().
    bool all = true;
    const auto read = [&](const char* name, SYSTEM::fieldBase<float>& field) {
        float v = 0.0f;
        if (e->queryFloatValue(name, v))
            field = v;
        else
            all = false;
    };
    read("DefaultValue", defaultValue);
    read("MaxValue", maxValue);
    read("MinValue", minValue);
    read("StepSize", stepSize);
    read("Value", value);
    return all;
}

// ---- bool

boolParameterConfigurationType::boolParameterConfigurationType(const boolParameterConfigurationType& o)
    : parameterConfigurationTypeInterface(o), value(o.value.cV())
{
}

boolParameterConfigurationType& boolParameterConfigurationType::operator=(const boolParameterConfigurationType& o)
{
    value = o.value.cV();
    return *this;
}

boolParameterConfigurationType& boolParameterConfigurationType::operator=(const parameterConfigurationTypeInterface& o)
{
    if (const auto* b = dynamic_cast<const boolParameterConfigurationType*>(&o); b != nullptr && b != this)
        *this = *b;
    return *this;
}

bool boolParameterConfigurationType::saveToXML(xmlNode* parent) const
{
    xmlElement e("boolParameterConfigurationType");
    e.setAttribute("Value", value.cV() ? 1 : 0);
    e.connect(parent, true);
    return true;
}

bool boolParameterConfigurationType::openFromXML(xmlElement& parent)
{
    value = false;
    const xmlElement* e = parent.findNode("boolParameterConfigurationType");
    if (e == nullptr)
        return false;
    int v = 0;
    if (!e->queryIntValue("Value", v))
        return false;
    // A number other than 0 counts as on: the 1 that saveToXML writes, but also 2.
    value = v != 0;
    return true;
}

// ---- colour

colorParameterConfigurationType::colorParameterConfigurationType(const colorParameterConfigurationType& o)
    : parameterConfigurationTypeInterface(o), value(o.value.cV())
{
}

colorParameterConfigurationType& colorParameterConfigurationType::operator=(const colorParameterConfigurationType& o)
{
    value = o.value.cV();
    return *this;
}

colorParameterConfigurationType& colorParameterConfigurationType::operator=(
    const parameterConfigurationTypeInterface& o)
{
    if (const auto* c = dynamic_cast<const colorParameterConfigurationType*>(&o); c != nullptr && c != this)
        *this = *c;
    return *this;
}

bool colorParameterConfigurationType::saveToXML(xmlNode* parent) const
{
    xmlElement e("colorParameterConfigurationType");
    // The shade goes out as its plain number, for example 3 for COLOR_A3, so the order of
    // COLOR_TYPE is part of the stored format.
    e.setAttribute("Value", static_cast<int>(value.cV()));
    e.connect(parent, true);
    return true;
}

bool colorParameterConfigurationType::openFromXML(xmlElement& parent)
{
    value = 0u;
    const xmlElement* e = parent.findNode("colorParameterConfigurationType");
    if (e == nullptr)
        return false;
    int v = 0;
    if (!e->queryIntValue("Value", v))
        return false;
    value = static_cast<unsigned int>(v);
    return true;
}

// ---- implant

implantParameterConfigurationType::implantParameterConfigurationType(const implantParameterConfigurationType& o)
    : parameterConfigurationTypeInterface(o), value(o.value.cV())
{
}

implantParameterConfigurationType& implantParameterConfigurationType::operator=(
    const implantParameterConfigurationType& o)
{
    value = o.value.cV();
    return *this;
}

implantParameterConfigurationType& implantParameterConfigurationType::operator=(
    const parameterConfigurationTypeInterface& o)
{
    // Another kind and the object itself are both passed over, so a configuration may assign a
    // parameter to itself while loading.
    if (const auto* i = dynamic_cast<const implantParameterConfigurationType*>(&o); i != nullptr && i != this)
        *this = *i;
    return *this;
}

} // namespace NUX::PONTICA
