// Helpers shared by the job's records for their one-mesh model lists: whether
// a list holds a mesh, its first file name, and writing / reading a list as a
// named child element. File names read from a treatment file are kept only
// when they stay inside the file's folder.
#pragma once

#include "framework_types/modelDataBase.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>

namespace NUX::IO::XML {
class xmlElement;
}

namespace NUX::PONTICA {

// The first model's mesh has at least one face.
bool hasMesh(const modelDataBase& list);
// The first model's mesh, or null when the list is empty.
MESH::EDITING::editMeshNode* firstMesh(modelDataBase& list);
// The first recorded file name (empty when none).
wstring firstFileName(const modelDataBase& list);
// "00".."99", then the decimal number.
std::string twoDigits(std::uint64_t n);

// Appends the element `childName` to parent and writes the list into it (its
// meshes as files in folder named from baseName, recorded under "Model").
// False when a mesh file could not be written.
bool saveModelList(modelDataBase& list, IO::XML::xmlElement* parent, const char* childName, std::uint32_t group,
                   const wstring& folder, const std::string& baseName);
// Reads the list from the child `childName` of parent when it exists (false
// otherwise, list unchanged). A file name that is absolute or climbs out of
// the folder is dropped with one diagnostic line; the list keeps at least its
// fixed number of entries.
bool openModelList(modelDataBase& list, IO::XML::xmlElement& parent, const char* childName);

} // namespace NUX::PONTICA
