// STL (binary and ASCII) and PLY (ASCII and binary little-endian) writers and
// simple readers for the fixture meshes.
//
// Writers put the file under a temporary name in the same folder and rename
// it over the target, so a failed write never leaves a half-written file.
// Readers reject truncated or malformed input with a message and leave the
// output mesh untouched. STL vertices are merged by exact coordinates.
#pragma once

#include "testing/fixtureMesh.h"

#include <filesystem>
#include <string>

namespace NUX::fixtures {

enum class meshFormat { stlBinary, stlAscii, plyBinary, plyAscii };

// Format by extension (".stl" binary, ".ply" binary); `ascii` picks the text form.
meshFormat meshFormatFor(const std::filesystem::path& path, bool ascii = false);

// PLY files carry the face labels as an int property "label" when the mesh has them.
bool writeMesh(const std::filesystem::path& path, const fixtureMesh& mesh, meshFormat format,
               std::string* error = nullptr);
bool writeStl(const std::filesystem::path& path, const fixtureMesh& mesh, bool binary, std::string* error = nullptr);
bool writePly(const std::filesystem::path& path, const fixtureMesh& mesh, bool binary, std::string* error = nullptr);

// Binary or ASCII, detected from the content.
bool readStl(const std::filesystem::path& path, fixtureMesh& mesh, std::string* error = nullptr);
// ASCII or binary little-endian; vertex x, y, z (float or double), a face
// index list, and an optional int face property "label". Other properties are skipped.
bool readPly(const std::filesystem::path& path, fixtureMesh& mesh, std::string* error = nullptr);

// Wavefront OBJ text: "v x y z" and "f i j k ..." lines (1-based indices,
// "i/t/n" forms take the vertex index); polygons become fans from their first
// corner, other lines are skipped. A bad number or index rejects the file.
bool readObj(const std::filesystem::path& path, fixtureMesh& mesh, std::string* error = nullptr);

// Writes text under a temporary name and renames it over path.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& contents, std::string* error = nullptr);

} // namespace NUX::fixtures
