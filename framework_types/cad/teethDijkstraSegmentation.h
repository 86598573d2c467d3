// Cutting a mesh in two along a closed outline: the outline (one closed
// polyline, or several pieces chained into one loop) becomes a loop of mesh
// edges through the vertices nearest to its points, joined by shortest edge
// paths, and the faces on either side of the loop go to two new meshes.
// Faces are never split, so the cut follows the mesh's edges (within about
// half an edge of the outline).
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "framework_types/cadEngine.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::CADENGINE {

struct cadEngine::teethDijkstraSegmentationParam {
    using polylineDescriptor = MESH::EDITING::MODIFIER::polylineDescriptor;

    MESH::EDITING::editMeshNode* mesh = nullptr; // to cut; its adjacency is rebuilt when stale
    bool closeLoop = true;                       // chain the borders into one closed loop
    std::vector<const polylineDescriptor*> borders;
    // Per border: true when it is a closed outline on its own. A single
    // closed border is the loop; otherwise every border that closes on
    // itself (isClosedPiece) is a loop of its own and the others are chained
    // (each from its end nearer to the chain) into one loop closed from last
    // to first; the cut follows all loops at once.
    std::vector<bool> closedBorders;
    std::int32_t seedVertex = -1;                // decides which output is `tooth`
    MESH::EDITING::editMeshNode* tooth = nullptr; // out
    MESH::EDITING::editMeshNode* rest = nullptr;  // out
    std::vector<std::uint32_t> cutLoop;           // out: the loops' vertices in `mesh`, one after the other
    SYSTEM::callBack* progress = nullptr;         // not reported to
    bool debug = false;                           // dumps the outputs as PLY into debugFolder
    wstring debugFolder;
};

// The cut: `tooth` receives the faces on the seed vertex's side of the loop
// (a live face around the seed, or the first live face when the seed is -1
// or has none), `rest` the faces on the other side; faces of other pieces of
// the mesh, which the loop does not touch, go with the larger of the two.
// Both outputs are cleared first and get their own vertices (positions,
// normals, colours copied) and adjacency. When the loop cannot be formed or
// does not separate the surface, one output stays empty. Returns false
// without a mesh or outputs, or when no loop could be formed.
// (cadEngine::teethDijkstraSegmentation)

// The same cut on the mesh itself, without copying it or walking all of
// it: `toothFaces` (one byte per face) marks the pieces the loops cut off
// the largest one (REGIONS::cutOffPieces), which are the tooth. The mesh's
// adjacency must be current; deleted faces and vertices are ignored, so a
// caller can take piece after piece out of one mesh by deleting what it
// took. `cutLoop` receives the loops' vertices. False (mask empty) when no
// loop could be formed.
bool teethDijkstraCutOff(const MESH::editMesh& mesh,
                         const std::vector<const cadEngine::teethDijkstraSegmentationParam::polylineDescriptor*>& borders,
                         const std::vector<bool>& closedBorders, std::vector<std::uint8_t>& toothFaces,
                         std::vector<std::uint32_t>& cutLoop);

} // namespace NUX::CADENGINE
