// Adding faces to the engine's mesh without rebuilding its adjacency: the
// edge table, vertex-edge lists, edge-face records and border/non-manifold
// flags are patched around the new faces only, so small edits of large
// meshes (hole caps) cost in proportion to the edit.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <array>
#include <vector>

namespace NUX::MESH::ALGO {

// Appends the triangles (corner indices must be < vn()); those addTriFace
// refuses are skipped. When the adjacency was current it stays current and
// matches what computeEVEF() would build, up to the numbering of the new
// edges (appended after the existing ones); otherwise it stays stale.
// `added`, when given, receives the indices of the faces added.
// Makes room for `vertices` more vertices and `faces` more faces, growing
// by half the current size at least, so that a run of small edits on a
// large mesh does not copy its arrays again and again.
void reserveForAppend(editMesh& mesh, std::size_t vertices, std::size_t faces);

void addTriFacesKeepAdjacency(editMesh& mesh, const std::vector<std::array<ulong32, 3>>& triangles,
                              std::vector<ulong32>* added = nullptr);

} // namespace NUX::MESH::ALGO
