// Extrusion of a set of faces: the faces move onto copies of their vertices
// and quads join the set's border to the vertices left behind.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <vector>

namespace NUX::CADENGINE {

// Every vertex used by a listed live face gets a copy appended at the same
// position (in order of first use); the listed faces keep their indices and
// are moved onto the copies. For every border edge a -> b of the set (an edge
// used by one listed face only) a quad (b', a', a, b) is appended, oriented
// like the face. The vertices that existed before keep their indices; the
// adjacency is left stale. Returns the number of vertices appended; invalid
// and deleted indices in the list are ignored.
ulong32 extrudeFaces(MESH::editMesh& mesh, const std::vector<ulong32>& faces);

} // namespace NUX::CADENGINE
