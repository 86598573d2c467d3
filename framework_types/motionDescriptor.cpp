/*
 * Keeps a list of named jaw motions in step with an XML file. Saving builds the complete document
 * in memory and writes it as the last step. Loading by path parses the file, finds the root
 * element and passes it to the element overload, which fills a local list and moves it into
 * motions at the end. A failure on the way in therefore leaves the current motions untouched.
 */
#include "framework_types/motionDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"

#include <cstdio>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace NUX::COMMON {

// The motions carry their file names as plain text and nothing is added to files, so the caller
// gets no list of motion files from this call.
void motionDescriptor::cloneTo(motionDescriptor* target, std::vector<wstring>& files) const
{
    (void)files;
    if (target != nullptr && target != this)
        target->motions = motions;
}

bool motionDescriptor::saveToXML(const wstring& path) const
{
    xmlDocument document;
    xmlElement root("MOTIONS");
    for (const motion& m : motions) {
        xmlElement element("Motion");
        element.setAttribute("Name", m.name);
        element.setAttribute("File", m.file);
        for (const keyFrame& k : m.keys) {
            xmlElement key("Key");
            key.setAttribute("Time", static_cast<int>(k.time));
            // A matrix that cannot be stored ends the save before writeToFile is reached, so a
            // motions file already at path stays as it was.
            if (!k.upper.saveToXML(key, "Upper") || !k.lower.saveToXML(key, "Lower"))
                return false;
            key.connect(&element, true);
        }
        element.connect(&root, true);
    }
    root.connect(&document, true);
    if (!document.writeToFile(path)) {
        std::printf("motionDescriptor::saveToXML: cannot write %s\n", OS::toUtf8(path).c_str());
        return false;
    }
    return true;
}

bool motionDescriptor::openFromXML(xmlElement& element)
{
    // Read into a local list, because a bad key frame in a late motion must not leave motions half
    // replaced.
    std::vector<motion> read;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const xmlNode* child = element.getSlaveAtIndex(i);
        if (child->getType() != IO::XML::XML_NODE_ELEMENT || child->getValue() != "Motion")
            continue;
        const auto& e = static_cast<const xmlElement&>(*child);
        motion m;
        m.name = e.getAttributeValueW("Name");
        m.file = e.getAttributeValueW("File");
        for (int j = 0; j < e.getSlavesCount(); ++j) {
            const xmlNode* k = e.getSlaveAtIndex(j);
            if (k->getType() != IO::XML::XML_NODE_ELEMENT || k->getValue() != "Key")
                continue;
            const auto& ke = static_cast<const xmlElement&>(*k);
            keyFrame frame;
            int time = 0;
            const xmlElement* upper = ke.findNode("Upper");
            const xmlElement* lower = ke.findNode("Lower");
            // The null tests stand before the dereferences and rely on short-circuit evaluation. A
            // key lacking its time or either jaw rejects the whole element, not just that key.
            if (!ke.queryIntValue("Time", time) || upper == nullptr || lower == nullptr ||
                !frame.upper.openFromXML(*upper) || !frame.lower.openFromXML(*lower)) {
                std::printf("motionDescriptor::openFromXML: malformed key frame\n");
                return false;
            }
            frame.time = time;
            m.keys.push_back(frame);
        }
        read.push_back(std::move(m));
    }
    motions = std::move(read);
    return true;
}

bool motionDescriptor::openFromXML(const wstring& path)
{
    xmlDocument document;
    if (!document.readFromFile(path))
        return false;
    xmlElement* root = document.findNode("MOTIONS");
    if (root == nullptr) {
        std::printf("motionDescriptor::openFromXML: no MOTIONS element in %s\n", OS::toUtf8(path).c_str());
        return false;
    }
    return openFromXML(*root);
}

} // namespace NUX::COMMON
