#include "segmentation/toothOutlineTypes.h"

#include "engine_types/io/xmlNode.h"

#include <algorithm>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace NUX::SEGMENTATION {

namespace {

const xmlElement* elementChild(const xmlNode& parent, int i)
{
    const xmlNode* child = parent.getSlaveAtIndex(i);
    if (child == nullptr || child->getType() != IO::XML::XML_NODE_ELEMENT)
        return nullptr;
    return static_cast<const xmlElement*>(child);
}

// Unsigned attribute read without failing: a missing or malformed value gives 0.
std::uint32_t readUnsigned(const xmlElement& e, const std::string& name)
{
    unsigned int v = 0;
    e.queryUnsignedIntValue(name, v);
    return v;
}

} // namespace

void outlinePolyline::transform(const MATH::matrix4<float>& m)
{
    for (outlineControlPoint& cp : controlPoints)
        cp.position = m.transformPoint(cp.position);
}

bool outlinePolyline::saveToXML(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    xmlElement* e = xmlElement(name).connect(parent, true);
    for (const outlineControlPoint& cp : controlPoints) {
        xmlElement c("CP");
        c.setAttribute("Mesh", static_cast<unsigned int>(cp.meshIndex));
        c.setAttribute("X", cp.position.x);
        c.setAttribute("Y", cp.position.y);
        c.setAttribute("Z", cp.position.z);
        c.setAttribute("A", static_cast<unsigned int>(cp.first));
        c.setAttribute("B", static_cast<unsigned int>(cp.second));
        c.setAttribute("Flags", cp.flags);
        c.connect(e, true);
    }
    return e != nullptr;
}

bool outlinePolyline::openFromXML(const xmlElement& element)
{
    controlPoints.clear();
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const xmlElement* c = elementChild(element, i);
        if (c == nullptr || c->getValue() != "CP")
            continue;
        outlineControlPoint cp;
        if (!c->queryFloatValue("X", cp.position.x) || !c->queryFloatValue("Y", cp.position.y) ||
            !c->queryFloatValue("Z", cp.position.z))
            continue;
        cp.meshIndex = readUnsigned(*c, "Mesh");
        cp.first = readUnsigned(*c, "A");
        cp.second = readUnsigned(*c, "B");
        c->queryIntValue("Flags", cp.flags);
        controlPoints.push_back(cp);
    }
    return true;
}

bool outlineNetwork::saveToXML(xmlNode* parent) const
{
    if (parent == nullptr)
        return false;
    for (const outlinePolyline& p : polylines)
        p.saveToXML(parent, "Polyline");
    for (const outlineJunction& j : edges) {
        xmlElement e("Edge");
        for (int k = 0; k < 4; ++k)
            e.setAttribute("V" + std::to_string(k), static_cast<unsigned int>(j.values[k]));
        xmlElement* attached = e.connect(parent, true);
        j.polyline.saveToXML(attached, "Polyline");
    }
    return true;
}

bool outlineNetwork::openFromXML(const xmlElement& element)
{
    clear();
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const xmlElement* c = elementChild(element, i);
        if (c == nullptr)
            continue;
        if (c->getValue() == "Polyline") {
            outlinePolyline p;
            p.openFromXML(*c);
            polylines.push_back(std::move(p));
        } else if (c->getValue() == "Edge") {
            outlineJunction j;
            for (int k = 0; k < 4; ++k)
                j.values[k] = readUnsigned(*c, "V" + std::to_string(k));
            if (const xmlElement* p = c->findNode("Polyline"))
                j.polyline.openFromXML(*p);
            edges.push_back(std::move(j));
        }
    }
    return true;
}

bool outlineCycle::saveToXML(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    xmlElement* e = xmlElement(name).connect(parent, true);
    for (std::uint32_t v : polylines) {
        xmlElement p("P");
        p.setAttribute("value", static_cast<unsigned int>(v));
        p.connect(e, true);
    }
    for (std::uint32_t v : edges) {
        xmlElement p("E");
        p.setAttribute("value", static_cast<unsigned int>(v));
        p.connect(e, true);
    }
    return e != nullptr;
}

bool outlineCycle::openFromXML(const xmlElement& element)
{
    polylines.clear();
    edges.clear();
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const xmlElement* c = elementChild(element, i);
        unsigned int v = 0;
        if (c == nullptr || !c->queryUnsignedIntValue("value", v))
            continue;
        if (c->getValue() == "P")
            polylines.push_back(v);
        else if (c->getValue() == "E")
            edges.push_back(v);
    }
    return true;
}

} // namespace NUX::SEGMENTATION
