// Valence clean-up: interior valence-3 vertices are removed by merging their
// three triangles into one, interior valence-4 vertices move to the centroid
// of their neighbours; plus the valence and one-ring queries other
// computations share. Valence is the length of a vertex's edge list; a border
// vertex has a border edge in its list. Border vertices are never removed or
// moved.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

// Clears `out` and lists, in increasing order, the live vertices whose
// valence is exactly 3 (exactly 4); returns their number. Needs current
// adjacency.
ulong32 collectValence3Vertices(MESH::EDITING::editMeshNode& node, std::vector<ulong32>& out);
ulong32 collectValence4Vertices(MESH::EDITING::editMeshNode& node, std::vector<ulong32>& out);

// out = the mean of the far ends of the vertex's edges. The vertex must have
// at least one edge (out is left as it is otherwise).
void computeOneRingCentroid(MESH::EDITING::editMeshNode& node, ulong32 vertex, MESH::point3f& out);

// The first corner of face f that is neither a nor b; invalid when none.
ulong32 thirdCornerOfFace(const MESH::editMesh& mesh, ulong32 face, ulong32 a, ulong32 b);

// Removes the interior vertex v of valence 3 with three triangles around it:
// the face not on v's first edge takes v's first neighbour in v's place, the
// other two faces and v's three edges are deleted, and the edge lists and
// edge-face records are patched in place (the vertex slot stays, without
// edges). Every corner is checked before anything changes: when v is not
// such a vertex the mesh is left unchanged. Returns whether v was removed.
bool removeValence3Vertex(MESH::EDITING::editMeshNode& node, ulong32 v);

// Removes, pass after pass, the interior valence-3 vertices whose mask byte is
// set (indices past the mask count as unset), each vertex tried at most once;
// then moves every interior valence-4 vertex of the result to its one-ring
// centroid, in index order. `node` is replaced only when something was
// removed; its adjacency is current afterwards.
void removeValence3Vertices(MESH::EDITING::editMeshNode& node, const std::vector<std::uint8_t>& mask);

} // namespace NUX::CADENGINE
