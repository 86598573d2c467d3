/*
 * Reads and writes a record's model lists as named child elements, and gives the records guarded
 * access to a list's first entry, where an empty list yields false, null or an empty name.
 */
#include "restoration/job/recordFiles.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cstdio>

using NUX::IO::XML::xmlElement;

namespace NUX::PONTICA {

bool hasMesh(const modelDataBase& list)
{
    return list.size() > 0 && list[0].fn() > 0;
}

MESH::EDITING::editMeshNode* firstMesh(modelDataBase& list)
{
    return list.size() > 0 ? &list[0] : nullptr;
}

wstring firstFileName(const modelDataBase& list)
{
    return list.fileNames.empty() ? wstring() : list.fileNames.front();
}

std::string twoDigits(std::uint64_t n)
{
    return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

bool saveModelList(modelDataBase& list, xmlElement* parent, const char* childName, std::uint32_t group,
                   const wstring& folder, const std::string& baseName)
{
    // The temporary element ends with this statement, so writing goes on through the pointer
    // connect returns.
    xmlElement* e = xmlElement(childName).connect(parent, true);
    if (e == nullptr)
        return false;
    return list.saveToXML(group, 0u, e, folder, OS::fromUtf8(baseName), false, "Model");
}

bool openModelList(modelDataBase& list, xmlElement& parent, const char* childName)
{
    xmlElement* e = parent.findNode(childName);
    if (e == nullptr)
        return false;
    list.openFromXML(e, "Model");
    // A dropped name is blanked, not erased, so the names after it keep their index.
    for (wstring& name : list.fileNames) {
        if (!name.empty() && !OS::isConfinedRelativePath(name)) {
            std::printf("treatment: file name %s leaves the treatment folder; dropped\n", OS::toUtf8(name).c_str());
            name.clear();
        }
    }
    // Meshes and names grow together: a list of fixed size 1 read with no entries gets one blank
    // entry in both.
    if (list.size() < list.getStaticDimension()) {
        list.meshes.resize(list.getStaticDimension());
        list.fileNames.resize(list.getStaticDimension());
    }
    return true;
}

} // namespace NUX::PONTICA
