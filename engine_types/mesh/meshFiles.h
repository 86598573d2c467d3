// meshFiles: reading and writing an editMesh as binary or ASCII STL, PLY
// (ASCII or binary little-endian, with vertex colours), OBJ and the native
// "nxm" format.
//
// Readers check what they read (counts against the data size, indices in
// range, finite coordinates, well-formed headers); on any failure they
// return false, print one line naming the reader, and leave `out` as it was.
// A mesh read successfully has its adjacency built. Writers write the live
// faces (polygons fan-triangulated for STL) to a temporary file in the same
// folder and rename it over the target, so a failed write leaves an existing
// file whole.
//
// nxm, version 1, little-endian:
//   bytes 0-3   magic "NXM1"
//   uint32      version (1)
//   uint32      content bits: 1 normals (vertex, then face), 2 colours
//               (two RGBA layers per vertex), 4 selection, 8 channels,
//               16 deleted flags kept
//   uint32      vertex count V, face count F, corner count C,
//               vertex channel count VC, face channel count FC
//   float32     V*3 positions
//   [float32    V*3 vertex normals, F*3 face normals]       bit 1
//   [uint8      V*8 colours: layer 0 RGBA, layer 1 RGBA]    bit 2
//   uint32      F corner counts (each >= 3, summing to C), then C vertex
//               indices (< V)
//   uint8       V vertex flags, then F face flags (bit 1 deleted, bit 2
//               selected; other bits are cleared on reading)
//   VC+FC channels, vertex channels first, each: uint32 name length (1..1024),
//               UTF-8 name, uint32 components (1..64), V or F times
//               components float32
// The data ends exactly after the last channel. Newer versions are refused.
#pragma once

#include "engine_types/mesh/editMesh.h"
#include "platform/os/osAtomicFile.h"

#include <cstddef>

#include <filesystem>
#include <string>

namespace NUX::MESH::FILES {

struct nxmOptions {
    bool normals = true;
    bool colors = true;
    bool selection = true;
    bool channels = true;
    bool deleted = true;
};

// `mergeVertices` joins corners with bit-identical positions into one vertex.
// The mesh read has no adjacency yet (getNeedUpdateEVEF() is true): callers
// that walk edges build it first (computeEVEF()).
bool readStl(editMesh& out, const std::filesystem::path& path, bool mergeVertices);
bool readStlFromMemory(editMesh& out, const char* data, std::size_t size, bool mergeVertices);
bool writeStl(const editMesh& mesh, const std::filesystem::path& path, bool binary);
// The same into a durable writer's stream, opened and not yet committed (the
// caller commits, for instance once several files are all written); false
// when the mesh cannot be written or the stream failed.
bool writeStl(const editMesh& mesh, OS::atomicFileStream& out, bool binary);

bool readPly(editMesh& out, const std::filesystem::path& path);
bool readPlyFromMemory(editMesh& out, const char* data, std::size_t size);
bool writePly(const editMesh& mesh, const std::filesystem::path& path, bool binary, bool colors);

bool readObj(editMesh& out, const std::filesystem::path& path);
bool readObjFromMemory(editMesh& out, const char* data, std::size_t size);
bool writeObj(const editMesh& mesh, const std::filesystem::path& path, bool normals);
// Positions only, one "x y z" line per live vertex.
bool writePoints(const editMesh& mesh, const std::filesystem::path& path);

bool readNxm(editMesh& out, const std::filesystem::path& path);
bool readNxmFromMemory(editMesh& out, const char* data, std::size_t size);
bool writeNxm(const editMesh& mesh, const std::filesystem::path& path, const nxmOptions& options);
// The nxm bytes of a mesh (what writeNxm puts in the file).
std::string nxmBytes(const editMesh& mesh, const nxmOptions& options);

} // namespace NUX::MESH::FILES
