/*
 * Keeps a layer's list of reductions between pairs of teeth, stores it as XML and turns it into
 * text lines. Each entry names two teeth, a thickness and which of the two gives it up. That one
 * test of who is reduced decides what the lookup, the removal and the text of a tooth work on.
 * Reading and writing share the same element and attribute names, so a change on one side must be
 * made on the other.
 */
#include "attachments/iprDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

bool iprDescriptor::IprData::isEqual(const IprData& other) const
{
    return ToothAbsIndex0 == other.ToothAbsIndex0 && ToothAbsIndex1 == other.ToothAbsIndex1 &&
           Plane == other.Plane && Thickness == other.Thickness && Transform == other.Transform && Who == other.Who;
}

bool iprDescriptor::IprData::reduces(std::uint32_t t) const
{
    // Who 0 charges the first tooth, 1 the second and 2 both; with any other value the entry
    // reduces neither tooth.
    return (ToothAbsIndex0 == t && (Who == 0 || Who == 2)) || (ToothAbsIndex1 == t && (Who == 1 || Who == 2));
}

bool iprDescriptor::IprData::openFromXML(const xmlElement& element)
{
    *this = IprData();
    // The three results are kept apart and joined only at the end, so a missing attribute does not
    // stop the later ones from being read. Who, Plane and Transform are optional and do not affect
    // the result.
    const bool first = element.queryUnsignedIntValue("ToothAbsIndex0", ToothAbsIndex0);
    const bool second = element.queryUnsignedIntValue("ToothAbsIndex1", ToothAbsIndex1);
    const bool thickness = element.queryFloatValue("Thickness", Thickness);
    element.queryIntValue("Who", Who);
    if (const xmlElement* plane = element.findNode(std::string("Plane")))
        Plane.openFromXML(*plane, "Normal", "Constant");
    if (const xmlElement* transform = element.findNode(std::string("Transform")))
        Transform.openFromXML(*transform);
    return first && second && thickness;
}

bool iprDescriptor::openFromXML(xmlElement& layerElement)
{
    onNew();
    const xmlElement* nested = layerElement.findNode(std::string("LayerDescriptor"));
    // A layer stored without this node counts as read successfully, with no entries added.
    if (nested == nullptr)
        return true;
    for (int i = 0; i < nested->getSlavesCount(); ++i) {
        const xmlNode* node = nested->getSlaveAtIndex(i);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
            continue;
        IprData entry;
        entry.openFromXML(static_cast<const xmlElement&>(*node));
        // An entry without its teeth reduces nothing; it is kept as stored.
        list.push_back(entry);
    }
    return true;
}

bool iprDescriptor::isEqual(const iprDescriptor& other) const
{
    if (list.size() != other.list.size())
        return false;
    // Entries are compared position by position, so the same entries in another order are unequal.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i].isEqual(other.list[i]))
            return false;
    return true;
}

void iprDescriptor::copyTo(iprDescriptor& target) const
{
    if (&target != this)
        target.list = list;
}

bool iprDescriptor::saveAsChild(xmlNode* parent) const
{
    if (parent == nullptr)
        return false;
    xmlElement* nested = xmlElement("LayerDescriptor").connect(parent, true);
    if (nested == nullptr)
        return false;
    for (const IprData& entry : list) {
        // The attributes go on the element that connect returns, since the temporary it is called
        // on is gone after this statement.
        xmlElement* e = xmlElement("IprData").connect(nested, true);
        e->setAttribute("ToothAbsIndex0", entry.ToothAbsIndex0);
        e->setAttribute("ToothAbsIndex1", entry.ToothAbsIndex1);
        e->setAttribute("Thickness", entry.Thickness);
        e->setAttribute("Who", entry.Who);
        entry.Plane.saveToXML(*e, "Plane", "Normal", "Constant");
        entry.Transform.saveToXML(*e, "Transform");
    }
    return true;
}

bool iprDescriptor::isToothReduced(std::uint32_t tooth) const
{
    return std::any_of(list.begin(), list.end(), [&](const IprData& e) { return e.reduces(tooth); });
}

bool iprDescriptor::getToothIpr(std::vector<IprData>& out, std::uint32_t tooth) const
{
    out.clear();
    for (const IprData& e : list)
        if (e.reduces(tooth))
            out.push_back(e);
    return !out.empty();
}

// An entry with Who 2 disappears for the neighbour too, while one that reduces only the neighbour
// stays. For tooth 5, the entry 5-6 with Who 2 is removed and 4-5 with Who 0 is kept. Returns how
// many were removed.
std::size_t iprDescriptor::removeToothIpr(std::uint32_t tooth)
{
    const std::size_t before = list.size();
    std::erase_if(list, [&](const IprData& e) { return e.reduces(tooth); });
    return before - list.size();
}

NUX::wstring iprDescriptor::formatLine(const IprData& entry, std::uint32_t jaw, std::uint32_t numeration)
{
    float first = 0.0f, second = 0.0f;
    switch (entry.Who) {
    case 0: first = entry.Thickness; break;
    case 1: second = entry.Thickness; break;
    // A shared reduction is split evenly: a thickness of 0.3 shows as [0.15] - [0.15], whereas Who
    // 0 gives [0.30] - [0.00].
    case 2: first = second = entry.Thickness * 0.5f; break;
    default: return {};
    }
    auto amount = [](float v) {
        // Rounds to four decimals before the text is cut to two.
        const double rounded = std::floor(double(v) * 10000.0 + 0.5) / 10000.0;
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", rounded);
        return std::string(text);
    };
    const auto set = static_cast<workSheet::CROWN_SET>(jaw);
    const auto scheme = static_cast<applicationSettingsInterface::CROWN_NUMERATION>(numeration);
    const std::string line = std::to_string(workSheet::getCrownNumber(set, scheme, entry.ToothAbsIndex0)) + " [" +
                             amount(first) + "]" + " - " + "[" + amount(second) + "] " +
                             std::to_string(workSheet::getCrownNumber(set, scheme, entry.ToothAbsIndex1));
    return NUX::wstring(line.begin(), line.end());
}

// Appends to lines without clearing them, so a caller can collect several teeth; scratch is
// overwritten. When the tooth has no reduction, both are left untouched.
bool iprDescriptor::formatToothIpr(const applicationInterface* application, std::uint32_t jaw,
                                   std::vector<IprData>& scratch, std::vector<NUX::wstring>& lines,
                                   std::uint32_t tooth) const
{
    if (!isToothReduced(tooth))
        return false;
    getToothIpr(scratch, tooth);
    // FDI numbering applies when there is no application or no settings to ask.
    std::uint32_t numeration = applicationSettingsInterface::CROWN_NUMERATION_FDI;
    if (application != nullptr && application->settings != nullptr)
        numeration = static_cast<std::uint32_t>(application->settings->crownNumeration);
    for (const IprData& entry : scratch)
        lines.push_back(formatLine(entry, jaw, numeration));
    return true;
}
