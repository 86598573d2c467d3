/*
 * Writes the outline network and the tooth cycles to XML and reads them back. Reading first
 * empties the object, then walks the children in document order and passes over non-element nodes
 * and unknown names, so each list regains its saved order. That order matters because a cycle
 * names network polylines and edges by position.
 */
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
    // The downcast below is valid only for element nodes, so other kinds give null and callers
    // skip them.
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
        // The curve goes under the element connect returned, not under the local e.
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
            // The result is not checked: a polyline that fails to read still takes its slot, so
            // the indices after it do not shift.
            p.openFromXML(*const_cast<xmlElement*>(c));
            polylines.push_back(std::move(p));
        } else if (c->getValue() == "Edge") {
            outlineJunction j;
            // An unreadable index becomes 0 and a missing curve leaves the default polyline; the
            // edge is kept either way, which holds later edges in position.
            for (int k = 0; k < 4; ++k)
                j.values[k] = readUnsigned(*c, "V" + std::to_string(k));
            if (const xmlElement* p = c->findNode("Polyline"))
                j.polyline.openFromXML(*const_cast<xmlElement*>(p));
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
        // Unlike the network's edge values, an entry without a readable number is dropped, since 0
        // would name the first polyline or edge.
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
