/*
 * Keeps three numeric choices and sixteen flags, compares them and stores them as XML. The values
 * 8, INT_MAX and 5 mean "not chosen": onNew sets them, isSet tests for them and openFromXML goes
 * back to them when a record is incomplete. These marks appear in the header's initialisers too
 * and must change together.
 */
#include "attachments/autoPosDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/workSheet.h"

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

void autoPosDescriptor::onNew()
{
    TechniqueType = 8;
    DirectionType = INT_MAX;
    LabelType = 5;
    ToothAvg.fill(1);
}

bool autoPosDescriptor::isSet() const
{
    return TechniqueType != 8 && DirectionType != INT_MAX && LabelType != 5;
}

void autoPosDescriptor::copyTo(autoPosDescriptor& target) const
{
    if (&target == this)
        return;
    // onNew is virtual, so a derived target that overrides it also resets its own fields before
    // these four are copied.
    target.onNew();
    target.TechniqueType = TechniqueType;
    target.DirectionType = DirectionType;
    target.LabelType = LabelType;
    target.ToothAvg = ToothAvg;
}

bool autoPosDescriptor::isEqual(const autoPosDescriptor& other) const
{
    return TechniqueType == other.TechniqueType && DirectionType == other.DirectionType &&
           LabelType == other.LabelType && ToothAvg == other.ToothAvg;
}

bool autoPosDescriptor::saveAsChild(xmlNode* parent, const std::string& name, std::uint32_t jaw) const
{
    if (parent == nullptr)
        return false;
    xmlElement* element = xmlElement(name).connect(parent, true);
    element->setAttribute("TechniqueType", TechniqueType);
    element->setAttribute("DirectionType", DirectionType);
    element->setAttribute("LabelType", LabelType);
    xmlElement* avg = xmlElement("ToothAvg").connect(element, true);
    for (unsigned int i = 0; i < ToothAvg.size(); ++i) {
        const unsigned int crown = workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(jaw),
                                                             applicationSettingsInterface::CROWN_NUMERATION_FDI, i);
        xmlElement* flag = xmlElement("T-" + std::to_string(crown)).connect(avg, true);
        flag->setAttribute("value", ToothAvg[i] != 0 ? 1 : 0);
    }
    return true;
}

bool autoPosDescriptor::openFromXML(const xmlElement& element)
{
    onNew();
    const xmlElement* avg = element.findNode(std::string("ToothAvg"));
    // The queries write straight into the members, so a failure at a later one leaves earlier ones
    // already changed; onNew puts all of them back.
    if (!element.queryIntValue("TechniqueType", TechniqueType) || !element.queryIntValue("LabelType", LabelType) ||
        !element.queryIntValue("DirectionType", DirectionType) || avg == nullptr) {
        onNew();
        return false;
    }
    // Flags are matched by order, not by their "T-" name, and i counts elements only, so comments
    // between them do no harm. An element without a readable "value" keeps the default 1 but still
    // uses up its position. Elements past the sixteenth are ignored.
    std::size_t i = 0;
    for (int c = 0; c < avg->getSlavesCount() && i < ToothAvg.size(); ++c) {
        const xmlNode* node = avg->getSlaveAtIndex(c);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
            continue;
        int value = 0;
        if (static_cast<const xmlElement*>(node)->queryIntValue("value", value))
            ToothAvg[i] = value != 0 ? 1 : 0;
        ++i;
    }
    return true;
}
