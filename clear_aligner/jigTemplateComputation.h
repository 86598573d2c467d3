// Jig template: a tray over the aligner shell that holds the auxiliary parts
// of the job (brackets and their holders) in pockets carved to their shape.
//
// compute builds the jig's outer surface from the shell: in a frame where the
// wrap direction is +Y it lifts the surface onto the auxiliary parts,
// flattens its top, relaxes it and then, in ten projection rounds, keeps it
// outside the shell and under the auxiliary balls; the shell's border is
// never moved, so the outer surface and the shell share their border loop.
// closeJig welds the two surfaces along that loop into a closed solid and
// subtracts offset copies of the carve meshes from it.
#pragma once

#include "clear_aligner/shrinkWrapping.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}
namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::ORTHOENGINE {

// The wrap's vertices, pushed clear of the parts one by one, can fold the
// open shell so that its faces cross; the jig takes the shell as its inner
// side, and a jig crossing itself cannot be carved. The corners of crossing
// faces are smoothed apart (the border stays where it is); returns how many
// faces still cross.
std::size_t smoothShellCrossings(MESH::EDITING::editMeshNode& shell);

class jigTemplateComputation : public CADENGINE::shrinkWrappingComputation {
  public:
    jigTemplateComputation() = default;
    ~jigTemplateComputation() override = default;

    // aux: the union of the auxiliary meshes; reversedShell: the open shell
    // with its faces reversed (facing the model); shell: the same shell in
    // its own orientation (facing away from the model). Reads direction
    // (the insertion direction; the jig is built along its negation),
    // auxBallMesh (may be null), thickness, refineLength1/2, mirrorY,
    // debugOutput and debugFolder of params. inner := the reversed shell,
    // outer := the jig's outer surface, both in the frame of the inputs; the
    // border loop of outer lies exactly on the shell's. Both outputs are left
    // empty when the shell has no face or no part of it lies under the
    // auxiliary parts (nothing to build the jig's top from). The inputs are
    // not changed.
    virtual void compute(const MESH::EDITING::editMeshNode& aux, const MESH::EDITING::editMeshNode& reversedShell,
                         const MESH::EDITING::editMeshNode& shell, const shrinkWrappingParams& params,
                         MESH::EDITING::editMeshNode& inner, MESH::EDITING::editMeshNode& outer) const;

    // What became of the carving: done, or the carve mesh whose pocket the
    // Boolean difference refused (jigRefused: the welded jig itself was
    // refused) with the library's reason.
    struct carveOutcome {
        bool done = true;
        bool jigRefused = false;
        std::size_t refused = 0;
        std::string reason;
    };

    // result := inner and outer welded along their common border loop
    // (compacted), minus each carve mesh refined to 0.3 mm and moved
    // `offset` along its normals. The carve meshes are refined in parallel;
    // the cuts are chained exactly (rounded once, at the end), those whose
    // boxes do not meet being cut in one pass. Reports progressFrom + j
    // (progressTo - progressFrom) / n once carve mesh j of n is ready, when
    // `progress` is set. An empty inner or outer gives an empty result. A
    // refused cut leaves result the welded jig without any pocket and is
    // reported in the outcome.
    carveOutcome closeJig(const std::vector<MESH::EDITING::editMeshNode*>& carveMeshes, float offset,
                          const MESH::EDITING::editMeshNode& inner, const MESH::EDITING::editMeshNode& outer,
                          MESH::EDITING::editMeshNode& result) const;
    // The same with one carve mesh and no progress.
    carveOutcome closeJig(const MESH::EDITING::editMeshNode& carveMesh, float offset,
                          const MESH::EDITING::editMeshNode& inner, const MESH::EDITING::editMeshNode& outer,
                          MESH::EDITING::editMeshNode& result) const;

    SYSTEM::callBack* progress = nullptr; // not owned; used by closeJig only
    std::uint32_t progressFrom = 0;
    std::uint32_t progressTo = 100;

  private:
    // Steps 1 to 6 of closeJig: result := inner and outer welded.
    void joinSurfaces(const MESH::EDITING::editMeshNode& inner, const MESH::EDITING::editMeshNode& outer,
                      MESH::EDITING::editMeshNode& result) const;
    // result := result minus the cutters (carve meshes refined and offset).
    carveOutcome carve(const std::vector<const MESH::EDITING::editMeshNode*>& cutters,
                       MESH::EDITING::editMeshNode& result) const;
};

} // namespace NUX::ORTHOENGINE
