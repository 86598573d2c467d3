// ioStl: STL files (binary or ASCII) into and out of an editable mesh, the
// engine's file layer over the mesh readers of meshFiles.h. A failed read
// leaves the mesh as it was; a failed write leaves an existing file whole.
#pragma once

#include "platform/os/osTypes.h"

#include <string>

namespace NUX::MESH {
class editMesh;
}

namespace NUX::IO::STL {

class ioStl {
  public:
    ioStl() = default;
    ioStl(const ioStl&) = default;
    ioStl& operator=(const ioStl&) = default;
    virtual ~ioStl() = default;

    // `mergeVertices` joins corners with identical positions into one vertex.
    static bool readFromFile(MESH::editMesh& out, const wstring& path, bool mergeVertices);
    static bool readFromFile(MESH::editMesh& out, const std::string& path, bool mergeVertices);
    static bool writeToFile(const MESH::editMesh& mesh, const wstring& path, bool binary);
    static bool writeToFile(const MESH::editMesh& mesh, const std::string& path, bool binary);
};

} // namespace NUX::IO::STL
