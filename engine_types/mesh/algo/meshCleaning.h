// Mesh cleaning on the engine's mesh: unreferenced vertices, small isolated
// pieces, degenerate, duplicate and non-manifold faces, and the relaxation of
// zero-area faces. Removal marks elements deleted (indices stay until
// compact()); each builds the adjacency when stale and keeps it current.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

namespace NUX::MESH::ALGO::CLEANING {

// Marks deleted the live vertices no live face uses; returns their number.
ulong32 removeUnreferencedVertices(editMesh& mesh);
// Deletes the faces of every edge-connected piece with fewer than `minFaces`
// faces; returns the number of faces deleted.
ulong32 removeIsolatedPieces(editMesh& mesh, ulong32 minFaces);
// Deletes faces with a repeated corner or an area at or below `maxArea`.
ulong32 removeDegenerateFaces(editMesh& mesh, float maxArea);
// Deletes every live face with the same corner set as an earlier live face.
ulong32 removeDuplicateFaces(editMesh& mesh);
// On each edge with more than two faces, keeps the two faces best joined to
// the rest of the surface (most edges shared by exactly two faces; the lower
// index on a tie) and deletes the others.
ulong32 removeNonManifoldFaces(editMesh& mesh);

namespace ZERO_AREA {
// Up to `passes` times: the vertices of faces whose area is at most 1e-6 of
// their longest edge squared move by `weight` (0..1) toward the mean of their
// neighbours; border vertices stay. Stops early when none is left; returns
// the number of such faces left.
ulong32 smoothZeroAreaFaces(editMesh& mesh, float weight, ulong32 passes);
ulong32 smoothZeroAreaFaces(EDITING::editMeshNode& node, float weight, ulong32 passes);
} // namespace ZERO_AREA

} // namespace NUX::MESH::ALGO::CLEANING
