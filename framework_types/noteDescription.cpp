/*
 * Turns a list of text lines into child elements of an XML node and back, with each line reading
 * and writing its own element. Writing stops at the first line that fails, while reading goes on
 * past a bad line and reports it at the end.
 */
#include "framework_types/noteDescription.h"

#include "engine_types/io/xmlNode.h"

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace NUX::COMMON {

bool noteDescription::lineDescription::saveToXML(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    xmlElement line(name);
    line.setAttribute("Text", text);
    return line.connect(parent, true) != nullptr;
}

bool noteDescription::lineDescription::openFromXML(xmlElement& element)
{
    if (!element.isAttribute("Text"))
        return false;
    text = element.getAttributeValueW("Text");
    return true;
}

void noteDescription::cloneTo(noteDescription* target) const
{
    if (target != nullptr && target != this)
        target->lines = lines;
}

bool noteDescription::saveToXML(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    xmlElement note(name);
    for (const lineDescription& line : lines)
        if (!line.saveToXML(&note, "Line"))
            return false;
    // The note joins parent only once its lines are in, so a failed line leaves parent without a
    // partial note.
    return note.connect(parent, true) != nullptr;
}

bool noteDescription::openFromXML(xmlElement& element)
{
    // The old lines go even if reading fails: of three lines with the second lacking its text, the
    // first and third are kept and the result is false.
    lines.clear();
    bool ok = true;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        xmlNode* child = element.getSlaveAtIndex(i);
        if (child->getType() != IO::XML::XML_NODE_ELEMENT || child->getValue() != "Line")
            continue;
        lineDescription line;
        if (line.openFromXML(*static_cast<xmlElement*>(child)))
            lines.push_back(line);
        else
            ok = false;
    }
    return ok;
}

} // namespace NUX::COMMON
