#include "analysis/measurementTeethData.h"

#include "engine_types/io/xmlNode.h"

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

void measurePolyline::transform(const NUX::MATH::matrix4<float>& matrix)
{
    for (controlPoint& point : points)
        point.position = matrix.transformPoint(point.position);
}

bool measurePolyline::saveToXML(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    xmlElement element(name);
    for (const controlPoint& point : points) {
        xmlElement p("Point");
        p.setAttribute("X", point.position.x);
        p.setAttribute("Y", point.position.y);
        p.setAttribute("Z", point.position.z);
        p.setAttribute("MeshIndex", static_cast<int>(point.meshIndex));
        p.setAttribute("Flags", static_cast<unsigned int>(point.flags));
        p.connect(&element, true);
    }
    return element.connect(parent, true) != nullptr;
}

bool measurePolyline::openFromXML(const xmlElement& element)
{
    points.clear();
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const xmlNode* node = element.getSlaveAtIndex(i);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT || node->getValue() != "Point")
            continue;
        const auto& p = static_cast<const xmlElement&>(*node);
        controlPoint point;
        int mesh = -1;
        unsigned int flags = 0;
        if (!p.queryFloatValue("X", point.position.x) || !p.queryFloatValue("Y", point.position.y) ||
            !p.queryFloatValue("Z", point.position.z)) {
            points.clear();
            return false;
        }
        if (p.queryIntValue("MeshIndex", mesh))
            point.meshIndex = mesh;
        if (p.queryUnsignedIntValue("Flags", flags))
            point.flags = flags;
        points.push_back(point);
    }
    return true;
}

bool measurementTeethData::saveToXML(xmlNode* parent, const std::string& name) const
{
    if (!hasMeasure() || parent == nullptr)
        return true;
    xmlElement element(name);
    for (const measurePolyline& tooth : teeth) {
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
            teeth[i].openFromXML(*numbered);
    int k = 0;
    for (int i = 0; i < element.getSlavesCount() && k < teethCount; ++i) {
        const xmlNode* node = element.getSlaveAtIndex(i);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
            continue;
        if (const xmlElement* line = node->findNode("MesioDistal"))
            teeth[k].openFromXML(*line);
        ++k;
    }
    return true;
}

std::uint64_t measurementTeethData::listMeasuredTeeth(std::vector<int>& list) const
{
    list.clear();
    list.reserve(teethCount);
    for (int i = 0; i < teethCount; ++i)
        if (teeth[i].size() == 2)
            list.push_back(i);
    return list.size();
}

bool measurementTeethData::hasMeasure() const
{
    for (const measurePolyline& tooth : teeth)
        if (tooth.size() == 2)
            return true;
    return false;
}

void measurementTeethData::clear()
{
    for (measurePolyline& tooth : teeth)
        tooth.clear();
}

void measurementTeethData::transform(const NUX::MATH::matrix4<float>& matrix)
{
    for (measurePolyline& tooth : teeth)
        tooth.transform(matrix);
}
