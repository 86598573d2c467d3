// The settings of a layer's last automatic bracket positioning: technique,
// direction and label choices and one flag per tooth position.
//
// XML: an element of the caller's name with "TechniqueType",
// "DirectionType", "LabelType" and a child "ToothAvg" holding one element
// per tooth position, named "T-<crown number>", with the attribute "value".
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>

namespace NUX::IO::XML {
class xmlElement;
class xmlNode;
} // namespace NUX::IO::XML

class autoPosDescriptor {
public:
    autoPosDescriptor() { autoPosDescriptor::onNew(); }
    autoPosDescriptor(const autoPosDescriptor&) = default;
    autoPosDescriptor& operator=(const autoPosDescriptor&) = default;
    virtual ~autoPosDescriptor() = default;

    virtual void onNew();
    // Technique, direction and label all chosen.
    virtual bool isSet() const;
    virtual void copyTo(autoPosDescriptor& target) const;
    virtual bool saveAsChild(NUX::IO::XML::xmlNode* parent, const std::string& name, std::uint32_t jaw) const;
    // False (record at its defaults) when a number or "ToothAvg" is missing.
    virtual bool openFromXML(const NUX::IO::XML::xmlElement& element);
    virtual bool isEqual(const autoPosDescriptor& other) const;
    virtual bool isDifferent(const autoPosDescriptor& other) const { return !isEqual(other); }

    std::int32_t TechniqueType = 8;
    std::int32_t DirectionType = INT_MAX;
    std::int32_t LabelType = 5;
    std::array<std::uint8_t, 16> ToothAvg{};
};
