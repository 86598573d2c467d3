/*
 * Copies, saves and loads keyed sections, each a name, two integers and a polyline. The container
 * writes one child element per item and adds the key itself, because an item does not know its
 * key. Loading is strict for one item and tolerant for the whole: an item is taken completely or
 * not at all, while the container drops bad children, keeps the others and reports the loss
 * through its result.
 */
#include "framework_types/sectionDescriptor.h"

#include "engine_types/io/xmlNode.h"

#include <cstdio>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace NUX::COMMON {

sectionDescriptor::sectionItem& sectionDescriptor::sectionItem::operator=(const sectionItem& other)
{
    if (this != &other)
        name = other.name;
    value0 = other.value0;
    value1 = other.value1;
    polyline = other.polyline;
    return *this;
}

void sectionDescriptor::sectionItem::cloneTo(sectionItem* target) const
{
    if (target != nullptr)
        *target = *this;
}

bool sectionDescriptor::sectionItem::saveToXML(xmlNode* parent, const std::string& elementName) const
{
    if (parent == nullptr)
        return false;
    // The element is built locally, and connect returns the node that now stands under the parent.
    // The polyline has to go into that returned node, not into the local one.
    xmlElement e(elementName);
    e.setAttribute("Name", name);
    e.setAttribute("Value0", static_cast<int>(value0));
    e.setAttribute("Value1", static_cast<int>(value1));
    xmlElement* written = e.connect(parent, true);
    return written != nullptr && polyline.saveToXML(written, std::string("Polyline"));
}

bool sectionDescriptor::sectionItem::openFromXML(xmlElement& element)
{
    if (!element.isAttribute("Name"))
        return false;
    // Everything is read into a local item and assigned only at the end, so any early return
    // leaves this item untouched. Absent values keep their defaults: 0 for the integers and an
    // empty line.
    sectionItem read;
    read.name = element.getAttributeValueW("Name");
    int v = 0;
    if (element.isAttribute("Value0")) {
        if (!element.queryIntValue("Value0", v))
            return false;
        read.value0 = v;
    }
    if (element.isAttribute("Value1")) {
        if (!element.queryIntValue("Value1", v))
            return false;
        read.value1 = v;
    }
    if (xmlElement* line = element.findNode("Polyline"); line != nullptr && !read.polyline.openFromXML(*line))
        return false;
    *this = read;
    return true;
}

void sectionDescriptor::cloneTo(sectionDescriptor* target) const
{
    if (target != nullptr && target != this)
        target->items = items;
}

bool sectionDescriptor::saveToXML(xmlNode* parent, const std::string& name) const
{
    if (items.empty())
        return true;
    if (parent == nullptr)
        return false;
    xmlElement* e = xmlElement(name).connect(parent, true);
    if (e == nullptr)
        return false;
    bool ok = true;
    for (const auto& [key, item] : items) {
        // The item is saved before ok is consulted, so one failure does not keep the later items
        // from being written.
        ok = item.saveToXML(e, "Section") && ok;
        // The item's element was appended last, so it is the last child, and the key is added to
        // it afterwards.
        auto* written = static_cast<xmlElement*>(e->getSlaveAtIndex(e->getSlavesCount() - 1));
        written->setAttribute("Key", static_cast<unsigned int>(key));
    }
    return ok;
}

bool sectionDescriptor::openFromXML(xmlElement& element)
{
    clear();
    bool ok = true;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        xmlNode* node = element.getSlaveAtIndex(i);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT || node->getValue() != "Section")
            continue;
        auto& child = static_cast<xmlElement&>(*node);
        unsigned int key = 0;
        sectionItem item;
        // The key is tested before the item is read: a child without a key, or with one already
        // taken, is dropped, so the first of two equal keys wins. The number in the message counts
        // all child nodes, not just sections.
        if (!child.queryUnsignedIntValue("Key", key) || items.count(key) != 0 || !item.openFromXML(child)) {
            std::printf("sectionDescriptor::openFromXML: section %d skipped\n", i);
            ok = false;
            continue;
        }
        items.emplace(key, std::move(item));
    }
    return ok;
}

void sectionDescriptor::transform(const MATH::matrix4<float>& m)
{
    for (auto& entry : items)
        entry.second.polyline.transform(m);
}

} // namespace NUX::COMMON
