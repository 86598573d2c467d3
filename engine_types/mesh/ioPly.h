// ioPly: PLY files (ASCII or binary little-endian, with vertex colours) into
// and out of an editable mesh, the engine's file layer over the mesh readers
// of meshFiles.h. A failed read leaves the mesh as it was; a failed write
// leaves an existing file whole.
#pragma once

#include "platform/os/osTypes.h"

#include <string>

namespace NUX::MESH {
class editMesh;
}

namespace NUX::IO::PLY {

class ioPly {
  public:
    ioPly() = default;
    ioPly(const ioPly&) = default;
    ioPly& operator=(const ioPly&) = default;
    virtual ~ioPly() = default;

    static bool readFromFile(MESH::editMesh& out, const wstring& path);
    static bool readFromFile(MESH::editMesh& out, const std::string& path);
    // `colors` writes the vertex colours of the mesh's current layer.
    static bool writeToFile(const MESH::editMesh& mesh, const wstring& path, bool binary, bool colors);
    static bool writeToFile(const MESH::editMesh& mesh, const std::string& path, bool binary, bool colors);
};

} // namespace NUX::IO::PLY
