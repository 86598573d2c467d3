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

// Gives every vertex whose faces form more than one fan (joined through the
// edges at the vertex) one copy per further fan, at the same position;
// returns the number of copies made.
ulong32 splitNonManifoldVertices(editMesh& mesh);
// Flips faces so that the faces of each edge-connected piece walk their
// shared edges in opposite directions, keeping the orientation of the larger
// area of each piece (a closed piece is turned outward). Edges with more than
// two faces do not propagate. Returns the number of faces flipped;
// `nonOrientable` (when given) receives the number of pieces that cannot be
// oriented consistently (a Moebius band), which are left as found.
ulong32 orientConsistently(editMesh& mesh, ulong32* nonOrientable = nullptr);

// What repairMesh did.
struct meshRepairReport {
    ulong32 degenerateFaces = 0;     // faces with a repeated corner, deleted
    ulong32 duplicateFaces = 0;      // faces over the corners of an earlier face, deleted
    ulong32 nonManifoldFaces = 0;    // faces deleted so that every edge has at most two
    ulong32 flippedFaces = 0;        // faces turned to match their piece
    ulong32 nonOrientablePieces = 0; // pieces left inconsistently oriented
    ulong32 smallPieces = 0;         // pieces below the size limit, deleted ...
    ulong32 smallPieceFaces = 0;     // ... with this many faces
    ulong32 splitVertices = 0;       // vertex copies made to separate fans
};

// Repair of a scanned surface: deletes faces with repeated corners and
// duplicate faces, thins edges with more than two faces to two, splits
// non-manifold vertices (when `splitVertices`; a caller that fills pinched
// holes first splits what is left afterwards), orients every piece
// consistently and deletes the pieces of fewer than `minPieceFaces` faces
// (never the largest one).
// Vertices no face uses any more are marked deleted; the adjacency is
// current on return.
meshRepairReport repairMesh(editMesh& mesh, ulong32 minPieceFaces, bool splitVertices = true);

// Edge and vertex manifold and consistently oriented.
bool isCleanManifold(editMesh& mesh);

namespace ZERO_AREA {
// Up to `passes` times: the vertices of faces whose area is at most 1e-6 of
// their longest edge squared move by `weight` (0..1) toward the mean of their
// neighbours; border vertices stay. Stops early when none is left; returns
// the number of such faces left.
ulong32 smoothZeroAreaFaces(editMesh& mesh, float weight, ulong32 passes);
ulong32 smoothZeroAreaFaces(EDITING::editMeshNode& node, float weight, ulong32 passes);
} // namespace ZERO_AREA

} // namespace NUX::MESH::ALGO::CLEANING
