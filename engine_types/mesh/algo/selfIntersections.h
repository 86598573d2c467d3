// Self-intersecting folds of scanned surfaces: finding the faces that cross
// other faces, and replacing the folded patch by a filled hole.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <vector>

namespace NUX::MESH::ALGO::CLEANING {

// Live faces that cross another live face (faces sharing an edge or a corner
// count only when they overlap beyond it), ascending. Only triangles are
// tested, and with `among` only those faces against each other; the
// adjacency is built when stale. The search runs in `slabs` parts side by
// side (0: one part below 50 000 faces, else one per processor up to eight);
// the result does not depend on it.
std::vector<ulong32> findSelfIntersectingFaces(editMesh& mesh, const std::vector<ulong32>* among = nullptr,
                                               unsigned slabs = 0);

// The live faces that cross another live face where one of the two is in
// `changed` (faces made or moved since the mesh was last known to cross
// nothing): only the faces whose boxes meet a changed face's box are
// searched, so a few local edits on a large mesh cost little. Ascending.
std::vector<ulong32> findSelfIntersectingFacesNear(editMesh& mesh, const std::vector<ulong32>& changed);

// What repairFolds did.
struct foldRepairReport {
    ulong32 intersectingFaces = 0; // faces found crossing another face at the start
    ulong32 removedFaces = 0;      // faces deleted around the folds (all passes)
    ulong32 refilledHoles = 0;     // holes left by the removal and closed again
    ulong32 openHoles = 0;         // holes left by the removal that could not be closed
    ulong32 intersectingFacesLeft = 0; // faces still crossing another face at the end
};

// Deletes the faces around every fold (the crossing faces and the faces
// sharing a corner with them) and fills each hole this leaves, faired to
// the surroundings; a hole that would reach a border the mesh had before
// stays open (the scan's own border is never closed). A patch goes in only
// when it crosses nothing; where every patch would, the region grows by one
// ring round the open hole and is redone, up to `maxPasses`.
// The adjacency is current on return; vertices only deleted faces used are
// left unreferenced. `crossing`, when given, is what findSelfIntersectingFaces
// returns on the mesh as it is (the caller has it already: the search is not
// run again).
foldRepairReport repairFolds(editMesh& mesh, int maxPasses = 3, const std::vector<ulong32>* crossing = nullptr);

} // namespace NUX::MESH::ALGO::CLEANING
