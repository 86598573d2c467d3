// ioStl and ioPly: the wide and narrow path forms over the mesh readers.
#include "engine_types/mesh/ioPly.h"
#include "engine_types/mesh/ioStl.h"
#include "engine_types/mesh/meshFiles.h"
#include "platform/os/osPath.h"

namespace NUX::IO {

namespace STL {

// Wide and narrow paths are both converted by OS::toFsPath and end in the same readStl call, so
// the overloads differ in nothing but that conversion. STL repeats the corner positions for each
// triangle, which is why merging is offered here.
bool ioStl::readFromFile(MESH::editMesh& out, const wstring& path, bool mergeVertices)
{
    return MESH::FILES::readStl(out, OS::toFsPath(path), mergeVertices);
}
bool ioStl::readFromFile(MESH::editMesh& out, const std::string& path, bool mergeVertices)
{
    return MESH::FILES::readStl(out, OS::toFsPath(path), mergeVertices);
}
// The writer's result is handed straight back, so callers must check it to learn of a failure.
bool ioStl::writeToFile(const MESH::editMesh& mesh, const wstring& path, bool binary)
{
    return MESH::FILES::writeStl(mesh, OS::toFsPath(path), binary);
}
bool ioStl::writeToFile(const MESH::editMesh& mesh, const std::string& path, bool binary)
{
    return MESH::FILES::writeStl(mesh, OS::toFsPath(path), binary);
}

} // namespace STL

namespace PLY {

// PLY faces refer to vertices by index, so shared corners are already expressed in the file and no
// merge option is passed.
bool ioPly::readFromFile(MESH::editMesh& out, const wstring& path)
{
    return MESH::FILES::readPly(out, OS::toFsPath(path));
}
bool ioPly::readFromFile(MESH::editMesh& out, const std::string& path)
{
    return MESH::FILES::readPly(out, OS::toFsPath(path));
}
// `binary` and `colors` are independent choices, passed on unchanged.
bool ioPly::writeToFile(const MESH::editMesh& mesh, const wstring& path, bool binary, bool colors)
{
    return MESH::FILES::writePly(mesh, OS::toFsPath(path), binary, colors);
}
bool ioPly::writeToFile(const MESH::editMesh& mesh, const std::string& path, bool binary, bool colors)
{
    return MESH::FILES::writePly(mesh, OS::toFsPath(path), binary, colors);
}

} // namespace PLY

} // namespace NUX::IO
