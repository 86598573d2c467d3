// Measuring and improving triangle meshes by edge flips: the orientation of
// a face along an edge, the full-circle dihedral angle of interior edges, a
// plain flip of listed edges under valence limits, and repeated flipping of
// edges whose dihedral angle falls in a range of degrees.
#pragma once

#include "cadengine/edgeFlipOptimizeValence.h"
#include "platform/os/osTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace NUX::MESH {
class editMesh;
namespace EDITING {
class editMeshNode;
}
} // namespace NUX::MESH

namespace NUX::CADENGINE {

struct sameEdgeOrientFunctor {
    // true when the face's corner cycle holds E2V(edge, 0) immediately
    // followed by E2V(edge, 1).
    bool operator()(const MESH::editMesh& mesh, unsigned face, unsigned edge) const;
};

struct dihedralAngleFunctor {
    // Appends, per edge with exactly two consistently oriented faces, its
    // end vertices and the angle in radians between its faces, running from
    // 0 to 2 pi: pi where flat, below at a ridge, above at a valley. The
    // lists are not cleared; the node's mesh is left as it is.
    void operator()(MESH::EDITING::editMeshNode& mesh, std::vector<std::pair<unsigned, unsigned>>& pairs,
                    std::vector<float>& angles) const;
};

class edgeFlipFunctor : public edgeFlipOptimizeValence {
  public:
    edgeFlipFunctor() { init_valence(); }
    edgeFlipFunctor(const edgeFlipFunctor&) = default;
    edgeFlipFunctor& operator=(const edgeFlipFunctor&) = default;
    ~edgeFlipFunctor() override = default;

    // Resets the limits, then flips the listed edges (see _my_doEdgeFlip).
    unsigned operator()(MESH::editMesh& mesh, const std::vector<unsigned>& edges, unsigned maxPasses);
    // Flips each listed edge with two faces at most once, with no geometric
    // test, in passes over the list while a pass flips something (at most
    // maxPasses). A vertex takes part in one flip per call. Face corners and
    // the flipped edges' ends change; the other adjacency is left stale.
    // Returns the number of flips.
    unsigned _my_doEdgeFlip(MESH::editMesh& mesh, const std::vector<unsigned>& edges,
                            unsigned maxPasses) const;
    void init_valence();

    unsigned minValence0 = 0;
    unsigned minValence1 = 0;
    unsigned maxOppositeValence0 = 512;
    unsigned maxOppositeValence1 = 512;
    unsigned minValenceSum = 0;
};

class optimizeDihedralAngleFunctor {
  public:
    // out = in with the edges flipped whose dihedral angle in degrees lies
    // strictly inside badRange, `iterations` (truncated) rounds of measuring
    // and flipping.
    void operator()(const MESH::EDITING::editMeshNode& in, const std::pair<float, float>& badRange,
                    float iterations, MESH::EDITING::editMeshNode& out) const;

    bool debugOutput = false;
    wstring debugFolder;

  protected:
    void optimize_bad_angles(const MESH::EDITING::editMeshNode& in, const std::pair<float, float>& badRange,
                             unsigned iterations, MESH::EDITING::editMeshNode& out, bool debug,
                             const wstring& folder) const;
};

} // namespace NUX::CADENGINE
