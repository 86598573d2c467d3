/*
 * Saves a list of named polylines to XML, reads it back and transforms it by a matrix. The list
 * methods handle the enclosing element and call the item methods for each measure; an item that
 * fails makes the result false but does not stop the others.
 */
#include "framework_types/measuresDescription.h"

#include "engine_types/io/xmlNode.h"

#include <cstdio>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

measuresDescription::measureItem& measuresDescription::measureItem::operator=(const measureItem& other)
{
    if (this != &other)
        name = other.name;
    polyline = other.polyline;
    return *this;
}

bool measuresDescription::measureItem::saveToXML(xmlNode* parent, const std::string& elementName) const
{
    if (parent == nullptr)
        return false;
    xmlElement e(elementName);
    e.setAttribute("Name", name);
    xmlElement* written = e.connect(parent, true);
    // The polyline goes under the element that connect returned, not under the local e. If it
    // fails, the result is false although connect has already run.
    return written != nullptr && polyline.saveToXML(written, std::string("Polyline"));
}

bool measuresDescription::measureItem::openFromXML(xmlElement& element)
{
    if (!element.isAttribute("Name"))
        return false;
    measureItem read;
    read.name = element.getAttributeValueW("Name");
    // A missing "Polyline" child is accepted and leaves the line default-constructed; only one
    // that is present but unreadable fails.
    if (xmlElement* line = element.findNode("Polyline"); line != nullptr && !read.polyline.openFromXML(*line))
        return false;
    *this = read;
    return true;
}

bool measuresDescription::saveToXML(xmlNode* parent, const std::string& name) const
{
    // Tested before parent, so an empty list succeeds even with a null parent.
    if (items.empty())
        return true;
    if (parent == nullptr)
        return false;
    xmlElement* e = xmlElement(name).connect(parent, true);
    if (e == nullptr)
        return false;
    bool ok = true;
    for (const measureItem& item : items)
        ok = item.saveToXML(e, "Measure") && ok;
    return ok;
}

bool measuresDescription::openFromXML(xmlElement& element)
{
    clear();
    bool ok = true;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        xmlNode* node = element.getSlaveAtIndex(i);
        // The static_cast below is unchecked and relies on this type test.
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT || node->getValue() != "Measure")
            continue;
        measureItem item;
        if (!item.openFromXML(static_cast<xmlElement&>(*node))) {
            std::printf("measuresDescription::openFromXML: measure %d skipped\n", i);
            ok = false;
            continue;
        }
        items.push_back(std::move(item));
    }
    return ok;
}

void measuresDescription::transform(const NUX::MATH::matrix4<float>& m)
{
    for (measureItem& item : items)
        item.polyline.transform(m);
}
