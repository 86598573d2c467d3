/*
 * Keeps sixteen polylines by tooth position and moves them to and from XML, where a position is
 * told only by the order of the children. Saving therefore writes unmeasured positions too, and
 * loading counts element children to find the index again. Measured means exactly two control
 * points throughout.
 */
#include "analysis/measurementTeethData.h"

#include "engine_types/io/xmlNode.h"

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;
using NUX::MESH::EDITING::MODIFIER::polylineDescriptor;

bool measurementTeethData::saveToXML(xmlNode* parent, const std::string& name) const
{
    // A record with only one-point polylines is skipped as well, because hasMeasure wants exactly
    // two points somewhere.
    if (!hasMeasure() || parent == nullptr)
        return true;
    xmlElement element(name);
    for (const polylineDescriptor& tooth : teeth) {
        xmlElement ms("ToothMs");
        tooth.saveToXML(&ms, "MesioDistal");
        ms.connect(&element, true);
    }
    element.connect(parent, true);
    return true;
}

bool measurementTeethData::openFromXML(const xmlElement& element)
{
    clear();
    for (int i = 0; i < teethCount; ++i)
        if (const xmlElement* numbered = element.findNode("M" + std::to_string(i)))
            teeth[i].openFromXML(*const_cast<xmlElement*>(numbered));
    // k is the tooth position and i the raw child index: with text, element, text, element, the
    // elements at i = 1 and 3 fill positions 0 and 1.
    int k = 0;
    for (int i = 0; i < element.getSlavesCount() && k < teethCount; ++i) {
        const xmlNode* node = element.getSlaveAtIndex(i);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
            continue;
        if (const xmlElement* line = node->findNode("MesioDistal")) {
            // An unreadable polyline leaves its position empty.
            teeth[k].clear();
            teeth[k].openFromXML(*const_cast<xmlElement*>(line));
        }
        // A child without "MesioDistal" still uses up its position, which keeps what the numbered
        // form gave it.
        ++k;
    }
    return true;
}

std::uint64_t measurementTeethData::listMeasuredTeeth(std::vector<int>& list) const
{
    list.clear();
    list.reserve(teethCount);
    for (int i = 0; i < teethCount; ++i)
        if (teeth[i].controlPoints.size() == 2)
            list.push_back(i);
    return list.size();
}

bool measurementTeethData::hasMeasure() const
{
    for (const polylineDescriptor& tooth : teeth)
        if (tooth.controlPoints.size() == 2)
            return true;
    return false;
}

void measurementTeethData::clear()
{
    for (polylineDescriptor& tooth : teeth)
        tooth.clear();
}

void measurementTeethData::transform(const NUX::MATH::matrix4<float>& matrix)
{
    for (polylineDescriptor& tooth : teeth)
        tooth.transform(matrix);
}

bool measurementTeethData::operator==(const measurementTeethData& other) const
{
    for (int i = 0; i < teethCount; ++i)
        if (teeth[i] != other.teeth[i])
            return false;
    return true;
}
