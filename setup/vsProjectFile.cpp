/*
 * Stores the upper and lower virtual setups of a case in one XML document and loads them back.
 * Writing builds the whole tree in memory before the file is touched. Reading checks structure
 * first, then the case identifiers, and replaces the caller's setups last, so an early return
 * leaves them as they were.
 */
#include "setup/vsProjectFile.h"

#include "setup/virtualSetupDescriptor.h"

#include "engine_types/io/xmlNode.h"

#include <cstdio>
#include <vector>

using NUX::IO::XML::xmlDeclaration;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

bool writeVsProject(const NUX::wstring& path, const vsProjectIds& ids, const virtualSetupDescriptor& upper,
                    const virtualSetupDescriptor& lower)
{
    xmlDocument document;
    xmlDeclaration(std::string("1.0"), std::string(), std::string()).connect(&document, true);
    xmlElement* root = xmlElement("VIRTUAL_SETUP_PROJECT").connect(&document, true);
    root->setAttribute(u"SID", ids.sid);
    root->setAttribute(u"DID", ids.did);
    root->setAttribute(u"PID", ids.pid);
    root->setAttribute(u"CID", ids.cid);
    // The jaw number passed down is 0 for the upper and 1 for the lower jaw.
    upper.saveAsChild(0, xmlElement("UPPER").connect(root, true), nullptr);
    lower.saveAsChild(1, xmlElement("LOWER").connect(root, true), nullptr);
    if (!document.writeToFile(path)) {
        std::puts("writeVsProject the project file could not be written");
        return false;
    }
    return true;
}

vsProjectRead readVsProject(const NUX::wstring& path, const vsProjectIds& caseIds, virtualSetupDescriptor& upper,
                            virtualSetupDescriptor& lower)
{
    xmlDocument document;
    if (!document.readFromFile(path))
        return vsProjectRead::unreadable;
    const xmlElement* root = document.getRootElement();
    if (root == nullptr || root->getValue() != "VIRTUAL_SETUP_PROJECT")
        return vsProjectRead::unreadable;
    const xmlElement* u = root->findNode(std::string("UPPER"));
    const xmlElement* l = root->findNode(std::string("LOWER"));
    if (u == nullptr || l == nullptr)
        return vsProjectRead::unreadable;
    // SID and DID are written but not compared, so a project that differs in those two alone is
    // still accepted.
    if (NUX::wstring(root->getAttributeValueW(std::string("PID"))) != caseIds.pid ||
        NUX::wstring(root->getAttributeValueW(std::string("CID"))) != caseIds.cid)
        return vsProjectRead::otherCase;
    // Parsing goes into local setups, and the caller's objects are assigned after both jaws have
    // been read.
    virtualSetupDescriptor readUpper, readLower;
    // Left empty on purpose: the layers take an empty remapping as positions unchanged.
    const std::vector<int> remapping;
    readUpper.openFromXML(u, remapping);
    readLower.openFromXML(l, remapping);
    upper = readUpper;
    lower = readLower;
    return vsProjectRead::ok;
}
